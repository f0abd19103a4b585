// The device link of the main window: one connection, three channels, one state listener,
// and the hand-over of everything the reader thread receives to the UI thread.

#include "Main.h"

#include "ConnHIDCOM.h"
#include "PragantDebug.h"

namespace {
const char* numberingName(FrameNumbering::Kind kind)
{
    switch (kind) {
    case FrameNumbering::Kind::PerSlot:
        return "one count per channel";
    case FrameNumbering::Kind::AllSlots:
        return "one count over all channels";
    case FrameNumbering::Kind::None:
        return "no count: lost frames cannot be seen, only damaged ones";
    case FrameNumbering::Kind::Judging:
        break;
    }
    return "not judged yet";
}
} // namespace

class TFormMain::ConnHIDComChangeStateEvent : public ChangeStateEvent
{
public:
    explicit ConnHIDComChangeStateEvent(TFormMain* form) : form(form) {}
    void OnChangeState(const char* state) override
    {
        form->RunOnMainThread(&TFormMain::stateChanged, QByteArray(state));
    }

private:
    TFormMain* form;
};

void TFormMain::createLink(std::shared_ptr<HidPlatform> platform)
{
    // Everything is registered before Open starts the reader thread, so no list changes
    // while the reader walks it and the first "Attached" already finds its listener.
    connection = std::make_unique<ConnHIDCOM>(std::move(platform));
    // Reader thread; the log is thread-safe. Said once per attach.
    connection->frameNumbering().onJudged = [](FrameNumbering::Kind kind) {
        qCDebug(lcPragantDebug).noquote() << "device frame numbering:" << numberingName(kind);
    };
    m_stateListener = std::make_unique<ConnHIDComChangeStateEvent>(this);
    connection->stateListeners.append(m_stateListener.get());

    commandSlot = connection->CreateSlot(6);
    m_commandReceiver = std::make_unique<ResponseConnection>(this, &TFormMain::commandHandOver);
    m_commandReceiver->setLostCallback(&TFormMain::commandLoss);
    commandSlot->receivers.append(m_commandReceiver.get());

    statusSlot = connection->CreateSlot(4);
    m_statusReceiver = std::make_unique<ResponseConnection>(this, &TFormMain::statusHandOver);
    m_statusReceiver->setLostCallback(&TFormMain::statusLoss);
    statusSlot->receivers.append(m_statusReceiver.get());

    eventSlot = connection->CreateSlot(3);
    m_eventReceiver = std::make_unique<ResponseConnection>(this, &TFormMain::eventHandOver);
    m_eventReceiver->setLostCallback(&TFormMain::eventLoss);
    eventSlot->receivers.append(m_eventReceiver.get());

    connection->Open();
}

void TFormMain::shutDownConnection()
{
    if (!connection)
        return;
    // A reader waiting for room in the hand-over gives up; Close joins the reader thread;
    // only then may the channels leave the connection.
    m_handOverGate.close();
    connection->Close();
    eventSlot.reset();
    statusSlot.reset();
    commandSlot.reset();
    connection.reset();
}

bool TFormMain::isAttached() const { return connection && connection->IsAttached(); }

// Reader thread: each piece becomes an owned copy that the UI thread handles exactly once.
void TFormMain::commandHandOver(void* form, const std::uint8_t* bytes, int count)
{
    static_cast<TFormMain*>(form)->RunOnMainThread(
        &TFormMain::CommandTextReceived,
        QByteArray(reinterpret_cast<const char*>(bytes), count));
}

void TFormMain::statusHandOver(void* form, const std::uint8_t* bytes, int count)
{
    static_cast<TFormMain*>(form)->RunOnMainThread(
        &TFormMain::StatusTextReceived,
        QByteArray(reinterpret_cast<const char*>(bytes), count));
}

void TFormMain::eventHandOver(void* form, const std::uint8_t* bytes, int count)
{
    static_cast<TFormMain*>(form)->RunOnMainThread(
        &TFormMain::EventTextReceived, QByteArray(reinterpret_cast<const char*>(bytes), count));
}

// Reader thread: lost frames are told in their place among the pieces, so that the text
// before them is dropped and the text after them is not.
void TFormMain::commandLoss(void* form, int frames)
{
    auto* window = static_cast<TFormMain*>(form);
    window->RunOnMainThread([window, frames] { window->CommandTextLost(frames); });
}

void TFormMain::statusLoss(void* form, int frames)
{
    auto* window = static_cast<TFormMain*>(form);
    window->RunOnMainThread([window, frames] {
        qCDebug(lcPragantDebug) << "status channel:" << frames << "frames lost";
        window->m_statusStream.textLost();
    });
}

void TFormMain::eventLoss(void* form, int frames)
{
    auto* window = static_cast<TFormMain*>(form);
    window->RunOnMainThread([window, frames] {
        qCDebug(lcPragantDebug) << "event channel:" << frames << "frames lost";
        window->m_eventStream.textLost();
    });
}

int TFormMain::RunOnMainThread(TextHandler handler, QByteArray argument)
{
    return RunOnMainThread(
        [this, handler, argument = std::move(argument)] { (this->*handler)(argument); });
}

int TFormMain::RunOnMainThread(std::function<void()> call)
{
    // Bounded: while the UI thread is kHandOverLimit pieces behind, the reader waits here;
    // the window's close ends the wait. The calls run in the order they were queued.
    if (closing || !m_handOverGate.enter())
        return 0;
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            deliver([this, call] {
                // Taken: a call that waits in a nested loop holds no room.
                m_handOverGate.leave();
                call();
            });
        },
        Qt::QueuedConnection);
    return 1;
}

void TFormMain::deliver(std::function<void()> call)
{
    if (closing)
        return;
    m_handOvers.push_back(std::move(call));
    if (m_handOversHeld)
        return;
    // Each call is taken off before it runs: a call that waits in a nested loop lets the
    // next ones run inside that loop, still in arrival order.
    while (!m_handOvers.empty() && !closing) {
        auto next = std::move(m_handOvers.front());
        m_handOvers.pop_front();
        next();
    }
}

void TFormMain::releaseHandOvers()
{
    m_handOversHeld = false;
    if (!m_handOvers.empty())
        QMetaObject::invokeMethod(
            this, [this] { deliver([] {}); }, Qt::QueuedConnection);
}

void TFormMain::sendCommandText(const QByteArray& text)
{
    if (commandSlot)
        commandSlot->WriteText(std::string_view(text.constData(), size_t(text.size())));
}

void TFormMain::CommandTextReceived(const QByteArray& text) { m_exchange.CommandTextReceived(text); }

void TFormMain::CommandTextLost(int frames)
{
    qCDebug(lcPragantDebug) << "command channel:" << frames << "frames lost";
    m_exchange.CommandTextLost(frames);
}
void TFormMain::StatusTextReceived(const QByteArray& text) { m_statusStream.StatusTextReceived(text); }
void TFormMain::EventTextReceived(const QByteArray& text) { m_eventStream.EventTextReceived(text); }

void TFormMain::stateChanged(const QByteArray& state)
{
    // The attachment is over: whatever waited was for that device. (An attach always follows
    // a detach; the reader may have attached before its word arrives here, and a login
    // already under way then belongs to the new device.)
    if (state == kStateDetached) {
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
