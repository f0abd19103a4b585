/*
 * Times a read-all over the link layer alone. `ReplyWaiter` takes the reader thread's bytes and
 * attach state under one mutex, and the querying thread waits on its condition variable.
 * `bareReadAll` opens the link, waits for attach, then sends one query per settings key, waiting
 * each time for the reply's OK ending. The clock runs from the first query to the last reply.
 */
#include "BareLink.h"

#include "ConnHIDCOM.h"
#include "SettingsSchema.h"
#include "SimDevice.h"
#include "SocketHidPlatform.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kAttachWait = std::chrono::seconds(5);
constexpr auto kReplyWait = std::chrono::seconds(1);

// Filled on the reader thread; the querying thread waits on it.
class ReplyWaiter : public ChangeStateEvent
{
public:
    static void received(void* context, const std::uint8_t* bytes, int count)
    {
        auto* self = static_cast<ReplyWaiter*>(context);
        {
            std::lock_guard lock(self->mutex);
            // The reply is appended, not replaced, because one answer may come in several reports.
            self->reply.append(reinterpret_cast<const char*>(bytes), std::size_t(count));
        }
        // Notified after the lock is released, so the woken thread can take the mutex at once.
        self->changed.notify_one();
    }

    void OnChangeState(const char* state) override
    {
        {
            std::lock_guard lock(mutex);
            // Any later state other than attached sets this back to false.
            attached = std::string_view(state) == kStateAttached;
        }
        changed.notify_one();
    }

    bool waitAttached()
    {
        std::unique_lock lock(mutex);
        // False when the device has not attached within `kAttachWait`.
        return changed.wait_for(lock, kAttachWait, [this] { return attached; });
    }

    void clear()
    {
        std::lock_guard lock(mutex);
        reply.clear();
    }

    // The same end the program's exchange waits for.
    bool waitReply()
    {
        std::unique_lock lock(mutex);
        // The predicate scans everything received since the last `clear`, so an OK split across
        // two reports is still found.
        return changed.wait_for(lock, kReplyWait,
                                [this] { return reply.find("\r\nOK") != std::string::npos; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::string reply;
    bool attached = false;
};

} // namespace

std::optional<double> bareReadAll(const std::string& socketPath)
{
    ReplyWaiter waiter;
    ResponseConnection response(&waiter, &ReplyWaiter::received);
    ConnHIDCOM link(makeSocketPlatform(socketPath));
    // Both listeners are registered before `Open`, so the first state change and the first reply
    // reach the waiter.
    link.stateListeners.append(&waiter);
    auto slot = link.CreateSlot(SimDevice::kCommandSlot);
    slot->receivers.append(&response);
    link.Open();

    std::optional<double> wall;
    if (waiter.waitAttached()) {
        bool answered = true;
        const auto start = Clock::now();
        for (const auto& binding : settingsSchema()) {
            // Clearing before the write keeps the previous key's OK from satisfying this key's
            // wait.
            waiter.clear();
            slot->WriteText("PROP => " + binding.key + "?\r\n");
            // The first missing reply ends the loop, and `wall` stays empty.
            if (!(answered = waiter.waitReply()))
                break;
        }
        if (answered)
            wall = std::chrono::duration<double>(Clock::now() - start).count();
    }
    // Closing here stops the link's delivery while `waiter` and `response` still exist.
    link.Close();
    return wall;
}
