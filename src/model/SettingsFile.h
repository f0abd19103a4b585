#pragma once
// The settings page in a profile file: one section "Settings", one entry per bound field,
// named after the field, holding its property text.

#include "ProfileFile.h"

#include <QString>
#include <QStringList>

#include <functional>

class SettingsImage;

// The path as given when it ends in ".ini" in any letter case, else with ".ini" appended.
QString withIniSuffix(QString path);

// Writes every field's text into `path` (used as given), keeping the file's other lines. On
// failure *error is "Unable to write to <path>: <reason>" and the old file is left as it was.
bool saveSettingsFile(const QString& path, const SettingsImage& page, QString* error = nullptr);

// A settings file read once, before anything of it reaches a field.
struct SettingsFileRead
{
    enum class Problem {
        None,
        Missing,     // no file of that name
        Unreadable,  // a folder, or a file that cannot be read: detail is the system's reason
        NotRegular,  // a pipe, a device or a socket: never read, as it may block or never end
        TooLarge,    // more than ProfileFile::kMaxFileSize bytes
        NotSettings, // no "Settings" section, or one without an entry for any field: another
                     // program's file, an empty or random one, one whose line ends were lost
        BadValue,    // detail names a field whose value holds NUL, CR, LF or, in a Unicode
                     // file, a letter that code page 1250 lacks
    };
    QString path;
    Problem problem = Problem::None;
    QString detail;
    QStringList missingFields; // fields with no entry, in table order
    ProfileFile file;

    bool ok() const { return problem == Problem::None; }
    // The field's entry as property text; "" when it has none.
    QByteArray entry(const QByteArray& field) const;
};

SettingsFileRead readSettingsFile(const QString& path);

// The message that refuses the file, from the language table's texts (`text` of a key);
// empty when the file is usable.
QString settingsFileProblem(const SettingsFileRead& read,
                            const std::function<QString(const char* key)>& text);
