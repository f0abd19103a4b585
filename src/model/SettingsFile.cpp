#include "SettingsFile.h"

#include "ControlDesc.h"
#include "Cp1250.h"
#include "FieldCodec.h"

#include <QFileInfo>
#include <QWidget>

#include <algorithm>

namespace {
const QByteArray settingsSection = QByteArrayLiteral("Settings");

QByteArray entryName(const QWidget* field)
{
    return field->objectName().toLatin1();
}

bool usableText(const QString& text, ProfileFile::Encoding encoding)
{
    if (text.contains(QChar(u'\0')) || text.contains(QChar(u'\r')) || text.contains(QChar(u'\n')))
        return false;
    return encoding == ProfileFile::Encoding::Cp1250 || fitsCp1250(withCedillas(text));
}
} // namespace

QString withIniSuffix(QString path)
{
    if (path.size() < 4 || path.right(4).toLower() != QLatin1String(".ini"))
        path += QLatin1String(".ini");
    return path;
}

bool saveSettingsFile(const QString& path, const ControlDescList& descs, QString* error)
{
    ProfileFile file;
    QString reason;
    bool ok = file.load(path, &reason);
    for (int i = 0; ok && i < descs.count(); ++i) {
        const QWidget* field = descs.at(i).control;
        if (field && !file.writeString(settingsSection, entryName(field), GetControlValue(field))) {
            ok = false;
            reason = QStringLiteral("the value of %1 holds a line break or a NUL character")
                         .arg(field->objectName());
        }
    }
    ok = ok && file.save(path, &reason);
    if (!ok && error)
        *error = QStringLiteral("Unable to write to %1: %2").arg(path, reason);
    return ok;
}

SettingsFileRead readSettingsFile(const QString& path, const ControlDescList& descs)
{
    SettingsFileRead read;
    read.path = path;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        read.problem = SettingsFileRead::Problem::Missing;
        return read;
    }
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
    for (int i = 0; i < descs.count(); ++i) {
        const QWidget* field = descs.at(i).control;
        if (!field)
            continue;
        const QString text = read.file.readText(settingsSection, entryName(field));
        if (text.isNull()) {
            if (!read.missingFields.contains(field->objectName()))
                read.missingFields.append(field->objectName());
        } else if (!usableText(text, read.file.encoding())) {
            read.problem = SettingsFileRead::Problem::BadValue;
            read.detail = field->objectName();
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

void applySettingsFile(const SettingsFileRead& read, const ControlDescList& descs)
{
    if (!read.ok())
        return;
    for (int i = 0; i < descs.count(); ++i) {
        QWidget* field = descs.at(i).control;
        if (field)
            SetControlValue(field, read.file.readString(settingsSection, entryName(field)));
    }
}

SettingsFileRead openSettingsFile(const QString& path, const ControlDescList& descs)
{
    SettingsFileRead read = readSettingsFile(path, descs);
    applySettingsFile(read, descs);
    return read;
}

QList<FieldText> settingsFileTexts(const SettingsFileRead& read, const ControlDescList& descs)
{
    QList<FieldText> texts;
    if (!read.ok())
        return texts;
    for (int i = 0; i < descs.count(); ++i) {
        QWidget* field = descs.at(i).control;
        const bool listed = std::any_of(texts.cbegin(), texts.cend(),
                                        [field](const FieldText& t) { return t.field == field; });
        if (!field || listed || read.missingFields.contains(field->objectName()))
            continue;
        texts.append({field, {}, read.file.readString(settingsSection, entryName(field))});
    }
    return texts;
}
