#pragma once
// The settings file that travels inside the sheet: the bytes a save of the configuration
// would write, so that the sheet can restore the device.

#include "SettingsImage.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The settings file of `image`, as saving it to a new file writes it; nothing, with *error
// saying why, when no temporary file could be written.
std::optional<QByteArray> settingsFileBytes(const SettingsImage& image, QString* error);
