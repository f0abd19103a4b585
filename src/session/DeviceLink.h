#pragma once
// The device link of one session: one connection with its three channels (commands, status,
// events), its attach and detach, and the hand-over of everything the reader thread receives
// to the thread of the link's owner, in arrival order and bounded.

#include "DeviceSelector.h"
#include "HandOverGate.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChangeStateEvent;
class ConnHIDCOM;
class HidPlatform;
class ResponseConnection;
class Slot;

enum class LinkState { Detached, Attached };

class DeviceLink : public QObject
{
    Q_OBJECT

public:
    // Each runs on the owner's thread, in the order the reader met it.
    struct Handlers
    {
        std::function<void(const QByteArray&)> commandText;
        std::function<void(int frames)> commandLost;
        std::function<void(const QByteArray&)> statusText;
        std::function<void(int frames)> statusLost;
        std::function<void(const QByteArray&)> eventText;
        std::function<void(int frames)> eventLost;
        std::function<void(LinkState)> stateChanged;
        // The communicators the choice rule could not choose among (two or more; none once
        // that is over); may be null.
        std::function<void(const std::vector<HidInterfaceInfo>&)> severalDevices;
    };

    explicit DeviceLink(Handlers handlers, QObject* parent = nullptr);
    ~DeviceLink() override;

    // Opens the connection: the reader starts looking for the device the rule chooses.
    void open(std::shared_ptr<HidPlatform> platform, DeviceChoiceRule rule = {});
    // Ends the reader and every hand-over still to come; nothing is handled after it.
    void close();
    bool isAttached() const;
    // The search chooses by this rule from now on (also before open).
    void setChoiceRule(DeviceChoiceRule rule);
    const DeviceChoiceRule& choiceRule() const { return m_rule; }
    // Ends the present attachment, so that the search chooses again by the rule.
    void reattach();
    // The device of the attachment the owner's thread was last told of; nothing while
    // detached.
    const std::optional<HidInterfaceInfo>& attachedDevice() const { return m_attachedDevice; }

    // Until released, hand-overs wait (a window handles the first attach once it is shown).
    void holdHandOvers() { m_held = true; }
    void releaseHandOvers();

    // At once, without waiting for the device.
    void sendCommand(const QByteArray& text);
    void sendStatus(const QByteArray& text);

    // Pieces handed over and not yet taken: a device that sends without pause fills it, and
    // its reader then waits for the owner's thread instead of queueing without bound.
    static constexpr int kHandOverLimit = 256;

private:
    class StateListener;
    static void commandHandOver(void* link, const std::uint8_t* bytes, int count);
    static void statusHandOver(void* link, const std::uint8_t* bytes, int count);
    static void eventHandOver(void* link, const std::uint8_t* bytes, int count);
    static void commandLoss(void* link, int frames);
    static void statusLoss(void* link, int frames);
    static void eventLoss(void* link, int frames);
    void handOver(std::function<void()> call);
    void deliver(std::function<void()> call);

    Handlers m_handlers;
    DeviceChoiceRule m_rule;
    std::optional<HidInterfaceInfo> m_attachedDevice;
    std::unique_ptr<ConnHIDCOM> m_connection;
    std::unique_ptr<StateListener> m_stateListener;
    std::unique_ptr<Slot> m_commandSlot;
    std::unique_ptr<Slot> m_statusSlot;
    std::unique_ptr<Slot> m_eventSlot;
    std::unique_ptr<ResponseConnection> m_commandReceiver;
    std::unique_ptr<ResponseConnection> m_statusReceiver;
    std::unique_ptr<ResponseConnection> m_eventReceiver;

    std::atomic<bool> m_closing{false};
    // Calls run in arrival order; each is taken off before it runs, so that a call that waits
    // in a nested loop lets the next ones run inside that loop, still in order.
    std::deque<std::function<void()>> m_handOvers;
    bool m_held = false;
    HandOverGate m_gate{kHandOverLimit};
};
