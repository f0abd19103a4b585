/*
 * Serves HID reports over UNIX stream sockets. enumerate stats the configured path and lists
 * either that one socket or each non-hidden socket directly inside the folder, reading each
 * socket's ".device" descriptor only when it looks changed. openRead and openWrite both go through
 * open. open accepts only paths enumerate could list, checks the socket file, its folder and the
 * peer process, and keeps one SocketConnection per path in a map of weak_ptrs, so a read and a
 * write handle opened one after the other share a connection. connections, descriptors and
 * lastRefusal share one mutex. The free functions at the end build the descriptor text and replace
 * the file beside a socket in one rename.
 */
#include "SocketHidPlatform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Accepts the process's real user id or root (uid 0).
bool trustedOwner(uid_t owner)
{
    return owner == ::getuid() || owner == 0;
}

// "a/b/sock" gives "a/b", "/sock" gives "/", and a bare "sock" gives ".", so the folder check
// always has a path to stat.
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
    // lstat rather than stat, so a symbolic link is seen as itself instead of being followed. A
    // path that does not exist yields no reason here; the connect that follows then fails.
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
    // A group- or world-writable folder passes only with the sticky bit set (as on /tmp), which
    // keeps other users from renaming or deleting a socket they do not own.
    if ((dir.st_mode & (S_IWGRP | S_IWOTH)) && !(dir.st_mode & S_ISVTX))
        return "its folder " + folder + " may be written by other users";
    return {};
}

// The server at the other end must run as the user or as root.
std::string peerReason(int fd)
{
    // The kernel records the peer's credentials for a connected UNIX socket, so this names the
    // process actually reached, not just the owner of the file.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return "its server cannot be identified";
    if (!trustedOwner(peer.uid))
        return "it is served by another user (uid " + std::to_string(peer.uid) + ")";
    return {};
}

// "dir/name" gives "name"; a path without a slash is returned whole. Used as the socket's port.
std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "DIR/" and "DIR" alike, without the slashes at the end ("/" stays).
std::string withoutTrailingSlashes(std::string path)
{
    // The size > 1 test keeps a lone "/" from being emptied; "DIR///" becomes "DIR".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A descriptor is a few short lines.
constexpr off_t kDescriptorLimit = 4096;

// The names a descriptor gives, into info; a descriptor that another user could have written
// (or replaced) is not read, as its socket would not be connected to either.
void readDescriptorInto(const std::string& descriptorPath, HidInterfaceInfo& info)
{
    // O_NOFOLLOW makes open fail on a symbolic link, and O_NONBLOCK keeps open from waiting on a
    // FIFO at that name. The fstat that follows then checks the file that was really opened.
    const int fd = ::open(descriptorPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st{};
    std::string text;
    // The text is read only for a regular file owned by the user or root and no larger than
    // kDescriptorLimit; otherwise text stays empty and info is left unchanged.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && trustedOwner(st.st_uid) &&
        st.st_size <= kDescriptorLimit) {
        text.resize(static_cast<std::size_t>(st.st_size));
        // A single read of st_size bytes: a short read keeps what arrived, and a failed read (n =
        // -1) leaves the text empty.
        const ssize_t n = ::read(fd, text.data(), text.size());
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    std::istringstream lines(text);
    // The value runs from the first '=' to the end of the line, so "product=A=B" gives "A=B".
    // Lines without '=' and unknown keys are skipped, and a repeated key keeps its last value.
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "serial")
            info.serial = value;
        else if (key == "manufacturer")
            info.manufacturer = value;
        else if (key == "product")
            info.product = value;
        else if (key == "release")
            info.release = static_cast<std::uint16_t>(std::strtoul(value.c_str(), nullptr, 16));
        else if (key == "interface")
            info.interfaceNumber = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
    }
}

// Owns one connected socket descriptor and closes it on destruction. It is shared by the handles
// of one path, and its broken flag tells open to connect anew.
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

    // Returns null when the path is empty, when it is too long for sun_path (a terminating zero
    // must still fit), when socket() or connect() fails, or when the peer is not the user or root.
    // Only the last case sets refusal.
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
        // Checked on the live connection, after connect, because the earlier path check describes
        // the file while this describes the process at the other end.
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
        // Gathers exactly 65 bytes over as many recv calls as the stream needs, for example 40
        // bytes and then 25. Each wait polls the socket and cancelFd together, with no timeout.
        std::size_t have = 0;
        while (have < report.size()) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                broken = true;
                return -1;
            }
            // Cancel is tested before data, so a pending cancel wins even when report bytes are
            // waiting. It returns -1 without marking the connection broken, so the shared
            // connection stays usable for writing.
            if (fds[1].revents)
                return -1;
            if (!fds[0].revents)
                continue;
            const ssize_t n = ::recv(fd, report.data() + have, report.size() - have, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // n == 0 means the server closed its end, which the link takes as a detach.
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
        // One deadline covers the whole report. For example, if 30 of 65 bytes go out and the wait
        // for room then takes 800 ms, 200 ms remain for the other 35.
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
            // Rounded up to whole milliseconds, so 0.3 ms left still polls for 1 ms instead of 0;
            // when no time is left the report stays unfinished.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
                break;
        }
        // An unfinished report marks the connection broken, so the next open connects anew rather
        // than reuse a stream left mid-report.
        if (sent < report.size())
            broken = true;
        return !broken;
    }

private:
    int fd;
    // Atomic because the reader and the writer threads set it while open reads it on another
    // thread.
    std::atomic<bool> broken{false};
};

// Serves as both the read and the write handle over a shared connection, and owns the eventfd that
// its reads also poll.
class SocketHandle : public HidHandle
{
public:
    SocketHandle(std::shared_ptr<SocketConnection> connection, int cancelFd)
        : connection(std::move(connection))
        , cancelFd(cancelFd)
    {
    }
    // Only the eventfd is closed here; the socket closes when the last holder releases the shared
    // connection.
    ~SocketHandle() override { ::close(cancelFd); }

    int readReport(Report& report) override { return connection->read(report, cancelFd); }

    void cancelRead() override
    {
        // A write to an eventfd must be exactly 8 bytes, hence a uint64_t. Each write adds to the
        // counter, which no read of the socket ever resets.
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
    // The path arrives without the "socket:" prefix (see makeSocketPlatform) and may name a single
    // socket or a folder.
    explicit SocketHidPlatform(std::string path)
        : path(std::move(path))
    {
    }

    std::vector<HidInterfaceInfo> enumerate() override
    {
        struct stat info{};
        // If nothing exists at path, no device is listed; a socket is listed as one device; a
        // folder has its sockets listed.
        if (::stat(path.c_str(), &info) != 0)
            return {};
        if (S_ISSOCK(info.st_mode))
            return {listed(path)};
        if (!S_ISDIR(info.st_mode))
            return {};
        const std::string folder = withoutTrailingSlashes(path);
        std::vector<std::string> sockets;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string at = folder + "/" + entry->d_name;
                struct stat st{};
                // Names starting with '.' are skipped, which also drops "." and "..". lstat keeps
                // symbolic links out, and only sockets count, so the ".device" files beside them
                // are never listed.
                if (entry->d_name[0] != '.' && ::lstat(at.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
                    sockets.push_back(at);
            }
            ::closedir(dir);
        }
        // Sorted so that the list keeps the same order from one poll to the next.
        std::sort(sockets.begin(), sockets.end());
        std::vector<HidInterfaceInfo> out;
        for (const std::string& at : sockets)
            out.push_back(listed(at));
        return out;
    }

    std::unique_ptr<HidHandle> openRead(const std::string& at) override { return open(at); }
    std::unique_ptr<HidHandle> openWrite(const std::string& at) override { return open(at); }

    std::string refusal() const override
    {
        std::lock_guard lock(mutex);
        return lastRefusal;
    }

private:
    // Builds one socket's entry from the socket hardware id, its path, its file name as the port,
    // and the names from its descriptor. The descriptor data is cached in descriptors, keyed by
    // the descriptor's path.
    HidInterfaceInfo listed(const std::string& at)
    {
        HidInterfaceInfo info{kSocketHardwareId, at};
        info.port = fileNameOf(at);
        // Read again only when it changed: the search lists every 10 ms.
        const std::string descriptor = at + kSocketDescriptorSuffix;
        struct stat st{};
        std::lock_guard lock(mutex);
        Descriptor& known = descriptors[descriptor];
        // With no descriptor the cache entry is reset, so the socket is listed with an empty
        // serial, interface -1 and release 0.
        if (::lstat(descriptor.c_str(), &st) != 0) {
            known = {};
        } else if (!known.present || st.st_ino != known.inode || st.st_size != known.size ||
                   st.st_mtim.tv_sec != known.changed.tv_sec ||
                   st.st_mtim.tv_nsec != known.changed.tv_nsec) {
            // The descriptor is read again when it has just appeared or when its inode, size or
            // modification time differ. A replacement by rename gets a new inode, so it is caught
            // even when its size and time are unchanged.
            known = {true, st.st_ino, st.st_size, st.st_mtim, {}};
            readDescriptorInto(descriptor, known.names);
        }
        info.serial = known.names.serial;
        info.manufacturer = known.names.manufacturer;
        info.product = known.names.product;
        info.release = known.names.release;
        info.interfaceNumber = known.names.interfaceNumber;
        return info;
    }

    // The socket itself, or one in the folder.
    bool served(const std::string& at) const
    {
        // Only paths enumerate could list are served. With path "/run/dev/", "/run/dev/a" is
        // served, while "/run/dev/x/a" (a slash after the folder) and "/run/devx" (no '/' at the
        // folder's end) are not.
        if (at == path)
            return true;
        const std::string folder = withoutTrailingSlashes(path);
        return at.size() > folder.size() + 1 && at.compare(0, folder.size(), folder) == 0 &&
               at[folder.size()] == '/' && at.find('/', folder.size() + 1) == std::string::npos;
    }

    // Told once on standard error each time the reason changes: the search retries every
    // 10 ms.
    void noteRefusal(const std::string& at, const std::string& reason)
    {
        std::lock_guard lock(mutex);
        // A repeated reason prints nothing. An empty reason, meaning a success, clears the stored
        // reason silently, so the next refusal is printed again.
        if (reason == lastRefusal)
            return;
        lastRefusal = reason;
        if (!reason.empty())
            std::fprintf(stderr, "refusing the device socket %s: %s\n", at.c_str(),
                         reason.c_str());
    }

    std::unique_ptr<HidHandle> open(const std::string& at)
    {
        if (!served(at))
            return nullptr;
        // Created before connecting, so a failure here leaves no connection to undo. Each handle
        // has its own eventfd, so cancelling the reader leaves the writer's handle untouched.
        const int cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (cancelFd < 0)
            return nullptr;
        std::shared_ptr<SocketConnection> connection;
        std::string refused;
        {
            // The second open joins the connection of the first; a broken one is replaced.
            std::lock_guard lock(mutex);
            // connections holds weak_ptrs, so a connection lives only while some handle holds it.
            // For a path not seen before, operator[] adds an empty entry, which lock() turns into
            // null.
            std::weak_ptr<SocketConnection>& current = connections[at];
            connection = current.lock();
            if (!connection || connection->isBroken()) {
                // The path and peer checks run only when a new connection is made; a second open
                // that joins an existing connection relies on the checks of the first.
                refused = unsafePathReason(at);
                connection = refused.empty() ? SocketConnection::connectTo(at, refused) : nullptr;
                current = connection;
            }
        }
        // Called after the lock's scope closes, because noteRefusal locks the same std::mutex,
        // which is not recursive.
        noteRefusal(at, connection ? std::string() : refused);
        if (!connection) {
            ::close(cancelFd);
            return nullptr;
        }
        return std::make_unique<SocketHandle>(std::move(connection), cancelFd);
    }

    // Caches a descriptor's identity (inode, size, modification time) and the names last read from
    // it; present is false when no descriptor was found.
    struct Descriptor
    {
        bool present = false;
        ino_t inode = 0;
        off_t size = 0;
        timespec changed{};
        HidInterfaceInfo names;
    };

    std::string path;
    // mutable so that the const refusal() can lock it. It guards connections, descriptors and
    // lastRefusal.
    mutable std::mutex mutex;
    std::map<std::string, std::weak_ptr<SocketConnection>> connections;
    std::map<std::string, Descriptor> descriptors;
    std::string lastRefusal;
};

} // namespace

std::shared_ptr<HidPlatform> makeSocketPlatform(std::string path)
{
    // "socket:/run/dev/" becomes "/run/dev/"; a path without the prefix is taken as it is.
    const std::string_view prefix = kSocketEndpointPrefix;
    if (path.starts_with(prefix))
        path.erase(0, prefix.size());
    return std::make_shared<SocketHidPlatform>(std::move(path));
}

std::string socketDescriptorText(const HidInterfaceInfo& names)
{
    // Removes line breaks and NUL from each value, so a name can neither end its line early nor
    // add a key: product "A\nserial=B" becomes "Aserial=B".
    const auto line = [](const char* key, std::string value) {
        std::erase_if(value, [](char c) { return c == '\n' || c == '\r' || c == '\0'; });
        return std::string(key) + "=" + value + "\n";
    };
    char release[8];
    // Written as four lower-case hex digits, "0100" for 0x0100, which readDescriptorInto parses
    // back in base 16.
    std::snprintf(release, sizeof release, "%04x", names.release);
    return line("serial", names.serial) + line("manufacturer", names.manufacturer) +
           line("product", names.product) + line("release", release) +
           line("interface", std::to_string(names.interfaceNumber));
}

bool writeSocketDescriptor(const std::string& socketPath, const HidInterfaceInfo& names)
{
    const std::string target = socketPath + kSocketDescriptorSuffix;
    // mkstemp replaces the XXXXXX with a unique name in the target's own folder, so the rename
    // stays on one file system and readers see either the old text or the new, never half of it.
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    const std::string text = socketDescriptorText(names);
    // mkstemp creates the file with mode 0600; 0644 lets clients running as other users read the
    // descriptor.
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH) == 0 &&
                         ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    // On any failure the temporary file is removed and the old descriptor is left as it was.
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void removeSocketDescriptor(const std::string& socketPath)
{
    ::unlink((socketPath + kSocketDescriptorSuffix).c_str());
}
