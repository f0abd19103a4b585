// pragant-cli sheet: the handover sheet as a PDF, from the device (read first) or a file.

#include "CliSession.h"

#include "PragantVersion.h"
#include "SheetAttachment.h"
#include "SheetDocument.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// The keys of the device block; the sheet waits for these, not for the whole status.
const char* const kDeviceKeys[] = {"TPv", "HWv", "FWv", "GPN", "RFP", "GPN1", "RFP1", "VSU"};

// A small file read whole; a site or settings file is never near this size.
constexpr qint64 kMaxSmallFile = 1 << 20;

// Fails with a message in *error (so error must point to a string) when the path is not a regular
// file, cannot be opened or exceeds the limit; otherwise gives the whole file's bytes.
std::optional<QByteArray> readSmallFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("%1 is not a readable file").arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Asking for one byte past the limit tells an oversize file from one of exactly 1 MiB: a
    // 1048576-byte file reads as 1048576 and passes, a bigger one reads as 1048577 and is refused.
    QByteArray bytes = file.read(kMaxSmallFile + 1);
    if (bytes.size() > kMaxSmallFile) {
        *error = QStringLiteral("%1 cannot be read: it is larger than 1 MiB").arg(path);
        return std::nullopt;
    }
    return bytes;
}

} // namespace

// Builds the sheet's input in order: the optional site, the optional intended file, then the
// settings from a file or from the device. Only after all of them does it write the PDF to the
// first argument and print that path, so any earlier failure leaves no PDF.
int CliSession::sheetCommand()
{
    SheetInput input;
    input.lang = m_lang;
    input.showSecrets = m_options.showSecrets;
    input.printedAt = QDateTime::currentDateTime();
    input.programVersion = QStringLiteral(PRAGANT_VERSION);

    const auto fileText = [this](const char* key) { return text(key); };
    if (!m_options.sheetSite.isEmpty()) {
        QString error;
        const auto json = readSmallFile(m_options.sheetSite, &error);
        // The site is parsed only if the file was read. Only a parse error gets the path put in
        // front, since readSmallFile's own messages already name it.
        const auto site = json ? sheetSiteFromJson(*json, &error) : std::nullopt;
        if (!site)
            return failure(ExitFileError,
                           json ? QStringLiteral("%1: %2").arg(m_options.sheetSite, error) : error);
        input.site = *site;
    }
    if (!m_options.sheetAgainst.isEmpty()) {
        const SettingsFileRead intended = readSettingsFile(m_options.sheetAgainst);
        if (!intended.ok())
            return failure(ExitFileError, settingsFileProblem(intended, fileText));
        // As the page would show the intended file once opened.
        SettingsPage page;
        page.openFile(intended);
        input.intended = page.image();
        input.intendedName = QFileInfo(m_options.sheetAgainst).fileName();
    }

    if (!m_options.sheetFile.isEmpty()) {
        const SettingsFileRead read = readSettingsFile(m_options.sheetFile);
        if (!read.ok())
            return failure(ExitFileError, settingsFileProblem(read, fileText));
        const QList<UnheldEntry> unheld = m_page.openFile(read);
        // The result of this failure call is dropped, so the count of fields is only reported and
        // the sheet is still made.
        if (!unheld.isEmpty())
            failure(ExitDone, QStringLiteral("%1 fields of %2 cannot take their text; the sheet "
                                             "shows what the page would show")
                                  .arg(unheld.size())
                                  .arg(m_options.sheetFile));
        input.sourceFile = m_options.sheetFile;
        if (!m_options.noAttachment) {
            QString error;
            // The attachment is the file's own bytes, read again, not a rendering of the page.
            const auto bytes = readSmallFile(m_options.sheetFile, &error);
            if (!bytes)
                return failure(ExitFileError, error);
            input.attachment = *bytes;
            input.attachmentName = QFileInfo(m_options.sheetFile).fileName();
        }
    } else if (const int code = sheetFromDevice(input); code != ExitDone) {
        return code;
    }
    // Either branch has filled m_page by here, so the sheet shows the page's view of the settings.
    input.image = m_page.image();

    QString error;
    int pages = 0;
    if (!writeSheetPdf(input, m_options.args.at(0), &error, &pages))
        return failure(ExitFileError, error);
    std::fprintf(stdout, "%s\n", QFile::encodeName(m_options.args.at(0)).constData());
    std::fflush(stdout);
    return ExitDone;
}

// Reads every setting and the device block's status, and the settings file to attach as
// `read` would save it.
int CliSession::sheetFromDevice(SheetInput& input)
{
    if (const int code = connectDevice(); code != ExitDone)
        return code;
    // Taken before the read, as the command's baseline of lost frames.
    m_framesLostBefore = m_session->exchange().framesLost();
    if (m_session->linkState() != LinkState::Attached)
        return failure(ExitDeviceError,
                       QStringLiteral("Read is not possible now (device detached?)"));
    watchProgress("Reading");
    const DeviceSession::RunOutcome& outcome = m_session->readAll();
    endProgress();
    // A stopped run is checked before the outcome's kind, so an interrupt gives the stopped
    // message rather than a read error.
    if (runWasStopped())
        return runStopped(outcome.kind == DeviceSession::RunOutcome::Stopped
                              ? text("txtReadStopped")
                              : QStringLiteral("Read error!"));
    // Refusals are reported before the checks below, so they are said even when the read then
    // counts as failed.
    reportRefusals();
    if (outcome.kind != DeviceSession::RunOutcome::Done)
        return failure(ExitDeviceError,
                       QStringLiteral("Read error! The device did not answer every property "
                                      "query in time; no sheet was made.") +
                           linkLoss());
    // Even one refused property means no sheet, since the page would not match the device.
    if (!outcome.refused.isEmpty())
        return failure(ExitDeviceError,
                       QStringLiteral("the device refused properties; a sheet would not show "
                                      "what it holds, so none was made"));
    const QList<UnheldEntry> unheld = m_page.takeRead(outcome.texts);
    if (!unheld.isEmpty())
        failure(ExitDone, QStringLiteral("%1 fields could not take the device's text; the sheet "
                                         "shows what the page shows")
                              .arg(unheld.size()));
    input.readTime = QDateTime::currentDateTime();

    m_session->requestStatus();
    // Done once all eight device keys have a status text; other status keys are not awaited.
    const auto blockCame = [this] {
        for (const char* key : kDeviceKeys)
            if (!m_status.contains(key))
                return false;
        return true;
    };
    // For example, waitSeconds 5 gives a 5000 ms limit, and a negative value gives no limit. A
    // time-out only warns, and the sheet goes on with whatever keys came.
    if (!waitUntil(blockCame, m_options.waitSeconds * 1000))
        failure(ExitDone, QStringLiteral("not every status value came within %1 s; the device "
                                         "block shows what came")
                              .arg(m_options.waitSeconds));
    input.deviceAttached = true;
    input.status = m_status;

    if (!m_options.noAttachment) {
        QString error;
        // The attachment is built from the page image as read would save it, so it matches the
        // settings that the sheet shows.
        const auto bytes = settingsFileBytes(m_page.image(), &error);
        if (!bytes)
            return failure(ExitFileError, error);
        input.attachment = *bytes;
        input.attachmentName = QStringLiteral("settings.ini");
    }
    return ExitDone;
}
