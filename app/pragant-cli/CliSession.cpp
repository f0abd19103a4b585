#include "CliSession.h"

#include "CliDevices.h"
#include "CliHistory.h"
#include "CliInterrupt.h"
#include "CliWait.h"
#include "Cp1250.h"
#include "Fingerprint.h"
#include "HidPlatform.h"
#include "LangTables.h"
#include "LanguageSetting.h"
#include "SettingsSchema.h"
#include "SignalSurvey.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

std::atomic<bool>& interrupted = cliInterrupted();

constexpr int kSettleMs = 100;     // status --watch: quiet time that ends an answer
constexpr int kSurveyAskMs = 2000; // survey: a status request as often as the window's Watch

void printOut(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString shown(const QByteArray& propertyText) { return fromCp1250(propertyText); }

QString keyList(const QByteArrayList& keys)
{
    QStringList out;
    for (const QByteArray& key : keys)
        out.append(QString::fromLatin1(key));
    return out.join(QStringLiteral(", "));
}

// Each text a field could not take, with what the field holds instead: for a property,
// KEY="device text" (field "held"); for a file entry, field="file text" (would send "held").
QString unheldList(const QList<UnheldEntry>& unheld)
{
    QStringList items;
    for (const UnheldEntry& u : unheld) {
        const QString field = QString::fromLatin1(u.field);
        items.append(u.key.isEmpty() ? QStringLiteral("%1=\"%2\" (would send \"%3\")")
                                           .arg(field, shown(u.text), shown(u.held))
                                     : QStringLiteral("%1=\"%2\" (%3 shows \"%4\")")
                                           .arg(QString::fromLatin1(u.key), shown(u.text), field,
                                                shown(u.held)));
    }
    return items.join(QStringLiteral(", "));
}

// The device's own words for a refusal: "UNKNOWN PROPERTY!" before the closing "\r\nOK".
QString refusalOf(const QByteArray& reply)
{
    if (splitReadReply(reply).kind != ReadReply::Refused)
        return QString();
    return shown(reply.left(reply.indexOf(kReplyEnd)).trimmed());
}

QString csvField(const QString& value)
{
    static const QRegularExpression special(QStringLiteral("[\",\\r\\n]"));
    if (!value.contains(special))
        return value;
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

bool isStatusKey(const QByteArray& key)
{
    for (const SchemaBinding& b : statusSchema())
        if (QByteArrayView(b.key.data(), qsizetype(b.key.size())) == key)
            return true;
    return false;
}

using Outcome = DeviceSession::RunOutcome;

} // namespace

int failure(int code, const QString& message)
{
    std::fputs(("pragant-cli: " + message + "\n").toLocal8Bit().constData(), stderr);
    return code;
}

CliSession::CliSession(CliOptions options, DeviceChoice device)
    : m_options(std::move(options)), m_device(std::move(device))
{
    m_lang = m_options.lang.isEmpty() ? startLanguageId(QLocale::system()) : m_options.lang;
    DeviceSession::Options session;
    session.platform = m_device.platform;
    session.timing.replyTimeout = m_options.replyTimeoutMs;
    session.timing.pollInterval = m_options.pollIntervalMs;
    const QByteArray password =
        toCp1250(m_options.password.isEmpty() ? QString::fromLatin1(DeviceSession::kDefaultPassword)
                                              : m_options.password);
    session.askPassword = [password] { return std::optional<QByteArray>(password); };
    session.choice = {m_device.selector, {}};
    session.journal = cliJournal(m_options);
    session.port = m_options.device;
    m_session = std::make_unique<DeviceSession>(session);

    QObject::connect(m_session.get(), &DeviceSession::loginFinished, &m_context, [this](bool ok) {
        m_loginDone = true;
        m_loginAccepted = ok;
    });
    // Records may come before the login is over: the first attach asks for them at once.
    QObject::connect(m_session.get(), &DeviceSession::statusRecord, &m_context,
                     [this](const QByteArray& key, const QByteArray& value) {
                         if (isStatusKey(key))
                             m_status.insert(key, value);
                     });
    if (m_options.command == QLatin1String("events"))
        watchEvents();
    watchInterrupt();
}

CliSession::~CliSession()
{
    m_session->shutDown();
}

QString CliSession::text(const char* key) const
{
    return tableText(m_lang, key);
}

// Async-signal-safe: a flag and one byte into a pipe.
void CliSession::interrupt()
{
    cliInterrupt();
}

void CliSession::watchInterrupt()
{
    watchCliInterrupt(&m_context, [this] {
        m_session->stop();
        if (m_wake)
            m_wake();
    });
}

// Cancelled, or cut short by a signal that came just before it began.
bool CliSession::runWasStopped() const
{
    const auto kind = m_session->lastRun().kind;
    return kind == Outcome::Stopped || (interrupted && kind != Outcome::Done);
}

int CliSession::runStopped(const QString& said) const
{
    return failure(ExitInterrupted, said.isEmpty() ? QStringLiteral("stopped") : said);
}

void CliSession::reportRefusals() const
{
    const QByteArrayList& refused = m_session->lastRun().refused;
    if (refused.isEmpty())
        return;
    failure(ExitDeviceError, QStringLiteral("the device refused %1 of %2 properties: %3")
                                 .arg(refused.size())
                                 .arg(SettingsImage::size())
                                 .arg(keyList(refused)));
}

int CliSession::run()
{
    if (m_options.command == QLatin1String("fingerprint") && !m_options.args.isEmpty())
        return fingerprintOfFile();
    if (m_options.command == QLatin1String("write") || m_options.command == QLatin1String("diff")) {
        // Read once, now: what is written is what the file held when the command started, and
        // a file that is no settings file sends nothing.
        m_settingsFile = readSettingsFile(m_options.args.at(0));
        if (!m_settingsFile.ok())
            return failure(
                ExitFileError,
                settingsFileProblem(m_settingsFile, [this](const char* key) { return text(key); }));
        if (!m_settingsFile.missingFields.isEmpty())
            failure(ExitDone, QStringLiteral("%1 lacks %2 fields, opened as the window opens "
                                             "missing entries: %3")
                                  .arg(m_settingsFile.path)
                                  .arg(m_settingsFile.missingFields.size())
                                  .arg(m_settingsFile.missingFields.join(QStringLiteral(", "))));
    }

    // A sheet from a file needs no device.
    if (m_options.command == QLatin1String("sheet"))
        return sheetCommand();

    if (const int code = connectDevice(); code != ExitDone)
        return code;
    m_framesLostBefore = m_session->exchange().framesLost();

    const struct {
        const char* name;
        int (CliSession::*run)();
    } commands[] = {
        {"read", &CliSession::readCommand},     {"write", &CliSession::writeCommand},
        {"diff", &CliSession::diffCommand},     {"status", &CliSession::statusCommand},
        {"events", &CliSession::eventsCommand}, {"get", &CliSession::getCommand},
        {"set", &CliSession::setCommand},       {"passwd", &CliSession::passwdCommand},
        {"report", &CliSession::reportCommand}, {"survey", &CliSession::surveyCommand},
        {"fingerprint", &CliSession::fingerprintCommand},
    };
    for (const auto& c : commands) {
        if (m_options.command != QLatin1String(c.name))
            continue;
        const int code = (this->*c.run)();
        // The device was written all the same: the exit status stays the run's.
        if (m_session->lastJournal() == SessionJournal::Kept::NotKept)
            failure(code, QStringLiteral("the journal entry was not kept: %1")
                              .arg(m_session->lastJournalError()));
        return code;
    }
    return failure(ExitUsage, QStringLiteral("unknown command '%1'").arg(m_options.command));
}

bool CliSession::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    return waitOnSession(
        m_session.get(), done, [] { return bool(interrupted); }, timeoutMs, m_wake);
}

int CliSession::connectDevice()
{
    m_session->start();
    const QDeadlineTimer deadline(qint64(m_options.waitSeconds) * 1000);
    // Once a login has begun it runs to its end (at most five bounded attempts), even past
    // the deadline: its answer decides between "no device" and "login not answered".
    // Two or more devices that --device matches end the wait: none of them is guessed.
    const auto several = [&] { return !m_session->severalDevices().empty(); };
    while (!m_loginDone && !interrupted && !several()) {
        if (deadline.hasExpired() && !m_session->loginRunning())
            break;
        waitUntil([&] { return m_loginDone || several(); },
                  m_session->loginRunning() ? -1
                                            : int(std::max<qint64>(deadline.remainingTime(), 0)));
    }
    // A login that was answered stands: the command then ends as it does when stopped.
    if (interrupted && !(m_loginDone && m_loginAccepted))
        return failure(ExitInterrupted, QStringLiteral("interrupted"));
    if (!m_loginDone && several())
        return refuseSeveral(m_options.device, m_device.endpoint, m_session->severalDevices());
    if (!m_loginDone) {
        // A socket refused for safety is named, so that nobody waits for it in vain; so are
        // the devices present when the selector matched none of them.
        const std::string refusal = m_device.platform->refusal();
        QString others;
        if (!m_device.selector.isAny())
            if (const auto present = presentDevices(*m_device.platform); !present.empty())
                others = QStringLiteral("; present: ") + deviceTexts(m_device.endpoint, present);
        return failure(ExitNoDevice,
                       QStringLiteral("no device attached within %1 s (device %2)%3%4")
                           .arg(m_options.waitSeconds)
                           .arg(m_options.device)
                           .arg(refusal.empty() ? QString()
                                                : QStringLiteral(": refused: ") +
                                                      QString::fromStdString(refusal))
                           .arg(others));
    }
    if (!m_loginAccepted)
        return failure(ExitLoginNotAnswered,
                       QStringLiteral("login not answered: the device stayed silent to the "
                                      "password in five attempts (wrong --password?)"));
    return ExitDone;
}

// The run's own steps, on a terminal only.
void CliSession::watchProgress(const char* verb)
{
    if (!::isatty(STDERR_FILENO))
        return;
    m_progress =
        QObject::connect(m_session.get(), &DeviceSession::progress, &m_context, [verb](int value) {
            std::fprintf(stderr, "\r%s %d/%d", verb, value, int(SettingsImage::size()));
            std::fflush(stderr);
        });
}

void CliSession::endProgress()
{
    if (!m_progress)
        return;
    QObject::disconnect(m_progress);
    std::fputc('\n', stderr);
}

int CliSession::readCommand()
{
    if (m_session->linkState() != LinkState::Attached)
        return failure(ExitDeviceError, QStringLiteral("Read is not possible now (device detached?)"));
    if (interrupted)
        return failure(ExitInterrupted, QStringLiteral("interrupted"));
    watchProgress("Reading");
    const Outcome& outcome = m_session->readAll();
    endProgress();
    const QList<UnheldEntry> unheld =
        outcome.kind == Outcome::Done ? m_page.takeRead(outcome.texts) : QList<UnheldEntry>();
    if (runWasStopped())
        return runStopped(outcome.kind == Outcome::Stopped ? text("txtReadStopped")
                                                           : QStringLiteral("Read error!"));
    reportRefusals();
    if (outcome.refused.size() == SettingsImage::size())
        return failure(ExitDeviceError, QStringLiteral("the device refused every property; "
                                                       "nothing was saved (not logged in?)"));
    if (outcome.kind != Outcome::Done)
        return failure(ExitDeviceError,
                       QStringLiteral("Read error! The device did not answer every property "
                                      "query in time, or sent a reply that could not be used; "
                                      "nothing was saved.") +
                           linkLoss());

    const QString path = withIniSuffix(m_options.args.at(0));
    QString error;
    if (!m_page.save(path, &error))
        return failure(ExitFileError, error);
    printOut(path);
    // Still the best copy there is, but not the device's: restoring it would change these.
    if (!unheld.isEmpty())
        return failure(ExitDeviceError,
                       QStringLiteral("%1 fields could not take the device's text; the file "
                                      "holds what they show instead: %2")
                           .arg(unheld.size())
                           .arg(unheldList(unheld)));
    return ExitDone;
}

// The file onto the page. A file with texts its fields cannot take would send other texts
// than it says; one that turns the secondary station on would be written with it off.
int CliSession::openFile()
{
    const QList<UnheldEntry> unheld = m_page.openFile(m_settingsFile);
    const QByteArray backup = SettingsPage::kBackupSwitch;
    if (!m_settingsFile.missingFields.contains(QString::fromLatin1(backup)) &&
        m_settingsFile.entry(backup) == "1")
        return failure(ExitFileError,
                       QStringLiteral("refusing %1: it turns the secondary station on "
                                      "(%2=1), and Pragant keeps the secondary station off; "
                                      "tick it in the window to use it")
                           .arg(m_settingsFile.path, QString::fromLatin1(backup)));
    if (unheld.isEmpty())
        return ExitDone;
    return failure(ExitFileError, QStringLiteral("refusing %1: %2 fields cannot take its text: %3")
                                      .arg(m_settingsFile.path)
                                      .arg(unheld.size())
                                      .arg(unheldList(unheld)));
}

int CliSession::writeCommand()
{
    if (m_options.changed)
        return writeChangedCommand();
    if (const int code = openFile(); code != ExitDone)
        return code;
    return runWrite(false);
}

// Said with a device error: answers that lost frames on the link were never taken, and that
// is why they count as unanswered.
QString CliSession::linkLoss() const
{
    const qint64 lost = m_session->exchange().framesLost() - m_framesLostBefore;
    if (lost <= 0)
        return {};
    return QStringLiteral(" The link lost data: %1 frames of the device's answers did not arrive "
                          "whole.")
        .arg(lost);
}

int CliSession::verifyOutcome() const
{
    const QByteArrayList& mismatched = m_session->lastRun().mismatched;
    if (mismatched.isEmpty())
        return ExitDone;
    return failure(ExitDeviceError,
                   QStringLiteral("Verify error! %1 properties read back other than written: %2")
                       .arg(mismatched.size())
                       .arg(keyList(mismatched)));
}

// Opens the file and queries every property into the device image, changing no field.
int CliSession::openForDevice(const char* verb)
{
    if (const int code = openFile(); code != ExitDone)
        return code;
    return fetchDeviceImage(verb);
}

// Queries every property into the device image, changing no field.
int CliSession::fetchDeviceImage(const char* verb)
{
    if (interrupted)
        return failure(ExitInterrupted, QStringLiteral("interrupted"));
    watchProgress(verb);
    const Outcome& outcome = m_session->fetchDevice();
    endProgress();
    if (runWasStopped())
        return runStopped(QString());
    if (outcome.kind != Outcome::Done)
        return failure(ExitDeviceError,
                       QStringLiteral("Read error! The device did not answer every property "
                                      "query in time, or sent a reply that could not be used.") +
                           linkLoss());
    return ExitDone;
}

// A refused property is not in the device image, so it can never differ: a comparison with
// refusals is incomplete and ends as a device error, as a write with refusals does.
int CliSession::refusedInImage(const QString& consequence) const
{
    const QByteArrayList& refused = m_session->lastRun().refused;
    if (refused.isEmpty())
        return ExitDone;
    reportRefusals();
    const QString what = refused.size() == SettingsImage::size()
                             ? QStringLiteral("the device refused every property (not logged in?)")
                             : QStringLiteral("the refused properties could not be compared");
    return failure(ExitDeviceError, what + consequence);
}

int CliSession::diffCommand()
{
    if (const int code = openForDevice("Reading"); code != ExitDone)
        return code;
    const QList<FieldDifference> differences =
        m_session->deviceImage().differingFields(m_page.image());
    QJsonArray json;
    for (const FieldDifference& d : differences) {
        QStringList keys;
        for (const QByteArray& key : d.keys)
            keys.append(QString::fromLatin1(key));
        if (m_options.json) {
            json.append(QJsonObject{{QStringLiteral("field"), QString::fromLatin1(d.field)},
                                    {QStringLiteral("keys"), QJsonArray::fromStringList(keys)},
                                    {QStringLiteral("device"), shown(d.device)},
                                    {QStringLiteral("file"), shown(d.page)}});
        } else {
            printOut(QStringLiteral("%1 (%2): device \"%3\", file \"%4\"")
                         .arg(QString::fromLatin1(d.field), keys.join(QStringLiteral(", ")),
                              shown(d.device), shown(d.page)));
        }
    }
    if (m_options.json)
        printOut(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)).trimmed());
    if (const int code = refusedInImage(QString()); code != ExitDone)
        return code;
    return differences.isEmpty() ? ExitDone : ExitDiffers;
}

// Write or Write changes, as the window's buttons would run them, and the outcome: a refusal
// or a verify error is a device error, as is a run that did not end well.
int CliSession::runWrite(bool changesOnly)
{
    const DeviceSession::WriteGate gate = m_session->writeGate(m_page);
    if (gate == DeviceSession::WriteGate::InvalidFields)
        return failure(ExitFileError,
                       QStringLiteral("refusing to write %1: invalid fields: %2")
                           .arg(m_options.args.at(0),
                                m_page.invalidGatedFields().join(QStringLiteral(", "))));
    if (gate != DeviceSession::WriteGate::Open)
        return failure(ExitDeviceError,
                       QStringLiteral("Write is not possible now (device detached?)"));
    if (interrupted)
        return failure(ExitInterrupted, QStringLiteral("interrupted; nothing was written"));
    // What was left to write: what differs now.
    const int total =
        changesOnly ? int(m_session->deviceImage().differingKeys(m_page.image()).size())
                    : int(SettingsImage::size());
    watchProgress("Writing");
    const Outcome& outcome =
        changesOnly ? m_session->writeChanges(m_page.image())
                    : m_session->writeAll(m_page.image(), m_options.verify);
    endProgress();
    if (outcome.kind == Outcome::WrittenUnchecked) {
        // Every set was answered; only the check was cut short. What it found still counts.
        reportRefusals();
        verifyOutcome();
        return runStopped(text("txtWriteCheckStopped").arg(outcome.written));
    }
    if (runWasStopped())
        return runStopped(outcome.kind == Outcome::Stopped
                              ? text("txtWriteStopped").arg(outcome.written).arg(total)
                              : QStringLiteral("Write error!"));
    if (outcome.kind != Outcome::Done)
        return failure(ExitDeviceError,
                       QStringLiteral("Write error! The device did not answer a property set in "
                                      "three tries, or went away; %1 properties were written.")
                               .arg(outcome.written) +
                           linkLoss());
    reportRefusals();
    if (const int verify = verifyOutcome(); verify != ExitDone)
        return verify;
    return outcome.refused.isEmpty() ? ExitDone : ExitDeviceError;
}

int CliSession::writeChangedCommand()
{
    if (const int code = openForDevice("Reading"); code != ExitDone)
        return code;
    // What differs is not known for the refused properties: nothing is written.
    if (const int code = refusedInImage(QStringLiteral("; nothing was written")); code != ExitDone)
        return code;
    if (const int code = runWrite(true); code != ExitDone)
        return code;
    printOut(QStringLiteral("%1 properties written and read back as sent")
                 .arg(m_session->lastRun().written));
    return ExitDone;
}

int CliSession::statusCommand()
{
    if (m_options.watchSeconds > 0)
        return statusWatchCommand();
    const qsizetype expected = qsizetype(statusSchema().size());
    const auto allCame = [&] { return m_status.size() == expected; };
    waitUntil(allCame, m_options.waitSeconds * 1000);

    QJsonObject json;
    QStringList lines;
    for (const SchemaBinding& b : statusSchema()) {
        const QByteArray key = QByteArray::fromStdString(b.key);
        if (!m_status.contains(key))
            continue;
        const QString value = shown(m_status.value(key));
        json.insert(QString::fromLatin1(key), value);
        lines.append(QString::fromLatin1(key) + QLatin1Char('=') + value);
    }
    if (m_options.json)
        printOut(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)).trimmed());
    else if (!lines.isEmpty())
        printOut(lines.join(QLatin1Char('\n')));
    if (!allCame())
        return failure(ExitDeviceError,
                       QStringLiteral("only %1 of %2 status values came within %3 s")
                           .arg(m_status.size())
                           .arg(expected)
                           .arg(m_options.waitSeconds));
    return ExitDone;
}

// Each line once, as it is kept: the lists' own prefixes ("A ", "B ") with the part of the line
// they show, or (--raw) the whole line as the device sent it.
void CliSession::watchEvents()
{
    if (m_options.raw) {
        QObject::connect(m_session.get(), &DeviceSession::eventLineKept, &m_context,
                         [](const EventLogLine& line) { printOut(line.line); });
        // Not a line of the device's: said where a script does not take it for one.
        QObject::connect(m_session.get(), &DeviceSession::eventLinesLost, &m_context, [] {
            std::fputs("pragant-cli: event lines were lost on the link\n", stderr);
        });
        return;
    }
    QObject::connect(m_session.get(), &DeviceSession::eventLineShown, &m_context,
                     [](int list, const QByteArray& line) {
                         const QString prefix =
                             list == 1 ? QStringLiteral("A ") : QStringLiteral("B ");
                         for (const QString& part : shown(line).split(QLatin1Char('\n')))
                             printOut(prefix + part);
                     });
}

int CliSession::statusWatchCommand()
{
    const bool csv = m_options.csv;
    const auto row = [csv](QStringList fields) {
        if (csv) {
            for (QString& f : fields)
                f = csvField(f);
            return fields.join(QLatin1Char(','));
        }
        for (QString& f : fields)
            f.replace(QLatin1Char('\t'), QLatin1Char(' '));
        return fields.join(QLatin1Char('\t'));
    };
    if (csv) {
        QStringList header{QStringLiteral("time")};
        for (const SchemaBinding& b : statusSchema())
            header.append(QString::fromStdString(b.key));
        printOut(row(header));
    }

    // An answer comes in several pieces; one line follows once its records have settled.
    QTimer settle;
    settle.setSingleShot(true);
    settle.setInterval(kSettleMs);
    QStringList printed;
    QObject::connect(&settle, &QTimer::timeout, &m_context, [&] {
        QStringList values;
        for (const SchemaBinding& b : statusSchema())
            values.append(shown(m_status.value(QByteArray::fromStdString(b.key))));
        if (values == printed)
            return;
        printed = values;
        values.prepend(
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        printOut(row(values));
    });
    const QMetaObject::Connection records =
        QObject::connect(m_session.get(), &DeviceSession::statusRecord, &settle,
                         [&settle](const QByteArray&, const QByteArray&) { settle.start(); });
    if (!m_status.isEmpty())
        settle.start();

    QTimer ask;
    ask.setInterval(m_options.watchSeconds * 1000);
    QObject::connect(&ask, &QTimer::timeout, &m_context, [this] { m_session->requestStatus(); });
    ask.start();
    m_session->requestStatus();
    waitUntil([] { return false; }, -1);
    QObject::disconnect(records);
    return ExitDone;
}

int CliSession::eventsCommand()
{
    waitUntil([] { return false; }, m_options.follow ? -1 : m_options.waitSeconds * 1000);
    return ExitDone;
}

int CliSession::getCommand()
{
    const QByteArray key = toCp1250(m_options.args.at(0));
    if (SettingsImage::indexOf(key) < 0)
        return failure(ExitUsage, QStringLiteral("unknown property %1").arg(m_options.args.at(0)));
    const QByteArray reply = m_session->query(key);
    if (interrupted)
        return failure(ExitInterrupted, QStringLiteral("interrupted"));
    if (reply == "0")
        return failure(ExitDeviceError, QStringLiteral("Read error! The device did not answer "
                                                       "the query in three tries.") +
                                            linkLoss());
    if (const ReadReply split = splitReadReply(reply); split.kind == ReadReply::KeyValue && split.key == key) {
        printOut(shown(split.value));
        return ExitDone;
    }
    if (const QString refusal = refusalOf(reply); !refusal.isEmpty())
        return failure(ExitDeviceError, QStringLiteral("the device refused: %1").arg(refusal));
    return failure(ExitDeviceError,
                   QStringLiteral("Read error! The reply was not one for %1.").arg(m_options.args.at(0)));
}

int CliSession::setCommand()
{
    const QString& keyText = m_options.args.at(0);
    // As a field takes what the keyboard types: comma-below letters as their cedilla twins.
    const QString valueText = withCedillas(m_options.args.at(1));
    const QByteArray key = toCp1250(keyText);
    const qsizetype at = SettingsImage::indexOf(key);
    if (at < 0)
        return failure(ExitUsage, QStringLiteral("unknown property %1").arg(keyText));
    if (!fitsCp1250(valueText) || valueText.contains(QLatin1Char('\r')) ||
        valueText.contains(QLatin1Char('\n')))
        return failure(ExitUsage, QStringLiteral("the value cannot be sent: only code page 1250 "
                                                 "text without line breaks"));

    // The value goes to the property's field on a page of its own, as a read or an opened
    // file would put it there, and what the field then holds is what is sent: so only what
    // the window could write reaches the device.
    const QByteArray field = SettingsImage::field(at);
    const QString fieldName = QString::fromLatin1(field);
    SettingsPage page;
    const QByteArray value = toCp1250(valueText);
    const bool held = page.giveField(field, value);
    if (!held)
        return failure(
            ExitUsage,
            QStringLiteral("%1 (%2) cannot hold '%3'").arg(keyText, fieldName, valueText));
    if (page.invalidGatedFields().contains(fieldName))
        return failure(
            ExitUsage,
            QStringLiteral("'%1' is not valid for %2 (%3)").arg(valueText, keyText, fieldName));

    const QByteArray sent = page.image().text(at);
    const QByteArray reply = m_session->set(key, sent, [] { return bool(interrupted); });
    if (interrupted)
        return failure(ExitInterrupted, QStringLiteral("interrupted; whether the device took "
                                                       "the value is not known"));
    if (reply.isEmpty())
        return failure(ExitDeviceError, QStringLiteral("Write error! The device did not answer "
                                                       "the set in three tries.") +
                                            linkLoss());
    if (const QString refusal = refusalOf(reply); !refusal.isEmpty())
        return failure(ExitDeviceError, QStringLiteral("the device refused: %1").arg(refusal));
    return ExitDone;
}

int CliSession::passwdCommand()
{
    const QByteArray oldPassword = toCp1250(m_options.args.at(0));
    const QByteArray newPassword = toCp1250(m_options.args.at(1));
    using Change = DeviceSession::PasswordChange;
    switch (m_session->changePassword(oldPassword, newPassword)) {
    case Change::Changed:
        return ExitDone;
    case Change::ChangedUnconfirmed:
        failure(ExitDone, QStringLiteral("the answer to the password change was lost, but the "
                                         "device takes the new password"));
        return ExitDone;
    case Change::Unchanged:
        return failure(ExitDeviceError, QStringLiteral("the device did not answer the password "
                                                       "change; it still takes the old password"));
    case Change::NoAnswer:
        break;
    }
    return failure(ExitDeviceError, QStringLiteral("the device answered neither the password "
                                                   "change nor a login with either password "
                                                   "(wrong OLD password?)"));
}

int CliSession::reportCommand()
{
    if (m_session->linkState() != LinkState::Attached || !m_session->loggedIn())
        return failure(ExitDeviceError, QStringLiteral("\"Send report now\" is not available"));
    if (!m_session->sendReport())
        return failure(ExitDeviceError, QStringLiteral("the device did not answer the test report"));
    return ExitDone;
}

int CliSession::surveyCommand()
{
    SurveyPlace place{m_options.args.at(0)};
    const QMetaObject::Connection records =
        QObject::connect(m_session.get(), &DeviceSession::statusRecord, &m_context,
                         [&place](const QByteArray& key, const QByteArray& value) {
                             if (isStatusKey(key))
                                 place.record(key, value);
                         });
    QTimer ask;
    ask.setInterval(kSurveyAskMs);
    QObject::connect(&ask, &QTimer::timeout, &m_context, [this] { m_session->requestStatus(); });
    ask.start();
    m_session->requestStatus();
    waitUntil([] { return false; }, m_options.surveySeconds * 1000);
    ask.stop();
    QObject::disconnect(records);

    // A survey cut short gives no figures for the place.
    if (interrupted)
        return failure(ExitInterrupted, QStringLiteral("survey of %1 stopped").arg(place.name));
    if (place.simA.empty() && place.simB.empty() && place.supply.empty())
        return failure(ExitDeviceError,
                       QStringLiteral("no signal or supply reading came within %1 s")
                           .arg(m_options.surveySeconds));
    printOut(surveyTextLine(place));
    QString error;
    if (!m_options.surveyFile.isEmpty() && !appendSurveyCsv(m_options.surveyFile, place, &error))
        return failure(ExitFileError, error);
    return ExitDone;
}

// The fingerprint of FILE's settings as write would send them; no device is needed.
int CliSession::fingerprintOfFile()
{
    m_settingsFile = readSettingsFile(m_options.args.at(0));
    if (!m_settingsFile.ok())
        return failure(
            ExitFileError,
            settingsFileProblem(m_settingsFile, [this](const char* key) { return text(key); }));
    if (const int code = openFile(); code != ExitDone)
        return code;
    printOut(QString::fromLatin1(settingsFingerprint(m_page.image())));
    return ExitDone;
}

// The fingerprint of the device's settings, queried one by one.
int CliSession::fingerprintCommand()
{
    if (const int code = fetchDeviceImage("Reading"); code != ExitDone)
        return code;
    // A refused property has no text of the device's: the fingerprint would not be its own.
    if (const int code = refusedInImage(QStringLiteral("; no fingerprint")); code != ExitDone)
        return code;
    printOut(QString::fromLatin1(settingsFingerprint(m_session->deviceImage().toSettingsImage())));
    return ExitDone;
}
