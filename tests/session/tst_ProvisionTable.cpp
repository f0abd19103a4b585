// The table of a batch to provision, checked against its template before any device is
// touched: each row becomes the settings image its device is to hold, or every problem is
// named with its row and column.
#include "Cp1250.h"
#include "Csv.h"
#include "Fingerprint.h"
#include "ProvisionTable.h"
#include "SettingsFile.h"
#include "SettingsImage.h"

#include <QTemporaryDir>
#include <QTest>

using Problems = QStringList;

// Each test parses a CSV text with parseCsv and checks it with checkProvisionTable against a
// template that templateWith wrote to the temporary directory and read back; the first two tests
// share m_template, and templateProblems builds its own.
class TestProvisionTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsBecomeImages();
    void problemsAreAllNamed_data();
    void problemsAreAllNamed();
    void templateProblems();

private:
    // Writes an image holding only the given fields to a new numbered file and reads it back, so a
    // template always passes through the same read path as a settings file from disk.
    SettingsFileRead templateWith(const QMap<QByteArray, QByteArray>& fields);
    static Problems problems(const ProvisionTable& table);
    // Stays alive as long as the test object, so every template file written into it outlives the
    // test that made it.
    QTemporaryDir m_dir;
    SettingsFileRead m_template;
    // Counts the template files written so far, so each call gets its own path: the first call
    // writes template1.ini and the second template2.ini.
    int m_files = 0;
};

void TestProvisionTable::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A row whose table has no column for a field keeps the template's text there, which is how
    // rowsBecomeImages finds edSIM1IP1 on its first row.
    m_template = templateWith({{"edSIM1IP1", "10.1.2.3"}, {"edInName1", "Zone one"}});
    QVERIFY(m_template.ok());
}

SettingsFileRead TestProvisionTable::templateWith(const QMap<QByteArray, QByteArray>& fields)
{
    SettingsImage image;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        image.setFieldText(it.key().toStdString(), it.value());
    const QString path = m_dir.filePath(QStringLiteral("template%1.ini").arg(++m_files));
    saveSettingsFile(path, image);
    return readSettingsFile(path);
}

// Turns each problem into its text in the table's own order, so a test compares the whole list,
// order included.
Problems TestProvisionTable::problems(const ProvisionTable& table)
{
    Problems out;
    for (const ProvisionProblem& p : table.problems)
        out.append(problemText(p));
    return out;
}

void TestProvisionTable::rowsBecomeImages()
{
    // The header cells differ from the keys in case and surrounding spaces, a quoted cell holds a
    // comma, lines end in CRLF and one line is blank; the comparison of fields below shows columns
    // are matched after trimming and without regard to case.
    const QByteArray csv = "\xEF\xBB\xBF"
                           "Device, Site ,EDSIM1ACCOUNTID1,edInName1\r\n"
                           "serial=B0042,North,12ab,\"Door, front\"\r\n"
                           "\r\n"
                           "port=1-4.2,\"Bra\xC8\x99ov\",,\r\n";
    const ProvisionTable table = checkProvisionTable(parseCsv(csv), m_template);
    QVERIFY2(table.ok(), qPrintable(problems(table).join(QLatin1Char('\n'))));
    // Lists only the settings columns, not device or site, and spells each as its key is spelled.
    QCOMPARE(table.fields, (QStringList{"edSIM1AccountID1", "edInName1"}));
    QCOMPARE(table.rows.size(), 2);
    const ProvisionRow& north = table.rows.at(0);
    // Rows count lines of the file with the header as row 1, so the first data line is row 2.
    QCOMPARE(north.row, qsizetype(2));
    QCOMPARE(north.deviceText, QStringLiteral("serial=B0042"));
    QCOMPARE(north.selector, DeviceSelector::serial("B0042"));
    QCOMPARE(north.site, QStringLiteral("North"));
    QCOMPARE(north.image.fieldText("edSIM1AccountID1"), std::optional<QByteArray>("12ab"));
    QCOMPARE(north.image.fieldText("edInName1"), std::optional<QByteArray>("Door, front"));
    QCOMPARE(north.image.fieldText("edSIM1IP1"), std::optional<QByteArray>("10.1.2.3")); // template
    // The fingerprint is taken over the finished image, template fields included.
    QCOMPARE(north.fingerprint, settingsFingerprint(north.image));

    const ProvisionRow& south = table.rows.at(1);
    QCOMPARE(south.row, qsizetype(4)); // the empty line is a row of the file, left out
    QCOMPARE(south.selector, DeviceSelector::port("1-4.2"));
    // The site cell, given as raw bytes in the CSV, has to come out equal to the escaped literal
    // here.
    QCOMPARE(south.site, QStringLiteral("Bra\u0219ov"));
    // An empty cell gives the field an empty text.
    QCOMPARE(south.image.fieldText("edInName1"), std::optional<QByteArray>(""));
    // The two rows differ in several cells, so their fingerprints must differ.
    QVERIFY(north.fingerprint != south.fingerprint);
}

void TestProvisionTable::problemsAreAllNamed_data()
{
    // Each row gives the raw CSV and the full list of problem texts, in the order they are
    // expected.
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<Problems>("expected");
    // A quoted field that never closes stops the check at the CSV level: only the line of the
    // fault is reported, and no row or header problem follows.
    QTest::newRow("no CSV") << QByteArray("device\r\n\"serial=B1\r\n")
                            << Problems{"line 2 is no CSV: a quoted field that never ends"};
    QTest::newRow("empty") << QByteArray()
                           << Problems{"the table is empty: it needs a header row with a column "
                                       "\"device\""};
    QTest::newRow("no rows") << QByteArray("device,site\r\n")
                             << Problems{"the table has no rows below its header"};
    QTest::newRow("no device column") << QByteArray("site,edInName1\r\nNorth,x\r\n")
                                      << Problems{"row 1: the header has no column \"device\""};
    // Header problems (row 1) come first, then each row in turn; within a row the problems follow
    // a fixed order of checks, not the column order: in row 2, edInName2 (column 6) comes before
    // cbEOL3 (column 5), and a row with too few cells gets only the column count problem.
    QTest::newRow("every problem of every row")
        << QByteArray("device,site,edSIM1AccountID1,edCIDCode1,cbEOL3,edInName2,cbUseBackupServers,"
                      "bogus,site\r\n"
                      "serial=B1,a,12G4,1234,no,\"two\nlines\",0,x,y\r\n"
                      "serial=B1,b,,,1,\xE6\x97\xA5,1,x,y\r\n"
                      "B3,c,,,1,ok,0,x,y\r\n"
                      "serial=B4,d\r\n")
        << Problems{
               "row 1, column bogus: no settings field has this name (the columns are \"device\", "
               "\"site\" and the keys of a settings file)",
               "row 1, column site: the column is named twice",
               "row 2, column edInName2: 'two\nlines' holds a line break or a NUL character",
               "row 2, column cbEOL3: the field cannot take 'no': it would send '1'",
               "row 2, column edSIM1AccountID1: '12G4' is not a valid account ID (4 "
               "hexadecimal digits, or empty)",
               "row 2, column edCIDCode1: '1234' is not a valid Contact-ID code (3 "
               "hexadecimal digits, or empty)",
               "row 3, column device: 'serial=B1' is the device of row 2 as well",
               "row 3, column edInName2: '\u65E5' holds a letter that the device cannot store "
               "(code page 1250)",
               "row 3, column cbUseBackupServers: turns the secondary station on (1), and "
               "Pragant keeps the secondary station off",
               "row 4, column device: 'B3' names no device: use serial=S, port=P or path=P",
               "row 5: the header has 9 columns, this row 2",
           };
    // The same four faults in one row with the columns in another order keep the same problem
    // order, showing that the order comes from the checks and not from the columns.
    QTest::newRow("fields of a row")
        << QByteArray("device,edSIM1AccountID1,edCIDCode1,cbEOL3,cbUseBackupServers\r\n"
                      "serial=B1,12G4,1234,no,1\r\n")
        << Problems{"row 2, column cbEOL3: the field cannot take 'no': it would send '1'",
                    "row 2, column cbUseBackupServers: turns the secondary station on (1), and "
                    "Pragant keeps the secondary station off",
                    "row 2, column edSIM1AccountID1: '12G4' is not a valid account ID (4 "
                    "hexadecimal digits, or empty)",
                    "row 2, column edCIDCode1: '1234' is not a valid Contact-ID code (3 "
                    "hexadecimal digits, or empty)"};
}

void TestProvisionTable::problemsAreAllNamed()
{
    QFETCH(QByteArray, csv);
    QFETCH(Problems, expected);
    const ProvisionTable table = checkProvisionTable(parseCsv(csv), m_template);
    QCOMPARE(problems(table), expected);
    QVERIFY(table.rows.isEmpty()); // nothing to provision while anything is wrong
}

// The template's own problems count, unless every row replaces that field.
void TestProvisionTable::templateProblems()
{
    // Reading succeeds although both texts are invalid; the template's faults surface only when a
    // table is checked against it.
    const SettingsFileRead bad = templateWith({{"edSIM1AccountID1", "XYZ"}, {"cbEOL3", "maybe"}});
    QVERIFY(bad.ok());
    // The only settings column is edInName1, so both faulty template fields are still used and
    // each is reported as "the template", the flag before the account ID as in a row.
    ProvisionTable table =
        checkProvisionTable(parseCsv("device,edInName1\r\nserial=B1,x\r\n"), bad);
    QCOMPARE(
        problems(table),
        (Problems{"the template, field cbEOL3: the field cannot take 'maybe': it would send '1'",
                  "the template, field edSIM1AccountID1: 'XYZ' is not a valid account ID (4 "
                  "hexadecimal digits, or empty)"}));
    // Every row now gives both faulty fields, so the template's texts are never used and the table
    // is accepted.
    table = checkProvisionTable(parseCsv("device,edSIM1AccountID1,cbEOL3\r\nserial=B1,1A2B,0\r\n"),
                                bad);
    QVERIFY2(table.ok(), qPrintable(problems(table).join(QLatin1Char('\n'))));
    // The row's "0" has replaced the template's "maybe" in the row's image.
    QCOMPARE(table.rows.first().image.fieldText("cbEOL3"), std::optional<QByteArray>("0"));
}

QTEST_GUILESS_MAIN(TestProvisionTable)
#include "tst_ProvisionTable.moc"
