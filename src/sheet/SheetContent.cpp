/*
 * Builds the handover sheet's content as data: for each group from sheetGroups, a table whose
 * lines carry a caption, the value as the settings page would show it, and flags for differing
 * from a default SettingsImage and from an intended image. Captions and words come from the
 * sheet's own texts, with the window's language tables as fallback. Values are rendered by each
 * row's SheetForm, or by the field's kind when the form is AsKind. A separate parser reads the
 * site file's JSON into SheetSite.
 */
#include "SheetContent.h"

#include "Cp1250.h"
#include "LangTables.h"
#include "SheetLayout.h"
#include "SheetTexts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace {

// Any language but "hu" and "ro" gets British English number formatting.
QLocale localeOf(const QString& lang)
{
    if (lang == QLatin1String("hu"))
        return QLocale(QLocale::Hungarian, QLocale::Hungary);
    if (lang == QLatin1String("ro"))
        return QLocale(QLocale::Romanian, QLocale::Romania);
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

// Surrounding blanks are ignored; any other non-number, empty included, gives nothing, and callers
// then show the raw text.
std::optional<int> integer(const QByteArray& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Whether any key of the field holds another text in `a` than in `b`.
bool fieldDiffers(const SettingsImage& a, const SettingsImage& b, const std::string& field)
{
    // A field may span several keys, so every key whose field matches is compared and any
    // difference counts.
    for (qsizetype i = 0; i < SettingsImage::size(); ++i)
        if (SettingsImage::field(i) == QByteArrayView(field.data(), qsizetype(field.size())) &&
            a.text(i) != b.text(i))
            return true;
    return false;
}

QString shownValue(const SettingsImage& image, const SheetRow& row, const QString& lang,
                   bool showSecrets)
{
    const QByteArray text = image.fieldText(row.field).value_or(QByteArray());
    const QString raw = fromCp1250(text);
    switch (row.form) {
    case SheetForm::Secret:
        // Unless secrets are shown, only whether one is set is printed, an empty text counting as
        // not set.
        if (showSecrets)
            return raw;
        return sheetWord(lang, text.isEmpty() ? "txtSheetNotSet" : "txtSheetSet");
    case SheetForm::Volts:
        // Millivolts are shown as volts in the sheet's language, e.g. 12500 gives "12.5 V" in
        // English and "12,5 V" in Hungarian.
        if (const auto mv = integer(text))
            return localeOf(lang).toString(*mv / 1000.0, 'g', QLocale::FloatingPointShortest) +
                   QStringLiteral(" V");
        return raw;
    case SheetForm::OutputMode: {
        // The choices are the lines of the edOm1 text; a trailing line break would leave an empty
        // last entry, which is dropped. The stored value is 1-based, so "2" picks the second line.
        QStringList modes = tableText(lang, "edOm1").split(QStringLiteral("\r\n"));
        if (!modes.isEmpty() && modes.last().isEmpty())
            modes.removeLast();
        const auto v = integer(text);
        if (v && *v >= 1 && *v <= modes.size())
            return modes.at(*v - 1);
        return raw; // the page's list then selects nothing; the sheet says what it holds
    }
    case SheetForm::ReportTime:
        // Minutes of the day: 450 gives "07:30", while 1500 gives hour 25, clamped to "23:00".
        if (const auto minutes = integer(text)) {
            // The hour and minute spins clamp what they are given.
            const int hour = std::clamp(*minutes / 60, 0, 23);
            const int minute = std::clamp(*minutes % 60, 0, 59);
            return QStringLiteral("%1:%2")
                .arg(hour, 2, 10, QLatin1Char('0'))
                .arg(minute, 2, 10, QLatin1Char('0'));
        }
        return raw;
    case SheetForm::AsKind:
        break;
    }
    const FieldKind& kind = fieldKind(row.field);
    if (kind.type == FieldKind::Type::Flag)
        return sheetWord(lang, text == "0" ? "txtSheetNotTicked" : "txtSheetTicked");
    if (kind.type == FieldKind::Type::Choice)
        if (const auto taken = takenText(kind, text))
            return fromCp1250(*taken);
    return raw;
}

} // namespace

QString sheetWord(const QString& lang, const char* key)
{
    const QString own = sheetText(lang, key);
    return own.isEmpty() ? tableText(lang, key) : own;
}

QString sheetCaption(const QString& lang, const std::string& key)
{
    QString text = sheetWord(lang, key.c_str());
    // A key no language table has falls back on its fixed caption.
    if (text.isEmpty())
        text = QString::fromStdString(fixedCaption(key));
    // "&&" is a literal ampersand, so it is parked as \x01 while single mnemonic markers are
    // removed, e.g. "Save && &Exit:" becomes "Save & Exit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

QList<SheetTable> sheetTables(const SheetInput& input)
{
    // A default-constructed image is the design default every line is compared with.
    const SettingsImage defaults;
    QList<SheetTable> tables;
    for (const SheetGroup& group : sheetGroups()) {
        SheetTable table;
        table.box = QByteArray::fromStdString(group.box);
        table.title = sheetCaption(input.lang, group.title);
        for (const SheetRow& row : group.rows) {
            SheetLine line;
            line.field = QByteArray::fromStdString(row.field);
            QStringList parts;
            for (const std::string& key : row.captions)
                parts.append(sheetCaption(input.lang, key));
            line.caption = parts.join(QStringLiteral(" · "));
            line.value = shownValue(input.image, row, input.lang, input.showSecrets);
            line.differsFromDefault = fieldDiffers(input.image, defaults, row.field);
            if (input.intended) {
                line.differsFromIntended = fieldDiffers(input.image, *input.intended, row.field);
                // The intended value is rendered only when it differs, so intendedValue stays
                // empty otherwise.
                if (line.differsFromIntended)
                    line.intendedValue =
                        shownValue(*input.intended, row, input.lang, input.showSecrets);
            }
            table.lines.append(line);
        }
        tables.append(table);
    }
    return tables;
}

std::optional<SheetSite> sheetSiteFromJson(const QByteArray& json, QString* error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error =
            QStringLiteral("not JSON: %1 at byte %2").arg(parse.errorString()).arg(parse.offset);
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    SheetSite site;
    const struct
    {
        const char* name;
        QString SheetSite::*member;
    } members[] = {
        {"company", &SheetSite::company},     {"siteName", &SheetSite::siteName},
        {"reference", &SheetSite::reference}, {"address", &SheetSite::address},
        {"engineer", &SheetSite::engineer},   {"notes", &SheetSite::notes},
    };
    const QJsonObject object = doc.object();
    // The first member that is unknown or not a string aborts the parse with its name; absent
    // members stay empty.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto m = std::find_if(std::begin(members), std::end(members), [&](const auto& m) {
            return it.key() == QLatin1String(m.name);
        });
        if (m == std::end(members)) {
            *error = QStringLiteral("unknown member \"%1\" (known: company, siteName, reference, "
                                    "address, engineer, notes)")
                         .arg(it.key());
            return std::nullopt;
        }
        if (!it.value().isString()) {
            *error = QStringLiteral("\"%1\" is not a string").arg(it.key());
            return std::nullopt;
        }
        site.*(m->member) = it.value().toString();
    }
    return site;
}
