#pragma once
// Which device the program talks to: an endpoint, "usb" (real devices through hidapi), "sim"
// (the built-in simulated device) or "socket:PATH" (a device end serving a local socket;
// "socket:DIR/" serves each socket of a folder as a device), and a selector among the devices
// it lists: "usb:serial=B0042", "usb:port=1-4.2", "usb:path=/dev/hidraw3", and the same after
// "sim" or "socket:PATH". Without a selector the one present device is taken, never one of
// several.

#include "DeviceSelector.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class HidPlatform;
class SimDevice;

struct DeviceChoice
{
    std::shared_ptr<HidPlatform> platform;
    std::shared_ptr<SimDevice> simDevice; // set for "sim" only
    QString endpoint;                     // "usb", "sim" or "socket:PATH", without a selector
    DeviceSelector selector;              // Any when the text named none
};

// What the built-in simulated device starts with: the demo configuration for people to look
// at (the window), or the empty device that scripts and tests build on (pragant-cli).
enum class SimStart { Empty, Demo };

// Nothing, with *error set, when the text names no device.
std::optional<DeviceChoice> chooseDevice(const QString& device, QString* error,
                                         SimStart sim = SimStart::Empty);

// The endpoint and the selector of a --device text; nothing for a text that is neither.
struct DeviceText
{
    QString endpoint;
    DeviceSelector selector;
};
std::optional<DeviceText> parseDeviceText(const QString& device);

// The communicators the platform lists now, one per device, in a stable order.
std::vector<HidInterfaceInfo> presentDevices(HidPlatform& platform);

// The --device text that picks `device` alone among `present`: "usb:serial=B0042".
QString deviceText(const QString& endpoint, const DeviceSelector& selector);
QString deviceTextFor(const QString& endpoint, const HidInterfaceInfo& device,
                      const std::vector<HidInterfaceInfo>& present);

// How a device is named to the installer, by serial number and port: "B0042 on port 1-4.2",
// "no serial number, port 1-4.2"; the path when it has neither.
QString deviceLabel(const HidInterfaceInfo& device);

inline constexpr char kDeviceOptionHelp[] =
    "usb (a device on USB, the default), sim (the built-in simulated device) or "
    "socket:PATH (a device served on a local socket, e.g. by bisora-sim --listen PATH; "
    "socket:DIR/ for each socket in a folder), each optionally followed by :serial=S, "
    ":port=P or :path=P to pick one of several devices (e.g. usb:serial=B0042, "
    "usb:port=1-4.2, usb:path=/dev/hidraw3)";
