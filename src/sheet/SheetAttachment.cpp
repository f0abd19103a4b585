/*
 * Produces a settings file's bytes by saving the image with saveSettingsFile into a temporary
 * folder and reading it back, so they match what a save writes; the folder is removed when dir
 * goes out of scope.
 */
#include "SheetAttachment.h"

#include "SettingsFile.h"

#include <QFile>
#include <QTemporaryDir>

std::optional<QByteArray> settingsFileBytes(const SettingsImage& image, QString* error)
{
    // Through the one writer of settings files, so the attachment is what Save writes.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = QStringLiteral("no temporary folder: %1").arg(dir.errorString());
        return std::nullopt;
    }
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    if (!saveSettingsFile(path, image, error))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read back: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}
