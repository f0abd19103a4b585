#pragma once
// What the journal keeps of one run that changed, or tried to change, a device: who ran it,
// where, on which device, each property set with its old and new text, and how it ended.
// The session fills it as a run ends and hands it to a RunJournal; where and how it is kept
// is the journal's.

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// What is known of the device a run went to; empty where not known.
struct DeviceIdentity
{
    QString serial;
    QString port;     // where the program reached it (the device choice, e.g. socket:PATH)
    QString type;     // the status record TPv
    QString hardware; // HWv
    QString firmware; // FWv
};

struct JournalChange
{
    // Set: the device answered the set; ReadBackDiffers: it answered, but reads back otherwise.
    enum State { Set, Refused, Unanswered, ReadBackDiffers };
    QByteArray key;
    std::optional<QByteArray> oldText; // nothing: unknown (no read of this attachment)
    QByteArray newText;                // as sent (code page 1250)
    bool secret = false;               // the texts are never kept, only that it changed
    State state = Set;
};

struct JournalEntry
{
    qint64 id = 0;            // the journal's number, when read back
    qint64 timeMs = 0;        // UTC, ms since the epoch
    int utcOffsetSeconds = 0; // of the local time then
    QString osUser;
    QString host;
    QString program;
    QString version;
    DeviceIdentity device;
    QString action;  // write-all, write-all-verify, write-changes, set, password
    QString outcome; // done, failed, stopped, device-lost, written-unchecked, refused, ...
    QString message;
    int written = 0;              // settings the device answered
    QByteArray fingerprintBefore; // empty: unknown
    QByteArray fingerprintAfter;
    QList<JournalChange> changes;
};

// Where the session hands each entry; one journal may serve sessions on several threads at
// once. keep() must never throw; false when the entry was not kept, with *error (when given)
// saying why.
class RunJournal
{
public:
    virtual ~RunJournal() = default;
    virtual bool keep(const JournalEntry& entry, QString* error) = 0;
    bool keep(const JournalEntry& entry) { return keep(entry, nullptr); }
};

// The settings keys whose texts are secrets (APN passwords, SIM PINs): a journal keeps only
// that they changed. The device password is never a settings key and never reaches an entry.
const QByteArrayList& secretSettingsKeys();
bool isSecretKey(QByteArrayView key);

const char* journalStateName(JournalChange::State state);
std::optional<JournalChange::State> journalStateFromName(QByteArrayView name);
