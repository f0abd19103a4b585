#pragma once
// The user's language choice, kept between runs as the value "LanguageId" in the program's own
// settings file in the user's native settings store (organisation VEKT, application
// Bisora/Pragant). No other file is consulted.

#include <QString>

// The stored code exactly as it was written; empty when there is none. Never writes.
QString readLanguageId();

// Stores the code as passed: no lower-casing, no defaulting. False when it could not be stored
// (the folder or file cannot be written).
bool writeLanguageId(const QString& code);

// Whether a full Write reads every setting back, kept beside the language; off when never set.
bool readVerifyWrites();
bool writeVerifyWrites(bool on);
