/*
 * Records journal entries, each a run row with its ordered change rows, in an SQLite file, and
 * reads them back under filters. keep serialises writers on a mutex. keepLocked keeps one
 * connection for the first thread that writes and opens a connection for a single entry from any
 * other thread, since a Qt connection belongs to the thread that made it. Each new connection
 * comes from openConnection, which retries prepareConnection while SQLite reports busy. write puts
 * a whole entry in one transaction, and readJournal uses a connection of its own and returns all
 * entries or none.
 */
#include "SqliteJournal.h"

#include "Cp1250.h"
#include "JournalSchema.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <limits>

namespace {

const QString kDriver = QStringLiteral("QSQLITE");

QString newConnectionName()
{
    // Qt connection names must be unique per process; the atomic counter keeps names from
    // concurrent threads apart, e.g. pragant-journal-0, then pragant-journal-1.
    static std::atomic<quint64> next{0};
    return QStringLiteral("pragant-journal-%1").arg(next++);
}

// NULL for nothing, so that "unknown" and an empty text stay apart.
QVariant textOrNull(const std::optional<QByteArray>& bytes)
{
    // A QVariant of the QString type with no value binds as SQL NULL.
    return bytes ? QVariant(fromCp1250(*bytes)) : QVariant(QMetaType(QMetaType::QString));
}

QString sqlError(const QSqlError& error)
{
    return error.text().trimmed();
}

// Opens the database file under `name` with the busy wait; the caller removes the connection.
QString openDatabase(const QString& name, const QString& path, int busyTimeoutMs)
{
    // addDatabase registers the name even when open fails, so the caller still calls
    // dropConnection after any error.
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, name);
    db.setDatabaseName(path);
    // SQLite itself waits up to this many milliseconds for a lock before reporting busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open())
        return sqlError(db.lastError());
    return {};
}

void dropConnection(const QString& name)
{
    {
        // The handle lives in its own block so that no copy of the connection remains when
        // removeDatabase runs, which Qt expects.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Ends a transaction that did not reach its commit; what it wrote is gone.
void rollBack(QSqlDatabase& db)
{
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
}

} // namespace

SqliteJournal::SqliteJournal(QString path, int busyTimeoutMs)
    : m_path(std::move(path)), m_busyTimeoutMs(busyTimeoutMs)
{
}

SqliteJournal::~SqliteJournal()
{
    // Removing the connection closes it; it may be of another thread (a session's that has
    // ended), which may not be asked for here.
    if (!m_connection.isEmpty())
        QSqlDatabase::removeDatabase(m_connection);
}

QString SqliteJournal::defaultPath()
{
    // One journal for the window and pragant-cli, whose own data folders differ by name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/pragant/journal.sqlite");
}

// A connection in WAL mode on the current schema, or empty with m_error set.
QString SqliteJournal::openConnection()
{
    const QFileInfo file(m_path);
    if (!QDir().mkpath(file.absolutePath())) {
        m_error = QStringLiteral("cannot create the folder %1").arg(file.absolutePath());
        return {};
    }
    // Switching a new file to WAL, and the first look at a WAL another process is just
    // setting up or closing, may be refused as busy without SQLite's own busy wait: tried
    // again within the same wait.
    QElapsedTimer waited;
    waited.start();
    // Each try takes a fresh name because the failed one has been removed. Example: with a 5000 ms
    // wait, busy answers are retried about every 5 ms until 5000 ms have passed, while any other
    // error ends the loop at once.
    for (;;) {
        const QString name = newConnectionName();
        bool busy = false;
        const QString error = prepareConnection(name, &busy);
        if (error.isEmpty())
            return name;
        dropConnection(name);
        if (!busy || waited.elapsed() >= m_busyTimeoutMs) {
            m_error = QStringLiteral("%1: %2").arg(m_path, error);
            return {};
        }
        QThread::msleep(5);
    }
}

QString SqliteJournal::prepareConnection(const QString& name, bool* busy)
{
    QString error = openDatabase(name, m_path, m_busyTimeoutMs);
    if (!error.isEmpty())
        return error;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    QSqlQuery query(db);
    // Example: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff gives 5, so it counts as busy too.
    const auto failed = [&](const QSqlError& sqlFailure) {
        // SQLITE_BUSY and SQLITE_LOCKED, with any extended code.
        const int code = sqlFailure.nativeErrorCode().toInt() & 0xff;
        *busy = code == 5 || code == 6;
        return sqlError(sqlFailure);
    };
    // NORMAL in WAL mode: a commit survives the program being killed, and costs no sync.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next())
        return failed(query.lastError());
    if (query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("WAL mode refused");
    query.finish();
    if (!query.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return failed(query.lastError());
    // An immediate transaction takes the write lock before the schema is read, so two processes
    // cannot migrate at once; a busy answer here goes back to openConnection's retry.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(query.lastError());
    error = prepareJournalSchema(db, kSchemaVersion);
    // Commits only when the schema step succeeded, and a failed commit is rolled back as well.
    if (error.isEmpty() && !query.exec(QStringLiteral("COMMIT")))
        error = failed(query.lastError());
    if (!error.isEmpty())
        rollBack(db);
    return error;
}

QString SqliteJournal::lastError() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}

bool SqliteJournal::keep(const JournalEntry& entry, QString* error)
{
    // The mutex covers the whole write, so entries from several threads go in one at a time, and
    // m_error belongs to this call when it is copied out.
    const std::lock_guard lock(m_mutex);
    const bool kept = keepLocked(entry);
    // The caller's text is empty after a successful write, because write clears m_error, and holds
    // the path and cause otherwise.
    if (error)
        *error = m_error;
    return kept;
}

bool SqliteJournal::keepLocked(const JournalEntry& entry)
{
    void* const thread = QThread::currentThread();
    if (!m_connection.isEmpty() && thread == m_thread)
        return write(m_connection, entry);
    // Reached on the first call, after an earlier open failed, or from a thread other than the
    // kept connection's.
    const QString name = openConnection();
    if (name.isEmpty())
        return false;
    // The first connection opened is kept with its thread, even if this write then fails.
    if (m_connection.isEmpty()) {
        m_connection = name;
        m_thread = thread;
        return write(name, entry);
    }
    // Another thread's entry: a connection for this entry alone.
    const bool kept = write(name, entry);
    dropConnection(name);
    return kept;
}

bool SqliteJournal::write(const QString& connection, const JournalEntry& entry)
{
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    QSqlQuery query(db);
    // Sets m_error as path: cause; the rollback is skipped when BEGIN itself failed, since no
    // transaction is then open.
    const auto fail = [&](const QSqlError& error, bool inTransaction) {
        m_error = QStringLiteral("%1: %2").arg(m_path, sqlError(error));
        if (inTransaction)
            rollBack(db);
        return false;
    };
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(query.lastError(), false);

    // Example: timeMs 0 gives the text 1970-01-01T00:00:00.000Z.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(entry.timeMs, Qt::UTC);
    query.prepare(QStringLiteral(
        "INSERT INTO runs (time_ms, time_utc, utc_offset, os_user, host, program, version,"
        " device_serial, device_port, device_type, device_hardware, device_firmware, action,"
        " outcome, message, written, fingerprint_before, fingerprint_after)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The 18 values follow the column list above in order; an empty fingerprint is stored as NULL
    // rather than as an empty text.
    const QVariant values[] = {
        entry.timeMs,
        utc.toString(Qt::ISODateWithMs),
        entry.utcOffsetSeconds,
        entry.osUser,
        entry.host,
        entry.program,
        entry.version,
        entry.device.serial,
        entry.device.port,
        entry.device.type,
        entry.device.hardware,
        entry.device.firmware,
        entry.action,
        entry.outcome,
        entry.message,
        entry.written,
        entry.fingerprintBefore.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                          : QVariant(QString::fromLatin1(entry.fingerprintBefore)),
        entry.fingerprintAfter.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                         : QVariant(QString::fromLatin1(entry.fingerprintAfter)),
    };
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return fail(query.lastError(), true);
    // runs.id is an INTEGER PRIMARY KEY, so the inserted row's id is the rowid SQLite reports
    // here.
    const qint64 run = query.lastInsertId().toLongLong();

    query.prepare(QStringLiteral("INSERT INTO changes (run_id, position, key, old_text, new_text,"
                                 " secret, state) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    // position is the change's index in the entry, which keeps (run_id, position) unique and lets
    // reads restore the order.
    for (int i = 0; i < entry.changes.size(); ++i) {
        const JournalChange& change = entry.changes.at(i);
        // A secret's texts are never written, whatever the entry says of it.
        const bool secret = change.secret || isSecretKey(change.key);
        query.addBindValue(run);
        query.addBindValue(i);
        query.addBindValue(QString::fromLatin1(change.key));
        // For a secret, both texts are NULL and secret is 1, so none of its values reaches the
        // file.
        query.addBindValue(secret ? textOrNull(std::nullopt) : textOrNull(change.oldText));
        query.addBindValue(secret ? textOrNull(std::nullopt) : textOrNull(change.newText));
        query.addBindValue(secret ? 1 : 0);
        query.addBindValue(QString::fromLatin1(journalStateName(change.state)));
        if (!query.exec())
            return fail(query.lastError(), true);
        // Called with the change's index after its row is inserted and before the commit.
        if (m_rowHook)
            m_rowHook(i);
    }
    query.finish();
    if (!query.exec(QStringLiteral("COMMIT")))
        return fail(query.lastError(), true);
    // Cleared only here, so lastError and keep's error text are empty after a successful write.
    m_error.clear();
    return true;
}

namespace {

// Reads one run's changes in stored order, only those of key when key is not empty; on a failed
// query it sets error and returns no changes. The ifnull test treats a NULL and an empty bound key
// alike as no filter.
QList<JournalChange> readChanges(QSqlDatabase& db, qint64 run, const QByteArray& key,
                                 QString& error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT key, old_text, new_text, secret, state FROM changes"
                       " WHERE run_id = ? AND (ifnull(?, '') = '' OR key = ?) ORDER BY position"));
    query.addBindValue(run);
    query.addBindValue(QString::fromLatin1(key));
    query.addBindValue(QString::fromLatin1(key));
    QList<JournalChange> changes;
    if (!query.exec()) {
        error = sqlError(query.lastError());
        return changes;
    }
    while (query.next()) {
        JournalChange change;
        change.key = query.value(0).toString().toLatin1();
        // A NULL old_text leaves oldText unset, keeping unknown apart from empty.
        if (!query.value(1).isNull())
            change.oldText = toCp1250(query.value(1).toString());
        change.newText = toCp1250(query.value(2).toString());
        change.secret = query.value(3).toInt() != 0;
        // A state this program does not know (a later version's) reads as unanswered: the
        // least it could claim.
        change.state = journalStateFromName(query.value(4).toString().toLatin1())
                           .value_or(JournalChange::Unanswered);
        changes.append(change);
    }
    return changes;
}

} // namespace

JournalRead readJournal(const QString& path, const JournalFilter& filter)
{
    JournalRead read;
    // A missing file reads as an empty journal and is not created.
    if (!QFileInfo::exists(path)) {
        read.ok = true;
        return read;
    }
    const QString name = newConnectionName();
    {
        const QString error = openDatabase(name, path, SqliteJournal::kDefaultBusyTimeoutMs);
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!error.isEmpty()) {
            read.error = error;
        } else {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.prepare(QStringLiteral(
                "SELECT id, time_ms, utc_offset, os_user, host, program, version,"
                " device_serial, device_port, device_type, device_hardware, device_firmware,"
                " action, outcome, message, written, fingerprint_before, fingerprint_after"
                " FROM runs WHERE (ifnull(?, '') = '' OR device_port = ?)"
                " AND (ifnull(?, '') = '' OR device_serial = ?)"
                " AND time_ms >= ?"
                " AND (ifnull(?, '') = '' OR id IN (SELECT run_id FROM changes WHERE key = ?))"
                " ORDER BY time_ms DESC, id DESC"));
            for (const QString& text : {filter.port, filter.serial}) {
                query.addBindValue(text);
                query.addBindValue(text);
            }
            // With no sinceMs the lowest qint64 is bound, so the time test lets every run through.
            query.addBindValue(filter.sinceMs.value_or(std::numeric_limits<qint64>::min()));
            query.addBindValue(QString::fromLatin1(filter.key));
            query.addBindValue(QString::fromLatin1(filter.key));
            if (!query.exec()) {
                read.error = sqlError(query.lastError());
            } else {
                while (query.next()) {
                    JournalEntry e;
                    int c = 0;
                    e.id = query.value(c++).toLongLong();
                    e.timeMs = query.value(c++).toLongLong();
                    e.utcOffsetSeconds = query.value(c++).toInt();
                    for (QString* text :
                         {&e.osUser, &e.host, &e.program, &e.version, &e.device.serial,
                          &e.device.port, &e.device.type, &e.device.hardware, &e.device.firmware,
                          &e.action, &e.outcome, &e.message})
                        *text = query.value(c++).toString();
                    e.written = query.value(c++).toInt();
                    e.fingerprintBefore = query.value(c++).toString().toLatin1();
                    e.fingerprintAfter = query.value(c++).toString().toLatin1();
                    read.entries.append(e);
                }
                query.finish();
                // Changes are read only after the runs query is finished; once one read fails, the
                // rest are skipped and that error stands.
                for (JournalEntry& e : read.entries)
                    if (read.error.isEmpty())
                        e.changes = readChanges(db, e.id, filter.key, read.error);
                read.ok = read.error.isEmpty();
            }
        }
    }
    dropConnection(name);
    // An error gets the path in front, as path: cause, and a failed read returns no entries at
    // all, never some of them.
    if (!read.ok && !read.error.isEmpty())
        read.error = QStringLiteral("%1: %2").arg(path, read.error);
    if (!read.ok)
        read.entries.clear();
    return read;
}
