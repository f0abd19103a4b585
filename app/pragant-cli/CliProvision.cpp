/*
 * Runs the provision command: it reads the template settings file and the table of sites, checks
 * both, refuses to start when two rows match one present device, and opens the report, all before
 * any device is touched. Rows the report already records as written or already right are skipped.
 * runJobs runs the rest, each on its own thread through provision, which uses a ClaimingPlatform
 * so that Claims lets only one job at a time use a device path. Jobs share the report, the claims
 * and the tally, each guarded by its own mutex, and run turns the tally into a summary and an exit
 * code.
 */
#include "CliProvision.h"

#include "CliDevices.h"
#include "CliInterrupt.h"
#include "CliJobs.h"
#include "CliSession.h"
#include "Csv.h"
#include "Fingerprint.h"
#include "HidPlatform.h"
#include "LangTables.h"
#include "LanguageSetting.h"
#include "ProvisionTable.h"
#include "SettingsFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <map>
#include <mutex>

namespace {

// A table of sites is a few KB; a bigger file is not read at all (as a settings file).
constexpr qint64 kTableLimit = 16 * 1024 * 1024;

// These words fill the report's outcome column and key m_tally; Report::open compares column 4
// with kWritten and kAlreadyRight, so changing their text would stop earlier reports' rows from
// counting as done.
const QString kWritten = QStringLiteral("written");
const QString kAlreadyRight = QStringLiteral("already right");
const QString kRefused = QStringLiteral("refused");
const QString kError = QStringLiteral("error");
const QString kStopped = QStringLiteral("stopped");

using Outcome = DeviceSession::RunOutcome;

// Joins with a space, e.g. {"KEY1", "KEY2"} gives "KEY1 KEY2" for the refused column.
QString keyList(const QByteArrayList& keys)
{
    QStringList out;
    for (const QByteArray& key : keys)
        out.append(QString::fromLatin1(key));
    return out.join(QLatin1Char(' '));
}

// A file read whole, or why not: a table is never a pipe or a device, and never large.
bool readSmallFile(const QString& path, QByteArray* bytes, QString* error)
{
    // The checks run before the open, so a missing path, a directory, a pipe or a file over
    // kTableLimit is named in the error and never read.
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("%1 does not exist").arg(path);
        return false;
    }
    if (!info.isFile()) {
        *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    if (info.size() > kTableLimit) {
        *error = QStringLiteral("%1 is larger than %2 MiB").arg(path).arg(kTableLimit >> 20);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.read(kTableLimit + 1);
    return true;
}

// One line of the report.
struct ReportRow
{
    QString device, serial, site, outcome, message;
    int written = 0;
    QByteArrayList refused;
    QByteArray fingerprint;

    // The order must match kReportColumns, since Report::open reads columns 1, 3, 4 and 8 by
    // position. The time is taken when the line is written, with its offset from UTC in the ISO
    // text.
    QStringList fields() const
    {
        const QDateTime now = QDateTime::currentDateTime();
        return {now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate),
                device,
                serial,
                site,
                outcome,
                message,
                QString::number(written),
                keyList(refused),
                QString::fromLatin1(fingerprint)};
    }
};

// The unit separator keeps the parts apart: device "a" with site "bc" and device "ab" with site
// "c" give different keys.
QString doneKey(const QString& device, const QString& site, const QString& fingerprint)
{
    return device + QChar(0x1f) + site + QChar(0x1f) + fingerprint;
}

// REPORT.csv: read once for the rows done before, then appended a line at a time, each whole.
class Report
{
public:
    bool open(const QString& path, QString* error)
    {
        m_path = path;
        QStringList header;
        for (const char* column : kReportColumns)
            header.append(QLatin1String(column));
        QByteArray bytes;
        // A dangling symbolic link does not exist for QFileInfo::exists, but counts here, so
        // readSmallFile refuses it rather than the append writing through it.
        const bool exists = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
        if (exists && !readSmallFile(path, &bytes, error))
            return false;
        const CsvTable table = parseCsv(bytes);
        if (!table.ok()) {
            *error = QStringLiteral("%1, line %2, is no CSV: %3")
                         .arg(path)
                         .arg(table.errorLine)
                         .arg(table.error);
            return false;
        }
        // An empty or new file is taken as a report; any other file must begin with exactly the
        // header, so an unrelated CSV is never appended to.
        if (!table.records.isEmpty() && table.records.first() != header) {
            *error = QStringLiteral("%1 is not a report of pragant-cli provision: its first line "
                                    "is not \"%2\"")
                         .arg(path, header.join(QLatin1Char(',')));
            return false;
        }
        // Record 0 is the header. The key is built from columns 1 (device), 3 (site) and 8
        // (fingerprint), the same parts done() takes from a table row.
        for (qsizetype i = 1; i < table.records.size(); ++i) {
            const QStringList& r = table.records.at(i);
            if (r.size() != header.size())
                continue; // cut short, say by a full disk
            // Only these two outcomes make a row done; rows that ended in an error, a refusal or a
            // stop are tried again on a rerun.
            if (r.at(4) == kWritten || r.at(4) == kAlreadyRight)
                m_done.insert(doneKey(r.at(1), r.at(3), r.at(8)));
        }
        // A new file gets the header line, and a file whose last line lacks its end gets one.
        // Otherwise head is empty, and the append still opens the file for writing, so a report
        // that cannot be written stops the batch before any device is touched.
        QByteArray head;
        if (table.records.isEmpty())
            head = csvText({header});
        else if (!bytes.endsWith('\n'))
            head = "\r\n"; // a last line that was cut short stays a line of its own
        return append(head, error);
    }

    bool done(const ProvisionRow& row) const
    {
        return m_done.contains(
            doneKey(row.deviceText, row.site, QString::fromLatin1(row.fingerprint)));
    }

    bool append(const ReportRow& row, QString* error)
    {
        return append(csvText({row.fields()}), error);
    }

private:
    // Each line is opened, written and flushed on its own under the mutex, so lines from parallel
    // jobs never interleave. A short write or a failed flush is reported as an error.
    bool append(const QByteArray& bytes, QString* error)
    {
        std::lock_guard lock(m_mutex);
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
            file.write(bytes) != bytes.size() || !file.flush()) {
            *error = QStringLiteral("Unable to write to %1: %2").arg(m_path, file.errorString());
            return false;
        }
        return true;
    }

    QString m_path;
    QSet<QString> m_done;
    std::mutex m_mutex;
};

// Which job uses which device: one at a time, so that two rows that name the same device
// (by serial number and by port, say) never reach it at once.
class Claims
{
public:
    // The first job to claim a path owns it until release; the same job may claim it again. For
    // example, job 3 holding a path makes claim(path, 5) false and claim(path, 3) true.
    bool claim(const std::string& path, int job)
    {
        std::lock_guard lock(m_mutex);
        const auto [it, added] = m_owner.emplace(path, job);
        return added || it->second == job;
    }
    bool heldByOther(const std::string& path, int job)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_owner.find(path);
        return it != m_owner.end() && it->second != job;
    }
    // Drops every path the job holds, however many it claimed.
    void release(int job)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_owner, [job](const auto& entry) { return entry.second == job; });
    }

private:
    std::mutex m_mutex;
    std::map<std::string, int> m_owner;
};

// A job's view of the platform: what another job uses is not there.
class ClaimingPlatform : public HidPlatform
{
public:
    ClaimingPlatform(std::shared_ptr<HidPlatform> inner, Claims& claims, int job)
        : m_inner(std::move(inner)), m_claims(claims), m_job(job)
    {
    }

    // The session matches its selector only against devices no other job holds, so a device in use
    // is not seen as a second match. Two jobs may still both list a free path; the open then
    // claims it, and only the first one gets a handle.
    std::vector<HidInterfaceInfo> enumerate() override
    {
        std::vector<HidInterfaceInfo> listed = m_inner->enumerate();
        std::erase_if(listed, [this](const HidInterfaceInfo& info) {
            return m_claims.heldByOther(info.path, m_job);
        });
        return listed;
    }
    std::unique_ptr<HidHandle> openRead(const std::string& path) override
    {
        return m_claims.claim(path, m_job) ? m_inner->openRead(path) : nullptr;
    }
    std::unique_ptr<HidHandle> openWrite(const std::string& path) override
    {
        return m_claims.claim(path, m_job) ? m_inner->openWrite(path) : nullptr;
    }
    std::string refusal() const override { return m_inner->refusal(); }

private:
    std::shared_ptr<HidPlatform> m_inner;
    Claims& m_claims;
    int m_job;
};

class Batch
{
public:
    // The language of report texts comes from --lang, or from the system locale when it is empty.
    Batch(const CliOptions& options, const DeviceChoice& device)
        : m_options(options), m_device(device),
          m_lang(options.lang.isEmpty() ? startLanguageId(QLocale::system()) : options.lang)
    {
    }

    int run();

private:
    bool presentDevicesNamedOnce();
    void provision(const ProvisionRow& row, int job, JobStop& stop);
    QString text(const char* key) const { return tableText(m_lang, key); }

    const CliOptions& m_options;
    const DeviceChoice& m_device;
    QString m_lang;
    ProvisionTable m_table;
    Report m_report;
    Claims m_claims;
    std::mutex m_tallyMutex;
    // Filled from every job thread under m_tallyMutex; run reads it only after runJobs has
    // returned.
    std::map<QString, int> m_tally; // outcome -> rows
    bool m_reportFailed = false;
};

// Each device present is named by one row at most: two rows on one device would write it twice.
bool Batch::presentDevicesNamedOnce()
{
    // Compares every row's selector with the devices present now and names every clash before
    // returning, so one run shows them all. Devices that arrive later are kept apart by Claims
    // alone.
    bool once = true;
    const std::vector<HidInterfaceInfo> present = presentDevices(*m_device.platform);
    for (const HidInterfaceInfo& d : present) {
        QStringList rows;
        for (const ProvisionRow& row : m_table.rows)
            if (row.selector.matches(d))
                rows.append(QString::number(row.row));
        if (rows.size() < 2)
            continue;
        once = false;
        failure(ExitFileError, QStringLiteral("%1: rows %2 name the same device (%3)")
                                   .arg(m_options.sitesFile, rows.join(QStringLiteral(", ")),
                                        deviceText(m_device.endpoint, selectorFor(d, present))));
    }
    return once;
}

int Batch::run()
{
    // The template, as write reads its file: once, before anything else.
    const SettingsFileRead templateFile = readSettingsFile(m_options.templateFile);
    if (!templateFile.ok())
        return failure(ExitFileError, settingsFileProblem(templateFile, [this](const char* key) {
                           return text(key);
                       }));
    // Missing fields only warn: failure with ExitDone prints the message and the run goes on.
    if (!templateFile.missingFields.isEmpty())
        failure(ExitDone, QStringLiteral("%1 lacks %2 fields, opened as the window opens missing "
                                         "entries: %3")
                              .arg(templateFile.path)
                              .arg(templateFile.missingFields.size())
                              .arg(templateFile.missingFields.join(QStringLiteral(", "))));
    QByteArray sites;
    QString error;
    if (!readSmallFile(m_options.sitesFile, &sites, &error))
        return failure(ExitFileError, error);
    m_table = checkProvisionTable(parseCsv(sites), templateFile);
    if (!m_table.ok()) {
        for (const ProvisionProblem& p : m_table.problems)
            failure(ExitFileError, (p.row == 0 && !p.column.isEmpty() ? m_options.templateFile
                                                                      : m_options.sitesFile) +
                                       QStringLiteral(", ") + problemText(p));
        const qsizetype count = m_table.problems.size();
        return failure(ExitFileError, (count == 1 ? QStringLiteral("1 problem")
                                                  : QStringLiteral("%1 problems").arg(count)) +
                                          QStringLiteral("; nothing was sent to any device"));
    }
    if (!presentDevicesNamedOnce())
        return failure(ExitFileError, QStringLiteral("nothing was sent to any device"));
    if (!m_report.open(m_options.reportFile, &error))
        return failure(ExitFileError, error + QStringLiteral("; nothing was sent to any device"));

    QList<ProvisionRow> todo;
    QStringList skipped;
    for (const ProvisionRow& row : m_table.rows) {
        if (m_report.done(row))
            skipped.append(
                QStringLiteral("row %1 (%2%3): done before, skipped")
                    .arg(row.row)
                    .arg(row.deviceText)
                    .arg(row.site.isEmpty() ? QString() : QStringLiteral(", ") + row.site));
        else
            todo.append(row);
    }
    if (!skipped.isEmpty())
        printBlock(skipped);

    runJobs(int(todo.size()), m_options.jobs,
            [&](int index, JobStop& stop) { provision(todo.at(index), index, stop); });

    // Reading m_tally with operator[] adds a zero for outcomes no row had. For example, with 10
    // rows to do, 3 written, 1 error and 2 stopped, started is 6 and 4 are shown as not started.
    const int failed = m_tally[kError] + m_tally[kRefused];
    const int stopped = m_tally[kStopped];
    const int started = m_tally[kWritten] + m_tally[kAlreadyRight] + failed + stopped;
    printBlock({QStringLiteral("%1 rows: %2 written, %3 already right, %4 skipped (done before), "
                               "%5 failed%6")
                    .arg(m_table.rows.size())
                    .arg(m_tally[kWritten])
                    .arg(m_tally[kAlreadyRight])
                    .arg(skipped.size())
                    .arg(failed)
                    .arg(cliInterrupted() ? QStringLiteral(", %1 stopped, %2 not started")
                                                .arg(stopped)
                                                .arg(todo.size() - started)
                                          : QString())});
    // An interrupt takes precedence over a report that failed, which takes precedence over failed
    // rows; a refused row counts as failed.
    if (cliInterrupted())
        return failure(
            ExitInterrupted,
            QStringLiteral("stopped; run the same command again to go on where it stopped"));
    if (m_reportFailed)
        return failure(ExitFileError, QStringLiteral("the report could not be written whole"));
    if (failed > 0)
        return failure(ExitDeviceError, QStringLiteral("%1 of %2 rows failed; see %3")
                                            .arg(failed)
                                            .arg(todo.size())
                                            .arg(m_options.reportFile));
    return ExitDone;
}

// One row, on its job's thread: its device, the write of what differs, the read-back, the
// report line; its lines of output come together at its end.
void Batch::provision(const ProvisionRow& row, int job, JobStop& stop)
{
    const QString name = QStringLiteral("row %1 (%2%3)")
                             .arg(row.row)
                             .arg(row.deviceText)
                             .arg(row.site.isEmpty() ? QString() : QStringLiteral(", ") + row.site);
    QStringList lines;
    ReportRow report;
    report.device = row.deviceText;
    report.site = row.site;
    // Records the outcome in the report, prints this row's lines as one block so that jobs do not
    // mix their output, and counts the outcome. A report line that cannot be written is printed
    // and flagged, but does not end the row.
    const auto finish = [&](const QString& outcome, const QString& message) {
        report.outcome = outcome;
        report.message = message;
        lines.append(name + QStringLiteral(": ") + outcome +
                     (message.isEmpty() ? QString() : QStringLiteral(": ") + message) +
                     (report.fingerprint.isEmpty() ? QString()
                                                   : QStringLiteral("; fingerprint ") +
                                                         QString::fromLatin1(report.fingerprint)));
        QString error;
        if (!m_report.append(report, &error)) {
            lines.append(QStringLiteral("pragant-cli: ") + error);
            std::lock_guard lock(m_tallyMutex);
            m_reportFailed = true;
        }
        printBlock(lines);
        std::lock_guard lock(m_tallyMutex);
        ++m_tally[outcome];
    };

    // Only a notice; the waiting itself happens in attachAndLogIn.
    if (matching(presentDevices(*m_device.platform), row.selector).empty())
        printBlock(
            {name +
             QStringLiteral(": waiting up to %1 s for the device").arg(m_options.waitSeconds)});
    // Each row gets its own session and view of the platform, limited to the row's selector.
    auto platform = std::make_shared<ClaimingPlatform>(m_device.platform, m_claims, job);
    DeviceSession session(jobSessionOptions(m_options, platform, {row.selector, {}}));
    const AttachResult attached = attachAndLogIn(session, m_options.waitSeconds, stop);
    // The serial is recorded whenever a device was attached, including rows that fail later.
    if (session.attachedDevice()) {
        report.serial = QString::fromStdString(session.attachedDevice()->serial);
        lines.append(name + QStringLiteral(": attached ") + deviceLabel(*session.attachedDevice()));
    }
    // The claims are released only after the session is shut down, so another job reaches the
    // device only once this one is done with it.
    const auto endSession = [&] {
        session.shutDown();
        m_claims.release(job);
    };
    switch (attached) {
    case AttachResult::LoggedIn:
        break;
    case AttachResult::Stopped:
        endSession();
        return finish(kStopped, QStringLiteral("stopped before the device was written"));
    case AttachResult::NoDevice:
        endSession();
        return finish(kError, QStringLiteral("no device within %1 s").arg(m_options.waitSeconds));
    case AttachResult::Several: {
        const QString several = deviceTexts(m_device.endpoint, session.severalDevices());
        endSession();
        return finish(kError,
                      QStringLiteral("several devices match, none was used: %1").arg(several));
    }
    case AttachResult::LoginNotAnswered:
        endSession();
        return finish(kError, QStringLiteral("login not answered: the device stayed silent to the "
                                             "password (wrong --password?)"));
    }

    // What the device holds, then only what differs.
    const Outcome& read = stop.stopped() ? Outcome{Outcome::Stopped} : session.fetchDevice();
    // A read that stopped, or any unfinished read while a stop was requested, counts as stopped,
    // not as an error.
    if (read.kind == Outcome::Stopped || (stop.stopped() && read.kind != Outcome::Done)) {
        endSession();
        return finish(kStopped, text("txtReadStopped") + QStringLiteral(" Nothing was written."));
    }
    if (read.kind != Outcome::Done) {
        endSession();
        return finish(kError, QStringLiteral("Read error! The device did not answer every "
                                             "property query in time, or went away; nothing was "
                                             "written."));
    }
    // A refused property is not in the device image and could not be compared, so nothing is
    // written and the row ends as refused.
    if (!read.refused.isEmpty()) {
        report.refused = read.refused;
        endSession();
        return finish(kRefused, QStringLiteral("the device refused to read %1 properties, which "
                                               "cannot be compared; nothing was written")
                                    .arg(read.refused.size()));
    }
    // The number of keys that differ also serves as the total in the stopped-write message.
    const int differing = int(session.deviceImage().differingKeys(row.image).size());
    // The fingerprint recorded is taken from the device image as read.
    if (differing == 0) {
        report.fingerprint = settingsFingerprint(session.deviceImage().toSettingsImage());
        endSession();
        return finish(kAlreadyRight, QString());
    }
    // This is the last check for a stop before anything is sent.
    if (stop.stopped()) {
        endSession();
        return finish(kStopped, QStringLiteral("stopped before the device was written"));
    }
    const Outcome& written = session.writeChanges(row.image);
    report.written = written.written;
    report.refused = written.refused;
    // After an answered write, the fingerprint is taken from the device image, even when the check
    // was cut short.
    if (written.kind == Outcome::Done || written.kind == Outcome::WrittenUnchecked)
        report.fingerprint = settingsFingerprint(session.deviceImage().toSettingsImage());
    QString message;
    QString outcome = kWritten;
    // A verify mismatch comes before refusals, and refusals come before success, so a row with
    // both is reported as an error.
    switch (written.kind) {
    case Outcome::Done:
        if (!written.mismatched.isEmpty()) {
            outcome = kError;
            message = QStringLiteral("Verify error! %1 properties read back other than written: %2")
                          .arg(written.mismatched.size())
                          .arg(keyList(written.mismatched));
        } else if (!written.refused.isEmpty()) {
            outcome = kRefused;
            message = QStringLiteral("the device refused %1 properties: %2")
                          .arg(written.refused.size())
                          .arg(keyList(written.refused));
        } else {
            message =
                QStringLiteral("%1 properties written and read back as sent").arg(written.written);
        }
        break;
    case Outcome::WrittenUnchecked:
        outcome = kStopped;
        message = text("txtWriteCheckStopped").arg(written.written);
        break;
    case Outcome::Stopped:
        outcome = kStopped;
        message = text("txtWriteStopped").arg(written.written).arg(differing);
        break;
    // Any other outcome is a write error, unless a stop was requested, in which case it counts as
    // stopped.
    default:
        outcome = stop.stopped() ? kStopped : kError;
        message = QStringLiteral("Write error! The device did not answer a property set in three "
                                 "tries, or went away; %1 properties were written.")
                      .arg(written.written);
        break;
    }
    endSession();
    finish(outcome, message);
}

} // namespace

// One Batch per call; run does all the work and returns the exit code.
int provisionCommand(const CliOptions& options, const DeviceChoice& device)
{
    Batch batch(options, device);
    return batch.run();
}
