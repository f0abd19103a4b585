/*
 * Serves one simulated device on a UNIX stream socket and, once the host has logged in, switches
 * to the misbehaviour its mode selects. The constructor creates the listening socket, an eventfd
 * used as the stop signal, and the thread running serve. serve accepts connections and hands each
 * to serveConnection until one of them has turned. serveConnection relays whole reports between
 * the socket and a SimDevice session with a device-reader thread, a writer thread and its own
 * receive loop, which share a queue and the over flag; the destructor's eventfd write ends them
 * all.
 */
#include "HostileEndpoint.h"

#include "ConnectionInterface.h"
#include "SimDevice.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <random>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A text stream cut into whole slot frames, two to a data report.
class FrameReports
{
public:
    FrameReports(std::uint16_t slot, std::function<std::string()> more)
        : slot(slot), more(std::move(more))
    {
    }

    Report next()
    {
        // Bytes 1 and 2 are set here and the two frames start at byte 5, with byte 2 holding their
        // combined length. Text is pulled from more until a whole payload is pending, and the rest
        // waits for the next frame, so lines run across frames; the 8-bit frame counter wraps.
        Report report{};
        report[1] = 1;
        std::size_t length = 0;
        for (int i = 0; i < 2; ++i) {
            while (pending.size() < kSlotPayloadSize)
                pending += more();
            const SlotFrame frame = buildSlotFrame(
                counter++, slot, reinterpret_cast<const std::uint8_t*>(pending.data()),
                int(kSlotPayloadSize));
            pending.erase(0, kSlotPayloadSize);
            std::memcpy(report.data() + 5 + length, frame.data(), frame.size());
            length += frame.size();
        }
        report[2] = std::uint8_t(length);
        return report;
    }

private:
    std::uint16_t slot;
    std::function<std::string()> more;
    std::string pending;
    std::uint8_t counter = 0;
};

bool sendReport(int fd, const Report& report)
{
    std::size_t sent = 0;
    while (sent < report.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; a short send is
        // continued, and an error or zero return gives false.
        const ssize_t n = ::send(fd, report.data() + sent, report.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

} // namespace

HostileEndpoint::HostileEndpoint(Mode mode, std::string path) : mode(mode), path(std::move(path))
{
    SimOptions options;
    options.liveStatus = false;
    // Zero timing and live status off, so the device end adds no delay of its own.
    options.timing = SimTiming{std::chrono::microseconds(0), std::chrono::microseconds(0)};
    simDevice = std::make_shared<SimDevice>(options);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that does not fit sun_path leaves the endpoint not listening, with no thread started.
    if (this->path.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, this->path.data(), this->path.size());
    ::unlink(this->path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0) {
        ::close(fd);
        return;
    }
    listenFd = fd;
    stopFd = ::eventfd(0, EFD_CLOEXEC);
    // The thread starts only once both descriptors are set, since serve polls them.
    server = std::thread(&HostileEndpoint::serve, this);
}

HostileEndpoint::~HostileEndpoint()
{
    // The eventfd counter is never read back, so it stays readable and stops serve and any running
    // serveConnection alike.
    if (server.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopFd, &one, sizeof one);
        server.join();
    }
    if (listenFd >= 0)
        ::close(listenFd);
    if (stopFd >= 0)
        ::close(stopFd);
    ::unlink(path.c_str());
}

void HostileEndpoint::serve()
{
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // A poll error also ends the server.
        if (::poll(fds, 2, -1) < 0 || fds[1].revents)
            return;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            serveConnection(fd);
        if (turned)
            return; // one attachment is all a test needs
    }
}

// Three threads: the host's reports into the device (until told to stop reading), the
// device's reports into a queue, and one writer that sends that queue first and, once the host
// has logged in and asked for more, the misbehaviour in between, so that the device's own replies
// still get out in the flooding modes.
void HostileEndpoint::serveConnection(int fd)
{
    const std::uint64_t session = simDevice->newSession();
    std::atomic<bool> over{false};
    std::mutex queueMutex;
    std::condition_variable queued;
    std::deque<Report> fromDevice;

    std::thread deviceReader([&] {
        Report report{};
        while (simDevice->hostRead(session, report, over) > 0) {
            std::lock_guard lock(queueMutex);
            fromDevice.push_back(report);
            queued.notify_one();
        }
    });

    std::thread writer([&] {
        long long n = 0;
        FrameReports command(SimDevice::kCommandSlot, [] { return "0123456789ABCDEF"; });
        // n is captured by reference and counts flood reports, so every event line's text differs.
        FrameReports events(SimDevice::kEventSlot, [&n] {
            return "[2026-12-12 10:00:00] <SIM_A> (flood " + std::to_string(n) + ")\r\n";
        });
        std::mt19937 random(16);
        // Only StopsReading never floods. After the turn, device reports are still forwarded in
        // EventFlood, OversizedLength and ReportFlood, and dropped in StopsReading and
        // EndlessReply.
        const bool floods = mode != Mode::StopsReading;
        const bool deviceSpeaksAfter = mode != Mode::StopsReading && mode != Mode::EndlessReply;
        while (!over) {
            std::optional<Report> next;
            {
                std::unique_lock lock(queueMutex);
                // The 2 ms bound keeps a flooding writer sending even when nothing notifies it.
                queued.wait_for(lock, std::chrono::milliseconds(2),
                                [&] { return over || !fromDevice.empty() || (turned && floods); });
                if (!fromDevice.empty()) {
                    next = fromDevice.front();
                    fromDevice.pop_front();
                }
            }
            // A queued device report always goes out before a flood report, so the device's own
            // replies still get through in the flooding modes.
            if (next && (!turned || deviceSpeaksAfter)) {
                if (!sendReport(fd, *next))
                    break;
                continue;
            }
            if (!turned || !floods)
                continue;
            Report report{};
            switch (mode) {
            case Mode::EndlessReply:
                report = command.next();
                break;
            case Mode::EventFlood:
                report = events.next();
                break;
            case Mode::OversizedLength:
                report[1] = 1;
                // 61 + n % 195 cycles through 61 to 255, always past 60.
                report[2] = std::uint8_t(61 + n % 195);
                break;
            case Mode::ReportFlood:
                for (auto& byte : report)
                    byte = std::uint8_t(random());
                break;
            case Mode::StopsReading:
                break;
            }
            if (!sendReport(fd, report))
                break;
            flooded = ++n;
        }
    });

    Report report{};
    std::size_t have = 0;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // A device that stops reading only waits for the end.
        if (turned && mode == Mode::StopsReading)
            fds[0].events = 0;
        // The 20 ms bound rechecks turned, so StopsReading stops watching for input soon after the
        // turn; a stop signal, hang-up or error ends the loop.
        if (::poll(fds, 2, 20) < 0 || fds[1].revents || (fds[0].revents & (POLLHUP | POLLERR)))
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        // recv may return part of a report; have keeps the offset until the report is whole.
        const ssize_t n = ::recv(fd, report.data() + have, report.size() - have, 0);
        if (n <= 0)
            break;
        have += std::size_t(n);
        if (have == report.size()) {
            have = 0;
            // The turn comes with the host's first report after its login was answered.
            if (!turned && simDevice->loggedIn()) {
                turned = true;
                queued.notify_all();
            }
            // After the turn, EndlessReply and StopsReading pass no host reports to the device,
            // including the one that turned it.
            if (!turned || (mode != Mode::EndlessReply && mode != Mode::StopsReading))
                simDevice->hostWrite(session, report);
        }
    }
    // over and wakeReaders free the device reader from hostRead, the notify wakes the writer, and
    // shutdown makes a blocked send fail, so both joins return before the session is ended.
    over = true;
    simDevice->wakeReaders();
    queued.notify_all();
    ::shutdown(fd, SHUT_RDWR);
    deviceReader.join();
    writer.join();
    ::close(fd);
    simDevice->endSession(session);
}
