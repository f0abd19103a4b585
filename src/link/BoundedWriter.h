#pragma once
// Runs a blocking report write on a thread of its own, and waits for it only up to a bound.
// For a write that the system cannot cancel (hidapi's write blocks while the device does not
// take reports): after a write has overrun its bound, the writer fails every later write at
// once, and its thread ends by itself when the stuck write returns.

#include "HidPlatform.h"

#include <chrono>
#include <functional>
#include <memory>

class BoundedWriter
{
public:
    // writeOne runs on the writer's thread, one report at a time; it and what it holds are
    // released on that thread after its last call.
    explicit BoundedWriter(std::function<bool(const Report&)> writeOne);
    ~BoundedWriter();
    BoundedWriter(const BoundedWriter&) = delete;
    BoundedWriter& operator=(const BoundedWriter&) = delete;

    // True when writeOne returned true within bound.
    bool write(const Report& report, std::chrono::milliseconds bound = kReportWriteBound);

private:
    struct State;
    std::shared_ptr<State> state;
};
