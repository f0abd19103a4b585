// The status page's history on the simulated device: the event log kept across a detach and
// saved, the chart fed by status records with a gap at a detach, and Watch's status requests.

#include "Cp1250.h"
#include "GuiRig.h"
#include "HistoryChart.h"

#include <QCheckBox>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QFile>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// A clock the test moves by hand.
struct TestClock
{
    // The time sits behind a shared pointer, so the function handed to the rig reads the value the
    // test sets later rather than a copy taken at setup.
    std::shared_ptr<qint64> now =
        std::make_shared<qint64>(QDateTime(QDate(2026, 12, 12), QTime(9, 0)).toMSecsSinceEpoch());
    std::function<qint64()> function() const
    {
        return [now = now] { return *now; };
    }
};

// Counts each R in every payload logged for the status slot, so a payload carrying several
// requests counts each.
int statusRequests(const SimDevice& sim)
{
    int count = 0;
    for (const std::string& payload : sim.requestLog(SimDevice::kStatusSlot))
        count += int(std::count(payload.begin(), payload.end(), 'R'));
    return count;
}

// An empty document still holds one block, so emptiness is checked first to report 0 rather than
// 1.
int lines(const QPlainTextEdit* memo)
{
    return memo->document()->isEmpty() ? 0 : memo->document()->blockCount();
}

QList<QPointF> pointsOf(const QLineSeries* line)
{
    return line->points();
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void logKeptAcrossDetachAndSaved();
    void saveFailureIsShown();
    void chartFollowsStatusWithGapAndWindow();
    void chartTextsFollowTheLanguage();
    void chartFollowsSignalChangesWhileWatching();
    void watchCadence();
};

void TestHistory::logKeptAcrossDetachAndSaved()
{
    TestClock clock;
    GuiRig rig(GuiRig::Setup{.clock = clock.function()});
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    auto* listA = rig.find<QPlainTextEdit>("memoEventList1");
    auto* listB = rig.find<QPlainTextEdit>("memoEventList2");

    // Events get received times t0 and t0 + 1500, which the saved file must show.
    const qint64 t0 = *clock.now;
    QVERIFY(rig.sim->sendEvent("SIM_A", "Door open"));
    QVERIFY(QTest::qWaitFor([&] { return lines(listA) == 1; }, 3000));
    *clock.now = t0 + 1500;
    QVERIFY(
        rig.sim->sendEvent("s_2B/4B", toCp1250(QStringLiteral("Tápfeszültség ţ")).toStdString()));
    QVERIFY(QTest::qWaitFor([&] { return lines(listB) == 1; }, 3000));

    rig.sim->unplug();
    QVERIFY(rig.waitAttached(false));
    QCOMPARE(lines(listA), 0); // the lists empty on detach, as before
    QCOMPARE(lines(listB), 0);
    // The window's event log keeps both lines although the lists emptied.
    QCOMPARE(rig.window->eventLog().lines().size(), size_t(2));

    rig.sim->plug();
    QVERIFY(rig.waitAttached(true));
    *clock.now = t0 + 60000;
    QVERIFY(rig.sim->sendEvent("SIM_A", "Zone 3 alarm"));
    QVERIFY(QTest::qWaitFor([&] { return lines(listA) == 1; }, 3000));

    QTemporaryDir dir;
    rig.dialogs.savePath = dir.filePath(QStringLiteral("site log")); // ".txt" is added
    rig.click("btnSaveLog");
    QVERIFY(rig.dialogs.errors.isEmpty());
    QFile file(dir.filePath(QStringLiteral("site log.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Every line ends in CRLF; as many CRLF pairs as bare \n and as \r means no lone one of
    // either.
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
    QCOMPARE(bytes.count("\r\n"), bytes.count('\r'));
    const QStringList saved =
        QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(saved.size(), 4); // the header and every line, also those from before the detach
    const struct
    {
        qint64 at;
        const char* list;
        QString rest;
    } expected[] = {
        {t0, "A", QStringLiteral("<SIM_A> (Door open)")},
        {t0 + 1500, "B", QStringLiteral("<s_2B/4B> (Tápfeszültség ţ)")},
        {t0 + 60000, "A", QStringLiteral("<SIM_A> (Zone 3 alarm)")},
    };
    // The device's own date and time stay in the line.
    const QRegularExpression deviceTime(QStringLiteral("^\\[[0-9][0-9.: /-]+[0-9]\\] "));
    // Each line after the header has three tab-separated fields: the received time as EventLog
    // formats it, the list letter, then the device text starting with its own bracketed time.
    for (int i = 0; i < 3; ++i) {
        const QStringList fields = saved.at(i + 1).split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields.at(0), EventLog::formatReceived(expected[i].at));
        QCOMPARE(fields.at(1), QString::fromLatin1(expected[i].list));
        QVERIFY2(deviceTime.match(fields.at(2)).hasMatch(), qPrintable(fields.at(2)));
        QVERIFY2(fields.at(2).endsWith(expected[i].rest), qPrintable(fields.at(2)));
    }
}

void TestHistory::saveFailureIsShown()
{
    GuiRig rig;
    QVERIFY(rig.start());
    QTemporaryDir dir;
    // A path inside a folder that does not exist makes the save fail, and the error shown must
    // name that path.
    rig.dialogs.savePath = dir.filePath(QStringLiteral("missing/log.txt"));
    rig.click("btnSaveLog");
    QCOMPARE(rig.dialogs.errors.size(), 1);
    QVERIFY(rig.dialogs.errors.first().contains(rig.dialogs.savePath));
    rig.dialogs.savePath.clear(); // cancelled: nothing happens
    rig.click("btnSaveLog");
    QCOMPARE(rig.dialogs.errors.size(), 1);
}

void TestHistory::chartFollowsStatusWithGapAndWindow()
{
    TestClock clock;
    GuiRig rig(GuiRig::Setup{.clock = clock.function()});
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    HistoryChart* chart = rig.window->historyChart();
    QVERIFY(chart);
    auto* pages = rig.find<QTabWidget>("PageControl1");
    pages->setCurrentWidget(rig.find("tsStatus")); // the chart is drawn while it is seen
    // Reads the last point of the newest line of a series, or -1 when that line is empty, a value
    // no reading here takes.
    const auto lastY = [&](SignalHistory::Series s) {
        const QList<QLineSeries*> l = chart->lines(s);
        return l.last()->count() ? l.last()->points().last().y() : -1.0;
    };

    const qint64 t0 = *clock.now;
    *clock.now = t0 + 2000;
    QVERIFY(rig.sim->setSignal('A', 12));
    // The supply is given in thousandths and drawn in units, so 12500 appears as 12.5.
    QVERIFY(rig.sim->setSupply(12500));
    QVERIFY(QTest::qWaitFor(
        [&] { return lastY(SignalHistory::SignalA) == 12 && lastY(SignalHistory::Supply) == 12.5; },
        3000));

    rig.sim->unplug();
    QVERIFY(rig.waitAttached(false));
    *clock.now = t0 + 60000;
    rig.sim->plug();
    QVERIFY(rig.waitAttached(true));
    pages->setCurrentWidget(rig.find("tsStatus")); // the login showed the settings
    QVERIFY(rig.sim->setSignal('A', 20));
    QVERIFY(QTest::qWaitFor([&] { return lastY(SignalHistory::SignalA) == 20; }, 3000));

    // Two lines: before and after the detach; none drawn through it, no zero for it.
    const QList<QLineSeries*> a = chart->lines(SignalHistory::SignalA);
    QCOMPARE(a.size(), 2);
    for (const QPointF& p : pointsOf(a.at(0))) {
        QVERIFY(p.x() <= t0 + 2000);
        QVERIFY(p.y() != 0);
    }
    QCOMPARE(pointsOf(a.at(0)).last(), QPointF(t0 + 2000, 12));
    for (const QPointF& p : pointsOf(a.at(1)))
        QCOMPARE(p.x(), double(t0 + 60000));
    QCOMPARE(pointsOf(a.at(1)).last().y(), 20.0);
    QCOMPARE(chart->lines(SignalHistory::SignalB).size(), 2);
    QCOMPARE(chart->lines(SignalHistory::Supply).size(), 2);
    // The time axis ends at the latest reading and spans ten minutes back, here from t0 + 60000 -
    // 600000.
    QCOMPARE(chart->timeAxis()->max().toMSecsSinceEpoch(), t0 + 60000);
    QCOMPARE(chart->timeAxis()->min().toMSecsSinceEpoch(), t0 + 60000 - 10 * 60000);

    // Eleven minutes on, all of it has left the window but the new reading.
    *clock.now = t0 + 60000 + 11 * 60000;
    QVERIFY(rig.sim->setSignal('A', 21));
    QVERIFY(QTest::qWaitFor([&] { return lastY(SignalHistory::SignalA) == 21; }, 3000));
    // The reading at t0 + 60000 is now eleven minutes old, beyond the ten-minute span, so only the
    // new line is left.
    QCOMPARE(chart->lines(SignalHistory::SignalA).size(), 1);
    QCOMPARE(pointsOf(chart->lines(SignalHistory::SignalA).first()),
             QList<QPointF>{QPointF(*clock.now, 21)});
    QCOMPARE(chart->lines(SignalHistory::Supply).size(), 1); // kept for the legend, empty
    QCOMPARE(chart->lines(SignalHistory::Supply).first()->count(), 0);
}

void TestHistory::chartTextsFollowTheLanguage()
{
    // The chart exists without start(), so the language can change with no device attached.
    GuiRig rig;
    const struct
    {
        const char* code;
        const char* signalAxis;
        const char* supply;
    } languages[] = {{"en", "GSM signal", "Supply"},
                     {"hu", "GSM térerő", "Tápfeszültség"},
                     {"ro", "Semnal GSM", "Alimentare"}};
    for (const auto& l : languages) {
        rig.window->SetLanguage(QString::fromLatin1(l.code), false);
        HistoryChart* chart = rig.window->historyChart();
        const auto axes = chart->chart()->axes(Qt::Vertical);
        QVERIFY(std::any_of(axes.begin(), axes.end(), [&](const QAbstractAxis* axis) {
            return axis->titleText() == QString::fromUtf8(l.signalAxis);
        }));
        QCOMPARE(chart->lines(SignalHistory::Supply).first()->name(), QString::fromUtf8(l.supply));
        // The SIM line keeps the same name in every language.
        QCOMPARE(chart->lines(SignalHistory::SignalA).first()->name(), QStringLiteral("SIM \"A\""));
    }
}

void TestHistory::chartFollowsSignalChangesWhileWatching()
{
    GuiRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    rig.find<QTabWidget>("PageControl1")->setCurrentWidget(rig.find("tsStatus"));
    // Watch on with the status page shown is what makes the window watching.
    rig.find<QCheckBox>("cbWatch")->setChecked(true);
    QVERIFY(rig.window->watching());
    HistoryChart* chart = rig.window->historyChart();
    // The longest delay from a signal change to the chart is only logged; each change just has to
    // appear within 2 s.
    qint64 slowest = 0;
    for (int level = 10; level < 16; ++level) {
        QElapsedTimer shown;
        shown.start();
        QVERIFY(rig.sim->setSignal('B', level));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QLineSeries* line = chart->lines(SignalHistory::SignalB).last();
                return line->count() > 0 && line->points().last().y() == level;
            },
            2000));
        slowest = std::max(slowest, shown.elapsed());
    }
    qInfo("slowest change to chart: %lld ms", slowest);
}

void TestHistory::watchCadence()
{
    // The window's own cadence: a request every 2 s, 30 a minute.
    {
        GuiRig plain;
        // The default cadence is one request every 2000 ms.
        QCOMPARE(plain.window->watchIntervalMs(), 2000);
    }
    // The same timer at a twentieth of it, so a second stands for twenty.
    GuiRig::Setup setup;
    // At 100 ms, the 1000 ms step should bring about ten requests; the step allows 7 to 12.
    setup.watchIntervalMs = 100;
    GuiRig rig(setup);
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    auto* pages = rig.find<QTabWidget>("PageControl1");
    auto* watch = rig.find<QCheckBox>("cbWatch");
    QVERIFY(!watch->isChecked()); // off by default
    QTest::qWait(100);            // the login's own requests are over

    struct Step
    {
        const char* what;
        bool watchOn;
        const char* page;
        int waitMs;
        int least, most; // status requests during the wait
    } steps[] = {
        {"off, status page", false, "tsStatus", 600, 0, 0},
        {"on, settings page", true, "tsSettings", 600, 0, 0},
        {"on, status page", true, "tsStatus", 1000, 7, 12},
        {"on, back to settings", true, "tsSettings", 600, 0, 0},
        {"off again, status page", false, "tsStatus", 600, 0, 0},
    };
    // The page is set before watch is toggled, and requests should come only while watch is on and
    // the status page shows.
    for (const Step& s : steps) {
        pages->setCurrentWidget(rig.find(s.page));
        watch->setChecked(s.watchOn);
        QTest::qWait(20); // the page's show and hide have been noticed
        const int before = statusRequests(*rig.sim);
        QTest::qWait(s.waitMs);
        const int made = statusRequests(*rig.sim) - before;
        QVERIFY2(
            made >= s.least && made <= s.most,
            qPrintable(QStringLiteral("%1: %2 requests").arg(QLatin1String(s.what)).arg(made)));
        // watching() must follow both conditions, e.g. false for watch on with the settings page.
        QCOMPARE(rig.window->watching(),
                 s.watchOn && QLatin1String(s.page) == QLatin1String("tsStatus"));
    }
}

QTEST_MAIN(TestHistory)
#include "tst_History.moc"
