#pragma once
// The journal as an SQLite database (through Qt SQL's SQLite driver): WAL mode, one
// transaction per entry, a schema version table. A journal that cannot be written (a
// read-only folder, a full disk, a database another process holds locked past the busy
// wait) says so and keeps nothing; it never throws and never blocks longer than that wait.
//
// A connection belongs to a thread: the journal keeps one open for the thread of its first
// entry, and an entry from another thread gets a connection of its own for that entry. Entries
// of several threads are kept one after the other.

#include "JournalEntry.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

class SqliteJournal : public RunJournal
{
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr int kDefaultBusyTimeoutMs = 1500;

    explicit SqliteJournal(QString path, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~SqliteJournal() override;
    SqliteJournal(const SqliteJournal&) = delete;
    SqliteJournal& operator=(const SqliteJournal&) = delete;

    using RunJournal::keep;
    bool keep(const JournalEntry& entry, QString* error) override;
    // Why the last entry (of any thread) was not kept; empty when it was.
    QString lastError() const;
    const QString& path() const { return m_path; }

    // For the fault tests: called inside an entry's transaction after each change row.
    void setRowHook(std::function<void(int row)> hook) { m_rowHook = std::move(hook); }

    // pragant/journal.sqlite in the user's data folder (~/.local/share), for every program.
    static QString defaultPath();

private:
    bool keepLocked(const JournalEntry& entry);
    QString openConnection(); // the connection's name, or empty with m_error set
    // One try at opening `name` in WAL mode on the current schema: empty, or what failed
    // (*busy when another connection held the file).
    QString prepareConnection(const QString& name, bool* busy);
    bool write(const QString& connection, const JournalEntry& entry);

    QString m_path;
    int m_busyTimeoutMs;
    QString m_connection; // of m_thread
    void* m_thread = nullptr;
    QString m_error;
    std::function<void(int)> m_rowHook;
    mutable std::mutex m_mutex; // over all of the above
};

// Which runs to read; empty fields do not filter.
struct JournalFilter
{
    QString port;
    QString serial;
    std::optional<qint64> sinceMs;
    QByteArray key; // only runs that set it, and of them only its change
};

struct JournalRead
{
    bool ok = false;
    QString error;
    QList<JournalEntry> entries; // newest first
};

// A journal file that does not exist reads as empty.
JournalRead readJournal(const QString& path, const JournalFilter& filter = {});
