// The two dialogs' designs: controls, start states, sizes and the design (Hungarian) texts.

#include "ui_Pwdformc.h"
#include "ui_Usbconnect.h"

#include <QtTest>

// Builds each generated Ui class on a bare QDialog with none of the dialog classes' own code, so
// every value compared is the design's start state.
class TestDialogDesign : public QObject
{
    Q_OBJECT

private slots:
    // QStandardPaths test mode points the standard locations at test-only directories, so nothing
    // the run writes reaches the user's real settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void passwordDialog();
    void passwordFocusStartsInPassword();
    void connectDialog();
};

void TestDialogDesign::passwordDialog()
{
    QDialog dialog;
    Ui::TPwdForm ui;
    ui.setupUi(&dialog);
    QCOMPARE(dialog.objectName(), QString("TPwdForm"));
    QCOMPARE(dialog.windowTitle(), QString("Password"));
    QCOMPARE(dialog.size(), QSize(440, 383));

    QVERIFY(ui.rbepw->isChecked());
    QVERIFY(!ui.rbcpw->isChecked());
    QCOMPARE(ui.rbepw->parentWidget(), ui.rbcpw->parentWidget()); // one exclusive pair
    QCOMPARE(ui.ppassword->text(), QString("5827"));
    QCOMPARE(ui.ppassword->maximumWidth(), 158);
    QCOMPARE(ui.ppassword->echoMode(), QLineEdit::Normal);
    QVERIFY(ui.ppassword->isEnabled());
    QCOMPARE(ui.lbLoginpw->parentWidget(), ui.ppassword->parentWidget());
    // The login edit sits outside the new-password group, so the group being disabled in the
    // design leaves the login edit usable.
    QVERIFY(ui.ppassword->parentWidget() != ui.gbnewpw);

    QVERIFY(!ui.gbnewpw->isEnabled());
    // All three change edits are children of gbnewpw, so they share its disabled start and are
    // enabled together when the group is.
    for (QLineEdit* e : {ui.cpasswordo, ui.cpasswordn, ui.cpasswordnp}) {
        QCOMPARE(e->parentWidget(), ui.gbnewpw);
        QVERIFY(!e->isEnabled());
        QCOMPARE(e->echoMode(), QLineEdit::Normal);
    }
    // Being the default button lets Enter pressed in any edit of the dialog press OK.
    QVERIFY(ui.btPasswAction->isDefault());
    QVERIFY(ui.btPasswAction->isEnabled());
    QCOMPARE(ui.btPasswAction->text(), QString("OK"));
    QCOMPARE(ui.btPasswAction->minimumSize(), QSize(407, 41));

    const QList<QPair<QWidget*, QString>> texts = {
        {ui.rbepw, "Bejelentkezés"}, {ui.rbcpw, "Jelszó megváltoztatása"}, {ui.lbLoginpw, "Jelszó:"},
        {ui.lbpwcorig, "Eredeti jelszó:"}, {ui.lbpwcnew1, "Új jelszó:"}, {ui.lbpwcnew2, "Új jelszó megerősítés:"}};
    // Labels are read as QLabel and everything else as QAbstractButton, which covers the two radio
    // buttons in the table.
    for (const auto& [w, text] : texts) {
        const QString shown = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                       : qobject_cast<QAbstractButton*>(w)->text();
        QCOMPARE(shown, text);
    }
    // Only the four labels are checked for the bold 10-point font; the radio buttons are not.
    for (QLabel* lb : {ui.lbLoginpw, ui.lbpwcorig, ui.lbpwcnew1, ui.lbpwcnew2}) {
        QVERIFY(lb->font().bold());
        QCOMPARE(lb->font().pointSize(), 10);
    }
}

void TestDialogDesign::passwordFocusStartsInPassword()
{
    QDialog dialog;
    Ui::TPwdForm ui;
    ui.setupUi(&dialog);
    // Focus is only settled once the window is active, so this waits for activation rather than
    // exposure; the design must give ppassword the first focus.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), ui.ppassword);
}

void TestDialogDesign::connectDialog()
{
    QDialog dialog;
    Ui::TUSBConnectForm ui;
    ui.setupUi(&dialog);
    QCOMPARE(dialog.objectName(), QString("TUSBConnectForm"));
    QCOMPARE(dialog.windowTitle(), QString("Bisora"));
    // Equal minimum and maximum sizes fix the connect dialog at 607 by 224 so it cannot be
    // resized.
    QCOMPARE(dialog.minimumSize(), QSize(607, 224));
    QCOMPARE(dialog.maximumSize(), QSize(607, 224));

    QCOMPARE(ui.lbReconnectMessage->text(), QString("Csatlakoztassa a készüléket!"));
    QCOMPARE(ui.lbReconnectMessage->font().pointSize(), 12);
    QCOMPARE(ui.lbMess1->font().pointSize(), 10);
    QCOMPARE(ui.lbMess2->font().pointSize(), 10);
    // Only the start of one message and the end of the other are compared, which leaves the rest
    // of each free to change.
    QVERIFY(ui.lbMess1->text().startsWith("Ha már csatlakoztatva van"));
    QVERIFY(ui.lbMess2->text().endsWith("kattintson az OK gombra!"));
    QCOMPARE(ui.Button1->text(), QString("OK"));

    // Button1's size and the flags' places are final only after layout, which runs once the dialog
    // is shown and exposed.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(ui.Button1->size(), QSize(567, 41));
    QCOMPARE(ui.Panel4->frameShadow(), QFrame::Sunken);
    // The flags sit left to right EN, HU, RO in the panel at the bottom right.
    const QList<QToolButton*> flags = {ui.SpeedButtonEN, ui.SpeedButtonHU, ui.SpeedButtonRO};
    // Each flag must be a child of Panel4 with an icon, and from the second on must lie right of
    // the one before, e.g. at i = 1 EN's x is compared with HU's.
    for (int i = 0; i < flags.size(); ++i) {
        QCOMPARE(flags[i]->parentWidget(), ui.Panel4);
        QCOMPARE(flags[i]->size(), QSize(23, 20));
        QVERIFY(!flags[i]->icon().isNull());
        if (i > 0)
            QVERIFY(flags[i - 1]->x() < flags[i]->x());
    }
    // Panel4 must reach within 12 pixels of the dialog's right edge and 6 of its bottom, which
    // holds it in the bottom-right corner.
    const QRect panel = ui.Panel4->geometry();
    QVERIFY(panel.right() >= dialog.width() - 12);
    QVERIFY(panel.bottom() >= dialog.height() - 6);
    // Both messages are readable in full: wrapped rather than cut.
    for (QLabel* lb : {ui.lbMess1, ui.lbMess2})
        QVERIFY(lb->height() >= lb->heightForWidth(lb->width()));
}

// QTEST_MAIN builds a full QApplication, which widgets, windows and focus need.
QTEST_MAIN(TestDialogDesign)
#include "tst_DialogDesign.moc"
