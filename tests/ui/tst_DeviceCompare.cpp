// The device image in the window: changed-field marks and their counter, Write changes with
// its read-back, the read-back of a full Write, and Compare with device.

#include "CompareDialog.h"
#include "Cp1250.h"
#include "DeviceValues.h"
#include "FieldCodec.h"
#include "FieldColour.h"
#include "GuiRig.h"
#include "LanguageSetting.h"
#include "SettingsSchema.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// One typed edit: the field's object name, the single device key that field is bound to, and the
// Latin-1 text to type; the cases use the key both to predict the write lines and to check the
// device's stored value.
struct Edit
{
    const char* field;
    const char* key;
    const char* text;
};
// Three fields bound to one key each.
const Edit kEdits[] = {
    {"edSuperusernr", "CALL:SUNR1.PN", "0712345678"},
    {"edSIM1IP1", "CALL:ROUTE1.IP", "10.1.2.3"},
    {"edTestReportCID", "EVH:TEST.CEID", "4321"},
};

// The property lines the device received since `from`, sets and queries.
QStringList linesSince(const SimDevice& sim, size_t from)
{
    // Only entries that start with "PROP => " count, and the eight characters of that prefix are
    // cut off. For example, "PROP => CALL:ROUTE1.IP?" becomes "CALL:ROUTE1.IP?". `from` is an
    // index into this log, so callers take the log's size just before an action to see only that
    // action's lines.
    const auto log = sim.requestLog(6);
    QStringList lines;
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].rfind("PROP => ", 0) == 0)
            lines << QString::fromStdString(log[i].substr(8));
    return lines;
}

// A changed field is shown by a font that is both italic and underlined; a field with only one of
// the two does not count as marked.
bool marked(const GuiRig& rig, const char* field)
{
    const QFont font = rig.find(field)->font();
    return font.italic() && font.underline();
}

// Recorded messages are cleared after the read, so a later count of messages covers only the step
// under test.
void readAll(GuiRig& rig)
{
    rig.click("btnRead");
    rig.dialogs.messages.clear();
}

// An English window, attached, logged in and read: the start of most cases here.
bool readEnglishRig(GuiRig& rig)
{
    // Stops at the first step that fails, so a false result leaves the rig in whatever state that
    // step reached.
    if (!rig.start())
        return false;
    rig.window->SetLanguage("en", false);
    if (!rig.waitAttached(true))
        return false;
    readAll(rig);
    return true;
}

// Clicks `button` on the UI thread inside the wait for the first request that starts with
// `line`.
void clickAtRequest(GuiRig& rig, const std::string& line, const char* button)
{
    // The flag is shared so that every copy of the logger sees it, which makes the click happen
    // once. It is set before the click is posted, so later matching entries do nothing.
    auto done = std::make_shared<bool>(false);
    // The logger keeps `rig` by reference, so the rig must outlive any entry the device logs after
    // this call.
    rig.sim->setLogger([done, line, button, &rig](const std::string& entry) {
        if (*done || entry.rfind("slot 6 <- " + line, 0) != 0)
            return;
        *done = true; // the device's log is written under its lock: no call back from here
        // The click is queued to the window's thread and runs from its event loop, not from the
        // logger's call.
        QMetaObject::invokeMethod(
            rig.window.get(), [&rig, button] { rig.click(button); }, Qt::QueuedConnection);
    });
}

} // namespace

// Each case builds its own GuiRig. initTestCase runs once, so the settings store is shared by all
// cases in the order they run.
class TestDeviceCompare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_config.isValid()); // the verify option never reaches the user's store
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        // Verify is off unless a case turns it on. With it off, a full Write sends sets only, and
        // the full Write in the first case expects no message.
        QVERIFY(writeVerifyWrites(false));
    }

    void marksFollowEditsFileReadWriteAndDetach()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        rig.window->SetLanguage("en", false);
        QVERIFY(rig.waitAttached(true));
        auto* counter = rig.find<QLabel>("lbChangedCount");
        QVERIFY(!rig.find("btnWriteChanges")->isEnabled());
        QVERIFY(counter->text().isEmpty()); // no image: nothing to count against
        rig.find<QLineEdit>("edSIM1IP1")->setText(QStringLiteral("1.1.1.1"));
        QVERIFY(!marked(rig, "edSIM1IP1"));

        readAll(rig);
        // After a read the image matches the page, so the counter shows the looked-up text with 0,
        // and Write changes becomes available.
        QCOMPARE(rig.window->changedFieldCount(), 0);
        QCOMPARE(counter->text(), rig.window->Lookup("txtChangedCount").arg(0));
        QVERIFY(rig.find("btnWriteChanges")->isEnabled());

        // Edits: marked at once, the background stays the validation colour.
        const QColor before = fieldColour(rig.find("edCIDCode2"));
        for (const Edit& e : kEdits)
            rig.find<QLineEdit>(e.field)->setText(QString::fromLatin1(e.text));
        rig.find<QLineEdit>("edCIDCode2")->setText(QStringLiteral("12"));
        // Four: the three edits from kEdits plus edCIDCode2.
        QCOMPARE(rig.window->changedFieldCount(), 4);
        for (const char* f : {"edSuperusernr", "edSIM1IP1", "edTestReportCID", "edCIDCode2"})
            QVERIFY2(marked(rig, f), f);
        QVERIFY(!marked(rig, "edCIDCode3"));
        QVERIFY(fieldColour(rig.find("edCIDCode2")) != before); // invalid: its own colour
        QCOMPARE(fieldColour(rig.find("edSIM1IP1")), fieldColour(rig.find("edSIM1IP2")));
        QVERIFY(!rig.find("btnWriteChanges")->isEnabled()); // Write's rule: an invalid code

        // Back to the device's text: unmarked.
        rig.find<QLineEdit>("edCIDCode2")
            ->setText(QString::fromLatin1(storeValue(*rig.sim, "EVH:Z2A.CEID")));
        // Typing the device's stored text back into edCIDCode2 takes it out of the count: 4
        // becomes 3. The invalid code no longer blocks Write changes.
        QCOMPARE(rig.window->changedFieldCount(), 3);
        QVERIFY(!marked(rig, "edCIDCode2"));
        QVERIFY(rig.find("btnWriteChanges")->isEnabled());

        // A language switch keeps the marks and says the count in the new language.
        rig.click("sbHU");
        // The counter is built again from Lookup in Hungarian with the same count of 3.
        QCOMPARE(counter->text(), rig.window->Lookup("txtChangedCount").arg(3));
        QVERIFY(counter->text().startsWith(QStringLiteral("Eltér:")));
        QVERIFY(marked(rig, "edSIM1IP1"));
        // Back to English, so the checks that follow see English captions.
        rig.click("sbEN");

        // A file: marked against the device image.
        QTemporaryDir dir;
        // The scripted save dialog returns this path. The file holds the page with its three
        // edits.
        rig.dialogs.savePath = dir.filePath("site.ini");
        rig.window->SaveSettingsFile();
        readAll(rig); // the page is the device again
        // The read makes the page equal to the device again, so the count falls to 0 before the
        // file is opened.
        QCOMPARE(rig.window->changedFieldCount(), 0);
        QVERIFY(!marked(rig, "edSIM1IP1"));
        rig.dialogs.openPath = rig.dialogs.savePath;
        rig.window->OpenSettingsFile();
        // The opened file brings back the three edited values, and they are counted against the
        // image read just before.
        QCOMPARE(rig.window->changedFieldCount(), 3);
        QVERIFY(marked(rig, "edTestReportCID"));

        // A full write: the device holds the page.
        rig.click("btnWrite");
        // With verify off (set in initTestCase), a full Write shows no message, and the image then
        // holds the page.
        QCOMPARE(rig.dialogs.messages.size(), 0);
        QCOMPARE(rig.window->changedFieldCount(), 0);
        QVERIFY(!marked(rig, "edTestReportCID"));

        // Detach: the image is forgotten.
        rig.find<QLineEdit>("edSIM1IP1")->setText(QStringLiteral("2.2.2.2"));
        QVERIFY(marked(rig, "edSIM1IP1"));
        rig.sim->unplug();
        QVERIFY(rig.waitAttached(false));
        // Unplugging clears the image. The edit made just before loses its mark, and the counter
        // goes blank.
        QVERIFY(!rig.window->deviceImage().known());
        QVERIFY(!marked(rig, "edSIM1IP1"));
        QVERIFY(counter->text().isEmpty());
        QVERIFY(!rig.find("btnWriteChanges")->isEnabled());
        rig.sim->plug();
        QVERIFY(rig.waitAttached(true));
        // Plugging the device back in gives no image, so Write changes stays off until a new read.
        QVERIFY(!rig.find("btnWriteChanges")->isEnabled()); // a new device: read it first
    }

    void writeChangesSendsOnlyTheEditedFields()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        readAll(rig);
        QCOMPARE(rig.window->changedFieldCount(), 0);
        for (const Edit& e : kEdits)
            rig.find<QLineEdit>(e.field)->setText(QString::fromLatin1(e.text));
        QCOMPARE(rig.window->changedFieldCount(), 3);
        // Log position before the write, so linesSince returns only what Write changes sent.
        const size_t from = rig.sim->requestLog(6).size();

        rig.click("btnWriteChanges");

        // The expected lines are every "key=text" set, sorted by each key's schema index, followed
        // by one "key?" read-back per key in the same order. All sets come before any read.
        QStringList expected;
        for (const Edit& e : kEdits) // table order
            expected << QString::fromLatin1(e.key) + "=" + e.text;
        std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
            return indexOfKey(a.section('=', 0, 0).toStdString()) <
                   indexOfKey(b.section('=', 0, 0).toStdString());
        });
        QStringList reads;
        for (const QString& set : expected)
            reads << set.section('=', 0, 0) + "?";
        // Nothing outside the three edited keys may be sent, neither sets nor queries.
        QCOMPARE(linesSince(*rig.sim, from), expected + reads);
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages.first().text,
                 rig.window->Lookup("txtWriteChangesDone").arg(3));
        // lastRun().written counts the keys set: 3 here, matching the count in the done message.
        QCOMPARE(rig.window->lastRun().written, 3);
        QCOMPARE(rig.window->changedFieldCount(), 0);
        for (const Edit& e : kEdits)
            QCOMPARE(storeValue(*rig.sim, e.key), QByteArray(e.text));
    }

    void sharedKeyFieldWritesTheKeyThatDiffers()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        // The two keys bound to edCIDCode1 are given different texts on the device before the
        // read.
        rig.sim->setProperty("EVH:Z1A.CEID", "1A1");
        rig.sim->setProperty("EVH:Z1R.CEID", "2B2");
        readAll(rig);
        // The field shows its last key; it differs from the device on the first.
        QCOMPARE(GetControlValue(rig.find("edCIDCode1")), QByteArray("2B2"));
        QVERIFY(marked(rig, "edCIDCode1"));
        QCOMPARE(rig.window->changedFieldCount(), 1);
        // Only Z1A differs, because the field shows Z1R's "2B2" and Z1R already holds it. So the
        // difference names one key with the device's "1A1".
        const auto differences = rig.window->deviceDifferences();
        QCOMPARE(differences.size(), 1);
        QCOMPARE(differences.first().keys, QByteArrayList{"EVH:Z1A.CEID"});
        QCOMPARE(differences.first().device, QByteArray("1A1"));
        const size_t from = rig.sim->requestLog(6).size();

        rig.click("btnWriteChanges");

        // Only the differing key is set and then read back; Z1R is not touched.
        QCOMPARE(linesSince(*rig.sim, from), QStringList({"EVH:Z1A.CEID=2B2", "EVH:Z1A.CEID?"}));
        QCOMPARE(storeValue(*rig.sim, "EVH:Z1A.CEID"), QByteArray("2B2"));
        QCOMPARE(storeValue(*rig.sim, "EVH:Z1R.CEID"), QByteArray("2B2"));
        QCOMPARE(rig.window->changedFieldCount(), 0);

        // An edit now differs on both keys, and both are sent.
        rig.find<QLineEdit>("edCIDCode1")->setText(QStringLiteral("3C3"));
        const size_t next = rig.sim->requestLog(6).size();
        rig.click("btnWriteChanges");
        QCOMPARE(linesSince(*rig.sim, next), QStringList({"EVH:Z1A.CEID=3C3", "EVH:Z1R.CEID=3C3",
                                                          "EVH:Z1A.CEID?", "EVH:Z1R.CEID?"}));
    }

    void verifyNamesWhatTheDeviceStoredOtherwise_data()
    {
        QTest::addColumn<bool>("changesOnly");
        QTest::newRow("write changes") << true;
        QTest::newRow("full write with verify") << false;
    }

    void verifyNamesWhatTheDeviceStoredOtherwise()
    {
        QFETCH(bool, changesOnly);
        GuiRig rig;
        QVERIFY(readEnglishRig(rig));
        // Verify is turned on only for the full-Write row. The first file's Write changes case
        // shows read-backs with verify off.
        rig.window->setVerifyWrites(!changesOnly, false);
        rig.sim->storeOtherOnSet("CALL:ROUTE1.IP", "9.9.9.9");
        rig.find<QLineEdit>("edSIM1IP1")->setText(QStringLiteral("10.1.2.3"));
        rig.find<QLineEdit>("edSuperusernr")->setText(QStringLiteral("0711111111"));

        rig.click(changesOnly ? "btnWriteChanges" : "btnWrite");

        // Only the key whose read-back differs is named. edSuperusernr was stored as sent.
        QCOMPARE(rig.window->lastRun().mismatched, QByteArrayList{"CALL:ROUTE1.IP"});
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages.first().text,
                 rig.window->Lookup("txtVerifyError").arg(1).arg("CALL:ROUTE1.IP"));
        QVERIFY(rig.dialogs.messages.first().text.startsWith("Verify error"));
        // The image holds what the device said; the page still differs there.
        QCOMPARE(rig.window->deviceImage().value("CALL:ROUTE1.IP"), QByteArray("9.9.9.9"));
        QVERIFY(marked(rig, "edSIM1IP1"));
        QVERIFY(!marked(rig, "edSuperusernr"));
    }

    void stopDuringTheCheck_data()
    {
        QTest::addColumn<bool>("changesOnly");
        QTest::addColumn<int>("written");
        QTest::newRow("write changes") << true << 3;
        // 3 is the number of changed keys. 252 is the number of sets a full Write sends, as
        // fullWriteWithoutVerifyReadsNothingBack counts.
        QTest::newRow("full write with verify") << false << 252;
    }

    // Every set was answered before Cancel: the write is complete, only its check is not.
    void stopDuringTheCheck()
    {
        QFETCH(bool, changesOnly);
        QFETCH(int, written);
        GuiRig rig;
        QVERIFY(readEnglishRig(rig));
        rig.window->setVerifyWrites(!changesOnly, false);
        for (const Edit& e : kEdits)
            rig.find<QLineEdit>(e.field)->setText(QString::fromLatin1(e.text));
        QVERIFY(rig.window->reportChangesPending());
        // Cancel is clicked once the device receives the read-back query for ROUTE1.IP. Read-backs
        // follow all sets, so every set has been answered by then.
        clickAtRequest(rig, std::string("PROP => ") + kEdits[1].key + "?", "btnCancel");

        rig.click(changesOnly ? "btnWriteChanges" : "btnWrite");

        // The outcome says the write happened but its check did not. The message must be the
        // check-stopped text with the written count, not a text about a mixed result.
        QCOMPARE(rig.window->lastRun().kind, TFormMain::RunOutcome::WrittenUnchecked);
        QCOMPARE(rig.window->lastRun().written, written);
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages.first().text,
                 rig.window->Lookup("txtWriteCheckStopped").arg(written));
        QVERIFY(!rig.dialogs.messages.first().text.contains("mix"));
        for (const Edit& e : kEdits)
            QCOMPARE(storeValue(*rig.sim, e.key), QByteArray(e.text));
        // A complete write: the report may go out, and nothing waits to be sent.
        if (!changesOnly) {
            // Only after a full Write do no report changes remain pending and is the report button
            // enabled.
            QVERIFY(!rig.window->reportChangesPending());
            QVERIFY(rig.find("btnSendReport")->isEnabled());
        }
        QVERIFY(rig.find("btnRead")->isEnabled());
    }

    void compareSaysWhatTheDeviceRefused_data()
    {
        QTest::addColumn<bool>("every"); // every key refused, else the edited address's only
        QTest::newRow("one key") << false;
        QTest::newRow("every key (not logged in)") << true;
    }

    // A refused key is not in the image, so it can never show as a difference: say so.
    void compareSaysWhatTheDeviceRefused()
    {
        QFETCH(bool, every);
        GuiRig rig;
        QVERIFY(readEnglishRig(rig));
        for (const Edit& e : kEdits)
            rig.find<QLineEdit>(e.field)->setText(QString::fromLatin1(e.text));
        // Each schema key, or only ROUTE1.IP, is answered with the refusal text instead of a
        // value.
        for (const auto& b : settingsSchema())
            if (every || b.key == kEdits[1].key)
                rig.sim->answerKeyWith(b.key, "UNKNOWN PROPERTY!");
        int shown = 0;
        QStringList fields;
        // Counts how often the differences view opens and gathers column 1 of each row, which
        // holds the page's text.
        rig.dialogs.answerOther = [&](QDialog& d) {
            ++shown;
            auto* table = d.findChild<QTableWidget*>("tblDifferences");
            for (int r = 0; r < table->rowCount(); ++r)
                fields << table->item(r, 1)->text();
        };

        rig.click("btnCompare");

        QCOMPARE(rig.dialogs.messages.size(), 1);
        // The message gives the count of refused keys, 252 or 1, and names a key: the schema's
        // first key when all are refused, otherwise ROUTE1.IP.
        QCOMPARE(rig.dialogs.messages.first().text,
                 rig.window->Lookup("txtCompareRefused")
                     .arg(every ? 252 : 1)
                     .arg(QString::fromLatin1(every ? settingsSchema().front().key.c_str()
                                                    : kEdits[1].key)));
        // With nothing read there is nothing to show; else the differences that are known.
        QCOMPARE(shown, every ? 0 : 1);
        if (!every)
            QCOMPARE(fields, QStringList({kEdits[0].text, kEdits[2].text}));
        for (const Edit& e : kEdits) // Compare changes no field
            QCOMPARE(rig.find<QLineEdit>(e.field)->text(), QString::fromLatin1(e.text));
    }

    void fullWriteWithoutVerifyReadsNothingBack()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        readAll(rig);
        rig.window->setVerifyWrites(false, false);
        const size_t from = rig.sim->requestLog(6).size();
        rig.click("btnWrite");
        const QStringList lines = linesSince(*rig.sim, from);
        // One set per schema key and not one query, so no line ends with '?'.
        QCOMPARE(lines.size(), 252);
        QVERIFY(std::none_of(lines.begin(), lines.end(),
                             [](const QString& l) { return l.endsWith('?'); }));
        rig.window->setVerifyWrites(true, false);
        const size_t next = rig.sim->requestLog(6).size();
        rig.click("btnWrite");
        // With verify on, each of the 252 keys gets a set and a read-back: 504 lines.
        QCOMPARE(linesSince(*rig.sim, next).size(), 2 * 252);
        QVERIFY(rig.dialogs.messages.isEmpty());
    }

    void verifyOptionIsRemembered()
    {
        // The first rig reads true from the store. Clicking the box writes false at once, checked
        // before that rig is destroyed at the end of the block.
        QVERIFY(writeVerifyWrites(true));
        {
            GuiRig rig;
            QVERIFY(rig.find<QCheckBox>("cbVerifyWrite")->isChecked());
            rig.find<QCheckBox>("cbVerifyWrite")->click();
            QVERIFY(!readVerifyWrites());
        }
        GuiRig rig;
        // A new rig picks up the false written by the click.
        QVERIFY(!rig.find<QCheckBox>("cbVerifyWrite")->isChecked());
    }

    void compareShowsDifferencesWithoutChangingFields()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        readAll(rig);
        rig.find<QLineEdit>("edSIM1IP1")->setText(QStringLiteral("10.1.2.3"));
        // The device's number changes after the read, so the image and the device now disagree.
        rig.sim->setProperty("CALL:SUNR1.PN", "0799999999"); // changed behind the page
        // The page's text for the number, taken before Compare, for checking the table row.
        const QByteArray pageNumber = GetControlValue(rig.find("edSuperusernr"));
        QList<QStringList> rows;
        rig.dialogs.answerOther = [&rows](QDialog& d) {
            auto* table = d.findChild<QTableWidget*>("tblDifferences");
            for (int r = 0; r < table->rowCount(); ++r)
                rows << QStringList{table->item(r, 0)->text(), table->item(r, 1)->text(),
                                    table->item(r, 2)->text()};
            table->selectRow(0); // the number: take the device's text
            d.findChild<QPushButton*>("btnTakeDevice")->click();
        };
        const size_t from = rig.sim->requestLog(6).size();

        rig.click("btnCompare");

        const QStringList lines = linesSince(*rig.sim, from);
        // Compare only queries: 252 lines, all ending in '?'.
        QCOMPARE(lines.size(), 252);
        QVERIFY(std::all_of(lines.begin(), lines.end(),
                            [](const QString& l) { return l.endsWith('?'); }));
        QCOMPARE(rows.size(), 2);
        // In table order: the number's key comes first.
        QCOMPARE(rows[0].mid(1), QStringList({fromCp1250(pageNumber), "0799999999"}));
        QCOMPARE(rows[1].mid(1),
                 QStringList({"10.1.2.3", fromCp1250(storeValue(*rig.sim, "CALL:ROUTE1.IP"))}));
        // Column 0 names the field's place, never its object name.
        for (const QStringList& row : rows)
            QVERIFY2(!row[0].isEmpty() && !row[0].startsWith("ed"), qPrintable(row[0]));
        // Taken: the device's text; the other field kept the page's.
        QCOMPARE(GetControlValue(rig.find("edSuperusernr")), QByteArray("0799999999"));
        QCOMPARE(GetControlValue(rig.find("edSIM1IP1")), QByteArray("10.1.2.3"));
        // Only edSIM1IP1 still differs after taking the number.
        QCOMPARE(rig.window->changedFieldCount(), 1);

        // Write the differences from the view.
        rig.dialogs.answerOther = [](QDialog& d) {
            d.findChild<QPushButton*>("btnWriteDifferences")->click();
        };
        rig.click("btnCompare");
        QCOMPARE(storeValue(*rig.sim, "CALL:ROUTE1.IP"), QByteArray("10.1.2.3"));
        QCOMPARE(rig.window->changedFieldCount(), 0);
    }

    // Taking the device's text into a field that cannot hold it is named, with what the field
    // shows instead; a field taken well is not.
    void takeNamesFieldsThatCannotHoldTheDevicesText()
    {
        GuiRig rig;
        QVERIFY(readEnglishRig(rig));
        // Changed behind the page: a protocol the list lacks, two texts for one field, a number.
        rig.sim->setProperty("CALL:ROUTE1.PI", "Other_Proto");
        rig.sim->setProperty("EVH:Z2A.CEID", "1A1");
        rig.sim->setProperty("EVH:Z2R.CEID", "2B2");
        rig.sim->setProperty("CALL:SUNR1.PN", "0799999999");
        int rows = 0;
        rig.dialogs.answerOther = [&rows](QDialog& d) {
            auto* table = d.findChild<QTableWidget*>("tblDifferences");
            rows = table->rowCount();
            table->selectAll();
            d.findChild<QPushButton*>("btnTakeDevice")->click();
        };

        rig.click("btnCompare");

        // Four properties changed, but Z2A and Z2R share edCIDCode2, so the table has three rows.
        QCOMPARE(rows, 3);
        QCOMPARE(GetControlValue(rig.find("edSuperusernr")), QByteArray("0799999999"));
        // The shared field takes "1A1" and the combo box shows "Quarvis_TCP", since "Other_Proto"
        // is not in its list. Both are named with the device's text and what the field shows.
        QCOMPARE(GetControlValue(rig.find("edCIDCode2")), QByteArray("1A1"));
        QCOMPARE(GetControlValue(rig.find("cbIn1ARemType")), QByteArray("Quarvis_TCP"));
        const QString expected =
            rig.window->Lookup("txtCompareUnheld")
                .arg(2)
                .arg("\n" + rig.window->fieldPlace(rig.find("cbIn1ARemType")) +
                     ": \"Other_Proto\" -> \"Quarvis_TCP\"\n" +
                     rig.window->fieldPlace(rig.find("edCIDCode2")) + ": \"2B2\" -> \"1A1\"");
        // The number is taken and held as given, so it is not named. The message count is 2.
        QCOMPARE(messageTexts(rig), QStringList{expected});
        QVERIFY(expected.startsWith("2 fields could not take the device's text"));
    }

    // The device goes away while the view is open: Write the differences cannot write, and
    // says so.
    void writeDifferencesAfterUnplugSaysWriteError()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        readAll(rig);
        rig.find<QLineEdit>("edSIM1IP1")->setText(QStringLiteral("10.1.2.3"));
        const QByteArray before = storeValue(*rig.sim, "CALL:ROUTE1.IP");
        bool detached = false;
        // The device is unplugged and the detach awaited while the view is still open, then Write
        // the differences is clicked.
        rig.dialogs.answerOther = [&](QDialog& d) {
            rig.sim->unplug();
            detached = rig.waitAttached(false);
            d.findChild<QPushButton*>("btnWriteDifferences")->click();
        };

        rig.click("btnCompare");

        QVERIFY(detached);
        QCOMPARE(messageTexts(rig), QStringList{"Write error!"});
        QCOMPARE(rig.window->lastRun().kind, TFormMain::RunOutcome::DeviceLost);
        rig.sim->plug();
        QVERIFY(rig.waitAttached(true));
        // After replug the stored text is the one from before, so nothing was written.
        QCOMPARE(storeValue(*rig.sim, "CALL:ROUTE1.IP"), before);
    }

    // The bottom bar keeps every caption whole at the window's smallest size, in each language.
    void bottomBarFitsAtTheMinimumSize()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        readAll(rig);
        rig.find<QLineEdit>("edSIM1IP1")->setText(QStringLiteral("10.1.2.3"));
        // Every caption is checked at the window's minimum size.
        rig.window->resize(rig.window->minimumSize());
        QStringList cut;
        for (const char* code : {"en", "hu", "ro"}) {
            rig.window->SetLanguage(code, false);
            // Lets the layout settle after the language change, before widths are read.
            QApplication::processEvents();
            for (const char* name : {"btnOpen", "btnSave", "btnRead", "btnWrite", "lbChangedCount",
                                     "btnWriteChanges", "btnCompare", "cbVerifyWrite"}) {
                const QWidget* w = rig.find(name);
                const auto* button = qobject_cast<const QAbstractButton*>(w);
                const QString text =
                    button ? button->text() : static_cast<const QLabel*>(w)->text();
                // Needed width is the caption's advance, plus the indicator width and label
                // spacing for the check box, or two button margins for other buttons. Labels need
                // only their text. For example, an 80 px caption on a button with 6 px margins
                // needs 92 px.
                int needed = w->fontMetrics().horizontalAdvance(text);
                if (qobject_cast<const QCheckBox*>(w))
                    needed += w->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                              w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
                else if (button)
                    needed += 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin);
                // Every cut caption is collected as "code name: width < needed", so one failure
                // reports all languages at once.
                if (w->width() < needed)
                    cut << QStringLiteral("%1 %2: %3 < %4")
                               .arg(code, name)
                               .arg(w->width())
                               .arg(needed);
            }
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    }

    void placesAreInTheCurrentLanguage()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        QStringList places;
        for (const char* code : {"en", "hu", "ro"}) {
            rig.window->SetLanguage(code, false);
            places << rig.window->fieldPlace(rig.find("edSIM1IP1"));
        }
        QCOMPARE(places.size(), 3);
        // Neighbouring languages must give different place names for the same field.
        QVERIFY2(places[0] != places[1] && places[1] != places[2], qPrintable(places.join(" | ")));
    }

private:
    // Holds the user settings store for the whole run; QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir m_config;
};

// The moc include is needed because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TestDeviceCompare)
#include "tst_DeviceCompare.moc"
