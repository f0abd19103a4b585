/*
 * Platform interface lists are narrowed here to communicators, one entry per physical device, in a
 * stable order. Selectors are parsed from and printed to their "serial=", "port=" and "path="
 * forms, and a device is matched against them. selectorFor finds the shortest selector that still
 * names one device alone. chooseAmong applies a DeviceChoiceRule, falling back to the preferred
 * selector, and either returns one device or reports all of the candidates.
 */
#include "DeviceSelector.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <tuple>

namespace {

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A platform may hand over a whole hardware-id list separated by zero bytes; only the first
// id counts.
std::string_view firstHardwareId(const std::string& ids)
{
    // When there is no zero byte, find returns npos and the whole string is kept.
    return std::string_view(ids).substr(0, ids.find('\0'));
}

bool sameDevice(const HidInterfaceInfo& a, const HidInterfaceInfo& b)
{
    // Interfaces with an empty port never count as the same device, so each of them stays a
    // separate entry.
    return !a.port.empty() && a.port == b.port;
}

// Interface numbers not known (-1) sort after the known ones.
unsigned interfaceOrder(int number)
{
    // -1 becomes the largest unsigned value: interfaces 0, 2 and -1 order as 0, 2, -1.
    return number < 0 ? ~0u : static_cast<unsigned>(number);
}

// parse tries these prefixes in this order and text prints them; Any has no entry, so its text is
// "".
constexpr struct
{
    DeviceSelector::By by;
    std::string_view name;
} kForms[] = {
    {DeviceSelector::By::Serial, "serial="},
    {DeviceSelector::By::Port, "port="},
    {DeviceSelector::By::Path, "path="},
};

} // namespace

bool isCommunicator(const HidInterfaceInfo& info)
{
    // The pattern is lowered once; both sides are lowered, so the substring test ignores letter
    // case.
    static const std::string pattern = lowerCase(kHardwareIdPattern);
    return !info.path.empty() &&
           lowerCase(firstHardwareId(info.hardwareId)).find(pattern) != std::string::npos;
}

std::vector<HidInterfaceInfo> communicators(const std::vector<HidInterfaceInfo>& interfaces)
{
    std::vector<HidInterfaceInfo> devices;
    for (const HidInterfaceInfo& info : interfaces) {
        if (!isCommunicator(info))
            continue;
        const auto same =
            std::find_if(devices.begin(), devices.end(),
                         [&](const HidInterfaceInfo& d) { return sameDevice(d, info); });
        if (same == devices.end())
            devices.push_back(info);
        else if (interfaceOrder(info.interfaceNumber) < interfaceOrder(same->interfaceNumber))
            *same = info;
    }
    std::stable_sort(devices.begin(), devices.end(),
                     [](const HidInterfaceInfo& a, const HidInterfaceInfo& b) {
                         return std::tie(a.port, a.path) < std::tie(b.port, b.path);
                     });
    return devices;
}

std::string releaseText(std::uint16_t release)
{
    char text[16];
    // The hex format prints the BCD nibbles as digits: 0x0112 gives "1.12" and 0x1234 gives
    // "12.34".
    std::snprintf(text, sizeof text, "%x.%02x", release >> 8, release & 0xff);
    return text;
}

std::optional<DeviceSelector> DeviceSelector::parse(std::string_view text)
{
    if (text.empty())
        return DeviceSelector{};
    for (const auto& form : kForms) {
        // Prefixes are matched case-sensitively; "Serial=x" is refused.
        if (!text.starts_with(form.name))
            continue;
        std::string value(text.substr(form.name.size()));
        // "serial=" gives a serial selector with an empty value, which matches devices without a
        // serial number; "port=" and "path=" with no value are refused.
        if (value.empty() && form.by != By::Serial)
            return std::nullopt;
        return DeviceSelector{form.by, std::move(value)};
    }
    return std::nullopt;
}

std::string DeviceSelector::text() const
{
    for (const auto& form : kForms)
        if (form.by == by)
            return std::string(form.name) + value;
    return {};
}

bool DeviceSelector::matches(const HidInterfaceInfo& device) const
{
    switch (by) {
    case By::Any:
        return true;
    case By::Serial:
        return device.serial == value;
    case By::Port:
        return device.port == value;
    case By::Path:
        return device.path == value;
    }
    // Reached only for a By value outside the enumerators.
    return false;
}

std::vector<HidInterfaceInfo> matching(const std::vector<HidInterfaceInfo>& present,
                                       const DeviceSelector& selector)
{
    std::vector<HidInterfaceInfo> out;
    for (const HidInterfaceInfo& device : present)
        if (selector.matches(device))
            out.push_back(device);
    return out;
}

DeviceSelector selectorFor(const HidInterfaceInfo& device,
                           const std::vector<HidInterfaceInfo>& present)
{
    const auto unique = [&](const DeviceSelector& selector) {
        // At most one rather than exactly one, because present holds the device itself. With two
        // devices sharing a serial number, the port is tried instead.
        return matching(present, selector).size() <= 1;
    };
    if (!device.serial.empty() && unique(DeviceSelector::serial(device.serial)))
        return DeviceSelector::serial(device.serial);
    if (!device.port.empty() && unique(DeviceSelector::port(device.port)))
        return DeviceSelector::port(device.port);
    return DeviceSelector::path(device.path);
}

ChoiceResult chooseAmong(const std::vector<HidInterfaceInfo>& present, const DeviceChoiceRule& rule)
{
    ChoiceResult result;
    std::vector<HidInterfaceInfo> candidates = matching(present, rule.selector);
    if (candidates.size() == 1) {
        result.chosen = candidates.front();
        return result;
    }
    // No matching device leaves both chosen and candidates empty.
    if (candidates.size() < 2)
        return result;
    // The preference is consulted only when two or more devices match. If it matches none or
    // several of them, every candidate is reported and none is chosen.
    if (!rule.preferred.isAny()) {
        const std::vector<HidInterfaceInfo> preferred = matching(candidates, rule.preferred);
        if (preferred.size() == 1) {
            result.chosen = preferred.front();
            return result;
        }
    }
    result.candidates = std::move(candidates);
    return result;
}
