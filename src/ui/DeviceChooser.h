#pragma once
// The question the window asks while several communicators are present and none is attached:
// which one to work with. It lists them by serial number, USB port and product, the one
// chosen last time selected; Connect (or a double click) takes the selected one, Cancel none.

#include "HidPlatform.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

class DeviceChooser : public QDialog
{
    Q_OBJECT

public:
    using Texts = std::function<QString(const char* key)>;

    DeviceChooser(Texts texts, QWidget* parent = nullptr);

    // The devices to choose from; `remembered` ("serial=B0042", "port=1-4.2") selects the
    // one it names, else the first is selected. A list given again keeps the selection.
    void setDevices(const std::vector<HidInterfaceInfo>& devices, const QString& remembered);
    const std::vector<HidInterfaceInfo>& devices() const { return m_devices; }
    // The selected device; nothing when none is.
    std::optional<HidInterfaceInfo> selected() const;
    void selectRow(int row);
    // The texts again, in the window's language now.
    void applyTexts();

private:
    Texts m_texts;
    std::vector<HidInterfaceInfo> m_devices;
    QLabel* m_message = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_connect = nullptr;
    QPushButton* m_cancel = nullptr;
};
