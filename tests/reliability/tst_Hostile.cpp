// Devices that misbehave on purpose, after an honest login: one that stops reading, one that
// answers with text that never ends, and floods of event lines, of reports with impossible
// length bytes and of random reports. pragant-cli (a child process, so that its peak memory is
// its own) ends each exchange with its error within its time-outs, or still reads the right
// value through a flood; a stop signal ends it at once; the window stays responsive, keeps
// working and closes at once.

#include "GuiRig.h"
#include "HostileEndpoint.h"
#include "SettingsSchema.h"
#include "SimDevice.h"
#include "SocketHidPlatform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

Q_DECLARE_METATYPE(HostileEndpoint::Mode)

namespace {

using Mode = HostileEndpoint::Mode;

constexpr long kPeakLimitKiB = 150 * 1024; // far above a healthy run, far below a runaway one
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedHeap = true;
#else
constexpr bool kSanitizedHeap = false;
#endif
// A stop signal or a close to the end of the process: 200 ms is the target (each case prints
// what it took); the checks allow a loaded machine's scheduler 2.5 times that, which a wait
// that runs into a device time-out still misses by far.
constexpr qint64 kStopLimitMs = 200 * 5 / 2;
constexpr long kFloodGrowthLimitKiB = 24 * 1024; // over a second of flood, with full event lists

const char kKey[] = "CALL:ROUTE1.PORT";

struct ChildRun
{
    int exitCode = -1;
    qint64 ms = 0;
    long peakKiB = 0;
    QByteArray out;
    QByteArray err;
};

// pragant-cli as a child, waited for on its pidfd; its peak RSS from wait4. `during` runs
// once the child is started and may signal it.
ChildRun runCli(const QTemporaryDir& dir, const QStringList& args,
                const std::function<void(pid_t, QElapsedTimer&)>& during = {})
{
    ChildRun run;
    const QByteArray outPath = dir.filePath(QStringLiteral("out")).toLocal8Bit();
    const QByteArray errPath = dir.filePath(QStringLiteral("err")).toLocal8Bit();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&files, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // A session of its own: no controlling terminal to ask a password on.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    QList<QByteArray> argv8{QByteArray(PRAGANT_CLI_PATH)};
    for (const QString& a : args)
        argv8.append(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argv8)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QList<QByteArray> env8;
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("XDG_CONFIG_HOME=") &&
            !QByteArray(*e).startsWith("QT_QPA_PLATFORM="))
            env8.append(*e);
    env8.append("XDG_CONFIG_HOME=" + dir.filePath(QStringLiteral("config")).toLocal8Bit());
    env8.append("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (QByteArray& e : env8)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    QElapsedTimer clock;
    clock.start();
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, PRAGANT_CLI_PATH, &files, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return run;
    if (during)
        during(pid, clock);
    // Never longer than a minute: a hung child is killed, and the test then fails on its time.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    pollfd done{pidfd, POLLIN, 0};
    if (pidfd < 0 || ::poll(&done, 1, 60000) != 1)
        ::kill(pid, SIGKILL);
    if (pidfd >= 0)
        ::close(pidfd);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.ms = clock.elapsed();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKiB = usage.ru_maxrss;
    QFile out(QString::fromLocal8Bit(outPath)), err(QString::fromLocal8Bit(errPath));
    if (out.open(QIODevice::ReadOnly))
        run.out = out.readAll().trimmed();
    if (err.open(QIODevice::ReadOnly))
        run.err = err.readAll().trimmed();
    return run;
}

// The resident set now, in KiB.
long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Waits for cond without a fixed sleep, up to limitMs.
bool waitFor(const std::function<bool()>& cond, int limitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void cliEndsOrKeepsWorking_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("replyTimeout");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<qint64>("limitMs");
        // Two with the program's own time-outs: a query gives up after three tries of 5.2 s.
        QTest::newRow("stops reading") << Mode::StopsReading << QString() << 1 << qint64(20000);
        QTest::newRow("endless reply") << Mode::EndlessReply << QString() << 1 << qint64(20000);
        QTest::newRow("stops reading, short time-out")
            << Mode::StopsReading << "500" << 1 << qint64(6000);
        QTest::newRow("endless reply, short time-out")
            << Mode::EndlessReply << "500" << 1 << qint64(6000);
        // Floods between the device's own reports: the value read is still the device's.
        QTest::newRow("event flood") << Mode::EventFlood << "2000" << 0 << qint64(10000);
        QTest::newRow("oversized length bytes")
            << Mode::OversizedLength << "2000" << 0 << qint64(10000);
        QTest::newRow("report flood") << Mode::ReportFlood << "2000" << 0 << qint64(10000);
    }

    void cliEndsOrKeepsWorking()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, replyTimeout);
        QFETCH(int, exitCode);
        QFETCH(qint64, limitMs);
        QTemporaryDir dir;
        HostileEndpoint device(mode, dir.filePath(QStringLiteral("b.sock")).toStdString());
        QVERIFY(device.listening());
        QVERIFY(device.sim().setProperty(kKey, "4711"));
        QStringList args{QStringLiteral("--device"), QString::fromStdString(device.device())};
        if (!replyTimeout.isEmpty())
            args << QStringLiteral("--reply-timeout") << replyTimeout;
        args << QStringLiteral("get") << QString::fromLatin1(kKey);
        const ChildRun run = runCli(dir, args);
        qInfo("%s: exit %d after %lld ms, peak RSS %ld KiB, %lld hostile reports; %s",
              QTest::currentDataTag(), run.exitCode, run.ms, run.peakKiB, device.floodReports(),
              run.err.constData());
        QVERIFY2(device.misbehaving(), "the device never turned hostile");
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0)
            QCOMPARE(run.out, QByteArray("4711"));
        QVERIFY2(run.ms < limitMs, "pragant-cli took too long");
        QVERIFY2(run.peakKiB < kPeakLimitKiB, "pragant-cli grew past its memory bound");
    }

    // A stop signal while a query waits in vain: the device took it and stopped. (An endless
    // reply ends its query by itself once it passes the reply limit.)
    void cliStopsAtOnceOnSigterm()
    {
        QTemporaryDir dir;
        HostileEndpoint device(Mode::StopsReading,
                               dir.filePath(QStringLiteral("b.sock")).toStdString());
        qint64 signalledAt = -1;
        const ChildRun run =
            runCli(dir,
                   {QStringLiteral("--device"), QString::fromStdString(device.device()),
                    QStringLiteral("get"), QString::fromLatin1(kKey)},
                   [&](pid_t pid, QElapsedTimer& clock) {
                       if (waitFor([&] { return device.misbehaving(); }, 15000)) {
                           signalledAt = clock.elapsed();
                           ::kill(pid, SIGTERM);
                       }
                   });
        QVERIFY2(signalledAt >= 0, "the device never turned hostile");
        const qint64 toExit = run.ms - signalledAt;
        qInfo("exit %d, %lld ms after SIGTERM; peak RSS %ld KiB", run.exitCode, toExit,
              run.peakKiB);
        QCOMPARE(run.exitCode, 130);
        QVERIFY(run.err.contains("interrupted"));
        QVERIFY2(toExit < kStopLimitMs, "pragant-cli did not stop at once");
    }

    void windowStaysResponsiveAndClosesAtOnce_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("answers");
        QTest::newRow("stops reading") << Mode::StopsReading << false;
        QTest::newRow("endless reply") << Mode::EndlessReply << false;
        QTest::newRow("event flood") << Mode::EventFlood << true;
        QTest::newRow("oversized length bytes") << Mode::OversizedLength << true;
        QTest::newRow("report flood") << Mode::ReportFlood << true;
    }

    void windowStaysResponsiveAndClosesAtOnce()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, answers);
        QTemporaryDir dir;
        HostileEndpoint device(mode, dir.filePath(QStringLiteral("b.sock")).toStdString());
        QVERIFY(device.sim().setProperty(kKey, "4711"));
        ScriptedDialogs dialogs;
        dialogs.connectAnswer = ScriptedDialogs::ConnectAnswer::Stay;
        auto window = std::make_unique<TFormMain>(TFormMain::Options{
            makeSocketPlatform(device.device()), &dialogs, GuiRig::fastTiming()});
        bool loggedIn = false;
        connect(window.get(), &TFormMain::loginFinished, this, [&](bool ok) { loggedIn = ok; });
        window->show();
        QVERIFY(QTest::qWaitFor([&] { return loggedIn; }, 10000));

        // The largest gap between the ticks of a 10 ms timer while the device misbehaves and
        // a query runs.
        qint64 worstGap = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        connect(&tick, &QTimer::timeout, this,
                [&] { worstGap = std::max(worstGap, sinceTick.restart()); });
        tick.start(10);
        const long residentBefore = residentKiB();
        QElapsedTimer clock;
        clock.start();
        const QByteArray reply = window->exchange().QueryProperty(kKey);
        const qint64 queryMs = clock.elapsed();
        QTest::qWait(1000); // the misbehaviour goes on with no run under way
        tick.stop();
        const long grown = residentKiB() - residentBefore;
        QVERIFY(device.misbehaving());
        const QByteArray expected = QByteArray(kKey) + "=4711\r\nOK";
        QCOMPARE(reply.startsWith(expected), answers);
        clock.restart();
        window->close();
        window.reset();
        const qint64 closeMs = clock.elapsed();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        qInfo("%s: query %lld ms, worst tick gap %lld ms, close %lld ms, %lld hostile reports, "
              "resident set grew %ld KiB, peak RSS of the test so far %ld KiB",
              QTest::currentDataTag(), queryMs, worstGap, closeMs, device.floodReports(), grown,
              usage.ru_maxrss);
        // Three tries of 150 ms at most, and some room for a loaded machine.
        QVERIFY2(queryMs < 3 * 150 + 500, "the query did not end within its time-outs");
        QVERIFY2(worstGap < kStopLimitMs, "the window stopped responding");
        QVERIFY2(closeMs < kStopLimitMs, "the window did not close at once");
        // The address sanitizer keeps freed blocks in quarantine: its figures say nothing about
        // the program's own memory (the child processes above are measured in every build).
        if (!kSanitizedHeap) {
            QVERIFY2(usage.ru_maxrss < kPeakLimitKiB, "the program grew past its memory bound");
            // Flat while the device floods: the event lists' last lines and the hand-over's
            // bound, nothing that grows with what was sent.
            QVERIFY2(grown < kFloodGrowthLimitKiB, "memory grew with what the device sent");
        }
    }
};

QTEST_MAIN(TestHostile)
#include "tst_Hostile.moc"
