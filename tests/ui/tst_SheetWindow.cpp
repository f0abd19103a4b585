// The handover sheet from the window: Print... previews the page as it stands, Save as PDF...
// writes it with the settings attached, both after the site dialog, whose entries are offered
// again next time; the buttons speak the window's language.

#include "GuiRig.h"
#include "SettingsFile.h"
#include "SheetSiteDialog.h"
#include "SheetTexts.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs pdftotext with -raw, sending the text to stdout, and waits up to 30 s. It then collapses
// all whitespace to single spaces, so line breaks in the PDF cannot split a searched text. If the
// tool cannot run, the result is empty and every later contains check fails.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Object names of the site dialog's line edits. The order sets the index suffix each field gets
// below, and the offered entries are compared in this order.
const QStringList kSiteFields = {QStringLiteral("company"), QStringLiteral("siteName"),
                                 QStringLiteral("reference"), QStringLiteral("address"),
                                 QStringLiteral("engineer")};

} // namespace

class TestSheetWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode points the standard locations at test folders, so clearing the remembered site
        // entries on the next line touches no real user settings; it has to come first.
        QStandardPaths::setTestModeEnabled(true);
        rememberSheetSite({}); // nothing kept from an earlier run
    }

    void saveAsPdfFromThePageAsItStands()
    {
        QTemporaryDir dir;
        GuiRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        rig.click("btnRead");
        // The page as it stands: an edit not written to the device is on the sheet.
        rig.find<QLineEdit>("edSIM1IP1")->setText(QStringLiteral("192.0.2.55"));
        // The read counts as arrived once edPowerValue is filled, waiting up to 5 s.
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.find<QLineEdit>("edPowerValue")->text() != QString(); }, 5000));

        QStringList offered;
        int previewPages = 0;
        // One handler serves every dialog the button opens. A dialog holding a QPrintPreviewWidget
        // is the preview; anything else must be the site dialog. Its entries are recorded as
        // offered, then filled with name, " Ő-" and index, e.g. "company Ő-0", so the PDF text
        // check also covers a non-ASCII letter.
        rig.dialogs.answerOther = [&](QDialog& d) {
            if (auto* preview = d.findChild<QPrintPreviewWidget*>()) {
                // The sheet to be saved, shown first; its button saves it.
                preview->updatePreview();
                // pageCount is read only after updatePreview has laid out the pages.
                previewPages = preview->pageCount();
                d.accept();
                return;
            }
            // QVERIFY inside the lambda returns from the lambda only, and the failure stays
            // recorded for the test.
            QVERIFY(qobject_cast<SheetSiteDialog*>(&d));
            for (const QString& name : kSiteFields) {
                auto* edit = d.findChild<QLineEdit*>(name);
                offered.append(edit->text());
                edit->setText(name + QStringLiteral(" Ő-") +
                              QString::number(kSiteFields.indexOf(name)));
            }
            d.findChild<QPlainTextEdit*>(QStringLiteral("notes"))
                ->setPlainText(QStringLiteral("two\nlines"));
            d.accept();
        };
        // Given without a suffix; the file is looked for as handover.pdf.
        rig.dialogs.savePath = dir.filePath(QStringLiteral("handover"));
        rig.click("btnSheetPdf");
        // Every field is offered empty, because initTestCase cleared the remembered entries.
        QCOMPARE(offered, QStringList(kSiteFields.size(), QString()));
        // The sheet must run to at least three pages; the count is printed on failure.
        QVERIFY2(previewPages >= 3, qPrintable(QString::number(previewPages)));
        const QString pdf = dir.filePath(QStringLiteral("handover.pdf"));
        // On failure, the errors the window reported are shown, one per line.
        QVERIFY2(QFile::exists(pdf), qPrintable(rig.dialogs.errors.join(u'\n')));
        QVERIFY(rig.dialogs.errors.isEmpty());
        const QString text = pdfText(pdf);
        for (const QString& name : kSiteFields)
            QVERIFY2(text.contains(name + QStringLiteral(" Ő-") +
                                   QString::number(kSiteFields.indexOf(name))),
                     qPrintable(name));
        QVERIFY(text.contains(QStringLiteral("192.0.2.55")));
        // The settings ride along, as the page holds them.
        QProcess detach;
        const QString attached = dir.filePath(QStringLiteral("attached.ini"));
        // pdfdetach saves the first embedded file as attached.ini. That file must read back as a
        // settings file holding the edited IP that was never written to the device.
        detach.start(QStringLiteral("pdfdetach"), {QStringLiteral("-save"), QStringLiteral("1"),
                                                   QStringLiteral("-o"), attached, pdf});
        QVERIFY(detach.waitForFinished(30000));
        QCOMPARE(detach.exitCode(), 0);
        const SettingsFileRead read = readSettingsFile(attached);
        QVERIFY(read.ok());
        QCOMPARE(read.entry("edSIM1IP1"), QByteArray("192.0.2.55"));
        // The device block from the attachment's status.
        for (const char* label : {"lbVerTypeValue", "lbFwVerValue"}) {
            const QString shown = rig.find<QLabel>(label)->text();
            // Each label must show more than one character, so an empty or one-character label
            // cannot pass, and that text must appear in the PDF.
            QVERIFY2(shown.size() > 1 && text.contains(shown), label);
        }

        // The entries come back the next time, and a cancelled dialog writes nothing.
        offered.clear();
        // This time the dialog is only read and then rejected, with the notes as the last entry.
        rig.dialogs.answerOther = [&](QDialog& d) {
            for (const QString& name : kSiteFields)
                offered.append(d.findChild<QLineEdit*>(name)->text());
            offered.append(d.findChild<QPlainTextEdit*>(QStringLiteral("notes"))->toPlainText());
            d.reject();
        };
        rig.dialogs.savePath = dir.filePath(QStringLiteral("cancelled.pdf"));
        rig.click("btnSheetPdf");
        // Five line edits plus the notes.
        QCOMPARE(offered.size(), kSiteFields.size() + 1);
        QCOMPARE(offered.first(), QStringLiteral("company Ő-0"));
        QCOMPARE(offered.last(), QStringLiteral("two\nlines"));
        // savePath now names cancelled.pdf, which must not appear.
        QVERIFY(!QFile::exists(rig.dialogs.savePath));

        // Cancelled in the preview: nothing is asked or written either.
        rig.dialogs.answerOther = [&](QDialog& d) {
            // The site dialog is accepted and the preview rejected; savePath still names
            // cancelled.pdf.
            if (d.findChild<QPrintPreviewWidget*>())
                d.reject();
            else
                d.accept();
        };
        // The error count is kept to show that cancelling the preview is not reported as an error.
        const int errors = int(rig.dialogs.errors.size());
        rig.click("btnSheetPdf");
        QVERIFY(!QFile::exists(rig.dialogs.savePath));
        QCOMPARE(int(rig.dialogs.errors.size()), errors);
    }

    // Print... shows the sheet in a print preview: every page of it.
    void printShowsThePreview()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        int previewPages = 0;
        bool sawSite = false;
        rig.dialogs.answerOther = [&](QDialog& d) {
            if (qobject_cast<SheetSiteDialog*>(&d)) {
                sawSite = true;
                d.accept();
                return;
            }
            // Any dialog other than the site dialog must be the print preview.
            QVERIFY(qobject_cast<QPrintPreviewDialog*>(&d));
            auto* preview = d.findChild<QPrintPreviewWidget*>();
            QVERIFY(preview);
            preview->updatePreview();
            previewPages = preview->pageCount();
            d.reject();
        };
        rig.click("btnPrintSheet");
        // Here too, the site dialog comes up along with the preview.
        QVERIFY(sawSite);
        QVERIFY2(previewPages >= 3, qPrintable(QString::number(previewPages)));
    }

    // One row per language code.
    void buttonsSpeakTheLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("en") << "en";
        QTest::newRow("hu") << "hu";
        QTest::newRow("ro") << "ro";
    }

    void buttonsSpeakTheLanguage()
    {
        QFETCH(QString, code);
        GuiRig rig;
        QVERIFY(rig.start());
        rig.window->SetLanguage(code, false);
        for (const char* name : {"btnPrintSheet", "btnSheetPdf"}) {
            QString expected = sheetText(code, name);
            // Every '&' is dropped from the table text before comparing, so the button must show
            // the text without it.
            expected.remove(u'&');
            QCOMPARE(rig.find<QPushButton>(name)->text(), expected);
            QVERIFY(rig.find<QPushButton>(name)->isVisible());
        }
    }
};

QTEST_MAIN(TestSheetWindow)
#include "tst_SheetWindow.moc"
