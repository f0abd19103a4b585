// pragant-cli provision against six simulated devices: a table of six rows leaves each device
// with the template plus its row, read back, with one report line each and the right
// fingerprint; a second table with one bad row stops everything before any device is touched;
// a batch stopped by SIGINT reports the row in progress as stopped, and run again it skips
// the rows done and finishes the rest.
#include "SimFleet.h"

#include "Cp1250.h"
#include "Csv.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

namespace {

// The template's own texts and each row's: account ID, first zone name, the station's name.
const QStringList kSerials = {"P01", "P02", "P03", "P04", "P05", "P06"};
const QStringList kSites = {"North", "South", "East, by the gate", "West", "Győr", "Cluj"};
const QStringList kAccounts = {"1A01", "1A02", "1A03", "1A04", "1A05", "1A06"};
const QStringList kZones = {"Front door", "Back door", "Gate \"A\"", "Hall", "Ablak", "Uşă"};

QByteArray sitesTable(const QStringList& serials)
{
    QList<QStringList> records{{"device", "site", "edSIM1AccountID1", "edInName1"}};
    for (int i = 0; i < serials.size(); ++i)
        records.append({"serial=" + serials.at(i), kSites.at(i), kAccounts.at(i), kZones.at(i)});
    return csvText(records);
}

// The template as a settings file, with an entry's value replaced (entries end in CR LF).
QByteArray withEntry(QByteArray ini, const QByteArray& field, const QByteArray& value)
{
    const QByteArray start = "\r\n" + field + "=";
    const qsizetype at = ini.indexOf(start);
    const qsizetype end = ini.indexOf("\r\n", at + start.size());
    if (at < 0 || end < 0)
        return {};
    return ini.replace(at + start.size(), end - at - start.size(), value);
}

} // namespace

class TestProvision : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sixDevicesSixRows();
    void aBadRowStopsEverythingBeforeAnyDevice();
    void stoppedBatchGoesOnWhereItStopped();

private:
    QList<QStringList> report(const QString& path) const;
    // Each device holds the template plus its row, and its fingerprint is the report's.
    void checkDevices(SimFleet& fleet, const QList<QStringList>& reportRows);
    QString expectedFingerprint(int row);

    QTemporaryDir m_dir;
    std::unique_ptr<FleetCli> m_cli;
    QString m_template;
    QByteArray m_templateBytes;
};

void TestProvision::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_cli = std::make_unique<FleetCli>(m_dir.filePath(QStringLiteral("config")));
    // The template: what a fresh device reads as, with a station and its port set.
    const FleetRun read =
        m_cli->run({"--device", "sim", "read", m_dir.filePath(QStringLiteral("fresh.ini"))});
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    m_templateBytes = fleetFileBytes(m_dir.filePath(QStringLiteral("fresh.ini")));
    m_templateBytes = withEntry(m_templateBytes, "edSIM1IP1", "10.20.30.40");
    m_templateBytes = withEntry(m_templateBytes, "edSIM1Port1", "9000");
    m_templateBytes = withEntry(m_templateBytes, "edSIM1Comment1", "Central station");
    QVERIFY(!m_templateBytes.isEmpty());
    m_template = m_dir.filePath(QStringLiteral("template.ini"));
    QVERIFY(fleetWriteFile(m_template, m_templateBytes));
}

QList<QStringList> TestProvision::report(const QString& path) const
{
    const CsvTable table = parseCsv(fleetFileBytes(path));
    return table.ok() ? table.records : QList<QStringList>{{"<no CSV>"}};
}

// pragant-cli's own fingerprint of the file that a row makes of the template.
QString TestProvision::expectedFingerprint(int row)
{
    QByteArray ini = withEntry(m_templateBytes, "edSIM1AccountID1", kAccounts.at(row).toLatin1());
    ini = withEntry(ini, "edInName1", toCp1250(kZones.at(row))); // the template is code page 1250
    const QString path = m_dir.filePath(QStringLiteral("row%1.ini").arg(row));
    fleetWriteFile(path, ini);
    const FleetRun run = m_cli->run({"fingerprint", path});
    return run.exitCode == 0 ? run.out.trimmed() : QStringLiteral("<%1>").arg(run.err);
}

void TestProvision::checkDevices(SimFleet& fleet, const QList<QStringList>& reportRows)
{
    for (int i = 0; i < kSerials.size(); ++i) {
        FleetSim& sim = fleet.at(i);
        QCOMPARE(sim.property("CALL:ROUTE1.IP"), QStringLiteral("10.20.30.40"));
        QCOMPARE(sim.property("CALL:ROUTE1.PORT"), QStringLiteral("9000"));
        QCOMPARE(sim.property("CALL:ROUTE1.NAM"), QStringLiteral("Central station"));
        QCOMPARE(sim.property("CALL:ROUTE1.ID"), kAccounts.at(i));
        // The simulator says its texts in code page 1250: compared where that is ASCII.
        const QString& zone = kZones.at(i);
        if (std::all_of(zone.begin(), zone.end(), [](QChar c) { return c.unicode() < 128; }))
            for (const char* key : {"EVH:Z1A.NAM", "EVH:Z1R.NAM"})
                QCOMPARE(sim.property(key), kZones.at(i));
        // What was written, row by row: the device's fingerprint is the one reported, and the
        // one of the template plus its row.
        const FleetRun own =
            m_cli->run({"--device", fleet.device("serial=" + kSerials.at(i)), "fingerprint"});
        QCOMPARE(own.exitCode, 0);
        QString reported;
        for (const QStringList& r : reportRows)
            if (r.value(1) == "serial=" + kSerials.at(i) && r.value(4) == QLatin1String("written"))
                reported = r.value(8);
        QCOMPARE(own.out.trimmed(), reported);
        QCOMPARE(reported, expectedFingerprint(i));
    }
}

void TestProvision::sixDevicesSixRows()
{
    SimFleet fleet(m_dir.filePath(QStringLiteral("six")), kSerials, {"--no-timing"});
    QVERIFY(fleet.ready());
    const QString sites = m_dir.filePath(QStringLiteral("six.csv"));
    QVERIFY(fleetWriteFile(sites, sitesTable(kSerials)));
    const QString reportPath = m_dir.filePath(QStringLiteral("six-report.csv"));
    const FleetRun run =
        m_cli->run({"--device", fleet.endpoint(), "provision", "--template", m_template, "--sites",
                    sites, "--report", reportPath, "--jobs", "6"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.trimmed().endsWith(
                 "6 rows: 6 written, 0 already right, 0 skipped (done before), 0 failed"),
             qPrintable(run.out));

    // Each device's lines come together: its row's lines are next to one another.
    const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
    for (int i = 0; i < kSerials.size(); ++i) {
        const QString head = QStringLiteral("row %1 (serial=%2, ").arg(i + 2).arg(kSerials.at(i));
        QList<int> at;
        for (int l = 0; l < lines.size(); ++l)
            if (lines.at(l).startsWith(head))
                at.append(l);
        QCOMPARE(at.size(), 2); // attached, written
        QCOMPARE(at.at(1), at.at(0) + 1);
        QVERIFY2(lines.at(at.at(0)).endsWith(": attached " + kSerials.at(i) + ", port d" +
                                             QString::number(i + 1) + ".sock"),
                 qPrintable(lines.at(at.at(0))));
        QVERIFY(lines.at(at.at(1)).contains(": written: "));
    }

    const QList<QStringList> rows = report(reportPath);
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows.first(), (QStringList{"time", "device", "serial", "site", "outcome", "message",
                                        "written", "refused", "fingerprint"}));
    for (int i = 1; i < rows.size(); ++i) {
        const QStringList& r = rows.at(i);
        const int row = int(kSerials.indexOf(r.value(2)));
        QVERIFY2(row >= 0, qPrintable(r.join(',')));
        QCOMPARE(r.value(1), "serial=" + kSerials.at(row));
        QCOMPARE(r.value(3), kSites.at(row));
        QCOMPARE(r.value(4), QStringLiteral("written"));
        QVERIFY(QDateTime::fromString(r.value(0), Qt::ISODate).isValid());
        QVERIFY(r.value(6).toInt() > 0);
        QCOMPARE(r.value(7), QString());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(r.value(8)).hasMatch());
    }
    checkDevices(fleet, rows);

    // Run again: nothing left to do.
    const FleetRun again = m_cli->run({"--device", fleet.endpoint(), "provision", "--template",
                                       m_template, "--sites", sites, "--report", reportPath});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out.count(QStringLiteral("done before, skipped")), 6);
    QCOMPARE(report(reportPath).size(), 7);

    // A new report: every device already holds its row.
    const QString fresh = m_dir.filePath(QStringLiteral("six-again.csv"));
    const FleetRun right =
        m_cli->run({"--device", fleet.endpoint(), "provision", "--template", m_template, "--sites",
                    sites, "--report", fresh, "--jobs", "3"});
    QCOMPARE(right.exitCode, 0);
    const QList<QStringList> same = report(fresh);
    QCOMPARE(same.size(), 7);
    for (int i = 1; i < same.size(); ++i) {
        QCOMPARE(same.at(i).value(4), QStringLiteral("already right"));
        QCOMPARE(same.at(i).value(6), QStringLiteral("0"));
    }
}

void TestProvision::aBadRowStopsEverythingBeforeAnyDevice()
{
    SimFleet fleet(m_dir.filePath(QStringLiteral("bad")), kSerials, {"--no-timing"});
    QVERIFY(fleet.ready());
    QByteArray table = sitesTable(kSerials);
    table.replace("1A04", "1G04"); // no account ID: row 5
    const QString sites = m_dir.filePath(QStringLiteral("bad.csv"));
    QVERIFY(fleetWriteFile(sites, table));
    const QString reportPath = m_dir.filePath(QStringLiteral("bad-report.csv"));
    const FleetRun run =
        m_cli->run({"--device", fleet.endpoint(), "provision", "--template", m_template, "--sites",
                    sites, "--report", reportPath, "--jobs", "6"});
    QCOMPARE(run.exitCode, 5);
    QVERIFY2(run.err.contains(sites + ", row 5, column edSIM1AccountID1: '1G04' is not a valid "
                                      "account ID"),
             qPrintable(run.err));
    QVERIFY(run.err.contains("1 problem; nothing was sent to any device"));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFile::exists(reportPath));

    // One device present named by two rows (by serial number and by port), and a report that
    // is some other file: refused before any device, too.
    const struct
    {
        const char* name;
        QByteArray sites;
        QByteArray report; // empty: none
        QString said;
    } cases[] = {
        {"one device, two rows",
         "device,site\r\nserial=P01,a\r\nport=d1.sock,b\r\n", {},
         sites + QStringLiteral(": rows 2, 3 name the same device (%1)").arg(fleet.device("serial=P01"))},
        {"not a report", "device,site\r\nserial=P01,a\r\n", "name,address\r\nx,y\r\n",
         reportPath + QStringLiteral(" is not a report of pragant-cli provision")},
    };
    for (const auto& c : cases) {
        QVERIFY(fleetWriteFile(sites, c.sites));
        QFile::remove(reportPath);
        if (!c.report.isEmpty())
            QVERIFY(fleetWriteFile(reportPath, c.report));
        const FleetRun refused = m_cli->run({"--device", fleet.endpoint(), "provision",
                                             "--template", m_template, "--sites", sites,
                                             "--report", reportPath});
        QVERIFY2(refused.exitCode == 5, c.name);
        QVERIFY2(refused.err.contains(c.said), qPrintable(refused.err));
        QCOMPARE(fleetFileBytes(reportPath), c.report);
    }
    for (int i = 0; i < kSerials.size(); ++i)
        QCOMPARE(fleet.at(i).reportsIn(), qint64(0));
}

void TestProvision::stoppedBatchGoesOnWhereItStopped()
{
    // With the timing model on, a row takes a few seconds: time to stop one in the middle.
    SimFleet fleet(m_dir.filePath(QStringLiteral("stop")), kSerials);
    QVERIFY(fleet.ready());
    const QString sites = m_dir.filePath(QStringLiteral("stop.csv"));
    QVERIFY(fleetWriteFile(sites, sitesTable(kSerials)));
    const QString reportPath = m_dir.filePath(QStringLiteral("stop-report.csv"));
    const QStringList args{"--device",  fleet.endpoint(), "--reply-timeout", "2000",
                           "provision", "--template",     m_template,        "--sites",
                           sites,       "--report",       reportPath};

    QProcess first;
    m_cli->start(first, args);
    // Once the first row is written, the second is in progress.
    QString out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains(QLatin1String(": written: ")) && clock.elapsed() < 60000) {
        first.waitForReadyRead(100);
        out += QString::fromLocal8Bit(first.readAllStandardOutput());
    }
    QVERIFY2(out.contains(QLatin1String(": written: ")), qPrintable(out));
    QTest::qWait(300);
    ::kill(pid_t(first.processId()), SIGINT);
    const FleetRun stopped = FleetCli::finish(first, 30000);
    QCOMPARE(stopped.exitCode, 130);
    QVERIFY2(stopped.err.contains("stopped; run the same command again to go on where it stopped"),
             qPrintable(stopped.err));
    QList<QStringList> rows = report(reportPath);
    QCOMPARE(rows.size(), 3); // the header, the row written, the row stopped
    QCOMPARE(rows.at(1).value(4), QStringLiteral("written"));
    QCOMPARE(rows.at(2).value(4), QStringLiteral("stopped"));
    QCOMPARE(rows.at(2).value(1), QStringLiteral("serial=P02"));

    const FleetRun resumed = m_cli->run(QStringList(args) << "--jobs"
                                                          << "6",
                                        120000);
    QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.out + resumed.err));
    QVERIFY2(resumed.out.startsWith("row 2 (serial=P01, North): done before, skipped\n"),
             qPrintable(resumed.out));
    QCOMPARE(resumed.out.count(QStringLiteral("done before, skipped")), 1);
    QVERIFY(resumed.out.trimmed().endsWith(
        "6 rows: 5 written, 0 already right, 1 skipped (done before), 0 failed"));
    rows = report(reportPath);
    QCOMPARE(rows.size(), 8);
    checkDevices(fleet, rows);
}

QTEST_GUILESS_MAIN(TestProvision)
#include "tst_Provision.moc"
