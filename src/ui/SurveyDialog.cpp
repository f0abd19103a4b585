/*
 * Runs the signal survey. While the dialog is shown, a timer calls the caller's requestStatus.
 * record() takes each status key and value: RFP and RFP1 set the two CSQ readouts, coloured by
 * band, and during a mark every value also goes to the SurveyPlace being gathered. startMark opens
 * a mark for the typed or numbered place for markMs. finishMark then either says nothing came or
 * lists the place, replacing one of the same name and sorting best first. Hiding the dialog gives
 * up a mark under way and stops the requests.
 */
#include "SurveyDialog.h"

#include "AccessibleNames.h"
#include "FieldColour.h"
#include "LanguageSetting.h"
#include "ui_SurveyDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QTimer>

#include <utility>

#include <algorithm>
#include <cmath>

namespace {

const auto kFairFromName = QLatin1StringView("SurveyFairFrom");
const auto kGoodFromName = QLatin1StringView("SurveyGoodFrom");
constexpr qreal kReadoutScale = 2.5; // the CSQ is read from arm's length on site

// Reads an integer setting: " 12 " gives 12, while an absent, blank or non-numeric value gives
// nothing.
std::optional<int> storedInt(QLatin1StringView name)
{
    const QVariant value = readProgramSetting(name);
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return value.isValid() && ok ? std::optional<int>(n) : std::nullopt;
}

// A CSQ counts only when it parses and csqToDbm gives it a dBm value; anything else, empty
// included, shows as no reading.
std::optional<int> csqOf(const QByteArray& value)
{
    bool ok = false;
    const int csq = value.trimmed().toInt(&ok);
    return ok && csqToDbm(csq) ? std::optional<int>(csq) : std::nullopt;
}

} // namespace

// m_bands comes from the options when they give bands, otherwise from the stored thresholds.
SurveyDialog::SurveyDialog(Options options, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SurveyDialog>()), m_options(std::move(options)),
      m_bands(m_options.bands.value_or(storedBands())), m_places(m_options.places)
{
    m_ui->setupUi(this);
    const Texts& texts = m_options.texts;
    setWindowTitle(texts("txtSurveyTitle"));
    m_ui->gbSurveySimA->setTitle(texts("txtHistorySimA"));
    m_ui->gbSurveySimB->setTitle(texts("txtHistorySimB"));
    m_ui->lbSurveyPlace->setText(texts("lbSurveyPlace"));
    m_ui->lbSurveyPlace->setBuddy(m_ui->edSurveyPlace);
    m_ui->btnSurveyMark->setText(texts("btnSurveyMark"));
    m_ui->btnSurveyExport->setText(texts("btnSurveyExport"));
    m_ui->btnSurveyClose->setText(texts("btnSurveyClose"));
    // Two lines a heading, so that the figures, not the headings, set the columns' widths.
    const QString figures = QLatin1Char('\n') + texts("txtSurveyFigures");
    m_ui->tblSurveyPlaces->setHorizontalHeaderLabels(
        {texts("txtSurveyPlace"),
         texts("txtSurveySimColumn").arg(texts("txtHistorySimA")) + figures,
         texts("txtSurveySimColumn").arg(texts("txtHistorySimB")) + figures,
         texts("txtSurveySupplyColumn") + figures});
    m_ui->tblSurveyPlaces->setAccessibleName(texts("txtSurveyPlaces"));
    m_ui->tblSurveyPlaces->horizontalHeader()->setStretchLastSection(true);
    m_ui->tblSurveyPlaces->verticalHeader()->setVisible(false);
    m_ui->lbSurveyNote->setTextFormat(Qt::PlainText);
    // A maximum of at least 1, even when markMs is 0 or less.
    m_ui->pbSurveyMark->setRange(0, std::max(1, m_options.markMs));
    m_ui->pbSurveyMark->setValue(0);
    // Shown only while a mark runs; its room is kept so that nothing jumps.
    QSizePolicy keepRoom = m_ui->pbSurveyMark->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_ui->pbSurveyMark->setSizePolicy(keepRoom);
    m_ui->pbSurveyMark->hide();
    for (QLabel* csq : {m_ui->lbSurveySimACsq, m_ui->lbSurveySimBCsq}) {
        QFont big = csq->font();
        big.setPointSizeF(big.pointSizeF() * kReadoutScale);
        big.setBold(true);
        csq->setFont(big);
    }
    // Both readouts start as no reading, with its band text and the usual colours.
    showReadout(m_ui->lbSurveySimACsq, m_ui->lbSurveySimADbm, QByteArray());
    showReadout(m_ui->lbSurveySimBCsq, m_ui->lbSurveySimBDbm, QByteArray());
    // Enter in the place's name marks it; Escape closes.
    m_ui->btnSurveyMark->setDefault(true);
    m_ui->btnSurveyExport->setAutoDefault(false);
    m_ui->btnSurveyClose->setAutoDefault(false);
    showPlaces();
    nameGridControls(this);

    m_requests = new QTimer(this);
    // Not started here; showEvent or startMark starts it.
    m_requests->setInterval(m_options.requestIntervalMs);
    connect(m_requests, &QTimer::timeout, this, &SurveyDialog::requestTick);
    m_markTimer = new QTimer(this);
    m_markTimer->setSingleShot(true);
    connect(m_markTimer, &QTimer::timeout, this, &SurveyDialog::finishMark);

    connect(m_ui->btnSurveyMark, &QPushButton::clicked, this, &SurveyDialog::startMark);
    connect(m_ui->btnSurveyExport, &QPushButton::clicked, this, &SurveyDialog::exportClicked);
    connect(m_ui->btnSurveyClose, &QPushButton::clicked, this, &QDialog::accept);
}

SurveyDialog::~SurveyDialog() = default;

SignalBands SurveyDialog::storedBands()
{
    const SignalBands defaults;
    const SignalBands stored{storedInt(kFairFromName).value_or(defaults.fairFrom),
                             storedInt(kGoodFromName).value_or(defaults.goodFrom)};
    // A pair that fails valid() falls back to both defaults, not just to the one that read badly.
    return stored.valid() ? stored : defaults;
}

QColor SurveyDialog::bandColour(SignalBand band)
{
    switch (band) {
    case SignalBand::Poor:
        return clRed();
    case SignalBand::Fair:
        return clYellow();
    case SignalBand::Good:
        return clGreen();
    case SignalBand::NoReading:
        break;
    }
    // NoReading, and any value the switch does not name, get the button-face colour.
    return clBtnFace();
}

void SurveyDialog::record(const QByteArray& key, const QByteArray& value)
{
    if (key == "RFP")
        showReadout(m_ui->lbSurveySimACsq, m_ui->lbSurveySimADbm, value);
    else if (key == "RFP1")
        showReadout(m_ui->lbSurveySimBCsq, m_ui->lbSurveySimBDbm, value);
    // The readouts change on every status; values are kept for a place only while a mark runs.
    if (m_marking)
        m_marking->record(key, value);
}

void SurveyDialog::showReadout(QLabel* csqLabel, QLabel* dbmLabel, const QByteArray& value)
{
    const std::optional<int> csq = csqOf(value);
    const SignalBand band = csq ? m_bands.bandOf(*csq) : SignalBand::NoReading;
    // Indexed by the band's integer value, so this order must follow SignalBand's enumerators.
    static const char* const bandKeys[] = {"txtSurveyNoReading", "txtSurveyPoor", "txtSurveyFair",
                                           "txtSurveyGood"};
    const QString bandText = m_options.texts(bandKeys[int(band)]);
    if (csq) {
        // The scale ends stand for everything beyond them.
        const QString bound = *csq == 0    ? QStringLiteral("≤ ")
                              : *csq == 31 ? QStringLiteral("≥ ")
                                           : QString();
        csqLabel->setText(QStringLiteral("CSQ %1").arg(*csq));
        dbmLabel->setText(
            QStringLiteral("%1%2 dBm · %3").arg(bound).arg(*csqToDbm(*csq)).arg(bandText));
    } else {
        csqLabel->setText(QStringLiteral("CSQ –"));
        dbmLabel->setText(bandText);
    }
    // The colour goes on the parent frame's palette, so both labels share one background.
    auto* frame = qobject_cast<QWidget*>(csqLabel->parent());
    QPalette palette = frame->palette();
    const QColor back = bandColour(band);
    palette.setColor(QPalette::Window, back);
    // Black text on yellow for Fair, white on red or green, and the application's own text colour
    // when there is no reading.
    const QColor text = band == SignalBand::NoReading
                            ? QApplication::palette().color(QPalette::WindowText)
                        : band == SignalBand::Fair ? QColor(Qt::black)
                                                   : QColor(Qt::white);
    palette.setColor(QPalette::WindowText, text);
    frame->setPalette(palette);
    // Read out as one: "SIM A: CSQ 23, -67 dBm, good".
    frame->setAccessibleName(csqLabel->text() + QStringLiteral(", ") + dbmLabel->text());
}

void SurveyDialog::startMark()
{
    // A second click during a mark is ignored.
    if (m_marking)
        return;
    QString name = m_ui->edSurveyPlace->text().trimmed();
    // An unnamed place is numbered after those listed: with 2 places, the next one is given 3.
    if (name.isEmpty())
        name = m_options.texts("txtSurveyDefaultPlace").arg(m_places.size() + 1);
    m_marking = SurveyPlace(name);
    // The deadline drives the bar and countdown; the single-shot m_markTimer is what ends the
    // mark.
    m_markEnd = QDeadlineTimer(m_options.markMs);
    m_ui->btnSurveyMark->setEnabled(false);
    m_ui->edSurveyPlace->setEnabled(false);
    m_ui->lbSurveyNote->clear();
    m_ui->pbSurveyMark->show();
    m_markTimer->start(m_options.markMs);
    m_requests->start(); // the interval counts from the mark's start
    requestTick();
}

void SurveyDialog::requestTick()
{
    if (m_marking) {
        // The bar shows elapsed time, and the seconds round up: with markMs 10000 and 3500 ms
        // left, the bar is at 6500 and the note says 4.
        const qint64 left = std::max<qint64>(0, m_markEnd.remainingTime());
        m_ui->pbSurveyMark->setValue(int(m_options.markMs - left));
        m_ui->lbSurveyNote->setText(
            m_options.texts("txtSurveyMarking").arg(m_marking->name).arg(std::ceil(left / 1000.0)));
    }
    if (m_options.requestStatus)
        m_options.requestStatus();
}

void SurveyDialog::finishMark()
{
    if (!m_marking)
        return;
    // m_marking is cleared first, so record() adds nothing more to the place taken.
    const SurveyPlace place = *std::exchange(m_marking, std::nullopt);
    m_ui->btnSurveyMark->setEnabled(true);
    m_ui->edSurveyPlace->setEnabled(true);
    m_ui->pbSurveyMark->setValue(0);
    m_ui->pbSurveyMark->hide();
    updateRequests();
    // A place the device said nothing about (detached, or busy with a run) is no result.
    if (place.simA.empty() && place.simB.empty() && place.supply.empty()) {
        m_ui->lbSurveyNote->setText(
            m_options.texts("txtSurveyNoStatus").arg(m_options.markMs / 1000).arg(place.name));
        return;
    }
    m_ui->lbSurveyNote->clear(); // the place's row tells
    // Marking a place again replaces its figures.
    m_places.removeIf([&](const SurveyPlace& p) { return p.name == place.name; });
    m_places.append(place);
    // Sorted after every append, so the table always shows the best place on top.
    sortBestFirst(m_places);
    showPlaces();
    m_ui->edSurveyPlace->clear();
}

void SurveyDialog::showPlaces()
{
    const QString noReading = m_options.texts("txtSurveyNoReading");
    // Fields as surveyFields gives them: name, SIM A's four, SIM B's four, the supply's three.
    const auto signal = [&](const QStringList& f, int at) {
        // Each signal cell joins four fields starting at `at`: SIM A uses 1–4 and SIM B 5–8. An
        // empty first field means no reading.
        return f.at(at).isEmpty() ? noReading
                                  : QStringLiteral("%1 / %2 / %3 (%4 dBm)")
                                        .arg(f.at(at), f.at(at + 1), f.at(at + 2), f.at(at + 3));
    };
    QTableWidget* table = m_ui->tblSurveyPlaces;
    // The whole table is rebuilt on each call; setItem replaces and deletes any item already in a
    // cell.
    table->setRowCount(int(m_places.size()));
    for (int r = 0; r < m_places.size(); ++r) {
        const QStringList f = surveyFields(m_places.at(r));
        const QString supply =
            f.at(9).isEmpty() ? noReading
                              : QStringLiteral("%1 / %2 / %3").arg(f.at(9), f.at(10), f.at(11));
        int column = 0;
        for (const QString& text : {f.at(0), signal(f, 1), signal(f, 5), supply})
            table->setItem(r, column++, new QTableWidgetItem(text));
    }
    table->resizeColumnsToContents();
    m_ui->btnSurveyExport->setEnabled(!m_places.isEmpty());
}

bool SurveyDialog::exportCsv(const QString& path, QString* error) const
{
    // A header line, then one line for each place, in UTF-8 with a newline after each.
    QByteArray text = surveyCsvHeader().toUtf8() + '\n';
    for (const SurveyPlace& place : m_places)
        text += surveyCsvLine(place).toUtf8() + '\n';
    // Written beside the old file and renamed over it, so a failure leaves that as it was.
    QSaveFile file(path);
    // A short write counts as a failure, and commit is not reached, so the old file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void SurveyDialog::exportClicked()
{
    if (!m_options.chooseCsvPath)
        return;
    QString path = m_options.chooseCsvPath(this);
    if (path.isEmpty())
        return;
    // A name with no suffix gets ".csv", e.g. "site" becomes "site.csv"; "site.txt" is kept as it
    // is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    QString error;
    if (!exportCsv(path, &error) && m_options.showError)
        m_options.showError(this, error);
}

void SurveyDialog::updateRequests()
{
    // Requests keep running while the dialog is visible or a mark is still open.
    if (isVisible() || m_marking) {
        if (!m_requests->isActive())
            m_requests->start();
    } else {
        m_requests->stop();
    }
}

void SurveyDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only when not already running, so a second show neither restarts the interval nor asks
    // twice.
    if (!m_requests->isActive()) {
        updateRequests();
        requestTick(); // a readout at once, not one interval later
    }
}

// A closed dialog asks for nothing more; a mark under way is given up.
void SurveyDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // The mark is dropped before updateRequests, so it finds nothing open and stops the requests.
    m_marking.reset();
    m_markTimer->stop();
    m_ui->btnSurveyMark->setEnabled(true);
    m_ui->edSurveyPlace->setEnabled(true);
    m_ui->pbSurveyMark->setValue(0);
    m_ui->pbSurveyMark->hide();
    updateRequests();
}
