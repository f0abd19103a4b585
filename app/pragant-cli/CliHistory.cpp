/*
 * Reads the run journal and prints it for the history command, as text blocks or as one JSON
 * array. historyCommand turns the options into a JournalFilter and hands it to readJournal
 * together with the journal path. Each entry is then rendered by entryText or entryJson.
 * cliJournal opens the same path for recording runs unless --no-journal is given. Both renderings
 * show times in the offset the run was recorded with, decode device texts from CP1250, and never
 * show the texts of a secret change.
 */
#include "CliHistory.h"

#include "DeviceChoice.h"

#include "Cp1250.h"
#include "SqliteJournal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cstdio>

int failure(int code, const QString& message);

namespace {

// An empty --journal means the default place, so recording (cliJournal) and reading
// (historyCommand) use the same file.
QString journalPath(const CliOptions& options)
{
    return options.journalPath.isEmpty() ? SqliteJournal::defaultPath() : options.journalPath;
}

// The run's time in the local time it ran in, with that offset.
QDateTime localTime(const JournalEntry& e)
{
    // The time is built from the recorded UTC offset, not the current local zone. An entry
    // recorded at 14:00 with offset +02:00 therefore still prints as 14:00 wherever and whenever
    // it is read.
    return QDateTime::fromMSecsSinceEpoch(e.timeMs, QTimeZone(e.utcOffsetSeconds));
}

// Old and new texts are decoded from CP1250 and shown in double quotes; quotes inside the text are
// left as they are.
QString quoted(const QByteArray& text)
{
    return QLatin1Char('"') + fromCp1250(text) + QLatin1Char('"');
}

QString orDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// A secret prints only "changed", never its texts. A missing old text prints unknown without
// quotes, so it differs from a stored text "unknown". A state other than Set is added in
// parentheses by its journal name, e.g. CALL:ROUTE1.PORT: "8000" -> "9000" (STATE).
QString changeLine(const JournalChange& c)
{
    QString line = QString::fromLatin1(c.key) + QStringLiteral(": ");
    if (c.secret)
        line += QStringLiteral("changed");
    else
        line += (c.oldText ? quoted(*c.oldText) : QStringLiteral("unknown")) +
                QStringLiteral(" -> ") + quoted(c.newText);
    if (c.state != JournalChange::Set)
        line += QStringLiteral(" (%1)").arg(QString::fromLatin1(journalStateName(c.state)));
    return line;
}

QString entryText(const JournalEntry& e)
{
    QStringList lines;
    // The first line holds the run's local time with its zone abbreviation (format letter t), then
    // action, outcome and message. Every further line of the entry is indented by four blanks.
    lines << QStringLiteral("%1  %2  %3: %4")
                 .arg(localTime(e).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t")), e.action,
                      e.outcome, e.message);
    // orDash prints - for any field that is empty, so the line keeps its shape when something was
    // not recorded.
    lines << QStringLiteral("    by %1 on %2, %3 %4; device %5 (serial %6, %7, hardware %8, "
                            "firmware %9)")
                 .arg(orDash(e.osUser), orDash(e.host), orDash(e.program), orDash(e.version),
                      orDash(e.device.port), orDash(e.device.serial), orDash(e.device.type),
                      orDash(e.device.hardware), orDash(e.device.firmware));
    // An empty fingerprint prints as unknown on either side of the arrow.
    lines << QStringLiteral("    fingerprint %1 -> %2")
                 .arg(e.fingerprintBefore.isEmpty() ? QStringLiteral("unknown")
                                                    : QString::fromLatin1(e.fingerprintBefore),
                      e.fingerprintAfter.isEmpty() ? QStringLiteral("unknown")
                                                   : QString::fromLatin1(e.fingerprintAfter));
    for (const JournalChange& c : e.changes)
        lines << QStringLiteral("    ") + changeLine(c);
    return lines.join(QLatin1Char('\n'));
}

// An empty text becomes JSON null rather than "", so a reader can tell a missing value from a
// text.
QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonObject entryJson(const JournalEntry& e)
{
    QJsonArray changes;
    for (const JournalChange& c : e.changes) {
        QJsonObject change{
            {QStringLiteral("key"), QString::fromLatin1(c.key)},
            {QStringLiteral("secret"), c.secret},
            {QStringLiteral("state"), QString::fromLatin1(journalStateName(c.state))},
        };
        // A secret has neither; an unknown old text is null.
        if (!c.secret) {
            change.insert(QStringLiteral("old"),
                          c.oldText ? QJsonValue(fromCp1250(*c.oldText)) : QJsonValue());
            change.insert(QStringLiteral("new"), fromCp1250(c.newText));
        }
        changes.append(change);
    }
    // time is ISO 8601 with milliseconds and carries the recorded offset. user, host, program,
    // version, action, outcome and message stay strings even when empty, while the device fields
    // and the fingerprints become null when empty.
    return QJsonObject{
        {QStringLiteral("id"), e.id},
        {QStringLiteral("time"), localTime(e).toString(Qt::ISODateWithMs)},
        {QStringLiteral("user"), e.osUser},
        {QStringLiteral("host"), e.host},
        {QStringLiteral("program"), e.program},
        {QStringLiteral("version"), e.version},
        {QStringLiteral("device"),
         QJsonObject{{QStringLiteral("serial"), textOrNull(e.device.serial)},
                     {QStringLiteral("port"), textOrNull(e.device.port)},
                     {QStringLiteral("type"), textOrNull(e.device.type)},
                     {QStringLiteral("hardware"), textOrNull(e.device.hardware)},
                     {QStringLiteral("firmware"), textOrNull(e.device.firmware)}}},
        {QStringLiteral("action"), e.action},
        {QStringLiteral("outcome"), e.outcome},
        {QStringLiteral("message"), e.message},
        {QStringLiteral("written"), e.written},
        {QStringLiteral("fingerprintBefore"), textOrNull(QString::fromLatin1(e.fingerprintBefore))},
        {QStringLiteral("fingerprintAfter"), textOrNull(QString::fromLatin1(e.fingerprintAfter))},
        {QStringLiteral("changes"), changes},
    };
}

} // namespace

// Returns a null pointer with --no-journal; otherwise a SqliteJournal on the same path that
// history reads.
std::shared_ptr<RunJournal> cliJournal(const CliOptions& options)
{
    if (options.noJournal)
        return nullptr;
    return std::make_shared<SqliteJournal>(journalPath(options));
}

int historyCommand(const CliOptions& options)
{
    // --serial seeds the filter. checkJournalOptions refuses --serial together with --device for
    // history, so the branch below never overrides a given --serial.
    JournalFilter filter;
    filter.serial = options.serial;
    // A selector names the device by its serial number or port; a plain --device text is
    // how it was reached.
    const std::optional<DeviceText> device = parseDeviceText(options.device);
    using By = DeviceSelector::By;
    // For example, usb:serial=B0042 filters by serial B0042 and usb:port=1-4.2 by port 1-4.2. Any
    // other text, such as socket:/tmp/bisora.sock, is matched whole against the recorded port.
    if (options.deviceGiven) {
        if (device && device->selector.by == By::Serial)
            filter.serial = QString::fromStdString(device->selector.value);
        else if (device && device->selector.by == By::Port)
            filter.port = QString::fromStdString(device->selector.value);
        else
            filter.port = options.device;
    }
    // sinceMs was worked out from --since by checkJournalOptions and stays at its default without
    // --since. The key is matched as Latin-1 bytes.
    filter.sinceMs = options.sinceMs;
    filter.key = options.historyKey.toLatin1();
    const QString path = journalPath(options);
    const JournalRead read = readJournal(path, filter);
    // On failure, read.error goes into the message and nothing is printed to stdout.
    if (!read.ok)
        return failure(ExitFileError, QStringLiteral("cannot read the journal %1").arg(read.error));
    QByteArray out;
    if (options.json) {
        QJsonArray entries;
        for (const JournalEntry& e : read.entries)
            entries.append(entryJson(e));
        out = QJsonDocument(entries).toJson(QJsonDocument::Indented);
    } else {
        QStringList blocks;
        for (const JournalEntry& e : read.entries)
            blocks << entryText(e);
        // With no entries the text form writes nothing at all, while JSON writes an empty array.
        // Text is encoded for the local terminal with toLocal8Bit.
        if (!blocks.isEmpty())
            out = (blocks.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit();
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    return ExitDone;
}
