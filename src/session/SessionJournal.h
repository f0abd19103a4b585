#pragma once
// The session's side of the journal: what it knows of the device (from the status records),
// and the entry of each run that changes the device, handed to the journal as the run ends.
// Without a journal nothing is built and nothing is kept.

#include "DeviceImage.h"
#include "JournalEntry.h"
#include "ReadWriteRun.h"

#include <QString>

#include <functional>
#include <memory>

class SettingsImage;

class SessionJournal
{
public:
    // Whether the last run's entry was kept; Off when the session has no journal.
    enum class Kept { Off, Kept, NotKept };

    SessionJournal(std::shared_ptr<RunJournal> journal, QString port,
                   std::function<qint64()> clock);

    bool on() const { return m_journal != nullptr; }
    void setJournal(std::shared_ptr<RunJournal> journal) { m_journal = std::move(journal); }
    void noteStatus(const QByteArray& key, const QByteArray& value);
    // The device went away: the next one tells its own type and versions.
    void forgetDevice();
    const DeviceIdentity& identity() const { return m_identity; }
    // The device attached, as the link names it: its serial number, and for a USB device its
    // physical port (else how the face reached it, its device choice).
    void setAttached(const QString& serial, const QString& port);

    // Fills in the time, who ran it and the device, and keeps it.
    Kept keep(JournalEntry entry);
    Kept last() const { return m_last; }
    QString lastError() const { return m_lastError; }

    // The properties a write set, in the order sent: `keys` are the table indexes it went
    // through, of which the first `result.written` were answered. A key the device already
    // held with the same text (by `before`) is not listed.
    static QList<JournalChange> writtenChanges(const DeviceImage& before, const SettingsImage& page,
                                               const QList<qsizetype>& keys,
                                               const WriteResult& result);
    // One property's change; its old text from the image, when the image holds it.
    static JournalChange change(const DeviceImage& before, const QByteArray& key,
                                const QByteArray& text, JournalChange::State state);
    // The fingerprint of the device by its image; empty unless it holds every settings key.
    static QByteArray fingerprintOf(const DeviceImage& image);

private:
    std::shared_ptr<RunJournal> m_journal;
    std::function<qint64()> m_clock;
    QString m_osUser; // looked up once: the user database may be slow to ask
    QString m_host;
    DeviceIdentity m_identity;
    QString m_choice; // how the face reached the device
    Kept m_last = Kept::Off;
    QString m_lastError;
};
