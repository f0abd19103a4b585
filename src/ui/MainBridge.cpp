// The window as a face of its device session: what the device says reaches the fields and
// lists, the attach and detach and the login cycle reach the window's state, and the login's
// password comes from the password dialog.

#include "Main.h"

#include "ConnHIDCOM.h"
#include "Cp1250.h"
#include "DialogHost.h"
#include "Pwdformc.h"
#include "ui_Main.h"

void TFormMain::connectSession()
{
    connect(&m_session, &DeviceSession::statusRecord, this,
            [this, apply = applyStatusTo(m_statusDescs)](const QByteArray& key,
                                                         const QByteArray& value) {
                apply(key, value);
                historyRecord(key, value);
                emit statusRecordApplied(key);
            });
    connect(&m_session, &DeviceSession::eventLineShown, this,
            [this](int list, const QByteArray& line) {
                (list == 1 ? m_ui->memoEventList1 : m_ui->memoEventList2)
                    ->appendPlainText(fromCp1250(line));
            });
    connect(&m_session, &DeviceSession::eventLineKept, this, &TFormMain::eventLineKept);
    connect(&m_session, &DeviceSession::eventLinesLost, this, &TFormMain::eventLinesLost);
    connect(&m_session, &DeviceSession::linkStateChanged, this, &TFormMain::stateChanged);
    connectDeviceChoice();
    connect(&m_session, &DeviceSession::loginStarted, this,
            [this] { m_password = kDefaultPassword; });
    connect(&m_session, &DeviceSession::loginFinished, this, &TFormMain::loginFinishedFor);
    connect(&m_session, &DeviceSession::progress, this, &TFormMain::showProgress);
    // A link change that had to wait for the exchange in progress is shown once it is over,
    // on the next pass of the event loop, outside any wait.
    connect(&m_session, &DeviceSession::exchangeIdle, this, &TFormMain::postPendingLinkState);

    // Until the window has been shown, so that the first attach is handled inside the connect
    // dialog, after its start-up.
    m_session.holdHandOvers();
    m_session.start();
}

bool TFormMain::isAttached() const { return m_session.linkState() == LinkState::Attached; }

void TFormMain::stateChanged(LinkState linkState)
{
    const QByteArray state = linkState == LinkState::Detached ? kStateDetached : kStateAttached;
    // The attachment is over, and with it its login (the session has ended what waited).
    m_linkAttached = linkState == LinkState::Attached;
    if (linkState == LinkState::Detached) {
        ++m_linkChanges;
        m_loggedIn = false;
    }
    // The update would otherwise run inside that wait.
    if (m_readWriteBusy || exchange().inProgress()) {
        m_pendingLinkState = QString::fromLatin1(state);
        return;
    }
    UpdateWindowState(QString::fromLatin1(state));
}

std::optional<QByteArray> TFormMain::askLoginPassword()
{
    if (shuttingDown())
        return std::nullopt;
    if (USBConnectForm && USBConnectForm->isVisible()) {
        USBConnectForm->hide(); // ends its modal loop
        USBConnectForm->close();
    }
    std::optional<TPwdForm::Answer> answer;
    {
        // One fresh dialog per attempt, so it always starts in login mode with the default
        // password; it is released once it has closed.
        TPwdForm dialog(this);
        m_dialogs->execDialog(&dialog);
        answer = dialog.answer();
    }
    if (shuttingDown())
        return std::nullopt;
    if (answer && !answer->change)
        m_password = answer->password;
    else if (answer)
        changePasswordAsked(answer->oldPassword, answer->newPassword);
    // Closed without OK: the password the window holds (the default of each login cycle).
    return m_password;
}

// A change asked for in the password dialog; the login then goes on with the password the
// device takes now.
void TFormMain::changePasswordAsked(const QByteArray& oldPassword, const QByteArray& newPassword)
{
    const PasswordChange change = ChangePassword(oldPassword, newPassword);
    if (change == PasswordChange::Changed || change == PasswordChange::ChangedUnconfirmed)
        m_loggedIn = true;
    // Unless the device confirmed it, say which password it takes now.
    const char* said = change == PasswordChange::ChangedUnconfirmed ? "txtPasswordChangeUnconfirmed"
                       : change == PasswordChange::Unchanged        ? "txtPasswordUnchanged"
                       : change == PasswordChange::NoAnswer         ? "txtPasswordNoAnswer"
                                                                    : nullptr;
    if (said && !shuttingDown())
        m_dialogs->showMessage(this, QStringLiteral("Pragant"), Lookup(QString::fromLatin1(said)));
    if (m_session.lastJournal() == SessionJournal::Kept::NotKept)
        sayJournalNotKept();
}

// The login cycle of an attachment is over.
void TFormMain::loginFinishedFor(bool accepted)
{
    if (accepted)
        m_ui->PageControl1->setCurrentWidget(m_ui->tsSettings);
    postPendingLinkState();
    if (accepted && !m_readWriteBusy) {
        m_ui->btnRead->setEnabled(true);
        // Only a page that holds a read or an opened file may be written: the empty page
        // would blank the device.
        m_ui->btnWrite->setEnabled(m_settingsLoaded && gatedFieldsValid());
        if (!m_reportChangesPending)
            setSendReportEnabled(true);
    }
    emit loginFinished(accepted);
    // Over for the attachment the window knows of; a detach on its way ends it when it comes.
    m_loggedIn = m_linkAttached;
    updateCompareButtons();
    emit windowStateUpdated(QString::fromLatin1(kStateAttached));
}
