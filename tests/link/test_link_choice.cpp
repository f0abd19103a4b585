// Several communicators: how each is named (serial number, port, path), which one a selector
// picks, and a link that never attaches to one of several. Also the USB port from sysfs and
// the socket endpoint's folder of devices.

#include "ConnHIDCOM.h"
#include "DeviceSelector.h"
#include "FakeHidPlatform.h"
#include "LinkCheck.h"
#include "Recorders.h"
#include "SocketHidPlatform.h"
#include "UsbPort.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Names = std::vector<std::string>;

constexpr char kId[] = "HID\\VID_04D8&PID_0054&MI_00";

// Builds a communicator entry with the shared kId. The entries differ only in path, serial number,
// USB port and interface number, which defaults to 0, the first interface.
HidInterfaceInfo device(const std::string& path, const std::string& serial, const std::string& port,
                        int interfaceNumber = 0)
{
    HidInterfaceInfo info{kId, path};
    info.serial = serial;
    info.port = port;
    info.interfaceNumber = interfaceNumber;
    return info;
}

// Keeps the input order, so the checks compare both which devices came back and the order they
// came in.
Names paths(const std::vector<HidInterfaceInfo>& devices)
{
    Names out;
    for (const HidInterfaceInfo& d : devices)
        out.push_back(d.path);
    return out;
}

// An empty text selects any device. "serial=" is valid and matches a device without a serial
// number, but an empty port or path is rejected. The key is case-sensitive, and only the first '='
// splits key from value, so "serial=a=b" has the value "a=b".
void selectorTexts()
{
    // For invalid rows the by and value columns are never read, because the loop moves on once
    // parse has failed.
    const struct
    {
        const char* text;
        bool valid;
        DeviceSelector::By by;
        const char* value;
    } rows[] = {
        {"", true, DeviceSelector::By::Any, ""},
        {"serial=B0042", true, DeviceSelector::By::Serial, "B0042"},
        {"serial=", true, DeviceSelector::By::Serial, ""}, // a device without a serial number
        {"port=1-4.2", true, DeviceSelector::By::Port, "1-4.2"},
        {"path=/dev/hidraw3", true, DeviceSelector::By::Path, "/dev/hidraw3"},
        {"serial=a=b", true, DeviceSelector::By::Serial, "a=b"},
        {"port=", false, DeviceSelector::By::Any, ""},
        {"path=", false, DeviceSelector::By::Any, ""},
        {"Serial=B0042", false, DeviceSelector::By::Any, ""},
        {"B0042", false, DeviceSelector::By::Any, ""},
        {"bus=1", false, DeviceSelector::By::Any, ""},
    };
    for (const auto& row : rows) {
        linkcheck::Row r(row.text);
        const auto parsed = DeviceSelector::parse(row.text);
        CHECK_EQ(parsed.has_value(), row.valid);
        if (!parsed)
            continue;
        CHECK_EQ(parsed->by, row.by);
        CHECK_EQ(parsed->value, std::string(row.value));
        // A parsed selector must print back as exactly the text it came from, so a stored selector
        // survives a save and load unchanged.
        CHECK_EQ(parsed->text(), std::string(row.text)); // the same text back
    }
}

// The keyboard's id is not the communicator's, so it is left out. The two B2 entries share port
// 1-4.3 and count as one device, kept as interface 0 at /dev/hidraw4. Entries with no port each
// stay a device of their own, and the entry with no path is dropped.
void communicatorsAreOnePerDevice()
{
    HidInterfaceInfo keyboard{"HID\\VID_046D&PID_C077", "/dev/hidraw0"};
    keyboard.port = "1-1";
    const std::vector<HidInterfaceInfo> present = {
        keyboard,
        device("/dev/hidraw5", "B2", "1-4.3", 1),
        device("/dev/hidraw4", "B2", "1-4.3", 0), // the same device's first interface
        device("/dev/hidraw2", "B1", "1-4.2"),
        device("/dev/hidraw9", "", ""), // no port known: a device of its own
        device("/dev/hidraw8", "", ""),
        {kId, ""}, // no path: cannot be opened
    };
    const auto devices = communicators(present);
    CHECK_EQ(paths(devices),
             (Names{"/dev/hidraw8", "/dev/hidraw9", "/dev/hidraw2", "/dev/hidraw4"}));
    // The release is printed as the high byte's two hex digits, a dot, then the low byte's two. So
    // 0x1234 gives "12.34", and 0x0100 gives "1.00" with no leading zero.
    CHECK_EQ(releaseText(0x0100), std::string("1.00"));
    CHECK_EQ(releaseText(0x1234), std::string("12.34"));
}

// A unique serial number names a device. Where the serial is shared ("SAME") or empty, the port is
// used, and with no port either, the path is used. Each selector must then match that one device
// and no other in the list.
void selectorForPicksTheShortestUniqueName()
{
    const std::vector<HidInterfaceInfo> present = {
        device("/dev/hidraw1", "B0042", "1-4.1"), device("/dev/hidraw2", "SAME", "1-4.2"),
        device("/dev/hidraw3", "SAME", "1-4.3"),  device("/dev/hidraw4", "", "1-4.4"),
        device("/dev/hidraw5", "", ""),           device("/dev/hidraw6", "", ""),
    };
    const char* expected[] = {"serial=B0042", "port=1-4.2",        "port=1-4.3",
                              "port=1-4.4",   "path=/dev/hidraw5", "path=/dev/hidraw6"};
    for (std::size_t i = 0; i < present.size(); ++i) {
        linkcheck::Row r(present[i].path);
        const DeviceSelector selector = selectorFor(present[i], present);
        CHECK_EQ(selector.text(), std::string(expected[i]));
        CHECK_EQ(paths(matching(present, selector)), Names{present[i].path});
    }
}

// The rule's first part is a required selector and the second a preference. With no rule, exactly
// one device present is taken; two or more give no choice and list them all as candidates. A
// required selector that matches nothing waits with no candidates, and one that matches two lists
// both. A missing preferred device falls back to the no-rule case.
void chooseAmongNeverGuesses()
{
    const auto a = device("/a", "A", "1-1");
    const auto b = device("/b", "B", "1-2");
    const auto c = device("/c", "", "1-3");
    const struct
    {
        const char* name;
        std::vector<HidInterfaceInfo> present;
        DeviceChoiceRule rule;
        std::string chosen;
        Names candidates;
    } rows[] = {
        {"nothing present", {}, {}, "", {}},
        {"the one present", {a}, {}, "/a", {}},
        {"two present: none", {a, b}, {}, "", {"/a", "/b"}},
        {"three present: none", {a, b, c}, {}, "", {"/a", "/b", "/c"}},
        {"the selected one of two", {a, b}, {DeviceSelector::serial("B"), {}}, "/b", {}},
        {"selected by port", {a, b, c}, {DeviceSelector::port("1-3"), {}}, "/c", {}},
        {"selected by path", {a, b}, {DeviceSelector::path("/a"), {}}, "/a", {}},
        {"selected, not present: waits", {a, b}, {DeviceSelector::serial("Z"), {}}, "", {}},
        {"selected, not alone",
         {a, device("/a2", "A", "2-1")},
         {DeviceSelector::serial("A"), {}},
         "",
         {"/a", "/a2"}},
        {"the preferred one of several", {a, b, c}, {{}, DeviceSelector::serial("B")}, "/b", {}},
        {"preferred, gone: none of several",
         {a, c},
         {{}, DeviceSelector::serial("B")},
         "",
         {"/a", "/c"}},
        {"preferred, gone: the one left", {a}, {{}, DeviceSelector::serial("B")}, "/a", {}},
    };
    for (const auto& row : rows) {
        linkcheck::Row r(row.name);
        const ChoiceResult result = chooseAmong(row.present, row.rule);
        CHECK_EQ(result.chosen ? result.chosen->path : std::string(), row.chosen);
        CHECK_EQ(paths(result.candidates), row.candidates);
    }
}

// Each expected port is the deepest bus-port segment of the path, such as "2-10.4.1", whatever
// follows it. A virtual (Bluetooth) device, segments such as "1-" with no port number, and an
// empty path all give an empty port.
void portFromSysfsPaths()
{
    const struct
    {
        const char* path;
        const char* port;
    } rows[] = {
        {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4.2/1-4.2:1.0/0003:04D8:0054.0007/"
         "hidraw/hidraw3",
         "1-4.2"},
        {"/sys/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1:1.0/0003:04D8:0054.0001", "3-1"},
        {"/sys/devices/platform/soc/usb2/2-10.4.1/2-10.4.1:1.2/x", "2-10.4.1"},
        {"/sys/devices/virtual/misc/uhid/0005:046D:B023.0002/hidraw/hidraw1", ""}, // Bluetooth
        {"/sys/devices/pci0000:00/1-/1-.2/-4", ""},
        {"", ""},
    };
    for (const auto& row : rows) {
        linkcheck::Row r(row.path);
        CHECK_EQ(usbPortInSysfsPath(row.path), std::string(row.port));
    }
}

// mkdtemp fills in the trailing XXXXXX in place. A failure returns an empty string, which each
// caller checks.
std::string makeTempDir()
{
    char name[] = "/tmp/pragant-link-XXXXXX";
    const char* made = ::mkdtemp(name);
    return made ? std::string(made) : std::string();
}

// Builds a small sysfs copy under root, where class/hidraw/hidraw3/device links to a USB interface
// directory on port 1-4.2. The port is found through the node's name in that class folder, so an
// unknown node or a non-hidraw device gives an empty port.
void portOfAHidrawNode()
{
    const std::string root = makeTempDir();
    CHECK(!root.empty());
    const std::string device =
        root + "/devices/pci0000:00/usb1/1-4/1-4.2/1-4.2:1.0/0003:04D8:0054.0007";
    CHECK_EQ(std::system(("mkdir -p '" + device + "' '" + root + "/class/hidraw/hidraw3'").c_str()),
             0);
    CHECK_EQ(::symlink(device.c_str(), (root + "/class/hidraw/hidraw3/device").c_str()), 0);
    CHECK_EQ(usbPortOfHidraw("/dev/hidraw3", root), std::string("1-4.2"));
    CHECK_EQ(usbPortOfHidraw("/dev/hidraw4", root), std::string()); // no such node
    CHECK_EQ(usbPortOfHidraw("/dev/sda", root), std::string());
    CHECK_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
}

// Records each list the connection's onSeveral callback passes, under a mutex, because the
// callback runs on the link's own thread.
class SeveralRecorder
{
public:
    void heard(const std::vector<HidInterfaceInfo>& devices)
    {
        {
            std::lock_guard lock(mutex);
            told.push_back(paths(devices));
        }
        // Notifies after the lock scope has closed, so a woken waiter can take the mutex at once.
        changed.notify_all();
    }
    // Returns false if fewer than count lists arrive within five seconds.
    bool wait(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5),
                                [&] { return told.size() >= count; });
    }
    std::vector<Names> copy()
    {
        std::lock_guard lock(mutex);
        return told;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Names> told;
};

// With two communicators and no rule, the link opens nothing and reports the pair through
// onSeveral. It goes on enumerating, but reports the same pair only once.
void linkNeverAttachesToOneOfSeveral()
{
    auto platform = std::make_shared<FakeHidPlatform>();
    const auto a = device("/a", "A", "1-1");
    const auto b = device("/b", "B", "1-2");
    platform->setInterfaces({a, b});
    SeveralRecorder several;
    RecordingListener listener;
    ConnHIDCOM connection(platform);
    connection.onSeveral = [&](const std::vector<HidInterfaceInfo>& d) { several.heard(d); };
    connection.stateListeners.append(&listener);
    connection.Open();
    CHECK(several.wait(1));
    CHECK(platform->waitEnumerations(5)); // searched on, and told only once
    CHECK_EQ(several.copy(), (std::vector<Names>{{"/a", "/b"}}));
    CHECK_EQ(platform->opensCount(), 0); // nothing was opened, so nothing was sent
    CHECK(!connection.IsAttached());
    CHECK(!connection.attachedDevice());

    // One goes: the other is the one present, and it is taken.
    platform->setInterfaces({b});
    CHECK(listener.waitEvents(1));
    CHECK(several.wait(2));
    // When the pair shrinks to one, a second notice with an empty list tells the listener that the
    // choice is over, and B is attached.
    CHECK_EQ(several.copy(), (std::vector<Names>{{"/a", "/b"}, {}}));
    CHECK(connection.IsAttached());
    CHECK(connection.attachedDevice().has_value());
    CHECK_EQ(connection.attachedDevice()->serial, std::string("B"));

    // Back to two while attached: the attachment stays. Then the user prefers A.
    platform->setInterfaces({a, b});
    // Waits until the reader is blocked on B, so the list of two is in place while attached before
    // the rule changes.
    CHECK(platform->waitReaderBlocked());
    // A preference does not move an attachment by itself. Only the reattach call after it gives
    // Detached, then Attached, now to A.
    connection.setChoiceRule({{}, DeviceSelector::serial("A")});
    connection.reattach();
    CHECK(listener.waitEvents(3));
    CHECK_EQ(listener.states(), (std::vector<std::string>{"Attached", "Detached", "Attached"}));
    CHECK(connection.attachedDevice().has_value());
    CHECK_EQ(connection.attachedDevice()->serial, std::string("A"));
    connection.Close();
    CHECK(!connection.attachedDevice());
}

// The selector asks for port 1-3, which neither present device has. The link keeps enumerating
// without attaching and never calls onSeveral, then attaches to /c once it appears on that port.
void linkWithASelectorWaitsForItsDevice()
{
    auto platform = std::make_shared<FakeHidPlatform>();
    platform->setInterfaces({device("/a", "A", "1-1"), device("/b", "B", "1-2")});
    SeveralRecorder several;
    RecordingListener listener;
    ConnHIDCOM connection(platform, {DeviceSelector::port("1-3"), {}});
    connection.onSeveral = [&](const std::vector<HidInterfaceInfo>& d) { several.heard(d); };
    connection.stateListeners.append(&listener);
    connection.Open();
    CHECK(platform->waitEnumerations(3));
    CHECK(!connection.IsAttached());
    CHECK(several.copy().empty()); // not several: none of them is asked for
    platform->setInterfaces({device("/a", "A", "1-1"), device("/c", "C", "1-3")});
    CHECK(listener.waitEvents(1));
    CHECK_EQ(connection.attachedDevice()->path, std::string("/c"));
    connection.Close();
}

// A socket at `path` that nobody serves: enough to be listed.
bool makeSocket(const std::string& path)
{
    // Binding creates the socket file. Closing the descriptor right away leaves the file in the
    // folder for enumerate to find, with nothing listening on it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than sun_path holds, so the zeroed last byte always ends the
    // name.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// A folder lists only the sockets whose names do not start with a dot, in name order. Each
// socket's port is its file name. b.sock also gets a descriptor, whose line break is dropped, so
// "Bisora\nline" reads back as "Bisoraline".
void socketFolderListsEachSocket()
{
    const std::string dir = makeTempDir();
    CHECK(!dir.empty());
    CHECK(makeSocket(dir + "/b.sock"));
    CHECK(makeSocket(dir + "/a.sock"));
    CHECK(makeSocket(dir + "/.hidden.sock"));
    std::ofstream(dir + "/notes.txt") << "not a socket\n";
    HidInterfaceInfo names;
    names.serial = "B0042";
    names.manufacturer = "VEKT";
    names.product = "Bisora\nline"; // a line break cannot get into the descriptor
    names.release = 0x0122;
    names.interfaceNumber = 0;
    CHECK(writeSocketDescriptor(dir + "/b.sock", names));

    // The folder is given with and without a trailing slash, and both must list the same two
    // paths.
    for (const std::string& given : {dir + "/", dir}) {
        linkcheck::Row r(given);
        auto platform = makeSocketPlatform("socket:" + given);
        const auto listed = platform->enumerate();
        CHECK_EQ(paths(listed), (Names{dir + "/a.sock", dir + "/b.sock"}));
        if (listed.size() != 2)
            continue;
        CHECK(isCommunicator(listed[0]));
        CHECK_EQ(listed[0].serial, std::string());
        CHECK_EQ(listed[0].port, std::string("a.sock"));
        CHECK_EQ(listed[1].serial, std::string("B0042"));
        CHECK_EQ(listed[1].port, std::string("b.sock"));
        CHECK_EQ(listed[1].manufacturer, std::string("VEKT"));
        CHECK_EQ(listed[1].product, std::string("Bisoraline"));
        CHECK_EQ(listed[1].release, std::uint16_t(0x0122));
        CHECK_EQ(listed[1].interfaceNumber, 0);
        // Only what it lists can be opened.
        CHECK(platform->openRead("/etc/passwd") == nullptr);
        CHECK(platform->openRead(dir + "/sub/a.sock") == nullptr);
    }

    // One socket: its own descriptor, read again once it changes.
    auto single = makeSocketPlatform(dir + "/b.sock");
    CHECK_EQ(single->enumerate().at(0).serial, std::string("B0042"));
    names.serial = "B0043";
    CHECK(writeSocketDescriptor(dir + "/b.sock", names));
    CHECK_EQ(single->enumerate().at(0).serial, std::string("B0043"));
    removeSocketDescriptor(dir + "/b.sock");
    CHECK_EQ(single->enumerate().at(0).serial, std::string());

    // A descriptor that is a symbolic link is not followed.
    std::ofstream(dir + "/planted") << "serial=EVIL\n";
    // The descriptor is looked for at the socket's path plus ".device". Here that name is a
    // symbolic link, and the serial must stay empty rather than take the linked file's value.
    CHECK_EQ(::symlink((dir + "/planted").c_str(), (dir + "/b.sock.device").c_str()), 0);
    CHECK_EQ(single->enumerate().at(0).serial, std::string());
    CHECK_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

} // namespace

int main()
{
    return linkcheck::runTests({
        {"selectorTexts", selectorTexts},
        {"communicatorsAreOnePerDevice", communicatorsAreOnePerDevice},
        {"selectorForPicksTheShortestUniqueName", selectorForPicksTheShortestUniqueName},
        {"chooseAmongNeverGuesses", chooseAmongNeverGuesses},
        {"portFromSysfsPaths", portFromSysfsPaths},
        {"portOfAHidrawNode", portOfAHidrawNode},
        {"linkNeverAttachesToOneOfSeveral", linkNeverAttachesToOneOfSeveral},
        {"linkWithASelectorWaitsForItsDevice", linkWithASelectorWaitsForItsDevice},
        {"socketFolderListsEachSocket", socketFolderListsEachSocket},
    });
}
