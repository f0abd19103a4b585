// The status page's history: every event line kept for "Save log to file...", the chart of
// signal and supply, and Watch, which asks for the status while the installer looks.

#include "Main.h"

#include "DialogHost.h"
#include "EventHook.h"
#include "HistoryChart.h"
#include "SurveyDialog.h"
#include "ui_Main.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

namespace {
const QString kLogFilter = QStringLiteral("text files (*.txt)");
const QString kSurveyFilter = QStringLiteral("CSV files (*.csv)");
constexpr int kChartSlideMs = 1000;
} // namespace

void TFormMain::setUpHistory(std::function<qint64()> clock, int watchIntervalMs)
{
    m_clock = clock ? std::move(clock) : [] { return QDateTime::currentMSecsSinceEpoch(); };

    m_historyChart = new HistoryChart(m_ui->panelHistoryChart);
    m_ui->panelHistoryChart->layout()->addWidget(m_historyChart);

    m_watchTimer = new QTimer(this);
    m_watchTimer->setInterval(watchIntervalMs);
    connect(m_watchTimer, &QTimer::timeout, this, &TFormMain::watchTick);
    m_chartTimer = new QTimer(this);
    m_chartTimer->setInterval(kChartSlideMs);
    connect(m_chartTimer, &QTimer::timeout, this, &TFormMain::refreshHistoryChart);

    connect(m_ui->cbWatch, &QCheckBox::toggled, this, &TFormMain::updateWatch);
    connect(m_ui->btnSaveLog, &QPushButton::clicked, this, &TFormMain::SaveLogFile);
    // The signal survey asks for the status as Watch does; its marked places stay for the next
    // opening while the window lives.
    connect(m_ui->btnSurvey, &QPushButton::clicked, this,
            [this, places = std::make_shared<QList<SurveyPlace>>()] {
                SurveyDialog dialog(
                    {.texts = [this](const char* key) { return Lookup(QString::fromLatin1(key)); },
                     .requestStatus = [this] { watchTick(); },
                     .chooseCsvPath =
                         [this](QWidget* owner) {
                             return m_dialogs->getSaveFileName(owner, kSurveyFilter);
                         },
                     .showError = [this](QWidget* owner,
                                         const QString& text) { m_dialogs->showError(owner, text); },
                     .places = *places},
                    this);
                connect(&m_session, &DeviceSession::statusRecord, &dialog, &SurveyDialog::record);
                m_dialogs->execDialog(&dialog);
                *places = dialog.places();
            });
    // The status page shown or hidden (its tab chosen or left, the window shown, hidden or
    // minimised): Watch follows once the change has taken effect.
    m_ui->tsStatus->installEventFilter(new EventHook(this, {QEvent::Show, QEvent::Hide}, [this] {
        QTimer::singleShot(0, this, [this] { updateWatch(); });
    }));
}

void TFormMain::historyRecord(const QByteArray& key, const QByteArray& value)
{
    if (m_history.record(key, value, m_clock()))
        postChartRefresh();
}

// A detach: the lines stop here and go on after a gap.
void TFormMain::historyGap()
{
    m_history.markGap();
    postChartRefresh();
}

// Drawn only while the page is on screen (showing it draws the chart), and once after the
// records of one status answer, which come one by one.
void TFormMain::postChartRefresh()
{
    if (m_chartRefreshPosted || !m_chartTimer->isActive())
        return;
    m_chartRefreshPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_chartRefreshPosted = false;
        refreshHistoryChart();
    });
}

void TFormMain::refreshHistoryChart()
{
    const qint64 now = m_clock();
    m_history.prune(now);
    m_historyChart->showHistory(m_history, now);
}

bool TFormMain::watching() const
{
    return m_watchTimer->isActive();
}
int TFormMain::watchIntervalMs() const
{
    return m_watchTimer->interval();
}

void TFormMain::updateWatch()
{
    const bool pageVisible = m_ui->tsStatus->isVisible() && !isMinimized() && !closing;
    if (pageVisible) {
        if (!m_chartTimer->isActive()) {
            refreshHistoryChart();
            m_chartTimer->start();
        }
    } else {
        m_chartTimer->stop();
    }
    const bool watch = pageVisible && m_ui->cbWatch->isChecked();
    if (watch == m_watchTimer->isActive())
        return;
    if (watch) {
        m_watchTimer->start();
        watchTick(); // the first answer at once, not one interval later
    } else {
        m_watchTimer->stop();
    }
}

void TFormMain::watchTick()
{
    // A run keeps the link to itself, and a minimised window shows nothing; the next tick
    // asks again.
    if (isAttached() && !m_readWriteBusy && !isMinimized())
        RequestStatus();
}

void TFormMain::historyTexts()
{
    m_historyChart->setTexts(
        {Lookup(QStringLiteral("txtHistorySignal")), Lookup(QStringLiteral("txtHistorySimA")),
         Lookup(QStringLiteral("txtHistorySimB")), Lookup(QStringLiteral("txtHistorySupplyLine"))});
    // Read out by the caption of its box.
    m_historyChart->setAccessibleName(m_ui->gbHistory->title());
}

void TFormMain::SaveLogFile()
{
    QString path = m_dialogs->getSaveFileName(this, kLogFilter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    QString error;
    if (!eventLog().save(path, &error))
        m_dialogs->showError(this, error);
}
