#pragma once
// The last minutes of the GSM signal of both SIM cards and of the supply voltage, taken from
// the status records that also set the status fields. A detach ends each line: the next
// reading starts a new segment, so a chart shows a gap there, never a zero.

#include <QByteArray>
#include <QList>
#include <QPointF>

#include <array>

class SignalHistory
{
public:
    enum Series { SignalA, SignalB, Supply, SeriesCount };
    // x: ms since the epoch; y: signal 0-31, or supply in volts.
    using Segment = QList<QPointF>;

    static constexpr qint64 kDefaultSpanMs = 10 * 60 * 1000;
    // Points kept per series: four a second over the span. A flood of records cannot grow it.
    static constexpr qsizetype kMaxPoints = 2400;

    explicit SignalHistory(qint64 spanMs = kDefaultSpanMs) : m_spanMs(spanMs) {}

    // Takes RFP, RFP1 (signal 0-31) and VSU (millivolts); true when it added a point. Any
    // other key, or a value that is no reading ("99", "abc", a signal above 31), adds none.
    bool record(const QByteArray& key, const QByteArray& value, qint64 nowMs);
    void markGap();
    // Drops what is older than the span before nowMs.
    void prune(qint64 nowMs);

    const QList<Segment>& segments(Series series) const { return m_series[series]; }
    qint64 spanMs() const { return m_spanMs; }

private:
    void add(Series series, QPointF point);

    qint64 m_spanMs;
    std::array<QList<Segment>, SeriesCount> m_series;
    std::array<bool, SeriesCount> m_startNew{true, true, true}; // after a gap
};
