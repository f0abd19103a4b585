// The three language tables: sizes, key sets and order, the shape of every text.

#include "LangTables.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QTest>

namespace {

// One table, its language code and the non-ASCII letters its texts may use; English allows none.
struct Language
{
    const char* name;
    LangTable table;
    QString allowedNonAscii; // every letter of the language, as code page 1250 holds it
};

// Built afresh on every call; the tests index it as 0 en, 1 hu, 2 ro, the same order as in
// tst_LangMan.
QList<Language> languages()
{
    return {
        {"en", {LangTableEn, LangTableEnCount}, QString()},
        {"hu", {LangTableHu, LangTableHuCount}, QStringLiteral("ÁÉÍÓÖŐÚÜŰáéíóöőúüű")},
        {"ro", {LangTableRo, LangTableRoCount}, QStringLiteral("ĂÂÎŞŢăâîşţ")},
    };
}

// Keys in table order; fromLatin1 maps each byte to one character, so the ASCII check in
// keySetsAndOrder sees every byte.
QStringList keysOf(LangTable t)
{
    QStringList keys;
    for (int i = 0; i < t.count; ++i)
        keys << QString::fromLatin1(t.rows[i].key);
    return keys;
}

// Linear search with exact byte comparison. Returns the first matching row's text decoded as
// UTF-8, or a null QString when no key matches.
QString textOf(LangTable t, const char* key)
{
    for (int i = 0; i < t.count; ++i)
        if (qstrcmp(t.rows[i].key, key) == 0)
            return QString::fromUtf8(t.rows[i].text);
    return QString();
}

} // namespace

class TestLangTables : public QObject
{
    Q_OBJECT

private slots:
    void rowCountsAndSelection_data();
    void rowCountsAndSelection();
    void keySetsAndOrder();
    void textsWellFormed_data();
    void textsWellFormed();
    void lineBreaksOnlyWhereExpected_data();
    void lineBreaksOnlyWhereExpected();
    void outputModeItems_data();
    void outputModeItems();
    void properLetters_data();
    void properLetters();
};

void TestLangTables::rowCountsAndSelection_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<const void*>("rows");
    QTest::addColumn<int>("count");
    // The expected start of the rows travels as const void*, so tables are compared by address,
    // not by content.
    QTest::newRow("hu") << "hu" << static_cast<const void*>(LangTableHu) << 248;
    QTest::newRow("ro") << "ro" << static_cast<const void*>(LangTableRo) << 248;
    QTest::newRow("en") << "en" << static_cast<const void*>(LangTableEn) << 249;
    // Normalisation is the caller's: anything but exactly "hu" or "ro" is English here.
    QTest::newRow("HU") << "HU" << static_cast<const void*>(LangTableEn) << 249;
    QTest::newRow("empty") << "" << static_cast<const void*>(LangTableEn) << 249;
    QTest::newRow("de") << "de" << static_cast<const void*>(LangTableEn) << 249;
}

void TestLangTables::rowCountsAndSelection()
{
    QFETCH(QString, code);
    QFETCH(const void*, rows);
    QFETCH(int, count);
    const LangTable t = langTableFor(code.toStdString());
    QCOMPARE(static_cast<const void*>(t.rows), rows);
    QCOMPARE(t.count, count);
}

void TestLangTables::keySetsAndOrder()
{
    const QStringList en = keysOf({LangTableEn, LangTableEnCount});
    const QStringList hu = keysOf({LangTableHu, LangTableHuCount});
    const QStringList ro = keysOf({LangTableRo, LangTableRoCount});
    for (const QStringList& keys : {en, hu, ro}) {
        // A set of the same size as the list means no key occurs twice in a table.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
        for (const QString& key : keys) {
            QVERIFY2(!key.isEmpty(), "empty key");
            // Keys must be printable ASCII, above the space (32) and below DEL (127), which rules
            // out blanks and control characters.
            for (QChar c : key)
                QVERIFY2(c.unicode() > 32 && c.unicode() < 127, qPrintable(key));
        }
    }
    // Hungarian and Romanian share the same keys in the same order, so a row index names the same
    // control in both.
    QCOMPARE(hu, ro);

    // English = the others plus btnLogin, and lbGsmProvider1 sits after lbGsmUptime1 instead
    // of after lbGprsUptime1.
    QStringList expected = hu;
    // removeOne runs before the insert, so indexOf finds lbGsmUptime1 in the shortened list and
    // the key ends up there exactly once.
    expected.removeOne(QStringLiteral("lbGsmProvider1"));
    expected.insert(expected.indexOf(QStringLiteral("lbGsmUptime1")) + 1,
                    QStringLiteral("lbGsmProvider1"));
    expected.insert(expected.indexOf(QStringLiteral("btnWrite")) + 1, QStringLiteral("btnLogin"));
    QCOMPARE(en, expected);
    // Confirms the Hungarian position the move starts from: right after lbGprsUptime1.
    QCOMPARE(hu.indexOf(QStringLiteral("lbGsmProvider1")),
             hu.indexOf(QStringLiteral("lbGprsUptime1")) + 1);
    QVERIFY(!hu.contains(QStringLiteral("btnLogin")));
}

void TestLangTables::textsWellFormed_data()
{
    QTest::addColumn<int>("language");
    // One data row per language, named by its code.
    for (int i = 0; i < languages().size(); ++i)
        QTest::newRow(languages()[i].name) << i;
}

void TestLangTables::textsWellFormed()
{
    QFETCH(int, language);
    const Language lang = languages()[language];
    // Every text must also fit Windows code page 1250; isValid fails when the platform offers no
    // such codec.
    QStringEncoder cp1250("windows-1250");
    QVERIFY(cp1250.isValid());
    for (int i = 0; i < lang.table.count; ++i) {
        const LangEntry& row = lang.table.rows[i];
        QVERIFY2(row.text != nullptr, row.key);
        // A fresh decoder for each row, so an error flag from one text cannot carry over into the
        // next.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(QByteArray(row.text));
        QVERIFY2(!utf8.hasError(), row.key);
        QVERIFY2(!text.isEmpty(), row.key);
        QVERIFY2(!text.startsWith(u' ') && !text.endsWith(u' '), row.key);
        // CR LF is turned into LF before splitting, so each line, not only the whole text, is
        // checked for leading or trailing whitespace, tabs included.
        for (const QString& line : text.split(QStringLiteral("\r\n")).join(u'\n').split(u'\n'))
            QVERIFY2(line == line.trimmed(), row.key);
        // Any character above 127 must be one of the language's own letters; for English this
        // rejects every non-ASCII character.
        for (QChar c : text)
            if (c.unicode() > 127)
                QVERIFY2(lang.allowedNonAscii.contains(c), qPrintable(QString::fromLatin1(row.key) + u' ' + c));
        const QByteArray encoded = cp1250(text);
        QVERIFY2(!cp1250.hasError(), row.key);
        QCOMPARE(encoded.size(), text.size()); // one byte per character: nothing dropped
    }
}

void TestLangTables::lineBreaksOnlyWhereExpected_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("keys");
    // Keys whose texts break lines in every language; Hungarian and Romanian also break
    // txtReceiverStatusOffline, English does not.
    const QStringList common = {"lbCIDFreq", "txtReceiverStatusOnlineAckError",
                                "txtReceiverStatusOfflineNoResponse",
                                "txtReceiverStatusNotConfigured", "edOm1"};
    QTest::newRow("en") << 0 << common;
    QTest::newRow("hu") << 1 << (QStringList(common) << "txtReceiverStatusOffline");
    QTest::newRow("ro") << 2 << (QStringList(common) << "txtReceiverStatusOffline");
}

void TestLangTables::lineBreaksOnlyWhereExpected()
{
    QFETCH(int, language);
    QFETCH(QStringList, keys);
    const LangTable t = languages()[language].table;
    QStringList withBreak;
    for (int i = 0; i < t.count; ++i) {
        // Checked on raw bytes: '\n' and '\r' never occur inside a UTF-8 multi-byte sequence, so
        // no decoding is needed.
        const QByteArray text(t.rows[i].text);
        if (text.contains('\n'))
            withBreak << QString::fromLatin1(t.rows[i].key);
        // Carriage returns only as the item ends of the output-mode list.
        if (text.contains('\r'))
            QCOMPARE(QByteArray(t.rows[i].key), QByteArray("edOm1"));
    }
    // Both lists are sorted so the comparison ignores table order.
    withBreak.sort();
    keys.sort();
    QCOMPARE(withBreak, keys);
    // Exactly one break, so the not-configured text shows on two lines.
    QCOMPARE(textOf(t, "txtReceiverStatusNotConfigured").count(u'\n'), 1);
}

void TestLangTables::outputModeItems_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("en") << 0
                        << QStringList{"follows input 1 status", "follows input 2 status",
                                       "follows input 3 status", "follows input 4 status",
                                       "follows input 5 status", "follows input 6 status",
                                       "On if any input is active", "Indicates battery trouble",
                                       "Indicates communication trouble"};
    QTest::newRow("hu") << 1
                        << QStringList{"1. bemenet állapotának követése",
                                       "2. bemenet állapotának követése",
                                       "3. bemenet állapotának követése",
                                       "4. bemenet állapotának követése",
                                       "5. bemenet állapotának követése",
                                       "6. bemenet állapotának követése",
                                       "Aktív, ha bármely bemenet aktív",
                                       "Akkumulátor hiba jelzése", "Kommunikációs hiba jelzése"};
    QTest::newRow("ro") << 2
                        << QStringList{"Urmărirea stării intrării 1", "Urmărirea stării intrării 2",
                                       "Urmărirea stării intrării 3", "Urmărirea stării intrării 4",
                                       "Urmărirea stării intrării 5", "Urmărirea stării intrării 6",
                                       "Activat, dacă oricare intrare e activată",
                                       "Indicare eroare de baterie",
                                       "Indicare eroare de comunicare"};
}

void TestLangTables::outputModeItems()
{
    QFETCH(int, language);
    QFETCH(QStringList, items);
    const QString text = textOf(languages()[language].table, "edOm1");
    // The text must end with CR LF, so every item, the last included, is terminated.
    QVERIFY(text.endsWith(QStringLiteral("\r\n")));
    QStringList parts = text.split(QStringLiteral("\r\n"));
    QCOMPARE(parts.takeLast(), QString()); // the final line end starts no tenth item
    QCOMPARE(parts.size(), 9);
    QCOMPARE(parts, items);
}

// The texts once wrote "ő" as "o" and went without the Romanian breve and cedilla letters: a
// few corrected texts, and none of the old spellings anywhere in the table.
void TestLangTables::properLetters_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("keysAndTexts");
    QTest::addColumn<QStringList>("oldSpellings");
    // Keys and expected texts alternate in one flat list; oldSpellings holds substrings that must
    // appear nowhere in the table.
    QTest::newRow("hu") << 1
                        << QStringList{"lbReceivers1", "Vevőegységek:", "lbStUptime", "Üzemidő:",
                                       "lbGsmSignal1", "GSM térerő", "lbSIM1_1", "Elsődleges &1A:",
                                       "lbpwcnew2", "Új jel&szó megerősítés:"}
                        << QStringList{"Vevo", "ido", "térero", "Elsod", "történo", "megeros",
                                       "elérheto"};
    QTest::newRow("ro") << 2
                        << QStringList{"tsSettings", "Setări", "lbOuts2", "Ieşire 2",
                                       "lbStUptime", "Timp funcţionare:", "gbGprsNetwork1",
                                       "Reţea GPRS", "lbpwcnew2", "&Confirmaţi parola nouă:",
                                       "txtInputAlarm", "Alarmă"}
                        << QStringList{"Setari", "Iesir", "functionare", "Retea", "fisier",
                                       "Conectati", "Parola:", "raspunde", "Informatii"};
}

void TestLangTables::properLetters()
{
    QFETCH(int, language);
    QFETCH(QStringList, keysAndTexts);
    QFETCH(QStringList, oldSpellings);
    const LangTable t = languages()[language].table;
    // Reads the list two at a time, stopping before a key left without its text; keys are ASCII,
    // so toLatin1 gives the bytes textOf compares.
    for (int i = 0; i + 1 < keysAndTexts.size(); i += 2)
        QCOMPARE(textOf(t, keysAndTexts[i].toLatin1().constData()), keysAndTexts[i + 1]);
    for (int i = 0; i < t.count; ++i) {
        // Every row, not only the listed ones, is searched for each old spelling,
        // case-sensitively.
        const QString text = QString::fromUtf8(t.rows[i].text);
        for (const QString& old : oldSpellings)
            QVERIFY2(!text.contains(old),
                     qPrintable(QString::fromLatin1(t.rows[i].key) + u' ' + old));
    }
}

QTEST_APPLESS_MAIN(TestLangTables)
#include "tst_LangTables.moc"
