// Frames lost or damaged on their way from the device, one fault a run, swept over every
// exchange of a read-all and of a write-all: a run ends in an error or with exactly the
// values of a run without the fault, never with a value cut, merged or taken for another
// key's. Also: devices that number their frames over all channels or not at all, and frames
// lost on the status and event channels.
//   One sweep:            tst_FrameSweep sweep:read-lose-middle
//   Every Nth key only:   PRAGANT_SWEEP_STRIDE=N (the sanitizer build sweeps a short form)

#include "DeviceValues.h"
#include "FieldCodec.h"
#include "GuiRig.h"
#include "SettingsSchema.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

struct SweepFault
{
    const char* name;
    SimFrameFault fault;
};
const SweepFault kFaults[] = {
    {"lose-first", {SimFrameFault::Lose, 0}},
    {"lose-middle", {SimFrameFault::Lose, SimFrameFault::kMiddle}},
    {"lose-last", {SimFrameFault::Lose, SimFrameFault::kLast}},
    {"damage-middle", {SimFrameFault::Damage, SimFrameFault::kMiddle}},
};

// Short tries, so that the try a fault costs is cheap; a try that a busy machine makes
// time out is an error run, which is allowed, never a wrong one.
ExchangeTiming sweepTiming()
{
    ExchangeTiming t;
    t.replyTimeout = 80;
    t.polls = 4;
    t.pollInterval = 10;
    return t;
}

int sweepStride()
{
    bool ok = false;
    const int stride = qEnvironmentVariableIntValue("PRAGANT_SWEEP_STRIDE", &ok);
    return ok && stride > 0 ? stride : 1;
}

struct Tally
{
    int exact = 0;
    int error = 0;
    QStringList wrong; // what each silent wrong result was
};

// The debug lines in which the window names the device's frame numbering.
QStringList& numberingLines()
{
    static QStringList lines;
    return lines;
}

QLoggingCategory::CategoryFilter previousFilter = nullptr;

// The program's trace on, whatever QT_LOGGING_RULES says.
void traceOn(QLoggingCategory* category)
{
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "pragant.debug") == 0)
        category->setEnabled(QtDebugMsg, true);
}

void keepNumberingLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtDebugMsg && text.startsWith(QLatin1String("device frame numbering:")))
        numberingLines().append(text);
    else if (type != QtDebugMsg)
        qt_message_output(type, context, text);
}

} // namespace

class TestFrameSweep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sweep_data();
    void sweep();
    void numbering_data();
    void numbering();
    void statusRecordAcrossLostFrame();
    void eventLineAcrossLostFrame();
    void cleanupTestCase();

private:
    QByteArrayList fieldValues() const;
    void putOnDevice(int plan);
    Tally sweepRead(const SimFrameFault& fault);
    Tally sweepWrite(const SimFrameFault& fault);
    void readPlan(int plan);

    std::unique_ptr<GuiRig> rig;
    std::vector<std::map<std::string, QByteArray>> plans; // 0 distinct values, 1 design values
    QList<QByteArrayList> pageAfterRead;                  // per plan: the fields after a clean read
    QList<QStringList> messagesAfterRead;                 // per plan: what that read said
    int pagePlan = -1;                                    // the plan the page holds now
    std::map<std::string, QByteArray> deviceAfterWrite;   // page of plan 0 written over plan 1
    QStringList table;
};

void TestFrameSweep::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    GuiRig::Setup setup;
    setup.timing = sweepTiming();
    rig = std::make_unique<GuiRig>(setup);
    QVERIFY(rig->start());
    QVERIFY(rig->waitAttached(true));

    plans.push_back(distinctValues(*rig).byKey);
    std::map<std::string, QByteArray> design;
    for (const auto& b : settingsSchema())
        design[b.key] = QByteArray::fromStdString(designValue(b.field));
    plans.push_back(design);

    // Clean reads of both plans give what every faulty read must end with.
    QElapsedTimer timer;
    for (int plan : {1, 0}) {
        putOnDevice(plan);
        rig->dialogs.messages.clear();
        timer.start();
        rig->click("btnRead");
        QCOMPARE(rig->window->lastRun().kind, TFormMain::RunOutcome::Done);
        pageAfterRead.prepend(fieldValues());
        messagesAfterRead.prepend(messageTexts(*rig));
        qInfo("clean read-all of plan %d: %lld ms", plan, timer.elapsed());
    }
    QVERIFY(pageAfterRead[0] != pageAfterRead[1]);
    pagePlan = 0;

    // A clean write of the page (plan 0) over a device that holds plan 1.
    putOnDevice(1);
    timer.start();
    rig->click("btnWrite");
    QCOMPARE(rig->window->lastRun().kind, TFormMain::RunOutcome::Done);
    qInfo("clean write-all: %lld ms", timer.elapsed());
    for (const auto& b : settingsSchema())
        deviceAfterWrite[b.key] = storeValue(*rig->sim, b.key);
}

void TestFrameSweep::cleanupTestCase()
{
    if (!table.isEmpty())
        qInfo().noquote() << "\nrun kind, frame fault: runs, exact, error, silent wrong\n" +
                                 table.join(QLatin1Char('\n'));
    rig.reset();
}

QByteArrayList TestFrameSweep::fieldValues() const
{
    QByteArrayList values;
    const ControlDescList& descs = rig->window->settingsDescs();
    for (int i = 0; i < descs.count(); ++i)
        values.append(GetControlValue(descs.at(i).control));
    return values;
}

void TestFrameSweep::putOnDevice(int plan)
{
    for (const auto& [key, value] : plans[size_t(plan)])
        QVERIFY(rig->sim->setProperty(key, value.toStdString()));
}

void TestFrameSweep::sweep_data()
{
    QTest::addColumn<bool>("reading");
    QTest::addColumn<int>("fault");
    for (const bool reading : {true, false})
        for (int f = 0; f < int(std::size(kFaults)); ++f)
            QTest::newRow(QByteArray(reading ? "read-" : "write-").append(kFaults[f].name))
                << reading << f;
}

// The device holds the plan the page does not, so a read that says it ended well must have
// changed every field; a read that failed must have changed none.
Tally TestFrameSweep::sweepRead(const SimFrameFault& fault)
{
    Tally tally;
    const auto& schema = settingsSchema();
    for (size_t k = 0; k < schema.size(); k += size_t(sweepStride())) {
        const std::string& key = schema[k].key;
        const int plan = 1 - pagePlan;
        putOnDevice(plan);
        rig->dialogs.messages.clear();
        const auto harmed = rig->sim->counters().framesHarmed;
        rig->sim->frameFaultOnAnswer(key, fault);
        rig->click("btnRead");
        if (rig->sim->counters().framesHarmed != harmed + 1)
            tally.wrong << QString::fromStdString(key) + ": the fault did not happen";
        const QByteArrayList page = fieldValues();
        if (rig->window->lastRun().kind == TFormMain::RunOutcome::Done) {
            if (page == pageAfterRead[plan] && messageTexts(*rig) == messagesAfterRead[plan])
                ++tally.exact;
            else
                tally.wrong << QString::fromStdString(key) + ": ended well with other values";
            pagePlan = plan;
        } else {
            ++tally.error;
            if (page != pageAfterRead[pagePlan])
                tally.wrong << QString::fromStdString(key) + ": failed, but changed fields";
        }
        rig->sim->clearFaults();
    }
    return tally;
}

// The page (plan 0) over a device that holds plan 1: a write that says it ended well must
// leave every property as the clean write did.
Tally TestFrameSweep::sweepWrite(const SimFrameFault& fault)
{
    Tally tally;
    if (pagePlan != 0)
        readPlan(0);
    const auto& schema = settingsSchema();
    for (size_t k = 0; k < schema.size(); k += size_t(sweepStride())) {
        const std::string& key = schema[k].key;
        putOnDevice(1);
        const auto harmed = rig->sim->counters().framesHarmed;
        rig->sim->frameFaultOnAnswer(key, fault);
        rig->click("btnWrite");
        if (rig->sim->counters().framesHarmed != harmed + 1)
            tally.wrong << QString::fromStdString(key) + ": the fault did not happen";
        if (rig->window->lastRun().kind == TFormMain::RunOutcome::Done) {
            QStringList differing;
            for (const auto& b : schema)
                if (storeValue(*rig->sim, b.key) != deviceAfterWrite[b.key])
                    differing << QString::fromStdString(b.key);
            if (differing.isEmpty())
                ++tally.exact;
            else
                tally.wrong << QString::fromStdString(key) + ": ended well, device differs in " +
                                   differing.join(QLatin1String(", "));
        } else {
            ++tally.error;
        }
        rig->sim->clearFaults();
    }
    return tally;
}

void TestFrameSweep::readPlan(int plan)
{
    putOnDevice(plan);
    rig->click("btnRead");
    QCOMPARE(rig->window->lastRun().kind, TFormMain::RunOutcome::Done);
    pagePlan = plan;
}

void TestFrameSweep::sweep()
{
    QFETCH(bool, reading);
    QFETCH(int, fault);
    QElapsedTimer timer;
    timer.start();
    const Tally tally =
        reading ? sweepRead(kFaults[fault].fault) : sweepWrite(kFaults[fault].fault);
    const int runs = tally.exact + tally.error;
    table << QStringLiteral("%1, %2: %3, %4, %5, %6 (%7 s)")
                 .arg(QLatin1String(reading ? "read-all" : "write-all"),
                      QLatin1String(kFaults[fault].name))
                 .arg(runs)
                 .arg(tally.exact)
                 .arg(tally.error)
                 .arg(tally.wrong.size())
                 .arg(double(timer.elapsed()) / 1000, 0, 'f', 1);
    qInfo().noquote() << table.constLast();
    QVERIFY2(tally.wrong.isEmpty(), qPrintable(tally.wrong.join(QLatin1Char('\n'))));
    // Each fault costs one try of the three; a sweep that ended mostly in errors would prove
    // nothing about the values.
    QVERIFY2(tally.error * 10 <= runs, "more than a tenth of the runs ended in an error");
}

void TestFrameSweep::numbering_data()
{
    QTest::addColumn<int>("numbering");
    QTest::addColumn<QString>("judged");
    QTest::newRow("per slot") << int(SimNumbering::PerSlot) << "one count per channel";
    QTest::newRow("all slots") << int(SimNumbering::AllSlots) << "one count over all channels";
    QTest::newRow("none") << int(SimNumbering::None) << "no count";
}

// Status records keep coming during the runs, so frames of two channels interleave: that is
// what tells the numberings apart. Each numbering reads and writes right; where the device
// numbers its frames, a lost frame costs a try and no value.
void TestFrameSweep::numbering()
{
    QFETCH(int, numbering);
    QFETCH(QString, judged);
    SimDevice& sim = *rig->sim;
    sim.setNumbering(SimNumbering(numbering));
    numberingLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepNumberingLines);
    previousFilter = QLoggingCategory::installFilter(traceOn);
    // The host's judgement lasts as long as the attachment: the next tests get a new one.
    auto restore = qScopeGuard([&] {
        QLoggingCategory::installFilter(previousFilter);
        qInstallMessageHandler(previous);
        sim.setNumbering(SimNumbering::PerSlot);
        sim.unplug();
        QVERIFY(rig->waitAttached(false));
        sim.plug();
        QVERIFY(rig->waitAttached(true));
    });
    // A new attachment: judged afresh.
    sim.unplug();
    QVERIFY(rig->waitAttached(false));
    sim.plug();
    QVERIFY(rig->waitAttached(true));

    QTimer chatter;
    chatter.setInterval(20);
    QObject::connect(&chatter, &QTimer::timeout, this, [&sim] { sim.sendStatus(); });
    chatter.start();

    const int plan = 1 - pagePlan;
    putOnDevice(plan);
    if (SimNumbering(numbering) != SimNumbering::None) {
        sim.frameFaultOnAnswer("CALL:ROUTE1.IP", {SimFrameFault::Lose, SimFrameFault::kMiddle});
        sim.frameFaultOnAnswer("GPRS:APN1.NAME", {SimFrameFault::Lose, 0});
    }
    rig->dialogs.messages.clear();
    rig->click("btnRead");
    QCOMPARE(rig->window->lastRun().kind, TFormMain::RunOutcome::Done);
    QCOMPARE(fieldValues(), pageAfterRead[plan]);
    QCOMPARE(messageTexts(*rig), messagesAfterRead[plan]);
    pagePlan = plan;

    if (pagePlan != 0)
        readPlan(0);
    putOnDevice(1);
    rig->click("btnWrite");
    chatter.stop();
    QCOMPARE(rig->window->lastRun().kind, TFormMain::RunOutcome::Done);
    for (const auto& b : settingsSchema())
        QCOMPARE(storeValue(sim, b.key), deviceAfterWrite[b.key]);

    // Judged once for the attachment, and said.
    QCOMPARE(numberingLines().size(), 1);
    QVERIFY2(numberingLines().constFirst().contains(judged),
             qPrintable(numberingLines().join('\n')));
}

// A record cut by a lost frame is dropped, never joined to the next one; the records before
// and after the gap, and the next status, are applied.
void TestFrameSweep::statusRecordAcrossLostFrame()
{
    SimDevice& sim = *rig->sim;
    auto* supply = rig->find<QLineEdit>("edPowerValue");
    QVERIFY(supply);
    QVERIFY(sim.setSupply(13579));
    QTRY_COMPARE(supply->text(), QStringLiteral("13579"));

    // Every record in one text, its middle frame lost.
    QStringList applied;
    const auto connection =
        connect(rig->window.get(), &TFormMain::statusRecordApplied, this,
                [&applied](const QByteArray& key) { applied << QString::fromLatin1(key); });
    sim.frameFaultOnSlot(SimDevice::kStatusSlot, {SimFrameFault::Lose, SimFrameFault::kMiddle});
    sim.sendStatus();
    QTRY_VERIFY(applied.contains(QLatin1String("VSU")) || applied.size() > 3);
    QTest::qWait(50);
    QVERIFY(sim.counters().framesHarmed > 0);
    // Every record that came was a whole one: its value is the device's.
    for (const QString& key : applied) {
        const ControlDesc* desc = rig->window->statusDescs().Find(key.toLatin1());
        if (!desc)
            continue;
        const QByteArray shown = GetControlValue(desc->control);
        const auto device = sim.statusValue(key.toStdString());
        QVERIFY2(device, qPrintable(key));
        // Clock and uptimes tick; the rest must be the device's text exactly.
        if (key != QLatin1String("DTS") && !key.endsWith(QLatin1String("UTM")) &&
            !key.endsWith(QLatin1String("UTM1")))
            QVERIFY2(shown == QByteArray::fromStdString(*device) ||
                         (device->empty() && shown == " "),
                     qPrintable(key + ": " + QString::fromLatin1(shown)));
    }
    disconnect(connection);

    // The next records come whole and are applied.
    QVERIFY(sim.setSupply(12468));
    QTRY_COMPARE(supply->text(), QStringLiteral("12468"));
}

void TestFrameSweep::eventLineAcrossLostFrame()
{
    SimDevice& sim = *rig->sim;
    auto* list = rig->find<QPlainTextEdit>("memoEventList1");
    QVERIFY(list);
    const qsizetype kept = rig->window->eventLog().lines().size();
    // A line of several frames, its middle one lost: neither shown nor kept, but noted.
    sim.frameFaultOnSlot(SimDevice::kEventSlot, {SimFrameFault::Lose, SimFrameFault::kMiddle});
    QVERIFY(sim.sendEvent("SIM_A", "a line long enough to take three frames or more"));
    QVERIFY(sim.sendEvent("SIM_A", "the next line"));
    QTRY_VERIFY(list->toPlainText().contains(QLatin1String("(the next line)")));
    QVERIFY(!list->toPlainText().contains(QLatin1String("three frames")));
    QVERIFY(!list->toPlainText().contains(QLatin1String("or more")));
    const auto& lines = rig->window->eventLog().lines();
    QCOMPARE(qsizetype(lines.size()), kept + 2);
    QCOMPARE(lines[size_t(kept)].line, QStringLiteral("lines lost"));
    QCOMPARE(lines[size_t(kept)].list, 0);
    QVERIFY(lines.back().line.endsWith(QLatin1String("<SIM_A> (the next line)")));
}

QTEST_MAIN(TestFrameSweep)
#include "tst_FrameSweep.moc"
