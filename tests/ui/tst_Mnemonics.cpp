// Alt+letter: within what is on screen together (a page of the window with the window's own
// buttons, or a dialog) no two captions share a mnemonic, in each language; a caption marks a
// mnemonic only where it leads somewhere (a label with a buddy, a button); no name read out
// by assistive technology carries the marker; and Alt+letter reaches the field.

#include "CompareDialog.h"
#include "GuiRig.h"
#include "LangTables.h"
#include "Pwdformc.h"
#include "SurveyDialog.h"
#include "fixtures/ViewsSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

namespace {

struct Caption
{
    QWidget* control;
    QString text;
};

// Captions with a mnemonic under root, leaving out what lies under `skip`.
QList<Caption> captionsIn(QWidget* root, const QList<QWidget*>& skip = {})
{
    QList<Caption> captions;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (std::any_of(skip.begin(), skip.end(),
                        [w](QWidget* s) { return s == w || s->isAncestorOf(w); }))
            continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        if (!QKeySequence::mnemonic(text).isEmpty())
            captions.append({w, text});
    }
    return captions;
}

// "btnRead and btnReport share Alt+R", one line a clash.
QStringList clashes(const QList<Caption>& captions)
{
    QStringList found;
    QHash<QString, QString> owner;
    for (const Caption& c : captions) {
        const QString key = QKeySequence::mnemonic(c.text).toString();
        if (owner.contains(key))
            found << QStringLiteral("%1 and %2 share %3")
                         .arg(owner[key], c.control->objectName(), key);
        else
            owner.insert(key, c.control->objectName());
    }
    return found;
}

// A label shows its marker as an ampersand unless it has a buddy to lead to.
QStringList labelsLeadingNowhere(const QList<Caption>& captions)
{
    QStringList found;
    for (const Caption& c : captions)
        if (auto* label = qobject_cast<QLabel*>(c.control); label && !label->buddy())
            found << label->objectName();
    return found;
}

QStringList namesWithMarker(QWidget* root)
{
    QStringList found;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        const QString name = iface ? iface->text(QAccessible::Name) : w->accessibleName();
        if (name.contains(QLatin1Char('&')))
            found << QStringLiteral("%1: %2").arg(w->objectName(), name);
    }
    return found;
}

} // namespace

class TestMnemonics : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(views::clearLanguageStore()); }
    void noClashOnAPage_data();
    void noClashOnAPage();
    void noClashInADialog_data() { noClashOnAPage_data(); }
    void noClashInADialog();
    void altLetterReachesTheField();
};

void TestMnemonics::noClashOnAPage_data()
{
    QTest::addColumn<QString>("language");
    for (const char* code : {"en", "hu", "ro"})
        QTest::newRow(code) << QString::fromLatin1(code);
}

void TestMnemonics::noClashOnAPage()
{
    QFETCH(QString, language);
    views::storeLanguage(language);
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    auto* pages = rig.find<QTabWidget>("PageControl1");
    // The window's own buttons are there beside either page.
    const QList<Caption> window =
        captionsIn(rig.window.get(), {pages->widget(0), pages->widget(1)});
    QVERIFY(!window.isEmpty());
    int marked = window.size();
    for (int page = 0; page < pages->count(); ++page) {
        const QList<Caption> captions = window + captionsIn(pages->widget(page));
        QCOMPARE(clashes(captions), QStringList());
        QCOMPARE(labelsLeadingNowhere(captions), QStringList());
        marked += captions.size() - window.size();
    }
    QVERIFY2(marked >= 25, "most captions have a mnemonic");
    QCOMPARE(namesWithMarker(rig.window.get()), QStringList());
}

void TestMnemonics::noClashInADialog()
{
    QFETCH(QString, language);
    views::storeLanguage(language);
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    const auto texts = [&](const char* key) { return tableText(language, key); };

    TPwdForm password(rig.window.get());
    password.show(); // it takes its texts when shown
    CompareDialog compare({{QStringLiteral("Primary 1A IP address"), "10.0.0.1", "10.0.0.2"}},
                          texts, true, nullptr);
    SurveyDialog survey({.texts = texts, .bands = SignalBands{}}, nullptr);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&password, &compare, &survey}) {
        const QList<Caption> captions = captionsIn(dialog);
        QVERIFY2(captions.size() >= 3, qPrintable(dialog->objectName()));
        QCOMPARE(clashes(captions), QStringList());
        QCOMPARE(labelsLeadingNowhere(captions), QStringList());
        QVERIFY(!dialog->windowTitle().contains(QLatin1Char('&')));
        QCOMPARE(namesWithMarker(dialog), QStringList());
    }
}

// Each label's Alt+letter on the settings page puts the focus into its field.
void TestMnemonics::altLetterReachesTheField()
{
    views::storeLanguage(QStringLiteral("en"));
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    rig.window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), rig.window.get());
    auto* pages = rig.find<QTabWidget>("PageControl1");
    int tried = 0;
    for (const Caption& c : captionsIn(pages->widget(0))) {
        auto* label = qobject_cast<QLabel*>(c.control);
        if (!label || !label->buddy()->isEnabled() || !label->buddy()->isVisible())
            continue;
        rig.window->setFocus();
        const QKeySequence key = QKeySequence::mnemonic(c.text);
        QTest::keyClick(rig.window.get(), Qt::Key(key[0].key()), key[0].keyboardModifiers());
        QVERIFY2(label->buddy()->hasFocus(),
                 qPrintable(label->objectName() + QLatin1Char(' ') + key.toString()));
        ++tried;
    }
    QVERIFY(tried >= 10);
}

QTEST_MAIN(TestMnemonics)
#include "tst_Mnemonics.moc"
