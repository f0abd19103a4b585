#pragma once
// A device session on an in-process simulated device, logged in, with a journal at a path.

#include "DeviceSession.h"
#include "SimDevice.h"
#include "SimHidPlatform.h"
#include "SqliteJournal.h"

#include <QTest>

#include <memory>

inline SimOptions quietSim()
{
    SimOptions o;
    o.liveStatus = false;
    o.timing.reportInterval = std::chrono::microseconds(0);
    o.timing.thinkTime = std::chrono::microseconds(0);
    return o;
}

// Runs the event loop until `done` holds or the time is up.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

struct JournaledSession
{
    std::shared_ptr<SimDevice> device = std::make_shared<SimDevice>(quietSim());
    std::shared_ptr<SqliteJournal> journal;
    std::unique_ptr<DeviceSession> session;

    // Logged in, and the device's type and versions known from its status.
    bool start(const QString& journalPath, int busyTimeoutMs = 200)
    {
        journal = std::make_shared<SqliteJournal>(journalPath, busyTimeoutMs);
        DeviceSession::Options options;
        options.platform = makeSimPlatform(device);
        options.timing.replyTimeout = 300;
        options.timing.pollInterval = 10;
        options.journal = journal;
        options.port = QStringLiteral("sim");
        session = std::make_unique<DeviceSession>(options);
        bool accepted = false;
        QObject::connect(session.get(), &DeviceSession::loginFinished,
                         [&](bool ok) { accepted = ok; });
        session->start();
        return waitFor([&] { return accepted && !session->deviceIdentity().firmware.isEmpty(); });
    }
};
