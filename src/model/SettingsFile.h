#pragma once
// The settings page in a profile file: one section "Settings", one entry per bound field,
// named after the field, holding its property text.

#include "FieldCodec.h"
#include "ProfileFile.h"

#include <QString>
#include <QStringList>

class ControlDescList;

// The path as given when it ends in ".ini" in any letter case, else with ".ini" appended.
QString withIniSuffix(QString path);

// Writes every bound field into `path` (used as given), keeping the file's other lines. On
// failure *error is "Unable to write to <path>: <reason>" and the old file is left as it was.
bool saveSettingsFile(const QString& path, const ControlDescList& descs, QString* error = nullptr);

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
    QStringList missingFields; // bound fields with no entry, in table order
    ProfileFile file;

    bool ok() const { return problem == Problem::None; }
};

SettingsFileRead readSettingsFile(const QString& path, const ControlDescList& descs);

// Sets every bound field from its entry, or from "" when the entry is missing (a check box
// is then checked, a drop-down list keeps its selection). Does nothing for a read that failed.
void applySettingsFile(const SettingsFileRead& read, const ControlDescList& descs);

// Reads and, when the file is usable, applies it; the read, to tell what happened.
SettingsFileRead openSettingsFile(const QString& path, const ControlDescList& descs);

// The texts a usable file gives its fields, one per field that has an entry, in table order.
QList<FieldText> settingsFileTexts(const SettingsFileRead& read, const ControlDescList& descs);
