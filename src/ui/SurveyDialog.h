#pragma once
// The signal survey, for placing the antenna: a large readout of each SIM's GSM signal,
// coloured by band, and "Mark this place", which asks for the status for a while and gives the
// place the minimum, mean and maximum of both SIMs and the supply. The marked places stand in
// a table best first and go to a CSV file. The dialog asks for the status through the function
// it is given and takes the records it is handed; it knows nothing of the window.

#include "SignalSurvey.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDialog>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
namespace Ui {
class SurveyDialog;
}

class SurveyDialog : public QDialog
{
    Q_OBJECT

public:
    using Texts = std::function<QString(const char* key)>;

    struct Options
    {
        Texts texts = nullptr;
        std::function<void()> requestStatus = nullptr; // asks the device for one status answer
        // The CSV file to export to; empty when the user cancelled.
        std::function<QString(QWidget* owner)> chooseCsvPath = nullptr;
        std::function<void(QWidget* owner, const QString& text)> showError = nullptr;
        std::optional<SignalBands> bands = std::nullopt; // nothing: those of the settings file
        int markMs = 30000;                              // how long a place is watched
        int requestIntervalMs = 2000;                    // status requests while the dialog is open
        QList<SurveyPlace> places = {}; // marked before, kept by the caller between openings
    };

    SurveyDialog(Options options, QWidget* parent);
    ~SurveyDialog() override;

    // The band thresholds from the program's settings file ("SurveyFairFrom",
    // "SurveyGoodFrom"); the defaults for a value that is absent or not a number, and for a
    // pair that does not make bands.
    static SignalBands storedBands();
    static QColor bandColour(SignalBand band);

    const SignalBands& bands() const { return m_bands; }
    // Best first.
    const QList<SurveyPlace>& places() const { return m_places; }
    bool marking() const { return m_marking.has_value(); }
    // Writes every place, best first, to the file (header first); false with *error set when
    // it could not be written whole, and then the file is as it was.
    bool exportCsv(const QString& path, QString* error) const;

public slots:
    // A status record as it came from the device (RFP and RFP1 are the SIMs' CSQ, VSU the
    // supply in millivolts); others are ignored.
    void record(const QByteArray& key, const QByteArray& value);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showReadout(QLabel* csq, QLabel* dbm, const QByteArray& value);
    void startMark();
    void requestTick();
    void finishMark();
    void showPlaces();
    void exportClicked();
    void updateRequests();

    std::unique_ptr<Ui::SurveyDialog> m_ui;
    Options m_options;
    SignalBands m_bands;
    QList<SurveyPlace> m_places;
    std::optional<SurveyPlace> m_marking;
    QDeadlineTimer m_markEnd;
    QTimer* m_requests = nullptr;
    QTimer* m_markTimer = nullptr;
};
