/*
 * Lists HID devices in a three-column tree and reports the one selected. m_devices holds the
 * devices in the same order as the tree's top-level rows, and selected() maps a row back through
 * that order. setDevices fills both and then picks a selection. selectRow and every selection
 * change keep Connect enabled only while a row is selected. applyTexts may run again at any time
 * to relabel everything in the current language.
 */
#include "DeviceChooser.h"

#include "DeviceSelector.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

DeviceChooser::DeviceChooser(Texts texts, QWidget* parent)
    : QDialog(parent), m_texts(std::move(texts))
{
    setObjectName(QStringLiteral("DeviceChooser"));
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("lbChooseDevice"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("twDevices"));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(3);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setStretchLastSection(true);
    m_message->setBuddy(m_list);
    m_connect = new QPushButton(this);
    m_connect->setObjectName(QStringLiteral("btnConnectDevice"));
    // Connect is the default button, so Enter takes the selected device; Cancel is kept from
    // becoming the default when it gets focus.
    m_connect->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("btnCancelDevice"));
    m_cancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_connect);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    setMinimumSize(480, 240);

    connect(m_connect, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click accepts just as Connect does; the caller reads selected() afterwards.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_connect->setEnabled(selected().has_value()); });
    applyTexts();
}

void DeviceChooser::applyTexts()
{
    setWindowTitle(m_texts("txtChooseDeviceTitle"));
    m_message->setText(m_texts("txtChooseDevice"));
    m_list->setHeaderLabels(
        {m_texts("txtDeviceSerial"), m_texts("txtDevicePort"), m_texts("txtDeviceProduct")});
    m_list->setAccessibleName(m_texts("txtChooseDeviceTitle"));
    m_connect->setText(m_texts("btnConnectDevice"));
    m_cancel->setText(m_texts("btnCancel"));
    // Rows without a serial show a placeholder that was fixed when the list was filled; this puts
    // it into the new language. Row i of the tree is m_devices[i].
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (m_devices.at(size_t(row)).serial.empty())
            m_list->topLevelItem(row)->setText(0, m_texts("txtDeviceNoSerial"));
}

void DeviceChooser::setDevices(const std::vector<HidInterfaceInfo>& devices,
                               const QString& remembered)
{
    // Taken before the list is cleared, since clearing drops the selection.
    const std::optional<HidInterfaceInfo> before = selected();
    m_devices = devices;
    m_list->clear();
    for (const HidInterfaceInfo& d : devices) {
        // trimmed() removes only the outer spaces: with no manufacturer, the leading space goes,
        // but an empty product still leaves two spaces inside.
        const QString product =
            QStringLiteral("%1 %2 %3")
                .arg(QString::fromStdString(d.manufacturer), QString::fromStdString(d.product),
                     QString::fromStdString(releaseText(d.release)))
                .trimmed();
        auto* item = new QTreeWidgetItem(
            m_list,
            {d.serial.empty() ? m_texts("txtDeviceNoSerial") : QString::fromStdString(d.serial),
             QString::fromStdString(d.port.empty() ? d.path : d.port), product});
        item->setToolTip(2, QString::fromStdString(d.path));
    }
    // The one selected before stays selected; else the one chosen last time; else the first.
    const auto rowOf = [&](const std::function<bool(const HidInterfaceInfo&)>& is) {
        // Gives the index of the first device the predicate accepts, or -1 if none does.
        for (size_t i = 0; i < devices.size(); ++i)
            if (is(devices[i]))
                return int(i);
        return -1;
    };
    const auto parsed = DeviceSelector::parse(remembered.toStdString());
    int row =
        before ? rowOf([&](const HidInterfaceInfo& d) { return d.path == before->path; }) : -1;
    // A remembered selector that names no particular device (isAny) does not count as a choice.
    if (row < 0 && parsed && !parsed->isAny())
        row = rowOf([&](const HidInterfaceInfo& d) { return parsed->matches(d); });
    // When both lookups give -1, row 0 is selected. With no devices at all, row 0 has no item, so
    // nothing is selected and Connect stays disabled.
    selectRow(std::max(row, 0));
    for (int c = 0; c < m_list->columnCount(); ++c)
        m_list->resizeColumnToContents(c);
}

void DeviceChooser::selectRow(int row)
{
    // topLevelItem returns null for a row out of range, and the selection is then left as it is.
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        m_list->setCurrentItem(item);
        item->setSelected(true);
    }
    m_connect->setEnabled(selected().has_value());
}

std::optional<HidInterfaceInfo> DeviceChooser::selected() const
{
    const QList<QTreeWidgetItem*> items = m_list->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    // With single selection, the first selected item is the only one. The bounds check covers a
    // tree and m_devices that disagree in length.
    const int row = m_list->indexOfTopLevelItem(items.first());
    if (row < 0 || size_t(row) >= m_devices.size())
        return std::nullopt;
    // Returns a copy, which stays valid after setDevices replaces the list.
    return m_devices[size_t(row)];
}
