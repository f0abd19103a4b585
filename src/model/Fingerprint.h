#pragma once
// A short name for a whole configuration: two devices, or a device and a file, with the same
// fingerprint hold the same texts under every settings key. It is SHA-256 over a fixed
// canonical form, cut to its first 16 hex digits (64 bits: enough to tell configurations
// apart by eye, not a security measure).
//
// The canonical form is, for every settings key in table order, the key, "=", the text's
// length in bytes in decimal, ":", the text's bytes as the device holds them (code page
// 1250), and "\n". The length makes it unambiguous whatever the texts hold.

#include "SettingsImage.h"

#include <QByteArray>

QByteArray canonicalSettingsForm(const SettingsImage& image);
QByteArray settingsFingerprint(const SettingsImage& image); // 16 lower-case hex digits
