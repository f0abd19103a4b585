/*
 * Each record is matched against the small key table, checked and, for the supply, turned from
 * millivolts into volts, then appended by add and followed by a prune of every series. add opens a
 * new segment when markGap has flagged the series or none exists, and caps the series at
 * kMaxPoints. prune cuts every series back to the time span and drops the segments it empties.
 */
#include "SignalHistory.h"

namespace {
struct Source
{
    const char* key;
    SignalHistory::Series series;
};
const Source kSources[] = {
    {"RFP", SignalHistory::SignalA},
    {"RFP1", SignalHistory::SignalB},
    {"VSU", SignalHistory::Supply},
};

// CSQ 99, the no-reading value, falls above this and is refused like any other out-of-range level.
constexpr int kMaxSignal = 31;
constexpr double kMaxMillivolts = 40000;
} // namespace

bool SignalHistory::record(const QByteArray& key, const QByteArray& value, qint64 nowMs)
{
    for (const Source& s : kSources) {
        if (key != s.key)
            continue;
        bool ok = false;
        if (s.series == Supply) {
            const double millivolts = value.trimmed().toDouble(&ok);
            if (!ok || millivolts < 0 || millivolts > kMaxMillivolts)
                return false;
            // For example, "12500" becomes a point at 12.5.
            add(s.series, QPointF(double(nowMs), millivolts / 1000.0));
        } else {
            const int level = value.trimmed().toInt(&ok);
            if (!ok || level < 0 || level > kMaxSignal)
                return false;
            add(s.series, QPointF(double(nowMs), level));
        }
        prune(nowMs);
        return true;
    }
    return false;
}

void SignalHistory::add(Series series, QPointF point)
{
    QList<Segment>& segments = m_series[series];
    // A gap flag is cleared only for the series that got this point, so each of the others still
    // opens its own new segment on its next point.
    if (m_startNew[series] || segments.isEmpty())
        segments.append(Segment());
    m_startNew[series] = false;
    segments.last().append(point);

    qsizetype count = 0;
    for (const Segment& s : segments)
        count += s.size();
    // The count covers all segments together: at 2401 points the oldest one goes, and a first
    // segment emptied by this is removed.
    while (count > kMaxPoints) {
        segments.first().removeFirst();
        --count;
        if (segments.first().isEmpty())
            segments.removeFirst();
    }
}

void SignalHistory::markGap()
{
    m_startNew.fill(true);
}

void SignalHistory::prune(qint64 nowMs)
{
    // With nowMs 1,000,000 and a 600,000 span, points with x below 400,000 go; only the leading
    // run of older points in each segment is dropped.
    const double oldest = double(nowMs - m_spanMs);
    for (QList<Segment>& segments : m_series) {
        for (Segment& segment : segments) {
            qsizetype drop = 0;
            while (drop < segment.size() && segment.at(drop).x() < oldest)
                ++drop;
            segment.remove(0, drop);
        }
        segments.removeIf([](const Segment& s) { return s.isEmpty(); });
    }
}
