// What the sheet says of each field, before any layout: the value in the page's form, the
// markers against the defaults and an intended program, and the site file.

#include "Cp1250.h"
#include "LangTables.h"
#include "SheetContent.h"
#include "SheetTexts.h"

#include <QTest>

namespace {

// Returns the first line with this field across all tables, or nullptr; the pointer points into
// the caller's list and is only good while that list lives.
const SheetLine* lineOf(const QList<SheetTable>& tables, const QByteArray& field)
{
    for (const SheetTable& t : tables)
        for (const SheetLine& l : t.lines)
            if (l.field == field)
                return &l;
    return nullptr;
}

// Splits the edOm1 table text at CRLF and takes the n-th item, counting from 1: n = 8 gives index
// 7.
QString outputItem(const QString& lang, int n)
{
    return tableText(lang, "edOm1").split(QStringLiteral("\r\n")).at(n - 1);
}

} // namespace

// Each test builds a SheetInput, calls sheetTables or the site and text helpers, and checks the
// result without any layout.
class TestSheetContent : public QObject
{
    Q_OBJECT

private slots:
    // Columns: language, field, stored text, whether secrets are shown, and the value the sheet's
    // line must show.
    void valueAsThePageShowsIt_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("secrets");
        QTest::addColumn<QString>("shown");
        const QString en = QStringLiteral("en"), hu = QStringLiteral("hu"),
                      ro = QStringLiteral("ro");
        QTest::newRow("flag on") << en << QByteArray("cbEOL1") << QByteArray("1") << false
                                 << "ticked";
        QTest::newRow("flag off") << en << QByteArray("cbEOL1") << QByteArray("0") << false
                                  << "not ticked";
        QTest::newRow("flag other text ticks")
            << en << QByteArray("cbEOL2") << QByteArray("7") << false << "ticked";
        QTest::newRow("flag hu") << hu << QByteArray("cbEOL1") << QByteArray("1") << false
                                 << "bejelölve";
        QTest::newRow("flag ro") << ro << QByteArray("cbEOL1") << QByteArray("0") << false
                                 << "nebifat";
        // A choice is matched without regard to case and shown in its item's spelling; a text with
        // no item is shown as it is.
        QTest::newRow("choice any case") << en << QByteArray("cbIn1ARemType")
                                         << QByteArray("quarvis_udp") << false << "Quarvis_UDP";
        QTest::newRow("choice no item")
            << en << QByteArray("cbIn1ARemType") << QByteArray("XYZ") << false << "XYZ";
        QTest::newRow("polarity") << en << QByteArray("cbInOut3Type") << QByteArray("nc") << false
                                  << "NC";
        // Volts are stored in millivolts and shown with the language's decimal separator and no
        // trailing zeros: 11500 gives "11.5 V", 12250 in hu gives "12,25 V" and 13000 gives "13
        // V".
        QTest::newRow("volts en") << en << QByteArray("seBattLow") << QByteArray("11500") << false
                                  << "11.5 V";
        QTest::newRow("volts hu") << hu << QByteArray("seBattHigh") << QByteArray("12250") << false
                                  << "12,25 V";
        QTest::newRow("volts whole")
            << ro << QByteArray("seBattHigh") << QByteArray("13000") << false << "13 V";
        QTest::newRow("volts no number")
            << en << QByteArray("seBattLow") << QByteArray("abc") << false << "abc";
        // An output value n is shown as the n-th item of edOm1 in the sheet's language; 10 has no
        // item there and is shown as the raw text.
        QTest::newRow("output en")
            << en << QByteArray("edO1V") << QByteArray("8") << false << outputItem(en, 8);
        QTest::newRow("output hu")
            << hu << QByteArray("edO6V") << QByteArray("1") << false << outputItem(hu, 1);
        QTest::newRow("output ro")
            << ro << QByteArray("edO3V") << QByteArray("9") << false << outputItem(ro, 9);
        QTest::newRow("output out of range")
            << en << QByteArray("edO2V") << QByteArray("10") << false << "10";
        // Minutes are shown as hours and minutes: 125 is 2 h 5 min, "02:05"; 1500 would be hour
        // 25, shown as "23:00"; below zero gives "00:00".
        QTest::newRow("time") << en << QByteArray("edTestrepminvalue") << QByteArray("125") << false
                              << "02:05";
        QTest::newRow("time midnight")
            << en << QByteArray("edTestrepminvalue") << QByteArray("0") << false << "00:00";
        QTest::newRow("time clamped hour")
            << en << QByteArray("edTestrepminvalue") << QByteArray("1500") << false << "23:00";
        QTest::newRow("time negative")
            << en << QByteArray("edTestrepminvalue") << QByteArray("-5") << false << "00:00";
        QTest::newRow("time no number")
            << en << QByteArray("edTestrepminvalue") << QByteArray("x") << false << "x";
        // Passwords and PINs show only whether they are set, in the sheet's language, unless
        // showSecrets is on, when the stored text itself appears.
        QTest::newRow("password set")
            << en << QByteArray("edApn1Password") << QByteArray("pw") << false << "set";
        QTest::newRow("password not set")
            << en << QByteArray("edApn2Password") << QByteArray("") << false << "not set";
        QTest::newRow("pin set hu")
            << hu << QByteArray("edPIN1") << QByteArray("1234") << false << "megadva";
        QTest::newRow("pin not set ro")
            << ro << QByteArray("edPIN2") << QByteArray("") << false << "nesetat";
        QTest::newRow("password shown")
            << en << QByteArray("edApn1Password") << QByteArray("pw") << true << "pw";
        QTest::newRow("pin shown")
            << en << QByteArray("edPIN2") << QByteArray("4321") << true << "4321";
        // The stored bytes are in code page 1250 and must be shown as the original letters.
        QTest::newRow("text cp1250")
            << hu << QByteArray("edSIM1Comment1") << toCp1250(QStringLiteral("Árvíztűrő")) << false
            << "Árvíztűrő";
        QTest::newRow("number") << en << QByteArray("seSIM2Test4") << QByteArray("900") << false
                                << "900";
    }

    // Puts one field's text into an otherwise default image; setFieldText has to accept it, then
    // the whole sheet is built and that field's line is looked up.
    void valueAsThePageShowsIt()
    {
        QFETCH(QString, lang);
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, text);
        QFETCH(bool, secrets);
        QFETCH(QString, shown);
        SheetInput in;
        in.lang = lang;
        in.showSecrets = secrets;
        QVERIFY(in.image.setFieldText(field.toStdString(), text));
        const QList<SheetTable> tables = sheetTables(in);
        const SheetLine* line = lineOf(tables, field);
        QVERIFY(line);
        QCOMPARE(line->value, shown);
    }

    // "Differs from the default" and "from the intended program" stand on exactly the fields
    // that differ; a field differs when any of its keys does.
    void markersOnExactlyTheChangedFields()
    {
        // A default input marks no line: the image equals the defaults, and there is no intended
        // program to differ from.
        SheetInput in;
        QList<QByteArray> changed;
        for (const SheetTable& t : sheetTables(in))
            for (const SheetLine& l : t.lines)
                QVERIFY2(!l.differsFromDefault && !l.differsFromIntended, l.field);

        QVERIFY(in.image.setFieldText("edSIM2IP3", "10.0.0.9"));
        QVERIFY(in.image.setText("EVH:TAMR.CEID", "371")); // one key of edSabotageEvent
        QVERIFY(in.image.setFieldText("cbEOL4", "1"));
        // The intended program starts as a copy of the changed image, so only the two fields set
        // on it afterwards differ from the image.
        SettingsImage intended = in.image;
        QVERIFY(intended.setFieldText("edSIM2IP3", "10.0.0.8"));
        QVERIFY(intended.setFieldText("seBattLow", "11000"));
        in.intended = intended;

        const QSet<QByteArray> fromDefault = {"edSIM2IP3", "edSabotageEvent", "cbEOL4"};
        // The intended value is the intended text in the page's form (11000 becomes "11 V"); every
        // unmarked line must have an empty one, which is what QHash::value gives for a missing
        // key.
        const QHash<QByteArray, QString> fromIntended = {{"edSIM2IP3", "10.0.0.8"},
                                                         {"seBattLow", "11 V"}};
        int lines = 0;
        for (const SheetTable& t : sheetTables(in))
            for (const SheetLine& l : t.lines) {
                ++lines;
                QCOMPARE(l.differsFromDefault, fromDefault.contains(l.field));
                QCOMPARE(l.differsFromIntended, fromIntended.contains(l.field));
                QCOMPARE(l.intendedValue, fromIntended.value(l.field));
            }
        // The sheet has one line per settings field, counted over all its tables.
        QCOMPARE(lines, int(settingsFields().size()));
    }

    // Columns: the JSON text, whether it is accepted, and a part that the error text must contain.
    void siteFile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("all") << QByteArray(
                                    R"({"company":"Ács Kft.","siteName":"Raktár","reference":"R-17",
            "address":"Fő utca 1","engineer":"Kovács Ödön","notes":"line1\nline2"})")
                             << true << QString();
        // Every member is optional, so an empty object is accepted.
        QTest::newRow("empty object") << QByteArray("{}") << true << QString();
        // Member names are matched in their exact case, so "sitename" is unknown.
        QTest::newRow("unknown member")
            << QByteArray(R"({"sitename":"x"})") << false << "unknown member \"sitename\"";
        QTest::newRow("not a string")
            << QByteArray(R"({"engineer":5})") << false << "\"engineer\" is not a string";
        QTest::newRow("array") << QByteArray("[]") << false << "not a JSON object";
        QTest::newRow("not json") << QByteArray("company=x") << false << "not JSON";
        // An empty input is reported as not JSON, like any text that fails to parse.
        QTest::newRow("empty file") << QByteArray() << false << "not JSON";
    }

    void siteFile()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QString, errorPart);
        QString error;
        // The error text is checked only when no site comes back.
        const auto site = sheetSiteFromJson(json, &error);
        QCOMPARE(site.has_value(), ok);
        if (!ok) {
            QVERIFY2(error.contains(errorPart), qPrintable(error));
            return;
        }
        // Of the accepted rows only "all" is longer than the two bytes of "{}", so the size tells
        // them apart.
        if (json.size() > 2) {
            QCOMPARE(site->company, QStringLiteral("Ács Kft."));
            QCOMPARE(site->siteName, QStringLiteral("Raktár"));
            QCOMPARE(site->reference, QStringLiteral("R-17"));
            QCOMPARE(site->address, QStringLiteral("Fő utca 1"));
            QCOMPARE(site->engineer, QStringLiteral("Kovács Ödön"));
            QCOMPARE(site->notes, QStringLiteral("line1\nline2"));
        }
    }

    // The sheet's own texts: the same keys in every language, every one translated, and
    // each one that code page 1250 can hold (they may go into a settings-file name's
    // neighbourhood or a printer's queue, never the device, but they stay in its letters).
    void sheetTextsComplete()
    {
        // English is the reference: each other language must have as many texts, the same key at
        // each index, no empty text, and only letters that code page 1250 can hold.
        const LangTable en = sheetTextsFor("en");
        for (const char* code : {"hu", "ro"}) {
            const LangTable t = sheetTextsFor(code);
            QCOMPARE(t.count, en.count);
            for (int i = 0; i < en.count; ++i) {
                QCOMPARE(QByteArray(t.rows[i].key), QByteArray(en.rows[i].key));
                QVERIFY(qstrlen(t.rows[i].text) > 0);
                const QString text = QString::fromUtf8(t.rows[i].text);
                // A letter outside the code page would come back changed from the round trip, so
                // the comparison fails on it.
                QCOMPARE(fromCp1250(toCp1250(text)), text);
            }
        }
        // Spot checks that the tables return the expected translations for two keys.
        QCOMPARE(sheetText(QStringLiteral("ro"), "txtSheetTitle"),
                 QStringLiteral("Fişă de predare"));
        QCOMPARE(sheetText(QStringLiteral("hu"), "txtSheetEngineer"), QStringLiteral("Szerelő"));
    }
};

QTEST_GUILESS_MAIN(TestSheetContent)
#include "tst_SheetContent.moc"
