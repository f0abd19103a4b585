// RFC 4180 tables both ways: what a spreadsheet saves reads as its records, what the program
// writes reads back as written, and a text that is no CSV is refused with its line.
#include "Csv.h"

#include <QTest>

using Records = QList<QStringList>;
// Registers the record list with the meta-type system so QTest can carry it as one column of data.
Q_DECLARE_METATYPE(Records)

class TestCsv : public QObject
{
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void writesWhatReadsBack_data();
    void writesWhatReadsBack();
};

void TestCsv::reads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Records>("records");
    QTest::addColumn<QList<qsizetype>>("lines");
    // Empty input gives no records at all, not one empty record.
    QTest::newRow("empty") << QByteArray() << Records{} << QList<qsizetype>{};
    QTest::newRow("CR LF") << QByteArray("device,site\r\nserial=B1,North\r\n")
                           << Records{{"device", "site"}, {"serial=B1", "North"}}
                           << QList<qsizetype>{1, 2};
    QTest::newRow("LF, no last line end")
        << QByteArray("a,b\nc,d") << Records{{"a", "b"}, {"c", "d"}} << QList<qsizetype>{1, 2};
    // A leading UTF-8 byte-order mark is dropped and does not become part of the first field.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "device\r\nx\r\n")
                                     << Records{{"device"}, {"x"}} << QList<qsizetype>{1, 2};
    QTest::newRow("quoted comma, quote, line break")
        << QByteArray("\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\nnext\r\n")
        << Records{{"a,b", "say \"hi\"", "two\r\nlines"}, {"next"}} << QList<qsizetype>{1, 3};
    QTest::newRow("empty fields") << QByteArray(",,\r\n\"\",x,\r\n")
                                  << Records{{"", "", ""}, {"", "x", ""}} << QList<qsizetype>{1, 2};
    // An empty line between records is a record with one empty field, unlike the empty input
    // above.
    QTest::newRow("empty line is a record")
        << QByteArray("a\r\n\r\nb\r\n") << Records{{"a"}, {""}, {"b"}} << QList<qsizetype>{1, 2, 3};
    QTest::newRow("UTF-8 letters")
        << QByteArray("Győr,Timişoara,Brașov\r\n")
        << Records{{QStringLiteral("Győr"), QStringLiteral("Timişoara"), QStringLiteral("Brașov")}}
        << QList<qsizetype>{1};
    QTest::newRow("blanks kept") << QByteArray(" a , b \r\n") << Records{{" a ", " b "}}
                                 << QList<qsizetype>{1};
    // A carriage return not followed by a line feed stays inside the field and does not end the
    // record.
    QTest::newRow("lone CR is text")
        << QByteArray("a\rb\r\n") << Records{{"a\rb"}} << QList<qsizetype>{1};
}

void TestCsv::reads()
{
    QFETCH(QByteArray, text);
    QFETCH(Records, records);
    QFETCH(QList<qsizetype>, lines);
    const CsvTable table = parseCsv(text);
    // ok() is checked first and its error is printed on failure, so a reading fault shows as such
    // and not as a mismatch of records.
    QVERIFY2(table.ok(), qPrintable(table.error));
    QCOMPARE(table.records, records);
    QCOMPARE(table.lines, lines);
}

void TestCsv::refuses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("line");
    QTest::addColumn<QString>("error");
    QTest::newRow("quote in unquoted")
        << QByteArray("a\r\nb\"c\r\n") << qsizetype(2)
        << QStringLiteral("a quote inside a field that is not in quotes");
    QTest::newRow("text after closing quote")
        << QByteArray("\"a\"b\r\n") << qsizetype(1) << QStringLiteral("text after a closing quote");
    QTest::newRow("never ends") << QByteArray("a\r\n\"b,\r\nc\r\n") << qsizetype(2)
                                << QStringLiteral("a quoted field that never ends");
    // Bytes that are not valid UTF-8 are refused instead of being read as some other code page.
    QTest::newRow("Latin-2 bytes") << QByteArray("ok\r\nGy\xF5r\r\n") << qsizetype(2)
                                   << QStringLiteral("a byte that is no UTF-8");
}

void TestCsv::refuses()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, line);
    QFETCH(QString, error);
    const CsvTable table = parseCsv(text);
    QVERIFY(!table.ok());
    QCOMPARE(table.error, error);
    QCOMPARE(table.errorLine, line);
}

void TestCsv::writesWhatReadsBack_data()
{
    QTest::addColumn<Records>("records");
    QTest::newRow("plain") << Records{{"time", "device"}, {"2026-01-01 10:00:00", "serial=B1"}};
    // Commas, quotes, line breaks, leading blanks, a lone carriage return and a leading byte-order
    // mark character must all be written so that reading gives the same text back.
    QTest::newRow("special") << Records{{"a,b", "\"q\"", "line\nbreak", " blank", "cr\r"},
                                        {QString(QChar(0xFEFF)) + "mark", "", "x"}};
    // A record whose only field is empty must still be written as a record, or it would vanish on
    // reading.
    QTest::newRow("one empty field") << Records{{""}, {"a"}};
}

void TestCsv::writesWhatReadsBack()
{
    QFETCH(Records, records);
    const QByteArray text = csvText(records);
    // Every record, the last one included, ends with CR LF.
    QVERIFY(text.endsWith("\r\n"));
    const CsvTable table = parseCsv(text);
    QVERIFY2(table.ok(), qPrintable(table.error));
    QCOMPARE(table.records, records);
    QCOMPARE(csvField(QStringLiteral("plain")), QStringLiteral("plain"));
    // Quotes are added only when needed: a plain field stays bare, and an inner quote is doubled
    // inside the added quotes.
    QCOMPARE(csvField(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

QTEST_GUILESS_MAIN(TestCsv)
#include "tst_Csv.moc"
