/*
 * Turns a --device text into an endpoint and a selector, and builds the platform that reaches it:
 * hidapi for "usb", a simulated device for "sim", and a socket platform for any "socket:" path.
 * chooseDevice relies on parseDeviceText for all parsing and, when that fails, sets the error with
 * the option help. deviceText and deviceTextFor go the other way, and deviceLabel names a listed
 * device for people.
 */
#include "DeviceChoice.h"

#include "HidapiPlatform.h"
#include "SimDevice.h"
#include "SimHidPlatform.h"
#include "SocketHidPlatform.h"

namespace {

const QLatin1StringView kSocketPrefix("socket:");

// Where a selector starts in the text after the endpoint's name: the first ":serial=",
// ":port=" or ":path=" (a socket path may hold colons of its own).
qsizetype selectorStart(const QString& text, qsizetype from)
{
    qsizetype at = -1;
    for (const char* form : {":serial=", ":port=", ":path="}) {
        const qsizetype found = text.indexOf(QLatin1StringView(form), from);
        // The earliest of the three forms wins, so colons inside a path stay in the endpoint: in
        // "socket:/a:b:port=2" the search starts at 7, finds ":port=" at 11, and the endpoint is
        // "socket:/a:b".
        if (found >= 0 && (at < 0 || found < at))
            at = found;
    }
    return at;
}

} // namespace

std::optional<DeviceText> parseDeviceText(const QString& device)
{
    DeviceText parsed;
    QString selectorText;
    for (const char* name : {"usb", "sim"}) {
        const QLatin1StringView endpoint(name);
        if (device == endpoint) {
            parsed.endpoint = endpoint;
            return parsed;
        }
        // Neither name prefixes the other, so at most one matches; the text after its colon
        // becomes the selector text.
        if (device.startsWith(endpoint + QLatin1Char(':'))) {
            parsed.endpoint = endpoint;
            selectorText = device.mid(endpoint.size() + 1);
        }
    }
    if (parsed.endpoint.isEmpty() && device.startsWith(kSocketPrefix)) {
        const qsizetype at = selectorStart(device, kSocketPrefix.size());
        parsed.endpoint = at < 0 ? device : device.left(at);
        if (at >= 0)
            selectorText = device.mid(at + 1);
        // A bare "socket:" names no path and is refused.
        if (parsed.endpoint.size() == kSocketPrefix.size())
            return std::nullopt;
        // A socket path with no selector keeps the default Any selector.
        if (at < 0)
            return parsed;
    }
    if (parsed.endpoint.isEmpty())
        return std::nullopt;
    const std::optional<DeviceSelector> selector = DeviceSelector::parse(selectorText.toStdString());
    // A selector that was written out must pick a device, so one that parses to Any is refused
    // like a bad one.
    if (!selector || selector->isAny())
        return std::nullopt;
    parsed.selector = *selector;
    return parsed;
}

std::optional<DeviceChoice> chooseDevice(const QString& device, QString* error, SimStart sim)
{
    const std::optional<DeviceText> parsed = parseDeviceText(device);
    if (!parsed) {
        if (error)
            *error = QStringLiteral("Unknown device \"%1\": use %2")
                         .arg(device, QString::fromLatin1(kDeviceOptionHelp));
        return std::nullopt;
    }
    DeviceChoice choice;
    choice.endpoint = parsed->endpoint;
    choice.selector = parsed->selector;
    if (parsed->endpoint == QLatin1String("usb")) {
        choice.platform = makeHidapiPlatform();
    } else if (parsed->endpoint == QLatin1String("sim")) {
        SimOptions options;
        // The simulated device starts with the demo configuration only when the caller asks for
        // SimStart::Demo.
        options.demo = sim == SimStart::Demo;
        choice.simDevice = std::make_shared<SimDevice>(options);
        choice.platform = makeSimPlatform(choice.simDevice);
    } else {
        choice.platform = makeSocketPlatform(parsed->endpoint.toStdString());
    }
    return choice;
}

std::vector<HidInterfaceInfo> presentDevices(HidPlatform& platform)
{
    return communicators(platform.enumerate());
}

QString deviceText(const QString& endpoint, const DeviceSelector& selector)
{
    // An Any selector gives the bare endpoint, which parseDeviceText reads back with an Any
    // selector.
    if (selector.isAny())
        return endpoint;
    return endpoint + QLatin1Char(':') + QString::fromStdString(selector.text());
}

QString deviceTextFor(const QString& endpoint, const HidInterfaceInfo& device,
                      const std::vector<HidInterfaceInfo>& present)
{
    return deviceText(endpoint, selectorFor(device, present));
}

QString deviceLabel(const HidInterfaceInfo& device)
{
    const QString serial = QString::fromStdString(device.serial);
    const QString port = QString::fromStdString(device.port);
    // With a serial of "B0042" and a port of "1-4.2", the label is "B0042, port 1-4.2".
    if (serial.isEmpty() && port.isEmpty())
        return QString::fromStdString(device.path);
    if (port.isEmpty())
        return serial;
    if (serial.isEmpty())
        return QStringLiteral("port %1").arg(port);
    return QStringLiteral("%1, port %2").arg(serial, port);
}
