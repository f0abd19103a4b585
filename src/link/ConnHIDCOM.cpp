#include "ConnHIDCOM.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include <pthread.h>

namespace {

// A signal must not end the reader's wait early: a platform (hidapi among them) may take an
// interrupted wait for a failed read, which would be a detach. Signals meant for the process
// go to the other threads; faults raised by this thread itself stay deliverable.
void blockAsynchronousSignals()
{
    sigset_t set;
    sigfillset(&set);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&set, fault);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

constexpr std::chrono::milliseconds kPollInterval{10};
constexpr std::chrono::milliseconds kCancelInterval{10};

} // namespace

// ---- HID

HID::HID(std::shared_ptr<HidPlatform> platform, DeviceChoiceRule rule)
    : platform(std::move(platform)), choiceRule(std::move(rule))
{
}

HID::~HID() = default;

void HID::setRule(DeviceChoiceRule rule)
{
    std::lock_guard lock(ruleMutex);
    choiceRule = std::move(rule);
}

DeviceChoiceRule HID::rule() const
{
    std::lock_guard lock(ruleMutex);
    return choiceRule;
}

std::optional<HidInterfaceInfo> HID::attachedDevice() const
{
    std::lock_guard lock(ruleMutex);
    return attachedInfo;
}

bool HID::FindDevice()
{
    if (!platform)
        return false;
    ChoiceResult result = chooseAmong(communicators(platform->enumerate()), rule());
    noteSeveral(std::move(result.candidates));
    found = result.chosen;
    if (!found)
        return false;
    devicePath = found->path;
    return true;
}

// Told once per change of the list: the search runs every 10 ms.
void HID::noteSeveral(std::vector<HidInterfaceInfo> candidates)
{
    std::vector<std::string> paths;
    for (const HidInterfaceInfo& device : candidates)
        paths.push_back(device.path);
    if (paths == severalPaths)
        return;
    severalPaths = std::move(paths);
    if (onSeveral)
        onSeveral(candidates);
}

void HID::OpenDevice()
{
    if (!FindDevice())
        return;
    std::unique_ptr<HidHandle> reading = platform->openRead(devicePath);
    if (!reading)
        return;
    std::unique_ptr<HidHandle> writing = platform->openWrite(devicePath);
    if (!writing)
        return;
    {
        std::lock_guard names(ruleMutex);
        attachedInfo = found;
    }
    {
        std::lock_guard lock(handleMutex);
        readHandle = std::move(reading);
        writeHandle = std::move(writing);
        writeFailed = false;
        attached = true;
    }
    NotifyState(kStateAttached);
}

bool HID::WriteData(const std::uint8_t* bytes, int count)
{
    if (!attached || !bytes || count <= 0)
        return true;
    for (int offset = 0; offset < count; offset += static_cast<int>(kReportPayloadSize)) {
        const int n = std::min(static_cast<int>(kReportPayloadSize), count - offset);
        Report report{};
        report[1] = 1;
        report[2] = static_cast<std::uint8_t>(n);
        std::memcpy(report.data() + kReportPayloadOffset, bytes + offset,
                    static_cast<std::size_t>(n));
        std::lock_guard lock(handleMutex);
        // Checked again under the lock: the reader may have detached since.
        if (!attached || writeFailed || !writeHandle)
            break;
        if (!writeHandle->writeReport(report)) {
            // A device that does not take a report is gone: the reader ends its read and
            // detaches, and no later write waits on it again.
            writeFailed = true;
            if (readHandle)
                readHandle->cancelRead();
            break;
        }
    }
    return true;
}

void HID::NotifyState(const char* state)
{
    listeners.notify(state);
}

int HID::readReport(Report& report)
{
    // Only the reader thread replaces readHandle, so it may use it without the lock.
    if (!readHandle)
        return -1;
    const int n = readHandle->readReport(report);
    return n < 0 ? -1 : std::min(n, static_cast<int>(kReportSize));
}

void HID::cancelRead()
{
    std::lock_guard lock(handleMutex);
    if (readHandle)
        readHandle->cancelRead();
}

void HID::detach(bool notify)
{
    {
        std::lock_guard lock(handleMutex);
        attached = false;
    }
    // Not under the lock: a listener may write, and the hand-over may take a while.
    if (notify)
        NotifyState(kStateDetached);
    {
        std::lock_guard names(ruleMutex);
        attachedInfo.reset();
    }
    std::lock_guard lock(handleMutex);
    readHandle.reset();
    writeHandle.reset();
}

// ---- ConnHIDCOM

class ConnHIDCOM::HIDChangeStateEvent : public ChangeStateEvent
{
public:
    explicit HIDChangeStateEvent(ConnHIDCOM* owner)
        : owner(owner)
    {
    }
    void OnChangeState(const char* state) override { owner->NotifyState(state); }

private:
    ConnHIDCOM* owner;
};

ConnHIDCOM::ConnHIDCOM(std::shared_ptr<HidPlatform> platform, DeviceChoiceRule rule)
    : platform(std::move(platform)), rule(std::move(rule))
{
}

void ConnHIDCOM::setChoiceRule(DeviceChoiceRule newRule)
{
    std::lock_guard lock(ruleMutex);
    rule = newRule;
    if (hid)
        hid->setRule(std::move(newRule));
}

void ConnHIDCOM::reattach()
{
    if (hidActive && hid && hid->isAttached())
        hid->cancelRead();
}

std::optional<HidInterfaceInfo> ConnHIDCOM::attachedDevice() const
{
    return hidActive && hid ? hid->attachedDevice() : std::nullopt;
}

ConnHIDCOM::~ConnHIDCOM()
{
    Close();
}

bool ConnHIDCOM::IsOpen()
{
    return hidActive;
}

void ConnHIDCOM::Write(const std::uint8_t* bytes, int count)
{
    if (hidActive && hid)
        hid->WriteData(bytes, count);
}

void ConnHIDCOM::WriteText(std::string_view text)
{
    Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
}

bool ConnHIDCOM::Open()
{
    if (reader.joinable()) {
        if (!threadFinished)
            return true; // already running
        reader.join();
    }
    stopRequested = false;
    closeStarted = false;
    threadFinished = false;
    {
        std::lock_guard lock(ruleMutex);
        hid = std::make_unique<HID>(platform, rule);
    }
    hid->onSeveral = onSeveral;
    forwarder = std::make_unique<HIDChangeStateEvent>(this);
    hid->listeners.append(forwarder.get());
    hidActive = true;
    reader = std::thread(&ConnHIDCOM::ReaderThread, this);
    return true;
}

void ConnHIDCOM::Close()
{
    if (!reader.joinable())
        return;
    if (reader.get_id() == std::this_thread::get_id()) {
        // From a listener on the reader thread: it cannot wait for itself.
        closeStarted = true;
        stopRequested = true;
        return;
    }
    closeStarted = true; // no new open attempts from here on
    const auto attachedOrDone = [this] { return !hid->isAttached() || threadFinished; };
    while (!attachedOrDone()) {
        hid->cancelRead();
        std::unique_lock lock(wakeMutex);
        wake.wait_for(lock, kCancelInterval, [&] { return attachedOrDone(); });
    }
    {
        std::lock_guard lock(wakeMutex);
        stopRequested = true;
    }
    wake.notify_all();
    // An open attempt that was already under way may still attach: cancel until the end.
    while (!threadFinished) {
        if (hid->isAttached())
            hid->cancelRead();
        std::unique_lock lock(wakeMutex);
        wake.wait_for(lock, kCancelInterval, [this] { return threadFinished.load(); });
    }
    reader.join();
}

std::string ConnHIDCOM::GetName()
{
    return name;
}

bool ConnHIDCOM::IsAttached()
{
    return IsOpen() && hid && hid->isAttached();
}

void ConnHIDCOM::NotifyState(const char* state)
{
    stateListeners.notify(state);
}

bool ConnHIDCOM::waitForStop(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(wakeMutex);
    return wake.wait_for(lock, timeout, [this] { return stopRequested.load(); });
}

void ConnHIDCOM::ReaderThread()
{
    blockAsynchronousSignals();
    threadFinished = false;
    Report report{};
    while (!stopRequested) {
        if (hid->isAttached()) {
            report.fill(0); // a short read must not leave an old report's bytes behind
            const int n = hid->readReport(report);
            if (n < 0) {
                hid->detach(true);
                wake.notify_all();
                continue;
            }
            const int length = report[2];
            // Not a data report, an empty read, or a length that would run past what was read.
            if (n < 1 || report[1] != 1 || length > static_cast<int>(kReportPayloadSize)
                || static_cast<int>(kReportPayloadOffset) + length > n)
                continue;
            OnReceive(report.data() + kReportPayloadOffset, length);
        } else {
            if (waitForStop(kPollInterval))
                break;
            if (!closeStarted) {
                hid->OpenDevice();
                // A device attached again numbers its frames afresh, perhaps another way.
                if (hid->isAttached())
                    frameNumbering().restart();
            }
        }
    }
    hid->detach(false);
    hid->NotifyState(kStateDetached);
    hidActive = false;
    {
        std::lock_guard lock(wakeMutex);
        threadFinished = true;
    }
    wake.notify_all();
}
