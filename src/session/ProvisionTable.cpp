/*
 * Checks a provisioning CSV against a template settings file and turns each data row into the
 * settings image and fingerprint a device is to receive. The header is read first to map columns
 * to the device selector, the site and settings fields. The template is then opened alone on a
 * SettingsPage, and its faults are reported only for fields that no column replaces. Each data row
 * copies the template, writes its cells into it and reopens it on a fresh page, reporting faults
 * only for fields the table supplies. Any problem empties the planned rows, so a batch is all or
 * nothing.
 */
#include "ProvisionTable.h"

#include "Cp1250.h"
#include "Fingerprint.h"
#include "SettingsFile.h"
#include "SettingsPage.h"
#include "SettingsSchema.h"

#include <QHash>

#include <algorithm>

namespace {

const QByteArray kSettingsSection = QByteArrayLiteral("Settings");

// Single quotes keep blanks and empty cells visible in problem texts, e.g. an empty cell shows as
// ''.
QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The settings-file key of a column name, as the file spells it; empty when there is none.
QString fieldNamed(const QString& name)
{
    // Matching ignores case, but the result is the spelling settingsFields() gives, so "EDINNAME1"
    // in a header yields the key as the file writes it.
    for (const std::string& field : settingsFields()) {
        const QString f = QString::fromStdString(field);
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return {};
}

// Why a cell's text cannot go into a settings file, or empty when it can.
QString unusableText(const QString& text)
{
    // NUL, carriage return and line feed are refused before the code page check, so such a cell is
    // named for its line break rather than its letters.
    if (text.contains(QChar(u'\0')) || text.contains(QChar(u'\r')) || text.contains(QChar(u'\n')))
        return QStringLiteral("%1 holds a line break or a NUL character").arg(quoted(text));
    // The same withCedillas conversion is applied before toCp1250 when the text is written, so
    // what passes here is what gets encoded.
    if (!fitsCp1250(withCedillas(text)))
        return QStringLiteral("%1 holds a letter that the device cannot store (code page 1250)")
            .arg(quoted(text));
    return {};
}

// Only the wording depends on the name: a field containing "AccountID" is described as a 4-digit
// account ID, any other as a 3-digit Contact-ID code; validity is judged by SettingsPage.
QString gatedProblem(const QString& field, const QString& text)
{
    const bool accountId = field.contains(QLatin1String("AccountID"));
    return QStringLiteral("%1 is not a valid %2 (%3 hexadecimal digits, or empty)")
        .arg(quoted(text),
             accountId ? QStringLiteral("account ID") : QStringLiteral("Contact-ID code"),
             accountId ? QStringLiteral("4") : QStringLiteral("3"));
}

QString unheldProblem(const UnheldEntry& u)
{
    return QStringLiteral("the field cannot take %1: it would send %2")
        .arg(quoted(fromCp1250(u.text)), quoted(fromCp1250(u.held)));
}

// On only when the key is present (not among missingFields) and its text is exactly "1"; a missing
// key or any other text counts as off.
bool turnsBackupOn(const SettingsFileRead& read)
{
    const QByteArray backup = SettingsPage::kBackupSwitch;
    return !read.missingFields.contains(QString::fromLatin1(backup)) && read.entry(backup) == "1";
}

const QString kBackupOnText = QStringLiteral(
    "turns the secondary station on (1), and Pragant keeps the secondary station off");

} // namespace

// Picks one of four forms: row 0 with no column is a whole-table problem shown bare, row 0 with a
// column is a template field, e.g. {3, "edInName1", "x"} gives "row 3, column edInName1: x".
QString problemText(const ProvisionProblem& p)
{
    if (p.row == 0 && p.column.isEmpty())
        return p.text;
    if (p.row == 0)
        return QStringLiteral("the template, field %1: %2").arg(p.column, p.text);
    if (p.column.isEmpty())
        return QStringLiteral("row %1: %2").arg(p.row).arg(p.text);
    return QStringLiteral("row %1, column %2: %3").arg(p.row).arg(p.column, p.text);
}

ProvisionTable checkProvisionTable(const CsvTable& csv, const SettingsFileRead& templateFile)
{
    ProvisionTable out;
    const auto problem = [&](qsizetype row, const QString& column, const QString& text) {
        out.problems.append({row, column, text});
    };
    // An unreadable CSV stops the check at once; no header or row is looked at.
    if (!csv.ok()) {
        problem(0, {}, QStringLiteral("line %1 is no CSV: %2").arg(csv.errorLine).arg(csv.error));
        return out;
    }
    if (csv.records.isEmpty()) {
        problem(0, {},
                QStringLiteral("the table is empty: it needs a header row with a "
                               "column \"device\""));
        return out;
    }

    // The header: which column is what.
    const QStringList header = csv.records.first();
    // -1 means the header has no such column; the site column may be absent, the device column may
    // not.
    int deviceColumn = -1;
    int siteColumn = -1;
    QList<QPair<int, QString>> fieldColumns; // column index, field name
    // Keyed by the trimmed, lower-cased name, so "Device" and " device " are one column; the
    // second is reported and mapped to nothing.
    QHash<QString, int> seen;
    for (int c = 0; c < header.size(); ++c) {
        const QString name = header.at(c).trimmed();
        const QString key = name.toLower();
        if (seen.contains(key)) {
            problem(1, name, QStringLiteral("the column is named twice"));
            continue;
        }
        seen.insert(key, c);
        if (key == QLatin1String(kDeviceColumn)) {
            deviceColumn = c;
        } else if (key == QLatin1String(kSiteColumn)) {
            siteColumn = c;
        } else if (const QString field = fieldNamed(name); !field.isEmpty()) {
            fieldColumns.append({c, field});
            // out.fields keeps header order and decides which template problems are left to the
            // rows.
            out.fields.append(field);
        } else {
            // An empty header cell is named by its 1-based column number, e.g. the third column as
            // "3".
            problem(1, name.isEmpty() ? QStringLiteral("%1").arg(c + 1) : name,
                    QStringLiteral("no settings field has this name (the columns are "
                                   "\"device\", \"site\" and the keys of a settings file)"));
        }
    }
    // The template is still checked below, so its problems come out in the same pass.
    if (deviceColumn < 0)
        problem(1, {}, QStringLiteral("the header has no column \"device\""));

    // The template: a page on its own, as write would open it.
    SettingsPage templatePage;
    // What every row replaces is never sent as the template has it.
    const auto everyRowGives = [&](const QString& field) { return out.fields.contains(field); };
    // Every row gives a column's field a text, an empty cell included, so the template's own text
    // for it is never used and is not reported.
    for (const UnheldEntry& u : templatePage.openFile(templateFile))
        if (!everyRowGives(QString::fromLatin1(u.field)))
            problem(0, QString::fromLatin1(u.field), unheldProblem(u));
    if (turnsBackupOn(templateFile) &&
        !everyRowGives(QString::fromLatin1(SettingsPage::kBackupSwitch)))
        problem(0, QString::fromLatin1(SettingsPage::kBackupSwitch), kBackupOnText);
    // The reported text is the field's text in the page image, or empty when the image has none.
    for (const QString& field : templatePage.invalidGatedFields()) {
        if (!everyRowGives(field))
            problem(0, field,
                    gatedProblem(field, fromCp1250(templatePage.image()
                                                       .fieldText(field.toStdString())
                                                       .value_or(QByteArray()))));
    }
    if (deviceColumn < 0)
        return out;

    QHash<QString, qsizetype> devices; // selector text -> its row
    for (qsizetype r = 1; r < csv.records.size(); ++r) {
        const QStringList& record = csv.records.at(r);
        // Record 0 is the header, so record r is row r + 1 and the first data record is row 2.
        const qsizetype row = r + 1;
        // A blank line arrives as one empty field and is skipped without a problem.
        if (record.size() == 1 && record.first().isEmpty())
            continue; // an empty line
        // A record with another field count cannot be mapped to columns, so it is reported and not
        // planned.
        if (record.size() != header.size()) {
            problem(row, {},
                    QStringLiteral("the header has %1 columns, this row %2")
                        .arg(header.size())
                        .arg(record.size()));
            continue;
        }
        ProvisionRow planned;
        planned.row = row;
        planned.deviceText = record.at(deviceColumn).trimmed();
        if (siteColumn >= 0)
            planned.site = record.at(siteColumn);
        const auto selector = DeviceSelector::parse(planned.deviceText.toStdString());
        // An empty text, one DeviceSelector cannot parse, or one that selects any device is
        // refused; the row's settings are still checked.
        if (planned.deviceText.isEmpty() || !selector || selector->isAny()) {
            problem(row, QLatin1String(kDeviceColumn),
                    QStringLiteral("%1 names no device: use serial=S, port=P or path=P")
                        .arg(quoted(planned.deviceText)));
        } else if (devices.contains(planned.deviceText)) {
            // The first row with a selector text keeps it; a later row with the same trimmed text
            // is reported against that row and gets no selector.
            problem(row, QLatin1String(kDeviceColumn),
                    QStringLiteral("%1 is the device of row %2 as well")
                        .arg(quoted(planned.deviceText))
                        .arg(devices.value(planned.deviceText)));
        } else {
            planned.selector = *selector;
            devices.insert(planned.deviceText, row);
        }

        // The template with the row's texts, read as a file would be. A text that cannot go
        // into a file is named and left out, so that the rest of the row is still checked.
        SettingsFileRead rowFile = templateFile;
        // Each row writes into its own copy, so every row starts from the unchanged template.
        for (const auto& [column, field] : fieldColumns) {
            const QString text = record.at(column);
            if (const QString why = unusableText(text); !why.isEmpty()) {
                problem(row, field, why);
                continue;
            }
            if (!rowFile.file.writeString(kSettingsSection, field.toLatin1(),
                                          toCp1250(withCedillas(text)))) {
                problem(row, field,
                        QStringLiteral("%1 cannot be put into a settings file").arg(quoted(text)));
                continue;
            }
            // A written field is no longer missing; turnsBackupOn relies on this when a column
            // gives the backup switch.
            rowFile.missingFields.removeAll(field);
        }
        SettingsPage page;
        const QList<UnheldEntry> unheld = page.openFile(rowFile);
        // Only fields given by a column are reported; the template's other faults were already
        // reported once as row 0.
        for (const UnheldEntry& u : unheld)
            if (out.fields.contains(QString::fromLatin1(u.field)))
                problem(row, QString::fromLatin1(u.field), unheldProblem(u));
        if (turnsBackupOn(rowFile) &&
            out.fields.contains(QString::fromLatin1(SettingsPage::kBackupSwitch)))
            problem(row, QString::fromLatin1(SettingsPage::kBackupSwitch), kBackupOnText);
        for (const QString& field : page.invalidGatedFields())
            if (out.fields.contains(field))
                problem(
                    row, field,
                    gatedProblem(
                        field,
                        fromCp1250(
                            page.image().fieldText(field.toStdString()).value_or(QByteArray()))));
        // Image and fingerprint come from the page after it opened the row's file, not from the
        // raw file texts.
        planned.image = page.image();
        planned.fingerprint = settingsFingerprint(planned.image);
        out.rows.append(planned);
    }
    // Only an error-free table without data rows gets this; rows that all failed already left
    // problems.
    if (out.rows.isEmpty() && out.problems.isEmpty())
        problem(0, {}, QStringLiteral("the table has no rows below its header"));
    // Any problem voids every planned row, so ok() and a non-empty rows list never disagree.
    if (!out.problems.isEmpty())
        out.rows.clear();
    return out;
}
