#pragma once
// HidPlatform over a local socket ("socket:PATH"): a UNIX stream socket that carries each
// report as exactly 65 bytes in both directions. Listed while a socket exists at PATH; the
// read and the write handle share one connection; the connection closing is a detach.
// "socket:DIR/" (or a PATH that is a folder) lists each socket in that folder as a device of
// its own, so that a host can be given several.
//
// The names of the device a socket serves are in a descriptor beside it, PATH + ".device"
// (written by its server, as a USB device carries its serial number): lines "serial=TEXT",
// "manufacturer=TEXT", "product=TEXT", "release=HEX" (bcdDevice) and "interface=N". A socket
// without one has no serial number. A socket's port is its file name, which stays the same
// for whichever server serves it there.

#include "HidPlatform.h"

#include <memory>
#include <string>

constexpr char kSocketEndpointPrefix[] = "socket:";
constexpr char kSocketHardwareId[] = "HID\\VID_04D8&PID_0054";

constexpr char kSocketDescriptorSuffix[] = ".device";

// path may carry the "socket:" prefix.
std::shared_ptr<HidPlatform> makeSocketPlatform(std::string path);

// The descriptor's text for a device's names (serial, manufacturer, product, release,
// interface); a line break in a name is left out.
std::string socketDescriptorText(const HidInterfaceInfo& names);
// Writes it beside the socket at socketPath, readable by all and written by its user only, and
// atomically (beside it, then renamed over it); false when it cannot be written.
bool writeSocketDescriptor(const std::string& socketPath, const HidInterfaceInfo& names);
void removeSocketDescriptor(const std::string& socketPath);
