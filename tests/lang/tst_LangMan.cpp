// LangMan over a small window: what is collected and in which order, lookups, and what a
// language switch writes into which class of control.

#include "LangMan.h"
#include "SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

// A label of our own class: not a label for the manager, so it is walked into and not translated.
class DerivedLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
};

namespace {

// Creates a W under parent and gives it the object name. It sets the text only when W has a
// setText member and text is not null. A null default therefore leaves the tab widget, the line
// edit and the tool button without text, while an empty but non-null string would still be
// written.
template <class W> W* make(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1StringView(name));
    if constexpr (requires { w->setText(text); })
        if (!text.isNull())
            w->setText(text);
    return w;
}

// The text every control starts with, so a test can tell a control that was left alone from one
// that received a translation.
const QString design = QStringLiteral("design");

// The window under test; every control that gets no text shows "design".
std::unique_ptr<QWidget> makeWindow()
{
    // The unique_ptr owns the root and every other widget is parented into it, so destroying the
    // returned pointer frees the whole tree, the dialog included.
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("FormMain"));
    auto* tabs = make<QTabWidget>(root.get(), "pcMain");

    // Pages are created without a parent and addTab reparents them below the tab widget's own page
    // stack; collectsWindowInPreOrder shows that this stack is not listed between pcMain and
    // tsSettings.
    auto* settings = new QWidget;
    settings->setObjectName(QStringLiteral("tsSettings"));
    tabs->addTab(settings, design);
    auto* power = make<QGroupBox>(settings, "gbPower");
    power->setTitle(design);
    make<QLabel>(power, "lbPowerName", design);
    make<QCheckBox>(power, "cbUseBackupServers", design);
    make<QPushButton>(settings, "btnRead", design);
    make<QRadioButton>(settings, "rbepw", design);
    // The line edit is also a parent: the label inside it must keep "design" and stay out of the
    // list, so edits are not walked into.
    auto* modes = make<QLineEdit>(settings, "edOm1");
    make<QLabel>(modes, "lbOutsInEdit", design);
    // A spin edit starting at "12"; applyLanguage expects the same number after any switch.
    make<SpinEdit>(settings, "seBattLow", QStringLiteral("12"));
    auto* combo = make<QComboBox>(settings, "cbOut1Mode");
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    // Two items with the second one selected; applyLanguage expects both items and index 1 to
    // survive every switch.
    combo->setCurrentIndex(1);
    auto* label = make<QLabel>(settings, "lbIns", design);
    // A push button parented to a plain label: because labels are not walked into, btnSave keeps
    // "design" even though buttons elsewhere are translated.
    make<QPushButton>(label, "btnSave", design);
    // DerivedLabel is walked into, so lbOuts2 below it is listed and translated, while lbOuts1
    // itself keeps "design".
    auto* derived = make<DerivedLabel>(settings, "lbOuts1", design);
    make<QLabel>(derived, "lbOuts2", design);
    QPixmap flag(4, 4);
    flag.fill(Qt::red);
    // An image-only label with no text; after a switch it must still hold its pixmap and have
    // empty text.
    make<QLabel>(settings, "lbOuts3")->setPixmap(flag);
    // A tool button is not walked into, so lbOuts4 under it is neither listed nor translated.
    auto* speed = make<QToolButton>(settings, "sbEN");
    make<QLabel>(speed, "lbOuts4", design);

    auto* status = new QWidget;
    status->setObjectName(QStringLiteral("tsStatus"));
    tabs->addTab(status, design);
    // The scroll area's viewport and scroll bars are helpers and are not listed; panelStatus comes
    // right after sbStatus.
    auto* scroll = make<QScrollArea>(status, "sbStatus");
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("panelStatus"));
    make<QLabel>(panel, "lbGsmSignal1", design);
    make<QGroupBox>(panel, "gbGsmStatus1")->setTitle(design);
    // setWidget reparents the panel into the viewport, so it and its children are still
    // descendants of the window.
    scroll->setWidget(panel);
    // The plain text edit is listed and traced, but its text must still read "design" after every
    // switch.
    make<QPlainTextEdit>(status, "memoEvents1")->setPlainText(design);

    // A dialog owned by the window is a window of its own and is not walked.
    auto* dialog = make<QDialog>(root.get(), "PwdForm");
    // The button would get a row's text if the dialog were walked; applyLanguage expects it to
    // keep "design".
    make<QRadioButton>(dialog, "rbcpw", design);
    return root;
}

// Maps each collected QPointer to its object name, or to "<gone>" once the widget has been deleted
// and the pointer has turned null; controlsDeletedMeanwhileAreSkipped counts these entries.
QStringList namesOf(const ControlList& controls)
{
    QStringList names;
    for (const QPointer<QWidget>& w : controls)
        names << (w ? w->objectName() : QStringLiteral("<gone>"));
    return names;
}

// Messages of the trace category captured while a LangMan is built. They are global because Qt's
// message handler and category filter are plain function pointers that carry no user data.
QStringList traceLines;
QtMessageHandler previousHandler = nullptr;
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// Keeps only messages of the trace category and forwards every other message to the handler it
// replaced, so other test output still appears.
void captureTrace(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (qstrcmp(context.category, "pragant.debug") == 0)
        traceLines << message;
    else if (previousHandler)
        previousHandler(type, context, message);
}

// Runs the previous filter first so the default rules still apply, then forces debug output on for
// the trace category alone, overriding whatever that filter decided.
void enableTrace(QLoggingCategory* category)
{
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "pragant.debug") == 0)
        category->setEnabled(QtDebugMsg, true);
}

// Returns the tab label of the page with the given object name. If the page is missing, indexOf
// gives -1 and tabText then returns an empty string.
QString tabText(QWidget* root, const char* page)
{
    auto* tabs = root->findChild<QTabWidget*>(QStringLiteral("pcMain"));
    return tabs->tabText(tabs->indexOf(root->findChild<QWidget*>(QLatin1StringView(page))));
}

// findChild searches recursively, so the dialog's radio button and the labels inside the scroll
// panel are found too; the assert stops debug builds when a name is missing.
template <class W> W* child(QWidget* root, const char* name)
{
    W* w = root->findChild<W*>(QLatin1StringView(name));
    Q_ASSERT(w);
    return w;
}

} // namespace

class TestLangMan : public QObject
{
    Q_OBJECT

private slots:
    // Test mode moves every standard location to a test folder, so nothing touched during these
    // tests lands among the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void collectsWindowInPreOrder();
    void lookup_data();
    void lookup();
    void lookupBeforeAnyLanguage();
    void applyLanguage_data();
    void applyLanguage();
    void editChangeHandlerRunsOnlyOnRealChange();
    void comboItemsReplacedKeepingSelection_data();
    void comboItemsReplacedKeepingSelection();
    void controlsDeletedMeanwhileAreSkipped();
};

void TestLangMan::collectsWindowInPreOrder()
{
    // A fresh window for each test, so no translation from an earlier test lingers.
    auto window = makeWindow();
    traceLines.clear();
    // The filter and handler are in place only around the constructor, so the captured lines are
    // exactly those emitted while the window is collected.
    previousFilter = QLoggingCategory::installFilter(enableTrace);
    previousHandler = qInstallMessageHandler(captureTrace);
    LangMan man(window.get());
    // Restored at once in reverse order, so later tests log normally.
    qInstallMessageHandler(previousHandler);
    QLoggingCategory::installFilter(previousFilter);

    // Not below labels, speed buttons, edits and spin edits; below a derived label, yes.
    // Qt's own helpers (page stack, tab bar, viewport, scroll bars) are not listed.
    const QStringList expected = {
        "FormMain", "pcMain", "tsSettings", "gbPower", "lbPowerName", "cbUseBackupServers",
        "btnRead", "rbepw", "edOm1", "seBattLow", "cbOut1Mode", "lbIns", "lbOuts1", "lbOuts2",
        "lbOuts3", "sbEN", "tsStatus", "sbStatus", "panelStatus", "lbGsmSignal1",
        "gbGsmStatus1", "memoEvents1"};
    // The list is in pre-order: gbPower comes before its children lbPowerName and
    // cbUseBackupServers, and the whole tsSettings subtree comes before tsStatus.
    QCOMPARE(namesOf(man.controls()), expected);

    // One line per control that is walked into.
    const QStringList lines = {
        "QWidget, FormMain", "QTabWidget, pcMain", "QWidget, tsSettings", "QGroupBox, gbPower",
        "QCheckBox, cbUseBackupServers", "QPushButton, btnRead", "QRadioButton, rbepw",
        "QComboBox, cbOut1Mode", "DerivedLabel, lbOuts1", "QWidget, tsStatus",
        "QScrollArea, sbStatus", "QWidget, panelStatus", "QGroupBox, gbGsmStatus1",
        "QPlainTextEdit, memoEvents1"};
    // Labels, the edit, the spin edit and the tool button are in the list but not in the trace,
    // because they are listed without being descended into. lbOuts1 is traced because its class is
    // DerivedLabel, not QLabel.
    QCOMPARE(traceLines, lines);

    // A null root gives an empty list rather than a crash.
    LangMan none(nullptr);
    QVERIFY(none.controls().isEmpty());
}

void TestLangMan::lookup_data()
{
    // The rows check exact, case-sensitive keys: capitals, lower case, a trailing blank, a prefix
    // and the empty key all miss. btnLogin is found only in English.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");
    QTest::newRow("btnLogin en") << "en" << "btnLogin" << true << "Login";
    QTest::newRow("btnLogin hu") << "hu" << "btnLogin" << false << QString();
    QTest::newRow("btnLogin ro") << "ro" << "btnLogin" << false << QString();
    QTest::newRow("capitals") << "en" << "TSSETTINGS" << false << QString();
    QTest::newRow("lower case") << "hu" << "tssettings" << false << QString();
    QTest::newRow("trailing blank") << "en" << "tsSettings " << false << QString();
    QTest::newRow("prefix only") << "en" << "tsSetting" << false << QString();
    QTest::newRow("empty key") << "en" << "" << false << QString();
    QTest::newRow("settings hu") << "hu" << "tsSettings" << true << "Beállítások";
    // The "&" mnemonic marker is part of the stored text and comes back unchanged.
    QTest::newRow("write ro") << "ro" << "btnWrite" << true << "Î&nscriere";
    QTest::newRow("offline en") << "en" << "txtReceiverStatusOffline" << true << "Offline";
    // Embedded "\n" come back as stored; both sides are QStrings built from UTF-8 literals, so
    // accented letters compare as characters.
    QTest::newRow("offline hu") << "hu" << "txtReceiverStatusOffline" << true << "Nem\nelérhető";
    QTest::newRow("offline ro") << "ro" << "txtReceiverStatusOffline" << true
                                << "Nu este\ndisponibil";
    QTest::newRow("not configured en") << "en" << "txtReceiverStatusNotConfigured" << true
                                       << "Not\nconfigured";
    QTest::newRow("not configured hu") << "hu" << "txtReceiverStatusNotConfigured" << true
                                       << "Nincs\nbeállítva";
    QTest::newRow("not configured ro") << "ro" << "txtReceiverStatusNotConfigured" << true
                                       << "Nu este\nconfigurat";
    QTest::newRow("interval ro") << "ro" << "lbCIDFreq" << true << "Intervalul\n(ore)";
    QTest::newRow("quotes en") << "en" << "lbSIM1GprsSettings" << true
                               << "SIM \"A\" GPRS settings";
}

void TestLangMan::lookup()
{
    QFETCH(QString, code);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, text);
    // A null root collects nothing, so ApplyLanguage only selects a table and Lookup is tested on
    // its own.
    LangMan man(nullptr);
    man.ApplyLanguage(code);
    const std::optional<QString> result = man.Lookup(key);
    // found is compared first, so a missing row fails the test before the empty optional would be
    // dereferenced.
    QCOMPARE(result.has_value(), found);
    if (found)
        QCOMPARE(*result, text);
}

void TestLangMan::lookupBeforeAnyLanguage()
{
    LangMan man(nullptr);
    // Before the first ApplyLanguage no table is selected: the count is zero and every lookup
    // misses.
    QCOMPARE(man.count(), 0);
    QVERIFY(!man.Lookup(QStringLiteral("tsSettings")).has_value());
}

void TestLangMan::applyLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("language"); // 0 en, 1 hu, 2 ro
    // An empty code means Hungarian and case is ignored ("HU", "Ro"). A leading blank is not
    // trimmed, so " hu" falls back to English like the unknown "de".
    QTest::newRow("empty is hu") << "" << 1;
    QTest::newRow("HU") << "HU" << 1;
    QTest::newRow("Ro") << "Ro" << 2;
    QTest::newRow("de") << "de" << 0;
    QTest::newRow("blank hu") << " hu" << 0;
    QTest::newRow("en") << "en" << 0;
}

void TestLangMan::applyLanguage()
{
    QFETCH(QString, code);
    QFETCH(int, language);
    auto window = makeWindow();
    QWidget* w = window.get();
    LangMan man(w);
    man.ApplyLanguage(code);

    const LangEntry* tables[] = {LangTableEn, LangTableHu, LangTableRo};
    // Expected row counts in the same 0/1/2 order; English has one row more than the others.
    const int counts[] = {249, 248, 248};
    QCOMPARE(man.table(), tables[language]);
    QCOMPARE(man.count(), counts[language]);

    struct Expected
    {
        QString actual;
        QStringList texts; // en, hu, ro
    };
    // Each actual text is read after the switch and checked against texts[language]. edOm1 is
    // compared by its first item only, the part before the first CR LF.
    const QList<Expected> expected = {
        {tabText(w, "tsSettings"), {"Settings", "Beállítások", "Setări"}},
        {tabText(w, "tsStatus"), {"Status", "Státusz", "Stare"}},
        {child<QGroupBox>(w, "gbPower")->title(), {"Power", "Tápellátás", "Alimentare"}},
        {child<QLabel>(w, "lbPowerName")->text(),
         {"Supply voltage:", "Tápfeszültség:", "Tensiune alimentare:"}},
        {child<QCheckBox>(w, "cbUseBackupServers")->text(),
         {"&Use secondary monitoring station", "Másodlagos &távfelügyelet engedélyezése",
          "P&ermitere dispecerat secundar"}},
        {child<QPushButton>(w, "btnRead")->text(), {"&Read", "&Beolvasás", "&Citire"}},
        {child<QRadioButton>(w, "rbepw")->text(), {"&Login", "&Bejelentkezés", "&Autentificare"}},
        {child<QLineEdit>(w, "edOm1")->text().section(QStringLiteral("\r\n"), 0, 0),
         {"follows input 1 status", "1. bemenet állapotának követése",
          "Urmărirea stării intrării 1"}},
        {child<QLabel>(w, "lbOuts2")->text(), {"Output 2", "2. k&imenet", "Ieşire 2"}},
        {child<QLabel>(w, "lbGsmSignal1")->text(), {"GSM signal", "GSM térerő", "Semnal GSM"}},
        {child<QGroupBox>(w, "gbGsmStatus1")->title(), {"GSM status", "GSM státusz", "Stare GSM"}},
    };
    for (const Expected& e : expected)
        QCOMPARE(e.actual, e.texts[language]);

    // The edit holds the whole nine-item list, line ends included.
    QCOMPARE(child<QLineEdit>(w, "edOm1")->text(), man.Lookup(QStringLiteral("edOm1")).value());
    // Nine items, each ended by CR LF, give nine line ends in the edit.
    QCOMPARE(child<QLineEdit>(w, "edOm1")->text().count(QStringLiteral("\r\n")), 9);

    // Left as they were: not walked into, not of a class with an action, or without a row.
    QCOMPARE(child<DerivedLabel>(w, "lbOuts1")->text(), design);
    QCOMPARE(child<QPushButton>(w, "btnSave")->text(), design);
    QCOMPARE(child<QLabel>(w, "lbOutsInEdit")->text(), design);
    QCOMPARE(child<QLabel>(w, "lbOuts4")->text(), design);
    // The spin edit is listed, yet its number must not be replaced by any row.
    QCOMPARE(child<SpinEdit>(w, "seBattLow")->text(), QStringLiteral("12"));
    QCOMPARE(child<QComboBox>(w, "cbOut1Mode")->count(), 2);
    QCOMPARE(child<QComboBox>(w, "cbOut1Mode")->currentIndex(), 1);
    QCOMPARE(child<QPlainTextEdit>(w, "memoEvents1")->toPlainText(), design);
    QCOMPARE(child<QRadioButton>(w, "rbcpw")->text(), design);
    auto* image = child<QLabel>(w, "lbOuts3");
    // QLabel keeps one kind of content and setText clears a pixmap, so a pixmap that is still
    // there together with empty text shows the label was never written.
    QVERIFY(!image->pixmap().isNull());
    QVERIFY(image->text().isEmpty());
}

void TestLangMan::editChangeHandlerRunsOnlyOnRealChange()
{
    auto window = makeWindow();
    auto* modes = child<QLineEdit>(window.get(), "edOm1");
    // The spy is attached before LangMan is built; the first step expecting one change shows that
    // collection itself emits nothing.
    QSignalSpy changes(modes, &QLineEdit::textChanged);
    LangMan man(window.get());

    const struct
    {
        const char* code;
        int changesSoFar;
        const char* firstItem;
    } steps[] = {
        {"en", 1, "follows input 1 status"},
        {"EN", 1, "follows input 1 status"}, // same text again: no change, no handler
        {"ro", 2, "Urmărirea stării intrării 1"},
        {"", 3, "1. bemenet állapotának követése"},
        {"hu", 3, "1. bemenet állapotának követése"},
        {"xx", 4, "follows input 1 status"},
    };
    // Traced: "en" fires once; "EN" gives the same English text, so there is no emission; "ro"
    // fires a second time; "" (Hungarian) a third; "hu" gives the same text again; "xx" falls back
    // to English and fires a fourth time.
    for (const auto& step : steps) {
        man.ApplyLanguage(QString::fromUtf8(step.code));
        QCOMPARE(changes.size(), step.changesSoFar);
        // The last emission carries the text now shown, so a connected handler sees the final
        // list.
        QCOMPARE(changes.last().at(0).toString(), modes->text());
        QCOMPARE(modes->text().section(QStringLiteral("\r\n"), 0, 0),
                 QString::fromUtf8(step.firstItem));
    }
}

void TestLangMan::comboItemsReplacedKeepingSelection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("items");
    const QStringList en = {"follows input 1 status", "follows input 2 status",
                            "follows input 3 status", "follows input 4 status",
                            "follows input 5 status", "follows input 6 status",
                            "On if any input is active", "Indicates battery trouble",
                            "Indicates communication trouble"};
    // Nine items with index 4 selected; the English list also has nine items, so index 4 stays
    // selected.
    QTest::newRow("nine en") << "edOm1" << "en" << 4 << en;
    // No selection stays none; "de" falls back to English.
    QTest::newRow("none selected") << "edOm1" << "de" << -1 << en;
    // A two-line text becomes two items, split at "\n".
    QTest::newRow("two lines hu") << "txtReceiverStatusOnlineAckError" << "hu" << 1
                                  << QStringList{"Kapcsolódva", "(nyugta hiba)"};
    QTest::newRow("one line ro") << "tsSettings" << "ro" << 0 << QStringList{"Setări"};
    // The old selection lies beyond the new list: nothing is selected.
    QTest::newRow("selection gone") << "tsSettings" << "ro" << 5 << QStringList{"Setări"};
}

void TestLangMan::comboItemsReplacedKeepingSelection()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(int, selected);
    QFETCH(QStringList, items);
    QWidget root;
    auto* combo = new QComboBox(&root);
    combo->setObjectName(name);
    // Nine placeholder items, so any index from 0 to 8 can be selected before the switch.
    for (int i = 0; i < 9; ++i)
        combo->addItem(QString::number(i));
    combo->setCurrentIndex(selected);
    // The spy starts after the initial selection, so it counts only emissions caused by the
    // switch.
    QSignalSpy selection(combo, &QComboBox::currentIndexChanged);
    LangMan man(&root);
    man.ApplyLanguage(code);

    QStringList actual;
    for (int i = 0; i < combo->count(); ++i)
        actual << combo->itemText(i);
    QCOMPARE(actual, items);
    // Worked case "selection gone": index 5 against the one-item Romanian list gives 5 < 1 false,
    // so -1 is expected.
    QCOMPARE(combo->currentIndex(), selected < items.size() ? selected : -1);
    // No currentIndexChanged fires at all, not even when the selection drops to -1.
    QCOMPARE(selection.size(), 0);
}

void TestLangMan::controlsDeletedMeanwhileAreSkipped()
{
    auto window = makeWindow();
    LangMan man(window.get());
    // Deleted after collection, so its QPointer is already null when the switch reaches it.
    delete child<QLabel>(window.get(), "lbPowerName");
    // A change handler that removes a control collected after it.
    auto* modes = child<QLineEdit>(window.get(), "edOm1");
    // The lambda runs during the switch when edOm1's text changes, and deletes lbGsmSignal1, which
    // is collected later, before the switch gets to it.
    QObject::connect(modes, &QLineEdit::textChanged, modes,
                     [&] { delete window->findChild<QLabel*>(QStringLiteral("lbGsmSignal1")); });
    man.ApplyLanguage(QStringLiteral("ro"));
    // Controls before and after the deleted ones still receive their Romanian text.
    QCOMPARE(child<QPushButton>(window.get(), "btnRead")->text(), QStringLiteral("&Citire"));
    QCOMPARE(child<QGroupBox>(window.get(), "gbGsmStatus1")->title(), QStringLiteral("Stare GSM"));
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("lbGsmSignal1")));
    // The list keeps its length; exactly the two deleted labels now read "<gone>".
    QCOMPARE(namesOf(man.controls()).count(QStringLiteral("<gone>")), 2);
}

QTEST_MAIN(TestLangMan)
#include "tst_LangMan.moc"
