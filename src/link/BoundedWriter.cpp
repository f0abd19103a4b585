#include "BoundedWriter.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct BoundedWriter::State
{
    std::function<bool(const Report&)> writeOne;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Report> pending; // handed to the thread, not yet taken
    bool busy = false;             // a report is being written
    bool done = false;             // the last write has returned ...
    bool result = false;           // ... with this result
    bool stuck = false;            // a write overran its bound: the device is gone
    bool stopping = false;
    std::thread thread;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || pending; });
            if (stopping)
                break;
            const Report report = *pending;
            pending.reset();
            busy = true;
            lock.unlock();
            const bool ok = writeOne(report);
            lock.lock();
            busy = false;
            done = true;
            result = ok;
            changed.notify_all();
        }
        writeOne = nullptr; // releases the device on this thread, after its last write
    }
};

BoundedWriter::BoundedWriter(std::function<bool(const Report&)> writeOne)
    : state(std::make_shared<State>())
{
    state->writeOne = std::move(writeOne);
    // The thread keeps the state alive for as long as a stuck write holds it.
    state->thread = std::thread([keep = state] { keep->run(); });
}

BoundedWriter::~BoundedWriter()
{
    bool stuck = false;
    {
        std::lock_guard lock(state->mutex);
        state->stopping = true;
        stuck = state->stuck && state->busy;
    }
    state->changed.notify_all();
    // A thread stuck in a write cannot be waited for: it ends on its own when the write
    // returns, and releases the device then.
    if (stuck)
        state->thread.detach();
    else
        state->thread.join();
}

bool BoundedWriter::write(const Report& report, std::chrono::milliseconds bound)
{
    std::unique_lock lock(state->mutex);
    if (state->stuck)
        return false;
    state->pending = report;
    state->done = false;
    state->changed.notify_all();
    if (!state->changed.wait_for(lock, bound, [this] { return state->done; })) {
        state->stuck = true;
        return false;
    }
    return state->result;
}
