#include "DeviceLink.h"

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

QByteArray copied(const std::uint8_t* bytes, int count)
{
    return QByteArray(reinterpret_cast<const char*>(bytes), count);
}
} // namespace

class DeviceLink::StateListener : public ChangeStateEvent
{
public:
    explicit StateListener(DeviceLink* link) : m_link(link) {}
    void OnChangeState(const char* state) override
    {
        const LinkState said =
            qstrcmp(state, kStateDetached) == 0 ? LinkState::Detached : LinkState::Attached;
        // Which device, as the reader knows it now: it attached just before saying so.
        std::optional<HidInterfaceInfo> device;
        if (said == LinkState::Attached)
            device = m_link->m_connection->attachedDevice();
        m_link->handOver([link = m_link, said, device = std::move(device)] {
            link->m_attachedDevice = device;
            if (link->m_handlers.stateChanged)
                link->m_handlers.stateChanged(said);
        });
    }

private:
    DeviceLink* m_link;
};

DeviceLink::DeviceLink(Handlers handlers, QObject* parent)
    : QObject(parent), m_handlers(std::move(handlers))
{
}

DeviceLink::~DeviceLink()
{
    close();
}

void DeviceLink::open(std::shared_ptr<HidPlatform> platform, DeviceChoiceRule rule)
{
    m_rule = std::move(rule);
    // Everything is registered before Open starts the reader thread, so no list changes
    // while the reader walks it and the first "Attached" already finds its listener.
    m_connection = std::make_unique<ConnHIDCOM>(std::move(platform), m_rule);
    m_connection->onSeveral = [this](const std::vector<HidInterfaceInfo>& devices) {
        handOver([this, devices] {
            if (m_handlers.severalDevices)
                m_handlers.severalDevices(devices);
        });
    };
    // Reader thread; the log is thread-safe. Said once per attach.
    m_connection->frameNumbering().onJudged = [](FrameNumbering::Kind kind) {
        qCDebug(lcPragantDebug).noquote() << "device frame numbering:" << numberingName(kind);
    };
    m_stateListener = std::make_unique<StateListener>(this);
    m_connection->stateListeners.append(m_stateListener.get());

    const auto channel = [this](std::uint16_t id, ResponseCallback text, void (*lost)(void*, int),
                                std::unique_ptr<Slot>& slot,
                                std::unique_ptr<ResponseConnection>& receiver) {
        slot = m_connection->CreateSlot(id);
        receiver = std::make_unique<ResponseConnection>(this, text);
        receiver->setLostCallback(lost);
        slot->receivers.append(receiver.get());
    };
    channel(6, &DeviceLink::commandHandOver, &DeviceLink::commandLoss, m_commandSlot,
            m_commandReceiver);
    channel(4, &DeviceLink::statusHandOver, &DeviceLink::statusLoss, m_statusSlot,
            m_statusReceiver);
    channel(3, &DeviceLink::eventHandOver, &DeviceLink::eventLoss, m_eventSlot, m_eventReceiver);
    m_connection->Open();
}

void DeviceLink::close()
{
    m_closing = true;
    m_handOvers.clear();
    m_attachedDevice.reset();
    if (!m_connection)
        return;
    // A reader waiting for room in the hand-over gives up; Close joins the reader thread;
    // only then may the channels leave the connection.
    m_gate.close();
    m_connection->Close();
    m_eventSlot.reset();
    m_statusSlot.reset();
    m_commandSlot.reset();
    m_connection.reset();
}

bool DeviceLink::isAttached() const
{
    return m_connection && m_connection->IsAttached();
}

void DeviceLink::setChoiceRule(DeviceChoiceRule rule)
{
    m_rule = std::move(rule);
    if (m_connection)
        m_connection->setChoiceRule(m_rule);
}

void DeviceLink::reattach()
{
    if (m_connection)
        m_connection->reattach();
}

void DeviceLink::sendCommand(const QByteArray& text)
{
    if (m_commandSlot)
        m_commandSlot->WriteText(std::string_view(text.constData(), size_t(text.size())));
}

void DeviceLink::sendStatus(const QByteArray& text)
{
    if (m_statusSlot)
        m_statusSlot->WriteText(std::string_view(text.constData(), size_t(text.size())));
}

// Reader thread: each piece becomes an owned copy that the owner's thread handles exactly once.
void DeviceLink::commandHandOver(void* link, const std::uint8_t* bytes, int count)
{
    auto* self = static_cast<DeviceLink*>(link);
    self->handOver([self, text = copied(bytes, count)] { self->m_handlers.commandText(text); });
}

void DeviceLink::statusHandOver(void* link, const std::uint8_t* bytes, int count)
{
    auto* self = static_cast<DeviceLink*>(link);
    self->handOver([self, text = copied(bytes, count)] { self->m_handlers.statusText(text); });
}

void DeviceLink::eventHandOver(void* link, const std::uint8_t* bytes, int count)
{
    auto* self = static_cast<DeviceLink*>(link);
    self->handOver([self, text = copied(bytes, count)] { self->m_handlers.eventText(text); });
}

// Reader thread: lost frames are told in their place among the pieces, so that the text
// before them is dropped and the text after them is not.
void DeviceLink::commandLoss(void* link, int frames)
{
    auto* self = static_cast<DeviceLink*>(link);
    self->handOver([self, frames] {
        qCDebug(lcPragantDebug) << "command channel:" << frames << "frames lost";
        self->m_handlers.commandLost(frames);
    });
}

void DeviceLink::statusLoss(void* link, int frames)
{
    auto* self = static_cast<DeviceLink*>(link);
    self->handOver([self, frames] {
        qCDebug(lcPragantDebug) << "status channel:" << frames << "frames lost";
        self->m_handlers.statusLost(frames);
    });
}

void DeviceLink::eventLoss(void* link, int frames)
{
    auto* self = static_cast<DeviceLink*>(link);
    self->handOver([self, frames] {
        qCDebug(lcPragantDebug) << "event channel:" << frames << "frames lost";
        self->m_handlers.eventLost(frames);
    });
}

void DeviceLink::handOver(std::function<void()> call)
{
    // Bounded: while the owner's thread is kHandOverLimit pieces behind, the reader waits
    // here; close ends the wait. The calls run in the order they were queued.
    if (m_closing || !m_gate.enter())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            deliver([this, call] {
                // Taken: a call that waits in a nested loop holds no room.
                m_gate.leave();
                call();
            });
        },
        Qt::QueuedConnection);
}

void DeviceLink::deliver(std::function<void()> call)
{
    if (m_closing)
        return;
    m_handOvers.push_back(std::move(call));
    if (m_held)
        return;
    while (!m_handOvers.empty() && !m_closing) {
        auto next = std::move(m_handOvers.front());
        m_handOvers.pop_front();
        next();
    }
}

void DeviceLink::releaseHandOvers()
{
    m_held = false;
    if (!m_handOvers.empty())
        QMetaObject::invokeMethod(
            this, [this] { deliver([] {}); }, Qt::QueuedConnection);
}
