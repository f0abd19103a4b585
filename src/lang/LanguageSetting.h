#pragma once
// The user's language choice, kept between runs as the value "LanguageId" in the program's own
// settings file in the user's native settings store (organisation VEKT, application
// Bisora/Pragant). No other file is consulted.

#include <QLocale>
#include <QString>
#include <QVariant>

// The stored code exactly as it was written; empty when there is none. Never writes.
QString readLanguageId();

// The language of a desktop locale that the tables speak: "hu", "ro", or "en" for every other.
// The locale's first user-interface language decides (LANGUAGE before LANG on Unix).
QString desktopLanguageId(const QLocale& desktop);

// The code a window starts with: the stored one, or the desktop's while none is stored.
QString startLanguageId(const QLocale& desktop);

// Stores the code as passed: no lower-casing, no defaulting. False when it could not be stored
// (the folder or file cannot be written).
bool writeLanguageId(const QString& code);

// Whether a full Write reads every setting back, kept beside the language; off when never set.
bool readVerifyWrites();
bool writeVerifyWrites(bool on);

// The communicator last chosen among several, beside the language: "serial=B0042", or
// "port=1-4.2" for one without a serial number; empty when none was chosen.
QString readRememberedDevice();
bool writeRememberedDevice(const QString& selector);

// Any other value of the same file, as stored; an invalid QVariant when it is absent.
QVariant readProgramSetting(const QString& name);
// Stores one such value; false when it could not be stored.
bool writeProgramSetting(const QString& name, const QVariant& value);
