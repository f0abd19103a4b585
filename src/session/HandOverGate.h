#pragma once
// Bounds what the reader thread has handed to the UI thread and the UI thread has not yet
// taken: the reader waits while the UI thread is behind, as a blocking hand-over would, but
// never past the window's close.

#include <condition_variable>
#include <mutex>

class HandOverGate
{
public:
    explicit HandOverGate(int limit) : limit(limit) {}

    // Reader: waits for room for one more hand-over; false once the gate is closed.
    bool enter()
    {
        std::unique_lock lock(mutex);
        room.wait(lock, [this] { return closed || outstanding < limit; });
        if (closed)
            return false;
        ++outstanding;
        return true;
    }

    // UI thread: one hand-over has been taken.
    void leave()
    {
        {
            std::lock_guard lock(mutex);
            --outstanding;
        }
        room.notify_one();
    }

    // Any thread: every wait ends now and no hand-over enters after it.
    void close()
    {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        room.notify_all();
    }

private:
    const int limit;
    std::mutex mutex;
    std::condition_variable room;
    int outstanding = 0;
    bool closed = false;
};
