#include "SocketHidPlatform.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool trustedOwner(uid_t owner)
{
    return owner == ::getuid() || owner == 0;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why connecting to path could hand the login to someone else, or empty when it cannot: a
// symbolic link or a socket of another user may have been planted, and a folder that other
// users may write without the sticky bit lets them replace the socket.
std::string unsafePathReason(const std::string& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0)
        return {};
    if (S_ISLNK(info.st_mode))
        return "it is a symbolic link";
    if (!S_ISSOCK(info.st_mode))
        return "it is not a socket";
    if (!trustedOwner(info.st_uid))
        return "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    const std::string folder = folderOf(path);
    struct stat dir{};
    if (::stat(folder.c_str(), &dir) != 0)
        return "its folder " + folder + " cannot be checked";
    if (!trustedOwner(dir.st_uid))
        return "its folder " + folder + " belongs to another user";
    if ((dir.st_mode & (S_IWGRP | S_IWOTH)) && !(dir.st_mode & S_ISVTX))
        return "its folder " + folder + " may be written by other users";
    return {};
}

// The server at the other end must run as the user or as root.
std::string peerReason(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return "its server cannot be identified";
    if (!trustedOwner(peer.uid))
        return "it is served by another user (uid " + std::to_string(peer.uid) + ")";
    return {};
}

class SocketConnection
{
public:
    explicit SocketConnection(int fd)
        : fd(fd)
    {
    }
    ~SocketConnection() { ::close(fd); }
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    static std::shared_ptr<SocketConnection> connectTo(const std::string& path,
                                                       std::string& refusal)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof address.sun_path)
            return nullptr;
        std::memcpy(address.sun_path, path.data(), path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return nullptr;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return nullptr;
        }
        refusal = peerReason(fd);
        if (!refusal.empty()) {
            ::close(fd);
            return nullptr;
        }
        return std::make_shared<SocketConnection>(fd);
    }

    bool isBroken() const { return broken; }

    // One whole report, or -1 on end of stream, error or cancel (cancelFd readable).
    int read(Report& report, int cancelFd)
    {
        std::size_t have = 0;
        while (have < report.size()) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                broken = true;
                return -1;
            }
            if (fds[1].revents)
                return -1;
            if (!fds[0].revents)
                continue;
            const ssize_t n = ::recv(fd, report.data() + have, report.size() - have, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                broken = true;
                return -1;
            }
            have += static_cast<std::size_t>(n);
        }
        return static_cast<int>(report.size());
    }

    // Never blocks past kReportWriteBound: a peer that stops reading fills the socket, and
    // the write then fails as a broken connection.
    bool write(const Report& report)
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + kReportWriteBound;
        std::size_t sent = 0;
        while (sent < report.size() && !broken) {
            const ssize_t n =
                ::send(fd, report.data() + sent, report.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                break;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
                break;
        }
        if (sent < report.size())
            broken = true;
        return !broken;
    }

private:
    int fd;
    std::atomic<bool> broken{false};
};

class SocketHandle : public HidHandle
{
public:
    SocketHandle(std::shared_ptr<SocketConnection> connection, int cancelFd)
        : connection(std::move(connection))
        , cancelFd(cancelFd)
    {
    }
    ~SocketHandle() override { ::close(cancelFd); }

    int readReport(Report& report) override { return connection->read(report, cancelFd); }

    void cancelRead() override
    {
        const std::uint64_t one = 1;
        // The eventfd stays readable, which also ends the next read.
        [[maybe_unused]] const ssize_t n = ::write(cancelFd, &one, sizeof one);
    }

    bool writeReport(const Report& report) override { return connection->write(report); }

private:
    std::shared_ptr<SocketConnection> connection;
    int cancelFd;
};

class SocketHidPlatform : public HidPlatform
{
public:
    explicit SocketHidPlatform(std::string path)
        : path(std::move(path))
    {
    }

    std::vector<HidInterfaceInfo> enumerate() override
    {
        struct stat info{};
        if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
            return {};
        return {{kSocketHardwareId, path}};
    }

    std::unique_ptr<HidHandle> openRead(const std::string& at) override { return open(at); }
    std::unique_ptr<HidHandle> openWrite(const std::string& at) override { return open(at); }

    std::string refusal() const override
    {
        std::lock_guard lock(mutex);
        return lastRefusal;
    }

private:
    // Told once on standard error each time the reason changes: the search retries every
    // 10 ms.
    void noteRefusal(const std::string& reason)
    {
        std::lock_guard lock(mutex);
        if (reason == lastRefusal)
            return;
        lastRefusal = reason;
        if (!reason.empty())
            std::fprintf(stderr, "refusing the device socket %s: %s\n", path.c_str(),
                         reason.c_str());
    }

    std::unique_ptr<HidHandle> open(const std::string& at)
    {
        if (at != path)
            return nullptr;
        const int cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (cancelFd < 0)
            return nullptr;
        std::shared_ptr<SocketConnection> connection;
        std::string refused;
        {
            // The second open joins the connection of the first; a broken one is replaced.
            std::lock_guard lock(mutex);
            connection = current.lock();
            if (!connection || connection->isBroken()) {
                refused = unsafePathReason(path);
                connection = refused.empty() ? SocketConnection::connectTo(path, refused) : nullptr;
                current = connection;
            }
        }
        noteRefusal(connection ? std::string() : refused);
        if (!connection) {
            ::close(cancelFd);
            return nullptr;
        }
        return std::make_unique<SocketHandle>(std::move(connection), cancelFd);
    }

    std::string path;
    mutable std::mutex mutex;
    std::weak_ptr<SocketConnection> current;
    std::string lastRefusal;
};

} // namespace

std::shared_ptr<HidPlatform> makeSocketPlatform(std::string path)
{
    const std::string_view prefix = kSocketEndpointPrefix;
    if (path.starts_with(prefix))
        path.erase(0, prefix.size());
    return std::make_shared<SocketHidPlatform>(std::move(path));
}
