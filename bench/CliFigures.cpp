/*
 * Spawns `pragant-cli` children with their output discarded and measures them: the time to the
 * first report at a socket this process listens on, the peak VmHWM sampled from /proc during a
 * read, the time to write a sheet, and the time to provision a batch against simulator children.
 * Each measurement returns empty on any failure along the way.
 */
#include "CliFigures.h"

#include "Csv.h"
#include "SettingsFile.h"
#include "SettingsImage.h"
#include "SimProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// `recv` with `MSG_WAITALL` must return exactly this many bytes for the first report to count.
constexpr int kReportSize = 65; // one report each way on the socket endpoint

// The child's output goes nowhere: only its timing and memory count.
pid_t spawnQuiet(const std::string& program, std::vector<std::string> args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // `args` is taken by value, so the pointers from `data()` stay valid until `posix_spawn` has
    // copied them.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // `posix_spawn` returns an error number rather than -1 and setting errno; any nonzero result
    // becomes -1 here.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

} // namespace

std::optional<double> cliFirstReport(const std::string& cli, const std::string& folder)
{
    // A socket file left by an earlier run would make `bind` fail, so it is removed first.
    const std::string path = folder + "/first-report.sock";
    ::unlink(path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and at most size-1 bytes are copied, so the path stays terminated; a
    // longer path is cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0) {
        if (listener >= 0)
            ::close(listener);
        return std::nullopt;
    }
    // The clock starts before the spawn, so the process start counts toward the figure.
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = spawnQuiet(cli, {"--device", "socket:" + path, "--wait", "5", "status"});
    std::optional<double> seconds;
    pollfd waitForHost{listener, POLLIN, 0};
    // The child gets up to 5 s to connect, matching its own `--wait 5`.
    if (pid > 0 && ::poll(&waitForHost, 1, 5000) == 1) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        char report[kReportSize];
        pollfd waitForReport{connection, POLLIN, 0};
        // The timer is read only once a whole report has arrived; a connection without one leaves
        // `seconds` empty.
        if (connection >= 0 && ::poll(&waitForReport, 1, 5000) == 1 &&
            ::recv(connection, report, sizeof report, MSG_WAITALL) == kReportSize)
            seconds = double(clock.nsecsElapsed()) / 1e9;
        if (connection >= 0)
            ::close(connection);
    }
    // The child is killed and reaped whatever happened, since only the time to its first report
    // matters.
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(listener);
    ::unlink(path.c_str());
    return seconds;
}

// The child's own peak: its VmHWM, sampled until it exits. (Its rusage would also count the
// memory of this process before the exec, which a spawned child shares until then.)
std::optional<long> cliReadAllPeakKb(const std::string& cli, const std::string& socketPath,
                                     const std::string& folder)
{
    const pid_t pid = spawnQuiet(cli, {"--device", "socket:" + socketPath, "--wait", "10", "read",
                                       folder + "/cli-read.ini"});
    if (pid <= 0)
        return std::nullopt;
    const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
    long peakKb = 0;
    int status = 0;
    for (;;) {
        if (std::FILE* file = std::fopen(statusPath.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, file))
                if (std::strncmp(line, "VmHWM:", 6) == 0)
                    peakKb = std::max(peakKb, std::strtol(line + 6, nullptr, 10));
            std::fclose(file);
        }
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        // A `waitpid` error means the child cannot be reaped, so no figure is given.
        if (ended < 0)
            return std::nullopt;
        ::usleep(2000);
    }
    // A zero peak means no sample was taken, for example when the child exited before the first
    // read of its status file.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || peakKb == 0)
        return std::nullopt;
    return peakKb;
}

std::optional<double> cliSheetSeconds(const std::string& cli, const std::string& settings,
                                      const std::string& folder)
{
    QElapsedTimer clock;
    clock.start();
    const pid_t pid =
        spawnQuiet(cli, {"--lang", "en", "sheet", folder + "/cli-sheet.pdf", "--file", settings});
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return double(clock.nsecsElapsed()) / 1e9;
}

std::optional<double> cliProvisionSeconds(const std::string& cli, const std::string& sim,
                                          const std::string& folder, int devices, int jobs)
{
    const QString dir = QString::fromStdString(folder);
    if (!QDir().mkpath(dir))
        return std::nullopt;
    // The simulators live in this vector until return, when their destructors stop them.
    std::vector<std::unique_ptr<SimProcess>> sims;
    QList<QStringList> sites{{"device", "site", "edSIM1AccountID1", "edInName1"}};
    for (int i = 1; i <= devices; ++i) {
        const QString socket = QStringLiteral("d%1.sock").arg(i);
        std::string error;
        sims.push_back(std::make_unique<SimProcess>());
        if (!sims.back()->start(sim, (dir + QLatin1Char('/') + socket).toStdString(), error))
            return std::nullopt;
        // Each row names its simulator's socket by file name and gets a two-digit account, e.g.
        // i=3 gives "1A03".
        sites.append({QStringLiteral("port=") + socket, QStringLiteral("Site %1").arg(i),
                      QStringLiteral("1A%1").arg(i, 2, 10, QLatin1Char('0')),
                      QStringLiteral("Zone %1").arg(i)});
    }
    SettingsImage base;
    base.setFieldText("edSIM1IP1", "10.20.30.40");
    base.setFieldText("edSIM1Port1", "9000");
    base.setFieldText("edSIM1Comment1", "Central station");
    const QString templatePath = dir + QStringLiteral("/template.ini");
    const QString sitesPath = dir + QStringLiteral("/sites.csv");
    QFile table(sitesPath);
    if (!saveSettingsFile(templatePath, base) || !table.open(QIODevice::WriteOnly) ||
        table.write(csvText(sites)) < 0)
        return std::nullopt;
    table.close();

    QElapsedTimer clock;
    clock.start();
    const pid_t pid = spawnQuiet(
        cli, {"--device", "socket:" + folder + "/", "--wait", "10", "provision", "--template",
              templatePath.toStdString(), "--sites", sitesPath.toStdString(), "--report",
              (dir + QStringLiteral("/report.csv")).toStdString(), "--jobs", std::to_string(jobs)});
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
        return std::nullopt;
    // The time is taken before the status check, so checking the exit status adds nothing to the
    // figure.
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return seconds;
}
