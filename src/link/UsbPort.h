#pragma once
// The physical USB port of a device, as the kernel names it in sysfs: "1-4.2" is bus 1, port 4
// of the root hub, port 2 of the hub behind it. It stays the same for whatever is plugged into
// that port, while the hidraw node is handed out anew at each plug.

#include <string>
#include <string_view>

// The port in a resolved sysfs device path: its last component of the form BUS-PORT[.PORT...]
// (a USB device), or the same followed by ":CONFIG.INTERFACE" (one of its interfaces), without
// the interface part. Empty when the path holds none (a device not on USB).
std::string usbPortInSysfsPath(std::string_view path);

// The port of a hidraw node ("/dev/hidraw3"), by way of sysfsRoot + "/class/hidraw/hidraw3/
// device"; empty when it cannot be told.
std::string usbPortOfHidraw(const std::string& devicePath, const std::string& sysfsRoot = "/sys");
