#pragma once
// Simulated devices behind the HID platform seam, in the same process: each listed as
// "HID\VID_04D8&PID_0054" with its own USB names while plugged in, the first at path "sim:0"
// and port "sim-0", the next at "sim:1" and "sim-1", and so on.

#include "HidPlatform.h"

#include <memory>
#include <vector>

class SimDevice;

std::shared_ptr<HidPlatform> makeSimPlatform(std::shared_ptr<SimDevice> device);
std::shared_ptr<HidPlatform> makeSimPlatform(std::vector<std::shared_ptr<SimDevice>> devices);
