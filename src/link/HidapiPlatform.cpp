#include "HidapiPlatform.h"

#include "BoundedWriter.h"
#include "UsbPort.h"

#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// hid_read_timeout slice: released hidapi cannot cancel a blocking read, so a cancel takes
// effect between slices.
constexpr int kReadSliceMs = 50;

// hid_init on creation, hid_exit when the last user is gone: a write stuck on its own thread
// may outlive the platform.
struct HidapiLibrary
{
    HidapiLibrary() { initialised = hid_init() == 0; }
    ~HidapiLibrary()
    {
        if (initialised)
            hid_exit();
    }
    bool initialised = false;
};

using SharedDevice = std::shared_ptr<hid_device>;

// hidapi's strings are wide (UTF-32 on Linux); the names are kept as UTF-8.
std::string utf8(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text) {
        auto c = static_cast<std::uint32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

SharedDevice openDevice(const std::shared_ptr<HidapiLibrary>& library, const std::string& path)
{
    hid_device* device = library->initialised ? hid_open_path(path.c_str()) : nullptr;
    if (!device)
        return nullptr;
    return SharedDevice(device, [library](hid_device* d) { hid_close(d); });
}

class HidapiHandle : public HidHandle
{
public:
    explicit HidapiHandle(SharedDevice shared)
        : shared(std::move(shared)), device(this->shared.get())
    {
    }

    int readReport(Report& report) override
    {
        // hidapi strips the report ID; our reports keep byte 0 = 0.
        while (!cancelled) {
            const int n = hid_read_timeout(device, report.data() + 1, kReportSize - 1,
                                           kReadSliceMs);
            if (n < 0)
                return -1;
            if (n > 0) {
                report[0] = 0;
                return std::min(n, static_cast<int>(kReportSize - 1)) + 1;
            }
        }
        return -1;
    }

    void cancelRead() override { cancelled = true; }

    bool writeReport(const Report&) override { return false; } // a read handle

private:
    SharedDevice shared;
    hid_device* device;
    std::atomic<bool> cancelled{false};
};

// hid_write blocks while the device does not take reports, and nothing cancels it: it runs
// on a writer thread that is waited for only up to the bound.
class HidapiWriteHandle : public HidHandle
{
public:
    explicit HidapiWriteHandle(SharedDevice device)
        : writer([device = std::move(device)](const Report& report) {
              return hid_write(device.get(), report.data(), report.size()) ==
                     static_cast<int>(report.size());
          })
    {
    }

    int readReport(Report&) override { return -1; } // a write handle
    void cancelRead() override {}
    bool writeReport(const Report& report) override { return writer.write(report); }

private:
    BoundedWriter writer;
};

// The /dev/hidraw* nodes with their inode numbers: a re-plugged device gets a new node even
// when its name is reused.
using NodeSet = std::vector<std::pair<std::string, ino_t>>;

NodeSet hidrawNodes()
{
    NodeSet nodes;
    DIR* dir = opendir("/dev");
    if (!dir)
        return nodes;
    while (dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "hidraw", 6) != 0)
            continue;
        nodes.emplace_back(entry->d_name, entry->d_ino);
    }
    closedir(dir);
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

class HidapiPlatform : public HidPlatform
{
public:
    std::vector<HidInterfaceInfo> enumerate() override
    {
        if (!library->initialised)
            return {};
        // Polled every 10 ms while searching: a full enumeration only when the hidraw nodes
        // changed; the nodes are listed again only when /dev itself changed.
        struct stat dev{};
        const bool devKnown = ::stat("/dev", &dev) == 0;
        std::lock_guard lock(cacheMutex);
        if (cacheValid && devKnown && dev.st_mtim.tv_sec == devChanged.tv_sec
            && dev.st_mtim.tv_nsec == devChanged.tv_nsec)
            return cachedInterfaces;
        NodeSet nodes = hidrawNodes();
        devChanged = devKnown ? dev.st_mtim : timespec{};
        if (cacheValid && nodes == cachedNodes)
            return cachedInterfaces;
        cachedInterfaces.clear();
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* info = list; info; info = info->next) {
            if (!info->path)
                continue;
            // hidraw has no Windows hardware ids; build the equivalent first id.
            char id[64];
            std::snprintf(id, sizeof id, "HID\\VID_%04X&PID_%04X", info->vendor_id,
                          info->product_id);
            HidInterfaceInfo listed{id, info->path};
            listed.serial = utf8(info->serial_number);
            listed.interfaceNumber = info->interface_number;
            listed.manufacturer = utf8(info->manufacturer_string);
            listed.product = utf8(info->product_string);
            listed.release = info->release_number;
            listed.port = usbPortOfHidraw(info->path);
            cachedInterfaces.push_back(std::move(listed));
        }
        hid_free_enumeration(list);
        cachedNodes = std::move(nodes);
        cacheValid = true;
        return cachedInterfaces;
    }

    std::unique_ptr<HidHandle> openRead(const std::string& path) override
    {
        SharedDevice device = openDevice(library, path);
        return device ? std::make_unique<HidapiHandle>(std::move(device)) : nullptr;
    }
    std::unique_ptr<HidHandle> openWrite(const std::string& path) override
    {
        SharedDevice device = openDevice(library, path);
        return device ? std::make_unique<HidapiWriteHandle>(std::move(device)) : nullptr;
    }

private:
    std::shared_ptr<HidapiLibrary> library = std::make_shared<HidapiLibrary>();
    std::mutex cacheMutex;
    bool cacheValid = false;
    timespec devChanged{};
    NodeSet cachedNodes;
    std::vector<HidInterfaceInfo> cachedInterfaces;
};

} // namespace

std::shared_ptr<HidPlatform> makeHidapiPlatform()
{
    return std::make_shared<HidapiPlatform>();
}
