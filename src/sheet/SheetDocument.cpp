/*
 * Lays out the handover sheet as a QTextDocument, paints it page by page onto a paged device with
 * a footer on each page, and writes it as an A4 PDF. The first page holds the title, the site, the
 * device's status or the source file, the program facts and signature lines. After a forced page
 * break, each group from sheetTables gets a three-column table. paintSheet shortens the document's
 * page height by a footer band, then draws each page slice with a footer carrying the fingerprint
 * and the page number. writeSheetPdf wraps this in a QSaveFile so the target is replaced only
 * after painting succeeded.
 */
#include "SheetDocument.h"

#include "Cp1250.h"
#include "Fingerprint.h"
#include "SheetTexts.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace {

constexpr qreal kBodyPoints = 9;
constexpr qreal kFooterPoints = 8;
// Every letter of the three languages and the marks; the package's own font after it.
const QStringList kFamilies = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};

// Passing this format to every insert keeps a text from inheriting bold or size from what precedes
// the cursor.
QTextCharFormat plain()
{
    QTextCharFormat f;
    f.setFontPointSize(kBodyPoints);
    f.setFontWeight(QFont::Normal);
    return f;
}

QTextCharFormat bold(qreal points = kBodyPoints)
{
    QTextCharFormat f = plain();
    f.setFontPointSize(points);
    f.setFontWeight(QFont::Bold);
    return f;
}

// Tables span the full width with collapsed 1-pixel borders; each caller's percents sum to 100,
// and headerRows rows repeat at the top of each page a table crosses.
QTextTableFormat tableFormat(const QList<int>& percents, int headerRows)
{
    QTextTableFormat f;
    f.setBorder(1);
    f.setBorderBrush(Qt::darkGray);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    f.setBorderCollapse(true);
    f.setCellPadding(3);
    f.setCellSpacing(0);
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    f.setHeaderRowCount(headerRows);
    QList<QTextLength> widths;
    for (int p : percents)
        widths.append(QTextLength(QTextLength::PercentageLength, p));
    f.setColumnWidthConstraints(widths);
    return f;
}

void putCell(QTextTable* table, int row, int column, const QString& text,
             const QTextCharFormat& format = plain())
{
    QTextCursor c = table->cellAt(row, column).firstCursorPosition();
    c.insertText(text, format);
}

void heading(QTextCursor& c, const QString& text, qreal points)
{
    // Margins scale with the size: a 12-point heading gets 12 above and 4 below.
    QTextBlockFormat block;
    block.setTopMargin(points);
    block.setBottomMargin(points / 3);
    block.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
    c.insertBlock(block, bold(points));
    c.insertText(text, bold(points));
}

// Label / value pairs in a two-column table.
void pairs(QTextCursor& c, const QList<QPair<QString, QString>>& rows)
{
    QTextTable* t = c.insertTable(int(rows.size()), 2, tableFormat({30, 70}, 0));
    for (int r = 0; r < rows.size(); ++r) {
        putCell(t, r, 0, rows[r].first, bold());
        putCell(t, r, 1, rows[r].second);
    }
    // Moving to the end leaves the cursor after the table, so the next insert does not land in its
    // last cell.
    c.movePosition(QTextCursor::End);
}

QString status(const SheetInput& in, const char* key)
{
    // A status key the device did not report gives an empty text.
    return fromCp1250(in.status.value(key)).trimmed();
}

// CSQ as the survey says it: with dBm when it is a reading.
QString signalText(const QString& csq)
{
    bool ok = false;
    const int v = csq.toInt(&ok);
    // A CSQ of 0 to 31 is converted as -113 + 2·CSQ dBm, e.g. 15 gives "15 (-83 dBm)"; any other
    // text, 99 included, is shown as is.
    if (ok && v >= 0 && v <= 31)
        return QStringLiteral("%1 (%2 dBm)").arg(v).arg(-113 + 2 * v);
    return csq;
}

QString volts(const QString& lang, const QString& millivolts)
{
    bool ok = false;
    const int mv = millivolts.toInt(&ok);
    // Non-numeric text, such as an empty status, is shown unchanged; "4200" gives "4.2 V".
    if (!ok)
        return millivolts;
    const QLocale locale = lang == QLatin1String("hu")   ? QLocale(QLocale::Hungarian)
                           : lang == QLatin1String("ro") ? QLocale(QLocale::Romanian)
                                                         : QLocale(QLocale::English);
    return locale.toString(mv / 1000.0, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" V");
}

void firstPage(QTextCursor& c, const SheetInput& in, const QString& fingerprint)
{
    const QString& L = in.lang;
    const auto w = [&L](const char* key) { return sheetWord(L, key); };
    const auto cap = [&L](const char* key) { return sheetCaption(L, key); };

    QTextBlockFormat titleBlock;
    titleBlock.setBottomMargin(6);
    c.setBlockFormat(titleBlock);
    c.insertText(w("txtSheetTitle"), bold(16));

    heading(c, w("txtSheetSite"), 12);
    pairs(c, {{w("txtSheetCompany"), in.site.company},
              {w("txtSheetSiteName"), in.site.siteName},
              {w("txtSheetReference"), in.site.reference},
              {w("txtSheetAddress"), in.site.address},
              {w("txtSheetEngineer"), in.site.engineer},
              {w("txtSheetNotes"), in.site.notes}});

    heading(c, w("txtSheetDevice"), 12);
    if (in.deviceAttached) {
        // The read time uses the C locale and a fixed pattern, so it reads the same in every
        // language.
        QList<QPair<QString, QString>> rows = {
            {cap("lbVerType"), status(in, "TPv")},
            {cap("lbHwVer"), status(in, "HWv")},
            {cap("lbFwVer"), status(in, "FWv")},
            {w("txtSheetReadTime"),
             QLocale(QLocale::C).toString(in.readTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        };
        const struct
        {
            const char* sim;
            const char* network;
            const char* signal;
        } sims[] = {{"txtHistorySimA", "GPN", "RFP"}, {"txtHistorySimB", "GPN1", "RFP1"}};
        // Two rows per SIM, network and signal, each labelled with the SIM's word and the page's
        // caption.
        for (const auto& s : sims) {
            rows.append(
                {w(s.sim) + QStringLiteral(" · ") + cap("lbGsmProvider1"), status(in, s.network)});
            rows.append({w(s.sim) + QStringLiteral(" · ") + cap("lbGsmSignal1"),
                         signalText(status(in, s.signal))});
        }
        rows.append({w("txtSheetSupply"), volts(L, status(in, "VSU"))});
        pairs(c, rows);
    } else {
        QTextBlockFormat b;
        c.insertBlock(b, plain());
        // Without a device the sheet names only the source file's name, not its folder.
        c.insertText(w("txtSheetNoDevice").arg(QFileInfo(in.sourceFile).fileName()), plain());
    }

    heading(c, w("txtSheetProgram"), 12);
    QList<QPair<QString, QString>> facts = {
        {w("txtSheetFingerprint"), fingerprint},
        {w("txtSheetDate"),
         QLocale(QLocale::C).toString(in.printedAt, QStringLiteral("yyyy-MM-dd HH:mm"))},
        {w("txtSheetProgram"), QStringLiteral("Pragant %1").arg(in.programVersion)},
    };
    // The intended program and attachment rows appear only when present; the attachment row has an
    // empty label.
    if (in.intended)
        facts.append({w("txtSheetIntended"), in.intendedName});
    if (!in.attachment.isEmpty())
        facts.append({QString(), w("txtSheetAttached").arg(in.attachmentName)});
    pairs(c, facts);

    // Signature lines: a line to sign on under each name.
    QTextTableFormat signFormat = tableFormat({50, 50}, 0);
    signFormat.setBorder(0);
    signFormat.setTopMargin(24);
    QTextTable* sign = c.insertTable(2, 2, signFormat);
    putCell(sign, 0, 0, QStringLiteral("\n\n\n________________________________"));
    putCell(sign, 0, 1, QStringLiteral("\n\n\n________________________________"));
    putCell(sign, 1, 0,
            w("txtSheetSignEngineer") +
                (in.site.engineer.isEmpty() ? QString() : QStringLiteral(": ") + in.site.engineer));
    putCell(sign, 1, 1, w("txtSheetSignCustomer"));
    c.movePosition(QTextCursor::End);
}

void settingsTable(QTextCursor& c, const SheetInput& in, const SheetTable& table)
{
    const QString& L = in.lang;
    heading(c, table.title, 11);
    // One header row plus a row per line; the header repeats when the table crosses a page.
    QTextTable* t = c.insertTable(int(table.lines.size()) + 1, 3, tableFormat({46, 30, 24}, 1));
    putCell(t, 0, 0, sheetWord(L, "txtSheetCaption"), bold());
    putCell(t, 0, 1, sheetWord(L, "txtSheetValue"), bold());
    putCell(t, 0, 2, sheetWord(L, "txtSheetMarker"), bold());
    for (int r = 0; r < table.lines.size(); ++r) {
        const SheetLine& line = table.lines[r];
        putCell(t, r + 1, 0, line.caption);
        putCell(t, r + 1, 1, line.value);
        // A line may carry both marks, one per line of the third cell; a line matching default and
        // intended leaves it empty.
        QStringList marks;
        if (line.differsFromDefault)
            marks.append(QStringLiteral("≠ ") + sheetWord(L, "txtSheetDefault"));
        if (line.differsFromIntended)
            marks.append(QStringLiteral("≠ %1: %2")
                             .arg(sheetWord(L, "txtSheetIntendedMark"), line.intendedValue));
        putCell(t, r + 1, 2, marks.join(QLatin1Char('\n')));
    }
    c.movePosition(QTextCursor::End);
}

} // namespace

std::unique_ptr<QTextDocument> sheetDocument(const SheetInput& input)
{
    auto doc = std::make_unique<QTextDocument>();
    QFont font;
    font.setFamilies(kFamilies);
    font.setPointSizeF(kBodyPoints);
    doc->setDefaultFont(font);
    // With no document margin, the page margins are the paint device's own, such as the PDF
    // writer's page layout.
    doc->setDocumentMargin(0);
    QTextCursor c(doc.get());
    firstPage(c, input, QString::fromLatin1(settingsFingerprint(input.image)));
    QTextBlockFormat breakBefore;
    breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // The break goes only before the first settings table; later tables follow on and share pages.
    bool first = true;
    for (const SheetTable& table : sheetTables(input)) {
        if (first) {
            c.insertBlock(breakBefore);
            first = false;
        }
        settingsTable(c, input, table);
    }
    return doc;
}

int paintSheet(const SheetInput& input, QPagedPaintDevice* device)
{
    std::unique_ptr<QTextDocument> doc = sheetDocument(input);
    QPainter painter;
    // A device the painter cannot open yields 0 pages, which writeSheetPdf treats as failure.
    if (!painter.begin(device))
        return 0;
    // Laying out against the device puts font metrics and page sizes in its pixels.
    doc->documentLayout()->setPaintDevice(device);

    // The footer's height in device pixels, from its font at the device's resolution.
    QFont footerFont;
    footerFont.setFamilies(kFamilies);
    footerFont.setPointSizeF(kFooterPoints);
    const QFontMetricsF footerMetrics(footerFont, device);
    // The footer band is two text lines, and its 1.5-line box starts half a line below the body;
    // with a 12-pixel line, the body ends 24 pixels above the bottom and the box spans the last
    // 18.
    const qreal footerHeight = footerMetrics.height() * 2;
    const QRectF page(0, 0, device->width(), device->height());
    const QSizeF body(page.width(), page.height() - footerHeight);
    doc->setPageSize(body);
    // Counted after setPageSize, so pages are of the body's height.
    const int pages = doc->pageCount();

    const QString fingerprint = QString::fromLatin1(settingsFingerprint(input.image));
    for (int n = 0; n < pages; ++n) {
        if (n > 0)
            device->newPage();
        painter.save();
        // Page n shows document y from n·H to (n+1)·H: the translation moves that slice to the
        // top, and the clip, set after translating, is in document coordinates and cuts off the
        // next page's start.
        painter.translate(0, -n * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, n * body.height(), body.width(), body.height());
        painter.setClipRect(context.clip);
        doc->documentLayout()->draw(&painter, context);
        painter.restore();

        // After restore the translation and clip are gone, so the footer is drawn in page
        // coordinates below the body.
        painter.setFont(footerFont);
        const QRectF footer(0, body.height() + footerMetrics.height() * 0.5, page.width(),
                            footerMetrics.height() * 1.5);
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter,
                         sheetWord(input.lang, "txtSheetFingerprint") + QStringLiteral(" ") +
                             fingerprint);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
                         sheetWord(input.lang, "txtSheetPage").arg(n + 1).arg(pages));
    }
    painter.end();
    return pages;
}

bool writeSheetPdf(const SheetInput& input, const QString& path, QString* error, int* pages)
{
    // QSaveFile replaces path only on commit, so a failed paint leaves any existing file as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Unable to write to %1: %2").arg(path, file.errorString());
        return false;
    }
    int painted = 0;
    {
        // The writer is scoped so it is gone before the file is cancelled or committed.
        QPdfWriter writer(&file);
        writer.setResolution(96); // layout units of screen pixels: the text stays vector
        // Millimetre margins of 15 left and right, 12 top and 10 bottom; the device's width and
        // height are the area inside them.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 12, 15, 10), QPageLayout::Millimeter));
        writer.setTitle(sheetWord(input.lang, "txtSheetTitle"));
        writer.setCreator(QStringLiteral("Pragant %1").arg(input.programVersion));
        // The settings file is embedded in the PDF as text/plain under attachmentName.
        if (!input.attachment.isEmpty())
            writer.addFileAttachment(input.attachmentName, input.attachment,
                                     QStringLiteral("text/plain"));
        painted = paintSheet(input, &writer);
    }
    if (painted == 0) {
        file.cancelWriting();
        *error = QStringLiteral("Unable to write to %1: the PDF could not be painted").arg(path);
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("Unable to write to %1: %2").arg(path, file.errorString());
        return false;
    }
    // pages may be null when the caller does not need the count.
    if (pages)
        *pages = painted;
    return true;
}
