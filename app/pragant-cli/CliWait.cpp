/*
 * Runs a nested Qt event loop until `done` or `stopped` holds, the deadline fires or the wake
 * chain is called, and then reports whether `done` holds.
 */
#include "CliWait.h"

#include "DeviceSession.h"

#include <QEventLoop>
#include <QTimer>

#include <utility>

bool waitOnSession(DeviceSession* session, const std::function<bool()>& done,
                   const std::function<bool()>& stopped, int timeoutMs, std::function<void()>& wake)
{
    // Already answered: no loop, no connections, and `wake` is left as it was.
    if (done())
        return true;
    QEventLoop loop;
    const auto check = [&] {
        if (done() || stopped())
            loop.quit();
    };
    // The connections belong to this local object, so they end when it does and no later signal
    // calls `check` on a loop that is gone.
    QObject context;
    if (session) {
        QObject::connect(session, &DeviceSession::loginFinished, &context, check);
        QObject::connect(session, &DeviceSession::statusRecord, &context, check);
        QObject::connect(session, &DeviceSession::linkStateChanged, &context, check);
        QObject::connect(session, &DeviceSession::severalDevicesChanged, &context, check);
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutMs >= 0)
        deadline.start(timeoutMs);
    // The lambda copies the current `wake` before the exchange, so the new one quits this loop and
    // then the loop of each enclosing wait.
    std::function<void()> outer = std::exchange(wake, [&loop, outer = wake] {
        loop.quit();
        if (outer)
            outer();
    });
    // A stop that came before this point would never quit a loop that has not started, so it is
    // checked here first.
    if (!stopped())
        loop.exec();
    // Puts the enclosing wait's `wake` back so that a later call does not reach this destroyed
    // loop.
    wake = std::move(outer);
    return done();
}
