/*
 * Each place gathers its figures through SurveyPlace::record, which checks CSQ with csqToDbm and
 * turns VSU millivolts into volts before adding to the SurveyFigures of SIM A, SIM B or the
 * supply. Places rank by the pair of weaker and stronger SIM means. signalFields and supplyFields
 * give the formatted figures that the CSV line, the screen table and the text line all share.
 * appendSurveyCsv writes the header only when the file is missing or empty.
 */
#include "SignalSurvey.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int kCsqMax = 31;
// dBm is -113 plus 2 per CSQ step; a mean CSQ of 16.5 gives -80.0.
constexpr int kDbmAtZero = -113;
constexpr double kMaxSupplyVolts = 40.0; // what the device can measure

// " 14 " gives 14 and "99" gives 99, since range checks come later; text that is not an integer
// gives nothing.
std::optional<int> number(const QByteArray& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// CSQ min, mean, max and dBm mean; empty fields without readings.
QStringList signalFields(const SurveyFigures& f)
{
    if (f.empty())
        return {QString(), QString(), QString(), QString()};
    // The dBm mean is taken from the CSQ mean; the mapping is linear, so it equals the mean of the
    // dBm values.
    return {fixed(f.min, 0), fixed(f.mean(), 1), fixed(f.max, 0),
            fixed(kDbmAtZero + 2 * f.mean(), 1)};
}

QStringList supplyFields(const SurveyFigures& f)
{
    if (f.empty())
        return {QString(), QString(), QString()};
    return {fixed(f.min, 2), fixed(f.mean(), 2), fixed(f.max, 2)};
}

QString csvField(const QString& value)
{
    // Only a value holding a quote, comma, CR or LF is quoted, with its quotes doubled: Hall "B"
    // becomes "Hall ""B""".
    if (!value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char(',')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The weaker and the stronger SIM's mean; -1 for a SIM without readings.
std::pair<double, double> weakerStronger(const SurveyPlace& p)
{
    // With -1, a SIM without readings ranks below any real mean, even a mean of 0.
    const double a = p.simA.empty() ? -1 : p.simA.mean();
    const double b = p.simB.empty() ? -1 : p.simB.mean();
    // The weaker mean comes first, so comparing two pairs compares the weaker SIMs first.
    return {std::min(a, b), std::max(a, b)};
}

} // namespace

std::optional<int> csqToDbm(int csq)
{
    if (csq < 0 || csq > kCsqMax)
        return std::nullopt;
    return kDbmAtZero + 2 * csq;
}

SignalBand SignalBands::bandOf(int csq) const
{
    if (csq < 0 || csq > kCsqMax)
        return SignalBand::NoReading;
    // With the defaults 10 and 15: 9 is Poor, 12 Fair and 15 Good; the bands are not checked with
    // valid() here.
    if (csq < fairFrom)
        return SignalBand::Poor;
    return csq < goodFrom ? SignalBand::Fair : SignalBand::Good;
}

void SurveyFigures::add(double value)
{
    // The first value sets min and max outright, so their zero start never counts as a reading.
    min = count ? std::min(min, value) : value;
    max = count ? std::max(max, value) : value;
    sum += value;
    ++count;
}

bool SurveyPlace::record(const QByteArray& key, const QByteArray& value)
{
    const std::optional<int> n = number(value);
    if (!n)
        return false;
    if (key == "RFP" || key == "RFP1") {
        // csqToDbm serves only as the range check here; 99 and anything outside 0-31 are refused.
        if (!csqToDbm(*n))
            return false;
        (key == "RFP" ? simA : simB).add(*n);
        return true;
    }
    if (key == "VSU") {
        // VSU must be whole millivolts: "12500" is 12.5 V, while "12500.5" fails the integer parse
        // and is refused.
        const double volts = *n / 1000.0;
        if (volts < 0 || volts > kMaxSupplyVolts)
            return false;
        supply.add(volts);
        return true;
    }
    return false;
}

bool betterPlace(const SurveyPlace& a, const SurveyPlace& b)
{
    // The pair comparison decides on the weaker SIM's mean and uses the stronger SIM's mean only
    // when those are equal; places with equal pairs are neither better than the other.
    return weakerStronger(a) > weakerStronger(b);
}

void sortBestFirst(QList<SurveyPlace>& places)
{
    // The sort is stable, so places that compare equal keep their given order.
    std::stable_sort(places.begin(), places.end(), betterPlace);
}

QString surveyCsvHeader()
{
    return QStringLiteral("place,sim_a_csq_min,sim_a_csq_mean,sim_a_csq_max,sim_a_dbm_mean,"
                          "sim_b_csq_min,sim_b_csq_mean,sim_b_csq_max,sim_b_dbm_mean,"
                          "supply_v_min,supply_v_mean,supply_v_max");
}

QStringList surveyFields(const SurveyPlace& place)
{
    return QStringList{place.name} + signalFields(place.simA) + signalFields(place.simB) +
           supplyFields(place.supply);
}

QString surveyCsvLine(const SurveyPlace& place)
{
    QStringList fields = surveyFields(place);
    // Only the name can hold a comma or a quote; the numeric fields are passed as they are.
    fields.first() = csvField(place.name);
    return fields.join(QLatin1Char(','));
}

QString surveyTextLine(const SurveyPlace& place)
{
    const auto sim = [](const char* name, const SurveyFigures& f) {
        const QStringList v = signalFields(f);
        return f.empty() ? QStringLiteral("SIM %1 no reading").arg(QLatin1StringView(name))
                         : QStringLiteral("SIM %1 CSQ %2 / %3 / %4 (%5 dBm)")
                               .arg(QLatin1StringView(name), v[0], v[1], v[2], v[3]);
    };
    const QStringList s = supplyFields(place.supply);
    const QString supply = place.supply.empty()
                               ? QStringLiteral("supply no reading")
                               : QStringLiteral("supply %1 / %2 / %3 V").arg(s[0], s[1], s[2]);
    return QStringLiteral("%1: %2, %3, %4")
        .arg(place.name, sim("A", place.simA), sim("B", place.simB), supply);
}

bool appendSurveyCsv(const QString& path, const SurveyPlace& place, QString* error)
{
    QFile file(path);
    // Checked before opening, since an open in append mode may create the file; an existing file
    // that is empty also gets the header.
    const bool fresh = !file.exists() || QFileInfo(path).size() == 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray text;
    if (fresh)
        text += surveyCsvHeader().toUtf8() + '\n';
    text += surveyCsvLine(place).toUtf8() + '\n';
    // One write, so that a full disk leaves no line half there unnoticed.
    if (file.write(text) != text.size() || !file.flush()) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
