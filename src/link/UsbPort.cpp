/*
 * Finds the physical USB port of a hidraw node. It resolves the node's sysfs device link and scans
 * the resolved path's components, keeping the deepest one that names a USB device or one of its
 * interfaces. isUsbDeviceName and isInterfaceSuffix decide which components qualify.
 */
#include "UsbPort.h"

#include <climits>
#include <cstdlib>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "1-4.2": digits, "-", then digits separated by single dots.
bool isUsbDeviceName(std::string_view name)
{
    // A dash must follow one or more leading digits. After it, digitBefore makes each dot need a
    // digit before it and the name end in a digit, so "1-", "1-4." and "1-4..2" fail.
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < dash; ++i)
        if (!isDigit(name[i]))
            return false;
    bool digitBefore = false;
    for (std::size_t i = dash + 1; i < name.size(); ++i) {
        if (isDigit(name[i]))
            digitBefore = true;
        else if (name[i] == '.' && digitBefore)
            digitBefore = false;
        else
            return false;
    }
    return digitBefore;
}

// ":1.0": a configuration and an interface number.
bool isInterfaceSuffix(std::string_view suffix)
{
    // A colon, digits, one dot that is neither right after the colon nor last, then digits: ":1.0"
    // passes, while ":12." and ":a.0" fail.
    if (suffix.size() < 4 || suffix[0] != ':')
        return false;
    const std::size_t dot = suffix.find('.');
    if (dot == std::string_view::npos || dot < 2 || dot + 1 >= suffix.size())
        return false;
    for (std::size_t i = 1; i < suffix.size(); ++i)
        if (i != dot && !isDigit(suffix[i]))
            return false;
    return true;
}

} // namespace

std::string usbPortInSysfsPath(std::string_view path)
{
    std::string port;
    // Each component is cut at its first ':'. A later match overwrites port, so in
    // ".../usb1/1-4/1-4.2/1-4.2:1.0/0003:..." the result is "1-4.2", while "usb1" and "0003" have
    // no valid dash and are skipped.
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        const std::size_t colon = part.find(':');
        const std::string_view device = part.substr(0, colon);
        if (!isUsbDeviceName(device))
            continue;
        if (colon == std::string_view::npos || isInterfaceSuffix(part.substr(colon)))
            port = std::string(device);
    }
    return port;
}

std::string usbPortOfHidraw(const std::string& devicePath, const std::string& sysfsRoot)
{
    const std::size_t slash = devicePath.rfind('/');
    const std::string node = devicePath.substr(slash == std::string::npos ? 0 : slash + 1);
    if (node.rfind("hidraw", 0) != 0)
        return {};
    const std::string link = sysfsRoot + "/class/hidraw/" + node + "/device";
    char resolved[PATH_MAX];
    // realpath follows the device symlink to the full /sys/devices path, whose components hold the
    // port.
    if (!::realpath(link.c_str(), resolved))
        return {};
    return usbPortInSysfsPath(resolved);
}
