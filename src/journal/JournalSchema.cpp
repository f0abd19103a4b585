/*
 * Brings a journal database to a wanted schema version by running the SQL statements of each
 * migration step between the version it records and the wanted one, in order, then recording the
 * new version. The version lives in a one-row schema_version table, and a database without that
 * row counts as version 0. The caller supplies the transaction, so a failing statement returns
 * before any version is recorded.
 */
#include "JournalSchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <iterator>

namespace {

// Step n brings a database of version n to version n + 1.
const char* const kVersion1[] = {
    "CREATE TABLE runs ("
    " id INTEGER PRIMARY KEY,"
    " time_ms INTEGER NOT NULL,"    // UTC, ms since the epoch
    " time_utc TEXT NOT NULL,"      // the same, readable
    " utc_offset INTEGER NOT NULL," // seconds, of the local time then
    " os_user TEXT, host TEXT, program TEXT, version TEXT,"
    " device_serial TEXT, device_port TEXT, device_type TEXT,"
    " device_hardware TEXT, device_firmware TEXT,"
    " action TEXT NOT NULL, outcome TEXT NOT NULL, message TEXT,"
    " written INTEGER NOT NULL,"
    " fingerprint_before TEXT, fingerprint_after TEXT)",
    "CREATE TABLE changes ("
    " run_id INTEGER NOT NULL REFERENCES runs(id),"
    " position INTEGER NOT NULL,"
    " key TEXT NOT NULL,"
    " old_text TEXT," // NULL: unknown, or a secret
    " new_text TEXT," // NULL: a secret
    " secret INTEGER NOT NULL,"
    " state TEXT NOT NULL,"
    " PRIMARY KEY (run_id, position))",
    "CREATE INDEX changes_by_key ON changes(key)",
    "CREATE INDEX runs_by_time ON runs(time_ms)",
};

// One migration step: a pointer to its statements and how many there are, run in array order.
struct Step
{
    const char* const* statements;
    int count;
};
// Index n is the step from version n to n + 1, so the highest version this program can reach is
// the number of entries.
const Step kMigrations[] = {
    {kVersion1, int(std::size(kVersion1))},
};

QString failed(const QSqlQuery& query)
{
    return query.lastError().text();
}

} // namespace

QString prepareJournalSchema(QSqlDatabase& db, int version)
{
    QSqlQuery query(db);
    if (!query.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
        return failed(query);
    if (!query.exec("SELECT version FROM schema_version"))
        return failed(query);
    // No row yet means a fresh database: held is 0, and the later mark inserts the row rather than
    // updating it.
    const int held = query.next() ? query.value(0).toInt() : 0;
    query.finish();
    if (held == version)
        return {};
    if (held > version || version > int(std::size(kMigrations)))
        return QStringLiteral("the journal is of a newer version (%1) than this program knows")
            .arg(held);
    // Example: held 0 and version 1 runs step 0, the four statements of kVersion1, then inserts
    // the version 1.
    for (int step = held; step < version; ++step)
        for (int i = 0; i < kMigrations[step].count; ++i)
            if (!query.exec(QString::fromLatin1(kMigrations[step].statements[i])))
                return failed(query);
    QSqlQuery mark(db);
    mark.prepare(held == 0 ? "INSERT INTO schema_version (version) VALUES (?)"
                           : "UPDATE schema_version SET version = ?");
    mark.addBindValue(version);
    return mark.exec() ? QString() : failed(mark);
}
