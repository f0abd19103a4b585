/*
 * Stores the settings page as the "Settings" section of a profile file, through ProfileFile, with
 * one entry per name in settingsFields(). Saving loads the file first so its other lines survive,
 * writes every field, and saves only when every write succeeded. Reading classifies a file into a
 * single Problem before any field sees it, and keeps the loaded ProfileFile so that entry() can
 * fetch values later; settingsFileProblem turns that Problem into a message.
 */
#include "SettingsFile.h"

#include "Cp1250.h"
#include "SettingsImage.h"

#include <QFileInfo>

namespace {
const QByteArray settingsSection = QByteArrayLiteral("Settings");

// A value is usable when it holds no NUL, CR or LF. From a code page 1250 file any other text
// passes; from a Unicode file, the text after withCedillas must fit code page 1250.
bool usableText(const QString& text, ProfileFile::Encoding encoding)
{
    if (text.contains(QChar(u'\0')) || text.contains(QChar(u'\r')) || text.contains(QChar(u'\n')))
        return false;
    return encoding == ProfileFile::Encoding::Cp1250 || fitsCp1250(withCedillas(text));
}
} // namespace

// Only the last four characters are compared, case-insensitively. So "a.INI" is kept, "a" becomes
// "a.ini", and the three-character "ini" becomes "ini.ini".
QString withIniSuffix(QString path)
{
    if (path.size() < 4 || path.right(4).toLower() != QLatin1String(".ini"))
        path += QLatin1String(".ini");
    return path;
}

bool saveSettingsFile(const QString& path, const SettingsImage& page, QString* error)
{
    ProfileFile file;
    QString reason;
    // Loading first keeps the other lines of an existing file, and a missing file loads as empty.
    // If the load fails, the loop writes nothing, save is skipped, and the load's reason is
    // reported.
    bool ok = file.load(path, &reason);
    for (const std::string& name : settingsFields()) {
        if (!ok)
            break;
        const QByteArray field = QByteArray::fromStdString(name);
        // A field with no text is written as an empty value. The first refused write ends the
        // loop, and save then does not run, so the file on disk is untouched.
        if (!file.writeString(settingsSection, field,
                              page.fieldText(name).value_or(QByteArray()))) {
            ok = false;
            reason = QStringLiteral("the value of %1 holds a line break or a NUL character")
                         .arg(QString::fromLatin1(field));
        }
    }
    ok = ok && file.save(path, &reason);
    if (!ok && error)
        *error = QStringLiteral("Unable to write to %1: %2").arg(path, reason);
    return ok;
}

QByteArray SettingsFileRead::entry(const QByteArray& field) const
{
    return file.readString(settingsSection, field);
}

SettingsFileRead readSettingsFile(const QString& path)
{
    SettingsFileRead read;
    read.path = path;
    const QFileInfo info(path);
    // QFileInfo follows links, so a link whose target is gone does not exist but is still a link.
    // It goes on to the load instead of reading as Missing.
    if (!info.exists() && !info.isSymLink()) {
        read.problem = SettingsFileRead::Problem::Missing;
        return read;
    }
    // For a dangling link the load finds no file and succeeds as empty, so the second test makes
    // it a failure. loadFailure is then None, the problem becomes Unreadable, and the empty detail
    // is filled with "the link leads nowhere".
    if (!read.file.load(path, &read.detail) || !info.exists()) {
        const ProfileFile::LoadFailure failure = read.file.loadFailure();
        read.problem =
            failure == ProfileFile::LoadFailure::NotRegular ? SettingsFileRead::Problem::NotRegular
            : failure == ProfileFile::LoadFailure::TooLarge ? SettingsFileRead::Problem::TooLarge
                                                            : SettingsFileRead::Problem::Unreadable;
        if (read.detail.isEmpty())
            read.detail = QStringLiteral("the link leads nowhere");
        return read;
    }
    if (!read.file.hasSection(settingsSection)) {
        read.problem = SettingsFileRead::Problem::NotSettings;
        return read;
    }
    bool anyEntry = false;
    for (const std::string& name : settingsFields()) {
        const QByteArray field = QByteArray::fromStdString(name);
        const QString text = read.file.readText(settingsSection, field);
        // A missing entry is only noted. The first field whose value is unusable ends the read as
        // BadValue, with that field's name as the detail.
        if (text.isNull()) {
            read.missingFields.append(QString::fromLatin1(field));
        } else if (!usableText(text, read.file.encoding())) {
            read.problem = SettingsFileRead::Problem::BadValue;
            read.detail = QString::fromLatin1(field);
            return read;
        } else {
            anyEntry = true;
        }
    }
    // Another program's "[Settings]", or one of ours whose line ends were lost: opened, it
    // would empty every field and open the way to writing nothing but empty values.
    if (!anyEntry) {
        read.problem = SettingsFileRead::Problem::NotSettings;
        read.missingFields.clear();
    }
    return read;
}

QString settingsFileProblem(const SettingsFileRead& read,
                            const std::function<QString(const char* key)>& lookup)
{
    using Problem = SettingsFileRead::Problem;
    const struct
    {
        Problem problem;
        const char* key;
        bool withDetail; // the text has a %2
    } texts[] = {
        {Problem::Missing, "txtFileMissing", false},
        {Problem::Unreadable, "txtFileUnreadable", true},
        {Problem::NotRegular, "txtFileNotRegular", false},
        {Problem::TooLarge, "txtFileTooLarge", false},
        {Problem::NotSettings, "txtFileNotSettings", false},
        {Problem::BadValue, "txtFileBadValue", true},
    };
    for (const auto& t : texts) {
        if (t.problem != read.problem)
            continue;
        const QString text = lookup(t.key);
        // TooLarge is given the path and the limit in whole megabytes: 16 * 1024 * 1024 / (1024 *
        // 1024) = 16.
        if (t.problem == Problem::TooLarge)
            return text.arg(read.path).arg(ProfileFile::kMaxFileSize / (1024 * 1024));
        return t.withDetail ? text.arg(read.path, read.detail) : text.arg(read.path);
    }
    // Problem::None has no row in the table, so a usable file gives an empty message.
    return QString();
}
