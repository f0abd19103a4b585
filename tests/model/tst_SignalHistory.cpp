// The signal and supply history: which records make points, gaps on detach, the time window.
#include "SignalHistory.h"

#include <QTest>

using Series = SignalHistory::Series;

class TestSignalHistory : public QObject
{
    Q_OBJECT

private slots:
    void recordsThatMakePoints_data();
    void recordsThatMakePoints();
    void scriptedStreamWithGapsAndWindow();
    void floodIsBounded();
};

void TestSignalHistory::recordsThatMakePoints_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("series"); // -1: no point
    QTest::addColumn<double>("y");
    QTest::newRow("signal A") << QByteArray("RFP") << QByteArray("17")
                              << int(SignalHistory::SignalA) << 17.0;
    QTest::newRow("signal B") << QByteArray("RFP1") << QByteArray("0")
                              << int(SignalHistory::SignalB) << 0.0;
    QTest::newRow("signal top") << QByteArray("RFP") << QByteArray("31")
                                << int(SignalHistory::SignalA) << 31.0;
    QTest::newRow("supply mV") << QByteArray("VSU") << QByteArray("12150")
                               << int(SignalHistory::Supply) << 12.15;
    QTest::newRow("signal unknown 99") << QByteArray("RFP") << QByteArray("99") << -1 << 0.0;
    QTest::newRow("signal negative") << QByteArray("RFP1") << QByteArray("-1") << -1 << 0.0;
    QTest::newRow("signal text") << QByteArray("RFP") << QByteArray("abc") << -1 << 0.0;
    QTest::newRow("signal blank") << QByteArray("RFP") << QByteArray(" ") << -1 << 0.0;
    QTest::newRow("supply text") << QByteArray("VSU") << QByteArray("12 V") << -1 << 0.0;
    QTest::newRow("supply absurd") << QByteArray("VSU") << QByteArray("99999999") << -1 << 0.0;
    QTest::newRow("other key") << QByteArray("TPv") << QByteArray("17") << -1 << 0.0;
    QTest::newRow("case matters") << QByteArray("rfp") << QByteArray("17") << -1 << 0.0;
}

void TestSignalHistory::recordsThatMakePoints()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(int, series);
    QFETCH(double, y);
    SignalHistory h;
    QCOMPARE(h.record(key, value, 5000), series >= 0);
    for (int s = 0; s < SignalHistory::SeriesCount; ++s) {
        const auto& segments = h.segments(Series(s));
        if (s != series) {
            QVERIFY(segments.isEmpty());
            continue;
        }
        QCOMPARE(segments.size(), 1);
        QCOMPARE(segments.first(), SignalHistory::Segment({QPointF(5000, y)}));
    }
}

void TestSignalHistory::scriptedStreamWithGapsAndWindow()
{
    const qint64 minute = 60 * 1000;
    // The history is built with a ten-minute window, so prune(t) drops points older than t minus
    // 600000 ms.
    SignalHistory h(10 * minute);
    // Attached: a status every 2 s for 6 s.
    h.record("RFP", "10", 0);
    h.record("VSU", "13800", 0);
    h.record("RFP", "12", 2000);
    h.record("RFP", "14", 4000);
    h.record("VSU", "11900", 4000);
    h.markGap(); // detach
    h.markGap(); // a second detach without readings between adds no empty segment
    // Attached again a minute later.
    h.record("RFP", "20", minute);
    // Signal B has its own series, so a reading at the same time as signal A's starts a separate
    // line that the earlier gap does not affect.
    h.record("RFP1", "5", minute);

    const auto& a = h.segments(SignalHistory::SignalA);
    // The gap splits signal A into two segments: the three readings before the detach, then the
    // one after it.
    QCOMPARE(a.size(), 2);
    QCOMPARE(a.at(0), SignalHistory::Segment({{0, 10}, {2000, 12}, {4000, 14}}));
    QCOMPARE(a.at(1), SignalHistory::Segment({{double(minute), 20}}));
    QCOMPARE(h.segments(SignalHistory::SignalB),
             QList<SignalHistory::Segment>{SignalHistory::Segment({{double(minute), 5}})});
    // Supply readings of 13800 and 11900 mV become 13.8 and 11.9 V, in one segment because both
    // came before the detach.
    QCOMPARE(h.segments(SignalHistory::Supply),
             QList<SignalHistory::Segment>{SignalHistory::Segment({{0, 13.8}, {4000, 11.9}})});

    // Ten minutes and three seconds on, the first two readings have left the window.
    h.prune(10 * minute + 3000);
    // Pruning at 603000 ms keeps only points from 3000 ms on, so 0 and 2000 leave signal A while
    // 4000 stays; the supply keeps its 4000 point and with it its one segment.
    QCOMPARE(h.segments(SignalHistory::SignalA).at(0), SignalHistory::Segment({{4000, 14}}));
    QCOMPARE(h.segments(SignalHistory::Supply).size(), 1);
    // Then the whole first attachment.
    h.prune(10 * minute + 5000);
    // At 605000 ms every point of the first attachment is older than the window, so its segment is
    // removed rather than left empty, and the supply, which had nothing later, ends with no
    // segments.
    QCOMPARE(h.segments(SignalHistory::SignalA),
             QList<SignalHistory::Segment>{SignalHistory::Segment({{double(minute), 20}})});
    QVERIFY(h.segments(SignalHistory::Supply).isEmpty());
    // A reading after that goes on the line of the present attachment.
    h.record("RFP", "21", 10 * minute + 6000);
    // No gap was marked since the last reading, so the new point extends the surviving segment to
    // two points instead of opening a new one.
    QCOMPARE(h.segments(SignalHistory::SignalA).size(), 1);
    QCOMPARE(h.segments(SignalHistory::SignalA).at(0).size(), 2);
}

void TestSignalHistory::floodIsBounded()
{
    SignalHistory h;
    // One hundred thousand readings with a gap after every thousand make a hundred attachments,
    // far more than the history holds.
    for (int i = 0; i < 100000; ++i) {
        h.record("RFP", QByteArray::number(i % 32), i);
        if (i % 1000 == 999)
            h.markGap();
    }
    qsizetype points = 0;
    for (const auto& segment : h.segments(SignalHistory::SignalA))
        points += segment.size();
    // The points kept across all segments add up to exactly kMaxPoints, so the oldest are dropped
    // whatever segment they are in.
    QCOMPARE(points, SignalHistory::kMaxPoints);
    // The newest reading survives: x 99999 and y 99999 % 32 = 15. The gap marked after it adds no
    // empty segment, so last() is still the segment holding it.
    QCOMPARE(h.segments(SignalHistory::SignalA).last().last(), QPointF(99999, 99999 % 32));
}

QTEST_GUILESS_MAIN(TestSignalHistory)
#include "tst_SignalHistory.moc"
