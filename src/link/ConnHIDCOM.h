#pragma once
// The physical connection over USB HID: HID moves bytes in 65-byte reports; ConnHIDCOM runs
// the reader thread that finds the device, reads its reports, notices its removal and looks
// for it again.

#include "ConnectionInterface.h"
#include "DeviceSelector.h"
#include "HidPlatform.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

constexpr std::size_t kReportPayloadSize = 60;
constexpr std::size_t kReportPayloadOffset = 5;
inline constexpr char kStateAttached[] = "Attached";
inline constexpr char kStateDetached[] = "Detached";

// The communicators that a choice rule could not choose among (two or more), or none once that
// is over; called on the reader thread each time that list changes.
using SeveralDevicesHandler = std::function<void(const std::vector<HidInterfaceInfo>&)>;

class HID
{
public:
    explicit HID(std::shared_ptr<HidPlatform> platform, DeviceChoiceRule rule = {});
    ~HID();
    HID(const HID&) = delete;
    HID& operator=(const HID&) = delete;

    std::string devicePath;
    OnChangeStateList listeners;
    SeveralDevicesHandler onSeveral; // set before the reader starts

    // True when the rule picks one present communicator: its path is then in devicePath.
    // With several to choose among, none is taken and onSeveral hears of them.
    bool FindDevice();
    void OpenDevice();
    // Any thread; the next search follows it.
    void setRule(DeviceChoiceRule rule);
    DeviceChoiceRule rule() const;
    // Any thread: the device of the present attachment, as it was listed when it was found.
    std::optional<HidInterfaceInfo> attachedDevice() const;
    bool WriteData(const std::uint8_t* bytes, int count);
    void NotifyState(const char* state);

    // Reader thread only: one input report into report; -1 when the read failed or was
    // cancelled, else the number of bytes read.
    int readReport(Report& report);
    // Any thread: ends the pending (or next) read.
    void cancelRead();
    // Reader thread: clears attached, notifies "Detached" when notify is set, releases both
    // handles. Never overlaps a report write.
    void detach(bool notify);

    bool isAttached() const { return attached.load(); }

private:
    void noteSeveral(std::vector<HidInterfaceInfo> candidates);

    std::shared_ptr<HidPlatform> platform;
    mutable std::mutex ruleMutex; // around rule and attachedInfo
    DeviceChoiceRule choiceRule;
    std::optional<HidInterfaceInfo> found;        // reader thread: what FindDevice chose
    std::optional<HidInterfaceInfo> attachedInfo; // under ruleMutex
    std::vector<std::string> severalPaths;        // reader thread: the last list told
    std::atomic<bool> attached{false};
    bool writeFailed = false; // under handleMutex: a report write failed since the attach
    std::mutex handleMutex; // around each report write, the cancel and the handles' release
    std::unique_ptr<HidHandle> readHandle;
    std::unique_ptr<HidHandle> writeHandle;
};

class ConnHIDCOM : public Connection
{
public:
    explicit ConnHIDCOM(std::shared_ptr<HidPlatform> platform, DeviceChoiceRule rule = {});
    ~ConnHIDCOM() override;

    OnChangeStateList stateListeners;
    // Told, on the reader thread, of the communicators the rule cannot choose among; set
    // before Open.
    SeveralDevicesHandler onSeveral;

    // Any thread: which device the search takes from now on. An attachment stays until it
    // ends, or until reattach().
    void setChoiceRule(DeviceChoiceRule rule);
    // Any thread: ends the present attachment (a detach), so that the search chooses again.
    void reattach();
    // Any thread: the device of the present attachment; nothing while detached.
    std::optional<HidInterfaceInfo> attachedDevice() const;

    bool IsOpen() override;
    void Write(const std::uint8_t* bytes, int count) override;
    void WriteText(std::string_view text) override;
    bool Open() override;
    void Close() override;
    std::string GetName() override;
    bool IsAttached();

    void NotifyState(const char* state);

private:
    class HIDChangeStateEvent;
    void ReaderThread();
    bool waitForStop(std::chrono::milliseconds timeout);

    std::string name = "HID";
    std::shared_ptr<HidPlatform> platform;
    mutable std::mutex ruleMutex; // around rule
    DeviceChoiceRule rule;
    // Created by Open; kept until the next Open or destruction so that a writer never sees it
    // vanish. hidActive marks it as "existing" in the sense of IsOpen.
    std::unique_ptr<HID> hid;
    std::unique_ptr<HIDChangeStateEvent> forwarder;
    std::atomic<bool> hidActive{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> closeStarted{false};
    std::atomic<bool> threadFinished{false};
    std::mutex wakeMutex;
    std::condition_variable wake; // ends the search pause and Close's waits early
    std::thread reader;
};
