// The kept event log: lines as the device sent them, the bound, and the saved file's bytes.
#include "Cp1250.h"
#include "EventLog.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestEventLog : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheWholeLine_data();
    void keepsTheWholeLine();
    void fileHasOneCrLfLinePerEventInUtf8();
    void oldestLinesGoFirstAndTheFileSaysSo();
    void saveIntoMissingFolderFails();
};

void TestEventLog::keepsTheWholeLine_data()
{
    QTest::addColumn<QByteArray>("deviceLine");
    QTest::addColumn<QString>("kept");
    QTest::newRow("plain") << QByteArray("[12.12.2026 10:01:02] <SIM_A> (Door open)")
                           << QStringLiteral("[12.12.2026 10:01:02] <SIM_A> (Door open)");
    // A line that starts with the LF left over from the previous CR LF loses that LF when kept.
    QTest::newRow("rest of CR LF before") << QByteArray("\n[12.12.2026 10:01:03] <SIM_B> (x)")
                                          << QStringLiteral("[12.12.2026 10:01:03] <SIM_B> (x)");
    // The device bytes are decoded as code page 1250, so the kept line holds the real letters.
    QTest::newRow("code page letters") << toCp1250(QStringLiteral("[1] <SIM_A> (Ajtó nyitva ţ)"))
                                       << QStringLiteral("[1] <SIM_A> (Ajtó nyitva ţ)");
    // A line break inside the line becomes a blank, so each event stays on one line of the file.
    QTest::newRow("line break inside")
        << QByteArray("[1] <SIM_A> (a\nb)") << QStringLiteral("[1] <SIM_A> (a b)");
}

void TestEventLog::keepsTheWholeLine()
{
    QFETCH(QByteArray, deviceLine);
    QFETCH(QString, kept);
    EventLog log;
    // append returns a reference to the line it stored, with the list number and receive time kept
    // as passed.
    const EventLogLine& line = log.append(2, deviceLine, 1234);
    QCOMPARE(line.line, kept);
    QCOMPARE(line.list, 2);
    QCOMPARE(line.receivedMs, 1234);
    QCOMPARE(log.lines().size(), size_t(1));
}

void TestEventLog::fileHasOneCrLfLinePerEventInUtf8()
{
    EventLog log;
    // The date and time are local time, and the file prints them back with milliseconds.
    const qint64 t0 = QDateTime(QDate(2026, 12, 12), QTime(10, 1, 2, 345)).toMSecsSinceEpoch();
    log.append(1, "[12.12.2026 10:01:02] <SIM_A> (Door open)", t0);
    // A gap in the stream is logged as a line of its own; in the file its list column reads "-".
    log.noteLinesLost(t0 + 1000);
    log.append(2, toCp1250(QStringLiteral("\n[12.12.2026 10:01:04] <s_2B/4B> (Tápfeszültség ş)")),
               t0 + 2000);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QString error;
    QVERIFY2(log.save(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The saved bytes equal what fileText() builds, so the expected text below checks fileText
    // too.
    QCOMPARE(bytes, log.fileText());
    // Lists 1 and 2 are written as A and B, and the code page letters are written as UTF-8.
    const QByteArray expected =
        "Received\tList\tLine as the device sent it\r\n"
        "2026-12-12 10:01:02.345\tA\t[12.12.2026 10:01:02] <SIM_A> (Door open)\r\n"
        "2026-12-12 10:01:03.345\t-\tlines lost\r\n"
        "2026-12-12 10:01:04.345\tB\t[12.12.2026 10:01:04] <s_2B/4B> (T\xc3\xa1"
        "pfesz\xc3\xbclts\xc3\xa9g \xc5\x9f)\r\n";
    QCOMPARE(bytes, expected);
    // Every line end is CR LF; no lone LF or CR.
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
    QCOMPARE(bytes.count("\r\n"), bytes.count('\r'));
}

void TestEventLog::oldestLinesGoFirstAndTheFileSaysSo()
{
    EventLog log;
    const qsizetype extra = 7;
    // kMaxLines + 7 lines, received at 0 up to kMaxLines + 6, overflow the bound by seven.
    for (qsizetype i = 0; i < EventLog::kMaxLines + extra; ++i)
        log.append(1, "[d] <SIM_A> (" + QByteArray::number(i) + ")", i);
    QCOMPARE(qsizetype(log.lines().size()), EventLog::kMaxLines);
    QCOMPARE(log.droppedLines(), extra);
    // The first seven lines are dropped, so the oldest kept line is number 7.
    QCOMPARE(log.lines().front().line, QStringLiteral("[d] <SIM_A> (%1)").arg(extra));
    // The file's text states how many older lines were dropped.
    QVERIFY(log.fileText().contains("(7 older lines were not kept)\r\n"));

    // The byte bound holds for long lines too.
    EventLog longLines;
    const QByteArray big(1024 * 1024, 'x');
    for (int i = 0; i < 40; ++i)
        longLines.append(1, big, i);
    // Forty lines of 1 MiB each overflow kMaxTextBytes; this check counts two bytes for each
    // character of the kept lines.
    QVERIFY(qsizetype(longLines.lines().size()) * big.size() * 2 <= EventLog::kMaxTextBytes);
    // The newest line, received at 39, is still kept after older ones were dropped.
    QCOMPARE(longLines.lines().back().receivedMs, 39);
}

void TestEventLog::saveIntoMissingFolderFails()
{
    EventLog log;
    log.append(1, "[d] <SIM_A> (x)", 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/log.txt"));
    QString error;
    QVERIFY(!log.save(path, &error));
    QVERIFY2(error.startsWith(QStringLiteral("Unable to write to ") + path), qPrintable(error));
    // A failed save leaves no file at the path.
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_EventLog.moc"
