#pragma once
// The differences between the settings page and the device: one row per differing field with
// where it is, the page's text and the device's. The installer writes the differences, takes
// the device's text into the selected fields, or closes.

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

namespace Ui {
class CompareDialog;
}

class CompareDialog : public QDialog
{
    Q_OBJECT

public:
    struct Row
    {
        QString place;
        QString page;
        QString device;
    };
    enum class Choice { Close, WriteDifferences, TakeDevice };
    using Texts = std::function<QString(const char* key)>;

    CompareDialog(const QList<Row>& rows, const Texts& texts, bool canWrite, QWidget* parent);
    ~CompareDialog() override;

    Choice choice() const { return m_choice; }
    // The rows chosen for Take device's text, ascending.
    QList<int> selectedRows() const;

private:
    void choose(Choice choice);

    std::unique_ptr<Ui::CompareDialog> m_ui;
    Choice m_choice = Choice::Close;
};
