/*
 * Runs device jobs on worker threads and passes a stop signal to each. runJobs hands out indices
 * from a shared counter to a pool of QThreads while the calling thread waits in a QEventLoop.
 * Through watchCliInterrupt, that loop calls stop() on every JobStop in activeJobs. A JobStop
 * queues stopHere onto its own thread, which sets its flag and stops its watched session.
 * printBlock keeps output of different jobs apart, and attachAndLogIn and jobSessionOptions give
 * each job its session.
 */
#include "CliJobs.h"

#include "CliInterrupt.h"
#include "CliOptions.h"
#include "CliWait.h"
#include "Cp1250.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// The jobs under way, for the stop signal: each entry lives on its job's thread and is taken
// off before it goes.
std::mutex activeMutex;
// Guarded by activeMutex. Workers add and remove only their own JobStop, and the interrupt
// callback walks the list on the calling thread.
std::vector<JobStop*> activeJobs;

std::mutex outputMutex;

} // namespace

bool JobStop::stopped() const
{
    // Either this job's own stop or the process-wide flag counts, so a job sees a signal even
    // before its queued stopHere has run.
    return m_stopped || cliInterrupted();
}

void JobStop::stop()
{
    // The call is queued to the thread the JobStop lives on (the job's thread), so the session is
    // touched only from there. It runs once that thread's event loop turns, as inside waitUntil.
    QMetaObject::invokeMethod(
        this, [this] { stopHere(); }, Qt::QueuedConnection);
}

// As pragant-cli's own session takes a stop.
void JobStop::stopHere()
{
    m_stopped = true;
    if (m_session)
        m_session->stop();
    if (m_wake)
        m_wake();
}

bool JobStop::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The stop test goes in as a predicate, so the wait ends on either flag as well as on done or
    // the timeout.
    return waitOnSession(
        m_session.data(), done, [this] { return stopped(); }, timeoutMs, m_wake);
}

void printBlock(const QStringList& lines, bool toErr)
{
    std::lock_guard lock(outputMutex);
    std::FILE* out = toErr ? stderr : stdout;
    for (const QString& line : lines) {
        std::fputs(line.toLocal8Bit().constData(), out);
        std::fputc('\n', out);
    }
    std::fflush(out);
}

void runJobs(int count, int threads, const std::function<void(int index, JobStop& stop)>& job)
{
    // Workers take indices in order from this one counter, so each index goes to exactly one
    // worker.
    std::atomic<int> next{0};
    const auto worker = [&] {
        // The signal is checked before each job, so none starts after it; a job already running
        // ends only through its JobStop.
        while (!cliInterrupted()) {
            const int index = next++;
            if (index >= count)
                return;
            JobStop stop;
            {
                std::lock_guard lock(activeMutex);
                // The JobStop is registered before the job and erased after it, while it still
                // lives in this stack frame, so the interrupt callback never reaches one that is
                // gone.
                activeJobs.push_back(&stop);
            }
            job(index, stop);
            std::lock_guard lock(activeMutex);
            std::erase(activeJobs, &stop);
        }
    };

    // context lives on the calling thread, so the interrupt callback runs there while loop.exec()
    // turns.
    QObject context;
    watchCliInterrupt(&context, [] {
        std::lock_guard lock(activeMutex);
        for (JobStop* stop : activeJobs)
            stop->stop();
    });
    QEventLoop loop;
    std::vector<std::unique_ptr<QThread>> pool;
    std::atomic<int> running{0};
    // At least one thread starts even when count is 0; that worker then returns at once. With
    // threads 3 and count 10, three workers share the ten indices.
    for (int i = 0; i < std::max(1, std::min(threads, count)); ++i) {
        pool.emplace_back(QThread::create(worker));
        ++running;
        // running is raised before any start, so no early finish can bring it to zero too soon.
        // finished is delivered on the loop's thread, and the last one quits the loop.
        QObject::connect(pool.back().get(), &QThread::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
    }
    for (auto& thread : pool)
        thread->start();
    if (running > 0)
        loop.exec();
    // wait() joins every thread, so the pool and these locals outlive all workers.
    for (auto& thread : pool)
        thread->wait();
}

AttachResult attachAndLogIn(DeviceSession& session, int waitSeconds, JobStop& stop)
{
    bool loginDone = false;
    bool accepted = false;
    QObject context;
    // context is destroyed when this function returns, which disconnects the lambda that refers to
    // these locals.
    QObject::connect(&session, &DeviceSession::loginFinished, &context, [&](bool ok) {
        loginDone = true;
        accepted = ok;
    });
    stop.watch(&session);
    session.start();
    const QDeadlineTimer deadline(qint64(waitSeconds) * 1000);
    const auto several = [&] { return !session.severalDevices().empty(); };
    // Once a login has begun it runs to its end: its answer decides between "no device" and
    // "login not answered".
    while (!loginDone && !stop.stopped() && !several()) {
        // The deadline alone never ends the wait while a login runs; that wait has no limit (-1)
        // until the login's answer comes.
        if (deadline.hasExpired() && !session.loginRunning())
            break;
        stop.waitUntil([&] { return loginDone || several(); },
                       session.loginRunning() ? -1
                                              : int(std::max<qint64>(deadline.remainingTime(), 0)));
    }
    // A stop still gives LoggedIn when the login was already accepted; otherwise it gives Stopped.
    if (stop.stopped() && !(loginDone && accepted))
        return AttachResult::Stopped;
    // With no login answer, several matching devices give Several, and anything else gives
    // NoDevice.
    if (!loginDone)
        return several() ? AttachResult::Several : AttachResult::NoDevice;
    return accepted ? AttachResult::LoggedIn : AttachResult::LoginNotAnswered;
}

DeviceSession::Options jobSessionOptions(const CliOptions& options,
                                         std::shared_ptr<HidPlatform> platform,
                                         DeviceChoiceRule rule)
{
    DeviceSession::Options session;
    session.platform = std::move(platform);
    session.timing.replyTimeout = options.replyTimeoutMs;
    session.timing.pollInterval = options.pollIntervalMs;
    // An empty password falls back to the session's default password, encoded in CP1250 like any
    // other. The bytes are captured, so every ask gets the same answer.
    const QByteArray password =
        toCp1250(options.password.isEmpty() ? QString::fromLatin1(DeviceSession::kDefaultPassword)
                                            : options.password);
    session.askPassword = [password] { return std::optional<QByteArray>(password); };
    session.choice = std::move(rule);
    return session;
}
