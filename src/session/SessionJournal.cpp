/*
 * Gathers what a session knows of the attached device and stamps each journal entry with time,
 * user, host, program and that device before handing it to the RunJournal. Status records fill in
 * the device's type and versions, while setAttached and forgetDevice follow attach and detach.
 * keep blanks the texts of secret keys before anything is stored. The static helpers turn a
 * write's result into a list of changes and a device image into a fingerprint.
 */
#include "SessionJournal.h"

#include "Fingerprint.h"
#include "SettingsImage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

// When the user database has no entry or no name, the numeric effective user id is used instead.
QString osUser()
{
    // By the process's user id, which a changed environment cannot disguise.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::geteuid());
}

} // namespace

SessionJournal::SessionJournal(std::shared_ptr<RunJournal> journal, QString port,
                               std::function<qint64()> clock)
    : m_journal(std::move(journal)), m_clock(std::move(clock)), m_osUser(osUser()),
      m_host(QSysInfo::machineHostName())
{
    m_choice = std::move(port);
    m_identity.port = m_choice;
}

// With a choice that is empty or starts with "usb", a non-empty port from the link replaces it,
// e.g. "1-4.2"; any other choice is kept whatever the link reports.
void SessionJournal::setAttached(const QString& serial, const QString& port)
{
    m_identity.serial = serial;
    // A USB device is named by the physical port it is plugged into; a served or simulated
    // one by how it was reached, which is what names it again next time.
    const bool usb = m_choice.isEmpty() || m_choice.startsWith(QLatin1String("usb"));
    m_identity.port = usb && !port.isEmpty() ? port : m_choice;
}

// Only TPv, HWv and FWv are kept, each written through a member pointer into its identity field;
// other status keys are ignored.
void SessionJournal::noteStatus(const QByteArray& key, const QByteArray& value)
{
    const struct
    {
        const char* key;
        QString DeviceIdentity::*field;
    } kFields[] = {
        {"TPv", &DeviceIdentity::type},
        {"HWv", &DeviceIdentity::hardware},
        {"FWv", &DeviceIdentity::firmware},
    };
    for (const auto& f : kFields)
        if (key == f.key)
            m_identity.*f.field = QString::fromLatin1(value);
}

void SessionJournal::forgetDevice()
{
    // With both texts empty, the serial is cleared and the port falls back to the device choice.
    setAttached({}, {});
    m_identity.type.clear();
    m_identity.hardware.clear();
    m_identity.firmware.clear();
}

SessionJournal::Kept SessionJournal::keep(JournalEntry entry)
{
    // Without a journal the entry is dropped unstamped and last() reports Off.
    if (!m_journal)
        return m_last = Kept::Off;
    entry.timeMs = m_clock();
    // The offset is taken at the entry's own instant, so entries on either side of a
    // daylight-saving change each get their own offset.
    entry.utcOffsetSeconds =
        QDateTime::fromMSecsSinceEpoch(entry.timeMs, Qt::LocalTime).offsetFromUtc();
    entry.osUser = m_osUser;
    entry.host = m_host;
    entry.program = QCoreApplication::applicationName();
    entry.version = QCoreApplication::applicationVersion();
    entry.device = m_identity;
    // Never the texts of a secret, whatever the caller filled in.
    for (JournalChange& change : entry.changes) {
        // A change counts as secret when either the caller flagged it or the key is secret; both
        // texts go and the flag is set, so the entry still records that a secret changed.
        if (change.secret || isSecretKey(change.key)) {
            change.secret = true;
            change.oldText.reset();
            change.newText.clear();
        }
    }
    QString error;
    const bool kept = m_journal->keep(entry, &error);
    m_lastError = kept ? QString() : error;
    return m_last = kept ? Kept::Kept : Kept::NotKept;
}

JournalChange SessionJournal::change(const DeviceImage& before, const QByteArray& key,
                                     const QByteArray& text, JournalChange::State state)
{
    JournalChange change{key, std::nullopt, text, isSecretKey(key), state};
    if (before.known() && before.holds(key))
        change.oldText = before.value(key);
    return change;
}

QList<JournalChange> SessionJournal::writtenChanges(const DeviceImage& before,
                                                    const SettingsImage& page,
                                                    const QList<qsizetype>& keys,
                                                    const WriteResult& result)
{
    QList<JournalChange> changes;
    // E.g. 5 keys with written 3: the first 3 are listed by outcome, with NoReply the 4th is added
    // as Unanswered, and the 5th is not listed.
    const int answered = std::min<int>(result.written, int(keys.size()));
    for (int n = 0; n < answered; ++n) {
        const QByteArray key = SettingsImage::key(keys.at(n));
        JournalChange::State state = JournalChange::Set;
        if (result.refused.contains(key))
            state = JournalChange::Refused;
        else if (result.mismatched.contains(key))
            state = JournalChange::ReadBackDiffers;
        JournalChange c = change(before, key, page.text(keys.at(n)), state);
        // A set that left the old text unchanged is left out; refused and read-back mismatches are
        // listed even then.
        if (state == JournalChange::Set && c.oldText && *c.oldText == c.newText)
            continue;
        changes.append(c);
    }
    // The key whose sets all went unanswered: the device may or may not have taken it.
    if (result.failure == WriteResult::NoReply && answered < keys.size())
        changes.append(change(before, SettingsImage::key(keys.at(answered)),
                              page.text(keys.at(answered)), JournalChange::Unanswered));
    return changes;
}

QByteArray SessionJournal::fingerprintOf(const DeviceImage& image)
{
    // An unknown image, or one lacking any settings key, gives an empty fingerprint rather than
    // one of a partial image.
    if (!image.known())
        return {};
    SettingsImage whole;
    for (qsizetype i = 0; i < SettingsImage::size(); ++i) {
        const QByteArray key = SettingsImage::key(i);
        if (!image.holds(key))
            return {};
        whole.setText(key, image.value(key));
    }
    return settingsFingerprint(whole);
}
