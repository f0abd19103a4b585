/*
 * takeReplies rebuilds the key map from the KeyValue replies of splitReadReply and marks the image
 * known, and setAnswered updates single keys only while the image is known. differingKeys walks
 * the SettingsImage table against the held keys, and differingFields groups those keys by field.
 */
#include "DeviceImage.h"

#include "ReadWriteRun.h"
#include "SettingsImage.h"

#include <algorithm>

void DeviceImage::forget()
{
    m_values.clear();
    m_known = false;
}

void DeviceImage::takeReplies(const QByteArrayList& replies)
{
    // The map is replaced, not merged, so a key missing from the new read does not linger.
    m_values.clear();
    for (const QByteArray& reply : replies) {
        const ReadReply split = splitReadReply(reply);
        if (split.kind == ReadReply::KeyValue)
            m_values.insert(split.key, split.value);
    }
    m_known = true;
}

void DeviceImage::setAnswered(const QByteArray& key, const QByteArray& value)
{
    // Before a complete read, answered sets are ignored, so an image never holds a few keys while
    // it is unknown.
    if (m_known)
        m_values.insert(key, value);
}

SettingsImage DeviceImage::toSettingsImage() const
{
    SettingsImage image;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        image.setText(it.key(), it.value());
    return image;
}

QList<qsizetype> DeviceImage::differingKeys(const SettingsImage& page) const
{
    QList<qsizetype> differing;
    if (!m_known)
        return differing;
    for (qsizetype i = 0; i < SettingsImage::size(); ++i) {
        const auto held = m_values.constFind(SettingsImage::key(i));
        // A key the device did not read is not held and is skipped.
        if (held != m_values.cend() && page.text(i) != *held)
            differing.append(i);
    }
    return differing;
}

QList<FieldDifference> DeviceImage::differingFields(const SettingsImage& page) const
{
    QList<FieldDifference> fields;
    for (const qsizetype i : differingKeys(page)) {
        const QByteArray field = SettingsImage::field(i);
        const QByteArray key = SettingsImage::key(i);
        // A field that is bound to several keys gets one entry; its later differing keys are
        // appended to that entry, whose device and page texts stay those of the first key.
        auto same = std::find_if(fields.begin(), fields.end(),
                                 [&](const FieldDifference& f) { return f.field == field; });
        if (same != fields.end()) {
            same->keys.append(key);
            continue;
        }
        fields.append({field, {key}, m_values.value(key), page.text(i)});
    }
    return fields;
}
