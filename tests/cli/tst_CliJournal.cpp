// pragant-cli's journal as a child process against a bisora-sim child: every write, set and
// password change leaves its entry, history prints them, and a journal that cannot be written
// never fails the run.
#include "SettingsSchema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Outcome of one pragant-cli child as cli() fills it; exitCode stays -1 when the child had to be
// killed after the time limit or did not exit normally, so those cases never pass as a real exit
// status.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// An unreadable or missing file yields an empty array, so a journal without a "-wal" companion
// adds nothing when both are joined at the end of writesAreKeptAndHistoryShowsThem.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// bisora-sim on a socket in a folder, its standard input open for commands.
class SimServer
{
public:
    // The simulator starts with an empty store and without timing or live behaviour; ready is true
    // only if a line containing "serving at" arrives within nextLineWith's 5 s limit, and each
    // test QVERIFYs it before using the socket.
    explicit SimServer(const QString& dir) : path(dir + QStringLiteral("/bisora.sock"))
    {
        process.start(QStringLiteral(BISORA_SIM_PATH),
                      {QStringLiteral("--listen"), path, QStringLiteral("--no-timing"),
                       QStringLiteral("--no-live"), QStringLiteral("--empty")});
        ready = nextLineWith(QStringLiteral("serving at")).has_value();
    }
    // Asks the simulator to stop over its standard input, and kills it if it has not exited after
    // 3 s.
    ~SimServer()
    {
        process.write("quit\n");
        if (!process.waitForFinished(3000))
            process.kill();
    }
    // The string pragant-cli takes after --device, e.g. "socket:<dir>/bisora.sock".
    QString device() const { return QStringLiteral("socket:") + path; }

    // One control command; its answer line.
    QString command(const QByteArray& line)
    {
        // Drops any output still pending, so the line read next answers this command and not an
        // earlier one.
        process.readAllStandardOutput();
        process.write(line + "\n");
        // An empty search text is contained in every line, so the first complete line is the
        // answer; an empty string comes back if none arrives within 5 s.
        return nextLineWith(QString()).value_or(QString());
    }
    // A stored property, as "get" shows it: the text after "KEY=".
    QString get(const QByteArray& key)
    {
        // section with only a start index keeps everything after the first '=':
        // "CALL:ROUTE1.PORT=9000" gives "9000", and an answer without '=' gives an empty string.
        const QString answer = command("get " + key);
        return answer.section(QLatin1Char('='), 1);
    }

    // Reads trimmed lines and throws away those without the text until one matches. It gives up
    // after 5 s in all, or sooner once no data came within 200 ms and the simulator is no longer
    // running.
    std::optional<QString> nextLineWith(const QString& containing)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            while (process.canReadLine()) {
                const QString l = QString::fromLocal8Bit(process.readLine()).trimmed();
                if (l.contains(containing))
                    return l;
            }
            // A silent but running simulator keeps the loop going until the 5 s are spent; only a
            // stopped one ends it early.
            if (!process.waitForReadyRead(200) && process.state() != QProcess::Running)
                return std::nullopt;
        }
        return std::nullopt;
    }

    QString path;
    QProcess process;
    bool ready = false;
};

} // namespace

// m_dir supplies the config and default data homes shared by every cli() run in this class.
class TestCliJournal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Puts a short reply timeout and poll interval before the given arguments and points the XDG
    // homes into m_dir, so a default config or journal never lands in the real home; dataHome
    // replaces the data home when a test needs its own default journal place.
    CliRun cli(const QStringList& args, const QString& dataHome = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   dataHome.isEmpty() ? m_dir.filePath(QStringLiteral("data")) : dataHome);
        // An inherited PRAGANT_PASSWORD would reach the child; removing it keeps each run
        // independent of the caller's environment.
        env.remove(QStringLiteral("PRAGANT_PASSWORD"));
        p.setProcessEnvironment(env);
        // setsid starts the child in a new session, with no controlling terminal of the test's.
        p.setChildProcessModifier([] { ::setsid(); });
        p.start(QStringLiteral(PRAGANT_CLI_PATH),
                QStringList{QStringLiteral("--reply-timeout"), QStringLiteral("300"),
                            QStringLiteral("--poll-interval"), QStringLiteral("10")} +
                    args);
        CliRun run;
        // After 60 s the child is killed and reaped, and the run comes back with exit code -1 and
        // no output.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
        // A crash maps to -1, which no normal exit code tested here uses.
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }

private slots:
    // write --changed and set, then history: the old texts the device held, the new ones it
    // holds now, secrets as changed only, newest first, and the filters.
    void writesAreKeptAndHistoryShowsThem()
    {
        QTemporaryDir dir;
        SimServer sim(dir.path());
        QVERIFY(sim.ready);
        // The "j" folder is not made here; the test expects the write run to keep its entry there
        // all the same.
        const QString journal = dir.filePath(QStringLiteral("j/journal.sqlite"));
        const QString site = dir.filePath(QStringLiteral("site.ini"));
        const QStringList on{QStringLiteral("--device"), sim.device(), QStringLiteral("--journal"),
                             journal};
        QCOMPARE(cli(on + QStringList{QStringLiteral("read"), site}).exitCode, 0);
        // Passing here also means the read run made no journal folder or file.
        QVERIFY(!QFile::exists(journal)); // a read changes nothing: no entry, no file
        // The IP the device held before the write, which history must later show as the old value.
        const QString oldIp = sim.get("CALL:ROUTE1.IP");
        const QString oldPort = sim.get("CALL:ROUTE1.PORT");
        QByteArray ini = fileBytes(site);
        // Each replace changes only an exact "key=value" text, so the site file must hold the IP
        // as the device reported it; otherwise nothing is edited and the written count checked
        // below no longer matches.
        ini.replace(QByteArray("edSIM1IP1=") + oldIp.toLatin1(), "edSIM1IP1=10.1.2.3");
        // The simulator starts empty, so the password line is expected to carry no value and
        // becomes exactly "TopSecretApn", as checked on the device below.
        ini.replace(QByteArray("edApn1Password="), "edApn1Password=TopSecretApn");
        {
            QFile f(site);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(ini);
        }
        // --changed sends only keys that differ from the device: here the IP and the APN password,
        // two in all.
        const CliRun write =
            cli(on + QStringList{QStringLiteral("write"), QStringLiteral("--changed"), site});
        QVERIFY2(write.exitCode == 0, qPrintable(write.err));
        // No mention of the journal on stderr means the entry was kept.
        QVERIFY2(!write.err.contains(QLatin1String("journal")), qPrintable(write.err));
        QCOMPARE(cli(on + QStringList{QStringLiteral("set"), QStringLiteral("CALL:ROUTE1.PORT"),
                                      QStringLiteral("9000")})
                     .exitCode,
                 0);
        QCOMPARE(sim.get("CALL:ROUTE1.IP"), QStringLiteral("10.1.2.3"));
        QCOMPARE(sim.get("CALL:ROUTE1.PORT"), QStringLiteral("9000"));
        QCOMPARE(sim.get("GPRS:APN1.PW"), QStringLiteral("TopSecretApn"));

        // history takes no --device; it reads only the journal.
        const CliRun json = cli({QStringLiteral("--journal"), journal, QStringLiteral("history"),
                                 QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        const QJsonArray runs = QJsonDocument::fromJson(json.out.toUtf8()).array();
        // The read run left no entry, the write and the set one each; newest comes first, so the
        // set is at index 0.
        QCOMPARE(runs.size(), 2);
        const QJsonObject set = runs.at(0).toObject();
        const QJsonObject changes = runs.at(1).toObject();
        QCOMPARE(set.value("action").toString(), QStringLiteral("set"));
        QCOMPARE(set.value("program").toString(), QStringLiteral("pragant-cli"));
        QCOMPARE(set.value("device").toObject().value("port").toString(), sim.device());
        QCOMPARE(set.value("device").toObject().value("serial").toString(),
                 QStringLiteral("SIM0001")); // as the device names itself
        QCOMPARE(set.value("device").toObject().value("type").toString(),
                 QStringLiteral("BISORA-2G"));
        QCOMPARE(set.value("device").toObject().value("firmware").toString(),
                 QStringLiteral("1.22.4"));
        // The set run read nothing beforehand, so its old value is recorded as null.
        const QJsonObject setChange = set.value("changes").toArray().at(0).toObject();
        QCOMPARE(setChange.value("key").toString(), QStringLiteral("CALL:ROUTE1.PORT"));
        QVERIFY(setChange.value("old").isNull()); // no read in that run: unknown
        QCOMPARE(setChange.value("new").toString(), QStringLiteral("9000"));

        QCOMPARE(changes.value("action").toString(), QStringLiteral("write-changes"));
        QCOMPARE(changes.value("outcome").toString(), QStringLiteral("done"));
        // The two keys edited in the site file, and two 16-character fingerprints that differ
        // because the device's contents changed between them.
        QCOMPARE(changes.value("written").toInt(), 2);
        QCOMPARE(changes.value("fingerprintBefore").toString().size(), 16);
        QCOMPARE(changes.value("fingerprintAfter").toString().size(), 16);
        QVERIFY(changes.value("fingerprintBefore") != changes.value("fingerprintAfter"));
        const QJsonArray rows = changes.value("changes").toArray();
        QCOMPARE(rows.size(), 2);
        // The password row comes before the IP row; it is flagged as secret and carries no "new"
        // member, while the IP row has both old and new texts.
        QCOMPARE(rows.at(0).toObject().value("key").toString(), QStringLiteral("GPRS:APN1.PW"));
        QVERIFY(rows.at(0).toObject().value("secret").toBool());
        QVERIFY(!rows.at(0).toObject().contains("new"));
        QCOMPARE(rows.at(1).toObject().value("key").toString(), QStringLiteral("CALL:ROUTE1.IP"));
        QCOMPARE(rows.at(1).toObject().value("old").toString(), oldIp);
        QCOMPARE(rows.at(1).toObject().value("new").toString(), QStringLiteral("10.1.2.3"));

        const CliRun byKey = cli({QStringLiteral("--journal"), journal, QStringLiteral("history"),
                                  QStringLiteral("--key"), QStringLiteral("CALL:ROUTE1.IP")});
        QCOMPARE(byKey.exitCode, 0);
        // The text form under a key filter: four spaces, the key, then the old and new values
        // quoted around "->".
        QVERIFY2(byKey.out.contains(
                     QStringLiteral("    CALL:ROUTE1.IP: \"%1\" -> \"10.1.2.3\"").arg(oldIp)),
                 qPrintable(byKey.out));
        QVERIFY(!byKey.out.contains(QLatin1String("ROUTE1.PORT")));
        QVERIFY(!byKey.out.contains(QLatin1String("GPRS:APN1.PW")));

        // Expected run counts per filter: the journal holds two runs, both on this socket and with
        // serial SIM0001, and only the set touched ROUTE1.PORT; "sim" and the far-future date
        // match neither.
        const struct
        {
            const char* name;
            QStringList filter;
            int runs;
        } filters[] = {
            {"this device", {QStringLiteral("--device"), sim.device()}, 2},
            {"another device", {QStringLiteral("--device"), QStringLiteral("sim")}, 0},
            {"a serial", {QStringLiteral("--serial"), QStringLiteral("X1")}, 0},
            {"its serial", {QStringLiteral("--serial"), QStringLiteral("SIM0001")}, 2},
            {"its serial as a selector",
             {QStringLiteral("--device"), sim.device() + QStringLiteral(":serial=SIM0001")},
             2},
            {"another serial as a selector",
             {QStringLiteral("--device"), sim.device() + QStringLiteral(":serial=SIM0002")},
             0},
            {"since long ago", {QStringLiteral("--since"), QStringLiteral("2000-01-01")}, 2},
            {"since later", {QStringLiteral("--since"), QStringLiteral("2999-01-01T10:00")}, 0},
            {"a key", {QStringLiteral("--key"), QStringLiteral("CALL:ROUTE1.PORT")}, 1},
        };
        for (const auto& f : filters) {
            const CliRun run =
                cli(QStringList{QStringLiteral("--journal"), journal, QStringLiteral("history"),
                                QStringLiteral("--json")} +
                    f.filter);
            QVERIFY2(run.exitCode == 0, f.name);
            QVERIFY2(QJsonDocument::fromJson(run.out.toUtf8()).array().size() == f.runs, f.name);
        }
        // SQLite may hold recent pages only in the "-wal" file next to the database, so both are
        // searched: the plain IP is in the bytes, the secret in neither.
        const QByteArray bytes = fileBytes(journal) + fileBytes(journal + QStringLiteral("-wal"));
        QVERIFY(bytes.contains("10.1.2.3"));
        QVERIFY(!bytes.contains("TopSecretApn"));
    }

    // A journal that cannot be kept: the run's own exit status, stderr says so, and the device
    // holds what was sent. A refused set with it still exits as a refusal.
    void unkeptJournalKeepsTheRunsExit()
    {
        QTemporaryDir dir;
        SimServer sim(dir.path());
        QVERIFY(sim.ready);
        // The locked journal is first made by a successful set, so it exists with one entry before
        // another connection locks it.
        const QString locked = dir.filePath(QStringLiteral("locked.sqlite"));
        const QStringList setPort{QStringLiteral("set"), QStringLiteral("CALL:ROUTE2.PORT"),
                                  QStringLiteral("9100")};
        // Made, then held by another connection's write transaction.
        QCOMPARE(cli(QStringList{QStringLiteral("--device"), sim.device(),
                                 QStringLiteral("--journal"), locked} +
                     setPort)
                     .exitCode,
                 0);
        // A separate QSQLITE connection holds an exclusive transaction, so pragant-cli cannot
        // write the journal during the "locked" case.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
        db.setDatabaseName(locked);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));

        // A folder with only read and search permission for its owner, so a journal cannot be
        // created in it.
        QDir().mkpath(dir.filePath(QStringLiteral("ro")));
        QFile::setPermissions(dir.filePath(QStringLiteral("ro")),
                              QFile::ReadOwner | QFile::ExeOwner);
        // If the folder is still writable despite its mode, as with root privileges, a path under
        // /proc/self that cannot be created takes its place.
        const bool modeBinds = ::access(qPrintable(dir.filePath(QStringLiteral("ro"))), W_OK) != 0;
        const QString readOnly = modeBinds ? dir.filePath(QStringLiteral("ro/journal.sqlite"))
                                           : QStringLiteral("/proc/self/pragant/journal.sqlite");
        // Sets the simulator up so a set of ROUTE4.PORT is refused, which the third case expects
        // as exit code 1.
        QCOMPARE(sim.command("answer CALL:ROUTE4.PORT CALL:ROUTE4.PORT!"), QStringLiteral("ok"));
        const struct
        {
            const char* name;
            QString journal;
            QByteArray key;
            int exitCode;
        } cases[] = {
            {"locked", locked, "CALL:ROUTE3.PORT", 0},
            {"read-only folder", readOnly, "CALL:ROUTE2.PORT", 0},
            {"refused, read-only folder", readOnly, "CALL:ROUTE4.PORT", 1},
        };
        // Pre-increment gives the cases 9201, 9202 and 9203.
        int value = 9200;
        for (const auto& c : cases) {
            const QString text = QString::number(++value);
            const CliRun run =
                cli({QStringLiteral("--device"), sim.device(), QStringLiteral("--journal"),
                     c.journal, QStringLiteral("set"), QString::fromLatin1(c.key), text});
            // The exit code is the set's own: 0 for the two accepted sets despite the journal
            // failure, 1 for the refused one.
            QVERIFY2(run.exitCode == c.exitCode, qPrintable(run.err));
            // Every case, the refused one included, must still say on stderr that the entry was
            // not kept.
            QVERIFY2(
                run.err.contains(QLatin1String("pragant-cli: the journal entry was not kept: ")),
                qPrintable(run.err));
            // Only accepted sets are checked on the device.
            if (c.exitCode == 0)
                QCOMPARE(sim.get(c.key), text);
        }
        // Ends the lock; the handle is released and cleared before removeDatabase, since Qt
        // expects no QSqlDatabase for that connection to remain in use.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("ROLLBACK")));
        db.close();
        db = {};
        QSqlDatabase::removeDatabase(QStringLiteral("lock"));
        const CliRun history = cli({QStringLiteral("--journal"), locked, QStringLiteral("history"),
                                    QStringLiteral("--json")});
        // Only the set made before the lock is in the journal; the locked case added nothing.
        QCOMPARE(QJsonDocument::fromJson(history.out.toUtf8()).array().size(), 1);
    }

    // Two pragant-cli processes, each on its own device, writing one journal at the same
    // moment, again and again: every run's entry is there, under its own device.
    void twoProgramsOnOneJournal()
    {
        // Two simulators in separate folders; the shared journal lives in the first one's folder.
        QTemporaryDir dirA, dirB;
        SimServer a(dirA.path()), b(dirB.path());
        QVERIFY(a.ready && b.ready);
        const QString journal = dirA.filePath(QStringLiteral("journal.sqlite"));
        constexpr int kRounds = 8;
        for (int round = 0; round < kRounds; ++round) {
            // Both children start before either is awaited, so their journal writes can overlap.
            QProcess runs[2];
            const SimServer* sims[2] = {&a, &b};
            for (int i = 0; i < 2; ++i) {
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
                env.remove(QStringLiteral("PRAGANT_PASSWORD"));
                runs[i].setProcessEnvironment(env);
                // 9400 + round * 2 + i is different for every run: round 0 sends 9400 to a and
                // 9401 to b, round 7 sends 9414 and 9415.
                runs[i].start(QStringLiteral(PRAGANT_CLI_PATH),
                              {QStringLiteral("--reply-timeout"), QStringLiteral("300"),
                               QStringLiteral("--device"), sims[i]->device(),
                               QStringLiteral("--journal"), journal, QStringLiteral("set"),
                               QStringLiteral("CALL:ROUTE1.PORT"),
                               QString::number(9400 + round * 2 + i)});
            }
            for (QProcess& run : runs) {
                QVERIFY(run.waitForFinished(30000));
                const QString err = QString::fromLocal8Bit(run.readAllStandardError());
                // An empty stderr also rules out a "journal entry was not kept" message.
                QVERIFY2(run.exitCode() == 0 && err.isEmpty(), qPrintable(err));
            }
        }
        // The last round (7) sent 9414 to a and 9415 to b.
        QCOMPARE(a.get("CALL:ROUTE1.PORT"), QString::number(9400 + (kRounds - 1) * 2));
        QCOMPARE(b.get("CALL:ROUTE1.PORT"), QString::number(9401 + (kRounds - 1) * 2));
        for (const SimServer* sim : {&a, &b}) {
            const CliRun history =
                cli({QStringLiteral("--journal"), journal, QStringLiteral("history"),
                     QStringLiteral("--json"), QStringLiteral("--device"), sim->device()});
            const QJsonArray runs = QJsonDocument::fromJson(history.out.toUtf8()).array();
            // The --device filter must give exactly kRounds entries per device, none from the
            // other.
            QCOMPARE(runs.size(), kRounds);
            // Newest first, each round's value once.
            for (int round = 0; round < kRounds; ++round) {
                // Newest first puts round 0 at index kRounds - 1 and round 7 at index 0.
                const QJsonObject change = runs.at(kRounds - 1 - round)
                                               .toObject()
                                               .value("changes")
                                               .toArray()
                                               .at(0)
                                               .toObject();
                QCOMPARE(change.value("new").toString(),
                         QString::number(9400 + round * 2 + (sim == &a ? 0 : 1)));
            }
        }
    }

    // The default place, --no-journal, and the options that do not go together.
    void journalPlaceAndUsage()
    {
        QTemporaryDir dir;
        SimServer sim(dir.path());
        QVERIFY(sim.ready);
        // home is given as the data home, so the default journal is <home>/pragant/journal.sqlite.
        const QString home = dir.filePath(QStringLiteral("home-data"));
        const QString defaultJournal = home + QStringLiteral("/pragant/journal.sqlite");
        const QStringList set{QStringLiteral("--device"), sim.device(), QStringLiteral("set"),
                              QStringLiteral("CALL:ROUTE1.PORT"), QStringLiteral("9300")};
        // --no-journal leaves no file; the next run without it creates the journal in the default
        // place.
        QCOMPARE(cli(QStringList{QStringLiteral("--no-journal")} + set, home).exitCode, 0);
        QVERIFY(!QFile::exists(defaultJournal));
        QCOMPARE(cli(set, home).exitCode, 0);
        QVERIFY(QFile::exists(defaultJournal));
        // history without --journal reads the default place and finds one entry, as the
        // --no-journal run added none.
        const CliRun history = cli({QStringLiteral("history"), QStringLiteral("--json")}, home);
        QCOMPARE(QJsonDocument::fromJson(history.out.toUtf8()).array().size(), 1);

        // Each row is a mistaken command line that must exit with 2 and say the given text on
        // stderr.
        const struct
        {
            QStringList args;
            const char* says;
        } usage[] = {
            {{"--journal", "x", "--no-journal", "set", "K", "V"}, "exclude each other"},
            {{"--no-journal", "history"}, "--no-journal goes with"},
            {{"history", "--device", "sim", "--serial", "S"}, "not both"},
            {{"history", "--since", "yesterday"}, "bad --since value 'yesterday'"},
            {{"set", "K", "V", "--serial", "S"}, "go with history only"},
            {{"history", "extra"}, "usage: pragant-cli [options] history"},
        };
        for (const auto& u : usage) {
            const CliRun run = cli(u.args, home);
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.contains(QLatin1String(u.says)), qPrintable(run.err));
        }
        // A file that is no journal: a file error, said.
        const QString garbage = dir.filePath(QStringLiteral("garbage.sqlite"));
        QFile f(garbage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        const CliRun bad = cli({QStringLiteral("--journal"), garbage, QStringLiteral("history")});
        QCOMPARE(bad.exitCode, 5);
        QVERIFY2(bad.err.contains(QLatin1String("cannot read the journal")), qPrintable(bad.err));
    }
};

QTEST_GUILESS_MAIN(TestCliJournal)
#include "tst_CliJournal.moc"
