/*
 * Starts a bisora-sim child whose stdin is a pipe this object keeps, and waits until the child's
 * socket file appears. `command` sends it line commands. `stop` asks it to quit, then sends
 * SIGTERM and then SIGKILL, waiting up to 2 s for each, and closes the pipe.
 */
#include "SimProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool socketExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool reaped(pid_t pid, int timeoutMs)
{
    // A do-while makes at least one `waitpid` attempt even when the timeout is 0.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

} // namespace

SimProcess::~SimProcess() { stop(); }

bool SimProcess::start(const std::string& program, const std::string& socketPath,
                       std::string& error)
{
    int pipeFds[2];
    // Both ends are close-on-exec; the child's stdin copy made by `dup2` does not keep that flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "no pipe for bisora-sim";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The empty device, as the figures have always been measured.
    std::vector<std::string> args = {program, "--listen", socketPath, "--no-live", "--empty"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    if (rc != 0) {
        ::close(pipeFds[1]);
        m_pid = -1;
        error = "cannot start " + program;
        return false;
    }
    m_input = pipeFds[1];
    m_path = socketPath;
    if (!waitForSocket(true, 5000)) {
        error = "bisora-sim did not serve " + socketPath;
        // `stop` also ends a child that started but never served the socket.
        stop();
        return false;
    }
    return true;
}

bool SimProcess::command(const std::string& line)
{
    if (m_input < 0)
        return false;
    const std::string text = line + "\n";
    // A short write counts as a failure.
    return ::write(m_input, text.data(), text.size()) == ssize_t(text.size());
}

bool SimProcess::waitForSocket(bool present, int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // With `present` false this waits for the socket to disappear, as after an "unplug" command.
    while (socketExists(m_path) != present) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void SimProcess::stop()
{
    // After a stop, `m_pid` is -1, so a second `stop` (such as the destructor's) does nothing.
    if (m_pid <= 0)
        return;
    // If "quit" cannot be written, the 2 s wait still runs before SIGTERM.
    command("quit");
    if (!reaped(m_pid, 2000)) {
        ::kill(m_pid, SIGTERM);
        if (!reaped(m_pid, 2000)) {
            ::kill(m_pid, SIGKILL);
            // The last result is ignored: the pid is dropped even if the child was not reaped.
            reaped(m_pid, 2000);
        }
    }
    m_pid = -1;
    if (m_input >= 0)
        ::close(m_input);
    m_input = -1;
}
