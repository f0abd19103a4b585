// The local socket endpoint, client side, against a tiny server in the test.

#include "ConnHIDCOM.h"
#include "LinkCheck.h"
#include "Recorders.h"
#include "SocketHidPlatform.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Creates a fresh directory from the template, because mkdtemp replaces the X's and makes the
// directory with mode 0700. If creation fails, it returns "/tmp". Each test ends with rmdir, which
// only succeeds once every file inside has been removed.
std::string tempDir()
{
    char name[] = "/tmp/pragant-link-XXXXXX";
    const char* dir = mkdtemp(name);
    return dir ? dir : "/tmp";
}

// Stands in for the device end as a Unix-domain stream listener. It holds at most one accepted
// client at a time. The destructor closes the client, then the listener, and then removes the
// socket file, so enumeration no longer finds the path.
class Server
{
public:
    explicit Server(const std::string& path)
        : path(path)
    {
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most size minus one bytes into the zeroed address leaves the last byte of
        // sun_path as the terminating zero.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::unlink(path.c_str());
        // A failure to bind or listen fails the test at once. The backlog of 4 lets a second
        // connect from the code under test wait in the queue, so accept() with a short timeout can
        // detect it.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener, 4) != 0)
            linkcheck::fail(__FILE__, __LINE__, "server could not listen");
    }
    ~Server()
    {
        dropClient();
        ::close(listener);
        ::unlink(path.c_str());
    }

    // Waits for one connection; false when none came in time.
    bool accept(std::chrono::milliseconds timeout = 5s)
    {
        // Polling the listener tells whether a connection is pending without blocking past the
        // timeout. Anything but exactly one ready descriptor, whether a timeout (0) or an error
        // (-1), counts as no connection.
        pollfd fd{listener, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(timeout.count())) != 1)
            return false;
        // An earlier client is closed before it is replaced, so each accept holds only the newest
        // connection.
        dropClient();
        client = ::accept(listener, nullptr, nullptr);
        return client >= 0;
    }
    void dropClient()
    {
        // Calling this twice does nothing the second time, because client is reset to -1 after the
        // close.
        if (client >= 0)
            ::close(client);
        client = -1;
    }
    void send(const std::uint8_t* bytes, std::size_t count)
    {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
        // The check then fails rather than the process ending. The whole count must go out in one
        // call.
        CHECK_EQ(::send(client, bytes, count, MSG_NOSIGNAL), static_cast<ssize_t>(count));
    }
    // Gathers up to count bytes over several recv calls, since a stream socket may hand a report
    // over in pieces. It stops early after 5 s without data, on an error, or at end of stream
    // (recv returns 0). The size of the result shows how much came, so an empty result means the
    // peer closed.
    Bytes receive(std::size_t count)
    {
        Bytes bytes(count);
        std::size_t have = 0;
        while (have < count) {
            pollfd fd{client, POLLIN, 0};
            if (::poll(&fd, 1, 5000) != 1)
                break;
            const ssize_t n = ::recv(client, bytes.data() + have, count - have, 0);
            if (n <= 0)
                break;
            have += static_cast<std::size_t>(n);
        }
        bytes.resize(have);
        return bytes;
    }

    std::string path;
    int listener = -1;
    int client = -1;
};

// Builds a report with 1 at offset 1, the payload length at offset 2 and the payload from offset
// 5, with every other byte zero. For example, "PING" gives report[2] == 4 and 'P','I','N','G' at
// offsets 5 to 8.
Report dataReport(const Bytes& payload)
{
    Report report{};
    report[1] = 1;
    report[2] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), report.begin() + 5);
    return report;
}

// A path is listed only while a listening socket exists there. A missing path or a regular file
// gives nothing. A live server gives one entry with the fixed hardware id and the bare path,
// without the "socket:" prefix used in the platform spec.
void enumerateFollowsTheSocketFile()
{
    const std::string dir = tempDir();
    const std::string path = dir + "/dev.sock";
    auto platform = makeSocketPlatform("socket:" + path);
    CHECK(platform->enumerate().empty());
    {
        // A regular file at the path must not count as a device.
        std::ofstream(path) << "not a socket";
        CHECK(platform->enumerate().empty());
        ::unlink(path.c_str());
    }
    {
        Server server(path);
        const std::vector<HidInterfaceInfo> found = platform->enumerate();
        CHECK_EQ(found.size(), 1u);
        if (!found.empty()) {
            CHECK_EQ(found[0].hardwareId, std::string("HID\\VID_04D8&PID_0054"));
            CHECK_EQ(found[0].path, path);
        }
        // HID finds the device through the same enumeration of this platform.
        HID hid(platform);
        CHECK(hid.FindDevice());
    }
    // ~Server has unlinked the socket, so neither enumeration nor opening finds a device.
    CHECK(platform->enumerate().empty());
    CHECK(!platform->openRead(path));
    ::rmdir(dir.c_str());
}

// A read handle and a write handle from one platform share a single connection. The server accepts
// once, and a second accept finds nothing within 100 ms.
void bothHandlesShareOneConnection()
{
    const std::string dir = tempDir();
    const std::string path = dir + "/dev.sock";
    Server server(path);
    auto platform = makeSocketPlatform(path);
    auto reading = platform->openRead(path);
    auto writing = platform->openWrite(path);
    CHECK(reading && writing);
    if (!reading || !writing)
        return;
    CHECK(server.accept());
    CHECK(!server.accept(100ms)); // no second connection

    const Report out = dataReport({'P', 'I', 'N', 'G'});
    CHECK(writing->writeReport(out));
    // The written report must reach the server byte for byte, all kReportSize of it.
    CHECK_EQ(server.receive(kReportSize), Bytes(out.begin(), out.end()));

    // A report split over two sends still arrives whole.
    const Report in = dataReport({'O', 'K'});
    // Splitting the report at 10 bytes forces readReport to assemble one report from more than one
    // piece.
    server.send(in.data(), 10);
    server.send(in.data() + 10, kReportSize - 10);
    Report got{};
    CHECK_EQ(reading->readReport(got), static_cast<int>(kReportSize));
    CHECK(got == in);

    // Closing both handles closes the connection: the server sees end of stream.
    reading.reset();
    writing.reset();
    CHECK(server.receive(1).empty());
    ::rmdir(dir.c_str());
}

void readIsCancellableAndEndOfStreamFails()
{
    const std::string dir = tempDir();
    const std::string path = dir + "/dev.sock";
    Server server(path);
    auto platform = makeSocketPlatform(path);
    auto reading = platform->openRead(path);
    CHECK(reading != nullptr);
    if (!reading)
        return;
    CHECK(server.accept());

    // The read runs on another thread so that the test can cancel it. The 50 ms timeout shows that
    // the read is really blocked.
    auto pending = std::async(std::launch::async, [&] {
        Report report{};
        return reading->readReport(report);
    });
    CHECK(pending.wait_for(50ms) == std::future_status::timeout); // really waiting
    // cancelRead, called from the test thread, must make the blocked read return -1 within 1 s.
    reading->cancelRead();
    CHECK(pending.wait_for(1s) == std::future_status::ready);
    CHECK_EQ(pending.get(), -1);

    reading.reset(); // the last handle: the connection closes, the next open connects anew
    auto again = platform->openRead(path);
    CHECK(again != nullptr);
    if (!again)
        return;
    CHECK(server.accept());
    // The server closes the new connection at once. The read must report this end of stream as -1.
    server.dropClient();
    Report report{};
    CHECK_EQ(again->readReport(report), -1);
    ::rmdir(dir.c_str());
}

// On Open, ConnHIDCOM connects and reports Attached, and it hands incoming report payloads to its
// receivers. When the server drops the client it reports Detached and connects again. The expected
// list shows Close adding two Detached entries after the reattach.
void connectionAttachesAndDetachesWithTheServer()
{
    const std::string dir = tempDir();
    const std::string path = dir + "/dev.sock";
    Server server(path);
    RecordingListener listener;
    RecordingConnection receiver;
    ConnHIDCOM connection(makeSocketPlatform("socket:" + path));
    connection.stateListeners.append(&listener);
    connection.receivers.append(&receiver);
    connection.Open();
    CHECK(server.accept());
    CHECK(listener.waitEvents(1));
    CHECK(!server.accept(100ms)); // read and write handle share the one connection

    const Report in = dataReport({'h', 'i'});
    server.send(in.data(), in.size());
    CHECK(receiver.waitReceived(1));
    // Receivers get only the payload 'h','i', delivered as one chunk, not the whole report.
    CHECK_EQ(receiver.receivedCopy(), (std::vector<Bytes>{Bytes{'h', 'i'}}));
    connection.WriteText("abc");
    const Bytes out = server.receive(kReportSize);
    CHECK_EQ(out.size(), kReportSize);
    if (out.size() == kReportSize)
        CHECK_EQ(Bytes(out.begin() + 2, out.begin() + 8), (Bytes{3, 0, 0, 'a', 'b', 'c'}));

    server.dropClient(); // the device end goes away
    CHECK(listener.waitEvents(2));
    CHECK(server.accept()); // and the search connects again
    CHECK(listener.waitEvents(3));
    connection.Close();
    CHECK_EQ(listener.states(),
             (std::vector<std::string>{"Attached", "Detached", "Attached", "Detached", "Detached"}));
    ::rmdir(dir.c_str());
}

// A device end that keeps the connection but reads nothing: the socket fills, the write that
// no longer fits fails within its bound, and the device counts as gone.
void writeToAPeerThatStopsReadingFailsWithinItsBound()
{
    const std::string dir = tempDir();
    const std::string path = dir + "/dev.sock";
    Server server(path);
    RecordingListener listener;
    ConnHIDCOM connection(makeSocketPlatform(path));
    connection.stateListeners.append(&listener);
    connection.Open();
    CHECK(server.accept());
    CHECK(listener.waitEvents(1));

    // Each report carries a full payload, so the socket buffer fills in the fewest writes.
    const std::string text(kReportPayloadSize, 'x');
    auto slowest = std::chrono::steady_clock::duration::zero();
    int writes = 0;
    const auto start = std::chrono::steady_clock::now();
    // The loop stops once the listener holds a second state, or after 100000 writes, so that it
    // ends even if no detach comes.
    while (listener.states().size() < 2 && writes < 100000) {
        const auto before = std::chrono::steady_clock::now();
        connection.WriteText(text);
        slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
        ++writes;
    }
    CHECK(listener.waitEvents(2, 2s));
    const auto total = std::chrono::steady_clock::now() - start;
    std::printf("  %d reports until the detach in %lld ms; slowest write %lld ms\n", writes,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(total).count()),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
    // The slowest write must reach kReportWriteBound, showing it waited on a full socket. It must
    // also stay under the bound plus 500 ms, showing it did not hang.
    CHECK(slowest < kReportWriteBound + 500ms);
    CHECK(slowest >= kReportWriteBound); // the socket really filled: the bound was what ended it
    connection.Close();
    const auto states = listener.states();
    CHECK(states.size() >= 2u && states[1] == "Detached");
    ::rmdir(dir.c_str());
}

// Paths another user could have planted or replaced are refused before connecting, with the
// reason; a socket in a folder that is the user's own, or sticky, is used.
void socketPathsOthersControlAreRefused()
{
    // Root is needed only for the row that hands the socket file to another owner.
    const bool root = ::geteuid() == 0;
    struct Row
    {
        const char* name;
        mode_t folderMode;
        bool symlink;
        bool otherOwner;     // root only: the socket file handed to another user
        const char* refusal; // nullptr: connects
    };
    // Each row sets the folder mode and may add a symbolic link or a change of owner. It gives the
    // expected substring of the refusal text, or nullptr when the open must connect.
    const Row rows[] = {
        {"own folder", 0700, false, false, nullptr},
        {"shared sticky folder", 01777, false, false, nullptr},
        {"folder others may write", 0777, false, false, "may be written by other users"},
        {"folder its group may write", 0770, false, false, "may be written by other users"},
        {"symbolic link", 0700, true, false, "symbolic link"},
        {"socket of another user", 01777, false, true, "belongs to another user"},
    };
    for (const Row& row : rows) {
        if (row.otherOwner && !root) {
            std::printf("  SKIP %s: needs root to hand the socket to another user\n", row.name);
            continue;
        }
        // Names the row in any failure message.
        linkcheck::currentCase() = row.name;
        const std::string dir = tempDir();
        ::chmod(dir.c_str(), row.folderMode);
        const std::string real = dir + "/real.sock";
        // In the symlink row, the platform is given link.sock, which points at the real socket.
        const std::string path = row.symlink ? dir + "/link.sock" : real;
        Server server(real);
        if (row.symlink)
            CHECK_EQ(::symlink(real.c_str(), path.c_str()), 0);
        // The chown changes only the file's owner to uid and gid 65534. The listening server is
        // still this process.
        if (row.otherOwner)
            CHECK_EQ(::chown(real.c_str(), 65534, 65534), 0);
        auto platform = makeSocketPlatform(path);
        auto handle = platform->openRead(path);
        // A refused open must leave its reason in refusal(). The server must see no connection
        // within 50 ms.
        if (row.refusal) {
            CHECK(!handle);
            CHECK(platform->refusal().find(row.refusal) != std::string::npos);
            CHECK(!server.accept(50ms)); // nothing was sent there
        } else {
            CHECK(handle != nullptr);
            // A successful open leaves refusal() empty.
            CHECK_EQ(platform->refusal(), std::string());
            CHECK(server.accept());
        }
        handle.reset();
        ::unlink(path.c_str());
        ::unlink(real.c_str());
        ::chmod(dir.c_str(), 0700);
        ::rmdir(dir.c_str());
    }
}

// A server run by another user, behind a socket file that root made: the peer's credentials
// give it away after connecting, and nothing is sent.
void serverOfAnotherUserIsRefused()
{
    if (::geteuid() != 0) {
        std::printf("  SKIP serverOfAnotherUserIsRefused: needs root to act as a second user\n");
        return;
    }
    const std::string dir = tempDir();
    const std::string path = dir + "/dev.sock";
    // The child writes to ready once its socket listens. The child blocks on hold until the parent
    // closes its write end, at which point read returns 0.
    int ready[2], hold[2];
    CHECK(::pipe(ready) == 0 && ::pipe(hold) == 0);
    const pid_t child = ::fork();
    // The child binds while still root, then sets the group ids before the user ids, since after
    // giving up root it could no longer change its group. Any failing step exits with status 1.
    if (child == 0) {
        ::close(hold[1]);
        ::close(ready[0]);
        // Bound as root, so the file is root's; listening as nobody, so the peer is nobody.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0 ||
            ::listen(fd, 1) != 0)
            ::_exit(1);
        const char one = 1;
        // One byte on ready tells the parent the socket is listening.
        [[maybe_unused]] ssize_t n = ::write(ready[1], &one, 1);
        char byte;
        n = ::read(hold[0], &byte, 1); // until the test is done
        ::_exit(0);
    }
    ::close(hold[0]);
    char byte = 0;
    // The parent waits for the child's byte before trying to connect.
    CHECK_EQ(::read(ready[0], &byte, 1), ssize_t(1));
    auto platform = makeSocketPlatform(path);
    // The open connects, then reads the peer's credentials and refuses. The refusal text names uid
    // 65534.
    CHECK(!platform->openRead(path));
    CHECK(platform->refusal().find("served by another user (uid 65534)") != std::string::npos);
    ::close(hold[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child exits with status 0 only if every step of its setup succeeded and it was released
    // through hold.
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
}

} // namespace

int main()
{
    return linkcheck::runTests({
        {"enumerateFollowsTheSocketFile", enumerateFollowsTheSocketFile},
        {"bothHandlesShareOneConnection", bothHandlesShareOneConnection},
        {"readIsCancellableAndEndOfStreamFails", readIsCancellableAndEndOfStreamFails},
        {"connectionAttachesAndDetachesWithTheServer", connectionAttachesAndDetachesWithTheServer},
        {"writeToAPeerThatStopsReadingFailsWithinItsBound",
         writeToAPeerThatStopsReadingFailsWithinItsBound},
        {"socketPathsOthersControlAreRefused", socketPathsOthersControlAreRefused},
        {"serverOfAnotherUserIsRefused", serverOfAnotherUserIsRefused},
    });
}
