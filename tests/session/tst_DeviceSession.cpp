// Device sessions on Qt Core alone, against the in-process simulated device: two at the same
// time, each on a thread of its own, each reading and writing its own device and no other.
#include "DeviceSession.h"
#include "SimDevice.h"
#include "SimHidPlatform.h"

#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

SimOptions quietSim()
{
    SimOptions o;
    o.liveStatus = false;
    o.timing.reportInterval = std::chrono::microseconds(0);
    o.timing.thinkTime = std::chrono::microseconds(0);
    return o;
}

// Runs the event loop until `done` holds or the time is up.
bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

// What one session found; checked on the test's thread.
struct Outcome
{
    bool loggedIn = false;
    DeviceSession::RunOutcome::Kind read = DeviceSession::RunOutcome::None;
    QByteArray readName; // the page's text for the zone name, as read
    DeviceSession::RunOutcome::Kind changes = DeviceSession::RunOutcome::None;
    int changesWritten = -1;
    DeviceSession::RunOutcome::Kind all = DeviceSession::RunOutcome::None;
    QByteArrayList mismatched{"<not run>"};
};

// One installer's whole visit to one communicator.
Outcome visit(std::shared_ptr<SimDevice> device, const QByteArray& tag)
{
    Outcome out;
    DeviceSession::Options options;
    options.platform = makeSimPlatform(device);
    options.timing.replyTimeout = 300;
    options.timing.pollInterval = 10;
    DeviceSession session(options);
    bool finished = false;
    QObject::connect(&session, &DeviceSession::loginFinished, [&](bool ok) {
        finished = true;
        out.loggedIn = ok;
    });
    session.start();
    if (!waitFor([&] { return finished; }) || !out.loggedIn)
        return out;

    SettingsPage page;
    out.read = session.readAll().kind;
    page.takeRead(session.lastRun().texts);
    out.readName = page.image().fieldText("edInName1").value_or("<none>");

    page.giveField("edSIM1IP1", "10.0.0." + tag);
    page.giveField("edInName2", "Hall " + tag);
    out.changes = session.writeChanges(page.image()).kind;
    out.changesWritten = session.lastRun().written;

    page.giveField("edSIM1Comment1", "Station " + tag);
    const DeviceSession::RunOutcome& all = session.writeAll(page.image(), true);
    out.all = all.kind;
    out.mismatched = all.mismatched;
    session.shutDown();
    return out;
}

} // namespace

class TestDeviceSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void twoSessionsAtTheSameTime()
    {
        auto a = std::make_shared<SimDevice>(quietSim());
        auto b = std::make_shared<SimDevice>(quietSim());
        QVERIFY(a->setProperty("EVH:Z1A.NAM", "Door A") && a->setProperty("EVH:Z1R.NAM", "Door A"));
        QVERIFY(b->setProperty("EVH:Z1A.NAM", "Door B") && b->setProperty("EVH:Z1R.NAM", "Door B"));

        Outcome outA, outB;
        std::unique_ptr<QThread> threadA(QThread::create([&] { outA = visit(a, "1"); }));
        std::unique_ptr<QThread> threadB(QThread::create([&] { outB = visit(b, "2"); }));
        threadA->start();
        threadB->start();
        QVERIFY(threadA->wait(QDeadlineTimer(120000)));
        QVERIFY(threadB->wait(QDeadlineTimer(120000)));

        const struct
        {
            const Outcome& out;
            SimDevice& device;
            const char* tag;
            const char* name;
        } visits[] = {{outA, *a, "1", "Door A"}, {outB, *b, "2", "Door B"}};
        for (const auto& v : visits) {
            QVERIFY(v.out.loggedIn);
            QCOMPARE(v.out.read, DeviceSession::RunOutcome::Done);
            QCOMPARE(v.out.readName, QByteArray(v.name));
            QCOMPARE(v.out.changes, DeviceSession::RunOutcome::Done);
            QCOMPARE(v.out.changesWritten, 3); // the IP, and the name under its two keys
            QCOMPARE(v.out.all, DeviceSession::RunOutcome::Done);
            QCOMPARE(v.out.mismatched, QByteArrayList());
            // Each device holds its own visit's texts, and nothing of the other's.
            const std::string tag = v.tag;
            QCOMPARE(v.device.property("CALL:ROUTE1.IP").value_or(""), "10.0.0." + tag);
            QCOMPARE(v.device.property("EVH:Z2A.NAM").value_or(""), "Hall " + tag);
            QCOMPARE(v.device.property("EVH:Z2R.NAM").value_or(""), "Hall " + tag);
            QCOMPARE(v.device.property("CALL:ROUTE1.NAM").value_or(""), "Station " + tag);
            QCOMPARE(v.device.property("EVH:Z1A.NAM").value_or(""), std::string(v.name));
        }
    }

    // A run needs an attached, logged-in device, and Write a page that holds something.
    void runsAreGated()
    {
        auto device = std::make_shared<SimDevice>(quietSim());
        device->unplug();
        DeviceSession::Options options;
        options.platform = makeSimPlatform(device);
        options.timing.replyTimeout = 300;
        DeviceSession session(options);
        session.start();
        SettingsPage page;
        QCOMPARE(session.writeGate(page), DeviceSession::WriteGate::NoDevice);
        QCOMPARE(session.readAll().kind, DeviceSession::RunOutcome::None);

        bool accepted = false;
        QObject::connect(&session, &DeviceSession::loginFinished, [&](bool ok) { accepted = ok; });
        device->plug();
        QVERIFY(waitFor([&] { return accepted; }));
        QCOMPARE(session.linkState(), LinkState::Attached);
        // The empty page would blank the device.
        QCOMPARE(session.writeGate(page), DeviceSession::WriteGate::NothingLoaded);
        QCOMPARE(session.readAll().kind, DeviceSession::RunOutcome::Done);
        page.takeRead(session.lastRun().texts);
        QCOMPARE(session.writeGate(page), DeviceSession::WriteGate::Open);
        page.giveField("edSIM1AccountID1", "XYZ");
        QCOMPARE(session.writeGate(page), DeviceSession::WriteGate::InvalidFields);
        page.giveField("edSIM1AccountID1", "1A2B");
        QCOMPARE(session.writeGate(page), DeviceSession::WriteGate::Open);

        // A detach ends the device image: Write changes has nothing to compare with.
        device->unplug();
        QVERIFY(waitFor([&] { return session.linkState() == LinkState::Detached; }));
        QVERIFY(waitFor([&] { return !session.deviceImage().known(); }));
        QCOMPARE(session.writeChanges(page.image()).kind, DeviceSession::RunOutcome::None);
    }

    // Runs asked for while the session is not free wait their turn and start, report first,
    // once the login cycle is over and the face no longer holds them; a later ask of the same
    // kind replaces the earlier one.
    void askedDuringTheLoginWaitsItsTurn()
    {
        auto device = std::make_shared<SimDevice>(quietSim());
        device->loseNextAnswers(1); // the first login's answer: a second attempt follows
        DeviceSession::Options options;
        options.platform = makeSimPlatform(device);
        options.timing.replyTimeout = 300;
        options.timing.pollInterval = 10;
        QStringList ran;
        DeviceSession* session = nullptr;
        int asked = 0;
        options.askPassword = [&]() -> std::optional<QByteArray> {
            if (++asked == 1) {
                session->startWhenFree(DeviceSession::Waiting::Run, [&] { ran << "first run"; });
                session->startWhenFree(DeviceSession::Waiting::Run, [&] {
                    ran << "read";
                    session->readAll();
                });
                session->startWhenFree(DeviceSession::Waiting::Report, [&] {
                    ran << "report";
                    session->sendReport();
                });
                session->holdWaiting(true);
            }
            return QByteArray(DeviceSession::kDefaultPassword);
        };
        DeviceSession own(options);
        session = &own;
        bool finished = false;
        QObject::connect(&own, &DeviceSession::loginFinished, [&](bool ok) { finished = ok; });
        own.start();
        QVERIFY(waitFor([&] { return finished; }));
        // Held: what the end of the login posted runs nothing.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(ran, QStringList());
        own.holdWaiting(false);
        QVERIFY(waitFor([&] { return own.lastRun().kind != DeviceSession::RunOutcome::None; }));
        QCOMPARE(ran, (QStringList{"report", "read"}));
        QCOMPARE(own.lastRun().kind, DeviceSession::RunOutcome::Done);
        const auto log = device->requestLog(SimDevice::kCommandSlot);
        QVERIFY(log.size() > 3);
        QCOMPARE(std::vector<std::string>(log.begin(), log.begin() + 3),
                 (std::vector<std::string>{"set REM:UPW P,5827", "set REM:UPW P,5827",
                                           "PROP => MSTST:STATE.TS=0"}));
        QCOMPARE(own.lastRun().texts.size(), SettingsImage::size());
    }
};

QTEST_MAIN(TestDeviceSession)
#include "tst_DeviceSession.moc"
