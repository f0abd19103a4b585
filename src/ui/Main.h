#pragma once
// The main window: a face of the device session, which owns the link, the login cycle, the
// exchanges, the streams and the runs. The window owns the fields (the settings page as the
// installer edits it), the binding lists, the language manager, the dialogs and what only a
// window shows. Its members are defined by concern in Main*.cpp.

#include "ControlDesc.h"
#include "DeviceChooser.h"
#include "DeviceSession.h"
#include "EventLog.h"
#include "FieldCodec.h"
#include "PragantVersion.h"
#include "PropertyExchange.h"
#include "ReadWriteRun.h"
#include "SettingsImage.h"
#include "SignalHistory.h"
#include "Usbconnect.h"

#include <QDateTime>
#include <QLocale>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <memory>

class QPushButton;
class DialogHost;
struct SheetInput;
class HidPlatform;
class HistoryChart;
class LangMan;
class QCheckBox;
class QLineEdit;
class QShortcut;
class QTimer;
struct SettingsFileRead;
namespace Ui {
class TFormMain;
}

class TFormMain : public QMainWindow
{
    Q_OBJECT

public:
    struct Options {
        std::shared_ptr<HidPlatform> platform;
        DialogHost* dialogs = nullptr; // not owned; null means real dialogs
        ExchangeTiming timing;
        // Wall-clock time in ms since the epoch, for the event log and the chart; null means
        // the system clock. Tests give their own.
        std::function<qint64()> clock = nullptr;
        int watchIntervalMs = 2000; // status requests while Watch is on and the page visible
        // Whose language a first run speaks, while no choice is stored.
        QLocale desktop = QLocale::system();
        // Which communicator the window attaches to (--device): by default the one present;
        // while several are, the one the installer chooses.
        DeviceChoiceRule choice = {};
        // The journal every write and password change goes to, and History shows; empty: none.
        QString journalPath = {};
        QString port = {}; // how the device is reached (the device choice), for the journal
    };

    // How the last read-all or write-all ended.
    // The session's outcome, and what only the fields know of it.
    struct RunOutcome : DeviceSession::RunOutcome {
        QList<UnheldText> unheld = {}; // read: device texts a field could not take
    };

    using PasswordChange = DeviceSession::PasswordChange;

    explicit TFormMain(Options options, QWidget* parent = nullptr);
    ~TFormMain() override;

    static constexpr const char* kDefaultPassword = DeviceSession::kDefaultPassword;
    static constexpr char kTitle[] = "Bisora Pragant v" PRAGANT_VERSION;

    // The one recomputation of Read, Write, "Send report now", the attach images and the
    // detach reset. (The session runs the login of each attachment.)
    void UpdateWindowState(const QString& reason);
    // One login attempt's password, from the password dialog; nothing once closing.
    std::optional<QByteArray> askLoginPassword();
    void RequestStatus();
    void SetLanguage(const QString& code, bool store);

    void ReadAll();
    void WriteAll();
    // Writes only the settings whose text differs from the device image, then reads them back.
    void WriteChanges();
    // Queries every setting without changing a field and shows the differences.
    void CompareWithDevice();
    // The query of every setting into the device image that Compare runs; false when it did
    // not complete.
    bool fetchDeviceImage();
    const DeviceImage& deviceImage() const { return m_session.deviceImage(); }
    QList<FieldDifference> deviceDifferences() const;
    // The settings page as data: the text each field holds, under each of its keys.
    SettingsImage pageImage() const;
    // The settings field of that name; null when the page has none.
    QWidget* settingsField(const QByteArray& name) const;
    // Where a field is, as the installer sees it: its group and its row or column caption.
    QString fieldPlace(const QWidget* field) const;
    // Fields marked as differing from the device image (the counter beside Write).
    int changedFieldCount() const { return int(m_markedFields.size()); }
    bool isMarkedChanged(const QWidget* field) const;
    // The full Write reads every setting back; remembered like the language.
    void setVerifyWrites(bool on, bool store);
    // Stops the read-all or write-all in progress after the exchange in progress (Cancel).
    void cancelRun();
    const RunOutcome& lastRun() const { return m_lastRun; }
    // The change command; when its answer is lost, a login with each password tells what the
    // device now takes. `password` follows the device.
    PasswordChange ChangePassword(const QByteArray& oldPassword, const QByteArray& newPassword);
    void SaveSettingsFile();
    void OpenSettingsFile();
    // Sets the fields from a file read before; a file with a problem is refused with a message
    // and changes nothing. False when refused.
    bool OpenSettings(const SettingsFileRead& read);
    // The message, in the window's language, that refuses the file; empty when it is usable.
    QString settingsFileProblem(const SettingsFileRead& read) const;
    // The file texts that fields could not take when the last file was opened.
    const QList<UnheldText>& unheldAtOpen() const { return m_openUnheld; }

    // The start-up that showing the window runs (the connect dialog, then the first login),
    // for a caller that drives the window without ever showing it.
    void startWithoutWindow();
    // Places the window at the top left of its screen's available area, smaller than designed
    // where the design size with the frame would not fit there.
    void fitIntoAvailableArea();
    void fitInto(const QRect& area);
    // The fields that keep Write disabled now, by component name, in the order tested.
    QStringList invalidGatedFields() const;

    // MainHistory.cpp: the kept event log, the signal and supply chart, Watch.
    void SaveLogFile();
    const EventLog& eventLog() const { return m_session.eventLog(); }
    const SignalHistory& signalHistory() const { return m_history; }
    HistoryChart* historyChart() const { return m_historyChart; }
    // True while Watch asks for the status: switched on and the status page visible.
    bool watching() const;
    int watchIntervalMs() const;

    const LangMan& langMan() const { return *m_langMan; }
    QString Lookup(const QString& key) const; // empty when the key has no text
    DialogHost& dialogs() const { return *m_dialogs; }

    const QByteArray& password() const { return m_password; }
    void setPassword(const QByteArray& password) { m_password = password; }
    bool loggedIn() const { return m_loggedIn; }
    bool readWriteBusy() const { return m_readWriteBusy; }
    // An attach or detach has come that the window has not yet handled (it waits for the
    // exchange or run in progress to end).
    bool linkChangePending() const { return !m_pendingLinkState.isEmpty(); }
    bool settingsLoaded() const { return m_settingsLoaded; }
    bool reportChangesPending() const { return m_reportChangesPending; }
    bool isAttached() const;

    const ControlDescList& settingsDescs() const { return m_settingsDescs; }
    const ControlDescList& statusDescs() const { return m_statusDescs; }
    // The device session this window is a face of.
    DeviceSession& session() { return m_session; }
    const PropertyExchange& exchange() const { return m_session.exchange(); }
    PropertyExchange& exchange() { return m_session.exchange(); }
    TUSBConnectForm* connectForm() const { return USBConnectForm; }
    // The question which of several communicators to work with, while it is asked.
    DeviceChooser* deviceChooser() const { return m_chooser; }

signals:
    // The login attempts of a new attachment are over; accepted when one was answered.
    void loginFinished(bool accepted);
    // Emitted at the end of every UpdateWindowState.
    void windowStateUpdated(const QString& reason);
    // A status record has been given to the fields (the key may be one the table lacks).
    void statusRecordApplied(const QByteArray& key);
    // An event line has been kept in the event log (its last line).
    void eventLineKept(const EventLogLine& line);
    // Event lines were lost on the way; the event log notes it.
    void eventLinesLost();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Main.cpp: start-up and lifecycle
    void FormShow();
    void FormClose();
    void FormResize();
    void drawPictures();
    void connectHandlers();

    // MainBridge.cpp: the device link, its hand-overs and its attach and detach
    void connectSession();
    void stateChanged(LinkState state);
    void loginFinishedFor(bool accepted);
    void changePasswordAsked(const QByteArray& oldPassword, const QByteArray& newPassword);

    // MainDevices.cpp: several communicators, the one chosen, the title that names it
    void connectDeviceChoice();
    void severalDevicesChanged(const std::vector<HidInterfaceInfo>& devices);
    void postAskForDevice();
    void askForDevice();
    void chooseDevice(const HidInterfaceInfo& device, const std::vector<HidInterfaceInfo>& among);
    void showAttachedDevice();

    // MainState.cpp: window state and device commands
    bool gatedFieldsValid() const;
    void resetStatusPage();
    void btnSendReportClick();
    void setSendReportEnabled(bool on);
    void setReadWriteBusy(bool busy);
    void beginRun(const QString& reason);
    void showProgress(int value);
    void showFinalProgress();
    void showRunMessage(const QString& text);
    // Gives each read text to its field; the texts the fields did not take.
    QList<UnheldText> takeIntoFields(const QList<QPair<QByteArray, QByteArray>>& texts);
    QString refusalText(const char* key, const QByteArrayList& refused) const;
    void postPendingLinkState();
    void applyPendingLinkState();
    void startWhenFree(QPushButton* button, void (TFormMain::*start)());
    bool shuttingDown() const;

    // MainCompare.cpp: the device image, changed-field marks, Write changes, Compare
    void connectCompare();
    void UpdateChangedMarks();
    void fitBottomBar();
    void updateCompareButtons();
    void finishWrite(const DeviceSession::RunOutcome& outcome, bool changesOnly, int total);
    void showVerifyOutcome(const DeviceSession::RunOutcome& outcome, bool changesOnly);
    QList<UnheldText> takeDeviceText(const FieldDifference& difference);

    // MainUnheld.cpp: the messages that name texts fields could not take
    QString readUnheldText(const QList<UnheldText>& unheld) const;
    QString fileUnheldText(const QString& path, const QList<UnheldText>& unheld) const;
    QString compareUnheldText(const QList<UnheldText>& unheld) const;

    // MainStatusView.cpp
    QList<QLineEdit*> inputValueFields() const;    // edIN1..edIN6
    QList<QLineEdit*> receiverValueFields() const; // edRS1_1..edRS1_4, edRS2_1..edRS2_4
    void edIN1Change();
    void edRS1_1Change();
    void edTempGsmSignal1Change();
    void edTempGsmSignal2Change();
    void edPowerValueChange();
    void edOUT1Change();

    // MainHistory.cpp
    void setUpHistory(std::function<qint64()> clock, int watchIntervalMs);
    void setUpJournal(const QString& journalPath, const QString& port);
    void showHistory();
    void sayJournalNotKept();
    void historyRecord(const QByteArray& key, const QByteArray& value);
    void historyGap();
    void postChartRefresh();
    void updateWatch();
    void watchTick();
    void refreshHistoryChart();
    void historyTexts();

    // MainSettingsRules.cpp: validation, stations, outputs, battery, test report
    void AccountIDValidation(QLineEdit* field);
    void CIDCodeValidation(QLineEdit* field);
    void edCIDCode1Change(QLineEdit* field);
    void cbUseBackupServersClick();
    void cbIN1MS1Click(QCheckBox* box);
    void ComboBoxChange(int output);
    void edOVChange(int output);
    void edOm1Change();
    void seBattLowChange();
    void seBattHighChange();
    void cbTestReportEnableClick();
    void udTestReportFreqChange();
    void udTestReportHourChange();
    void edTestrepminvalueChange();
    void btUnlockClick();
    void reportSettingsChanged();
    void connectSettingsRules();

    // The handover sheet (MainSheet.cpp).
    void setUpSheet();
    void sheetTexts();
    QString sheetLanguage() const;
    // Where the page's settings came from: a file, or (empty) a read that ended now.
    void noteSheetSource(const QString& file);
    bool askSheetInput(SheetInput& input);
    void printSheet();
    void saveSheetPdf();
    bool previewSheetPdf(const SheetInput& input);
    QPushButton* m_btnPrintSheet = nullptr;
    QPushButton* m_btnSheetPdf = nullptr;
    QMap<QByteArray, QByteArray> m_sheetStatus;
    QString m_sheetSourceFile;
    QDateTime m_sheetReadAt;

    std::unique_ptr<Ui::TFormMain> m_ui;
    DialogHost* m_dialogs;
    std::unique_ptr<DialogHost> m_ownDialogs;

    ControlDescList m_settingsDescs;
    ControlDescList m_statusDescs;
    DeviceSession m_session;

    SignalHistory m_history;
    std::function<qint64()> m_clock;
    HistoryChart* m_historyChart = nullptr;
    QTimer* m_watchTimer = nullptr;
    QTimer* m_chartTimer = nullptr; // slides the time axis while the page is visible
    bool m_chartRefreshPosted = false;

    std::unique_ptr<LangMan> m_langMan;
    QPointer<TUSBConnectForm> USBConnectForm;
    QPointer<DeviceChooser> m_chooser;
    bool m_askPosted = false;

    QByteArray m_password;
    std::atomic<bool> closing{false};
    bool m_loggedIn = false;     // the login cycle of this attachment is over
    bool m_linkAttached = false; // the link's last word that reached the window
    int m_linkChanges = 0;  // detaches so far: the attachment a login or run belongs to
    // A link change that came while an exchange or a run was in progress; handled after it.
    QString m_pendingLinkState;
    bool m_linkStatePosted = false;
    bool m_sendReportAllowed = true; // the button's state by its rules; a run disables it too
    RunOutcome m_lastRun;
    QString m_journalPath; // empty: no journal
    QString m_port;
    QList<UnheldText> m_openUnheld;
    bool m_readWriteBusy = false;
    bool m_settingsLoaded = false;
    bool m_reportChangesPending = false;
    bool m_shown = false;
    QList<const QWidget*> m_markedFields;
    bool m_marksHeld = false; // a file is filling the fields: marked once, at its end
    int m_imageLink = -1;     // the attachment whose read-all the device image comes from
    int m_progress = 0; // the run's last step; the bar catches up on the next paint tick
    QTimer* m_progressPaint = nullptr;
    QShortcut* m_cancelKey = nullptr; // Escape, live while a run is in progress
};
