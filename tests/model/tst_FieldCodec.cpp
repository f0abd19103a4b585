/*
 * Tests the functions that move code page 1250 bytes into and out of Qt widgets. SetControlValue
 * writes a byte text into a field, GetControlValue reads one back, and controlHolds tells whether
 * a field still means a given text. unheldTexts applies that judgement over a list of field and
 * key pairs. makeKind builds a fresh widget for each row from a kind name, with known starting
 * contents. Other slots check which signals a set emits and how handlers that react to it behave.
 */
#include "Cp1250.h"
#include "Cp1250Validator.h"
#include "FieldCodec.h"
#include "SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// A kind derived from a known one is not that kind.
class DerivedEdit : public QLineEdit
{
    Q_OBJECT
};

// Returns an owned widget with known contents: an edit with "110", a spin box at 60 in 60 to 3600,
// a slider at 7 in 0 to 100, a combo with NO and NC. Any name not listed gives a plain QWidget, an
// unknown kind.
std::unique_ptr<QWidget> makeKind(const QString& kind)
{
    if (kind == "label")
        return std::make_unique<QLabel>("-");
    if (kind == "edit")
        return std::make_unique<QLineEdit>("110");
    if (kind == "limited edit") { // a typing limit and a validator, as the window's edits have
        auto edit = std::make_unique<QLineEdit>("110");
        edit->setMaxLength(5);
        // The validator is parented to the edit, so Qt frees it together with the edit.
        auto* validator = new Cp1250Validator(edit.get());
        // Typing is limited as well as the maximum length of 5; the rows below check that neither
        // cuts what SetControlValue writes.
        validator->limitTyping(edit.get());
        edit->setValidator(validator);
        return edit;
    }
    if (kind == "short edit") { // Qt's own limit only
        auto edit = std::make_unique<QLineEdit>();
        edit->setMaxLength(5);
        return edit;
    }
    if (kind == "derived")
        return std::make_unique<DerivedEdit>();
    if (kind == "spin") {
        auto spin = std::make_unique<SpinEdit>();
        spin->setRange(60, 3600);
        spin->setValue(60);
        return spin;
    }
    if (kind == "check")
        return std::make_unique<QCheckBox>();
    if (kind == "radio")
        return std::make_unique<QRadioButton>();
    // "combo" starts on NO, while "emptycombo" has index -1, with nothing selected.
    if (kind == "combo" || kind == "emptycombo") {
        auto combo = std::make_unique<QComboBox>();
        combo->addItems({"NO", "NC"});
        combo->setCurrentIndex(kind == "combo" ? 0 : -1);
        return combo;
    }
    if (kind == "slider") {
        auto slider = std::make_unique<QSlider>();
        slider->setRange(0, 100);
        slider->setValue(7);
        return slider;
    }
    return std::make_unique<QWidget>();
}

} // namespace

class TestFieldCodec : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("set");     // "<none>" = read the fresh field
        QTest::addColumn<QByteArray>("readBack");
        const QByteArray none = "<none>";
        QTest::newRow("check 1") << "check" << QByteArray("1") << QByteArray("1");
        QTest::newRow("check 0") << "check" << QByteArray("0") << QByteArray("0");
        // A check box is unchecked only by exactly "0"; any other text, even an empty one or "00",
        // checks it.
        QTest::newRow("check empty") << "check" << QByteArray("") << QByteArray("1");
        QTest::newRow("check 00") << "check" << QByteArray("00") << QByteArray("1");
        QTest::newRow("radio 0") << "radio" << QByteArray("0") << QByteArray("0");
        QTest::newRow("radio x") << "radio" << QByteArray("x") << QByteArray("1");
        // Combo items match in any letter case and read back in the item's own spelling; a text
        // that matches no item leaves the selection as it was, here NO.
        QTest::newRow("combo any case") << "combo" << QByteArray("nc") << QByteArray("NC");
        QTest::newRow("combo no match") << "combo" << QByteArray("N") << QByteArray("NO");
        QTest::newRow("combo empty") << "combo" << QByteArray("") << QByteArray("NO");
        QTest::newRow("combo unselected") << "emptycombo" << none << QByteArray("");
        // A spin box keeps a text out of its range, or one that is no number, just as it was set.
        QTest::newRow("spin below limits") << "spin" << QByteArray("5") << QByteArray("5");
        QTest::newRow("spin not a number") << "spin" << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("edit blanks") << "edit" << QByteArray(" a b ") << QByteArray(" a b ");
        QTest::newRow("edit empty") << "edit" << QByteArray("") << QByteArray("");
        // Edit text is decoded from code page 1250 on set and encoded again on read, so the bytes
        // come back unchanged.
        QTest::newRow("edit cp1250") << "edit" << QByteArray("\xC1rv\xED\xFB") << QByteArray("\xC1rv\xED\xFB");
        QTest::newRow("label") << "label" << QByteArray("12.5") << QByteArray("12.5");
        // A label reads back the very bytes it was given, markup included.
        QTest::newRow("label markup")
            << "label" << QByteArray("<b>x</b>") << QByteArray("<b>x</b>");
        // A limit on typing never cuts what is set; nor does Qt's default limit of 32767.
        QTest::newRow("limited edit, 6 digits")
            << "limited edit" << QByteArray("123456") << QByteArray("123456");
        QTest::newRow("limited edit, blanks")
            << "limited edit" << QByteArray("  1234  ") << QByteArray("  1234  ");
        QTest::newRow("short edit, 9 digits")
            << "short edit" << QByteArray("123456789") << QByteArray("123456789");
        // Each of the three kinds gets 40000 bytes and must give all of them back.
        QTest::newRow("edit, 40000") << "edit" << QByteArray(40000, 'e') << QByteArray(40000, 'e');
        QTest::newRow("spin, 40000") << "spin" << QByteArray(40000, '9') << QByteArray(40000, '9');
        QTest::newRow("label, 40000")
            << "label" << QByteArray(40000, 'l') << QByteArray(40000, 'l');
        // A slider reads back its number; an empty text sets it to 0, while a text that is no
        // number leaves it at 7.
        QTest::newRow("slider empty") << "slider" << QByteArray("") << QByteArray("0");
        QTest::newRow("slider number") << "slider" << QByteArray("42") << QByteArray("42");
        QTest::newRow("slider abc kept") << "slider" << QByteArray("abc") << QByteArray("7");
        // A subclass of QLineEdit is not handled as an edit: setting leaves it empty and reading
        // gives an empty text.
        QTest::newRow("derived kind ignored") << "derived" << QByteArray("x") << QByteArray("");
        QTest::newRow("other kind") << "other" << QByteArray("x") << QByteArray("");
    }

    void kinds()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, set);
        QFETCH(QByteArray, readBack);
        auto field = makeKind(kind);
        if (set != "<none>")
            SetControlValue(field.get(), set);
        QCOMPARE(GetControlValue(field.get()), readBack);
    }

    void derivedEditKeepsItsText()
    {
        DerivedEdit edit;
        SetControlValue(&edit, "x");
        QCOMPARE(edit.text(), QString());
    }

    void editUnicodeText()
    {
        QLineEdit edit;
        SetControlValue(&edit, "\xC1rv\xED\xFB");
        // The bytes are taken as code page 1250 and show in the edit as these Unicode letters.
        QCOMPARE(edit.text(), QString::fromUtf8("Árvíű"));
    }

    void notificationOnlyOnChange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("edit") << "edit" << QByteArray("a") << QByteArray("a");
        QTest::newRow("spin") << "spin" << QByteArray("70") << QByteArray("70");
        // "00" is not "0", so the second set leaves the box checked and emits no second toggle.
        QTest::newRow("check") << "check" << QByteArray("1") << QByteArray("00");
        QTest::newRow("radio") << "radio" << QByteArray("1") << QByteArray("1");
    }

    void notificationOnlyOnChange()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        auto field = makeKind(kind);
        std::unique_ptr<QSignalSpy> spy;
        // The spy watches the change signal of the field's own kind; every other kind used here is
        // a button.
        if (auto* edit = qobject_cast<QLineEdit*>(field.get()))
            spy = std::make_unique<QSignalSpy>(edit, &QLineEdit::textChanged);
        else if (auto* spin = qobject_cast<SpinEdit*>(field.get()))
            spy = std::make_unique<QSignalSpy>(spin, &SpinEdit::textChanged);
        else
            spy = std::make_unique<QSignalSpy>(static_cast<QAbstractButton*>(field.get()), &QAbstractButton::toggled);
        SetControlValue(field.get(), first);
        QCOMPARE(spy->count(), 1);
        SetControlValue(field.get(), second);
        // Setting a value the field already holds emits nothing, so handlers run only on a real
        // change.
        QCOMPARE(spy->count(), 1);
    }

    void comboSelectionRaisesNoActivated()
    {
        auto field = makeKind("combo");
        auto* combo = static_cast<QComboBox*>(field.get());
        // QComboBox::activated is Qt's signal for a choice the user makes; a set from code must
        // not raise it.
        QSignalSpy activated(combo, &QComboBox::activated);
        SetControlValue(combo, "NC");
        QCOMPARE(combo->currentText(), QString("NC"));
        QCOMPARE(activated.count(), 0);
    }

    void exclusiveRadioCanBeUnchecked()
    {
        QWidget group;
        auto* a = new QRadioButton(&group);
        auto* b = new QRadioButton(&group);
        // Qt leaves the checked button of an auto-exclusive set checked when setChecked(false) is
        // called on it; "0" must still leave a unchecked.
        a->setChecked(true);
        SetControlValue(a, "0");
        QCOMPARE(GetControlValue(a), QByteArray("0"));
        QVERIFY(a->autoExclusive());
        SetControlValue(b, "1");
        // Checking b afterwards still works, and a keeps its auto-exclusive setting.
        QCOMPARE(GetControlValue(b), QByteArray("1"));
    }

    void failingHandlerLeavesNewText()
    {
        // A handler that cannot convert its value stops early, as the window's handlers do.
        QLineEdit hidden;
        hidden.setText("1");
        hidden.hide();
        // -1 shows that the handler has not converted anything yet.
        int converted = -1;
        int runs = 0;
        connect(&hidden, &QLineEdit::textChanged, &hidden, [&](const QString& text) {
            ++runs;
            bool ok = false;
            const int mode = text.toInt(&ok);
            if (!ok)
                return;
            converted = mode;
        });
        // "x" is no number, so the handler runs once and returns early, and the edit keeps "x"
        // instead of going back to "1".
        SetControlValue(&hidden, "x");
        QCOMPARE(runs, 1);
        QCOMPARE(converted, -1);
        QCOMPARE(hidden.text(), QString("x"));
        SetControlValue(&hidden, "3");
        // A number then gets through, so the handler still runs after the failed one.
        QCOMPARE(converted, 3);
    }

    // A field holds a text when what it shows means the text; otherwise Write or Save would
    // pass on something else than the device or the file said.
    void holds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("held");
        QTest::newRow("combo item") << "combo" << QByteArray("NC") << true;
        QTest::newRow("combo item in another case") << "combo" << QByteArray("nc") << true;
        // A typo or an empty text matches no item, so the combo keeps NO, which means something
        // else.
        QTest::newRow("combo typo") << "combo" << QByteArray("N.C.") << false;
        QTest::newRow("combo empty") << "combo" << QByteArray("") << false;
        QTest::newRow("combo nothing selected") << "emptycombo" << QByteArray("x") << false;
        QTest::newRow("check 1") << "check" << QByteArray("1") << true;
        QTest::newRow("check 0") << "check" << QByteArray("0") << true;
        // A check box holds only "1" and "0"; any other text checks it, and a checked box means
        // "1".
        QTest::newRow("check no") << "check" << QByteArray("no") << false;
        QTest::newRow("check false") << "check" << QByteArray("false") << false;
        QTest::newRow("check 2") << "check" << QByteArray("2") << false;
        QTest::newRow("check empty") << "check" << QByteArray("") << false;
        QTest::newRow("check 00") << "check" << QByteArray("00") << false;
        QTest::newRow("radio 0") << "radio" << QByteArray("0") << true;
        QTest::newRow("radio x") << "radio" << QByteArray("x") << false;
        // A spin box keeps whatever text it is given, so it holds "060", numbers out of range and
        // non-numbers alike.
        QTest::newRow("spin leading zero") << "spin" << QByteArray("060") << true;
        QTest::newRow("spin below limits") << "spin" << QByteArray("5") << true;
        QTest::newRow("spin not a number") << "spin" << QByteArray("abc") << true;
        QTest::newRow("edit blanks") << "edit" << QByteArray(" a b ") << true;
        QTest::newRow("edit cp1250") << "edit" << QByteArray("\xC1rv\xED\xFB") << true;
        QTest::newRow("edit empty") << "edit" << QByteArray("") << true;
        QTest::newRow("limited edit, long") << "limited edit" << QByteArray("123456") << true;
        QTest::newRow("label markup") << "label" << QByteArray("<b>x</b>") << true;
        QTest::newRow("slider number") << "slider" << QByteArray("42") << true;
        // A slider holds a number equal to its value, so "042" is held as 42 and an empty text as
        // 0; "abc" leaves it at 7, and 500 lies outside 0 to 100.
        QTest::newRow("slider leading zero") << "slider" << QByteArray("042") << true;
        QTest::newRow("slider empty") << "slider" << QByteArray("") << true;
        QTest::newRow("slider abc") << "slider" << QByteArray("abc") << false;
        QTest::newRow("slider beyond its range") << "slider" << QByteArray("500") << false;
        // An unknown kind shows nothing, so it holds only the empty text.
        QTest::newRow("other kind, text") << "other" << QByteArray("x") << false;
        QTest::newRow("other kind, empty") << "other" << QByteArray("") << true;
    }

    void holds()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, text);
        QFETCH(bool, held);
        auto field = makeKind(kind);
        SetControlValue(field.get(), text);
        // controlHolds judges the field's state after the set, not the text it was given.
        QCOMPARE(controlHolds(field.get(), text), held);
    }

    // A handler may rewrite a number in its own form (as the test-report minutes are): the
    // same number is held, another one is not.
    void rewrittenNumbers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("held");
        // The handler rewrites "060" as "60", the same number, so the text is still held.
        QTest::newRow("leading zero") << QByteArray("060") << true;
        QTest::newRow("plain") << QByteArray("60") << true;
        // The handler turns 5000 into 1439, another number, so the text is no longer held.
        QTest::newRow("clamped") << QByteArray("5000") << false;
        // A text that is no number is left alone by the handler and is therefore held.
        QTest::newRow("no number, kept") << QByteArray("x") << true;
    }

    void rewrittenNumbers()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, held);
        QLineEdit minutes;
        connect(&minutes, &QLineEdit::textChanged, &minutes, [&minutes](const QString& t) {
            bool ok = false;
            const int value = t.toInt(&ok);
            if (ok)
                minutes.setText(QString::number(std::min(value, 1439)));
        });
        SetControlValue(&minutes, text);
        QCOMPARE(controlHolds(&minutes, text), held);
    }

    // Each field is named once, by the first text it does not hold once all are set.
    void unheldTextsJudgeTheEnd()
    {
        QCheckBox box;
        QComboBox combo;
        combo.addItems({"NO", "NC"});
        QLineEdit edit;
        // The box and the combo each appear under several keys; only each field's state at the end
        // is judged.
        const QList<FieldText> given = {
            {&box, "K:A", "1"}, {&combo, "K:B", "nc"}, {&edit, "K:C", "x"},
            {&box, "K:D", "0"}, {&combo, "K:E", "XX"}, {&box, "K:F", "0"},
        };
        for (const FieldText& g : given)
            SetControlValue(g.field, g.text);
        // unheldTexts goes through the list in order and names each field once, at the first text
        // its end state does not hold; the edit holds "x", so it is absent.
        const QList<UnheldText> unheld = unheldTexts(given);
        QCOMPARE(unheld.size(), 2);
        QCOMPARE(unheld.at(0).field, &box); // the box ends unchecked: "1" of K:A is lost
        QCOMPARE(unheld.at(0).key, QByteArray("K:A"));
        QCOMPARE(unheld.at(0).text, QByteArray("1"));
        QCOMPARE(unheld.at(0).held, QByteArray("0"));
        QCOMPARE(unheld.at(1).field, &combo);
        QCOMPARE(unheld.at(1).key, QByteArray("K:E"));
        QCOMPARE(unheld.at(1).text, QByteArray("XX"));
        // "XX" matches no item and leaves the combo on NC from the earlier "nc", so K:B is held
        // and K:E is the combo's one entry.
        QCOMPARE(unheld.at(1).held, QByteArray("NC"));
    }

    void nullFieldIsIgnored()
    {
        // With a null field, setting does nothing and reading gives an empty byte array.
        SetControlValue(nullptr, "1");
        QCOMPARE(GetControlValue(nullptr), QByteArray());
    }
};

QTEST_MAIN(TestFieldCodec)
#include "tst_FieldCodec.moc"
