// The journal entries of the session's runs that change the device; what is kept of each.
#include "DeviceSession.h"

#include "Fingerprint.h"

namespace {

// Journal word for each outcome kind; the table is indexed by the enum's value, so its six names
// must stay in the order of None through WrittenUnchecked (DeviceLost, 4, gives "device-lost").
const char* outcomeName(DeviceSession::RunOutcome::Kind kind)
{
    static const char* const kNames[] = {"none",    "done",        "failed",
                                         "stopped", "device-lost", "written-unchecked"};
    return kNames[int(kind)];
}

// The entry's own words for how a write ended: plain English, the same in every language of
// the window, so that journals of several installers read alike.
QString writeMessage(const DeviceSession::RunOutcome& outcome, int keys, const WriteResult& result)
{
    using Kind = DeviceSession::RunOutcome::Kind;
    QString message;
    // `keys` is how many settings the run set out to write, not how many it wrote; for a Done run
    // with 37 written of 40 keys the message reads "37 of 40 settings written".
    switch (outcome.kind) {
    case Kind::Done:
        message = QStringLiteral("%1 of %2 settings written").arg(outcome.written).arg(keys);
        break;
    case Kind::WrittenUnchecked:
        message = QStringLiteral("%1 of %2 settings written; the read-back was stopped")
                      .arg(outcome.written)
                      .arg(keys);
        break;
    case Kind::Stopped:
        message = QStringLiteral("stopped after %1 of %2 settings").arg(outcome.written).arg(keys);
        break;
    case Kind::DeviceLost:
        message = QStringLiteral("the device went away after %1 of %2 settings")
                      .arg(outcome.written)
                      .arg(keys);
        break;
    // Failed and None land here; a non-negative position names the key whose answer never came,
    // otherwise the run failed before any key.
    default:
        message = result.position >= 0
                      ? QStringLiteral("no answer to %1 after %2 of %3 settings")
                            .arg(QString::fromLatin1(SettingsImage::key(result.position)))
                            .arg(outcome.written)
                            .arg(keys)
                      : QStringLiteral("failed");
        break;
    }
    // Refusals and read-back mismatches are added after the main sentence with their count and
    // only the first key, so the message stays one line however many keys are affected.
    if (!outcome.refused.isEmpty())
        message += QStringLiteral("; %1 refused, the first %2")
                       .arg(outcome.refused.size())
                       .arg(QString::fromLatin1(outcome.refused.first()));
    if (!outcome.mismatched.isEmpty())
        message += QStringLiteral("; %1 read back other than written, the first %2")
                       .arg(outcome.mismatched.size())
                       .arg(QString::fromLatin1(outcome.mismatched.first()));
    return message;
}

} // namespace

// Fills one entry for a write run and stores whether it was kept in `outcome`, which the caller
// then hands to endRun, so lastRun() carries the journal state; with the journal off,
// `outcome.journal` keeps its default.
void DeviceSession::journalWrite(const QString& action, const DeviceImage& before,
                                 const SettingsImage& page, const QList<qsizetype>& keys,
                                 const WriteResult& result, RunOutcome& outcome)
{
    if (!m_journal.on())
        return;
    JournalEntry entry;
    entry.action = action;
    entry.outcome = QString::fromLatin1(outcomeName(outcome.kind));
    entry.message = writeMessage(outcome, int(keys.size()), result);
    entry.written = outcome.written;
    entry.fingerprintBefore = SessionJournal::fingerprintOf(before);
    // Taken after the run, so it reflects whatever the run left in the device image.
    entry.fingerprintAfter = SessionJournal::fingerprintOf(m_run.image());
    // Without an image, a write of every key that all took says what the device now holds.
    if (entry.fingerprintAfter.isEmpty() && keys.size() == SettingsImage::size() &&
        (outcome.kind == RunOutcome::Done || outcome.kind == RunOutcome::WrittenUnchecked) &&
        outcome.refused.isEmpty() && outcome.mismatched.isEmpty())
        entry.fingerprintAfter = settingsFingerprint(page);
    // Per-key changes come from the image before, the page and the write result, limited to `keys`
    // (every index for a full write, the differing keys for a changes-only write).
    entry.changes = SessionJournal::writtenChanges(before, page, keys, result);
    outcome.journal = m_journal.keep(std::move(entry));
}

// The state follows the same reply test that set() uses before noting the value in the image: an
// empty reply is unanswered, a refused reply is refused, and anything else counts as set.
void DeviceSession::journalSet(const DeviceImage& before, const QByteArray& key,
                               const QByteArray& value, const QByteArray& reply)
{
    if (!m_journal.on())
        return;
    JournalChange::State state = JournalChange::Set;
    QString outcome = QStringLiteral("done");
    if (reply.isEmpty()) {
        state = JournalChange::Unanswered;
        outcome = QStringLiteral("no-answer");
    } else if (splitReadReply(reply).kind == ReadReply::Refused) {
        state = JournalChange::Refused;
        outcome = QStringLiteral("refused");
    }
    JournalEntry entry;
    entry.action = QStringLiteral("set");
    entry.outcome = outcome;
    entry.message = QStringLiteral("set %1: %2").arg(QString::fromLatin1(key), outcome);
    // A refusal still counts as one answered setting; only silence gives zero.
    entry.written = state == JournalChange::Unanswered ? 0 : 1;
    entry.fingerprintBefore = SessionJournal::fingerprintOf(before);
    // Read after set() has noted an accepted value, so before and after differ only when the
    // device took it.
    entry.fingerprintAfter = SessionJournal::fingerprintOf(m_run.image());
    entry.changes = {SessionJournal::change(before, key, value, state)};
    m_journal.keep(std::move(entry));
}

void DeviceSession::journalPassword(PasswordChange change)
{
    if (!m_journal.on())
        return;
    // Indexed by PasswordChange, so the rows must follow Changed, ChangedUnconfirmed, Unchanged,
    // NoAnswer; Unchanged, value 2, is journaled as refused.
    static const struct
    {
        const char* outcome;
        JournalChange::State state;
        const char* message;
    } kEnds[] = {
        {"changed", JournalChange::Set, "the device password was changed"},
        {"changed-unconfirmed", JournalChange::Set,
         "the change was not answered; the device takes the new password"},
        {"unchanged", JournalChange::Refused,
         "the change was not answered; the device still takes the old password"},
        {"no-answer", JournalChange::Unanswered, "the device did not answer"},
    };
    const auto& end = kEnds[int(change)];
    JournalEntry entry;
    entry.action = QStringLiteral("password");
    entry.outcome = QString::fromLatin1(end.outcome);
    entry.message = QString::fromLatin1(end.message);
    // A password change does not touch the settings image, so both fingerprints are the same.
    entry.fingerprintBefore = SessionJournal::fingerprintOf(m_run.image());
    entry.fingerprintAfter = entry.fingerprintBefore;
    // Only that it changed: the password is a secret.
    entry.changes = {{"device-password", std::nullopt, {}, true, end.state}};
    m_journal.keep(std::move(entry));
}
