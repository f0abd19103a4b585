/*
 * Keeps the page's SettingsImage and passes every text given to a field through give, which
 * applies the field's kind and the report-time rule. holds then judges whether the field shows
 * what it was given. takeRead, openFile, giveField and takeDeviceTexts all give first and judge
 * afterwards through unheld, so a field bound to several keys is judged by its final text. After a
 * read or an opened file the backup switch is forced off.
 */
#include "SettingsPage.h"

#include "Cp1250.h"
#include "SettingsFile.h"

#include <algorithm>

namespace {

constexpr char kReportMinutes[] = "edTestrepminvalue";
constexpr int kHourMax = 23;   // the hour spin's range
constexpr int kMinuteMax = 59; // the minute spin's range

// Primary account IDs, always tested as four hexadecimal digits.
const char* const kAccountIds[] = {"edSIM1AccountID1", "edSIM1AccountID2", "edSIM2AccountID1",
                                   "edSIM2AccountID2"};
// Tested only while the backup switch reads exactly "1".
const char* const kSecondaryAccountIds[] = {"edSIM1AccountID3", "edSIM1AccountID4",
                                            "edSIM2AccountID3", "edSIM2AccountID4"};
const char* const kContactIdCodes[] = {"edCIDCode1", "edCIDCode2", "edCIDCode3",
                                       "edCIDCode4", "edCIDCode5", "edCIDCode6"};

const FieldKind& kindOf(const QByteArray& field)
{
    // A name with no kind gets fieldKind's default-constructed kind.
    return fieldKind(std::string_view(field.constData(), size_t(field.size())));
}

std::string_view nameOf(const QByteArray& field)
{
    return std::string_view(field.constData(), size_t(field.size()));
}

} // namespace

bool isHexCode(const QString& text, int digits)
{
    // An empty code passes; otherwise the length and each character after toUpper are checked.
    // With 4 digits, "1a2F" passes, while "12G4" and "123" fail.
    if (text.isEmpty())
        return true;
    if (text.size() != digits)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.toUpper().unicode();
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F');
    });
}

bool sameFieldText(const QByteArray& held, const QByteArray& text)
{
    if (held == text)
        return true;
    bool heldIsNumber = false;
    bool textIsNumber = false;
    // Texts that differ as bytes still match when both parse as the same integer: "060" and "60"
    // both give 60. A text that does not parse, such as "", matches only itself.
    const qlonglong heldNumber = fromCp1250(held).toLongLong(&heldIsNumber);
    const qlonglong textNumber = fromCp1250(text).toLongLong(&textIsNumber);
    return heldIsNumber && textIsNumber && heldNumber == textNumber;
}

void SettingsPage::give(const QByteArray& field, const QByteArray& text)
{
    if (field == kReportMinutes) {
        // The minutes set the hour and minute spins; a spin that moves (within its range)
        // writes the minutes back from both.
        m_image.setFieldText(nameOf(field), text);
        bool ok = false;
        // A text that is not an integer stays stored as given, and the spins keep their values.
        const int minutes = fromCp1250(text).toInt(&ok);
        if (!ok)
            return;
        // For example, "150" gives hour 2 and minute 30. "1500" gives hour 25, clamped to 23, and
        // minute 0. "-30" gives 0 and -30, and the minute is clamped to 0.
        const int hour = std::clamp(minutes / 60, 0, kHourMax);
        const int minute = std::clamp(minutes % 60, 0, kMinuteMax);
        // When neither spin would move, the text stays as given: "0120" with the spins at 2:00 is
        // kept as "0120". Otherwise the text is rewritten from the spins, so "1500" is stored as
        // "1380".
        if (hour == m_reportHour && minute == m_reportMinute)
            return;
        m_reportHour = hour;
        m_reportMinute = minute;
        m_image.setFieldText(nameOf(field), QByteArray::number(hour * 60 + minute));
        return;
    }
    // A choice with no matching item gives nullopt, and the field keeps its earlier text.
    if (const std::optional<QByteArray> taken = takenText(kindOf(field), text))
        m_image.setFieldText(nameOf(field), *taken);
}

bool SettingsPage::holds(const QByteArray& field, const QByteArray& text) const
{
    const FieldKind& kind = kindOf(field);
    const QByteArray held = m_image.fieldText(nameOf(field)).value_or(QByteArray());
    switch (kind.type) {
    // A flag holds its text only when that text is exactly "0" or "1" and equals what it shows, so
    // "2", shown as "1", is not held.
    case FieldKind::Type::Flag:
        return (text == "0" || text == "1") && text == held;
    case FieldKind::Type::Choice:
        // Compares the item the choice would take with what it shows. A text with no item gives
        // nullopt, which never equals held.
        return takenText(kind, text) == held;
    case FieldKind::Type::Text:
    case FieldKind::Type::Number:
        break;
    }
    return sameFieldText(held, text);
}

QList<UnheldEntry> SettingsPage::unheld(const QList<UnheldEntry>& given) const
{
    QList<UnheldEntry> out;
    for (const UnheldEntry& g : given) {
        if (holds(g.field, g.text))
            continue;
        // Only the first unheld text of each field is reported, together with what the field shows
        // after all texts were given.
        const bool named = std::any_of(out.cbegin(), out.cend(),
                                       [&g](const UnheldEntry& u) { return u.field == g.field; });
        if (!named)
            out.append({g.field, g.key, g.text, m_image.fieldText(nameOf(g.field)).value_or("")});
    }
    return out;
}

void SettingsPage::switchBackupOff()
{
    m_image.setFieldText(kBackupSwitch, "0");
}

QList<UnheldEntry> SettingsPage::takeRead(const QList<QPair<QByteArray, QByteArray>>& texts)
{
    QList<UnheldEntry> given;
    for (const auto& [key, text] : texts) {
        const qsizetype at = SettingsImage::indexOf(key);
        if (at < 0)
            continue;
        const QByteArray field = SettingsImage::field(at);
        give(field, text);
        given.append({field, key, text, {}});
    }
    // This is judged before the switch-off, so the backup switch is compared with the device's own
    // text.
    const QList<UnheldEntry> out = unheld(given);
    m_loaded = true;
    // The installer turns the secondary station on by hand, each time; a device that has it
    // on therefore reads as a text its field did not take.
    switchBackupOff();
    QList<UnheldEntry> all = out;
    // A device switch text other than "0" is reported with "0" as held, unless unheld already
    // listed the field. "1" was held before the switch-off, so it is added here; "2" was not held,
    // so it is already listed.
    for (const UnheldEntry& g : given)
        if (g.field == kBackupSwitch && g.text != "0" &&
            std::none_of(all.cbegin(), all.cend(),
                         [](const UnheldEntry& u) { return u.field == kBackupSwitch; })) {
            all.append({g.field, g.key, g.text, "0"});
            break;
        }
    return all;
}

QList<UnheldEntry> SettingsPage::openFile(const SettingsFileRead& read)
{
    QList<UnheldEntry> given;
    // A file that failed to read leaves both the page and loaded() unchanged.
    if (!read.ok())
        return given;
    for (const std::string& name : settingsFields()) {
        const QByteArray field = QByteArray::fromStdString(name);
        // A field with no entry is given "", which resets it, but it stays out of the judged list,
        // so it is never reported.
        const bool present = !read.missingFields.contains(QString::fromLatin1(field));
        const QByteArray text = present ? read.entry(field) : QByteArray();
        give(field, text);
        if (present)
            given.append({field, {}, text, {}});
    }
    m_loaded = true;
    const QList<UnheldEntry> out = unheld(given);
    switchBackupOff();
    return out;
}

bool SettingsPage::giveField(const QByteArray& field, const QByteArray& text)
{
    give(field, text);
    return holds(field, text);
}

QList<UnheldEntry> SettingsPage::takeDeviceTexts(const QByteArray& field,
                                                 const QList<QPair<QByteArray, QByteArray>>& texts)
{
    // The field takes only the first key's text. Every key's text is then judged against what the
    // field shows, and unheld keeps just the first failure for the field.
    if (texts.isEmpty())
        return {};
    give(field, texts.constFirst().second);
    QList<UnheldEntry> given;
    for (const auto& [key, text] : texts)
        given.append({field, key, text, {}});
    return unheld(given);
}

QStringList invalidGatedFields(const SettingsImage& page)
{
    QStringList invalid;
    const auto collect = [&](const auto& fields, int digits) {
        for (const char* f : fields)
            if (!isHexCode(fromCp1250(page.fieldText(f).value_or("")), digits))
                invalid.append(QString::fromLatin1(f));
    };
    collect(kAccountIds, 4);
    // The order of the collect calls sets the order of the returned names.
    if (page.fieldText(SettingsPage::kBackupSwitch) == QByteArray("1"))
        collect(kSecondaryAccountIds, 4);
    collect(kContactIdCodes, 3);
    return invalid;
}

QStringList SettingsPage::invalidGatedFields() const
{
    return ::invalidGatedFields(m_image);
}

bool SettingsPage::save(const QString& path, QString* error) const
{
    return saveSettingsFile(path, m_image, error);
}
