#pragma once
// Where pragant-cli takes its passwords from, so that none has to go on a command line
// (which every local user can read): a file only its owner may read, the environment or the
// terminal without echo.

#include "CliOptions.h"

#include <QString>

struct PasswordResult
{
    int exitCode = ExitDone; // not ExitDone: print message and stop
    QString message;
};

// Sets options.password, and for passwd the OLD and NEW arguments, from the sources the
// options name.
PasswordResult resolvePasswords(CliOptions& options);

// The first line of path; refused when the file is not a regular file or group or others may
// read or write it.
PasswordResult readPasswordFile(const QString& path, QString* password);

inline constexpr char kPasswordVariable[] = "PRAGANT_PASSWORD";
inline constexpr char kNewPasswordVariable[] = "PRAGANT_NEW_PASSWORD";
