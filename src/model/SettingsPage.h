#pragma once
// The settings page as data: the text each field shows, under each of its keys, and the page's
// own rules that act on those texts: how a field takes a text (a drop-down keeps its item when
// it has no such item, a flag ticks for anything but "0"), the test report's time of day that
// its two spins settle, the secondary-station switch that ends off after every read and file,
// and the account IDs and Contact-ID codes whose form keeps Write off.

#include "SettingsImage.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct SettingsFileRead;

// A text given to a field that the field does not hold, and the text it holds instead.
struct UnheldEntry
{
    QByteArray field;
    QByteArray key; // the property, for a device text; empty for a file entry
    QByteArray text;
    QByteArray held;
};

// Empty, or exactly `digits` hexadecimal digits in either case: the form of an account ID (4)
// and of a Contact-ID code (3).
bool isHexCode(const QString& text, int digits);

// Whether a text field that was given `text` and shows `held` holds it: the same text, or the
// same integer in another form (a rule may rewrite "060" as "60").
bool sameFieldText(const QByteArray& held, const QByteArray& text);

// The fields of a page whose text keeps Write off, by name, in the order the window tests them:
// account IDs (the secondary station's only while it is on) and Contact-ID codes of the wrong
// form.
QStringList invalidGatedFields(const SettingsImage& page);

class SettingsPage
{
public:
    static constexpr char kBackupSwitch[] = "cbUseBackupServers";

    const SettingsImage& image() const { return m_image; }
    // Holds a complete read or an opened file: only then may it be written.
    bool loaded() const { return m_loaded; }

    // A complete read, key by key in its order. The texts their fields did not take are
    // returned, the first of each field, judged once all are given.
    QList<UnheldEntry> takeRead(const QList<QPair<QByteArray, QByteArray>>& texts);
    // A usable settings file: every field from its entry, or from "" when it has none.
    QList<UnheldEntry> openFile(const SettingsFileRead& read);
    // One field given a text; false when the field does not hold it afterwards.
    bool giveField(const QByteArray& field, const QByteArray& text);
    // Device texts of the keys of one field (Compare's "take the device's text"): the field
    // takes the first; those of its keys it then does not hold are returned.
    QList<UnheldEntry> takeDeviceTexts(const QByteArray& field,
                                       const QList<QPair<QByteArray, QByteArray>>& texts);

    // The fields whose text keeps Write off, by name, in the order the window tests them.
    QStringList invalidGatedFields() const;

    // Every field into the "Settings" section of the file at `path`, keeping its other lines.
    bool save(const QString& path, QString* error = nullptr) const;

private:
    void give(const QByteArray& field, const QByteArray& text);
    bool holds(const QByteArray& field, const QByteArray& text) const;
    QList<UnheldEntry> unheld(const QList<UnheldEntry>& given) const;
    void switchBackupOff();

    SettingsImage m_image;
    bool m_loaded = false;
    // The two spins that show the test report's time: their values, as the design starts them.
    int m_reportHour = 2;
    int m_reportMinute = 0;
};
