// The window with several communicators present: it asks which one, attaches to the one
// chosen and to no other, remembers it for the next start, and names it in its title.
#include "DeviceChooser.h"
#include "GuiRig.h"
#include "LanguageSetting.h"

#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// The chooser's answer: the row, or Cancel (-1); it also keeps what the chooser offered.
struct ChooserScript
{
    int row = 0;
    int asked = 0;
    QStringList serials = {};   // as listed
    QString selectedFirst = {}; // the serial selected when it opened
    QString title = {};

    void answer(QDialog& dialog)
    {
        auto* chooser = qobject_cast<DeviceChooser*>(&dialog);
        if (!chooser)
            return;
        ++asked;
        serials.clear();
        auto* list = chooser->findChild<QTreeWidget*>(QStringLiteral("twDevices"));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            serials.append(list->topLevelItem(i)->text(0));
        selectedFirst =
            chooser->selected() ? QString::fromStdString(chooser->selected()->serial) : QString();
        title = chooser->windowTitle();
        if (row < 0) {
            chooser->findChild<QPushButton*>(QStringLiteral("btnCancelDevice"))->click();
            return;
        }
        chooser->selectRow(row);
        chooser->findChild<QPushButton*>(QStringLiteral("btnConnectDevice"))->click();
    }
};

quint64 reportsIn(const std::shared_ptr<SimDevice>& sim)
{
    return sim->counters().reportsIn;
}

} // namespace

class TestDeviceChooser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void asksAndAttachesToTheOneChosen_data();
    void asksAndAttachesToTheOneChosen();
    void remembersTheChoiceForTheNextStart();
    void cancelAttachesToNone();
    void oneLeftIsTakenWhileAsking();
    void oneDeviceIsNotAsked();

private:
    QTemporaryDir m_store;
};

void TestDeviceChooser::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_store.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_store.path());
}

void TestDeviceChooser::init()
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VEKT"),
                    QStringLiteral("Bisora/Pragant"));
    store.clear();
    store.sync();
}

void TestDeviceChooser::asksAndAttachesToTheOneChosen_data()
{
    QTest::addColumn<bool>("connectDialogStays");
    QTest::newRow("instead of the connect dialog") << true;
    QTest::newRow("after the connect dialog") << false;
}

void TestDeviceChooser::asksAndAttachesToTheOneChosen()
{
    QFETCH(bool, connectDialogStays);
    GuiRig rig(GuiRig::Setup{.connect = connectDialogStays ? ScriptedDialogs::ConnectAnswer::Stay
                                                           : ScriptedDialogs::ConnectAnswer::Ok,
                             .devices = 2});
    ChooserScript script{.row = 1};
    rig.dialogs.answerOther = [&](QDialog& d) { script.answer(d); };
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    QCOMPARE(script.asked, 1);
    QCOMPARE(script.serials, (QStringList{"SIM0001", "SIM0002"}));
    QCOMPARE(script.selectedFirst, QStringLiteral("SIM0001")); // nothing remembered yet
    QCOMPARE(script.title, QStringLiteral("Válassza ki a kommunikátort"));
    // The chosen one, and nothing at all to the other.
    QVERIFY(rig.window->session().attachedDevice());
    QCOMPARE(rig.window->session().attachedDevice()->serial, std::string("SIM0002"));
    QCOMPARE(reportsIn(rig.sims[0]), quint64(0));
    QVERIFY(rig.sims[1]->loggedIn());
    QCOMPARE(rig.window->windowTitle(),
             QStringLiteral("Bisora Pragant v1.22 \u2013 SIM0002, port sim-1"));
    QCOMPARE(readRememberedDevice(), QStringLiteral("serial=SIM0002"));

    // Unplugged: the title no longer names it, and the window asks nothing while only one
    // device is present; it takes that one, as with a single device.
    rig.sims[1]->unplug();
    QVERIFY(QTest::qWaitFor([&] {
        const auto& attached = rig.window->session().attachedDevice();
        return attached && attached->serial == "SIM0001";
    }));
    QVERIFY(rig.waitAttached(true));
    QCOMPARE(script.asked, 1);
    QVERIFY(rig.window->windowTitle().endsWith(QStringLiteral("SIM0001, port sim-0")));
}

void TestDeviceChooser::remembersTheChoiceForTheNextStart()
{
    QVERIFY(writeRememberedDevice(QStringLiteral("serial=SIM0002")));
    GuiRig rig(GuiRig::Setup{.devices = 3});
    ChooserScript script{.row = 2};
    rig.dialogs.answerOther = [&](QDialog& d) { script.answer(d); };
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    // Asked all the same (never on its own to one of several), the remembered one selected.
    QCOMPARE(script.asked, 1);
    QCOMPARE(script.selectedFirst, QStringLiteral("SIM0002"));
    QCOMPARE(rig.window->session().attachedDevice()->serial, std::string("SIM0003"));
    QCOMPARE(readRememberedDevice(), QStringLiteral("serial=SIM0003"));

    // A device without a serial number is remembered by its port.
    SimOptions bare = GuiRig::quietSim();
    bare.serial.clear();
    GuiRig::Setup setup{.devices = 2};
    setup.sim = bare;
    GuiRig noSerial(setup);
    ChooserScript first{.row = 0};
    noSerial.dialogs.answerOther = [&](QDialog& d) { first.answer(d); };
    QVERIFY(noSerial.start());
    QVERIFY(noSerial.waitAttached(true));
    QCOMPARE(first.serials.first(), QStringLiteral("(nincs)"));
    QCOMPARE(readRememberedDevice(), QStringLiteral("port=sim-0"));
}

void TestDeviceChooser::cancelAttachesToNone()
{
    GuiRig rig(GuiRig::Setup{.devices = 2});
    ChooserScript script{.row = -1};
    rig.dialogs.answerOther = [&](QDialog& d) { script.answer(d); };
    QVERIFY(rig.start());
    QVERIFY(QTest::qWaitFor([&] { return script.asked == 1 && !rig.window->deviceChooser(); }));
    QTest::qWait(200);
    QVERIFY(!rig.window->isAttached());
    QCOMPARE(reportsIn(rig.sims[0]), quint64(0));
    QCOMPARE(reportsIn(rig.sims[1]), quint64(0));
    QCOMPARE(readRememberedDevice(), QString());
    // Not asked again on its own; a click on the USB picture asks.
    QTest::qWait(100);
    QCOMPARE(script.asked, 1);
    script.row = 1;
    QTest::mouseClick(rig.find("panelUSB"), Qt::LeftButton);
    QVERIFY(rig.waitAttached(true));
    QCOMPARE(script.asked, 2);
    QCOMPARE(rig.window->session().attachedDevice()->serial, std::string("SIM0002"));
    QCOMPARE(reportsIn(rig.sims[0]), quint64(0));
    // While attached, a click asks nothing.
    QTest::mouseClick(rig.find("panelUSB"), Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(script.asked, 2);
}

void TestDeviceChooser::oneLeftIsTakenWhileAsking()
{
    GuiRig rig(GuiRig::Setup{.devices = 2});
    bool unplugged = false;
    rig.dialogs.answerOther = [&](QDialog& d) {
        if (!qobject_cast<DeviceChooser*>(&d))
            return;
        // The installer pulls one out instead of choosing: the chooser goes, the other stays.
        rig.sims[0]->unplug();
        unplugged = true;
        QVERIFY(QTest::qWaitFor([&] { return !d.isVisible(); }, 5000));
    };
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    QVERIFY(unplugged);
    QCOMPARE(rig.window->session().attachedDevice()->serial, std::string("SIM0002"));
    QCOMPARE(reportsIn(rig.sims[0]), quint64(0));
    QCOMPARE(readRememberedDevice(), QString()); // nothing was chosen
}

void TestDeviceChooser::oneDeviceIsNotAsked()
{
    GuiRig rig;
    int asked = 0;
    rig.dialogs.answerOther = [&](QDialog& d) {
        asked += qobject_cast<DeviceChooser*>(&d) ? 1 : 0;
    };
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    QCOMPARE(asked, 0);
    QCOMPARE(rig.window->windowTitle(),
             QStringLiteral("Bisora Pragant v1.22 \u2013 SIM0001, port sim-0"));
}

QTEST_MAIN(TestDeviceChooser)
#include "tst_DeviceChooser.moc"
