#pragma once
// The few operating-system services the HID class needs. Implementations: hidapi (real
// devices), the in-process simulated device and the local socket endpoint.
//
// Threading contract: a read handle is used by exactly one thread (the reader), except for
// cancelRead(), which any thread may call at any time while the handle exists. A write handle
// is used by one thread at a time; the caller serialises writes against closing.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr std::size_t kReportSize = 65; // byte 0 is the report ID (always 0)
using Report = std::array<std::uint8_t, kReportSize>;

// A report takes about 1 ms on USB; one that cannot be written within this bound fails, and
// the link takes the device for gone, so no device can hold the writing thread.
constexpr std::chrono::milliseconds kReportWriteBound{1000};

// One present HID interface and the names of the device it belongs to. Only hardwareId and
// path are needed to reach it; the rest names the device to the user and to selectors.
struct HidInterfaceInfo {
    std::string hardwareId; // the first hardware id only, e.g. "HID\VID_04D8&PID_0054&MI_00"
    std::string path;       // what openRead and openWrite take, e.g. "/dev/hidraw3"
    std::string serial = {}; // the USB serial number string; empty when the device has none
    int interfaceNumber = -1; // the USB interface; -1 when not known
    std::string manufacturer = {}; // the USB manufacturer and product strings (UTF-8)
    std::string product = {};
    std::uint16_t release = 0; // bcdDevice: 0x0100 is release 1.00
    // The physical USB port, as the kernel names it ("1-4.2": bus 1, port 4 of the root hub,
    // port 2 of the hub behind it): the same for any device plugged into that port, unlike the
    // path, which the system hands out anew at each plug. Empty when not known.
    std::string port = {};
};

class HidHandle
{
public:
    virtual ~HidHandle() = default;

    // Waits for one whole input report. Returns the number of bytes read (0..65), or -1 when
    // the device failed or cancelRead() ended the wait: a cancelled read is a failed read.
    virtual int readReport(Report& report) = 0;

    // Ends a pending (or the next) readReport() from another thread.
    virtual void cancelRead() = 0;

    // Writes one whole output report within kReportWriteBound; false when the device refused
    // it or did not take it in time.
    virtual bool writeReport(const Report& report) = 0;
};

class HidPlatform
{
public:
    virtual ~HidPlatform() = default;

    // The present HID interfaces. Called every 10 ms while no device is attached, so a call
    // that finds nothing new must be cheap.
    virtual std::vector<HidInterfaceInfo> enumerate() = 0;

    // Open a path for reading (cancellable waits) or for writing; null on failure.
    virtual std::unique_ptr<HidHandle> openRead(const std::string& path) = 0;
    virtual std::unique_ptr<HidHandle> openWrite(const std::string& path) = 0;

    // Why the last open was refused for safety (empty when it was not), for the user.
    virtual std::string refusal() const { return {}; }
};
