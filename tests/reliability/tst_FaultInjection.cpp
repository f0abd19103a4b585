// Seeded runs of read-all, write-all and login against the simulated device with one random
// fault each: silence, delayed replies, corrupted CRCs, noise bytes or a detach at a random
// report. Every run must end within the bound its time-outs give; a read that ends well holds
// every value the device holds and a failed one changes no field; a write that ends well left
// every property on the device as the page has it, a failed one sent keys in table order up to
// the failing one and none after; and the buttons end as UpdateWindowState computes them.
//   Replay one run:   PRAGANT_FAULT_SEED=<seed> tst_FaultInjection
//   More runs:        PRAGANT_FAULT_RUNS=<n> tst_FaultInjection

#include "DeviceValues.h"
#include "FieldCodec.h"
#include "GuiRig.h"
#include "SettingsSchema.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <random>

namespace {

using namespace std::chrono_literals;

enum class Operation { ReadAll, WriteAll, Login };
enum class Fault { None, Silence, Delay, Corrupt, Noise, Detach };

const char* const operationNames[] = {"read-all", "write-all", "login"};
const char* const faultNames[] = {"none", "silence", "delay", "corrupt", "noise", "detach"};

ExchangeTiming proofTiming()
{
    ExchangeTiming t;
    t.replyTimeout = 60;
    t.queryTries = 3;
    t.passwordTries = 4;
    t.polls = 4;
    t.pollInterval = 10;
    return t;
}

struct Plan {
    quint32 seed = 0;
    Operation operation = Operation::ReadAll;
    Fault fault = Fault::None;
    int amount = 0; // requests, frames, bytes, reports, or the delay in ms

    static Plan fromSeed(quint32 seed)
    {
        std::mt19937 random(seed);
        Plan plan;
        plan.seed = seed;
        plan.operation = static_cast<Operation>(seed % 3);
        plan.fault = static_cast<Fault>(std::uniform_int_distribution<int>(0, 5)(random));
        const auto between = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        switch (plan.fault) {
        case Fault::None: break;
        case Fault::Silence: plan.amount = between(1, 4); break;
        // Mostly below the reply time-out (every reply late but in time); sometimes beyond it,
        // where each try's reply comes during the next try, and the next key's during the
        // try after that: none may be taken for another key's.
        case Fault::Delay:
            plan.amount = between(0, 3) ? between(1, 4) : proofTiming().replyTimeout + between(10, 40);
            break;
        case Fault::Corrupt: plan.amount = between(1, 6); break;
        case Fault::Noise: plan.amount = between(1, 200); break;
        // A whole read-all or write-all is some 4,000 reports; a login a few dozen.
        case Fault::Detach: plan.amount = plan.operation == Operation::Login ? between(1, 40) : between(1, 4500); break;
        }
        return plan;
    }

    QString describe() const
    {
        return QStringLiteral("seed %1: %2 with %3 %4 (replay: PRAGANT_FAULT_SEED=%1)")
            .arg(seed)
            .arg(QLatin1String(operationNames[int(operation)]), QLatin1String(faultNames[int(fault)]))
            .arg(amount);
    }

    void apply(SimDevice& sim) const
    {
        switch (fault) {
        case Fault::None: break;
        case Fault::Silence: sim.silenceNextRequests(amount); break;
        case Fault::Delay: sim.setReplyDelay(std::chrono::milliseconds(amount)); break;
        case Fault::Corrupt: sim.corruptNextFrames(amount); break;
        case Fault::Noise: sim.insertNoise(amount); break;
        case Fault::Detach: sim.detachAfterReports(amount); break;
        }
    }

    // The exchanges the fault can cost their full time-out: each lost one, plus the one that
    // ends the run when the device no longer answers at all.
    int lostExchanges() const
    {
        switch (fault) {
        case Fault::None: return 0;
        case Fault::Noise: return 1;
        case Fault::Silence:
        case Fault::Corrupt: return amount;
        case Fault::Delay:
        case Fault::Detach: return 1;
        }
        return 0;
    }
};

QStringList settingsKeysOf(const std::vector<std::string>& lines)
{
    // "PROP => key=value" of a set; anything else (status requests, logins) is not a key.
    QStringList keys;
    for (const std::string& line : lines) {
        const QString text = QString::fromStdString(line);
        if (!text.startsWith(QLatin1String("PROP => ")))
            continue;
        const qsizetype equals = text.indexOf(QLatin1Char('='), 8);
        if (equals > 0)
            keys.append(text.mid(8, equals - 8));
    }
    return keys;
}

} // namespace

class TestFaultInjection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void seededRun_data();
    void seededRun();
    void cleanupTestCase();

private:
    QByteArrayList fieldValues() const;
    struct Buttons {
        bool read, write, ok, error;
        bool operator==(const Buttons&) const = default;
    };
    Buttons buttons() const;
    bool settle();
    QByteArray stateText() const;
    void checkPageHoldsDevice(const QByteArray& what) const;
    void checkDeviceHoldsPage(const QByteArray& what) const;
    int boundMs(const Plan& plan) const;

    std::unique_ptr<GuiRig> rig;
    QStringList tableKeys;
    qint64 cleanReadMs = 0;
    qint64 cleanWriteMs = 0;
};

void TestFaultInjection::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    GuiRig::Setup setup;
    setup.timing = proofTiming();
    rig = std::make_unique<GuiRig>(setup);
    QVERIFY(rig->start());
    QVERIFY(rig->waitAttached(true));
    for (const auto& binding : settingsSchema())
        tableKeys.append(QString::fromLatin1(binding.key));

    // Values that differ from key to key, so that a reply taken for another key shows.
    const ValuePlan values = distinctValues(*rig);
    storeInDevice(*rig->sim, values);

    // Clean runs give the baseline the bounds build on, and load the page so Write is usable.
    // The read names the fields on several keys (each shows one key's text); the write then
    // gives all their keys that text, so later reads take every text.
    QElapsedTimer timer;
    timer.start();
    rig->click("btnRead");
    cleanReadMs = timer.restart();
    QCOMPARE(messageTexts(*rig), QStringList{planReadMessage(*rig, values)});
    rig->dialogs.messages.clear();
    timer.restart();
    rig->click("btnWrite");
    cleanWriteMs = timer.elapsed();
    QVERIFY(rig->dialogs.messages.isEmpty());
    qInfo("clean read-all %lld ms, write-all %lld ms", cleanReadMs, cleanWriteMs);
}

void TestFaultInjection::cleanupTestCase() { rig.reset(); }

void TestFaultInjection::seededRun_data()
{
    QTest::addColumn<quint32>("seed");
    const QByteArray replay = qgetenv("PRAGANT_FAULT_SEED");
    if (!replay.isEmpty()) {
        QTest::newRow(replay.constData()) << replay.toUInt();
        return;
    }
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("PRAGANT_FAULT_RUNS", &ok);
    for (int i = 0; i < (ok ? runs : 240); ++i) {
        const quint32 seed = 20240u + quint32(i);
        QTest::newRow(QByteArray::number(seed).constData()) << seed;
    }
}

QByteArrayList TestFaultInjection::fieldValues() const
{
    QByteArrayList values;
    for (int i = 0; i < rig->window->settingsDescs().count(); ++i)
        values.append(GetControlValue(rig->window->settingsDescs().at(i).control));
    return values;
}

TestFaultInjection::Buttons TestFaultInjection::buttons() const
{
    QWidget* w = rig->window.get();
    return {rig->find("btnRead")->isEnabled(), rig->find("btnWrite")->isEnabled(),
            rig->find("imgOK")->isVisibleTo(w), rig->find("imgError")->isVisibleTo(w)};
}

// Until the window has handled the device's present state (a detach may still be on its way).
bool TestFaultInjection::settle()
{
    return QTest::qWaitFor(
        [this] {
            const bool plugged = rig->sim->isPlugged();
            return rig->window->isAttached() == plugged && rig->window->loggedIn() == plugged
                && !rig->window->readWriteBusy() && !rig->window->linkChangePending();
        },
        3000);
}

QByteArray TestFaultInjection::stateText() const
{
    return QByteArrayLiteral("device ") + (rig->sim->isPlugged() ? "plugged" : "unplugged")
        + ", window " + (rig->window->isAttached() ? "attached" : "detached")
        + (rig->window->loggedIn() ? ", logged in" : ", not logged in")
        + (rig->window->readWriteBusy() ? ", busy" : "");
}

// Every field holds the device's text for the field's last key (the switch that the read-all
// unticks aside).
void TestFaultInjection::checkPageHoldsDevice(const QByteArray& what) const
{
    const ControlDescList& descs = rig->window->settingsDescs();
    for (int i = 0; i < descs.count(); ++i) {
        const ControlDesc& d = descs.at(i);
        if (d.control->objectName() == QLatin1String("cbUseBackupServers"))
            continue;
        bool last = true;
        for (int j = i + 1; j < descs.count(); ++j)
            last = last && descs.at(j).control != d.control;
        if (last)
            QVERIFY2(GetControlValue(d.control) == storeValue(*rig->sim, d.key.toStdString()),
                     what + " read a wrong value for " + d.key);
    }
}

void TestFaultInjection::checkDeviceHoldsPage(const QByteArray& what) const
{
    const ControlDescList& descs = rig->window->settingsDescs();
    for (int i = 0; i < descs.count(); ++i)
        QVERIFY2(storeValue(*rig->sim, descs.at(i).key.toStdString()) ==
                     GetControlValue(descs.at(i).control),
                 what + " left a wrong value on the device for " + descs.at(i).key);
}

int TestFaultInjection::boundMs(const Plan& plan) const
{
    const ExchangeTiming t = proofTiming();
    // Room for a loaded machine; a run that hangs still misses the bound by far.
    const int slack = 3000;
    switch (plan.operation) {
    case Operation::ReadAll:
    case Operation::WriteAll: {
        const bool reading = plan.operation == Operation::ReadAll;
        const int tries = reading ? t.queryTries : ReadWriteRun::writeTries;
        const int keys = int(tableKeys.size());
        // Replies later than a try can wait: any key may use all its tries.
        if (plan.fault == Fault::Delay && plan.amount >= t.replyTimeout)
            return keys * tries * t.replyTimeout + slack;
        // Replies in time but late add their delay to every key, and on a loaded machine each
        // late wake-up about as much again.
        const int lateReplies = plan.fault == Fault::Delay ? 2 * plan.amount * keys : 0;
        return int(5 * (reading ? cleanReadMs : cleanWriteMs)) + lateReplies
            + plan.lostExchanges() * tries * t.replyTimeout + slack;
    }
    case Operation::Login:
        // Five login cycles of four unanswered tries at most, plus the attach itself.
        return 5 * t.passwordTries * t.polls * t.pollInterval + 2 * slack;
    }
    return 0;
}

void TestFaultInjection::seededRun()
{
    QFETCH(quint32, seed);
    const Plan plan = Plan::fromSeed(seed);
    const QByteArray what = plan.describe().toUtf8();
    SimDevice& sim = *rig->sim;

    // Every run starts attached and logged in, with a loaded page and no fault pending.
    sim.clearFaults();
    if (!sim.isPlugged())
        sim.plug();
    QVERIFY2(rig->waitAttached(true), what);
    rig->dialogs.messages.clear();
    const QByteArrayList before = fieldValues();
    const std::size_t logStart = sim.requestLog(SimDevice::kCommandSlot).size();

    QElapsedTimer timer;
    if (plan.operation == Operation::Login) {
        sim.unplug();
        QVERIFY2(rig->waitAttached(false), what);
        QSignalSpy finished(rig->window.get(), &TFormMain::loginFinished);
        plan.apply(sim);
        timer.start();
        sim.plug();
        QVERIFY2(finished.wait(boundMs(plan)) || !finished.isEmpty() || !sim.isPlugged(), what);
    } else {
        plan.apply(sim);
        timer.start();
        rig->click(plan.operation == Operation::ReadAll ? "btnRead" : "btnWrite");
    }
    const qint64 took = timer.elapsed();
    sim.clearFaults(); // a detach still pending must not fall into the checks
    QVERIFY2(took <= boundMs(plan),
             what + " took " + QByteArray::number(took) + " ms, bound " + QByteArray::number(boundMs(plan)));
    QVERIFY2(settle(), what + " did not settle: " + stateText());

    const auto log = sim.requestLog(SimDevice::kCommandSlot);
    const std::vector<std::string> runLog(log.begin() + qsizetype(logStart), log.end());
    const bool failed = !rig->dialogs.messages.isEmpty();
    qInfo("%s: %lld ms, %s, %s", what.constData(), took, failed ? "failed" : "ended well",
          sim.isPlugged() ? "attached" : "detached");
    switch (plan.operation) {
    case Operation::ReadAll:
        if (failed) {
            QCOMPARE(rig->dialogs.messages.first().text, QStringLiteral("Read error!"));
            QVERIFY2(fieldValues() == before, what + " changed fields in a failed read");
        } else {
            checkPageHoldsDevice(what);
        }
        break;
    case Operation::WriteAll: {
        // Keys in table order, each tried at most writeTries times, none skipped, and after a
        // failure nothing beyond the key that failed.
        const QStringList sent = settingsKeysOf(runLog);
        QStringList distinct;
        for (const QString& key : sent)
            if (distinct.isEmpty() || distinct.last() != key)
                distinct.append(key);
        QVERIFY2(distinct.size() <= tableKeys.size(), what);
        QVERIFY2(distinct == tableKeys.mid(0, distinct.size()), what + " sent keys out of table order");
        for (const QString& key : distinct)
            QVERIFY2(sent.count(key) <= ReadWriteRun::writeTries, what + " " + key.toUtf8() + " sent too often");
        if (failed) {
            QCOMPARE(rig->dialogs.messages.first().text, QStringLiteral("Write error!"));
        } else {
            QVERIFY2(distinct == tableKeys, what + " a successful write left keys out");
            checkDeviceHoldsPage(what);
        }
        break;
    }
    case Operation::Login:
        QVERIFY2(!failed, what);
        if (sim.isPlugged())
            QVERIFY2(sim.loggedIn(), what + " attached but not logged in");
        break;
    }

    // The buttons as the run left them are what a fresh recomputation gives.
    const Buttons left = buttons();
    rig->window->UpdateWindowState(QStringLiteral("proof"));
    QVERIFY2(left == buttons(), what + " buttons differ from UpdateWindowState's");
    QVERIFY2(left.ok == sim.isPlugged() && left.error == !sim.isPlugged(), what);
}

QTEST_MAIN(TestFaultInjection)
#include "tst_FaultInjection.moc"
