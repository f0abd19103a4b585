// The journal database on its own: what an entry keeps and reads back, the secret keys, the
// schema version, the filters, and files it cannot use.
#include "JournalTestUtil.h"
#include "SettingsImage.h"
#include "SqliteJournal.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every field is filled so the round trip in entryReadsBackAsKept can compare each one; only time,
// port and serial vary, which is what filtersPickTheirRuns tells its runs apart by. The four
// changes cover a plain set, an old text that is empty, a refused set whose old text is unknown
// (nullopt), and a secret key handed over with both its texts.
JournalEntry sampleEntry(qint64 timeMs, const QString& port, const QString& serial)
{
    JournalEntry e;
    e.timeMs = timeMs;
    e.utcOffsetSeconds = 3600;
    e.osUser = QStringLiteral("installer");
    e.host = QStringLiteral("laptop");
    e.program = QStringLiteral("pragant-cli");
    e.version = QStringLiteral("1.22");
    // Serial comes first, then port, matching the read-back checks of device.serial against "S1"
    // and device.port against "sim".
    e.device = {serial, port, QStringLiteral("BISORA-2G"), QStringLiteral("2.1"),
                QStringLiteral("1.22.4")};
    e.action = QStringLiteral("write-changes");
    e.outcome = QStringLiteral("done");
    e.message = QStringLiteral("3 of 3 settings written");
    e.written = 3;
    // Fixed byte strings, not fingerprints of any image: the journal only has to return them
    // unchanged.
    e.fingerprintBefore = "0123456789abcdef";
    e.fingerprintAfter = "fedcba9876543210";
    e.changes = {
        {"CALL:ROUTE1.IP", QByteArray("192.168.1.10"), "10.1.2.3", false, JournalChange::Set},
        // code page 1250 letters, and an old text that was empty rather than unknown
        {"EVH:Z1A.NAM", QByteArray(""), "Ajt\xf3 \xba", false, JournalChange::Set},
        {"EVH:Z1R.NAM", std::nullopt, "Ajt\xf3", false, JournalChange::Refused},
        // a secret handed over with its texts: the journal drops them all the same
        {"GPRS:APN1.PW", QByteArray("OldSecretPw"), "NewSecretPw", false, JournalChange::Set},
    };
    return e;
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    // The secrets are the APN passwords and the SIM PINs, by the schema's own fields.
    void secretKeysAreThePasswordAndPinFields()
    {
        // The expected set comes from the schema itself: each field whose name ends in "Password"
        // or starts with "edPIN", mapped to its settings key.
        QSet<QByteArray> expected;
        for (qsizetype i = 0; i < SettingsImage::size(); ++i) {
            const QByteArray field = SettingsImage::field(i);
            if (field.endsWith("Password") || field.startsWith("edPIN"))
                expected.insert(SettingsImage::key(i));
        }
        // Pinning the count at four makes an added or renamed password or PIN field fail here,
        // instead of quietly changing what is treated as secret.
        QCOMPARE(expected.size(), 4);
        const QByteArrayList& keys = secretSettingsKeys();
        QCOMPARE(QSet<QByteArray>(keys.begin(), keys.end()), expected);
        for (const QByteArray& key : keys)
            QVERIFY(isSecretKey(key));
        // Near misses: other keys of the same APN, a plain key, the empty string and a key prefix
        // with no field part must all not count as secret.
        for (const char* key : {"GPRS:APN1.APN", "GPRS:APN1.UN", "CALL:ROUTE1.IP", "", "GPRS:APN1"})
            QVERIFY2(!isSecretKey(key), key);
    }

    void entryReadsBackAsKept()
    {
        QTemporaryDir dir;
        // The "sub" folder does not exist yet, so keeping the first entry also has to make it.
        const QString path = dir.filePath(QStringLiteral("sub/journal.sqlite"));
        SqliteJournal journal(path);
        const JournalEntry kept = sampleEntry(1'765'000'000'000, QStringLiteral("sim"), "S1");
        QVERIFY2(journal.keep(kept), qPrintable(journal.lastError()));

        const JournalRead read = readJournal(path);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(int(read.entries.size()), 1);
        const JournalEntry& e = read.entries.first();
        QCOMPARE(e.timeMs, kept.timeMs);
        QCOMPARE(e.utcOffsetSeconds, 3600);
        QCOMPARE(e.osUser, kept.osUser);
        QCOMPARE(e.host, kept.host);
        QCOMPARE(e.program, kept.program);
        QCOMPARE(e.version, kept.version);
        QCOMPARE(e.device.serial, QStringLiteral("S1"));
        QCOMPARE(e.device.port, QStringLiteral("sim"));
        QCOMPARE(e.device.type, kept.device.type);
        QCOMPARE(e.device.hardware, kept.device.hardware);
        QCOMPARE(e.device.firmware, kept.device.firmware);
        QCOMPARE(e.action, kept.action);
        QCOMPARE(e.outcome, kept.outcome);
        QCOMPARE(e.message, kept.message);
        QCOMPARE(e.written, 3);
        QCOMPARE(e.fingerprintBefore, kept.fingerprintBefore);
        QCOMPARE(e.fingerprintAfter, kept.fingerprintAfter);
        QCOMPARE(int(e.changes.size()), 4);
        // Only the first three changes are compared in full; the fourth is the secret, whose texts
        // must not come back.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(e.changes[i].key, kept.changes[i].key);
            QCOMPARE(e.changes[i].oldText, kept.changes[i].oldText);
            QCOMPARE(e.changes[i].newText, kept.changes[i].newText);
            QCOMPARE(e.changes[i].state, kept.changes[i].state);
            QVERIFY(!e.changes[i].secret);
        }
        const JournalChange& secret = e.changes[3];
        // The secret change comes back flagged, with no old text and an empty new text, although
        // sampleEntry gave it both.
        QVERIFY(secret.secret);
        QVERIFY(!secret.oldText);
        QCOMPARE(secret.newText, QByteArray());

        // Searching the stored bytes, as well as the read, shows the secret texts never reached
        // the file at all.
        const QByteArray bytes = journalBytes(path);
        QVERIFY(bytes.contains("10.1.2.3")); // the look into the bytes sees texts at all
        QVERIFY(!bytes.contains("OldSecretPw"));
        QVERIFY(!bytes.contains("NewSecretPw"));

        // The version stored in schema_version must be the class's own constant;
        // unusableFilesAreRefused raises this stored value to make a file look newer.
        QCOMPARE(journalValue(path, QStringLiteral("SELECT version FROM schema_version")).toInt(),
                 SqliteJournal::kSchemaVersion);
        // SQLite reports write-ahead logging as the lower-case text "wal".
        QCOMPARE(journalValue(path, QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("wal"));
    }

    // Three runs are kept: 1000 on "sim" with serial A, 2000 on a socket port with serial B and no
    // IP change, 3000 on "sim" with serial B; each case lists the times its filter must return,
    // newest first.
    void filtersPickTheirRuns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        SqliteJournal journal(path);
        const struct
        {
            qint64 time;
            const char* port;
            const char* serial;
            bool withIp;
        } runs[] = {
            {1000, "sim", "A", true},
            {2000, "socket:/x", "B", false},
            {3000, "sim", "B", true},
        };
        for (const auto& r : runs) {
            JournalEntry e =
                sampleEntry(r.time, QString::fromLatin1(r.port), QString::fromLatin1(r.serial));
            // removeFirst drops CALL:ROUTE1.IP, the first of sampleEntry's changes, so only the
            // run at 2000 lacks that key.
            if (!r.withIp)
                e.changes.removeFirst();
            QVERIFY(journal.keep(e));
        }
        // Reduces a filtered read to its entry times in the order returned, so each case compares
        // a single list.
        const auto times = [&](const JournalFilter& filter) {
            QList<qint64> t;
            const JournalRead read = readJournal(path, filter);
            for (const JournalEntry& e : read.entries)
                t.append(e.timeMs);
            return t;
        };
        // JournalFilter's fields are, in order, port, serial, since and key; empty braces leave a
        // field open. "since" is inclusive: 2000 keeps the run at 2000. In "all four", port keeps
        // 1000 and 3000, serial B drops 1000, and both since 1500 and the key keep 3000.
        const struct
        {
            const char* name;
            JournalFilter filter;
            QList<qint64> expected;
        } cases[] = {
            {"all, newest first", {}, {3000, 2000, 1000}},
            {"port", {QStringLiteral("sim"), {}, {}, {}}, {3000, 1000}},
            {"serial", {{}, QStringLiteral("B"), {}, {}}, {3000, 2000}},
            {"since", {{}, {}, 2000, {}}, {3000, 2000}},
            {"key", {{}, {}, {}, "CALL:ROUTE1.IP"}, {3000, 1000}},
            {"all four",
             {QStringLiteral("sim"), QStringLiteral("B"), 1500, "CALL:ROUTE1.IP"},
             {3000}},
            {"nothing matches", {QStringLiteral("usb"), {}, {}, {}}, {}},
        };
        // List equality checks the order too, and the case name labels any failure.
        for (const auto& c : cases)
            QVERIFY2(times(c.filter) == c.expected, c.name);
        // With a key, a run shows only that key's change.
        const JournalRead byKey = readJournal(path, {{}, {}, {}, "EVH:Z1R.NAM"});
        QCOMPARE(int(byKey.entries.size()), 3);
        for (const JournalEntry& e : byKey.entries) {
            QCOMPARE(int(e.changes.size()), 1);
            QCOMPARE(e.changes.first().key, QByteArray("EVH:Z1R.NAM"));
        }
    }

    // A database of a later version is left alone; files that are no journal are refused.
    void unusableFilesAreRefused()
    {
        QTemporaryDir dir;
        const QString newer = dir.filePath(QStringLiteral("newer.sqlite"));
        {
            // Opened in its own scope so this journal is closed before its stored version is
            // changed underneath it.
            SqliteJournal journal(newer);
            QVERIFY(journal.keep(sampleEntry(1000, QStringLiteral("sim"), "A")));
        }
        // A statement with no result row is expected to give a null value; the SELECT after it
        // confirms the update took.
        QVERIFY(
            journalValue(newer, QStringLiteral("UPDATE schema_version SET version = 99")).isNull());
        QCOMPARE(journalValue(newer, QStringLiteral("SELECT version FROM schema_version")).toInt(),
                 99);
        {
            // A new journal on the altered file must refuse to keep anything and name a newer
            // version in its error.
            SqliteJournal journal(newer);
            QVERIFY(!journal.keep(sampleEntry(2000, QStringLiteral("sim"), "A")));
            QVERIFY2(journal.lastError().contains(QStringLiteral("newer version")),
                     qPrintable(journal.lastError()));
        }
        // Still only the one run from before: the refused keep added no row.
        QCOMPARE(journalValue(newer, QStringLiteral("SELECT count(*) FROM runs")).toInt(), 1);

        const QString garbage = dir.filePath(QStringLiteral("garbage.sqlite"));
        QFile file(garbage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' carry no SQLite header, so writing and reading must both fail with a
        // message.
        file.write(QByteArray(8192, 'x'));
        file.close();
        SqliteJournal journal(garbage);
        QVERIFY(!journal.keep(sampleEntry(1000, QStringLiteral("sim"), "A")));
        QVERIFY(!journal.lastError().isEmpty());
        const JournalRead read = readJournal(garbage);
        QVERIFY(!read.ok);
        QVERIFY(!read.error.isEmpty());
        // A failed read gives no entries at all, not a partial list.
        QVERIFY(read.entries.isEmpty());

        // No file: an empty journal, not an error, and no file made by reading it.
        const QString none = dir.filePath(QStringLiteral("none.sqlite"));
        const JournalRead empty = readJournal(none);
        QVERIFY(empty.ok);
        QVERIFY(empty.entries.isEmpty());
        QVERIFY(!QFile::exists(none));
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_Journal.moc"
