// Keyboard and screen reader: every control that takes focus has a name for assistive
// technology on both pages in each language, and a field's name says its caption and row
// ("Primary 1A IP address").

#include "CompareDialog.h"
#include "GuiRig.h"
#include "Pwdformc.h"
#include "Usbconnect.h"
#include "fixtures/ViewsSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// For widgets other than combo boxes the name comes from Qt's accessibility interface, trimmed, so
// a name of only spaces counts as missing. A widget with no interface also gives an empty string,
// which nameless then reports.
QString accessibleName(QWidget* w)
{
    // On Unix Qt reports a combo box's current text as its name and leaves the caption to the
    // label relation; its own name is then the one it was given.
    if (qobject_cast<QComboBox*>(w))
        return w->accessibleName();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

// Focusable controls of the window that a user can reach (shown, enabled or not) with no name.
QStringList nameless(QWidget* window)
{
    QStringList missing;
    // findChildren searches recursively, so controls inside group boxes, scroll areas and tab
    // pages are all checked.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Skipped: widgets without the Tab bit in their focus policy, widgets that hand focus to a
        // proxy (the proxy is checked in their place), and widgets hidden relative to the window,
        // such as those on the tab page not currently shown.
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isVisibleTo(window))
            continue;
        // Qt names its own helper widgets with a qt_ prefix; no caption of the application's
        // applies to them.
        if (w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Each entry reads as object name and class, for example "edPIN1 (QLineEdit)", so a
        // failure message points at the control.
        if (accessibleName(w).isEmpty())
            missing << QStringLiteral("%1 (%2)").arg(
                w->objectName(), QLatin1StringView(w->metaObject()->className()));
    }
    return missing;
}

} // namespace

// One window per row, started unplugged. init runs before every test function and every data row,
// so a language stored by one row never carries into the next.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(views::clearLanguageStore()); }
    void everyFocusableControlHasAName_data();
    void everyFocusableControlHasAName();
    void fieldNamesSayCaptionAndRow_data();
    void fieldNamesSayCaptionAndRow();
    void dialogControlsHaveNames_data();
    void dialogControlsHaveNames();
    void compareDialogKeys_data();
    void compareDialogKeys();
    void tabOrderFollowsThePage();
    void loginDialogKeys_data();
    void loginDialogKeys();
};

void TestAccessibility::everyFocusableControlHasAName_data()
{
    QTest::addColumn<QString>("language");
    for (const char* code : {"en", "hu", "ro"})
        QTest::newRow(code) << QString::fromLatin1(code);
}

void TestAccessibility::everyFocusableControlHasAName()
{
    QFETCH(QString, language);
    views::storeLanguage(language);
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    auto* tabs = rig.find<QTabWidget>("PageControl1");
    // Each page is made current in turn because nameless only counts controls visible to the
    // window, so one pass sees one page.
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        const QStringList missing = nameless(rig.window.get());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }
}

void TestAccessibility::fieldNamesSayCaptionAndRow_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    QTest::newRow("en IP 1A") << "en"
                              << "edSIM1IP1"
                              << "Primary 1A IP address";
    QTest::newRow("en account 4B") << "en"
                                   << "edSIM2AccountID4"
                                   << "Secondary 4B Account ID";
    QTest::newRow("hu IP 1A") << "hu"
                              << "edSIM1IP1"
                              << "Elsődleges 1A IP cím";
    QTest::newRow("ro port 2B") << "ro"
                                << "edSIM2Port2"
                                << "Primar 2B Port";
    QTest::newRow("en protocol 1A") << "en"
                                    << "cbIn1ARemType"
                                    << "Primary 1A Protocol";
    QTest::newRow("en PIN") << "en"
                            << "edPIN1"
                            << "PIN";
    QTest::newRow("en pair flag") << "en"
                                  << "cbIN1MS2"
                                  << "IN1 Receiver pairs 2AB";
    QTest::newRow("hu interval") << "hu"
                                 << "udTestReportFreq"
                                 << "Tesztjelentés Gyakoriság (óra)";
    QTest::newRow("ro output mode") << "ro"
                                    << "ComboBox2"
                                    << "Ieşire 2";
}

void TestAccessibility::fieldNamesSayCaptionAndRow()
{
    QFETCH(QString, language);
    QFETCH(QString, field);
    QFETCH(QString, name);
    views::storeLanguage(language);
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    // The expected name is compared exactly, so any stray caption text such as a colon or a
    // mnemonic ampersand would fail the row.
    QCOMPARE(accessibleName(rig.find(qPrintable(field))), name);
}

void TestAccessibility::dialogControlsHaveNames_data()
{
    QTest::addColumn<QString>("language");
    for (const char* code : {"en", "hu", "ro"})
        QTest::newRow(code) << QString::fromLatin1(code);
}

// The password and connect dialogs, in both of the password dialog's modes.
void TestAccessibility::dialogControlsHaveNames()
{
    QFETCH(QString, language);
    views::storeLanguage(language);
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    TPwdForm password(rig.window.get());
    password.show();
    QVERIFY(QTest::qWaitForWindowExposed(&password));
    QCOMPARE(nameless(&password), QStringList());
    // Clicking rbcpw switches the dialog to its other mode, and the check runs again because
    // visibility decides which controls it counts.
    password.findChild<QAbstractButton*>(QStringLiteral("rbcpw"))->click();
    QCOMPARE(nameless(&password), QStringList());
    // The expected name is the table caption with colons and mnemonic ampersands dropped and
    // trimmed, for example "&Name:" becomes "Name".
    QCOMPARE(accessibleName(password.findChild<QWidget*>(QStringLiteral("cpasswordn"))),
             views::tableText(qPrintable(language), "lbpwcnew1").remove(u':').remove(u'&').trimmed());

    TUSBConnectForm connectForm(rig.window.get());
    connectForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&connectForm));
    QCOMPARE(nameless(&connectForm), QStringList());
}

void TestAccessibility::compareDialogKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("rowSelected");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    QTest::newRow("Enter") << int(Qt::Key_Return) << false;
    QTest::newRow("Enter, a row selected") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter, a row selected") << int(Qt::Key_Enter) << true;
}

// Escape and Enter close the compare view; neither writes the differences or takes the
// device's texts, whatever is selected.
void TestAccessibility::compareDialogKeys()
{
    QFETCH(int, key);
    QFETCH(bool, rowSelected);
    const QList<CompareDialog::Row> rows = {{"Primary 1A IP address", "10.0.0.1", "10.0.0.2"},
                                            {"IN1 Name", "Door", "Gate"}};
    // The text lookup returns each key unchanged, so the dialog needs no translation table here.
    CompareDialog dialog(
        rows, [](const char* key) { return QString::fromLatin1(key); }, true, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // With a row selected and the table focused, the key reaches the table first; the rows show
    // that it still only closes.
    if (rowSelected) {
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("tblDifferences"));
        table->selectRow(1);
        table->setFocus();
    }
    QCOMPARE(nameless(&dialog), QStringList());
    // The key goes to whatever holds focus, or to the dialog itself if nothing does.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog,
                    Qt::Key(key));
    // QTRY_VERIFY keeps processing events until the dialog is hidden or its timeout runs out.
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(int(dialog.choice()), int(CompareDialog::Choice::Close));
}

// Tab goes through the settings page as it is read: row by row, left to right within a row,
// each box before the next; every field of the page is met once.
void TestAccessibility::tabOrderFollowsThePage()
{
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    rig.window->resize(864, 752);
    QWidget* page = rig.find("sbSettingsContents");
    QVERIFY(page);
    QList<QWidget*> fields;
    for (QWidget* w : page->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisibleTo(page))
            fields << w;
    // Guards against a vacuous pass: a page that yields few or no fields would otherwise leave
    // nothing to order.
    QVERIFY(fields.size() > 100);

    QStringList order, wrong;
    // Walks back along the circular focus chain while the predecessor is still a page field, to
    // reach the start of the page's run. Stopping at fields.first() keeps the walk from circling
    // forever.
    QWidget* w = fields.first();
    while (fields.contains(w->previousInFocusChain()) &&
           w->previousInFocusChain() != fields.first())
        w = w->previousInFocusChain();
    QPoint last(-1, -1);
    QWidget* previous = nullptr;
    // The chain is circular and passes through widgets outside the page, so the walk is capped at
    // four times the field count. Fields met again after a wrap are skipped, so they add nothing
    // to the order.
    for (int seen = 0; seen < 4 * fields.size(); ++seen, w = w->nextInFocusChain()) {
        if (!fields.contains(w) || order.contains(w->objectName()))
            continue;
        order << w->objectName();
        // Each field is located by its left edge at half its height, in page coordinates, so
        // fields of different heights in one row compare alike.
        const QPoint at = w->mapTo(page, QPoint(0, w->height() / 2));
        // Same row: to the right. A later row: lower. The next box beside: to the right.
        const bool sameRow = qAbs(at.y() - last.y()) < w->height() / 2 + 2;
        // Entering a different parent that lies further right is allowed even when it is higher,
        // since the next box's first field may sit above the last field of the box before it.
        const bool boxBeside =
            previous && w->parentWidget() != previous->parentWidget() && at.x() > last.x();
        // A step is wrong if, in the same row, it does not move right, or if, between rows, it
        // moves up. For example, from (300,40) to (100,40) is flagged.
        if (previous && !boxBeside && (sameRow ? at.x() <= last.x() : at.y() < last.y()))
            wrong << previous->objectName() + " -> " + w->objectName();
        last = at;
        previous = w;
    }
    // Equal counts mean every field was reached; a field left out of the chain makes order
    // shorter.
    QCOMPARE(order.size(), fields.size());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
}

void TestAccessibility::loginDialogKeys_data()
{
    QTest::addColumn<bool>("password"); // else the connect dialog
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("password Enter") << true << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("password Escape") << true << int(Qt::Key_Escape) << int(QDialog::Rejected);
    QTest::newRow("connect Enter") << false << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("connect Escape") << false << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

// Enter takes the dialog's default, Escape leaves it, from where the focus is when it opens.
void TestAccessibility::loginDialogKeys()
{
    QFETCH(bool, password);
    QFETCH(int, key);
    QFETCH(int, result);
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    std::unique_ptr<QDialog> dialog;
    if (password)
        dialog = std::make_unique<TPwdForm>(rig.window.get());
    else
        dialog = std::make_unique<TUSBConnectForm>(rig.window.get());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // The dialog is activated so the key lands in it. Focus falls back to the dialog when no child
    // holds focus.
    dialog->activateWindow();
    QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog.get();
    QTest::keyClick(focus, Qt::Key(key));
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), result);
}

// QTEST_MAIN creates the application object and runs every private slot, each _data slot feeding
// its test's rows.
QTEST_MAIN(TestAccessibility)
#include "tst_Accessibility.moc"
