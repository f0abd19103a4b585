/*
 * Draws a SignalHistory as line series against a time axis and two value axes: both signal series
 * share the left axis, and supply uses the right one. Each series has its own list of QLineSeries
 * in m_lines, one line per segment. Only the first line of each list is named and shown in the
 * legend, and it is never removed, so setTexts can always rename it. Every call to showHistory
 * grows or shrinks those lists to match the history's segment counts.
 */
#include "HistoryChart.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include <cmath>

namespace {
// The lowest top the supply axis takes; showHistory raises it for higher readings.
constexpr double kSupplyAxisVolts = 15; // the usual 12 V supply with room above
// Indexed by series number.
const QColor kColours[] = {QColor(0x1f, 0x6f, 0xc0), QColor(0xd0, 0x70, 0x10),
                           QColor(0x20, 0x90, 0x30)};
} // namespace

HistoryChart::HistoryChart(QWidget* parent)
    : QChartView(parent), m_timeAxis(new QDateTimeAxis), m_signalAxis(new QValueAxis),
      m_supplyAxis(new QValueAxis)
{
    setObjectName(QStringLiteral("chartHistory"));
    setRenderHint(QPainter::Antialiasing);
    QChart* c = chart();
    c->setMargins(QMargins(2, 2, 2, 2));
    c->layout()->setContentsMargins(0, 0, 0, 0);
    c->setBackgroundRoundness(0);
    c->legend()->setAlignment(Qt::AlignTop);

    m_timeAxis->setFormat(QStringLiteral("HH:mm"));
    m_timeAxis->setTickCount(6);
    m_signalAxis->setRange(0, 31);
    m_signalAxis->setTickCount(5);
    m_signalAxis->setLabelFormat(QStringLiteral("%d"));
    m_supplyAxis->setRange(0, kSupplyAxisVolts);
    // Five ticks over 0 to 15 V place the supply labels every 3.75 V.
    m_supplyAxis->setTickCount(5);
    m_supplyAxis->setLabelFormat(QStringLiteral("%.1f V"));
    // The axes are added before any series, since newLine attaches each line to them.
    c->addAxis(m_timeAxis, Qt::AlignBottom);
    c->addAxis(m_signalAxis, Qt::AlignLeft);
    c->addAxis(m_supplyAxis, Qt::AlignRight);
    // One line per series always exists, so the legend names all three before any reading.
    for (int s = 0; s < SignalHistory::SeriesCount; ++s)
        newLine(SignalHistory::Series(s));
}

QLineSeries* HistoryChart::newLine(SignalHistory::Series series)
{
    auto* line = new QLineSeries;
    line->setColor(kColours[series]);
    // A line must be in the chart before it can be attached to the chart's axes.
    chart()->addSeries(line);
    line->attachAxis(m_timeAxis);
    line->attachAxis(series == SignalHistory::Supply ? m_supplyAxis : m_signalAxis);
    // Checked before the append below, so it is true only for a series' first line.
    const bool first = m_lines[series].isEmpty();
    // The legend names each series once, by its first line.
    for (QLegendMarker* marker : chart()->legend()->markers(line))
        marker->setVisible(first);
    // Later lines stay unnamed. In the constructor m_texts is still empty, so the names appear
    // only once setTexts runs.
    if (first)
        line->setName(series == SignalHistory::SignalA   ? m_texts.simA
                      : series == SignalHistory::SignalB ? m_texts.simB
                                                         : m_texts.supply);
    m_lines[series].append(line);
    return line;
}

void HistoryChart::setTexts(const Texts& texts)
{
    m_texts = texts;
    m_signalAxis->setTitleText(texts.signalAxis);
    m_lines[SignalHistory::SignalA].first()->setName(texts.simA);
    m_lines[SignalHistory::SignalB].first()->setName(texts.simB);
    m_lines[SignalHistory::Supply].first()->setName(texts.supply);
}

void HistoryChart::showHistory(const SignalHistory& history, qint64 nowMs)
{
    double topVolts = kSupplyAxisVolts;
    for (int s = 0; s < SignalHistory::SeriesCount; ++s) {
        const auto series = SignalHistory::Series(s);
        const QList<SignalHistory::Segment>& segments = history.segments(series);
        QList<QLineSeries*>& lines = m_lines[series];
        // If there are two segments and only one line, a second line is added, unnamed and hidden
        // from the legend.
        while (lines.size() < segments.size())
            newLine(series);
        // The first line stays for the legend, empty when there is nothing to show.
        while (lines.size() > std::max<qsizetype>(1, segments.size())) {
            // removeSeries hands ownership of the line back, hence the delete. With three lines
            // and one segment, two lines are removed.
            QLineSeries* extra = lines.takeLast();
            chart()->removeSeries(extra);
            delete extra;
        }
        // With no segments, the single remaining line gets an empty segment, which clears what it
        // drew before.
        for (qsizetype i = 0; i < lines.size(); ++i)
            lines[i]->replace(i < segments.size() ? segments.at(i) : SignalHistory::Segment());
        // A supply reading of 15.2 V lifts the axis top to 16; readings up to 15 V leave it at 15.
        if (series == SignalHistory::Supply)
            for (const SignalHistory::Segment& segment : segments)
                for (const QPointF& p : segment)
                    topVolts = std::max(topVolts, std::ceil(p.y()));
    }
    m_supplyAxis->setRange(0, topVolts);
    // The axis spans the history's whole span ending at nowMs, whether or not the readings reach
    // back that far.
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(nowMs - history.spanMs()),
                         QDateTime::fromMSecsSinceEpoch(nowMs));
}
