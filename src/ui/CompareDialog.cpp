/*
 * Shows a table of field differences handed in by the caller and records which of three buttons
 * closed it. After exec returns, the caller reads choice() and, for Take device's text,
 * selectedRows(). Take device's text is enabled only while a row is selected. Write is enabled
 * only when writing is allowed and there is at least one difference. Escape and the window's close
 * button reject without passing through choose, so m_choice keeps its initial Close.
 */
#include "CompareDialog.h"

#include "ui_CompareDialog.h"

#include <QHeaderView>

#include <algorithm>

CompareDialog::CompareDialog(const QList<Row>& rows, const Texts& texts, bool canWrite,
                             QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CompareDialog>())
{
    m_ui->setupUi(this);
    // The ampersand marks the button's mnemonic; removing it turns a caption such as "&Xyz" into
    // the title "Xyz".
    setWindowTitle(texts("btnCompare").remove(QLatin1Char('&'))); // the button's caption
    m_ui->lbCompareSummary->setTextFormat(Qt::PlainText);
    // With three rows, the differs text gets 3 in place of its lowest %n marker.
    m_ui->lbCompareSummary->setText(rows.isEmpty() ? texts("txtCompareSame")
                                                   : texts("txtCompareDiffers").arg(rows.size()));
    m_ui->tblDifferences->setHorizontalHeaderLabels(
        {texts("txtCompareWhere"), texts("txtComparePage"), texts("txtCompareDevice")});
    // Read out by the summary above it ("3 fields differ from the device.").
    m_ui->tblDifferences->setAccessibleName(m_ui->lbCompareSummary->text());
    // If the summary's text carries a mnemonic, that shortcut moves focus to the table.
    m_ui->lbCompareSummary->setBuddy(m_ui->tblDifferences);
    m_ui->tblDifferences->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const Row& row = rows.at(r);
        int column = 0;
        // The columns follow the header labels: where the field is, the page's text, the device's
        // text.
        for (const QString& text : {row.place, row.page, row.device})
            m_ui->tblDifferences->setItem(r, column++, new QTableWidgetItem(text));
    }
    m_ui->tblDifferences->horizontalHeader()->setStretchLastSection(true);
    m_ui->tblDifferences->resizeColumnsToContents();
    m_ui->btnTakeDevice->setText(texts("txtCompareTake"));
    m_ui->btnWriteDifferences->setText(texts("txtCompareWrite"));
    m_ui->btnCloseCompare->setText(texts("txtCompareClose"));
    m_ui->btnWriteDifferences->setEnabled(canWrite && !rows.isEmpty());
    m_ui->btnTakeDevice->setEnabled(false);
    // Enter closes, as Escape does: neither may write to the device or change the page.
    for (QPushButton* button : {m_ui->btnTakeDevice, m_ui->btnWriteDifferences})
        button->setAutoDefault(false);
    m_ui->btnCloseCompare->setDefault(true);

    connect(m_ui->tblDifferences, &QTableWidget::itemSelectionChanged, this,
            [this] { m_ui->btnTakeDevice->setEnabled(!selectedRows().isEmpty()); });
    connect(m_ui->btnTakeDevice, &QPushButton::clicked, this,
            [this] { choose(Choice::TakeDevice); });
    connect(m_ui->btnWriteDifferences, &QPushButton::clicked, this,
            [this] { choose(Choice::WriteDifferences); });
    connect(m_ui->btnCloseCompare, &QPushButton::clicked, this, [this] { choose(Choice::Close); });
}

CompareDialog::~CompareDialog() = default;

QList<int> CompareDialog::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_ui->tblDifferences->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model reports rows in its own order, which need not be the table's, so they
    // are sorted here to give callers ascending rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CompareDialog::choose(Choice choice)
{
    m_choice = choice;
    // Close maps to reject and both actions map to accept, so exec's result alone tells whether
    // anything is left to do.
    if (choice == Choice::Close)
        reject();
    else
        accept();
}
