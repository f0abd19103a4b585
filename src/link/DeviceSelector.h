#pragma once
// Which of the present communicators a link takes. Each present device is named by its USB
// serial number, its physical port and its path; a selector names one of them (or any), and a
// link attaches only to a device that a selector picks out alone: with two or more devices
// that match, it takes none of them and says which they are. Plain C++, below every face.

#include "HidPlatform.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the first hardware id of a communicator's interface holds, in any letter case.
inline constexpr char kHardwareIdPattern[] = "Vid_04d8&Pid_0054";

// A hardware id of the communicator (the first id of the interface; any letter case).
bool isCommunicator(const HidInterfaceInfo& info);

// The communicators among the present interfaces, one entry per device: the interfaces of one
// device (the same port) count once, by the lowest interface number. Ordered by port, then
// path, so that a list reads the same on every call.
std::vector<HidInterfaceInfo> communicators(const std::vector<HidInterfaceInfo>& interfaces);

// bcdDevice as the release is written: 0x0100 is "1.00".
std::string releaseText(std::uint16_t release);

struct DeviceSelector
{
    enum class By { Any, Serial, Port, Path };
    By by = By::Any;
    std::string value;

    static DeviceSelector serial(std::string s) { return {By::Serial, std::move(s)}; }
    static DeviceSelector port(std::string p) { return {By::Port, std::move(p)}; }
    static DeviceSelector path(std::string p) { return {By::Path, std::move(p)}; }

    // "serial=S", "port=P" or "path=P" (a value may be empty only for serial: a device without
    // a serial number); "" is any device. Nothing for any other text.
    static std::optional<DeviceSelector> parse(std::string_view text);
    // The form parse takes; "" for any device.
    std::string text() const;
    bool isAny() const { return by == By::Any; }
    bool matches(const HidInterfaceInfo& device) const;

    bool operator==(const DeviceSelector&) const = default;
};

// The devices of `present` that the selector matches.
std::vector<HidInterfaceInfo> matching(const std::vector<HidInterfaceInfo>& present,
                                       const DeviceSelector& selector);

// The shortest selector that picks `device` alone among `present` (which holds it): its serial
// number when no other present device has the same one, else its port when that is unique,
// else its path.
DeviceSelector selectorFor(const HidInterfaceInfo& device,
                           const std::vector<HidInterfaceInfo>& present);

// How a link chooses among the present communicators: those the selector matches; when that
// is one device, it; when several, the one `preferred` matches among them when it is exactly
// one (a choice the user made while several were present), else none of them.
struct DeviceChoiceRule
{
    DeviceSelector selector;
    DeviceSelector preferred; // Any: no preference
};

struct ChoiceResult
{
    std::optional<HidInterfaceInfo> chosen;
    std::vector<HidInterfaceInfo> candidates; // two or more when nothing was chosen for them
};

ChoiceResult chooseAmong(const std::vector<HidInterfaceInfo>& present,
                         const DeviceChoiceRule& rule);
