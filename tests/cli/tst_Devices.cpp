// pragant-cli with several communicators present: list names each, --device without a
// selector refuses to guess (and sends nothing to any), each selector picks its own device,
// and a selector that matches nothing waits and then names itself.
#include "SimFleet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// QtTest runs these slots in declaration order on one shared fleet; listNamesEach compares
// reportsIn() with 0, so slots that reach the devices come after it.
class TestDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listNamesEach();
    void listProbesEach();
    void severalRefuseAndSendNothing_data();
    void severalRefuseAndSendNothing();
    void selectorsPickTheirDevice();
    void selectorMatchingNothingWaitsThenNamesItself();
    void selectorWaitsForItsDevice();
    void builtInSimulatorHasASerial();
    void usage_data();
    void usage();

private:
    QTemporaryDir m_dir;
    // The third simulator has an empty serial number, so selectors name it by its port, d3.sock.
    std::unique_ptr<SimFleet> m_fleet; // B01, B02 and one without a serial number
    std::unique_ptr<FleetCli> m_cli;
};

// Test mode for QStandardPaths is turned on before anything else; the CLI gets a config folder in
// m_dir, and the fleet's sockets live in m_dir's "fleet" folder.
void TestDevices::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_cli = std::make_unique<FleetCli>(m_dir.filePath(QStringLiteral("config")));
    m_fleet = std::make_unique<SimFleet>(m_dir.filePath(QStringLiteral("fleet")),
                                         QStringList{"B01", "B02", ""}, QStringList{"--no-timing"});
    QVERIFY(m_fleet->ready());
}

void TestDevices::listNamesEach()
{
    const QString dir = m_fleet->dir;
    FleetRun run = m_cli->run({"--device", m_fleet->endpoint(), "list"});
    QCOMPARE(run.exitCode, 0);
    // One line per simulator, in the order d1, d2, d3.
    const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    // A line starts with the selector that picks the device, then serial, port, path, interface
    // and the reported identity fields.
    QCOMPARE(lines.at(0),
             m_fleet->device("serial=B01") + " serial=B01 port=d1.sock path=" + dir +
                 "/d1.sock interface=0 manufacturer=VEKT product=\"Bisora (simulated)\" "
                 "release=1.22");
    QVERIFY2(lines.at(1).startsWith(m_fleet->device("serial=B02") + " serial=B02 port=d2.sock"),
             qPrintable(lines.at(1)));
    // No serial number: its port names it.
    QVERIFY2(lines.at(2).startsWith(m_fleet->device("port=d3.sock") + " serial=\"\" port=d3.sock"),
             qPrintable(lines.at(2)));

    run = m_cli->run({"--device", m_fleet->endpoint(), "list", "--json"});
    QCOMPARE(run.exitCode, 0);
    const QJsonArray devices = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(devices.size(), 3);
    const QJsonObject second = devices.at(1).toObject();
    QCOMPARE(second.value("device").toString(), m_fleet->device("serial=B02"));
    QCOMPARE(second.value("serial").toString(), QStringLiteral("B02"));
    QCOMPARE(second.value("port").toString(), QStringLiteral("d2.sock"));
    QCOMPARE(second.value("path").toString(), dir + "/d2.sock");
    QCOMPARE(second.value("interface").toInt(), 0);
    QCOMPARE(second.value("product").toString(), QStringLiteral("Bisora (simulated)"));
    QCOMPARE(second.value("release").toString(), QStringLiteral("1.22"));
    // Probe fields such as login appear only with --probe.
    QVERIFY(!second.contains("login")); // only with --probe

    // A selector lists what it matches; listing touches no device.
    run = m_cli->run({"--device", m_fleet->device("serial=B02"), "list"});
    QCOMPARE(run.out.trimmed().count(QLatin1Char('\n')), 0);
    QVERIFY(run.out.startsWith(m_fleet->device("serial=B02")));
    // Listing must not have contacted any simulator.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_fleet->at(i).reportsIn(), qint64(0));
}

void TestDevices::listProbesEach()
{
    // With --probe each device is logged in to and reports its type, hardware and firmware.
    const FleetRun run =
        m_cli->run({"--device", m_fleet->endpoint(), "--wait", "5", "list", "--probe", "--json"});
    QCOMPARE(run.exitCode, 0);
    const QJsonArray devices = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(devices.size(), 3);
    for (const QJsonValue& d : devices) {
        const QJsonObject o = d.toObject();
        QCOMPARE(o.value("login").toString(), QStringLiteral("yes"));
        QCOMPARE(o.value("type").toString(), QStringLiteral("BISORA-2G"));
        QCOMPARE(o.value("hardware").toString(), QStringLiteral("2.1"));
        QCOMPARE(o.value("firmware").toString(), QStringLiteral("1.22.4"));
    }
    // The text form puts the probe fields at the end of the device's line.
    const FleetRun text =
        m_cli->run({"--device", m_fleet->device("serial=B01"), "--wait", "5", "list", "--probe"});
    QVERIFY2(text.out.trimmed().endsWith("login=yes type=BISORA-2G hardware=2.1 firmware=1.22.4"),
             qPrintable(text.out));
}

void TestDevices::severalRefuseAndSendNothing_data()
{
    // Rows for read, set and status; each must be refused while several devices match.
    QTest::addColumn<QStringList>("command");
    QTest::newRow("read") << QStringList{"read", "x.ini"};
    QTest::newRow("set") << QStringList{"set", "CALL:ROUTE1.PORT", "1"};
    QTest::newRow("status") << QStringList{"status"};
}

void TestDevices::severalRefuseAndSendNothing()
{
    QFETCH(QStringList, command);
    // Counts taken before this run, since earlier slots may already have contacted the fleet.
    qint64 before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = m_fleet->at(i).reportsIn();
    QElapsedTimer clock;
    clock.start();
    const FleetRun run =
        m_cli->run(QStringList{"--device", m_fleet->endpoint(), "--wait", "10"} + command);
    // Exit 7 for several matches, and well under the 10 s --wait, as the match is refused as soon
    // as the devices are seen.
    QCOMPARE(run.exitCode, 7);
    QVERIFY(clock.elapsed() < 5000); // refused as soon as they are seen, not after --wait
    QVERIFY2(run.err.contains(QStringLiteral("3 devices match --device %1; refusing to choose one, "
                                             "nothing was sent")
                                  .arg(m_fleet->endpoint())),
             qPrintable(run.err));
    // Each candidate is listed on stderr with two leading spaces and its selector followed by a
    // space.
    for (const char* selector : {"serial=B01", "serial=B02", "port=d3.sock"})
        QVERIFY2(run.err.contains("  " + m_fleet->device(selector) + " "), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_fleet->at(i).reportsIn(), before[i]);

    // Two with the same serial number: the serial number alone does not choose.
    SimFleet twins(m_dir.filePath(QStringLiteral("twins")), {"SAME", "SAME"}, {"--no-timing"});
    QVERIFY(twins.ready());
    const FleetRun same =
        m_cli->run(QStringList{"--device", twins.device("serial=SAME"), "--wait", "10"} + command);
    QCOMPARE(same.exitCode, 7);
    QVERIFY(same.err.contains("  " + twins.device("port=d1.sock") + " serial=SAME"));
    QVERIFY(same.err.contains("  " + twins.device("port=d2.sock") + " serial=SAME"));
    QCOMPARE(twins.at(0).reportsIn(), qint64(0));
    QCOMPARE(twins.at(1).reportsIn(), qint64(0));
}

void TestDevices::selectorsPickTheirDevice()
{
    const QString key = QStringLiteral("CALL:ROUTE1.PORT");
    // One write per selector kind: serial, port and path; the path row gets the full socket path
    // appended at run time, as the folder is known only then.
    const struct
    {
        const char* selector;
        const char* value;
        int sim;
    } writes[] = {{"serial=B01", "1001", 0}, {"port=d2.sock", "1002", 1}, {"path=", "1003", 2}};
    for (const auto& w : writes) {
        QString selector = QString::fromLatin1(w.selector);
        if (selector == QLatin1String("path="))
            selector += m_fleet->dir + QStringLiteral("/d3.sock");
        const FleetRun run =
            m_cli->run({"--device", m_fleet->device(selector), "set", key, w.value});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }
    // Each device holds its own value, and each selector reads its own back.
    for (const auto& w : writes)
        QCOMPARE(m_fleet->at(w.sim).property(key.toLatin1()), QString::fromLatin1(w.value));
    // Each value is read back with another kind of selector than it was written with; an empty
    // "serial=" picks the device without a serial number.
    const FleetRun b01 = m_cli->run({"--device", m_fleet->device("port=d1.sock"), "get", key});
    QCOMPARE(b01.out.trimmed(), QStringLiteral("1001"));
    const FleetRun b02 =
        m_cli->run({"--device", m_fleet->device("path=" + m_fleet->dir + "/d2.sock"), "get", key});
    QCOMPARE(b02.out.trimmed(), QStringLiteral("1002"));
    const FleetRun noSerial = m_cli->run({"--device", m_fleet->device("serial="), "get", key});
    QCOMPARE(noSerial.out.trimmed(), QStringLiteral("1003"));
}

// A selector matching nothing waits out --wait (at least 1 s), exits with 3 and names itself and
// every present device in fleet order.
void TestDevices::selectorMatchingNothingWaitsThenNamesItself()
{
    QElapsedTimer clock;
    clock.start();
    const FleetRun run = m_cli->run(
        {"--device", m_fleet->device("serial=B99"), "--wait", "1", "get", "CALL:ROUTE1.PORT"});
    QCOMPARE(run.exitCode, 3);
    QVERIFY(clock.elapsed() >= 1000);
    QVERIFY2(
        run.err.contains(QStringLiteral("no device attached within 1 s (device %1); present: "
                                        "%2, %3, %4")
                             .arg(m_fleet->device("serial=B99"), m_fleet->device("serial=B01"),
                                  m_fleet->device("serial=B02"), m_fleet->device("port=d3.sock"))),
        qPrintable(run.err));
}

// The selector names a folder and a serial; the only simulator there (E01) does not match, so
// after 500 ms the CLI must still be waiting.
void TestDevices::selectorWaitsForItsDevice()
{
    const QString dir = m_dir.filePath(QStringLiteral("late"));
    SimFleet early(dir, {"E01"}, {"--no-timing"});
    QVERIFY(early.ready());
    QProcess cli;
    m_cli->start(cli, {"--device", "socket:" + dir + "/:serial=L01", "--wait", "20", "set",
                       "CALL:ROUTE1.PORT", "4242"});
    QTest::qWait(500);
    QCOMPARE(cli.state(), QProcess::Running); // waiting: the one present is not it
    // A simulator with serial L01 appears in the same folder; the waiting CLI must find it, finish
    // within 20 s and set the value there while leaving E01 untouched.
    FleetSim late(dir + "/late.sock", QStringLiteral("L01"), {"--no-timing"});
    QVERIFY(late.ready);
    const FleetRun run = FleetCli::finish(cli, 20000);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(late.property("CALL:ROUTE1.PORT"), QStringLiteral("4242"));
    QCOMPARE(early.at(0).reportsIn(), qint64(0));
}

// The built-in simulator lists under the selector sim:serial=SIM0001, port sim-0, and answers a
// get through that selector; an unknown serial waits 1 s, exits with 3 and names SIM0001 as
// present.
void TestDevices::builtInSimulatorHasASerial()
{
    FleetRun run = m_cli->run({"--device", "sim", "list"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith("sim:serial=SIM0001 serial=SIM0001 port=sim-0 path=sim:0 "),
             qPrintable(run.out));
    run = m_cli->run({"--device", "sim:serial=SIM0001", "get", "BATT:RANG.LOW"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.trimmed(), QStringLiteral("11500"));
    run = m_cli->run({"--device", "sim:serial=OTHER", "--wait", "1", "get", "BATT:RANG.LOW"});
    QCOMPARE(run.exitCode, 3);
    QVERIFY(run.err.contains("present: sim:serial=SIM0001"));
}

void TestDevices::usage_data()
{
    // Each row must exit with 2 and say the given text on stderr.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");
    QTest::newRow("unknown selector") << QStringList{"--device", "usb:bus=1", "list"}
                                      << QStringLiteral("Unknown device \"usb:bus=1\"");
    QTest::newRow("empty port") << QStringList{"--device", "usb:port=", "list"}
                                << QStringLiteral("Unknown device");
    QTest::newRow("probe elsewhere")
        << QStringList{"status", "--probe"} << QStringLiteral("--probe goes with list only");
    QTest::newRow("list takes nothing")
        << QStringList{"list", "x"} << QStringLiteral("usage: pragant-cli [options] list");
    // provision takes --device usb only without a selector.
    QTest::newRow("provision with a selector")
        << QStringList{"--device", "usb:serial=B1", "provision", "--template", "t.ini",
                       "--sites",  "s.csv",         "--report",  "r.csv"}
        << QStringLiteral("give --device usb without a selector");
}

// Runs one usage_data row through the CLI.
void TestDevices::usage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    const FleetRun run = m_cli->run(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestDevices)
#include "tst_Devices.moc"
