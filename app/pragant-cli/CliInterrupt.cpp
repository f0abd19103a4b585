/*
 * Carries a stop signal from the signal handler into Qt. cliInterrupt sets a process-wide atomic
 * flag and writes a byte into a self-pipe. watchCliInterrupt reads that pipe through a
 * QSocketNotifier on the context's thread, drains it and calls back.
 */
#include "CliInterrupt.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {
// The pipe stays at -1 until the first watch, so a signal before then only sets the flag.
int wakePipe[2] = {-1, -1}; // the signal handler's way into the event loop
} // namespace

std::atomic<bool>& cliInterrupted()
{
    static std::atomic<bool> interrupted{false};
    return interrupted;
}

void cliInterrupt()
{
    cliInterrupted() = true;
    if (wakePipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
    }
}

void watchCliInterrupt(QObject* context, std::function<void()> onInterrupt)
{
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [onInterrupt = std::move(onInterrupt)] {
                         char bytes[16];
                         // The read end is non-blocking, so this drain ends once the pipe is
                         // empty. Several bytes drained here lead to a single callback.
                         while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
                         }
                         onInterrupt();
                     });
}
