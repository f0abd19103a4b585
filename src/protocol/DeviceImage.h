#pragma once
// What the device holds, per property key: taken from the replies of the last complete read
// of all keys, updated by every set the device answered, forgotten when it goes away. Keys the
// device refused to read are not known and never count as differing.

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>

class SettingsImage;

// A field whose text on the page differs from the device on at least one of its keys.
struct FieldDifference
{
    QByteArray field;    // the field's name
    QByteArrayList keys; // the differing keys, in table order
    QByteArray device;   // the device's text of the first of them
    QByteArray page;     // the page's text
};

class DeviceImage
{
public:
    bool known() const { return m_known; }
    void forget();
    // Replaces the image by the key=value replies of a complete read (raw, as received).
    void takeReplies(const QByteArrayList& replies);
    // The device answered a set of key with value; only while the image is known.
    void setAnswered(const QByteArray& key, const QByteArray& value);
    bool holds(const QByteArray& key) const { return m_values.contains(key); }
    QByteArray value(const QByteArray& key) const { return m_values.value(key); }

    // Table indexes of the keys whose page text differs from the device, in table order.
    QList<qsizetype> differingKeys(const SettingsImage& page) const;
    // The fields that differ, one entry per field, in the order of their first key.
    QList<FieldDifference> differingFields(const SettingsImage& page) const;
    // The device's texts as a settings image (what its fingerprint is taken of); a key the
    // device refused to read keeps its design text.
    SettingsImage toSettingsImage() const;

private:
    QHash<QByteArray, QByteArray> m_values;
    bool m_known = false;
};
