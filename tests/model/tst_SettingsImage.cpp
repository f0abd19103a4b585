// The settings image and the field kinds as plain data: no widget anywhere in this test.
#include "Fingerprint.h"
#include "SettingsImage.h"

#include <QTest>

#include <set>

class TestSettingsImage : public QObject
{
    Q_OBJECT
private slots:
    void startsWithTheDesignInTableOrder();
    void fieldsOnSeveralKeys();
    void unknownKeysAndFields();
    void takenTexts_data();
    void takenTexts();
    void everyFieldHasAKind();
    void fingerprints();
};

void TestSettingsImage::startsWithTheDesignInTableOrder()
{
    const SettingsImage image;
    const auto& schema = settingsSchema();
    // The key count is static, so every image holds the same keys. The loop expects index i to
    // match the schema's entry i in key, indexOf and texts(), so key(i) and indexOf are checked as
    // inverses of each other.
    QCOMPARE(SettingsImage::size(), qsizetype(252));
    const auto texts = image.texts();
    QCOMPARE(texts.size(), SettingsImage::size());
    for (qsizetype i = 0; i < SettingsImage::size(); ++i) {
        const SchemaBinding& b = schema[size_t(i)];
        QCOMPARE(SettingsImage::key(i), QByteArray::fromStdString(b.key));
        QCOMPARE(SettingsImage::indexOf(QByteArray::fromStdString(b.key)), i);
        QCOMPARE(texts[i].first, QByteArray::fromStdString(b.key));
        // A fresh image holds each field's design value under every key bound to that field.
        QCOMPARE(texts[i].second, QByteArray::fromStdString(designValue(b.field)));
    }
    QCOMPARE(image.text("BATT:RANG.LOW"), std::optional<QByteArray>("11500"));
}

// A field shows its last key's text; writing the field gives all its keys that text.
void TestSettingsImage::fieldsOnSeveralKeys()
{
    SettingsImage image;
    // Both keys belong to the same field and are set to different texts, so the field reading 372
    // shows that the last key's text wins.
    QVERIFY(image.setText("EVH:TAMA.CEID", "371"));
    QVERIFY(image.setText("EVH:TAMR.CEID", "372"));
    QCOMPARE(image.fieldText("edSabotageEvent"), std::optional<QByteArray>("372"));
    QVERIFY(image.setFieldText("edSabotageEvent", "373"));
    QCOMPARE(image.text("EVH:TAMA.CEID"), std::optional<QByteArray>("373"));
    QCOMPARE(image.text("EVH:TAMR.CEID"), std::optional<QByteArray>("373"));
    // setText and setFieldText change the image itself, so it no longer equals a fresh one.
    QVERIFY(image != SettingsImage());
    // Only the field's own keys change.
    SettingsImage design;
    // This image starts from the design and only the field is written. Equality with the
    // key-by-key image shows that setFieldText overwrote both of the field's keys and nothing
    // else.
    QVERIFY(design.setFieldText("edSabotageEvent", "373"));
    QCOMPARE(image, design);
}

void TestSettingsImage::unknownKeysAndFields()
{
    SettingsImage image;
    QCOMPARE(SettingsImage::indexOf("NO:SUCH.KEY"), qsizetype(-1));
    // indexOf matches only whole keys, so a string that merely begins a real key still gives -1.
    QCOMPARE(SettingsImage::indexOf("CALL:ROUTE1.I"), qsizetype(-1)); // a prefix is no key
    // A write to an unknown key or field returns false and changes nothing. A read of one gives an
    // empty optional, and the image stays equal to a fresh one.
    QVERIFY(!image.setText("NO:SUCH.KEY", "1"));
    QVERIFY(!image.text("NO:SUCH.KEY"));
    QVERIFY(!image.setFieldText("edNoSuchField", "1"));
    QVERIFY(!image.fieldText("edNoSuchField"));
    QCOMPARE(image, SettingsImage());
}

void TestSettingsImage::takenTexts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("takes");
    QTest::addColumn<QByteArray>("shown"); // what the field then shows; "-" for unchanged
    // Plain text fields take any text as typed, even with surrounding blanks or more characters
    // than the typing limit.
    QTest::newRow("text as it is")
        << "edSIM1IP1" << QByteArray(" 10.0.0.1 ") << true << QByteArray(" 10.0.0.1 ");
    QTest::newRow("text over the typing limit")
        << "edSIM1Port1" << QByteArray("1234567") << true << QByteArray("1234567");
    QTest::newRow("flag 0") << "cbEOL1" << QByteArray("0") << true << QByteArray("0");
    QTest::newRow("flag 1") << "cbEOL1" << QByteArray("1") << true << QByteArray("1");
    // A flag takes only "0" or "1". A refused flag text still yields a taken text of "1", while a
    // refused choice yields none.
    QTest::newRow("flag no") << "cbEOL1" << QByteArray("no") << false << QByteArray("1");
    QTest::newRow("flag empty") << "cbEOL1" << QByteArray("") << false << QByteArray("1");
    QTest::newRow("choice as spelled")
        << "cbInOut1Type" << QByteArray("NC") << true << QByteArray("NC");
    // A choice is matched whole and without regard to case, and the taken text uses the item's own
    // spelling. A partial match or a trailing blank is refused.
    QTest::newRow("choice in other case")
        << "cbIn1ARemType" << QByteArray("quarvis_udp") << true << QByteArray("Quarvis_UDP");
    QTest::newRow("choice not whole")
        << "cbIn1ARemType" << QByteArray("Quarvis") << false << QByteArray("-");
    QTest::newRow("choice with a blank")
        << "cbInOut1Type" << QByteArray("NC ") << false << QByteArray("-");
    // A number field takes its text as typed, even when it is out of range or not a number.
    QTest::newRow("number out of range")
        << "seSIM1Test1" << QByteArray("5") << true << QByteArray("5");
    QTest::newRow("number not a number")
        << "udTestReportFreq" << QByteArray("x") << true << QByteArray("x");
    QTest::newRow("derived") << "edO1V" << QByteArray("12") << true << QByteArray("12");
}

void TestSettingsImage::takenTexts()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, text);
    QFETCH(bool, takes);
    QFETCH(QByteArray, shown);
    const FieldKind& kind = fieldKind(field.toStdString());
    QCOMPARE(fieldTakes(kind, text), takes);
    // fieldTakes and takenText are checked separately. value_or maps an empty optional onto the
    // table's "-" marker.
    const std::optional<QByteArray> taken = takenText(kind, text);
    QCOMPARE(taken.value_or("-"), shown);
}

void TestSettingsImage::everyFieldHasAKind()
{
    std::set<FieldKind::Type> types;
    int derived = 0;
    for (const auto& field : settingsFields()) {
        const FieldKind& kind = fieldKind(field);
        types.insert(kind.type);
        derived += kind.derived;
        // A Choice kind needs at least one item, and a Number kind needs a minimum strictly below
        // its maximum. Each failure names the field.
        QVERIFY2(kind.type != FieldKind::Type::Choice || !kind.items.empty(), field.c_str());
        QVERIFY2(kind.type != FieldKind::Type::Number || kind.minimum < kind.maximum,
                 field.c_str());
    }
    // Exactly four distinct kind types occur across all fields.
    QCOMPARE(types.size(), size_t(4));
    QCOMPARE(derived, 7); // six output modes and the test report's time
}

QTEST_GUILESS_MAIN(TestSettingsImage)
#include "tst_SettingsImage.moc"

// Equal texts give equal fingerprints; a change of any one text, even one that only moves a
// byte between two neighbouring keys, gives another.
void TestSettingsImage::fingerprints()
{
    const SettingsImage design;
    const QByteArray base = settingsFingerprint(design);
    // The fingerprint is 16 bytes and has no uppercase characters. Two separately made design
    // images give the same one.
    QCOMPARE(base.size(), 16);
    QVERIFY(QByteArrayView(base).toByteArray().toLower() == base);
    QCOMPARE(settingsFingerprint(SettingsImage()), base);
    std::set<QByteArray> seen{base};
    // Each pass appends "x" to one key's text in a fresh image. insert(...).second is false on a
    // repeat, so every changed image must give a fingerprint not seen before, the base included.
    for (qsizetype i = 0; i < SettingsImage::size(); ++i) {
        SettingsImage changed;
        QVERIFY(changed.setText(SettingsImage::key(i), design.text(i) + "x"));
        QVERIFY2(seen.insert(settingsFingerprint(changed)).second, SettingsImage::key(i));
    }
    SettingsImage a, b;
    // "ab"+"c" and "a"+"bc" join to the same bytes, so the fingerprint must keep track of where
    // one key's text ends.
    QVERIFY(a.setText(SettingsImage::key(0), "ab") && a.setText(SettingsImage::key(1), "c"));
    QVERIFY(b.setText(SettingsImage::key(0), "a") && b.setText(SettingsImage::key(1), "bc"));
    QVERIFY(settingsFingerprint(a) != settingsFingerprint(b));
    // The form stored reports are compared by: each key, its text's length, the text.
    const QByteArray form = canonicalSettingsForm(a);
    // Each line holds the key, "=", the text's length, ":" and the text. For example, "ab" becomes
    // "=2:ab\n", which tells it apart from the "a" and "bc" split.
    QVERIFY(form.startsWith(SettingsImage::key(0) + "=2:ab\n" + SettingsImage::key(1) + "=1:c\n"));
    // The form is expected to have one newline per key.
    QCOMPARE(form.count('\n'), SettingsImage::size());
}
