// The journal under faults that are not the device's: a writer killed in the middle of an
// entry, again and again, and two writers on one journal at once.
#include "JournalTestEntry.h"
#include "JournalTestUtil.h"
#include "SqliteJournal.h"

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

namespace {

QString writerPath()
{
    return QStringLiteral(PRAGANT_JOURNAL_WRITER);
}

// Reads stdout lines until one equals `line` or the process ends; false when it never came.
bool waitForLine(QProcess& process, const QByteArray& line, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        while (process.canReadLine())
            if (process.readLine().trimmed() == line)
                return true;
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return false;
}

// Entries by tag; false when any entry is not whole, or a tag's numbers have a gap.
bool readIntact(const QString& path, QMap<QString, int>& counts, QString& why)
{
    const JournalRead read = readJournal(path);
    if (!read.ok) {
        why = read.error;
        return false;
    }
    QMap<QString, QList<int>> numbers;
    for (const JournalEntry& e : read.entries) {
        const int n = e.message.section(QLatin1Char(' '), 1).toInt();
        if (!isJournalTestEntry(e, n)) {
            why = QStringLiteral("entry %1 of %2 is not whole").arg(n).arg(e.device.serial);
            return false;
        }
        numbers[e.device.serial].prepend(n); // newest first: prepend gives the written order
    }
    counts.clear();
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
        for (int i = 0; i < it.value().size(); ++i)
            if (it.value().at(i) != i) {
                why = QStringLiteral("%1: entry %2 missing").arg(it.key()).arg(i);
                return false;
            }
        counts[it.key()] = int(it.value().size());
    }
    return true;
}

} // namespace

class TestJournalFaults : public QObject
{
    Q_OBJECT

private slots:
    // Killed half way through an entry (held there, or racing on), 50 times on one journal:
    // the database stays readable, every entry kept before is whole, and the cut entry is gone.
    void killedInTheMiddleOfAnEntry()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        const int runs = qEnvironmentVariableIntValue("PRAGANT_KILL_RUNS") > 0
                             ? qEnvironmentVariableIntValue("PRAGANT_KILL_RUNS")
                             : 50;
        QMap<QString, int> expected;
        for (int run = 0; run < runs; ++run) {
            const bool hold = run % 2 == 0;
            const QString tag = QStringLiteral("kill-%1").arg(run);
            const int before = 1 + run % 3;
            QProcess writer;
            writer.start(writerPath(),
                         {path, hold ? QStringLiteral("pause") : QStringLiteral("race"), tag,
                          QString::number(before)});
            QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
            QVERIFY2(waitForLine(writer, "mid"), qPrintable(writer.readAllStandardError()));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(10000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            QMap<QString, int> counts;
            QString why;
            QVERIFY2(readIntact(path, counts, why),
                     qPrintable(QStringLiteral("run %1: %2").arg(run).arg(why)));
            QCOMPARE(journalValue(path, QStringLiteral("PRAGMA integrity_check")).toString(),
                     QStringLiteral("ok"));
            // Held: exactly the entries before the cut one. Racing on: those, and any it
            // finished before the kill landed.
            if (hold)
                QCOMPARE(counts.value(tag), before);
            else
                QVERIFY(counts.value(tag) >= before);
            expected[tag] = counts.value(tag);
            QCOMPARE(counts, expected); // every earlier run's entries still there
        }
    }

    // Two processes (two devices) writing one journal at the same time lose no entry.
    void twoWritersAtOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        constexpr int kEach = 150;
        QProcess a, b;
        for (auto [process, tag] : {std::pair{&a, "dev-a"}, std::pair{&b, "dev-b"}})
            process->start(writerPath(), {path, QStringLiteral("many"), QString::fromLatin1(tag),
                                          QString::number(kEach)});
        for (QProcess* process : {&a, &b}) {
            QVERIFY(process->waitForFinished(120000));
            QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                     qPrintable(process->readAllStandardError()));
        }
        QMap<QString, int> counts;
        QString why;
        QVERIFY2(readIntact(path, counts, why), qPrintable(why));
        QCOMPARE(counts, (QMap<QString, int>{{QStringLiteral("dev-a"), kEach},
                                             {QStringLiteral("dev-b"), kEach}}));
    }
};

QTEST_GUILESS_MAIN(TestJournalFaults)
#include "tst_JournalFaults.moc"
