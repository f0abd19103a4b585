// The handover sheet from the window: "Print..." shows it in a print preview, "Save as PDF..."
// writes it with the settings file attached; both from the page as it stands, after asking
// for the site.

#include "DialogHost.h"
#include "Main.h"
#include "SheetAttachment.h"
#include "SheetDocument.h"
#include "SheetSiteDialog.h"
#include "SheetTexts.h"
#include "ui_Main.h"

#include "LangMan.h"
#include "PragantVersion.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const QString kPdfFilter = QStringLiteral("PDF (*.pdf)");
} // namespace

void TFormMain::setUpSheet()
{
    // In the corner of the tab bar: on both pages, and out of the crowded bottom bar.
    auto* corner = new QWidget(m_ui->PageControl1);
    corner->setObjectName(QStringLiteral("panelSheet"));
    auto* row = new QHBoxLayout(corner);
    // Clear of the attach indicator, which FormResize keeps 75 pixels in from the right edge.
    row->setContentsMargins(0, 0, 80, 0);
    m_btnPrintSheet = new QPushButton(corner);
    m_btnPrintSheet->setObjectName(QStringLiteral("btnPrintSheet"));
    m_btnSheetPdf = new QPushButton(corner);
    m_btnSheetPdf->setObjectName(QStringLiteral("btnSheetPdf"));
    row->addWidget(m_btnPrintSheet);
    row->addWidget(m_btnSheetPdf);
    m_ui->PageControl1->setCornerWidget(corner, Qt::TopRightCorner);
    connect(m_btnPrintSheet, &QPushButton::clicked, this, &TFormMain::printSheet);
    connect(m_btnSheetPdf, &QPushButton::clicked, this, &TFormMain::saveSheetPdf);

    // The device block: the latest status of this attachment.
    connect(&m_session, &DeviceSession::statusRecord, this,
            [this](const QByteArray& key, const QByteArray& value) {
                m_sheetStatus.insert(key, value);
            });
    connect(&m_session, &DeviceSession::linkStateChanged, this, [this](LinkState state) {
        if (state != LinkState::Attached)
            m_sheetStatus.clear();
    });
}

QString TFormMain::sheetLanguage() const
{
    if (m_langMan && m_langMan->table() == LangTableHu)
        return QStringLiteral("hu");
    if (m_langMan && m_langMan->table() == LangTableRo)
        return QStringLiteral("ro");
    return QStringLiteral("en");
}

// Without a mnemonic: the page's letters are taken in one language or another.
void TFormMain::sheetTexts()
{
    if (!m_btnPrintSheet)
        return;
    const QString lang = sheetLanguage();
    for (QPushButton* b : {m_btnPrintSheet, m_btnSheetPdf}) {
        QString text = sheetText(lang, b->objectName().toLatin1().constData());
        text.remove(QLatin1Char('&'));
        b->setText(text);
        b->setAccessibleName(text);
    }
}

void TFormMain::noteSheetSource(const QString& file)
{
    m_sheetSourceFile = file;
    m_sheetReadAt = file.isEmpty() ? QDateTime::currentDateTime() : QDateTime();
}

bool TFormMain::askSheetInput(SheetInput& input)
{
    const QString lang = sheetLanguage();
    SheetSiteDialog dialog(this, [&lang](const char* key) { return sheetWord(lang, key); });
    dialog.setSite(rememberedSheetSite());
    m_dialogs->execDialog(&dialog);
    if (dialog.result() != QDialog::Accepted)
        return false;
    input.site = dialog.site();
    // Not kept is no reason to withhold the sheet; the entries are asked again next time.
    rememberSheetSite(input.site);

    input.image = pageImage();
    input.lang = lang;
    input.printedAt = QDateTime::currentDateTime();
    input.programVersion = QStringLiteral(PRAGANT_VERSION);
    input.deviceAttached = isAttached() && !m_sheetStatus.isEmpty();
    input.status = m_sheetStatus;
    input.readTime = m_sheetReadAt;
    input.sourceFile = m_sheetSourceFile;
    return true;
}

namespace {
void setUpPrinter(QPrinter& printer, const SheetInput& input)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(15, 12, 15, 10), QPageLayout::Millimeter);
    printer.setDocName(sheetWord(input.lang, "txtSheetTitle"));
}
} // namespace

void TFormMain::printSheet()
{
    SheetInput input;
    if (!askSheetInput(input))
        return;
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, input);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("SheetPreview"));
    preview.setWindowTitle(sheetWord(input.lang, "txtSheetTitle"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&input](QPrinter* target) { paintSheet(input, target); });
    m_dialogs->execDialog(&preview);
}

// The sheet as it will be saved, with a button that saves it; false when the user did not.
bool TFormMain::previewSheetPdf(const SheetInput& input)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, input);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SheetPdfPreview"));
    dialog.setWindowTitle(sheetWord(input.lang, "txtSheetTitle"));
    auto* preview = new QPrintPreviewWidget(&printer, &dialog);
    preview->setObjectName(QStringLiteral("SheetPdfPages"));
    connect(preview, &QPrintPreviewWidget::paintRequested, &dialog,
            [&input](QPrinter* target) { paintSheet(input, target); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(m_btnSheetPdf->text());
    buttons->button(QDialogButtonBox::Cancel)->setText(sheetWord(input.lang, "btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(preview);
    layout->addWidget(buttons);
    // A page's width readable, within the screen.
    const QSize available = screen() ? screen()->availableGeometry().size() : QSize(1024, 768);
    dialog.resize(QSize(820, 1000).boundedTo(available * 0.9));
    m_dialogs->execDialog(&dialog);
    return dialog.result() == QDialog::Accepted;
}

void TFormMain::saveSheetPdf()
{
    SheetInput input;
    if (!askSheetInput(input))
        return;
    // Attached before the preview, so the preview shows the sheet that is saved.
    QString error;
    const auto settings = settingsFileBytes(input.image, &error);
    if (!settings) {
        m_dialogs->showError(this, sheetWord(input.lang, "txtSheetPdfFailed").arg(error));
        return;
    }
    input.attachment = *settings;
    input.attachmentName = m_sheetSourceFile.isEmpty() ? QStringLiteral("settings.ini")
                                                       : QFileInfo(m_sheetSourceFile).fileName();
    if (!previewSheetPdf(input))
        return;
    QString chosen = m_dialogs->getSaveFileName(this, kPdfFilter);
    if (chosen.isEmpty())
        return;
    if (QFileInfo(chosen).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        chosen += QStringLiteral(".pdf");
    if (!writeSheetPdf(input, chosen, &error))
        m_dialogs->showError(this, sheetWord(input.lang, "txtSheetPdfFailed").arg(error));
    else
        showRunMessage(sheetWord(input.lang, "txtSheetPdfSaved").arg(chosen));
}
