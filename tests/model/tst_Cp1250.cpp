/*
 * Checks the code page 1250 helpers and the validator built on them: which letters fit, which
 * single byte each letter becomes and back, how comma-below letters are taken in as their cedilla
 * twins, that every defined byte survives a decode and encode, and that line breaks are refused.
 * Each data slot feeds rows to the check routine of the same name. Each routine builds its own
 * validator, so no state passes between rows.
 */
#include "Cp1250.h"
#include "Cp1250Validator.h"

#include <QStandardPaths>
#include <QTest>

class TestCp1250 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Called once before the first slot, so whatever it demands of the code page is in place
        // for every row below.
        requireCp1250();
    }

    void letters_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("byte"); // -1 = code page 1250 cannot hold it
        const struct {
            const char* utf8;
            int byte;
        } table[] = {
            {"Á", 0xC1}, {"É", 0xC9}, {"Í", 0xCD}, {"Ó", 0xD3}, {"Ö", 0xD6}, {"Ő", 0xD5},
            {"Ú", 0xDA}, {"Ü", 0xDC}, {"Ű", 0xDB}, {"á", 0xE1}, {"é", 0xE9}, {"í", 0xED},
            {"ó", 0xF3}, {"ö", 0xF6}, {"ő", 0xF5}, {"ú", 0xFA}, {"ü", 0xFC}, {"ű", 0xFB},
            {"Ă", 0xC3}, {"Â", 0xC2}, {"Î", 0xCE}, {"Ş", 0xAA}, {"Ţ", 0xDE}, {"ă", 0xE3},
            {"â", 0xE2}, {"î", 0xEE}, {"ş", 0xBA}, {"ţ", 0xFE},
            // Letters of no code page 1250 at all.
            {"€", 0x80}, {"Ω", -1}, {"中", -1},
        };
        // Each row is named by its own UTF-8 text, so a failing letter shows by itself in the
        // report.
        for (const auto& row : table)
            QTest::newRow(row.utf8) << QString::fromUtf8(row.utf8) << row.byte;
    }

    void letters()
    {
        QFETCH(QString, letter);
        QFETCH(int, byte);
        Cp1250Validator validator;
        // Prefixing "x" puts the letter after other text, and the cursor goes past it, as right
        // after typing it.
        QString input = "x" + letter;
        int pos = input.size();
        if (byte < 0) {
            QVERIFY(!fitsCp1250(letter));
            QCOMPARE(validator.validate(input, pos), QValidator::Invalid);
        } else {
            QVERIFY(fitsCp1250(letter));
            QCOMPARE(validator.validate(input, pos), QValidator::Acceptable);
            const QByteArray bytes = toCp1250(letter);
            // A letter that fits must encode to exactly one byte, the one in the table; "Ő", for
            // example, must give the single byte 0xD5.
            QCOMPARE(bytes, QByteArray(1, char(byte)));
            // Decoding that byte must give the same letter back, so the mapping is checked both
            // ways.
            QCOMPARE(fromCp1250(bytes), letter);
        }
    }

    void commaBelowTypedAsCedilla_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ș") << QString::fromUtf8("ș") << QString::fromUtf8("ş")
                           << QByteArray("\xBA");
        QTest::newRow("ț") << QString::fromUtf8("ț") << QString::fromUtf8("ţ")
                           << QByteArray("\xFE");
        QTest::newRow("Ș") << QString::fromUtf8("Ș") << QString::fromUtf8("Ş")
                           << QByteArray("\xAA");
        QTest::newRow("Ț") << QString::fromUtf8("Ț") << QString::fromUtf8("Ţ")
                           << QByteArray("\xDE");
        QTest::newRow("word") << QString::fromUtf8("Timișoara, Țară")
                              << QString::fromUtf8("Timişoara, Ţară")
                              << QByteArray("Timi\xBAoara, \xDE" "ar\xE3");
    }

    void commaBelowTypedAsCedilla()
    {
        QFETCH(QString, typed);
        QFETCH(QString, held);
        QFETCH(QByteArray, bytes);
        QVERIFY(!fitsCp1250(typed)); // only later code pages have the comma below
        QCOMPARE(withCedillas(typed), held);
        Cp1250Validator validator;
        QString input = typed;
        int pos = input.size();
        // The input is passed by reference; the validator rewrites it to the cedilla letters in
        // place and still accepts it, as the next line checks.
        QCOMPARE(validator.validate(input, pos), QValidator::Acceptable);
        QCOMPARE(input, held);
        // In the "word" row the plain letters stay single ASCII bytes and only the converted
        // letters become high bytes.
        QCOMPARE(toCp1250(input), bytes);
    }

    void allBytesRoundTrip()
    {
        // Every byte a device or a file may send comes back unchanged after a field holds it.
        for (int b = 1; b < 256; ++b) {
            // Byte 0 is left out by starting at 1; each byte is decoded on its own.
            const QByteArray bytes(1, char(b));
            const QString text = fromCp1250(bytes);
            if (text == QChar(0xFFFD))
                continue; // the few bytes code page 1250 leaves undefined
            // Decoding and then encoding must give back the very same byte.
            QCOMPARE(toCp1250(text), bytes);
        }
    }

    void validatorRefusesLineBreaks_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("LF") << "a\nb";
        QTest::newRow("CR") << "a\r";
    }

    void validatorRefusesLineBreaks()
    {
        QFETCH(QString, input);
        Cp1250Validator validator;
        // With the cursor at 0, a line feed in the middle or a carriage return at the end makes
        // the input Invalid.
        int pos = 0;
        QCOMPARE(validator.validate(input, pos), QValidator::Invalid);
    }
};

QTEST_MAIN(TestCp1250)
#include "tst_Cp1250.moc"
