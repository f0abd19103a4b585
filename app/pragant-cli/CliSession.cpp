#include "CliSession.h"

#include "Cp1250.h"
#include "FieldCodec.h"
#include "FieldColour.h"
#include "HidPlatform.h"
#include "Main.h"
#include "SettingsFile.h"
#include "SignalSurvey.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> interrupted{false};
int wakePipe[2] = {-1, -1}; // the signal handler's way into the event loop

constexpr int kCheckInterval = 20; // ms between tests of a waited-for condition
constexpr int kSettleMs = 100;     // status --watch: quiet time that ends an answer
constexpr int kSurveyAskMs = 2000; // survey: a status request as often as the window's Watch

void printOut(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString shown(const QByteArray& propertyText) { return fromCp1250(propertyText); }

// Each text a field could not take, with what the field holds instead: for a property,
// KEY="device text" (field "held"); for a file entry, field="file text" (would send "held").
QString unheldList(const QList<UnheldText>& unheld)
{
    QStringList items;
    for (const UnheldText& u : unheld) {
        const QString field = u.field->objectName();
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

} // namespace

int failure(int code, const QString& message)
{
    std::fputs(("pragant-cli: " + message + "\n").toLocal8Bit().constData(), stderr);
    return code;
}

CliSession::CliSession(CliOptions options, DeviceChoice device)
    : m_options(std::move(options)), m_device(std::move(device))
{
    m_dialogs.password = toCp1250(m_options.password.isEmpty()
                                      ? QString::fromLatin1(TFormMain::kDefaultPassword)
                                      : m_options.password);
    ExchangeTiming timing;
    timing.replyTimeout = m_options.replyTimeoutMs;
    timing.pollInterval = m_options.pollIntervalMs;
    m_window = std::make_unique<TFormMain>(
        TFormMain::Options{m_device.platform, &m_dialogs, timing});

    QObject::connect(m_window.get(), &TFormMain::loginFinished, m_window.get(), [this](bool ok) {
        m_loginDone = true;
        m_loginAccepted = ok;
    });
    // Records may come before the login is over: the first update asks for them at once.
    QObject::connect(m_window.get(), &TFormMain::statusRecordApplied, m_window.get(),
                     [this](const QByteArray& key) {
                         if (m_window->statusDescs().Find(key))
                             m_statusKeys.insert(key);
                     });
    QObject::connect(m_window.get(), &TFormMain::windowStateUpdated, m_window.get(),
                     [this](const QString& reason) {
                         if (reason == QLatin1String("OpenFile"))
                             m_invalidAtOpen = m_window->invalidGatedFields();
                     });
    if (m_options.command == QLatin1String("events"))
        m_options.raw ? watchRawEvents() : watchEvents();
    watchInterrupt();
    if (!m_options.lang.isEmpty())
        m_window->SetLanguage(m_options.lang, false);
}

CliSession::~CliSession()
{
    if (m_window)
        m_window->close();
}

// Async-signal-safe: a flag and one byte into a pipe.
void CliSession::interrupt()
{
    interrupted = true;
    if (wakePipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
    }
}

void CliSession::watchInterrupt()
{
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, m_window.get());
    QObject::connect(notifier, &QSocketNotifier::activated, m_window.get(), [this] {
        char bytes[16];
        while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
        }
        // A read or write stops after the exchange in progress; any other exchange (a query,
        // a login), now or later, ends at once.
        if (m_window->readWriteBusy())
            m_window->cancelRun();
        else
            m_window->exchange().shutDown();
    });
}

// Cancelled, or cut short by a signal that came just before it began.
bool CliSession::runWasStopped() const
{
    const auto kind = m_window->lastRun().kind;
    return kind == TFormMain::RunOutcome::Stopped ||
           (interrupted && kind != TFormMain::RunOutcome::Done);
}

int CliSession::runStopped() const
{
    return failure(ExitInterrupted, m_dialogs.messages.isEmpty() ? QStringLiteral("stopped")
                                                                 : m_dialogs.messages.constLast());
}

void CliSession::reportRefusals() const
{
    const QByteArrayList& refused = m_window->lastRun().refused;
    if (refused.isEmpty())
        return;
    QStringList keys;
    for (const QByteArray& key : refused)
        keys.append(QString::fromLatin1(key));
    failure(ExitDeviceError, QStringLiteral("the device refused %1 of %2 properties: %3")
                                 .arg(refused.size())
                                 .arg(m_window->settingsDescs().count())
                                 .arg(keys.join(QStringLiteral(", "))));
}

int CliSession::run()
{
    if (m_options.command == QLatin1String("write") || m_options.command == QLatin1String("diff")) {
        // Read once, now: what is written is what the file held when the command started, and
        // a file that is no settings file sends nothing.
        m_settingsFile = readSettingsFile(m_options.args.at(0), m_window->settingsDescs());
        if (!m_settingsFile.ok())
            return failure(ExitFileError, m_window->settingsFileProblem(m_settingsFile));
        if (!m_settingsFile.missingFields.isEmpty())
            failure(ExitDone, QStringLiteral("%1 lacks %2 fields, opened as the window opens "
                                             "missing entries: %3")
                                  .arg(m_settingsFile.path)
                                  .arg(m_settingsFile.missingFields.size())
                                  .arg(m_settingsFile.missingFields.join(QStringLiteral(", "))));
    }

    if (const int code = connectDevice(); code != ExitDone)
        return code;
    m_framesLostBefore = m_window->exchange().framesLost();

    const struct {
        const char* name;
        int (CliSession::*run)();
    } commands[] = {
        {"read", &CliSession::readCommand},     {"write", &CliSession::writeCommand},
        {"diff", &CliSession::diffCommand},     {"status", &CliSession::statusCommand},
        {"events", &CliSession::eventsCommand}, {"get", &CliSession::getCommand},
        {"set", &CliSession::setCommand},       {"passwd", &CliSession::passwdCommand},
        {"report", &CliSession::reportCommand}, {"survey", &CliSession::surveyCommand},
    };
    for (const auto& c : commands)
        if (m_options.command == QLatin1String(c.name))
            return (this->*c.run)();
    return failure(ExitUsage, QStringLiteral("unknown command '%1'").arg(m_options.command));
}

bool CliSession::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired() || interrupted)
            loop.quit();
    });
    check.start(kCheckInterval);
    loop.exec();
    return done();
}

int CliSession::connectDevice()
{
    m_window->startWithoutWindow();
    const QDeadlineTimer deadline(qint64(m_options.waitSeconds) * 1000);
    // Once a login has begun it runs to its end (at most five bounded attempts), even past
    // the deadline: its answer decides between "no device" and "login not answered".
    waitUntil([&] { return m_loginDone || (deadline.hasExpired() && m_dialogs.passwordDialogs == 0); },
              -1);
    // A login that was answered stands: the command then ends as it does when stopped.
    if (interrupted && !(m_loginDone && m_loginAccepted))
        return failure(ExitInterrupted, QStringLiteral("interrupted"));
    if (!m_loginDone) {
        // A socket refused for safety is named, so that nobody waits for it in vain.
        const std::string refusal = m_device.platform->refusal();
        return failure(ExitNoDevice,
                       QStringLiteral("no device attached within %1 s (device %2)%3")
                           .arg(m_options.waitSeconds)
                           .arg(m_options.device)
                           .arg(refusal.empty() ? QString()
                                                : QStringLiteral(": refused: ") +
                                                      QString::fromStdString(refusal)));
    }
    if (!m_loginAccepted)
        return failure(ExitLoginNotAnswered,
                       QStringLiteral("login not answered: the device stayed silent to the "
                                      "password in five attempts (wrong --password?)"));
    return ExitDone;
}

void CliSession::watchProgress(const char* verb)
{
    if (!::isatty(STDERR_FILENO))
        return;
    auto* bar = m_window->findChild<QProgressBar*>(QStringLiteral("ProgressBarRW"));
    if (!bar)
        return;
    QObject::connect(bar, &QProgressBar::valueChanged, m_window.get(), [bar, verb](int value) {
        std::fprintf(stderr, "\r%s %d/%d", verb, value, bar->maximum());
        std::fflush(stderr);
    });
}

int CliSession::readCommand()
{
    auto* read = m_window->findChild<QPushButton*>(QStringLiteral("btnRead"));
    if (!read || !read->isEnabled())
        return failure(ExitDeviceError, QStringLiteral("Read is not possible now (device detached?)"));
    if (interrupted)
        return failure(ExitInterrupted, QStringLiteral("interrupted"));
    watchProgress("Reading");
    read->click(); // the whole read-all runs inside
    if (::isatty(STDERR_FILENO))
        std::fputc('\n', stderr);
    if (runWasStopped())
        return runStopped();
    reportRefusals();
    if (m_window->lastRun().refused.size() == m_window->settingsDescs().count())
        return failure(ExitDeviceError, QStringLiteral("the device refused every property; "
                                                       "nothing was saved (not logged in?)"));
    if (m_window->lastRun().kind != TFormMain::RunOutcome::Done)
        return failure(ExitDeviceError,
                       QStringLiteral("Read error! The device did not answer every property "
                                      "query in time, or sent a reply that could not be used; "
                                      "nothing was saved.") +
                           linkLoss());

    m_dialogs.filePath = m_options.args.at(0);
    m_window->SaveSettingsFile();
    if (!m_dialogs.errors.isEmpty())
        return failure(ExitFileError, m_dialogs.errors.constFirst());
    printOut(withIniSuffix(m_options.args.at(0)));
    // Still the best copy there is, but not the device's: restoring it would change these.
    if (const QList<UnheldText>& unheld = m_window->lastRun().unheld; !unheld.isEmpty())
        return failure(ExitDeviceError,
                       QStringLiteral("%1 fields could not take the device's text; the file "
                                      "holds what they show instead: %2")
                           .arg(unheld.size())
                           .arg(unheldList(unheld)));
    return ExitDone;
}

// A file with texts its fields cannot take would send other texts than it says.
int CliSession::refuseUnheldFile() const
{
    const QList<UnheldText>& unheld = m_window->unheldAtOpen();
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
    m_window->setVerifyWrites(m_options.verify, false);
    if (!m_window->OpenSettings(m_settingsFile))
        return failure(ExitFileError, m_window->settingsFileProblem(m_settingsFile));
    if (const int code = refuseUnheldFile(); code != ExitDone)
        return code;
    return runWrite("btnWrite");
}

// Said with a device error: answers that lost frames on the link were never taken, and that
// is why they count as unanswered.
QString CliSession::linkLoss() const
{
    const qint64 lost = m_window->exchange().framesLost() - m_framesLostBefore;
    if (lost <= 0)
        return {};
    return QStringLiteral(" The link lost data: %1 frames of the device's answers did not arrive "
                          "whole.")
        .arg(lost);
}

int CliSession::verifyOutcome() const
{
    const QByteArrayList& mismatched = m_window->lastRun().mismatched;
    if (mismatched.isEmpty())
        return ExitDone;
    QStringList keys;
    for (const QByteArray& key : mismatched)
        keys.append(QString::fromLatin1(key));
    return failure(ExitDeviceError,
                   QStringLiteral("Verify error! %1 properties read back other than written: %2")
                       .arg(mismatched.size())
                       .arg(keys.join(QStringLiteral(", "))));
}

// Opens the file and queries every property into the device image, changing no field.
int CliSession::openForDevice(const char* verb)
{
    if (!m_window->OpenSettings(m_settingsFile))
        return failure(ExitFileError, m_window->settingsFileProblem(m_settingsFile));
    if (const int code = refuseUnheldFile(); code != ExitDone)
        return code;
    if (interrupted)
        return failure(ExitInterrupted, QStringLiteral("interrupted"));
    watchProgress(verb);
    const bool fetched = m_window->fetchDeviceImage();
    if (::isatty(STDERR_FILENO))
        std::fputc('\n', stderr);
    if (runWasStopped())
        return runStopped();
    if (!fetched)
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
    const QByteArrayList& refused = m_window->lastRun().refused;
    if (refused.isEmpty())
        return ExitDone;
    reportRefusals();
    const QString what = refused.size() == m_window->settingsDescs().count()
                             ? QStringLiteral("the device refused every property (not logged in?)")
                             : QStringLiteral("the refused properties could not be compared");
    return failure(ExitDeviceError, what + consequence);
}

int CliSession::diffCommand()
{
    if (const int code = openForDevice("Reading"); code != ExitDone)
        return code;
    const QList<FieldDifference> differences = m_window->deviceDifferences();
    QJsonArray json;
    for (const FieldDifference& d : differences) {
        QStringList keys;
        for (const QByteArray& key : d.keys)
            keys.append(QString::fromLatin1(key));
        if (m_options.json) {
            json.append(QJsonObject{{QStringLiteral("field"), d.field->objectName()},
                                    {QStringLiteral("keys"), QJsonArray::fromStringList(keys)},
                                    {QStringLiteral("device"), shown(d.device)},
                                    {QStringLiteral("file"), shown(d.page)}});
        } else {
            printOut(QStringLiteral("%1 (%2): device \"%3\", file \"%4\"")
                         .arg(d.field->objectName(), keys.join(QStringLiteral(", ")),
                              shown(d.device), shown(d.page)));
        }
    }
    if (m_options.json)
        printOut(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)).trimmed());
    if (const int code = refusedInImage(QString()); code != ExitDone)
        return code;
    return differences.isEmpty() ? ExitDone : ExitDiffers;
}

// Clicks Write or Write changes, as the window would be clicked, and tells the outcome: a
// refusal or a verify error is a device error, as is a run that did not end well.
int CliSession::runWrite(const char* button)
{
    auto* write = m_window->findChild<QPushButton*>(QString::fromLatin1(button));
    if (!write || !write->isEnabled()) {
        if (!m_invalidAtOpen.isEmpty())
            return failure(ExitFileError, QStringLiteral("refusing to write %1: invalid fields: %2")
                                              .arg(m_options.args.at(0),
                                                   m_invalidAtOpen.join(QStringLiteral(", "))));
        return failure(ExitDeviceError,
                       QStringLiteral("Write is not possible now (device detached?)"));
    }
    if (interrupted)
        return failure(ExitInterrupted, QStringLiteral("interrupted; nothing was written"));
    watchProgress("Writing");
    write->click(); // the whole run, and any read-back, happens inside
    if (::isatty(STDERR_FILENO))
        std::fputc('\n', stderr);
    if (m_window->lastRun().kind == TFormMain::RunOutcome::WrittenUnchecked) {
        // Every set was answered; only the check was cut short. What it found still counts.
        reportRefusals();
        verifyOutcome();
        return runStopped();
    }
    if (runWasStopped())
        return runStopped();
    if (m_window->lastRun().kind != TFormMain::RunOutcome::Done)
        return failure(ExitDeviceError,
                       QStringLiteral("Write error! The device did not answer a property set in "
                                      "three tries, or went away; %1 properties were written.")
                               .arg(m_window->lastRun().written) +
                           linkLoss());
    reportRefusals();
    if (const int verify = verifyOutcome(); verify != ExitDone)
        return verify;
    return m_window->lastRun().refused.isEmpty() ? ExitDone : ExitDeviceError;
}

int CliSession::writeChangedCommand()
{
    if (const int code = openForDevice("Reading"); code != ExitDone)
        return code;
    // What differs is not known for the refused properties: nothing is written.
    if (const int code = refusedInImage(QStringLiteral("; nothing was written")); code != ExitDone)
        return code;
    if (const int code = runWrite("btnWriteChanges"); code != ExitDone)
        return code;
    printOut(QStringLiteral("%1 properties written and read back as sent")
                 .arg(m_window->lastRun().written));
    return ExitDone;
}

int CliSession::statusCommand()
{
    if (m_options.watchSeconds > 0)
        return statusWatchCommand();
    const ControlDescList& descs = m_window->statusDescs();
    const auto allCame = [&] { return m_statusKeys.size() == descs.count(); };
    waitUntil(allCame, m_options.waitSeconds * 1000);

    QJsonObject json;
    QStringList lines;
    for (int i = 0; i < descs.count(); ++i) {
        const ControlDesc& d = descs.at(i);
        if (!m_statusKeys.contains(d.key))
            continue;
        const QString value = shown(GetControlValue(d.control));
        json.insert(QString::fromLatin1(d.key), value);
        lines.append(QString::fromLatin1(d.key) + QLatin1Char('=') + value);
    }
    if (m_options.json)
        printOut(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)).trimmed());
    else if (!lines.isEmpty())
        printOut(lines.join(QLatin1Char('\n')));
    if (!allCame())
        return failure(ExitDeviceError, QStringLiteral("only %1 of %2 status values came within %3 s")
                                            .arg(m_statusKeys.size())
                                            .arg(descs.count())
                                            .arg(m_options.waitSeconds));
    return ExitDone;
}

void CliSession::watchEvents()
{
    // Each list prints what it has gained since last time; the detach reset empties both.
    const struct {
        const char* name;
        const char* prefix;
    } lists[] = {{"memoEventList1", "A "}, {"memoEventList2", "B "}};
    for (const auto& l : lists) {
        auto* memo = m_window->findChild<QPlainTextEdit*>(QString::fromLatin1(l.name));
        if (!memo)
            continue;
        auto printed = std::make_shared<int>(0);
        const QString prefix = QString::fromLatin1(l.prefix);
        QObject::connect(memo, &QPlainTextEdit::textChanged, m_window.get(), [memo, printed, prefix] {
            QTextDocument* doc = memo->document();
            const int lines = doc->isEmpty() ? 0 : doc->blockCount();
            if (lines < *printed)
                *printed = 0;
            for (; *printed < lines; ++*printed)
                printOut(prefix + doc->findBlockByNumber(*printed).text());
        });
    }
}

namespace {
QString csvField(const QString& value)
{
    static const QRegularExpression special(QStringLiteral("[\",\\r\\n]"));
    if (!value.contains(special))
        return value;
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}
} // namespace

int CliSession::statusWatchCommand()
{
    const ControlDescList& descs = m_window->statusDescs();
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
        for (int i = 0; i < descs.count(); ++i)
            header.append(QString::fromLatin1(descs.at(i).key));
        printOut(row(header));
    }

    // An answer comes in several pieces; one line follows once its records have settled.
    QTimer settle;
    settle.setSingleShot(true);
    settle.setInterval(kSettleMs);
    QStringList printed;
    QObject::connect(&settle, &QTimer::timeout, m_window.get(), [&] {
        QStringList values;
        for (int i = 0; i < descs.count(); ++i) {
            const ControlDesc& d = descs.at(i);
            values.append(m_statusKeys.contains(d.key) ? shown(GetControlValue(d.control))
                                                       : QString());
        }
        if (values == printed)
            return;
        printed = values;
        values.prepend(
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        printOut(row(values));
    });
    const QMetaObject::Connection records =
        QObject::connect(m_window.get(), &TFormMain::statusRecordApplied, &settle,
                         [&settle](const QByteArray&) { settle.start(); });
    if (!m_statusKeys.isEmpty())
        settle.start();

    QTimer ask;
    ask.setInterval(m_options.watchSeconds * 1000);
    QObject::connect(&ask, &QTimer::timeout, m_window.get(), [this] { m_window->RequestStatus(); });
    ask.start();
    m_window->RequestStatus();
    waitUntil([] { return false; }, -1);
    QObject::disconnect(records);
    return ExitDone;
}

void CliSession::watchRawEvents()
{
    QObject::connect(m_window.get(), &TFormMain::eventLineKept, m_window.get(),
                     [](const EventLogLine& line) { printOut(line.line); });
    // Not a line of the device's: said where a script does not take it for one.
    QObject::connect(m_window.get(), &TFormMain::eventLinesLost, m_window.get(), [] {
        std::fputs("pragant-cli: event lines were lost on the link\n", stderr);
    });
}

int CliSession::eventsCommand()
{
    waitUntil([] { return false; }, m_options.follow ? -1 : m_options.waitSeconds * 1000);
    return ExitDone;
}

int CliSession::getCommand()
{
    const QByteArray key = toCp1250(m_options.args.at(0));
    if (!m_window->settingsDescs().Find(key))
        return failure(ExitUsage, QStringLiteral("unknown property %1").arg(m_options.args.at(0)));
    const QByteArray reply = m_window->exchange().QueryProperty(key);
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
    const ControlDesc* desc = m_window->settingsDescs().Find(key);
    if (!desc || !desc->control)
        return failure(ExitUsage, QStringLiteral("unknown property %1").arg(keyText));
    if (!fitsCp1250(valueText) || valueText.contains(QLatin1Char('\r')) ||
        valueText.contains(QLatin1Char('\n')))
        return failure(ExitUsage, QStringLiteral("the value cannot be sent: only code page 1250 "
                                                 "text without line breaks"));

    // The value goes through the property's field, as a read or an opened file would put it
    // there, and what the field then holds is what is sent: so only what the window could
    // write reaches the device.
    QWidget* field = desc->control;
    const QByteArray value = toCp1250(valueText);
    SetControlValue(field, value);
    const QByteArray held = GetControlValue(field);
    if (!controlHolds(field, value))
        return failure(ExitUsage, QStringLiteral("%1 (%2) cannot hold '%3'")
                                      .arg(keyText, field->objectName(), valueText));
    if (m_window->invalidGatedFields().contains(field->objectName()))
        return failure(ExitUsage, QStringLiteral("'%1' is not valid for %2 (%3)")
                                      .arg(valueText, keyText, field->objectName()));

    const QByteArray reply =
        m_window->exchange().SetPropertyRetried(key, held, [] { return bool(interrupted); });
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
    switch (m_window->ChangePassword(oldPassword, newPassword)) {
    case TFormMain::PasswordChange::Changed:
        return ExitDone;
    case TFormMain::PasswordChange::ChangedUnconfirmed:
        failure(ExitDone, QStringLiteral("the answer to the password change was lost, but the "
                                         "device takes the new password"));
        return ExitDone;
    case TFormMain::PasswordChange::Unchanged:
        return failure(ExitDeviceError, QStringLiteral("the device did not answer the password "
                                                       "change; it still takes the old password"));
    case TFormMain::PasswordChange::NoAnswer:
        break;
    }
    return failure(ExitDeviceError, QStringLiteral("the device answered neither the password "
                                                   "change nor a login with either password "
                                                   "(wrong OLD password?)"));
}

int CliSession::reportCommand()
{
    auto* report = m_window->findChild<QPushButton*>(QStringLiteral("btnSendReport"));
    if (!report || !report->isEnabled())
        return failure(ExitDeviceError, QStringLiteral("\"Send report now\" is not available"));
    // What the button's handler sends; sent here so that its answer can be told.
    if (m_window->exchange().SetProperty("MSTST:STATE.TS", "0").isEmpty())
        return failure(ExitDeviceError, QStringLiteral("the device did not answer the test report"));
    return ExitDone;
}

int CliSession::surveyCommand()
{
    SurveyPlace place{m_options.args.at(0)};
    const ControlDescList& descs = m_window->statusDescs();
    const QMetaObject::Connection records =
        QObject::connect(m_window.get(), &TFormMain::statusRecordApplied, m_window.get(),
                         [&place, &descs](const QByteArray& key) {
                             if (const ControlDesc* d = descs.Find(key))
                                 place.record(key, GetControlValue(d->control));
                         });
    QTimer ask;
    ask.setInterval(kSurveyAskMs);
    QObject::connect(&ask, &QTimer::timeout, m_window.get(), [this] { m_window->RequestStatus(); });
    ask.start();
    m_window->RequestStatus();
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
