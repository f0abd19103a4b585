/*
 * Writes every settings key's length-prefixed text, for example "K=2:ab\n", and hashes the result;
 * the fingerprint is the first 16 hex digits of its SHA-256.
 */
#include "Fingerprint.h"

#include <QCryptographicHash>

QByteArray canonicalSettingsForm(const SettingsImage& image)
{
    QByteArray form;
    for (qsizetype i = 0; i < SettingsImage::size(); ++i) {
        const QByteArray& text = image.text(i);
        form += SettingsImage::key(i) + '=' + QByteArray::number(text.size()) + ':' + text + '\n';
    }
    return form;
}

QByteArray settingsFingerprint(const SettingsImage& image)
{
    return QCryptographicHash::hash(canonicalSettingsForm(image), QCryptographicHash::Sha256)
        .toHex()
        .left(16);
}
