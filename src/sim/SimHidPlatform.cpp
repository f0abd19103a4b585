/*
 * Presents in-process simulated devices through the HidPlatform interface. enumerate lists only
 * the devices that are plugged in, naming each by its index in the constructor's list, so a device
 * keeps the same "sim:N" path and "sim-N" port across unplug and replug. open maps a path back to
 * that index and asks the device for its current session. Each SimHandle is bound to the session
 * it was opened under and passes it with every read and write, and the device uses it to judge the
 * handle.
 */
#include "SimHidPlatform.h"

#include "SimDevice.h"

#include <atomic>
#include <string>

namespace {

constexpr char kPathPrefix[] = "sim:";
constexpr char kPortPrefix[] = "sim-";

// One handle of one attachment: once the device is unplugged it fails for good, as a
// handle to a vanished USB device does.
class SimHandle : public HidHandle
{
public:
    SimHandle(std::shared_ptr<SimDevice> device, std::uint64_t session)
        : m_device(std::move(device))
        , m_session(session)
    {
    }

    int readReport(Report& report) override
    {
        return m_device->hostRead(m_session, report, m_cancelled);
    }

    void cancelRead() override
    {
        // The flag is set before the wake so that a reader woken by wakeReaders already sees it.
        // Nothing ever clears it, so a cancelled handle stays cancelled.
        m_cancelled = true;
        m_device->wakeReaders();
    }

    bool writeReport(const Report& report) override
    {
        return m_device->hostWrite(m_session, report);
    }

private:
    std::shared_ptr<SimDevice> m_device;
    std::uint64_t m_session;
    std::atomic<bool> m_cancelled{false};
};

class SimHidPlatform : public HidPlatform
{
public:
    explicit SimHidPlatform(std::vector<std::shared_ptr<SimDevice>> devices)
        : m_devices(std::move(devices))
    {
    }

    std::vector<HidInterfaceInfo> enumerate() override
    {
        std::vector<HidInterfaceInfo> present;
        for (std::size_t i = 0; i < m_devices.size(); ++i) {
            if (!m_devices[i]->isPlugged())
                continue;
            HidInterfaceInfo info = m_devices[i]->usbNames();
            // The index into m_devices is used, not the position in present, so unplugged devices
            // do not shift later names. With device 0 unplugged and device 1 plugged, the only
            // entry is "sim:1".
            info.path = kPathPrefix + std::to_string(i);
            info.port = kPortPrefix + std::to_string(i);
            present.push_back(std::move(info));
        }
        return present;
    }

    // Read and write opens build separate handles that share one device and one session.
    std::unique_ptr<HidHandle> openRead(const std::string& path) override { return open(path); }
    std::unique_ptr<HidHandle> openWrite(const std::string& path) override { return open(path); }

private:
    std::unique_ptr<HidHandle> open(const std::string& path)
    {
        for (std::size_t i = 0; i < m_devices.size(); ++i) {
            if (path != kPathPrefix + std::to_string(i))
                continue;
            const auto session = m_devices[i]->session();
            // A session of 0 yields no handle, the same result as an unknown path.
            if (session == 0)
                return nullptr;
            return std::make_unique<SimHandle>(m_devices[i], session);
        }
        return nullptr;
    }

    std::vector<std::shared_ptr<SimDevice>> m_devices;
};

} // namespace

std::shared_ptr<HidPlatform> makeSimPlatform(std::shared_ptr<SimDevice> device)
{
    // A single device becomes a one-element list, so it is always listed as "sim:0".
    return makeSimPlatform(std::vector<std::shared_ptr<SimDevice>>{std::move(device)});
}

std::shared_ptr<HidPlatform> makeSimPlatform(std::vector<std::shared_ptr<SimDevice>> devices)
{
    return std::make_shared<SimHidPlatform>(std::move(devices));
}
