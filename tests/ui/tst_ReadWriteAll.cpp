// Read-all and write-all through the window, against the simulated device: every field,
// the last key of a field bound twice, a key that never answers, replies without "=".

#include "Cp1250.h"
#include "FieldCodec.h"
#include "DeviceValues.h"
#include "GuiRig.h"
#include "FieldColour.h"
#include "SettingsSchema.h"
#include "SimDemo.h"
#include "SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <map>

namespace {

// The backup-servers check box is left out of field comparisons: a failed read leaves it
// unchecked, and the full read leaves it unchecked too.
const std::string kBackup = "cbUseBackupServers";

} // namespace

class TestReadWriteAll : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void readAllSetsEveryField()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        // Each schema key is given its own value, so a field shows which of its keys was read
        // last.
        const ValuePlan plan = distinctValues(rig);
        storeInDevice(*rig.sim, plan);
        // This snapshot is taken before the read, so the "unchanged" check can prove that no
        // planned value matched the design text.
        const auto before = fieldTexts(rig);

        rig.click("btnRead");

        // A field on several keys shows its last key's text; each such field is named.
        QCOMPARE(messageTexts(rig), QStringList{planReadMessage(rig, plan)});
        QStringList unheld;
        for (const UnheldText& u : rig.window->lastRun().unheld)
            unheld << u.field->objectName();
        QCOMPARE(unheld, fieldsOnSeveralKeys());
        // 252 is the progress value that every complete run in these tests ends at.
        QCOMPARE(rig.find<QProgressBar>("ProgressBarRW")->value(), 252);
        QVERIFY(rig.window->settingsLoaded());
        QVERIFY(!rig.find<QCheckBox>(kBackup.c_str())->isChecked());
        QStringList wrong, unchanged;
        for (const auto& f : settingsFields()) {
            if (f == kBackup)
                continue;
            const QString name = QString::fromStdString(f);
            // A field bound to several keys is expected to show the value planned for the last of
            // them.
            const QByteArray expected = plan.byKey.at(plan.lastKey.at(f));
            const QByteArray actual = GetControlValue(rig.find(f.c_str()));
            if (actual != expected)
                wrong << name + ": " + fromCp1250(actual) + " != " + fromCp1250(expected);
            if (before.at(f) == expected)
                unchanged << name;
        }
        QCOMPARE(wrong, QStringList());
        QCOMPARE(unchanged.join(' '), QString()); // every field was really set by the read
    }

    // The demo device reads without a message into fields that all take their texts and pass
    // their rules, and its event lines fill both lists.
    void readAllOfTheDemoDevice()
    {
        GuiRig::Setup setup;
        setup.sim.demo = true;
        GuiRig rig(setup);
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        // Both lists are checked after waiting for the test report in list 2, so the demo's event
        // lines have reached both lists.
        QTRY_VERIFY(rig.find<QPlainTextEdit>("memoEventList2")->toPlainText().contains(
            QStringLiteral("Test report")));
        QVERIFY(rig.find<QPlainTextEdit>("memoEventList1")->toPlainText().contains(
            QStringLiteral("Zone 1 alarm")));

        rig.click("btnRead");

        QCOMPARE(messageTexts(rig), QStringList());
        QVERIFY(rig.window->lastRun().unheld.isEmpty());
        QVERIFY(rig.window->settingsLoaded());
        QStringList wrong;
        // Each demo setting is traced through the schema to its field. That field must show the
        // demo's text exactly, byte for byte.
        for (const SimDemoSetting& setting : simDemoSettings()) {
            const auto binding = std::find_if(settingsSchema().begin(), settingsSchema().end(),
                                              [&](const SchemaBinding& b) { return b.key == setting.key; });
            QVERIFY(binding != settingsSchema().end());
            QWidget* field = rig.find(binding->field.c_str());
            if (GetControlValue(field) != QByteArray::fromStdString(setting.value))
                wrong << QString::fromStdString(setting.key);
        }
        QCOMPARE(wrong, QStringList());
        // No field is shown in red after the demo read, so every field passed its rule.
        QStringList red;
        for (const auto& f : settingsFields())
            if (fieldColour(rig.find(f.c_str())) == clRed())
                red << QString::fromStdString(f);
        QCOMPARE(red, QStringList());
        QCOMPARE(rig.find<QLineEdit>("edSIM1IP1")->text(), QStringLiteral("192.0.2.10"));
        QCOMPARE(rig.find<QLineEdit>("edInName1")->text(), QStringLiteral("Front door"));
    }

    void readAllStopsAtSilentKey()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        storeInDevice(*rig.sim, distinctValues(rig));
        // The box is checked before the read so that the failed read can be shown to clear it.
        rig.find<QCheckBox>(kBackup.c_str())->setChecked(true);
        auto before = fieldTexts(rig);
        // Schema entry 99 is the key that never answers; the progress value of 99 counts the keys
        // finished before it.
        const std::string silent = settingsSchema()[99].key;
        rig.sim->silenceKey(silent);

        rig.click("btnRead");

        QCOMPARE(rig.find<QProgressBar>("ProgressBarRW")->value(), 99);
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages.first().caption, QStringLiteral("Pragant"));
        QCOMPARE(rig.dialogs.messages.first().text, QStringLiteral("Read error!"));
        // The page holds nothing from the device, so it cannot be written over it.
        QVERIFY(!rig.window->settingsLoaded());
        QVERIFY(!rig.find("btnWrite")->isEnabled());
        // A failed read unchecks the backup box, so that box is taken out of the before/after
        // comparison while all other fields stay untouched.
        QVERIFY(!rig.find<QCheckBox>(kBackup.c_str())->isChecked());
        auto after = fieldTexts(rig);
        before.erase(kBackup);
        after.erase(kBackup);
        QVERIFY(after == before);
        // The silent key was asked three times, and nothing after it.
        const auto log = rig.sim->requestLog(6);
        const std::string asked = "PROP => " + silent + "?";
        QCOMPARE(log.back(), asked);
        // The silent key is asked three times before the run gives up, and the next key is never
        // asked.
        QCOMPARE(std::count(log.begin(), log.end(), asked), 3);
        const std::string next = "PROP => " + settingsSchema()[100].key + "?";
        QCOMPARE(std::count(log.begin(), log.end(), next), 0);
    }

    // A reply ending in "!" is a refusal: that key is skipped and the run goes on. "NOT SUPPORTED"
    // and "ERROR! 7" end otherwise and stop the read.
    void readAllReplyWithoutEquals_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("ends in !") << QByteArray("UNKNOWN PROPERTY!") << true;
        QTest::newRow("only !") << QByteArray("!") << true;
        QTest::newRow("no !") << QByteArray("NOT SUPPORTED") << false;
        QTest::newRow("! not last") << QByteArray("ERROR! 7") << false;
    }

    void readAllReplyWithoutEquals()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, skipped);
        GuiRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        const ValuePlan plan = distinctValues(rig);
        storeInDevice(*rig.sim, plan);
        const auto before = fieldTexts(rig);
        // Fields bound once: edSuperusernr before the odd reply, edTestReportCID after it.
        const std::string odd = "CALL:ROUTE1.IP";
        // These two checks place the odd key between two singly bound keys, so the fields of those
        // keys show whether the run went on past it.
        QVERIFY(indexOfKey(odd) > indexOfKey("CALL:SUNR1.PN"));
        QVERIFY(indexOfKey(odd) < indexOfKey("EVH:TEST.CEID"));
        rig.sim->answerKeyWith(odd, reply.toStdString());

        rig.click("btnRead");

        // A refusal is skipped and said; any other reply is none for that query.
        QCOMPARE(rig.find<QProgressBar>("ProgressBarRW")->value(), skipped ? 252 : indexOfKey(odd));
        QCOMPARE(rig.dialogs.messages.size(), 1);
        // A refusal is reported with its count and key, followed by the usual plan message; any
        // other reply gives only "Read error!".
        QCOMPARE(rig.dialogs.messages.first().text,
                 skipped ? rig.window->Lookup("txtReadRefused").arg(1).arg("CALL:ROUTE1.IP") +
                               "\n\n" + planReadMessage(rig, plan)
                         : QStringLiteral("Read error!"));
        QCOMPARE(GetControlValue(rig.find("edSuperusernr")),
                 skipped ? storeValue(*rig.sim, "CALL:SUNR1.PN") : before.at("edSuperusernr"));
        QCOMPARE(GetControlValue(rig.find("edSIM1IP1")), before.at("edSIM1IP1"));
        QCOMPARE(GetControlValue(rig.find("edTestReportCID")),
                 skipped ? storeValue(*rig.sim, "EVH:TEST.CEID") : before.at("edTestReportCID"));
        QCOMPARE(rig.window->settingsLoaded(), skipped);
    }

    // Device texts a field cannot take: the run ends as before, and says how many and which
    // came first; texts a field takes in its own form are no alarm.
    void readAllNamesTextsFieldsCannotTake()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        // English is set so that the message text below can be compared word for word.
        rig.window->SetLanguage("en", false);
        QVERIFY(rig.waitAttached(true));
        const struct {
            const char* key;
            const char* text;
        } device[] = {
            {"CALL:ROUTE1.PI", "Other_Proto"}, // no such item
            {"CALL:ROUTE5.PI", "quarvis_udp"}, // an item in another case: taken
            {"CALL:ROUTE1.TRF", "060"},        // a number with a leading zero: taken as is
            {"DIN:Z3.EOL", "2"},               // a check box holds 0 or 1
            {"DIN:Z4.EOL", ""},
            {"EVH:Z1A.CEID", "130"},           // one field, two keys, two texts
            {"EVH:Z1R.CEID", "110"},
            {"MSTST:CFG.TSYNC", "0754"},       // rewritten by its handler as 754
        };
        for (const auto& d : device)
            QVERIFY2(rig.sim->setProperty(d.key, d.text), d.key);

        rig.click("btnRead");

        QCOMPARE(rig.window->lastRun().kind, TFormMain::RunOutcome::Done);
        QStringList unheld;
        for (const UnheldText& u : rig.window->lastRun().unheld)
            unheld << QStringLiteral("%1 %2=%3 -> %4")
                          .arg(u.field->objectName(), QString::fromLatin1(u.key),
                               fromCp1250(u.text), fromCp1250(u.held));
        // Four texts are not taken. "Other_Proto" and "2" fall back to what the field holds, and
        // the empty text becomes 1. EVH:Z1A's "130" is overwritten by EVH:Z1R's "110" on the same
        // field.
        QCOMPARE(unheld, QStringList({"cbIn1ARemType CALL:ROUTE1.PI=Other_Proto -> Quarvis_TCP",
                                      "cbEOL3 DIN:Z3.EOL=2 -> 1", "cbEOL4 DIN:Z4.EOL= -> 1",
                                      "edCIDCode1 EVH:Z1A.CEID=130 -> 110"}));
        QCOMPARE(messageTexts(rig),
                 QStringList{"4 fields could not take the device's text (the first: "
                             "CALL:ROUTE1.PI = \"Other_Proto\", shown as \"Quarvis_TCP\"); a "
                             "write would change them on the device."});
        // The lower-case item is taken as the list's own spelling, and "060" stays as is. TSYNC's
        // "0754" is rewritten to "754", and none of these counts as unheld.
        QCOMPARE(GetControlValue(rig.find("cbIn1BRemType")), QByteArray("Quarvis_UDP"));
        QCOMPARE(GetControlValue(rig.find("seSIM1Test1")), QByteArray("060"));
        QCOMPARE(GetControlValue(rig.find("edTestrepminvalue")), QByteArray("754"));
    }

    void writeAllLeavesFieldTexts()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        // A read first, because Write stays off until settings are loaded.
        rig.click("btnRead");
        QVERIFY(rig.dialogs.messages.isEmpty());
        const ValuePlan plan = distinctValues(rig);
        const auto& schema = settingsSchema();
        for (const auto& b : schema) // in table order, so each field keeps its last key's value
            SetControlValue(rig.find(b.field.c_str()), plan.byKey.at(b.key));
        QVERIFY(rig.find("btnWrite")->isEnabled());
        // Editing after the read marks report changes as pending; a successful write clears that
        // flag and turns Send report back on.
        QVERIFY(rig.window->reportChangesPending());

        rig.click("btnWrite");

        QVERIFY(rig.dialogs.messages.isEmpty());
        QCOMPARE(rig.find<QProgressBar>("ProgressBarRW")->value(), 252);
        QVERIFY(!rig.window->reportChangesPending());
        QVERIFY(rig.find("btnSendReport")->isEnabled());
        QStringList wrong;
        for (const auto& b : schema) {
            const QByteArray shown = GetControlValue(rig.find(b.field.c_str()));
            const QByteArray stored = storeValue(*rig.sim, b.key);
            if (stored != shown)
                wrong << QString::fromStdString(b.key) + ": " + fromCp1250(stored) + " != "
                             + fromCp1250(shown);
        }
        QCOMPARE(wrong, QStringList());
        // Both keys of a field bound twice carry its one text, the edited one.
        const QByteArray cid = GetControlValue(rig.find("edCIDCode1"));
        QCOMPARE(cid, plan.byKey.at("EVH:Z1R.CEID"));
        QCOMPARE(storeValue(*rig.sim, "EVH:Z1A.CEID"), cid);
        QCOMPARE(storeValue(*rig.sim, "EVH:Z1R.CEID"), cid);
    }

    void writeAllStopsAtSilentKey()
    {
        GuiRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        rig.click("btnRead");
        // A settings edit turns Send report off until a write succeeds.
        rig.find<QLineEdit>("edCIDCode2")->setText(QStringLiteral("123"));
        QVERIFY(!rig.find("btnSendReport")->isEnabled());
        QVERIFY(rig.find("btnWrite")->isEnabled());
        const auto& schema = settingsSchema();
        rig.sim->silenceKey(schema[9].key);
        const auto logBefore = rig.sim->requestLog(6).size();
        std::vector<std::string> expected;
        // Keys 0 to 9 are each written once with their field's text, except the silent key 9,
        // which is tried three times. That gives 12 lines.
        for (size_t i = 0; i < 10; ++i) {
            const std::string line =
                "PROP => " + schema[i].key + "="
                + GetControlValue(rig.find(schema[i].field.c_str())).toStdString();
            expected.insert(expected.end(), i == 9 ? 3 : 1, line);
        }

        rig.click("btnWrite");

        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages.first().caption, QStringLiteral("Pragant"));
        QCOMPARE(rig.dialogs.messages.first().text, QStringLiteral("Write error!"));
        QCOMPARE(rig.find<QProgressBar>("ProgressBarRW")->value(), 9);
        const auto log = rig.sim->requestLog(6);
        QCOMPARE(std::vector<std::string>(log.begin() + long(logBefore), log.end()), expected);
        QVERIFY(!rig.find("btnSendReport")->isEnabled());
        // The failed write leaves the changes pending and Send report off, yet Read stays enabled.
        QVERIFY(rig.window->reportChangesPending());
        QVERIFY(rig.find("btnRead")->isEnabled());
    }

    // Prints the cost of one read-all under the device's default timing; the bound is loose.
    void measureReadAll()
    {
        SimOptions paced;
        paced.liveStatus = false;
        // Default ExchangeTiming and no live status are used, so the measured time is the plain
        // read-all exchange at the device's own pace.
        GuiRig rig(GuiRig::Setup{.sim = paced, .timing = ExchangeTiming{}});
        QVERIFY(rig.start());
        QVERIFY(rig.waitAttached(true));
        const auto floor = rig.sim->readAllFloor();

        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer wall;
        wall.start();
        rig.click("btnRead");
        const qint64 wallMs = wall.elapsed();
        getrusage(RUSAGE_SELF, &after);

        const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
        const double user = ms(after.ru_utime) - ms(before.ru_utime);
        const double sys = ms(after.ru_stime) - ms(before.ru_stime);
        // The floor's count is divided by 1000 to give milliseconds, so it is counted in
        // microseconds.
        const double floorMs = double(floor.count()) / 1000.0;
        // User and system CPU times come from getrusage; each timeval is turned into milliseconds
        // before the difference is taken.
        qInfo("read-all: wall %lld ms, floor %.1f ms (%.2fx), cpu %.1f ms (user %.1f, sys %.1f)",
              wallMs, floorMs, double(wallMs) / floorMs, user + sys, user, sys);
        QVERIFY(rig.dialogs.messages.isEmpty());
        QCOMPARE(rig.find<QProgressBar>("ProgressBarRW")->value(), 252);
        // The wall time must stay under three floors; for example, a 2000 ms floor allows at most
        // 5999 ms.
        QVERIFY(double(wallMs) < 3 * floorMs);
    }
};

QTEST_MAIN(TestReadWriteAll)
#include "tst_ReadWriteAll.moc"
