// Several communicators to one session, on Qt Core alone: the --device texts, and a session
// that never attaches to one of several (nothing reaches either device) until one is named.
#include "DeviceChoice.h"
#include "DeviceSession.h"
#include "SimDevice.h"
#include "SimHidPlatform.h"

#include <QEventLoop>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Zero report interval and think time make the simulated device answer at once, and no live status
// keeps its counters at zero until a session actually writes to it; the serial is what the session
// later lists and what selectors match.
SimOptions quietSim(const std::string& serial)
{
    SimOptions o;
    o.liveStatus = false;
    o.timing.reportInterval = std::chrono::microseconds(0);
    o.timing.thinkTime = std::chrono::microseconds(0);
    o.serial = serial;
    return o;
}

// Runs the event loop until `done` holds, returning false once `ms` pass, so a QVERIFY around it
// fails instead of hanging.
bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

// A 300 ms reply timeout and a 10 ms poll keep attach cycles short; the default rule names no
// device, which is the case where several present leave the session unattached.
DeviceSession::Options sessionOptions(std::shared_ptr<HidPlatform> platform,
                                      DeviceChoiceRule rule = {})
{
    DeviceSession::Options options;
    options.platform = std::move(platform);
    options.timing.replyTimeout = 300;
    options.timing.pollInterval = 10;
    options.choice = std::move(rule);
    return options;
}

} // namespace

class TestDeviceChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each row gives a --device text, whether it parses, and the endpoint and selector it must
    // split into; for invalid rows the last two columns go unused.
    void deviceTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("selector");
        QTest::newRow("usb") << "usb" << true << "usb"
                             << "";
        QTest::newRow("usb serial") << "usb:serial=B0042" << true << "usb"
                                    << "serial=B0042";
        QTest::newRow("usb port") << "usb:port=1-4.2" << true << "usb"
                                  << "port=1-4.2";
        QTest::newRow("usb path") << "usb:path=/dev/hidraw3" << true << "usb"
                                  << "path=/dev/hidraw3";
        // An empty serial is accepted here, while an empty port below is rejected.
        QTest::newRow("usb no serial") << "usb:serial=" << true << "usb"
                                       << "serial=";
        QTest::newRow("sim serial") << "sim:serial=SIM0001" << true << "sim"
                                    << "serial=SIM0001";
        QTest::newRow("socket") << "socket:/run/b.sock" << true << "socket:/run/b.sock"
                                << "";
        QTest::newRow("socket folder") << "socket:/run/bisora/" << true << "socket:/run/bisora/"
                                       << "";
        QTest::newRow("socket folder serial")
            << "socket:/run/bisora/:serial=B1" << true << "socket:/run/bisora/"
            << "serial=B1";
        // The colon inside the socket path stays in the endpoint; only the `:port=` after it
        // becomes the selector.
        QTest::newRow("socket colon path port")
            << "socket:/run/a:b/:port=x.sock" << true << "socket:/run/a:b/"
            << "port=x.sock";
        QTest::newRow("empty") << "" << false << ""
                               << "";
        QTest::newRow("usb colon") << "usb:" << false << ""
                                   << "";
        QTest::newRow("usb other") << "usb:bus=1" << false << ""
                                   << "";
        QTest::newRow("usb empty port") << "usb:port=" << false << ""
                                        << "";
        QTest::newRow("usbx") << "usbx" << false << ""
                              << "";
        QTest::newRow("socket nothing") << "socket:" << false << ""
                                        << "";
        // A selector with no socket path, or with no endpoint at all, does not parse.
        QTest::newRow("socket only selector") << "socket::serial=B1" << false << ""
                                              << "";
        QTest::newRow("serial alone") << "serial=B1" << false << ""
                                      << "";
    }

    void deviceTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, endpoint);
        QFETCH(QString, selector);
        // Invalid texts return an empty optional and stop after the has_value check, so only valid
        // rows reach the round trip below.
        const auto parsed = parseDeviceText(text);
        QCOMPARE(parsed.has_value(), valid);
        if (!parsed)
            return;
        QCOMPARE(parsed->endpoint, endpoint);
        QCOMPARE(QString::fromStdString(parsed->selector.text()), selector);
        // The text that names the device back is the one given.
        QCOMPARE(deviceText(parsed->endpoint, parsed->selector), text);
    }

    void labels()
    {
        // The label falls back to the path while port and serial are unknown, then shows the port,
        // then puts the serial first with the port after it.
        HidInterfaceInfo d{"HID\\VID_04D8&PID_0054", "/dev/hidraw3"};
        QCOMPARE(deviceLabel(d), QStringLiteral("/dev/hidraw3"));
        d.port = "1-4.2";
        QCOMPARE(deviceLabel(d), QStringLiteral("port 1-4.2"));
        d.serial = "B0042";
        QCOMPARE(deviceLabel(d), QStringLiteral("B0042, port 1-4.2"));
        // With only this one device in the list, the text naming it uses its serial.
        QCOMPARE(deviceTextFor(QStringLiteral("usb"), d, {d}), QStringLiteral("usb:serial=B0042"));
    }

    // Two present: the session attaches to neither and says which they are; nothing is sent
    // to either. Once one is chosen, it is taken; a second choice moves to the other.
    void neverOneOfSeveral()
    {
        auto a = std::make_shared<SimDevice>(quietSim("A1"));
        auto b = std::make_shared<SimDevice>(quietSim("B2"));
        DeviceSession session(sessionOptions(makeSimPlatform({a, b})));
        // Each emission of the device list is stored, so the counts below can prove it came once
        // while undecided and once more when the choice ended it.
        QList<std::vector<HidInterfaceInfo>> told;
        QObject::connect(&session, &DeviceSession::severalDevicesChanged,
                         [&](const std::vector<HidInterfaceInfo>& d) { told.append(d); });
        bool loggedIn = false;
        QObject::connect(&session, &DeviceSession::loginFinished, [&](bool ok) { loggedIn = ok; });
        session.start();
        QVERIFY(waitFor([&] { return !told.isEmpty(); }));
        // A further 100 ms lets any repeated emission arrive before the count is checked.
        QTest::qWait(100);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().size(), size_t(2));
        QCOMPARE(told.first()[0].serial, std::string("A1"));
        QCOMPARE(told.first()[1].serial, std::string("B2"));
        // The simulated platform gives the second device port "sim-1"; the first is "sim-0", used
        // below to choose by port.
        QCOMPARE(told.first()[1].port, std::string("sim-1"));
        QCOMPARE(session.severalDevices().size(), size_t(2));
        QCOMPARE(session.linkState(), LinkState::Detached);
        QVERIFY(!session.attachedDevice());
        // No reports in on either device shows nothing was sent while no device was chosen.
        QCOMPARE(a->counters().reportsIn, std::uint64_t(0));
        QCOMPARE(b->counters().reportsIn, std::uint64_t(0));

        // Naming B2 by serial ends the wait: the session attaches to b and logs in, and a stays
        // untouched.
        session.preferDevice(DeviceSelector::serial("B2"));
        QVERIFY(waitFor([&] { return loggedIn; }));
        QVERIFY(session.attachedDevice());
        QCOMPARE(session.attachedDevice()->serial, std::string("B2"));
        QVERIFY(session.severalDevices().empty());
        QCOMPARE(told.size(), 2); // and then it was over
        QVERIFY(b->counters().reportsIn > 0);
        QCOMPARE(a->counters().reportsIn, std::uint64_t(0));

        // The other one, while attached: the session moves over.
        loggedIn = false;
        session.preferDevice(DeviceSelector::port("sim-0"));
        QVERIFY(waitFor([&] { return loggedIn; }));
        QCOMPARE(session.attachedDevice()->serial, std::string("A1"));
        QVERIFY(a->counters().reportsIn > 0);
        session.shutDown();
    }

    // A selector takes its device among several at once, and waits for it while it is absent.
    void aSelectorPicksItsDevice()
    {
        auto a = std::make_shared<SimDevice>(quietSim("A1"));
        auto b = std::make_shared<SimDevice>(quietSim("B2"));
        // With b unplugged, a is the only device present, yet the selector names B2, so the
        // session stays detached instead of taking a.
        b->unplug();
        DeviceSession session(
            sessionOptions(makeSimPlatform({a, b}), {DeviceSelector::serial("B2"), {}}));
        bool several = false;
        QObject::connect(&session, &DeviceSession::severalDevicesChanged,
                         [&](const std::vector<HidInterfaceInfo>&) { several = true; });
        bool loggedIn = false;
        QObject::connect(&session, &DeviceSession::loginFinished, [&](bool ok) { loggedIn = ok; });
        session.start();
        QTest::qWait(100);
        QCOMPARE(session.linkState(), LinkState::Detached);
        // Plugging b in lets the waiting selector find its device and log in.
        b->plug();
        QVERIFY(waitFor([&] { return loggedIn; }));
        QCOMPARE(session.attachedDevice()->serial, std::string("B2"));
        QCOMPARE(a->counters().reportsIn, std::uint64_t(0));
        // A selector settles the choice itself, so the list of several devices is never emitted.
        QVERIFY(!several);
        session.shutDown();
    }
};

// Runs the tests without a GUI application object, on Qt Core alone.
QTEST_GUILESS_MAIN(TestDeviceChoice)
#include "tst_DeviceChoice.moc"
