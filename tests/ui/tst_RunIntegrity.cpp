// Runs that end with success hold the right values, or end with an error: late and stale
// replies, a click on "Send report now" during a run, Cancel, a device pulled or swapped
// mid-run, bare "\r\nOK" set replies, refusals, and a close at any moment.

#include "DeviceValues.h"
#include "FieldCodec.h"
#include "GuiRig.h"
#include "SettingsSchema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

const std::vector<SchemaBinding>& schema() { return settingsSchema(); }

// Runs `action` on the UI thread, inside the wait that follows the first request whose line
// starts with `line` (the device's log is written under its lock: nothing may call back).
void atRequest(GuiRig& rig, const std::string& line, std::function<void()> action)
{
    auto done = std::make_shared<bool>(false);
    rig.sim->setLogger([done, line, action, window = rig.window.get()](const std::string& entry) {
        if (*done || entry.rfind("slot 6 <- " + line, 0) != 0)
            return;
        *done = true;
        QMetaObject::invokeMethod(window, action, Qt::QueuedConnection);
    });
}

std::string query(int index) { return "PROP => " + schema()[size_t(index)].key + "?"; }
std::string set(int index) { return "PROP => " + schema()[size_t(index)].key + "="; }

// The page holds `plan` (read from the device), the device then holds its design values.
void pageHoldsPlanDeviceDesign(GuiRig& rig, const ValuePlan& plan)
{
    storeInDevice(*rig.sim, plan);
    rig.click("btnRead");
    QCOMPARE(messageTexts(rig), QStringList{planReadMessage(rig, plan)});
    rig.dialogs.messages.clear();
    for (const auto& b : schema())
        QVERIFY(rig.sim->setProperty(b.key, designValue(b.field)));
}

// Before a write the page holds distinct values and the device its design values; before a
// read the device holds the distinct values.
void prepareRun(GuiRig& rig, bool write)
{
    const ValuePlan plan = distinctValues(rig);
    if (write)
        pageHoldsPlanDeviceDesign(rig, plan);
    else
        storeInDevice(*rig.sim, plan);
}

// Every field holds what the device holds for the field's last key.
void checkPageMatchesDevice(const GuiRig& rig)
{
    const ValuePlan plan = distinctValues(rig);
    for (const auto& b : schema())
        // The read-all itself unticks the secondary-station switch after applying it.
        if (b.key == plan.lastKey.at(b.field) && b.field != "cbUseBackupServers")
            QCOMPARE(GetControlValue(rig.find(b.field.c_str())), storeValue(*rig.sim, b.key));
}

// Every property on the device holds its field's text.
void checkDeviceMatchesPage(const GuiRig& rig, int from = 0, int to = 252)
{
    for (int i = from; i < to; ++i) {
        const auto& b = schema()[size_t(i)];
        QCOMPARE(storeValue(*rig.sim, b.key), GetControlValue(rig.find(b.field.c_str())));
    }
}

bool attachedRig(GuiRig& rig) { return rig.start() && rig.waitAttached(true); }

} // namespace

class TestRunIntegrity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void lateReplyThenSilentKey_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("index");
        QTest::newRow("read, early key") << false << 10;
        QTest::newRow("read, late key") << false << 249;
        QTest::newRow("write, early key") << true << 10;
        QTest::newRow("write, late key") << true << 249;
    }

    // One reply comes just after its try timed out (5.4 s against 5.184 s on a device), and
    // the next key stays silent once: the run still ends with every value right.
    void lateReplyThenSilentKey()
    {
        QFETCH(bool, write);
        QFETCH(int, index);
        GuiRig rig;
        QVERIFY(attachedRig(rig));
        prepareRun(rig, write);
        const int timeout = GuiRig::fastTiming().replyTimeout;
        rig.sim->delayKeyOnce(schema()[size_t(index)].key, std::chrono::milliseconds(timeout * 104 / 100));
        rig.sim->silenceKeyOnce(schema()[size_t(index + 1)].key);

        rig.click(write ? "btnWrite" : "btnRead");

        QCOMPARE(messageTexts(rig),
                 write ? QStringList() : QStringList{planReadMessage(rig, distinctValues(rig))});
        QCOMPARE(rig.window->lastRun().kind, TFormMain::RunOutcome::Done);
        if (write)
            checkDeviceMatchesPage(rig);
        else
            checkPageMatchesDevice(rig);
    }

    void bareOkSetReplies()
    {
        GuiRig rig;
        QVERIFY(attachedRig(rig));
        pageHoldsPlanDeviceDesign(rig, distinctValues(rig));
        rig.sim->setBareSetReplies(true);
        rig.click("btnWrite");
        QCOMPARE(rig.dialogs.messages.size(), 0);
        checkDeviceMatchesPage(rig);
    }

    void sendReportIsHeldOffDuringRun()
    {
        GuiRig rig;
        QVERIFY(attachedRig(rig));
        storeInDevice(*rig.sim, distinctValues(rig));
        auto* report = rig.find<QPushButton>("btnSendReport");
        QVERIFY(report->isEnabled());
        bool offDuringRun = false;
        atRequest(rig, query(100), [&] {
            offDuringRun = !report->isEnabled() && !rig.find("btnRead")->isEnabled() &&
                           !rig.find("btnWrite")->isEnabled();
            report->click();
        });
        rig.click("btnRead");
        QVERIFY(offDuringRun);
        QCOMPARE(messageTexts(rig), QStringList{planReadMessage(rig, distinctValues(rig))});
        checkPageMatchesDevice(rig);
        const auto log = rig.sim->requestLog(SimDevice::kCommandSlot);
        QCOMPARE(std::count(log.begin(), log.end(), "PROP => MSTST:STATE.TS=0"), 0);
    }

    // A click that comes while the login waits for its answer is sent after the login.
    void sendReportWaitsForTheLogin()
    {
        GuiRig rig(GuiRig::Setup{.plugged = false});
        QVERIFY(rig.start());
        rig.sim->loseNextAnswers(1); // the first login's answer, so its wait runs out
        atRequest(rig, "set REM:UPW P,", [&] { rig.click("btnSendReport"); });
        rig.sim->plug();
        QVERIFY(rig.waitAttached(true));
        QTRY_COMPARE(rig.sim->requestLog(SimDevice::kCommandSlot),
                     (std::vector<std::string>{"set REM:UPW P,5827", "set REM:UPW P,5827",
                                               "PROP => MSTST:STATE.TS=0"}));
    }

    // A run clicked while the login waits for its answer is not refused as a device that did
    // not answer: it starts once the login is over.
    void readClickedDuringTheLoginRunsAfterIt()
    {
        GuiRig rig(GuiRig::Setup{.plugged = false});
        QVERIFY(rig.start());
        storeInDevice(*rig.sim, distinctValues(rig));
        rig.sim->loseNextAnswers(1); // the first login's answer, so its wait runs out
        bool readWasOn = false;
        atRequest(rig, "set REM:UPW P,", [&] {
            readWasOn = rig.find("btnRead")->isEnabled();
            rig.click("btnRead");
        });
        rig.sim->plug();
        QVERIFY(rig.waitAttached(true));
        QVERIFY(readWasOn);
        QTRY_COMPARE(rig.window->lastRun().kind, TFormMain::RunOutcome::Done);
        QCOMPARE(messageTexts(rig), QStringList{planReadMessage(rig, distinctValues(rig))});
        QVERIFY(rig.window->settingsLoaded());
        checkPageMatchesDevice(rig);
        const auto log = rig.sim->requestLog(SimDevice::kCommandSlot);
        QCOMPARE(std::count(log.begin(), log.end(), query(0)), 1);
    }

    // Write needs a page that holds a read or an opened file: after a login alone, or a read
    // that did not end, the page would blank the device.
    void writeWaitsForAPage_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("writable");
        QTest::newRow("login only") << "login" << false;
        QTest::newRow("stopped read") << "stopped" << false;
        QTest::newRow("failed read") << "failed" << false;
        QTest::newRow("read") << "read" << true;
    }

    void writeWaitsForAPage()
    {
        QFETCH(QString, before);
        QFETCH(bool, writable);
        GuiRig rig;
        QVERIFY(attachedRig(rig));
        storeInDevice(*rig.sim, distinctValues(rig));
        if (before == "stopped")
            atRequest(rig, query(100), [&] { rig.click("btnCancel"); });
        if (before == "failed")
            rig.sim->silenceKey(schema()[100].key);
        if (before != "login")
            rig.click("btnRead");
        QCOMPARE(rig.window->settingsLoaded(), writable);
        QCOMPARE(rig.find("btnWrite")->isEnabled(), writable);
        QVERIFY(rig.find("btnRead")->isEnabled());
        // A detach and re-attach logs in again; that alone opens no way to Write.
        rig.sim->unplug();
        QVERIFY(rig.waitAttached(false));
        QSignalSpy logins(rig.window.get(), &TFormMain::loginFinished);
        rig.sim->plug();
        QTRY_COMPARE(logins.count(), 1);
        QCOMPARE(logins.first().first().toBool(), true);
        QCOMPARE(rig.find("btnWrite")->isEnabled(), writable);
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("escape");
        QTest::newRow("read, button") << false << false;
        QTest::newRow("read, Escape") << false << true;
        QTest::newRow("write, button") << true << false;
        QTest::newRow("write, Escape") << true << true;
    }

    void cancel()
    {
        QFETCH(bool, write);
        QFETCH(bool, escape);
        GuiRig rig;
        QVERIFY(attachedRig(rig));
        prepareRun(rig, write);
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        const auto before = fieldTexts(rig);
        bool cancelShown = false;
        atRequest(rig, write ? set(100) : query(100), [&] {
            cancelShown = rig.find("btnCancel")->isVisible();
            if (escape)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                           : rig.window.get(),
                                Qt::Key_Escape);
            else
                rig.click("btnCancel");
        });

        rig.click(write ? "btnWrite" : "btnRead");

        QVERIFY(cancelShown);
        QVERIFY(!rig.find("btnCancel")->isVisible());
        QCOMPARE(rig.window->lastRun().kind, TFormMain::RunOutcome::Stopped);
        QCOMPARE(rig.dialogs.messages.size(), 1);
        if (write) {
            // The set in progress ends; the device then holds the page up to it, and its own
            // values after it, and the message says where the line is.
            const int written = rig.window->lastRun().written;
            QCOMPARE(written, 101);
            QCOMPARE(rig.dialogs.messages.first().text,
                     rig.window->Lookup("txtWriteStopped").arg(101).arg(252));
            QVERIFY(rig.dialogs.messages.first().text.contains(QLatin1String("101")));
            checkDeviceMatchesPage(rig, 0, written);
            for (int i = written; i < 252; ++i)
                QCOMPARE(storeValue(*rig.sim, schema()[size_t(i)].key),
                         QByteArray::fromStdString(designValue(schema()[size_t(i)].field)));
        } else {
            QCOMPARE(rig.dialogs.messages.first().text, rig.window->Lookup("txtReadStopped"));
            QVERIFY(fieldTexts(rig) == before);
            QVERIFY(rig.find<QProgressBar>("ProgressBarRW")->value() <= 101);
        }
        QVERIFY(rig.find("btnRead")->isEnabled());
    }

    void deviceSwappedMidRun_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("read") << false;
        QTest::newRow("write") << true;
    }

    // Pulled out and another device plugged in during the run: the run ends at once with its
    // error, nothing of the second device reaches the page and nothing of the page reaches
    // it; the second device gets its own login once the run is over.
    void deviceSwappedMidRun()
    {
        QFETCH(bool, write);
        GuiRig::Setup setup;
        setup.timing.replyTimeout = 2000; // only a detach can end the run quickly
        GuiRig rig(setup);
        QVERIFY(attachedRig(rig));
        prepareRun(rig, write);
        const auto before = fieldTexts(rig);
        const int dialogsBefore = rig.dialogs.passwordDialogs;
        atRequest(rig, write ? set(100) : query(100), [&] {
            rig.sim->unplug();
            // The second device: design values throughout.
            for (const auto& b : schema())
                rig.sim->setProperty(b.key, designValue(b.field));
            rig.sim->plug();
        });
        QElapsedTimer clock;
        clock.start();
        rig.click(write ? "btnWrite" : "btnRead");
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

        QCOMPARE(rig.window->lastRun().kind, TFormMain::RunOutcome::DeviceLost);
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages.first().text,
                 write ? QStringLiteral("Write error!") : QStringLiteral("Read error!"));
        QVERIFY(fieldTexts(rig) == before);
        for (const auto& b : schema())
            QCOMPARE(storeValue(*rig.sim, b.key), QByteArray::fromStdString(designValue(b.field)));
        QVERIFY(rig.waitAttached(true));
        QCOMPARE(rig.dialogs.passwordDialogs, dialogsBefore + 1);
        QVERIFY(rig.find("btnRead")->isEnabled());
    }

    void refusalsAreSaid()
    {
        GuiRig rig;
        QVERIFY(attachedRig(rig));
        pageHoldsPlanDeviceDesign(rig, distinctValues(rig));
        rig.sim->answerKeyWith(schema()[20].key, "UNKNOWN PROPERTY!");
        rig.sim->answerKeyWith(schema()[30].key, "UNKNOWN PROPERTY!");
        rig.click("btnWrite");
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages.first().text,
                 rig.window->Lookup("txtWriteRefused")
                     .arg(2)
                     .arg(QString::fromStdString(schema()[20].key)));
        QCOMPARE(rig.window->lastRun().refused,
                 (QByteArrayList{QByteArray::fromStdString(schema()[20].key),
                                 QByteArray::fromStdString(schema()[30].key)}));
    }

    void closeEndsEveryWaitAtOnce_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("read-all") << "read";
        QTest::newRow("write-all") << "write";
        QTest::newRow("login answer") << "login";
    }

    // With the device's real time-outs: closing must not wait for any of them.
    void closeEndsEveryWaitAtOnce()
    {
        QFETCH(QString, when);
        GuiRig::Setup setup;
        setup.timing = ExchangeTiming{};
        setup.plugged = when != "login";
        GuiRig rig(setup);
        QVERIFY(rig.start());
        QElapsedTimer sinceClose;
        qint64 ended = -1;
        QObject::connect(rig.window.get(), &TFormMain::loginFinished, rig.window.get(), [&] {
            if (sinceClose.isValid())
                ended = sinceClose.elapsed();
        });
        const auto closeNow = [&] {
            sinceClose.start();
            rig.window->close();
        };
        if (when == "login") {
            rig.sim->loseNextAnswers(4);
            atRequest(rig, "set REM:UPW P,", closeNow);
            rig.sim->plug();
            QTRY_VERIFY(ended >= 0);
        } else {
            QVERIFY(rig.waitAttached(true));
            if (when == "write")
                pageHoldsPlanDeviceDesign(rig, distinctValues(rig)); // a page to write
            rig.sim->silenceKey(schema()[100].key);
            atRequest(rig, when == "write" ? set(100) : query(100), closeNow);
            rig.click(when == "write" ? "btnWrite" : "btnRead");
            ended = sinceClose.elapsed();
        }
        QVERIFY2(ended < 200, qPrintable(QString::number(ended)));
        QVERIFY(rig.dialogs.messages.isEmpty());
        QVERIFY(!rig.window->isAttached());
    }
};

QTEST_MAIN(TestRunIntegrity)
#include "tst_RunIntegrity.moc"
