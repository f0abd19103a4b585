#pragma once
// pragant-cli's one way of waiting for a device session: the event loop runs until the answer
// is there, a stop came, or the time is up.

#include <functional>

class DeviceSession;

// True when `done` holds at the end. Woken by whatever may change the answer (the session's
// signals, a stop, the deadline; `timeoutMs` -1 is none), never by polling. While it runs,
// `wake` ends this wait and the waits it is nested in: a stop's handler calls it.
bool waitOnSession(DeviceSession* session, const std::function<bool()>& done,
                   const std::function<bool()>& stopped, int timeoutMs,
                   std::function<void()>& wake);
