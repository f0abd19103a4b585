#pragma once
// pragant-cli's words for the communicators present: `list`, and the refusal when --device
// matches several of them.

#include "CliOptions.h"
#include "DeviceChoice.h"

#include <QString>

#include <vector>

// "usb:serial=A, usb:serial=B": the --device text of each device.
QString deviceTexts(const QString& endpoint, const std::vector<HidInterfaceInfo>& devices);

// One line per device: the --device text that picks it alone, then its names as KEY=VALUE
// (a value with a blank or a quote in double quotes).
QString deviceLine(const QString& endpoint, const HidInterfaceInfo& device,
                   const std::vector<HidInterfaceInfo>& present);

// Says on stderr that `given` matches these devices, lists them and how to name one; the exit
// status (ExitSeveralDevices).
int refuseSeveral(const QString& given, const QString& endpoint,
                  const std::vector<HidInterfaceInfo>& several);

// `list [--json] [--probe]`.
int listCommand(const CliOptions& options, const DeviceChoice& device);
