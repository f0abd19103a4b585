// The password dialog (login and change modes, the OK rule, the close box, its texts) and the
// connect dialog (its flag buttons, its closing when the device attaches).

#include "GuiRig.h"
#include "Pwdformc.h"
#include "Usbconnect.h"
#include "fixtures/ViewsSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

namespace {

// Looks a child up by object name anywhere below the dialog; the default QWidget type suits checks
// needing no more, and a wrong name or type yields null.
template<typename T = QWidget>
T* child(const QWidget& dialog, const char* name)
{
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

// Reads a label's text, otherwise a button's, as for the radio buttons; the widget is expected to
// be one of these two kinds.
QString shownText(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    return qobject_cast<const QAbstractButton*>(w)->text();
}

// Runs `script` once, inside the connect dialog's modal loop, as soon as the dialog is up.
class WhileConnectOpen
{
public:
    // A 5 ms repeating timer polls until the window's connect form exists and is visible; timer
    // events still run inside the dialog's modal loop, so the script acts while the dialog is
    // open. The rig is held by reference and must outlive this object, as it does when declared
    // first.
    WhileConnectOpen(GuiRig& rig, std::function<void(TUSBConnectForm&)> script)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &rig, script] {
            TUSBConnectForm* form = rig.window->connectForm();
            if (!form || !form->isVisible())
                return;
            // Stopping before the script keeps a later tick from running it a second time while
            // the script's clicks spin events.
            m_timer.stop();
            script(*form);
            ran = true;
        });
        m_timer.start();
    }
    // Lets the caller tell, after start() returns, whether the connect form was ever seen.
    bool ran = false;

private:
    QTimer m_timer;
};

// Object names whose texts come from the language table and also serve as its keys; the title and
// OK button stay the same in every language and are checked apart.
const char* const kPasswordTextKeys[] = {"rbepw", "rbcpw", "lbLoginpw", "lbpwcorig", "lbpwcnew1",
                                         "lbpwcnew2"};

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each case begins with no language
    // stored.
    void init() { QVERIFY(views::clearLanguageStore()); }

    void freshPasswordDialogLogsInWithEnter();
    void typingReplacesDefaultPassword();
    void newPasswordRule_data();
    void newPasswordRule();
    void emptyingAnEditDisablesOkAgain();
    void closeBoxWritesNothing();
    void passwordTextsFollowLanguage_data();
    void passwordTextsFollowLanguage();
    void closedLoginDialogLogsInWithDefault();
    void changePasswordThenLogIn();
    void changeSendsOldPasswordAsTyped();

    void connectFlagSwitchesLanguage_data();
    void connectFlagSwitchesLanguage();
    void connectDialogBelongsToItsWindow();
    void attachClosesConnectDialog();
};

void TestDialogs::freshPasswordDialogLogsInWithEnter()
{
    // With no device plugged, start() reaches no login, so the one dialog counted is the one
    // askLoginPassword opens.
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    // A stored password other than the default shows that the result comes from the dialog, not
    // from what the window held.
    rig.window->setPassword("1111");
    // The hook runs with the open dialog; a failing QVERIFY inside records the failure and returns
    // from the lambda only.
    rig.dialogs.answerPassword = [](TPwdForm& dialog) {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Password"));
        QVERIFY(child<QRadioButton>(dialog, "rbepw")->isChecked());
        QVERIFY(!child<QRadioButton>(dialog, "rbcpw")->isChecked());
        auto* login = child<QLineEdit>(dialog, "ppassword");
        QCOMPARE(login->text(), QStringLiteral("5827"));
        QCOMPARE(login->echoMode(), QLineEdit::Normal);
        QVERIFY(login->isEnabled());
        QVERIFY(child(dialog, "btPasswAction")->isEnabled());
        for (const char* name : {"gbnewpw", "cpasswordo", "cpasswordn", "cpasswordnp"})
            QVERIFY2(!child(dialog, name)->isEnabled(), name);
        // Focus and the default's selection may arrive after exposure, so the comparison is
        // retried until they do.
        QTRY_COMPARE(dialog.focusWidget(), login);
        QCOMPARE(login->selectedText(), QStringLiteral("5827"));

        // Return presses the default button, which accepts and hides the dialog before keyClick
        // returns, so no wait is needed.
        QTest::keyClick(login, Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
    };
    // The accepted text comes back as bytes and becomes the window's password, replacing 1111.
    QCOMPARE(rig.window->askLoginPassword(), std::optional<QByteArray>("5827"));
    QCOMPARE(rig.dialogs.passwordDialogs, 1);
    QCOMPARE(rig.window->password(), QByteArray("5827"));
}

// The default is selected when the dialog opens, so typing a password replaces it; every
// dialog of a login flow starts that way again.
void TestDialogs::typingReplacesDefaultPassword()
{
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    // Each round opens a new dialog; the second shows it starts from the default again rather than
    // from the previous round's 1234.
    for (const char* typed : {"1234", "0000"}) {
        // typed is captured by value because the hook runs later, inside askLoginPassword; it
        // points at a string literal, so it stays valid.
        rig.dialogs.answerPassword = [typed](TPwdForm& dialog) {
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTRY_COMPARE(dialog.focusWidget(), child(dialog, "ppassword"));
            QWidget* focus = dialog.focusWidget();
            QTest::keyClicks(focus, typed);
            QCOMPARE(child<QLineEdit>(dialog, "ppassword")->text(), QString::fromLatin1(typed));
            QTest::keyClick(focus, Qt::Key_Return);
        };
        QCOMPARE(rig.window->askLoginPassword(), std::optional<QByteArray>(typed));
        QCOMPARE(rig.window->password(), QByteArray(typed));
    }
}

// The rows pin the rule for OK: exactly four characters of any kind, blanks and accented letters
// included, and a confirmation equal to them with letter case counted.
void TestDialogs::newPasswordRule_data()
{
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<bool>("ok");
    QTest::newRow("four digits") << "1234" << "1234" << true;
    QTest::newRow("four letters and signs") << "a#B!" << "a#B!" << true;
    QTest::newRow("accented letters") << QString::fromUtf8("őűăş") << QString::fromUtf8("őűăş") << true;
    QTest::newRow("blanks count") << " 1 2" << " 1 2" << true;
    QTest::newRow("five") << "12345" << "12345" << false;
    QTest::newRow("three") << "123" << "123" << false;
    QTest::newRow("one differs") << "1234" << "1235" << false;
    QTest::newRow("letter case differs") << "abcd" << "abcD" << false;
    QTest::newRow("confirm empty") << "1234" << "" << false;
    QTest::newRow("both empty") << "" << "" << false;
}

void TestDialogs::newPasswordRule()
{
    QFETCH(QString, fresh);
    QFETCH(QString, confirm);
    QFETCH(bool, ok);
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    // The dialog is made directly on the window rather than through the login flow, so it stays
    // open for the checks and needs no hook.
    TPwdForm dialog(rig.window.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Change mode turns OK off until the rule holds and enables the group, its edits and still the
    // login edit.
    views::clickBox(child(dialog, "rbcpw"));
    QVERIFY(child<QRadioButton>(dialog, "rbcpw")->isChecked());
    auto* button = child(dialog, "btPasswAction");
    QVERIFY(!button->isEnabled());
    for (const char* name : {"gbnewpw", "cpasswordo", "cpasswordn", "cpasswordnp", "ppassword"})
        QVERIFY2(child(dialog, name)->isEnabled(), name);

    // The confirmation is typed last first; e.g. 1234 then 1235 leaves OK off.
    views::retype(child(dialog, "cpasswordn"), fresh);
    views::retype(child(dialog, "cpasswordnp"), confirm);
    QCOMPARE(child<QLineEdit>(dialog, "cpasswordnp")->text(), confirm);
    QCOMPARE(button->isEnabled(), ok);
    // The same rule whichever edit is typed last.
    views::retype(child(dialog, "cpasswordn"), QString());
    views::retype(child(dialog, "cpasswordn"), fresh);
    QCOMPARE(button->isEnabled(), ok);
}

void TestDialogs::emptyingAnEditDisablesOkAgain()
{
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    TPwdForm dialog(rig.window.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    views::clickBox(child(dialog, "rbcpw"));
    auto* button = child(dialog, "btPasswAction");
    auto* fresh = child<QLineEdit>(dialog, "cpasswordn");
    auto* confirm = child<QLineEdit>(dialog, "cpasswordnp");

    // 432 is one short of 4321, so OK stays off; the added 1 makes them equal and four long,
    // Backspace breaks that again. OK follows every keystroke, not only a final state.
    QTest::keyClicks(fresh, "4321");
    QTest::keyClicks(confirm, "432");
    QVERIFY(!button->isEnabled());
    QTest::keyClicks(confirm, "1");
    QVERIFY(button->isEnabled());
    QTest::keyClick(confirm, Qt::Key_Backspace);
    QVERIFY(!button->isEnabled());
    QTest::keyClicks(confirm, "1");
    QVERIFY(button->isEnabled());
    // Emptying only the new password turns OK off although the confirmation still holds 4321.
    views::retype(fresh, QString());
    QVERIFY(!button->isEnabled());
}

void TestDialogs::closeBoxWritesNothing()
{
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    // The stored 1111 is what must come back after the close box, not the 9999 typed.
    rig.window->setPassword("1111");
    rig.dialogs.answerPassword = [](TPwdForm& dialog) {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        views::retype(child(dialog, "ppassword"), QStringLiteral("9999"));
        QVERIFY(dialog.close());
        // After the close box the dialog reports no answer, so askLoginPassword hands back the
        // stored password and the window stays logged out.
        QVERIFY(!dialog.answer());
    };
    QCOMPARE(rig.window->askLoginPassword(), std::optional<QByteArray>("1111"));
    QCOMPARE(rig.window->password(), QByteArray("1111"));
    QVERIFY(!rig.window->loggedIn());
}

void TestDialogs::passwordTextsFollowLanguage_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("language");
    QTest::newRow("Romanian") << "sbRO" << "ro";
    QTest::newRow("English") << "sbEN" << "en";
    QTest::newRow("Hungarian") << "sbHU" << "hu";
}

void TestDialogs::passwordTextsFollowLanguage()
{
    QFETCH(QString, button);
    QFETCH(QString, language);
    // Hungarian is reached from English and the others from Hungarian, so each click is a real
    // change of language.
    views::storeLanguage(language == "hu" ? QStringLiteral("en") : QStringLiteral("hu"));
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    QTest::mouseClick(rig.find<QToolButton>(qPrintable(button)), Qt::LeftButton);

    // The dialog is made after the click, so it opens in the language that is now current.
    TPwdForm dialog(rig.window.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (const char* key : kPasswordTextKeys) {
        const QString text = views::tableText(qPrintable(language), key);
        // An empty table entry could match an empty label, so it is rejected before comparing.
        QVERIFY2(!text.isEmpty(), key);
        QCOMPARE(shownText(child(dialog, key)), text);
    }
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Password"));
    QCOMPARE(child<QPushButton>(dialog, "btPasswAction")->text(), QStringLiteral("OK"));
}

void TestDialogs::closedLoginDialogLogsInWithDefault()
{
    // The default setup has the device plugged, so start() runs into the login and the hook
    // answers that dialog.
    GuiRig rig;
    // The hook is set before start() because start() opens the password dialog.
    rig.dialogs.answerPassword = [](TPwdForm& dialog) {
        views::retype(child(dialog, "ppassword"), QStringLiteral("0000"));
        dialog.close(); // the close box
    };
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    QCOMPARE(rig.dialogs.passwordDialogs, 1);
    // Closing the login dialog sends the default 5827 as a P request, not the 0000 typed, and it
    // is the only request logged under 6.
    QCOMPARE(rig.sim->requestLog(6), std::vector<std::string>{"set REM:UPW P,5827"});
    QVERIFY(rig.sim->loggedIn());
}

void TestDialogs::changePasswordThenLogIn()
{
    GuiRig rig;
    // The old password typed is the device's current 5827, so a C request with old and new goes
    // first, then the login with the new one.
    rig.dialogs.answerPassword = [](TPwdForm& dialog) {
        views::clickBox(child(dialog, "rbcpw"));
        QTest::keyClicks(child(dialog, "cpasswordo"), "5827");
        QTest::keyClicks(child(dialog, "cpasswordn"), "4321");
        QTest::keyClicks(child(dialog, "cpasswordnp"), "4321");
        QTest::mouseClick(child(dialog, "btPasswAction"), Qt::LeftButton);
    };
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    QCOMPARE(rig.dialogs.passwordDialogs, 1);
    QCOMPARE(rig.sim->password(), std::string("4321"));
    QCOMPARE(rig.window->password(), QByteArray("4321"));
    const std::vector<std::string> expected = {"set REM:UPW C,5827,4321", "set REM:UPW P,4321"};
    QCOMPARE(rig.sim->requestLog(6), expected);
    QVERIFY(rig.sim->loggedIn());
}

void TestDialogs::changeSendsOldPasswordAsTyped()
{
    GuiRig rig;
    int attempts = 0;
    // The first dialog asks for a change without the old password; every later dialog is answered
    // as a plain login.
    rig.dialogs.answerPassword = [&attempts](TPwdForm& dialog) {
        if (++attempts > 1)
            return answerLogin(dialog); // then the user logs in with the default
        views::clickBox(child(dialog, "rbcpw"));
        QTest::keyClicks(child(dialog, "cpasswordn"), "4321");
        QTest::keyClicks(child(dialog, "cpasswordnp"), "4321");
        QTest::mouseClick(child(dialog, "btPasswAction"), Qt::LeftButton);
    };
    QVERIFY(rig.start());
    // The wait is longer because the attach passes through two dialogs and a refused change.
    QVERIFY(rig.waitAttached(true, 10000));
    const std::vector<std::string> log = rig.sim->requestLog(6);
    QVERIFY(!log.empty());
    // The old password goes out as typed, empty between the two commas, not filled in with the
    // default.
    QCOMPARE(log.front(), std::string("set REM:UPW C,,4321"));
    QCOMPARE(log.back(), std::string("set REM:UPW P,5827"));
    QCOMPARE(rig.dialogs.passwordDialogs, 2);
    QCOMPARE(rig.sim->password(), std::string("5827")); // the device refused the change
}

// stored is null for an empty store, shown the language the dialog opens in, flag the button
// clicked, code the language it switches to. An empty store opens in Hungarian; a stored HU still
// shows Hungarian and stays as stored until the click writes hu.
void TestDialogs::connectFlagSwitchesLanguage_data()
{
    QTest::addColumn<QString>("stored"); // null: nothing stored
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("code");
    QTest::newRow("nothing stored, Romanian") << QString() << "hu" << "SpeedButtonRO" << "ro";
    QTest::newRow("nothing stored, English") << QString() << "hu" << "SpeedButtonEN" << "en";
    QTest::newRow("English, Hungarian") << "en" << "en" << "SpeedButtonHU" << "hu";
    QTest::newRow("same language again") << "HU" << "hu" << "SpeedButtonHU" << "hu";
}

void TestDialogs::connectFlagSwitchesLanguage()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, flag);
    QFETCH(QString, code);
    // init has already emptied the store, so a null row stores nothing.
    if (!stored.isNull())
        views::storeLanguage(stored);
    // With Stay the connect dialog is left open, so the script is what presses OK.
    GuiRig rig(GuiRig::Setup{.plugged = false, .connect = ScriptedDialogs::ConnectAnswer::Stay});
    const char* const labels[] = {"lbReconnectMessage", "lbMess1", "lbMess2"};
    // The script is set up before start() because start() only returns after the connect dialog
    // has closed.
    WhileConnectOpen script(rig, [&](TUSBConnectForm& form) {
        for (const char* label : labels)
            QCOMPARE(child<QLabel>(form, label)->text(), views::tableText(qPrintable(shown), label));
        QCOMPARE(views::storedLanguage().value_or(QStringLiteral("<none>")),
                 stored.isNull() ? QStringLiteral("<none>") : stored);

        // One click relabels the dialog, stores the code and relabels the main window behind it.
        QTest::mouseClick(child(form, qPrintable(flag)), Qt::LeftButton);
        for (const char* label : labels)
            QCOMPARE(child<QLabel>(form, label)->text(), views::tableText(qPrintable(code), label));
        QCOMPARE(views::storedLanguage(), std::optional<QString>(code));
        // The main window behind the dialog has changed too.
        QCOMPARE(rig.find<QLabel>("lbPowerName")->text(),
                 views::tableText(qPrintable(code), "lbPowerName"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Bisora"));
        QCOMPARE(child<QPushButton>(form, "Button1")->text(), QStringLiteral("OK"));
        // OK closes the dialog with the device still unplugged, which is why btnRead stays
        // disabled.
        QTest::mouseClick(child(form, "Button1"), Qt::LeftButton);
    });
    QVERIFY(rig.start());
    QVERIFY(script.ran);
    QCOMPARE(rig.dialogs.connectDialogsClosed, 1);
    QVERIFY(!rig.find("btnRead")->isEnabled());
}

// Each window's connect dialog speaks for that window, also with another window in the
// process (a bench preparing several communicators).
void TestDialogs::connectDialogBelongsToItsWindow()
{
    // Both windows start in Hungarian, so a Romanian text can only come from the clicked form.
    views::storeLanguage(QStringLiteral("hu"));
    GuiRig first(GuiRig::Setup{.plugged = false});
    QVERIFY(first.start());
    GuiRig second(GuiRig::Setup{.plugged = false});
    QVERIFY(second.start());
    TUSBConnectForm firstForm(first.window.get());
    TUSBConnectForm secondForm(second.window.get()); // made later, and still not the first's
    firstForm.show();
    // The click changes only the window that owns the form; the second still shows Hungarian.
    QTest::mouseClick(child(firstForm, "SpeedButtonRO"), Qt::LeftButton);
    QCOMPARE(first.find<QLabel>("lbPowerName")->text(), views::tableText("ro", "lbPowerName"));
    QCOMPARE(second.find<QLabel>("lbPowerName")->text(), views::tableText("hu", "lbPowerName"));
    QCOMPARE(child<QLabel>(firstForm, "lbMess1")->text(), views::tableText("ro", "lbMess1"));
}

void TestDialogs::attachClosesConnectDialog()
{
    GuiRig rig(GuiRig::Setup{.plugged = false, .connect = ScriptedDialogs::ConnectAnswer::Stay});
    bool connectVisibleAtLogin = true;
    // Records whether the connect form was still visible when the password dialog came up.
    rig.dialogs.answerPassword = [&](TPwdForm& dialog) {
        connectVisibleAtLogin = rig.window->connectForm()->isVisible();
        answerLogin(dialog);
    };
    // Plugging the device while the connect dialog is up is what closes it; nothing clicks OK.
    WhileConnectOpen script(rig, [&](TUSBConnectForm&) { rig.sim->plug(); });
    QVERIFY(rig.start());
    QVERIFY(script.ran);
    QVERIFY(rig.waitAttached(true));
    QCOMPARE(rig.dialogs.connectDialogsClosed, 1);
    QCOMPARE(rig.dialogs.passwordDialogs, 1);
    // The connect dialog was hidden before the login began, so the two dialogs never show
    // together.
    QVERIFY(!connectVisibleAtLogin);
    QVERIFY(!rig.window->connectForm()->isVisible());
    QVERIFY(rig.sim->loggedIn());
}

PRAGANT_VIEWS_TEST_MAIN(TestDialogs)
#include "tst_Dialogs.moc"
