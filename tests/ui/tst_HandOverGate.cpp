// The bound on what the reader hands to the UI thread: the reader waits at the limit, each
// piece taken lets one more in, and the close ends every wait at once.

#include "HandOverGate.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <future>

class TestHandOverGate : public QObject
{
    Q_OBJECT

private slots:
    void readerWaitsAtTheLimitAndGivesUpOnClose()
    {
        using namespace std::chrono_literals;
        constexpr int limit = 4;
        HandOverGate gate(limit);
        for (int i = 0; i < limit; ++i)
            QVERIFY(gate.enter());

        // The UI thread is behind: the next piece waits ...
        auto waiting = std::async(std::launch::async, [&] { return gate.enter(); });
        QCOMPARE(waiting.wait_for(50ms), std::future_status::timeout);
        // ... until one is taken.
        gate.leave();
        QCOMPARE(waiting.wait_for(5s), std::future_status::ready);
        QVERIFY(waiting.get());

        // Full again: a close ends the wait, refused, and nothing enters after it.
        auto abandoned = std::async(std::launch::async, [&] { return gate.enter(); });
        QCOMPARE(abandoned.wait_for(50ms), std::future_status::timeout);
        gate.close();
        QCOMPARE(abandoned.wait_for(5s), std::future_status::ready);
        QVERIFY(!abandoned.get());
        gate.leave();
        QVERIFY(!gate.enter());
    }
};

QTEST_GUILESS_MAIN(TestHandOverGate)
#include "tst_HandOverGate.moc"
