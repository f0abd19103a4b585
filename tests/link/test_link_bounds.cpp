// What a device that stops taking reports, and a signal, can do to the link: a write that
// cannot complete fails within its bound and detaches the device; a signal to the reader
// thread is no detach.

#include "BoundedWriter.h"
#include "ConnHIDCOM.h"
#include "FakeHidPlatform.h"
#include "LinkCheck.h"
#include "Recorders.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sets its flag when the writer's thread lets go of what the write function holds.
struct ReleaseProbe
{
    explicit ReleaseProbe(std::atomic<bool>& released) : released(released) {}
    ~ReleaseProbe() { released = true; }
    std::atomic<bool>& released;
};

void boundedWriterGivesUpOnAStuckWrite()
{
    std::promise<void> unblock;
    std::shared_future<void> unblocked = unblock.get_future().share();
    std::atomic<int> calls{0};
    std::atomic<bool> released{false};
    auto probe = std::make_shared<ReleaseProbe>(released);
    auto writer = std::make_unique<BoundedWriter>([&, probe](const Report& report) {
        ++calls;
        if (report[1] == 0xEE) // the device stops taking reports
            unblocked.wait();
        return true;
    });
    probe.reset();

    Report good{}, stuck{};
    stuck[1] = 0xEE;
    CHECK(writer->write(good, 200ms));
    const auto start = Clock::now();
    CHECK(!writer->write(stuck, 100ms));
    const auto took = Clock::now() - start;
    CHECK(took >= 100ms && took < 600ms);
    // The device is gone: later writes fail at once, without another call.
    const auto again = Clock::now();
    CHECK(!writer->write(good, 200ms));
    CHECK(Clock::now() - again < 50ms);
    CHECK_EQ(calls.load(), 2);

    // Its owner goes without waiting for the stuck write ...
    const auto closing = Clock::now();
    writer.reset();
    CHECK(Clock::now() - closing < 50ms);
    CHECK(!released);
    // ... which releases what it holds on its own thread once the write returns.
    unblock.set_value();
    const auto deadline = Clock::now() + 5s;
    while (!released && Clock::now() < deadline)
        std::this_thread::yield();
    CHECK(released.load());
}

void failedWriteDetachesTheDevice()
{
    auto platform = std::make_shared<FakeHidPlatform>();
    platform->plug();
    RecordingListener listener;
    ConnHIDCOM connection(platform);
    connection.stateListeners.append(&listener);
    connection.Open();
    CHECK(listener.waitEvents(1));
    platform->setWriteFails(true);
    connection.WriteText("PROP => A?\r\n"); // one report, not taken
    CHECK(listener.waitEvents(2));
    platform->setWriteFails(false);
    CHECK(listener.waitEvents(3)); // still there: found and attached again
    connection.Close();
    const auto states = listener.states();
    CHECK(states.size() >= 3u);
    if (states.size() >= 3u)
        CHECK_EQ(std::vector<std::string>(states.begin(), states.begin() + 3),
                 (std::vector<std::string>{"Attached", "Detached", "Attached"}));
}

// A read handle that waits as hidapi's does: in poll(), taking any failure of the wait,
// EINTR included, for a failed read.
class PollingPlatform : public HidPlatform
{
public:
    PollingPlatform() { [[maybe_unused]] const int ok = ::pipe(data); }
    ~PollingPlatform() override
    {
        ::close(data[0]);
        ::close(data[1]);
    }

    std::vector<HidInterfaceInfo> enumerate() override { return {{kFakeId, kFakePath}}; }
    std::unique_ptr<HidHandle> openRead(const std::string&) override
    {
        return std::make_unique<Handle>(*this);
    }
    std::unique_ptr<HidHandle> openWrite(const std::string&) override
    {
        return std::make_unique<Handle>(*this);
    }

    int data[2] = {-1, -1};
    std::atomic<pthread_t> reader{};
    std::atomic<bool> reading{false};

private:
    class Handle : public HidHandle
    {
    public:
        explicit Handle(PollingPlatform& platform) : platform(platform) {}
        ~Handle() override { ::close(cancelFd); }
        int readReport(Report& report) override
        {
            platform.reader = pthread_self();
            platform.reading = true;
            pollfd fds[2] = {{platform.data[0], POLLIN, 0}, {cancelFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents)
                return -1;
            return int(::read(platform.data[0], report.data(), report.size()));
        }
        void cancelRead() override
        {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(cancelFd, &one, sizeof one);
        }
        bool writeReport(const Report&) override { return true; }

    private:
        PollingPlatform& platform;
        int cancelFd = ::eventfd(0, EFD_CLOEXEC);
    };
};

std::atomic<int> signalsHandled{0};
void countSignal(int)
{
    ++signalsHandled;
}

void signalToTheReaderIsNoDetach()
{
    struct sigaction action{};
    action.sa_handler = countSignal; // no SA_RESTART: an unblocked wait would end with EINTR
    sigemptyset(&action.sa_mask);
    struct sigaction previous{};
    sigaction(SIGUSR1, &action, &previous);

    auto platform = std::make_shared<PollingPlatform>();
    RecordingListener listener;
    RecordingConnection receiver;
    ConnHIDCOM connection(platform);
    connection.stateListeners.append(&listener);
    connection.receivers.append(&receiver);
    connection.Open();
    CHECK(listener.waitEvents(1));
    const auto deadline = Clock::now() + 5s;
    while (!platform->reading && Clock::now() < deadline)
        std::this_thread::yield();
    CHECK(platform->reading.load());
    for (int i = 0; i < 3; ++i)
        CHECK_EQ(pthread_kill(platform->reader.load(), SIGUSR1), 0);

    // The read goes on: a report that comes now is received on the same attachment.
    Report report{};
    report[1] = 1;
    report[2] = 2;
    report[5] = 'h';
    report[6] = 'i';
    CHECK_EQ(::write(platform->data[1], report.data(), report.size()), ssize_t(report.size()));
    CHECK(receiver.waitReceived(1));
    CHECK_EQ(receiver.receivedCopy(), (std::vector<Bytes>{Bytes{'h', 'i'}}));
    CHECK_EQ(listener.states(), (std::vector<std::string>{"Attached"}));
    connection.Close();
    // A signal blocked in the reader is never handled there.
    CHECK_EQ(signalsHandled.load(), 0);
    sigaction(SIGUSR1, &previous, nullptr);
}

} // namespace

int main()
{
    return linkcheck::runTests({
        {"boundedWriterGivesUpOnAStuckWrite", boundedWriterGivesUpOnAStuckWrite},
        {"failedWriteDetachesTheDevice", failedWriteDetachesTheDevice},
        {"signalToTheReaderIsNoDetach", signalToTheReaderIsNoDetach},
    });
}
