// Window state, the device commands and the runs over the whole configuration.

#include "Main.h"

#include "ConnHIDCOM.h"
#include "DialogHost.h"
#include "FieldColour.h"
#include "Pwdformc.h"
#include "SettingsFields.h"
#include "SettingsPage.h"
#include "Usbconnect.h"
#include "ui_Main.h"

#include <QShortcut>
#include <QTimer>

#include <utility>

namespace {
const QString kIniFilter = QStringLiteral("ini files (*.ini)");
constexpr int kLoginAttempts = 5;
} // namespace

// Judged on the texts, as scripts judge a file; the colours only show it.
QStringList TFormMain::invalidGatedFields() const
{
    return ::invalidGatedFields(pageImage());
}

bool TFormMain::gatedFieldsValid() const { return invalidGatedFields().isEmpty(); }

void TFormMain::UpdateWindowState(const QString& reason)
{
    const bool attached = isAttached();
    const bool readable = attached && !m_readWriteBusy;
    m_ui->btnRead->setEnabled(readable);
    m_ui->btnWrite->setEnabled(m_settingsLoaded && readable && gatedFieldsValid());
    if (m_ui->btnWrite->isEnabled() && !m_reportChangesPending)
        setSendReportEnabled(true);

    if (attached)
        RequestStatus();
    else
        resetStatusPage();

    m_ui->imgOK->setVisible(attached);
    m_ui->imgError->setVisible(!attached);
    showAttachedDevice();

    updateCompareButtons();
    emit windowStateUpdated(reason);
}

void TFormMain::resetStatusPage()
{
    const Ui::TFormMain& u = *m_ui;
    for (QLabel* value : {u.lbVerTypeValue, u.lbHwVerValue, u.lbFwVerValue, u.lbStDTValue,
                          u.lbStUptimeValue, u.lbGsmSignal1Value, u.lbGsmProvider1Value,
                          u.lbGsmUptime1Value, u.lbGprsIp1Value, u.lbGprsUptime1Value,
                          u.lbGsmSignal2Value, u.lbGsmProvider2Value, u.lbGsmUptime2Value,
                          u.lbGprsIp2Value, u.lbGprsUptime2Value})
        value->setText(QStringLiteral("-"));
    u.memoEventList1->clear();
    u.memoEventList2->clear();
    u.pbGsmSignal1->setValue(0);
    u.pbGsmSignal2->setValue(0);
    for (QLineEdit* in : inputValueFields())
        in->setText(QStringLiteral("u"));
    edIN1Change();
    for (QLineEdit* rs : receiverValueFields())
        rs->setText(QStringLiteral("0"));
    edRS1_1Change();
    u.edTempGsmSignal1->setText(QString());
    u.edTempGsmSignal2->setText(QString());
    historyGap();
}

TFormMain::PasswordChange TFormMain::ChangePassword(const QByteArray& oldPassword,
                                                    const QByteArray& newPassword)
{
    const PasswordChange change = m_session.changePassword(oldPassword, newPassword);
    m_password = change == PasswordChange::Unchanged ? oldPassword : newPassword;
    return change;
}

void TFormMain::RequestStatus()
{
    m_session.requestStatus();
}

void TFormMain::btnSendReportClick()
{
    if (m_readWriteBusy)
        return;
    m_session.startWhenFree(DeviceSession::Waiting::Report, [this] { m_session.sendReport(); });
}

// The rules of the settings page decide the button; a run in progress also holds it off.
void TFormMain::setSendReportEnabled(bool on)
{
    m_sendReportAllowed = on;
    m_ui->btnSendReport->setEnabled(on && !m_readWriteBusy);
}

void TFormMain::setReadWriteBusy(bool busy)
{
    m_readWriteBusy = busy;
    m_session.holdWaiting(busy);
    m_ui->btnCancel->setVisible(busy);
    m_ui->btnCancel->setEnabled(busy);
    m_cancelKey->setEnabled(busy);
    setSendReportEnabled(m_sendReportAllowed);
}

void TFormMain::cancelRun()
{
    if (m_readWriteBusy)
        m_session.cancel();
}

bool TFormMain::shuttingDown() const { return closing || exchange().isShutDown(); }

void TFormMain::postPendingLinkState()
{
    if (m_linkStatePosted || m_pendingLinkState.isEmpty())
        return;
    m_linkStatePosted = true;
    QTimer::singleShot(0, this, [this] {
        m_linkStatePosted = false;
        applyPendingLinkState();
    });
}

// A link change that came while an exchange or a run was in progress, once it is over.
void TFormMain::applyPendingLinkState()
{
    if (shuttingDown() || m_readWriteBusy || exchange().inProgress() ||
        m_pendingLinkState.isEmpty())
        return;
    UpdateWindowState(std::exchange(m_pendingLinkState, QString()));
}

// A click that comes inside another exchange's wait (a login, "Send report now") starts its
// run once the session is free.
void TFormMain::startWhenFree(QPushButton* button, void (TFormMain::*start)())
{
    if (m_readWriteBusy)
        return; // a click that came inside a run's wait
    m_session.startWhenFree(DeviceSession::Waiting::Run, [this, button, start] {
        // The state may have changed meanwhile (a failed login, a detach): brought up to
        // date, the button decides.
        applyPendingLinkState();
        if (button->isEnabled())
            (this->*start)();
    });
}

void TFormMain::showProgress(int value)
{
    m_progress = value;
    if (!m_progressPaint->isActive())
        m_progressPaint->start();
}

// The bar shows the run's own last step when it ends, not a step a paint tick behind.
void TFormMain::showFinalProgress()
{
    m_progressPaint->stop();
    m_ui->ProgressBarRW->setValue(m_progress);
}

void TFormMain::showRunMessage(const QString& text)
{
    if (!shuttingDown() && !text.isEmpty())
        m_dialogs->showMessage(this, QStringLiteral("Pragant"), text);
}

QString TFormMain::refusalText(const char* key, const QByteArrayList& refused) const
{
    return Lookup(QString::fromLatin1(key))
        .arg(refused.size())
        .arg(QString::fromLatin1(refused.constFirst()));
}

// Every run starts alike: busy, the bar at 0, Read and Write held off by the state update.
void TFormMain::beginRun(const QString& reason)
{
    setReadWriteBusy(true);
    m_progress = 0;
    UpdateWindowState(reason);
    m_ui->ProgressBarRW->setValue(0);
}

void TFormMain::ReadAll()
{
    if (m_readWriteBusy || exchange().inProgress())
        return; // a call inside another exchange's wait: clicks come through startWhenFree
    m_imageLink = m_linkChanges;
    beginRun(QStringLiteral("ReadStart"));

    const DeviceSession::RunOutcome& result = m_session.readAll();
    showFinalProgress();
    m_lastRun = {result};
    if (m_lastRun.kind == RunOutcome::Done)
        m_lastRun.unheld = takeIntoFields(result.texts);
    switch (m_lastRun.kind) {
    case RunOutcome::Stopped:
        showRunMessage(Lookup(QStringLiteral("txtReadStopped")));
        break;
    case RunOutcome::Done: {
        QStringList said;
        if (!result.refused.isEmpty())
            said.append(refusalText("txtReadRefused", result.refused));
        if (!m_lastRun.unheld.isEmpty())
            said.append(readUnheldText(m_lastRun.unheld));
        showRunMessage(said.join(QStringLiteral("\n\n")));
        break;
    }
    default:
        showRunMessage(QStringLiteral("Read error!"));
    }

    setReadWriteBusy(false);
    // A read that did not end changed no field: the page holds what it held before.
    if (m_lastRun.kind == RunOutcome::Done) {
        m_settingsLoaded = true;
        noteSheetSource(QString());
    }
    UpdateWindowState(QStringLiteral("ReadEnd"));
    m_ui->cbUseBackupServers->setChecked(false);
    cbUseBackupServersClick();
    // Unticking the switch takes the secondary account IDs out of the Write rule.
    UpdateWindowState(QStringLiteral("ReadEnd"));
    if (m_ui->cbTestReportEnable->isChecked())
        setSendReportEnabled(true);
    UpdateChangedMarks();
    applyPendingLinkState();
}

// Judged once all are set: a field on several keys ends with the text of its last one.
QList<UnheldText> TFormMain::takeIntoFields(const QList<QPair<QByteArray, QByteArray>>& texts)
{
    QList<FieldText> given;
    for (const auto& [key, value] : texts) {
        const ControlDesc* desc = m_settingsDescs.Find(key);
        if (desc && desc->control) {
            SetControlValue(desc->control, value);
            given.append({desc->control, key, value});
        }
    }
    return unheldTexts(given);
}

void TFormMain::WriteAll()
{
    if (m_readWriteBusy || exchange().inProgress())
        return;
    beginRun(QStringLiteral("WriteStart"));
    const DeviceSession::RunOutcome& result =
        m_session.writeAll(pageImage(), m_ui->cbVerifyWrite->isChecked());
    finishWrite(result, false, m_settingsDescs.count());
}

// The end of a write of all (`total` = 252) or of the changes only: its message, and the
// window back to its state. Only a complete write of all lets the report go out again.
void TFormMain::finishWrite(const DeviceSession::RunOutcome& result, bool changesOnly, int total)
{
    showFinalProgress();
    m_lastRun = {result};
    switch (m_lastRun.kind) {
    case RunOutcome::Done:
    case RunOutcome::WrittenUnchecked:
        if (!changesOnly) {
            setSendReportEnabled(true);
            m_reportChangesPending = false;
        }
        if (!result.refused.isEmpty())
            showRunMessage(refusalText("txtWriteRefused", result.refused));
        showVerifyOutcome(result, changesOnly);
        break;
    case RunOutcome::Stopped:
        showRunMessage(Lookup(QStringLiteral("txtWriteStopped")).arg(result.written).arg(total));
        break;
    default:
        showRunMessage(QStringLiteral("Write error!"));
    }
    if (result.journal == SessionJournal::Kept::NotKept)
        sayJournalNotKept();

    setReadWriteBusy(false);
    UpdateWindowState(QStringLiteral("WriteEnd"));
    UpdateChangedMarks();
    applyPendingLinkState();
}

void TFormMain::SaveSettingsFile()
{
    const QString chosen = m_dialogs->getSaveFileName(this, kIniFilter);
    if (chosen.isEmpty())
        return;
    QString error;
    if (!saveSettingsFile(withIniSuffix(chosen), pageImage(), &error))
        m_dialogs->showError(this, error);
}

void TFormMain::OpenSettingsFile()
{
    const QString chosen = m_dialogs->getOpenFileName(this, kIniFilter);
    if (chosen.isEmpty())
        return;
    OpenSettings(readSettingsFile(chosen));
}

bool TFormMain::OpenSettings(const SettingsFileRead& read)
{
    // A file that is not a settings file would empty every field and open the way to Write.
    if (!read.ok()) {
        m_dialogs->showError(this, settingsFileProblem(read));
        return false;
    }
    m_marksHeld = true;
    applySettingsFile(read, m_settingsDescs);
    m_openUnheld = unheldTexts(settingsFileTexts(read, m_settingsDescs));
    m_marksHeld = false;
    m_settingsLoaded = true;
    noteSheetSource(read.path);
    UpdateWindowState(QStringLiteral("OpenFile"));
    m_ui->cbUseBackupServers->setChecked(false);
    cbUseBackupServersClick();
    // Unticking the switch takes the secondary account IDs out of Write's conditions.
    UpdateWindowState(QStringLiteral("OpenFile"));
    UpdateChangedMarks();
    if (!m_openUnheld.isEmpty())
        showRunMessage(fileUnheldText(read.path, m_openUnheld));
    return true;
}

QString TFormMain::settingsFileProblem(const SettingsFileRead& read) const
{
    return ::settingsFileProblem(
        read, [this](const char* key) { return Lookup(QString::fromLatin1(key)); });
}
