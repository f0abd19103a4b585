#pragma once
// SIGINT and SIGTERM for every command of pragant-cli: a flag that the waits and runs look at,
// and a byte into a pipe that wakes the event loop of the thread that watches it.

#include <QObject>

#include <atomic>
#include <functional>

// Set once a stop signal came.
std::atomic<bool>& cliInterrupted();
// From the signal handler: async-signal-safe.
void cliInterrupt();
// Calls onInterrupt on the thread of `context` (while its event loop runs) each time a stop
// signal has come; for the lifetime of `context`. One watcher at a time.
void watchCliInterrupt(QObject* context, std::function<void()> onInterrupt);
