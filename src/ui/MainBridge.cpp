// The device link of the main window: the session layer's link, its hand-overs held until the
// window has been shown, and what the window does with each thing the device says.

#include "Main.h"

#include "ConnHIDCOM.h"

void TFormMain::createLink(std::shared_ptr<HidPlatform> platform)
{
    m_link = std::make_unique<DeviceLink>(DeviceLink::Handlers{
        [this](const QByteArray& text) { m_exchange.CommandTextReceived(text); },
        [this](int frames) { m_exchange.CommandTextLost(frames); },
        [this](const QByteArray& text) { m_statusStream.StatusTextReceived(text); },
        [this](int) { m_statusStream.textLost(); },
        [this](const QByteArray& text) { m_eventStream.EventTextReceived(text); },
        [this](int) { m_eventStream.textLost(); },
        [this](LinkState state) { stateChanged(state); },
    });
    // Until the window has been shown, so that the first attach is handled inside the connect
    // dialog, after its start-up.
    m_link->holdHandOvers();
    m_link->open(std::move(platform));
}

void TFormMain::shutDownConnection()
{
    if (m_link)
        m_link->close();
}

bool TFormMain::isAttached() const
{
    return m_link && m_link->isAttached();
}

void TFormMain::releaseHandOvers()
{
    if (m_link)
        m_link->releaseHandOvers();
}

void TFormMain::sendCommandText(const QByteArray& text)
{
    if (m_link)
        m_link->sendCommand(text);
}

void TFormMain::stateChanged(LinkState linkState)
{
    const QByteArray state = linkState == LinkState::Detached ? kStateDetached : kStateAttached;
    // The attachment is over: whatever waited was for that device. (An attach always follows
    // a detach; the reader may have attached before its word arrives here, and a login
    // already under way then belongs to the new device.)
    if (linkState == LinkState::Detached) {
        ++m_linkChanges;
        m_loggedIn = false;
        if (m_readWriteBusy) {
            m_runLostDevice = true;
            m_run.requestStop();
        }
        m_exchange.interrupt();
        // Nothing the device had begun to say is finished by the next attachment.
        m_exchange.dropUntakenText();
        m_statusStream.textLost();
        m_eventStream.restart();
    }
    // The update (and the login it may start) would otherwise run inside that wait.
    if (m_readWriteBusy || m_exchange.inProgress()) {
        m_pendingLinkState = QString::fromLatin1(state);
        return;
    }
    UpdateWindowState(QString::fromLatin1(state));
}
