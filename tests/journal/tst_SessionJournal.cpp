// Every run that changes the simulated device leaves its entry in the journal database as it
// ends: the old texts (from the device image, or unknown), the new ones as the device now
// holds them, the fingerprints, the device; secrets only as changed, never their texts.
#include "Fingerprint.h"
#include "JournalTestUtil.h"
#include "SessionFixture.h"
#include "SettingsPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {

using Kind = DeviceSession::RunOutcome::Kind;
using Kept = SessionJournal::Kept;

QByteArray held(const SimDevice& device, const QByteArray& key)
{
    return QByteArray::fromStdString(device.property(key.toStdString()).value_or("<none>"));
}

// The device's whole configuration as the simulator holds it.
SettingsImage deviceImage(const SimDevice& device)
{
    // Filled in schema order from held, so its fingerprint can be compared with the ones the
    // session records.
    SettingsImage image;
    for (qsizetype i = 0; i < SettingsImage::size(); ++i)
        image.setText(SettingsImage::key(i), held(device, SettingsImage::key(i)));
    return image;
}

// Warns rather than fails when the journal does not hold exactly one entry. It then gives the
// first (newest) entry, or an empty one when the read failed or found none, so the checks after it
// fail on the fields instead of crashing.
JournalEntry onlyEntry(const QString& path)
{
    const JournalRead read = readJournal(path);
    if (!read.ok || read.entries.size() != 1)
        qWarning() << "journal:" << read.error << read.entries.size() << "entries";
    return read.ok && !read.entries.isEmpty() ? read.entries.first() : JournalEntry{};
}

} // namespace

// Each slot journals into its own fresh path under one temporary folder, so no slot sees another's
// entries.
class TestSessionJournal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_n = 0;
    // Each call names a new numbered folder that does not exist yet, so the journal must create
    // it.
    QString freshPath() { return m_dir.filePath(QStringLiteral("j%1/journal.sqlite").arg(++m_n)); }

private slots:
    void initTestCase()
    {
        // Entries take their program and version from the application name and version, set here
        // so they can be compared with fixed texts.
        QCoreApplication::setApplicationName(QStringLiteral("tst_SessionJournal"));
        QCoreApplication::setApplicationVersion(QStringLiteral("9.9"));
    }

    // After a read, Write changes keeps each changed key with the device's old text and the
    // text it now holds; the secrets changed with it are kept as changed only.
    void writeChangesKeepsOldAndNewTexts()
    {
        const QString path = freshPath();
        JournaledSession s;
        QVERIFY(s.start(path));
        // Set before the read so the old texts are known: "Door" shows up as an old text, and the
        // old APN password must never show up in the file.
        QVERIFY(s.device->setProperty("EVH:Z1A.NAM", "Door"));
        QVERIFY(s.device->setProperty("GPRS:APN1.PW", "OldApnSecret"));
        // The read gives the session the device's texts, which it needs for the old texts and the
        // fingerprint before.
        QCOMPARE(s.session->readAll().kind, Kind::Done);
        const SettingsImage before = deviceImage(*s.device);
        SettingsPage page;
        page.takeRead(s.session->lastRun().texts);
        // Four page fields change, but the entry will list five keys: edInName1 fills both
        // EVH:Z1A.NAM and EVH:Z1R.NAM.
        page.giveField("edSIM1IP1", "10.9.8.7");
        page.giveField("edInName1", "Hall \xf5"); // code page 1250 ő
        page.giveField("edApn1Password", "NewApnSecret");
        page.giveField("edPIN1", "7391");

        // Only keys whose text differs from the read are sent, so written is 5, not the whole
        // table.
        const DeviceSession::RunOutcome& run = s.session->writeChanges(page.image());
        QCOMPARE(run.kind, Kind::Done);
        QCOMPARE(run.journal, Kept::Kept);
        QCOMPARE(s.session->lastJournal(), Kept::Kept);
        QCOMPARE(held(*s.device, "CALL:ROUTE1.IP"), QByteArray("10.9.8.7"));

        const JournalEntry e = onlyEntry(path);
        QCOMPARE(e.action, QStringLiteral("write-changes"));
        QCOMPARE(e.outcome, QStringLiteral("done"));
        QCOMPARE(e.written, 5);
        QCOMPARE(e.message, QStringLiteral("5 of 5 settings written"));
        QCOMPARE(e.program, QStringLiteral("tst_SessionJournal"));
        QCOMPARE(e.version, QStringLiteral("9.9"));
        QVERIFY(!e.osUser.isEmpty());
        QVERIFY(!e.host.isEmpty());
        // The time is when the run ended, so it must lie within a minute of now.
        QVERIFY(qAbs(e.timeMs - QDateTime::currentMSecsSinceEpoch()) < 60'000);
        // The offset kept is the local offset at that instant, not a fixed one.
        QCOMPARE(e.utcOffsetSeconds,
                 QDateTime::fromMSecsSinceEpoch(e.timeMs, Qt::LocalTime).offsetFromUtc());
        QCOMPARE(e.device.port, QStringLiteral("sim"));
        // The serial number the device gives over USB; the simulator's port is how it was
        // reached.
        QCOMPARE(e.device.serial, QString::fromStdString(s.device->usbNames().serial));
        QCOMPARE(e.device.type, QString::fromStdString(*s.device->statusValue("TPv")));
        QCOMPARE(e.device.hardware, QString::fromStdString(*s.device->statusValue("HWv")));
        QCOMPARE(e.device.firmware, QString::fromStdString(*s.device->statusValue("FWv")));
        // Before is the image as read; after is what the device holds now; they differ because the
        // write changed it.
        QCOMPARE(e.fingerprintBefore, settingsFingerprint(before));
        QCOMPARE(e.fingerprintAfter, settingsFingerprint(deviceImage(*s.device)));
        QVERIFY(e.fingerprintBefore != e.fingerprintAfter);

        // Secrets keep no old text and an empty new text, though the page gave both; EVH:Z1R.NAM's
        // old text comes from the image read before.
        const struct
        {
            const char* key;
            std::optional<QByteArray> oldText;
            QByteArray newText;
            bool secret;
        } expected[] = {
            // in the order sent: table order
            {"GPRS:APN1.PW", std::nullopt, {}, true},
            {"GPRS:APN1.PIN", std::nullopt, {}, true},
            {"CALL:ROUTE1.IP", before.text(QByteArrayView("CALL:ROUTE1.IP")), "10.9.8.7", false},
            {"EVH:Z1A.NAM", QByteArray("Door"), "Hall \xf5", false},
            {"EVH:Z1R.NAM", before.text(QByteArrayView("EVH:Z1R.NAM")), "Hall \xf5", false},
        };
        QCOMPARE(int(e.changes.size()), int(std::size(expected)));
        for (int i = 0; i < e.changes.size(); ++i) {
            const JournalChange& c = e.changes[i];
            QCOMPARE(c.key, QByteArray(expected[i].key));
            QCOMPARE(c.oldText, expected[i].oldText);
            QCOMPARE(c.newText, expected[i].newText);
            QCOMPARE(c.secret, expected[i].secret);
            QCOMPARE(c.state, JournalChange::Set);
            if (!c.secret) // what the entry says is what the device holds
                QCOMPARE(held(*s.device, c.key), c.newText);
        }
        // The session and journal are shut down and released before the stored bytes are searched.
        s.session->shutDown();
        s.session.reset();
        s.journal.reset();
        const QByteArray bytes = journalBytes(path);
        QVERIFY(bytes.contains("10.9.8.7"));
        // The PIN "7391" must be absent too, not only the two APN passwords.
        for (const char* secret : {"OldApnSecret", "NewApnSecret", "7391"})
            QVERIFY2(!bytes.contains(secret), secret);
    }

    // A write of everything without a read: every old text unknown, and the fingerprint
    // after is that of the page; after a read, only what changed is listed.
    void writeAllWithAndWithoutARead()
    {
        // Two passes, each with its own journal; without a read, the page is filled straight from
        // the simulator, so the session knows no old texts.
        for (const bool readFirst : {false, true}) {
            const QString path = freshPath();
            JournaledSession s;
            QVERIFY(s.start(path));
            SettingsPage page;
            if (readFirst) {
                QCOMPARE(s.session->readAll().kind, Kind::Done);
                page.takeRead(s.session->lastRun().texts);
            } else {
                page.takeRead(deviceImage(*s.device).texts());
            }
            page.giveField("edSIM2Port3", "9100");
            // edSIM2Port3 is the page field for CALL:ROUTE6.PORT.
            const QByteArray portKey = "CALL:ROUTE6.PORT";
            const QByteArray oldPort = held(*s.device, portKey);
            const QByteArray fingerprintBefore = settingsFingerprint(deviceImage(*s.device));

            // true makes this the verifying write, kept as "write-all-verify"; every key is sent,
            // so written equals the table size.
            const DeviceSession::RunOutcome& run = s.session->writeAll(page.image(), true);
            QCOMPARE(run.kind, Kind::Done);
            QCOMPARE(run.journal, Kept::Kept);
            QCOMPARE(held(*s.device, portKey), QByteArray("9100"));
            const JournalEntry e = onlyEntry(path);
            QCOMPARE(e.action, QStringLiteral("write-all-verify"));
            QCOMPARE(e.outcome, QStringLiteral("done"));
            QCOMPARE(e.written, int(SettingsImage::size()));
            // Whether or not a read came first, the fingerprint after is taken from what the
            // device now holds.
            QCOMPARE(e.fingerprintAfter, settingsFingerprint(deviceImage(*s.device)));
            // After a read, only the one key that changed is listed, with its old text. Without
            // one, the fingerprint before is empty and every key is listed in table order with an
            // unknown old text and its secret flag as isSecretKey says.
            if (readFirst) {
                QCOMPARE(e.fingerprintBefore, fingerprintBefore);
                QCOMPARE(int(e.changes.size()), 1);
                QCOMPARE(e.changes[0].key, portKey);
                QCOMPARE(e.changes[0].oldText, std::optional<QByteArray>(oldPort));
                QCOMPARE(e.changes[0].newText, QByteArray("9100"));
            } else {
                QCOMPARE(e.fingerprintBefore, QByteArray());
                QCOMPARE(int(e.changes.size()), int(SettingsImage::size()));
                for (qsizetype i = 0; i < SettingsImage::size(); ++i) {
                    const JournalChange& c = e.changes[i];
                    QCOMPARE(c.key, SettingsImage::key(i));
                    QVERIFY(!c.oldText);
                    QCOMPARE(c.state, JournalChange::Set);
                    if (!c.secret)
                        QCOMPARE(c.newText, held(*s.device, c.key));
                    QCOMPARE(c.secret, isSecretKey(c.key));
                }
            }
        }
    }

    // One set: its old text when a read came first, "unknown" when not; a refusal and an
    // unanswered set are kept as such.
    void setsAreKept()
    {
        const QString path = freshPath();
        JournaledSession s;
        QVERIFY(s.start(path));
        // The first set comes before any read: its old text is unknown and it has no fingerprints,
        // the last row of expected.
        const QByteArray key = "CALL:ROUTE1.PORT";
        const QByteArray oldPort = held(*s.device, key);
        // set returns the device's answer; it is empty only when no answer came, as for the
        // silenced key below.
        QVERIFY(!s.session->set(key, "9001").isEmpty());
        QCOMPARE(s.session->lastJournal(), Kept::Kept);
        // After this read, the next set's old text is "9001" and its entry gets fingerprints.
        QCOMPARE(s.session->readAll().kind, Kind::Done);
        // Old texts are taken before the refused and unanswered sets are tried; their entries must
        // still show them.
        const QByteArray route2Old = held(*s.device, "CALL:ROUTE2.PORT");
        const QByteArray route3Old = held(*s.device, "CALL:ROUTE3.PORT");
        QVERIFY(!s.session->set(key, "9002").isEmpty());
        // Taken after the set to 9002 and before the refused and unanswered sets, so it is what
        // the third entry's set left on the device.
        SettingsImage was = deviceImage(*s.device);
        // Makes the simulator answer this key so that the set ends as refused, though set still
        // returns a non-empty answer.
        s.device->answerKeyWith("CALL:ROUTE2.PORT", "CALL:ROUTE2.PORT!");
        QVERIFY(!s.session->set("CALL:ROUTE2.PORT", "9003").isEmpty());
        // No answer comes for this key: set returns empty, and the entry says "no-answer" with the
        // change Unanswered.
        s.device->silenceKey("CALL:ROUTE3.PORT");
        QVERIFY(s.session->set("CALL:ROUTE3.PORT", "9004").isEmpty());
        QCOMPARE(held(*s.device, key), QByteArray("9002"));

        const JournalRead read = readJournal(path);
        QVERIFY(read.ok);
        QCOMPARE(int(read.entries.size()), 4);
        const struct
        {
            const char* outcome;
            const char* key;
            std::optional<QByteArray> oldText;
            const char* newText;
            JournalChange::State state;
            bool fingerprints;
        } expected[] = {
            // newest first
            {"no-answer", "CALL:ROUTE3.PORT", route3Old, "9004", JournalChange::Unanswered, true},
            {"refused", "CALL:ROUTE2.PORT", route2Old, "9003", JournalChange::Refused, true},
            {"done", "CALL:ROUTE1.PORT", QByteArray("9001"), "9002", JournalChange::Set, true},
            {"done", "CALL:ROUTE1.PORT", std::nullopt, "9001", JournalChange::Set, false},
        };
        // Guards the setup: the port held before the test must differ from 9001, so the first set
        // really changes it.
        QVERIFY(oldPort != "9001");
        for (int i = 0; i < 4; ++i) {
            const JournalEntry& e = read.entries[i];
            QCOMPARE(e.action, QStringLiteral("set"));
            QCOMPARE(e.outcome, QString::fromLatin1(expected[i].outcome));
            QCOMPARE(int(e.changes.size()), 1);
            QCOMPARE(e.changes[0].key, QByteArray(expected[i].key));
            QCOMPARE(e.changes[0].oldText, expected[i].oldText);
            QCOMPARE(e.changes[0].newText, QByteArray(expected[i].newText));
            QCOMPARE(e.changes[0].state, expected[i].state);
            // Fingerprints are present in every entry except the one made before the read.
            QCOMPARE(!e.fingerprintBefore.isEmpty(), expected[i].fingerprints);
        }
        // The set after the read moved the device from one fingerprint to the next.
        QCOMPARE(read.entries[2].fingerprintAfter, settingsFingerprint(was));
        // Puts back the 9001 that the set to 9002 replaced, giving the image that set started
        // from.
        was.setText(key, "9001");
        QCOMPARE(read.entries[2].fingerprintBefore, settingsFingerprint(was));
    }

    // A write stopped part way: the entry lists exactly the settings the device took, and
    // says how far it came.
    void stoppedWriteKeepsWhatWasWritten()
    {
        const QString path = freshPath();
        JournaledSession s;
        QVERIFY(s.start(path));
        SettingsPage page;
        // The page comes from the simulator, not from a read, so no old texts are known.
        page.takeRead(deviceImage(*s.device).texts());
        // Zone names 1 to 6 and one IP spread the changes across the table, some of them past the
        // stop.
        for (int n = 1; n <= 6; ++n)
            page.giveField(QByteArray("edInName") + QByteArray::number(n),
                           "Zone " + QByteArray::number(n));
        page.giveField("edSIM1IP1", "10.1.1.1");
        // The run is cancelled when progress reports 40; it may take a few more settings before
        // stopping, so written is only bounded below by 40.
        int cancelAt = 40;
        QObject::connect(s.session.get(), &DeviceSession::progress, s.session.get(), [&](int v) {
            if (v == cancelAt)
                s.session->cancel();
        });
        // false gives the plain "write-all" action, without verifying.
        const DeviceSession::RunOutcome& run = s.session->writeAll(page.image(), false);
        QCOMPARE(run.kind, Kind::Stopped);
        QCOMPARE(run.journal, Kept::Kept);
        const int written = run.written;
        QVERIFY(written >= cancelAt && written < SettingsImage::size());
        const JournalEntry e = onlyEntry(path);
        QCOMPARE(e.action, QStringLiteral("write-all"));
        QCOMPARE(e.outcome, QStringLiteral("stopped"));
        QCOMPARE(e.written, written);
        // 252 is the count of all settings in the table.
        QCOMPARE(e.message, QStringLiteral("stopped after %1 of 252 settings").arg(written));
        QVERIFY(e.fingerprintAfter.isEmpty()); // a mix: not known
        // Exactly the first written keys of the table are listed, in table order, each held by the
        // device as the page gave it.
        QCOMPARE(int(e.changes.size()), written);
        for (int i = 0; i < written; ++i) {
            QCOMPARE(e.changes[i].key, SettingsImage::key(i));
            QCOMPARE(e.changes[i].state, JournalChange::Set);
            if (!e.changes[i].secret)
                QCOMPARE(held(*s.device, e.changes[i].key), page.image().text(i));
        }
        // The zone names lie beyond the stop: the device kept its own.
        QVERIFY(SettingsImage::indexOf("EVH:Z6R.NAM") > written);
        QVERIFY(held(*s.device, "EVH:Z6R.NAM") != "Zone 6");
    }

    // A password change: only that it changed; the passwords are nowhere in the file.
    void passwordChangeIsKeptWithoutThePassword()
    {
        const QString path = freshPath();
        JournaledSession s;
        QVERIFY(s.start(path));
        // The password goes from "5827" to "Qx7W", and the simulator must hold the new one
        // afterwards.
        QCOMPARE(s.session->changePassword("5827", "Qx7W"), DeviceSession::PasswordChange::Changed);
        QCOMPARE(s.device->password(), std::string("Qx7W"));
        QCOMPARE(s.session->lastJournal(), Kept::Kept);
        const JournalEntry e = onlyEntry(path);
        QCOMPARE(e.action, QStringLiteral("password"));
        QCOMPARE(e.outcome, QStringLiteral("changed"));
        QCOMPARE(int(e.changes.size()), 1);
        // The single change is flagged secret and has an empty new text.
        QVERIFY(e.changes[0].secret);
        QCOMPARE(e.changes[0].newText, QByteArray());
        // Released before the bytes are read; finding the action text "password" proves the entry
        // reached the file, so the missing passwords mean something.
        s.session.reset();
        s.journal.reset();
        const QByteArray bytes = journalBytes(path);
        QVERIFY(bytes.contains("password"));
        QVERIFY(!bytes.contains("Qx7W"));
        QVERIFY(!bytes.contains("5827"));
    }

    // A journal that cannot be written never fails the write: the run says the entry was not
    // kept, and the device holds what was written. Then a journal that can be written again
    // keeps the next run.
    void unwritableJournalNeverFailsTheWrite()
    {
        // A folder that cannot be written: by its mode, and where its mode does not bind the
        // process (root), a folder no one may create.
        QTemporaryDir dir;
        const QString readOnly = dir.filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(readOnly));
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
        // access returns non-zero when writing is denied; as root it succeeds, and the path under
        // /proc/self is used instead.
        const bool modeBinds = ::access(qPrintable(readOnly), W_OK) != 0;
        const QString roPath = modeBinds ? readOnly + QStringLiteral("/journal.sqlite")
                                         : QStringLiteral("/proc/self/pragant/journal.sqlite");
        const QString lockedPath = freshPath();
        {
            SqliteJournal first(lockedPath); // the database exists, in WAL mode
            // An entry with only action and outcome is enough to create the file; it is the first
            // of the two entries counted once the lock ends.
            JournalEntry earlier;
            earlier.action = QStringLiteral("set");
            earlier.outcome = QStringLiteral("done");
            QVERIFY(first.keep(earlier));
        }
        const QString lockName = QStringLiteral("locker");
        {
            // A second connection takes an exclusive lock; the handle leaves scope, but the
            // connection stays registered under lockName, so the lock holds until the rollback
            // below.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockName);
            db.setDatabaseName(lockedPath);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        }
        // An empty expected error matches any message; the locked database must name the lock in
        // its error.
        const struct
        {
            const char* name;
            QString path;
            const char* error;
        } cases[] = {
            {"read-only folder", roPath, ""},
            {"locked database", lockedPath, "locked"},
        };
        for (const auto& c : cases) {
            JournaledSession s;
            QVERIFY(s.start(c.path));
            SettingsPage page;
            page.takeRead(deviceImage(*s.device).texts());
            page.giveField("edSIM1IP2", "10.4.4.4");
            QElapsedTimer clock;
            clock.start();
            // The verifying write runs while the journal fails; the run must still be Done, with
            // the entry NotKept.
            const DeviceSession::RunOutcome& run = s.session->writeAll(page.image(), true);
            QVERIFY2(run.kind == Kind::Done, c.name);
            QVERIFY2(run.journal == Kept::NotKept, c.name);
            QVERIFY2(s.session->lastJournalError().contains(QLatin1String(c.error)),
                     qPrintable(s.session->lastJournalError()));
            QVERIFY2(clock.elapsed() < 5000, c.name); // the busy wait is short
            // The device holds the page in full: the journal failure did not cut the write short.
            QCOMPARE(deviceImage(*s.device), page.image());
        }
        // The lock ends: the next run is kept.
        QVERIFY(QSqlQuery(QSqlDatabase::database(lockName)).exec(QStringLiteral("ROLLBACK")));
        QSqlDatabase::database(lockName).close();
        QSqlDatabase::removeDatabase(lockName);
        JournaledSession s;
        QVERIFY(s.start(lockedPath));
        QVERIFY(!s.session->set("CALL:ROUTE1.PORT", "9005").isEmpty());
        QCOMPARE(s.session->lastJournal(), Kept::Kept);
        // Two entries: the earlier one and this set; the two failed runs left nothing.
        QCOMPARE(int(readJournal(lockedPath).entries.size()), 2);
    }

    // Sessions on three threads at once: two hand their entries to one journal, the third to
    // a journal of its own on the same file. Every entry is kept, under its own device.
    void sessionsOnSeveralThreads()
    {
        const QString path = freshPath();
        // One journal object, later shared by two threads.
        const auto shared = std::make_shared<SqliteJournal>(path, 5000);
        constexpr int kSets = 10;
        // Runs on the calling thread with its own simulated device and session; returns how many
        // sets got an answer and were kept, or -1 when login never finished.
        const auto visit = [&](std::shared_ptr<RunJournal> journal, const QString& port) {
            int kept = 0;
            auto device = std::make_shared<SimDevice>(quietSim());
            DeviceSession::Options options;
            options.platform = makeSimPlatform(device);
            options.timing.replyTimeout = 300;
            options.timing.pollInterval = 10;
            options.journal = std::move(journal);
            options.port = port;
            DeviceSession session(options);
            bool accepted = false;
            QObject::connect(&session, &DeviceSession::loginFinished,
                             [&](bool ok) { accepted = ok; });
            session.start();
            if (!waitFor([&] { return accepted; }))
                return -1;
            // Each set writes 9500 plus its number, so the order of the entries can be checked
            // afterwards.
            for (int i = 0; i < kSets; ++i)
                if (!session.set("CALL:ROUTE1.PORT", QByteArray::number(9500 + i)).isEmpty() &&
                    session.lastJournal() == Kept::Kept)
                    ++kept;
            session.shutDown();
            return kept;
        };
        int kept[3] = {0, 0, 0};
        const QString ports[3] = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        std::unique_ptr<QThread> threads[3];
        for (int t = 0; t < 3; ++t) {
            // Threads 0 and 1 share the one SqliteJournal object; thread 2 gets a second object on
            // the same file.
            std::shared_ptr<RunJournal> journal = t < 2
                                                      ? std::shared_ptr<RunJournal>(shared)
                                                      : std::make_shared<SqliteJournal>(path, 5000);
            threads[t].reset(
                QThread::create([&, t, journal] { kept[t] = visit(journal, ports[t]); }));
            threads[t]->start();
        }
        for (auto& thread : threads)
            QVERIFY(thread->wait(QDeadlineTimer(60000)));
        for (int t = 0; t < 3; ++t) {
            QCOMPARE(kept[t], kSets);
            // Filtering by the distinct port picks out each thread's entries alone.
            const JournalRead read = readJournal(path, {ports[t], {}, {}, {}});
            QVERIFY2(read.ok, qPrintable(read.error));
            QCOMPARE(int(read.entries.size()), kSets);
            for (int i = 0; i < kSets; ++i) // newest first
                QCOMPARE(read.entries[kSets - 1 - i].changes.value(0).newText,
                         QByteArray::number(9500 + i));
        }
    }

    // Without a journal nothing is built or kept.
    void noJournalNoEntry()
    {
        auto device = std::make_shared<SimDevice>(quietSim());
        // options.journal is left unset.
        DeviceSession::Options options;
        options.platform = makeSimPlatform(device);
        options.timing.replyTimeout = 300;
        DeviceSession session(options);
        bool accepted = false;
        QObject::connect(&session, &DeviceSession::loginFinished, [&](bool ok) { accepted = ok; });
        session.start();
        QVERIFY(waitFor([&] { return accepted; }));
        QVERIFY(!session.set("CALL:ROUTE1.PORT", "9006").isEmpty());
        // Off means no journal was given, unlike NotKept, where keeping was tried and failed.
        QCOMPARE(session.lastJournal(), Kept::Off);
    }
};

QTEST_GUILESS_MAIN(TestSessionJournal)
#include "tst_SessionJournal.moc"
