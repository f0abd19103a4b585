#pragma once
// The figures of a signal survey, for placing the antenna: at each place the GSM signal of
// both SIMs (CSQ 0-31; 99 is no reading) and the supply are watched for a while, and the place
// gets the minimum, mean and maximum of each. Places compare best first and go to a CSV file
// one line each. Qt Core only, so that any front end can use it.

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>

#include <optional>
#include <utility>

// CSQ as dBm: 0 stands for -113 dBm or less, 31 for -51 dBm or more, 2 dB a step. Nothing for
// 99 (no reading) and anything else outside 0-31.
std::optional<int> csqToDbm(int csq);

enum class SignalBand { NoReading, Poor, Fair, Good };

// Where the bands start: CSQ below fairFrom is poor, below goodFrom fair, the rest good. Below
// about 10 a SIM is not enough for a communicator.
struct SignalBands
{
    int fairFrom = 10;
    int goodFrom = 15;

    bool valid() const { return 0 < fairFrom && fairFrom <= goodFrom && goodFrom <= 31; }
    SignalBand bandOf(int csq) const;
};

// Minimum, mean and maximum of the readings of one quantity.
struct SurveyFigures
{
    int count = 0;
    double min = 0;
    double max = 0;
    double sum = 0;

    void add(double value);
    bool empty() const { return count == 0; }
    double mean() const { return count ? sum / count : 0; }
};

struct SurveyPlace
{
    SurveyPlace() = default;
    explicit SurveyPlace(QString placeName) : name(std::move(placeName)) {}

    QString name;
    SurveyFigures simA; // CSQ
    SurveyFigures simB;
    SurveyFigures supply; // volts

    // A status record as it comes: RFP and RFP1 (CSQ), VSU (millivolts). False, and nothing
    // taken, for another key and for a value that is no reading (99, not a number, out of
    // range).
    bool record(const QByteArray& key, const QByteArray& value);
};

// Whether place a is better than b: a higher mean on the weaker SIM, then on the stronger;
// a SIM without readings is worse than any.
bool betterPlace(const SurveyPlace& a, const SurveyPlace& b);
void sortBestFirst(QList<SurveyPlace>& places);

// One line a place: name, CSQ min / mean / max and dBm mean of SIM A, the same of SIM B, and
// the supply's min / mean / max in volts. A quantity without readings has empty fields.
QString surveyCsvHeader();
QString surveyCsvLine(const SurveyPlace& place);
// The same fields as they read, unquoted, for a table on screen.
QStringList surveyFields(const SurveyPlace& place);
// The same for people: "Hall: SIM A CSQ 14 / 16.5 / 19 (-80.0 dBm), ...".
QString surveyTextLine(const SurveyPlace& place);

// Appends the place's line to a CSV file, with the header first when the file is new or
// empty. False with *error set when the file cannot be opened or the text was not all written.
bool appendSurveyCsv(const QString& path, const SurveyPlace& place, QString* error);
