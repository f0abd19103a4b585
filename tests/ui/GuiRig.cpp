#include "GuiRig.h"

#include "Cp1250.h"
#include "FieldCodec.h"
#include "Pwdformc.h"
#include "SimHidPlatform.h"
#include "Usbconnect.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// ScriptedDialogs stands in for the window's message and file dialogs: it records each message and
// error, and returns the paths the test set beforehand.
void ScriptedDialogs::showMessage(QWidget*, const QString& caption, const QString& text)
{
    messages.append({caption, text});
}

void ScriptedDialogs::showError(QWidget*, const QString& text) { errors.append(text); }

QString ScriptedDialogs::getSaveFileName(QWidget*, const QString&) { return savePath; }
QString ScriptedDialogs::getOpenFileName(QWidget*, const QString&) { return openPath; }

// Each modal dialog gets its answer from a zero-delay timer. The timer fires inside exec's own
// event loop, and it is tied to the dialog, so it does not run if the dialog is destroyed first.
void ScriptedDialogs::execDialog(QDialog* dialog)
{
    // The answer is given from inside the dialog's own modal loop, as a user would.
    if (auto* pwd = qobject_cast<TPwdForm*>(dialog)) {
        ++passwordDialogs;
        QTimer::singleShot(0, pwd, [this, pwd] {
            // A test-supplied password handler wins; otherwise answerLogin is called with its
            // default password argument.
            if (answerPassword)
                answerPassword(*pwd);
            else
                answerLogin(*pwd);
        });
    } else if (qobject_cast<TUSBConnectForm*>(dialog)) {
        ++connectDialogs;
        // Only the Ok answer schedules a click on the connect button; with any other answer no
        // click is scheduled.
        if (connectAnswer == ConnectAnswer::Ok)
            QTimer::singleShot(0, dialog, [dialog] {
                dialog->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
            });
    } else {
        ++otherDialogs;
        QTimer::singleShot(0, dialog, [this, dialog] {
            if (answerOther)
                answerOther(*dialog);
            // Rejecting a dialog still open after the handler makes exec return, so the test never
            // hangs on an unanswered dialog.
            if (dialog->isVisible())
                dialog->reject();
        });
    }
    dialog->exec();
    // Counted only after exec returns; start() waits on this counter.
    if (qobject_cast<TUSBConnectForm*>(dialog))
        ++connectDialogsClosed;
}

void answerLogin(TPwdForm& dialog, const QString& password)
{
    // A null password leaves the field's text as it was, while an empty but non-null one clears
    // it.
    if (!password.isNull())
        dialog.findChild<QLineEdit*>(QStringLiteral("ppassword"))->setText(password);
    dialog.findChild<QPushButton*>(QStringLiteral("btPasswAction"))->click();
}

SimOptions GuiRig::quietSim()
{
    SimOptions o;
    o.liveStatus = false;
    o.timing.reportInterval = std::chrono::microseconds(0);
    o.timing.thinkTime = std::chrono::microseconds(0);
    return o;
}

ExchangeTiming GuiRig::fastTiming()
{
    ExchangeTiming t;
    t.replyTimeout = 150;
    t.pollInterval = 10;
    return t;
}

GuiRig::GuiRig() : GuiRig(Setup{}) {}

// The first device is both sim and sims[0]; it is unplugged before the window exists, so the
// window starts without it.
GuiRig::GuiRig(Setup setup) : sim(std::make_shared<SimDevice>(setup.sim))
{
    if (!setup.plugged)
        sim->unplug();
    sims.push_back(sim);
    for (int i = 1; i < setup.devices; ++i) {
        SimOptions options = setup.sim;
        // Extra devices are numbered from 2: three devices give SIM0002 and SIM0003 after the
        // first.
        options.serial = "SIM000" + std::to_string(i + 1);
        sims.push_back(std::make_shared<SimDevice>(options));
    }
    // Set before the window is built, so the answer is in place for any connect dialog the window
    // opens.
    dialogs.connectAnswer = setup.connect;
    window = std::make_unique<TFormMain>(TFormMain::Options{makeSimPlatform(sims),
                                                            &dialogs,
                                                            setup.timing,
                                                            std::move(setup.clock),
                                                            setup.watchIntervalMs,
                                                            setup.desktop,
                                                            {},
                                                            setup.journalPath,
                                                            QStringLiteral("sim")});
}

GuiRig::~GuiRig()
{
    // Closing and resetting here destroys the window before the dialogs and devices it points at.
    if (window)
        window->close();
    window.reset();
}

bool GuiRig::start()
{
    window->show();
    // Shows the window and spins the event loop for up to 5000 ms until a connect dialog has
    // closed.
    return QTest::qWaitFor([this] { return dialogs.connectDialogsClosed > 0; }, 5000);
}

bool GuiRig::waitAttached(bool attached, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // Waiting for false therefore needs the window detached, logged out and settled as
            // well.
            return window->isAttached() == attached && window->loggedIn() == attached &&
                   !window->linkChangePending();
        },
        timeoutMs);
}

QString GuiRig::text(const char* field) const { return fromCp1250(GetControlValue(find(field))); }

void GuiRig::click(const char* button) const { find<QAbstractButton>(button)->click(); }
