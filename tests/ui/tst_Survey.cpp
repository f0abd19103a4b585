// The signal survey dialog: the readout of each SIM (CSQ, dBm, band colour by the thresholds,
// also those of the settings file), marking a place from a scripted sequence of status
// records, the places best first, the CSV export; and the dialog opened from the status page
// of the real window, fed by the simulated device.

#include "FieldColour.h"
#include "GuiRig.h"
#include "LangTables.h"
#include "SurveyDialog.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One scripted status reply: RFP is SIM A, RFP1 is SIM B and VSU is the supply, as answer() maps
// them.
struct Reading
{
    QByteArray simA, simB, supply; // empty: no record of that key
};

// A dialog whose status requests are answered from a script, one reading a request, nothing
// once the script has run out.
struct ScriptedSurvey
{
    // The options' lambdas capture this, so a ScriptedSurvey must stay where it was built; the
    // unique_ptr already rules out copies. Status requests are answered at once from the script.
    // The CSV path is whatever csvPath holds when asked, and errors are collected instead of
    // shown. A std::nullopt for bands leaves the dialog to the stored bands, as
    // bandsFromSettingsFile uses.
    explicit ScriptedSurvey(int markMs = 1000, int intervalMs = 20,
                            std::optional<SignalBands> bands = SignalBands{})
    {
        SurveyDialog::Options options{
            .texts = [](const char* key) { return tableText(QStringLiteral("en"), key); },
            .requestStatus = [this] { answer(); },
            .chooseCsvPath = [this](QWidget*) { return csvPath; },
            .showError = [this](QWidget*, const QString& text) { errors << text; },
            .bands = bands,
            .markMs = markMs,
            .requestIntervalMs = intervalMs};
        dialog = std::make_unique<SurveyDialog>(std::move(options), nullptr);
    }

    // Every request is counted, even once the script is empty, so the counts show whether the
    // dialog still asks. A reading's empty values are skipped, so "" stands for a SIM or supply
    // that was not heard.
    void answer()
    {
        ++requests;
        if (script.isEmpty())
            return;
        const Reading r = script.takeFirst();
        for (const auto& [key, value] :
             {std::pair{QByteArray("RFP"), r.simA}, std::pair{QByteArray("RFP1"), r.simB},
              std::pair{QByteArray("VSU"), r.supply}})
            if (!value.isEmpty())
                dialog->record(key, value);
    }

    // A missing child aborts the whole run through qFatal with its name, so callers never get
    // null.
    template <typename T> T* find(const QByteArray& name) const
    {
        T* w = dialog->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no %s", name.constData());
        return w;
    }

    // Marks a place and waits for the mark to end.
    bool mark(const QString& name, QList<Reading> readings)
    {
        script = std::move(readings);
        find<QLineEdit>("edSurveyPlace")->setText(name);
        find<QPushButton>("btnSurveyMark")->click();
        return QTest::qWaitFor([&] { return !dialog->marking(); }, 10000);
    }

    QList<Reading> script;
    int requests = 0;
    QString csvPath;
    QStringList errors;
    std::unique_ptr<SurveyDialog> dialog;
};

// The band colour is compared through the palette's Window colour.
QColor backgroundOf(const QWidget* w)
{
    return w->palette().color(QPalette::Window);
}

// at(row) asserts that the row exists.
QStringList fieldsOf(const QList<SurveyPlace>& places, int row)
{
    return surveyFields(places.at(row));
}

} // namespace

class TestSurvey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readout_data();
    void readout();
    void bandsFromSettingsFile_data();
    void bandsFromSettingsFile();
    void markingAPlace();
    void nothingHeardMarksNothing();
    void closingGivesUpTheMark();
    void placesBestFirst();
    void exportWritesEveryPlaceBestFirst();
    void openedFromTheStatusPage();

private:
    // Set as the NativeFormat user-scope settings folder in initTestCase, so bandsFromSettingsFile
    // writes only there.
    QTemporaryDir m_store;
};

void TestSurvey::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_store.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_store.path());
}

void TestSurvey::readout_data()
{
    // Rows follow dBm = -113 + 2 × CSQ, e.g. 9 gives -95 and 20 gives -73, with 0 and 31 shown as
    // open ends. The band is poor below fairFrom, fair from fairFrom up to goodFrom, and good from
    // goodFrom on.
    QTest::addColumn<int>("fairFrom");
    QTest::addColumn<int>("goodFrom");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("csq");
    QTest::addColumn<QString>("dbm");
    QTest::addColumn<QColor>("colour");

    // Colour of a frame that has no reading.
    const QColor none = clBtnFace();
    // Keys alternate between RFP and RFP1, so both SIM frames are exercised.
    QTest::newRow("0: -113 or less") << 10 << 15 << QByteArray("RFP") << QByteArray("0") << "CSQ 0"
                                     << QString("≤ -113 dBm · poor") << clRed();
    QTest::newRow("9 poor") << 10 << 15 << QByteArray("RFP") << QByteArray("9") << "CSQ 9"
                            << QString("-95 dBm · poor") << clRed();
    QTest::newRow("10 fair") << 10 << 15 << QByteArray("RFP1") << QByteArray("10") << "CSQ 10"
                             << QString("-93 dBm · fair") << clYellow();
    QTest::newRow("14 fair") << 10 << 15 << QByteArray("RFP") << QByteArray("14") << "CSQ 14"
                             << QString("-85 dBm · fair") << clYellow();
    QTest::newRow("15 good") << 10 << 15 << QByteArray("RFP1") << QByteArray("15") << "CSQ 15"
                             << QString("-83 dBm · good") << clGreen();
    QTest::newRow("31: -51 or more") << 10 << 15 << QByteArray("RFP") << QByteArray("31")
                                     << "CSQ 31" << QString("≥ -51 dBm · good") << clGreen();
    // 99, 32 and a non-number all count as no reading: CSQ shows a dash and the frame keeps the
    // no-reading colour.
    QTest::newRow("99 no reading") << 10 << 15 << QByteArray("RFP1") << QByteArray("99") << "CSQ –"
                                   << QString("no reading") << none;
    QTest::newRow("32 no reading") << 10 << 15 << QByteArray("RFP") << QByteArray("32") << "CSQ –"
                                   << QString("no reading") << none;
    QTest::newRow("text no reading") << 10 << 15 << QByteArray("RFP") << QByteArray("x7") << "CSQ –"
                                     << QString("no reading") << none;
    // Own bands of 5 and 20 move the edges: 4 is poor, 19 is still fair, 20 is good.
    QTest::newRow("own bands: 4 poor") << 5 << 20 << QByteArray("RFP") << QByteArray("4") << "CSQ 4"
                                       << QString("-105 dBm · poor") << clRed();
    QTest::newRow("own bands: 19 fair") << 5 << 20 << QByteArray("RFP1") << QByteArray("19")
                                        << "CSQ 19" << QString("-75 dBm · fair") << clYellow();
    QTest::newRow("own bands: 20 good") << 5 << 20 << QByteArray("RFP") << QByteArray("20")
                                        << "CSQ 20" << QString("-73 dBm · good") << clGreen();
}

void TestSurvey::readout()
{
    QFETCH(int, fairFrom);
    QFETCH(int, goodFrom);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    // The row's bands are handed to the dialog directly instead of being read from settings.
    ScriptedSurvey survey(1000, 20, SignalBands{fairFrom, goodFrom});
    // A reading first, so that the one under test must replace it.
    survey.dialog->record(key, "17");
    survey.dialog->record(key, value);
    // RFP feeds SIM A and RFP1 feeds SIM B; widget names are built from that letter, e.g.
    // lbSurveySimACsq.
    const char* sim = key == "RFP" ? "A" : "B";
    const auto name = [&](const char* part) { return QByteArray("lbSurveySim") + sim + part; };
    QTEST(survey.find<QLabel>(name("Csq"))->text(), "csq");
    QTEST(survey.find<QLabel>(name("Dbm"))->text(), "dbm");
    QTEST(backgroundOf(survey.find<QWidget>(QByteArray("frSurveySim") + sim)), "colour");
    // The other SIM heard nothing.
    const char* other = key == "RFP" ? "frSurveySimB" : "frSurveySimA";
    // The other frame was sent nothing and keeps clBtnFace.
    QCOMPARE(backgroundOf(survey.find<QWidget>(other)), clBtnFace());
}

void TestSurvey::bandsFromSettingsFile_data()
{
    QTest::addColumn<QVariant>("fairFrom"); // invalid: not in the file
    QTest::addColumn<QVariant>("goodFrom");
    // The bands expected once the file has been read.
    QTest::addColumn<int>("fair");
    QTest::addColumn<int>("good");

    // Values are trimmed, and a missing or non-numeric value falls back alone, to 10 or 15. A pair
    // out of order, a zero or a value above 31 sends both back, e.g. 12 and 40 give 10 and 15
    // although 12 alone would do.
    QTest::newRow("absent") << QVariant() << QVariant() << 10 << 15;
    QTest::newRow("both set") << QVariant("8") << QVariant("20") << 8 << 20;
    QTest::newRow("blanks") << QVariant(" 12 ") << QVariant("18") << 12 << 18;
    QTest::newRow("one set") << QVariant() << QVariant("25") << 10 << 25;
    QTest::newRow("not a number") << QVariant("ten") << QVariant("20") << 10 << 20;
    QTest::newRow("the wrong way round") << QVariant("20") << QVariant("12") << 10 << 15;
    QTest::newRow("zero") << QVariant("0") << QVariant("15") << 10 << 15;
    QTest::newRow("beyond 31") << QVariant("12") << QVariant("40") << 10 << 15;
}

void TestSurvey::bandsFromSettingsFile()
{
    QFETCH(QVariant, fairFrom);
    QFETCH(QVariant, goodFrom);
    QFETCH(int, fair);
    QFETCH(int, good);
    {
        // All rows share this store, so clear() drops the previous row's values. The block ends
        // before the bands are read, so the QSettings object has synced and gone first.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VEKT"),
                        QStringLiteral("Bisora/Pragant"));
        store.clear();
        if (fairFrom.isValid())
            store.setValue(QStringLiteral("SurveyFairFrom"), fairFrom);
        if (goodFrom.isValid())
            store.setValue(QStringLiteral("SurveyGoodFrom"), goodFrom);
        store.sync();
        QCOMPARE(store.status(), QSettings::NoError);
    }
    QCOMPARE(SurveyDialog::storedBands().fairFrom, fair);
    QCOMPARE(SurveyDialog::storedBands().goodFrom, good);

    // A dialog given no bands colours by the file's: CSQ just below "good" is fair.
    ScriptedSurvey survey(1000, 20, std::nullopt);
    survey.dialog->record("RFP", QByteArray::number(good - 1));
    survey.dialog->record("RFP1", QByteArray::number(good));
    QCOMPARE(backgroundOf(survey.find<QWidget>("frSurveySimA")),
             fair <= good - 1 ? clYellow() : clRed());
    QCOMPARE(backgroundOf(survey.find<QWidget>("frSurveySimB")), clGreen());
}

void TestSurvey::markingAPlace()
{
    // A 600 ms mark, polled every 20 ms.
    ScriptedSurvey survey(600, 20);
    survey.dialog->record("RFP", "2"); // before the mark: shown, not counted
    // SIM A hears 14, 18 and 20 (99 is no reading): min 14, mean 17.3, max 20, and -113 + 2 ×
    // 17.33 = -78.3 dBm. SIM B hears 9, 11 and 7: mean 9.0, -95.0 dBm. The supply, 11500 to 13000,
    // is shown in volts as 11.50 / 12.25 / 13.00.
    QVERIFY(survey.mark(QStringLiteral("Hall"), {{"14", "9", "12000"},
                                                 {"99", "11", "12500"},
                                                 {"18", "99", "13000"},
                                                 {"20", "7", "11500"}}));
    // There are four readings, so a fifth request can only come once the script is empty.
    QVERIFY2(survey.requests >= 5, "status is asked for all through the mark");
    survey.dialog->record("RFP", "31"); // after it: not counted either
    const QList<SurveyPlace> places = survey.dialog->places();
    QCOMPARE(places.size(), 1);
    // Field order: name; SIM A min, mean, max and dBm; the same four for SIM B; then supply min,
    // mean and max.
    QCOMPARE(fieldsOf(places, 0), (QStringList{"Hall", "14", "17.3", "20", "-78.3", "7", "9.0",
                                               "11", "-95.0", "11.50", "12.25", "13.00"}));
    auto* table = survey.find<QTableWidget>("tblSurveyPlaces");
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Hall"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("14 / 17.3 / 20 (-78.3 dBm)"));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("7 / 9.0 / 11 (-95.0 dBm)"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("11.50 / 12.25 / 13.00"));
    // The mark button is usable again.
    QVERIFY(survey.find<QPushButton>("btnSurveyMark")->isEnabled());

    // An unshown dialog asks for nothing once its mark is over.
    const int asked = survey.requests;
    // With requests every 20 ms, 100 ms of waiting would add several if polling went on.
    QTest::qWait(100);
    QCOMPARE(survey.requests, asked);
}

void TestSurvey::nothingHeardMarksNothing()
{
    // A 150 ms mark with an empty script, so no record arrives.
    ScriptedSurvey survey(150, 20);
    QVERIFY(survey.mark(QStringLiteral("Cellar"), {}));
    QVERIFY(survey.dialog->places().isEmpty());
    QCOMPARE(survey.find<QTableWidget>("tblSurveyPlaces")->rowCount(), 0);
    QVERIFY(survey.find<QLabel>("lbSurveyNote")
                ->text()
                .contains(QStringLiteral("Cellar was not marked")));
    // With no place, export stays disabled.
    QVERIFY(!survey.find<QPushButton>("btnSurveyExport")->isEnabled());
}

void TestSurvey::closingGivesUpTheMark()
{
    // A 60 s mark can end within the test only through reject().
    ScriptedSurvey survey(60000, 20);
    survey.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(survey.dialog.get()));
    survey.script = {{"20", "20", "12000"}};
    survey.find<QPushButton>("btnSurveyMark")->click();
    // Marking is already under way right after the click.
    QVERIFY(survey.dialog->marking());
    survey.dialog->reject();
    // reject() ends the mark at once, and no further requests follow.
    QVERIFY(!survey.dialog->marking());
    const int asked = survey.requests;
    QTest::qWait(100);
    QCOMPARE(survey.requests, asked);
    // The one scripted reading does not make a place.
    QVERIFY(survey.dialog->places().isEmpty());
}

void TestSurvey::placesBestFirst()
{
    ScriptedSurvey survey(150, 20);
    // Three equal readings with the given SIM A and SIM B values and supply 12000.
    const auto steady = [](const char* a, const char* b) {
        return QList<Reading>(3, Reading{a, b, "12000"});
    };
    // By the weaker SIM's mean first, then the stronger's; a SIM never heard is the worst.
    QVERIFY(survey.mark(QStringLiteral("Hall"), steady("20", "8")));
    QVERIFY(survey.mark(QStringLiteral("Attic"), steady("12", "12")));
    QVERIFY(survey.mark(QStringLiteral("Cellar"), steady("25", "")));
    QVERIFY(survey.mark(QStringLiteral("Stairs"), steady("12", "19")));
    const auto order = [&] {
        QStringList names;
        auto* table = survey.find<QTableWidget>("tblSurveyPlaces");
        for (int r = 0; r < table->rowCount(); ++r)
            names << table->item(r, 0)->text();
        return names;
    };
    // Weaker means are Hall 8, Attic 12, Stairs 12 and Cellar unheard on SIM B. Stairs' stronger
    // 19 beats Attic's 12, giving Stairs, Attic, Hall, Cellar.
    QCOMPARE(order(), (QStringList{"Stairs", "Attic", "Hall", "Cellar"}));
    // Marking a place again replaces its figures.
    QVERIFY(survey.mark(QStringLiteral("Hall"), steady("22", "21")));
    QCOMPARE(order(), (QStringList{"Hall", "Stairs", "Attic", "Cellar"}));
    // A place without a name gets one.
    QVERIFY(survey.mark(QString(), steady("1", "1")));
    QCOMPARE(order(), (QStringList{"Hall", "Stairs", "Attic", "Place 5", "Cellar"}));
}

void TestSurvey::exportWritesEveryPlaceBestFirst()
{
    QTemporaryDir dir;
    ScriptedSurvey survey(150, 20);
    // The name holds a comma, so the CSV must quote it.
    QVERIFY(survey.mark(QStringLiteral("Hall, north"), QList<Reading>(2, {"9", "16", "12500"})));
    QVERIFY(survey.mark(QStringLiteral("Attic"), QList<Reading>(2, {"17", "15", "12000"})));
    const QString path = dir.filePath(QStringLiteral("site.csv"));
    // An older file at the target must be replaced entirely, since the whole content is compared.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older export\n");
    old.close();

    survey.csvPath = dir.filePath(QStringLiteral("site")); // the suffix is added
    survey.find<QPushButton>("btnSurveyExport")->click();
    QVERIFY(survey.errors.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Attic's weaker mean 15 beats Hall's 9, so Attic comes first. 17 gives -113 + 34 = -79.0 dBm,
    // 15 gives -83.0, and 12000 gives 12.00.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             surveyCsvHeader() + "\n" +
                 "Attic,17,17.0,17,-79.0,15,15.0,15,-83.0,12.00,12.00,12.00\n" +
                 "\"Hall, north\",9,9.0,9,-95.0,16,16.0,16,-81.0,12.50,12.50,12.50\n");

    // A file that cannot be written is reported, not taken for done.
    survey.csvPath = dir.filePath(QStringLiteral("no/such/folder/site.csv"));
    survey.find<QPushButton>("btnSurveyExport")->click();
    QCOMPARE(survey.errors.size(), 1);
    // The message names the path that failed.
    QVERIFY(survey.errors.first().contains(QStringLiteral("no/such/folder/site.csv")));
}

void TestSurvey::openedFromTheStatusPage()
{
    GuiRig rig(GuiRig::Setup{.watchIntervalMs = 50});
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    // Simulated levels the dialog should show as CSQ 21 and CSQ 6.
    rig.sim->setSignal('A', 21);
    rig.sim->setSignal('B', 6);
    // The status page is made current before the survey button is clicked.
    rig.find<QTabWidget>("PageControl1")->setCurrentWidget(rig.find("tsStatus"));
    QList<SurveyPlace> firstPlaces;
    bool shown = false;
    rig.dialogs.answerOther = [&](QDialog& dialog) {
        auto* survey = qobject_cast<SurveyDialog*>(&dialog);
        QVERIFY(survey);
        // The dialog asks for the status itself and takes the records the window gets.
        auto* a = survey->findChild<QLabel*>(QStringLiteral("lbSurveySimACsq"));
        auto* b = survey->findChild<QLabel*>(QStringLiteral("lbSurveySimBCsq"));
        // Waits up to 5 s for SIM A; SIM B is expected to be there by then.
        QTRY_COMPARE_WITH_TIMEOUT(a->text(), QStringLiteral("CSQ 21"), 5000);
        QCOMPARE(b->text(), QStringLiteral("CSQ 6"));
        shown = true;
    };
    rig.click("btnSurvey");
    QVERIFY(shown);
    // Exactly one dialog reached answerOther.
    QCOMPARE(rig.dialogs.otherDialogs, 1);
}

QTEST_MAIN(TestSurvey)
#include "tst_Survey.moc"
