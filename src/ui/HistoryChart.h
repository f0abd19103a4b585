#pragma once
// The chart of the status page: GSM signal of both SIM cards (left axis, 0-31) and supply
// voltage (right axis, labelled in volts) over the span of a SignalHistory, one line per segment,
// so that a detach shows as a gap.

#include "SignalHistory.h"

#include <QChartView>

#include <array>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

class HistoryChart : public QChartView
{
public:
    explicit HistoryChart(QWidget* parent = nullptr);

    struct Texts
    {
        QString signalAxis, simA, simB, supply;
    };
    void setTexts(const Texts& texts);
    // Shows the history as it is at nowMs: the time axis ends there.
    void showHistory(const SignalHistory& history, qint64 nowMs);

    // For tests: the lines drawn for one series, and the time axis's range.
    QList<QLineSeries*> lines(SignalHistory::Series series) const { return m_lines[series]; }
    QDateTimeAxis* timeAxis() const { return m_timeAxis; }
    QValueAxis* supplyAxis() const { return m_supplyAxis; }

private:
    QLineSeries* newLine(SignalHistory::Series series);

    QDateTimeAxis* m_timeAxis;
    QValueAxis* m_signalAxis;
    QValueAxis* m_supplyAxis;
    std::array<QList<QLineSeries*>, SignalHistory::SeriesCount> m_lines;
    Texts m_texts;
};
