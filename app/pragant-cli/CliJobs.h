#pragma once
// Several devices at once in one process: each job runs a device session of its own on a
// thread of its own (a session's runs wait in nested event loops, which would otherwise wait
// for one another). The calling thread watches for SIGINT and SIGTERM meanwhile and tells
// every job; a job then ends as a single command does: a read or write after the exchange in
// progress, any other wait at once.

#include "DeviceSession.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// A job's side of the stop: lives on the job's thread for the job's lifetime.
class JobStop : public QObject
{
    Q_OBJECT

public:
    // The session the stop ends (a run after its exchange, any other exchange at once).
    void watch(DeviceSession* session) { m_session = session; }
    bool stopped() const;

    // Runs the job thread's event loop until done() holds, timeoutMs has passed (never when
    // negative) or the batch is stopped; woken by the session's signals, never by polling.
    // Whether done() holds.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);

    // Any thread: ends the waits and runs of this job.
    void stop();

private:
    void stopHere();

    QPointer<DeviceSession> m_session; // gone with the session
    std::function<void()> m_wake;
    bool m_stopped = false;
};

// Lines of output, each whole: a job's block comes out in one piece, never mid-line among
// another's.
void printBlock(const QStringList& lines, bool toErr = false);

// Runs job(index, stop) for index 0 .. count-1, up to `threads` at once, each on a thread of
// its own, and returns once every started job has ended. After a stop signal no further job is
// started.
void runJobs(int count, int threads, const std::function<void(int index, JobStop& stop)>& job);

// How a session's wait for its device ended.
enum class AttachResult { LoggedIn, LoginNotAnswered, NoDevice, Several, Stopped };

// Starts the session and waits up to waitSeconds for its device and the login (a login that
// has begun runs to its end).
AttachResult attachAndLogIn(DeviceSession& session, int waitSeconds, JobStop& stop);

// The options of a session for one device, as pragant-cli's own session has them.
struct CliOptions;
DeviceSession::Options jobSessionOptions(const CliOptions& options,
                                         std::shared_ptr<HidPlatform> platform,
                                         DeviceChoiceRule rule);
