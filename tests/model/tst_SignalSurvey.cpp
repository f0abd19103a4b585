// The survey's figures: CSQ as dBm, the bands, min / mean / max of a scripted sequence with
// readings that are none, the order of places and the CSV file.

#include "SignalSurvey.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <utility>
#include <vector>

class TestSignalSurvey : public QObject
{
    Q_OBJECT

private slots:
    void dbm_data();
    void dbm();
    void bands_data();
    void bands();
    void scriptedSequence();
    void placeWithoutReadings();
    void bestFirst();
    void csvFile();
    void csvFileThatCannotBeWritten();
};

void TestSignalSurvey::dbm_data()
{
    QTest::addColumn<int>("csq");
    QTest::addColumn<int>("dbm"); // 0: no reading
    // The pairs follow dBm = -113 + 2 * CSQ for 0 to 31, so 10 gives -93 and 31 gives -51; 99, -1
    // and 32 give no value.
    const std::pair<int, int> cases[] = {{0, -113}, {1, -111}, {10, -93}, {15, -83}, {30, -53},
                                         {31, -51}, {99, 0},   {-1, 0},   {32, 0}};
    for (const auto& [csq, dbm] : cases)
        QTest::addRow("%d", csq) << csq << dbm;
}

void TestSignalSurvey::dbm()
{
    QFETCH(int, csq);
    QFETCH(int, dbm);
    // A zero in the dbm column is turned into std::nullopt, because no valid CSQ maps to 0 dBm.
    QCOMPARE(csqToDbm(csq), dbm ? std::optional<int>(dbm) : std::nullopt);
}

void TestSignalSurvey::bands_data()
{
    QTest::addColumn<int>("fairFrom");
    QTest::addColumn<int>("goodFrom");
    QTest::addColumn<int>("csq");
    QTest::addColumn<int>("band");
    const int none = int(SignalBand::NoReading), poor = int(SignalBand::Poor),
              fair = int(SignalBand::Fair), good = int(SignalBand::Good);
    const struct
    {
        int fairFrom, goodFrom, csq, band;
    } cases[] = {{10, 15, 0, poor},  {10, 15, 9, poor},  {10, 15, 10, fair}, {10, 15, 14, fair},
                 {10, 15, 15, good}, {10, 15, 31, good}, {10, 15, 99, none}, {10, 15, -1, none},
                 {12, 20, 11, poor}, {12, 20, 19, fair}, {12, 20, 20, good}, {8, 8, 8, good}};
    for (const auto& c : cases)
        QTest::addRow("%d-%d csq %d", c.fairFrom, c.goodFrom, c.csq)
            << c.fairFrom << c.goodFrom << c.csq << c.band;
}

void TestSignalSurvey::bands()
{
    QFETCH(int, fairFrom);
    QFETCH(int, goodFrom);
    QFETCH(int, csq);
    QFETCH(int, band);
    const SignalBands bands{fairFrom, goodFrom};
    // valid() must accept every pair used here, including the one with equal thresholds.
    QVERIFY(bands.valid());
    QCOMPARE(int(bands.bandOf(csq)), band);
}

// Records as the status channel gives them, with readings that are none in between: 99, a
// text, a supply beyond what the device measures, another key.
void TestSignalSurvey::scriptedSequence()
{
    const std::vector<std::pair<QByteArray, QByteArray>> records = {
        {"RFP", "14"},    {"RFP1", "9"},    {"VSU", "13800"}, {"RFP", "99"},  {"RFP", "18"},
        {"RFP1", "abc"},  {"VSU", "13500"}, {"RFP1", "11"},   {"RFP", "16"},  {"RFP1", "99"},
        {"VSU", "99999"}, {"GPN", "12"},    {"VSU", "13650"}, {"RFP1", "32"}, {"RFP1", "10"},
    };
    SurveyPlace place{QStringLiteral("Hall")};
    int taken = 0;
    for (const auto& [key, value] : records)
        taken += place.record(key, value);
    // Nine records are taken: RFP 99, RFP1 abc, RFP1 99, RFP1 32, VSU 99999 and the GPN record are
    // skipped, and 99999 mV counts as beyond what the device measures.
    QCOMPARE(taken, 9);

    // Signal A keeps 14, 18 and 16, which gives min 14, mean 16 and max 18. Signal B keeps 9, 11
    // and 10, which gives a mean of 10.
    QCOMPARE(place.simA.count, 3);
    QCOMPARE(place.simA.min, 14.0);
    QCOMPARE(place.simA.mean(), 16.0);
    QCOMPARE(place.simA.max, 18.0);
    QCOMPARE(place.simB.count, 3);
    QCOMPARE(place.simB.min, 9.0);
    QCOMPARE(place.simB.mean(), 10.0);
    QCOMPARE(place.simB.max, 11.0);
    QCOMPARE(place.supply.count, 3);
    QCOMPARE(place.supply.min, 13.5);
    QCOMPARE(place.supply.max, 13.8);
    // The supply mean of 13.8, 13.5 and 13.65 V is compared with a tolerance, since the sum of
    // these volt values need not come out as exactly 13.65.
    QVERIFY(qAbs(place.supply.mean() - 13.65) < 1e-9);

    // Each SIM gives min, mean with one decimal, max, then the dBm of the mean (-113 + 2 * 16 =
    // -81 and -113 + 2 * 10 = -93). The supply follows with two decimals.
    QCOMPARE(surveyCsvLine(place),
             QStringLiteral("Hall,14,16.0,18,-81.0,9,10.0,11,-93.0,13.50,13.65,13.80"));
    QCOMPARE(surveyTextLine(place),
             QStringLiteral("Hall: SIM A CSQ 14 / 16.0 / 18 (-81.0 dBm), SIM B CSQ 9 / 10.0 / 11 "
                            "(-93.0 dBm), supply 13.50 / 13.65 / 13.80 V"));
}

void TestSignalSurvey::placeWithoutReadings()
{
    SurveyPlace place{QStringLiteral("Cellar, north \"wall\"")};
    QVERIFY(place.record("RFP", "7"));
    QVERIFY(!place.record("RFP1", "99"));
    // The name holds a comma and quotes, so it is quoted and its quotes are doubled. SIM B and the
    // supply have no readings and leave their fields empty, while CSQ 7 gives -113 + 14 = -99 dBm.
    QCOMPARE(surveyCsvLine(place),
             QStringLiteral("\"Cellar, north \"\"wall\"\"\",7,7.0,7,-99.0,,,,,,,"));
    QCOMPARE(surveyTextLine(place),
             QStringLiteral("Cellar, north \"wall\": SIM A CSQ 7 / 7.0 / 7 (-99.0 dBm), SIM B no "
                            "reading, supply no reading"));
    // Header and line have the same number of fields; the line's one extra comma sits inside the
    // quoted name.
    QCOMPARE(surveyCsvHeader().count(u','), surveyCsvLine(place).count(u',') - 1); // the name's
}

// Best first: the weaker SIM decides, then the stronger; a SIM without readings is worst.
void TestSignalSurvey::bestFirst()
{
    // Each place is built from lists of SIM A and SIM B CSQ values; an empty list leaves that SIM
    // without readings.
    const auto place = [](const char* name, std::vector<int> a, std::vector<int> b) {
        SurveyPlace p{QString::fromLatin1(name)};
        for (int v : a)
            p.record("RFP", QByteArray::number(v));
        for (int v : b)
            p.record("RFP1", QByteArray::number(v));
        return p;
    };
    // Weaker SIMs here are 20, 16, 13 and 8, in the order the places should come out. "strong A
    // only" ranks above "nothing" only because its stronger SIM has readings.
    QList<SurveyPlace> places = {
        place("strong A only", {31, 31}, {}), place("both fair", {12, 14}, {13}),
        place("one poor", {25}, {8}),         place("both good", {20}, {18, 22}),
        place("good, weaker B", {20}, {16}),  place("nothing", {}, {}),
    };
    sortBestFirst(places);
    QStringList order;
    for (const SurveyPlace& p : places)
        order << p.name;
    QCOMPARE(order, (QStringList{"both good", "good, weaker B", "both fair", "one poor",
                                 "strong A only", "nothing"}));
    // betterPlace is strict, so a place is never better than itself, as the ordering that
    // sortBestFirst relies on needs.
    QVERIFY(!betterPlace(places[0], places[0]));
}

void TestSignalSurvey::csvFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SurveyPlace hall{QStringLiteral("Hall")}, attic{QStringLiteral("Attic")};
    hall.record("RFP", "20");
    attic.record("RFP1", "12");
    attic.record("VSU", "12000");
    const QString header = surveyCsvHeader() + u'\n';

    // New: header, then the line; later lines go below, without a second header.
    const QString path = dir.filePath(QStringLiteral("survey.csv"));
    QString error;
    // The first append creates the file and writes the header before Hall's line.
    QVERIFY(appendSurveyCsv(path, hall, &error));
    QVERIFY(appendSurveyCsv(path, attic, &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Attic has no SIM A readings, so its first four figures are empty. CSQ 12 gives -89 dBm, and
    // 12000 mV gives 12.00 V for min, mean and max.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             header + QStringLiteral("Hall,20,20.0,20,-73.0,,,,,,,\n"
                                     "Attic,,,,,12,12.0,12,-89.0,12.00,12.00,12.00\n"));

    // An empty file gets the header too.
    const QString empty = dir.filePath(QStringLiteral("empty.csv"));
    // The file exists but is empty, so the header is written whenever the file holds nothing, not
    // only when it is new.
    QFile touch(empty);
    QVERIFY(touch.open(QIODevice::WriteOnly));
    touch.close();
    QVERIFY(appendSurveyCsv(empty, hall, &error));
    // The same QFile object is reopened for reading after the append, because it was closed after
    // being created.
    QVERIFY(touch.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(touch.readAll()),
             header + QStringLiteral("Hall,20,20.0,20,-73.0,,,,,,,\n"));
}

void TestSignalSurvey::csvFileThatCannotBeWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    // A folder is no file to append to, nor is a path in a folder that does not exist.
    for (const QString& path : {dir.path(), dir.filePath(QStringLiteral("none/survey.csv"))}) {
        // The error is cleared on each pass, so a message left from the first path cannot pass the
        // check for the second.
        error.clear();
        QVERIFY(!appendSurveyCsv(path, SurveyPlace{QStringLiteral("Hall")}, &error));
        // On failure the error text starts with the path that could not be written, whichever way
        // the write failed.
        QVERIFY2(error.startsWith(path), qPrintable(error));
    }
}

QTEST_APPLESS_MAIN(TestSignalSurvey)
#include "tst_SignalSurvey.moc"
