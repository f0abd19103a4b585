#pragma once
// One communicator as the program knows it, on Qt Core alone: the link and its hand-over, the
// login cycle of each attachment, the status records and event lines (as signals and a kept
// log), the device image of the last read, and every run between the device and a settings
// page. Runs report their outcome as data; what is said of it, and how, is its face's, and so
// is the page (the window's fields, or a SettingsPage).

#include "DeviceImage.h"
#include "DeviceLink.h"
#include "EventLog.h"
#include "EventStream.h"
#include "PropertyExchange.h"
#include "ReadWriteRun.h"
#include "SessionJournal.h"
#include "SettingsPage.h"
#include "StatusStream.h"
#include "TextLink.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class HidPlatform;

class DeviceSession : public QObject, private TextLink
{
    Q_OBJECT

public:
    static constexpr char kDefaultPassword[] = "5827";
    static constexpr int kLoginAttempts = 5;

    struct Options
    {
        std::shared_ptr<HidPlatform> platform;
        ExchangeTiming timing;
        // The password of each login attempt; nothing ends the attempts (the installer gave
        // up). Null: the default password, every attempt.
        std::function<std::optional<QByteArray>()> askPassword;
        // Wall-clock time in ms since the epoch, for the event log; null: the system clock.
        std::function<qint64()> clock;
        // Which of the present communicators the session attaches to: by default the one
        // present; never one of several (see severalDevices).
        DeviceChoiceRule choice = {};
        // Where every run that changes the device leaves its entry as it ends; null: nowhere.
        std::shared_ptr<RunJournal> journal;
        // How the face reached the device (its device choice), for the journal.
        QString port;
    };

    // How the last run ended.
    struct RunOutcome
    {
        // WrittenUnchecked: every setting written, the read-back that checks them stopped.
        enum Kind { None, Done, Failed, Stopped, DeviceLost, WrittenUnchecked };
        Kind kind = None;
        int written = 0;           // write: settings the device answered, in table order
        QByteArrayList refused = {};    // keys the device refused
        QByteArrayList mismatched = {}; // write with read-back: keys read back other than sent
        // read: each key the device answered with its text, in table order, for the page
        QList<QPair<QByteArray, QByteArray>> texts = {};
        // A run that changes the device: whether its journal entry was kept.
        SessionJournal::Kept journal = SessionJournal::Kept::Off;
    };

    // What a password change did, by the answers the device gave.
    enum class PasswordChange { Changed, ChangedUnconfirmed, Unchanged, NoAnswer };

    explicit DeviceSession(Options options, QObject* parent = nullptr);
    ~DeviceSession() override;

    // Opens the link: the device is looked for, and each attachment is logged in.
    void start();
    // Until released, what the device says waits (a window handles its first attach once shown).
    void holdHandOvers() { m_link.holdHandOvers(); }
    void releaseHandOvers() { m_link.releaseHandOvers(); }
    // Every wait ends now and every later exchange fails at once; the link is closed.
    void shutDown();

    LinkState linkState() const
    {
        return m_link.isAttached() ? LinkState::Attached : LinkState::Detached;
    }
    // The device of the attachment the session was last told of (its serial number, port,
    // path ...); nothing while detached.
    const std::optional<HidInterfaceInfo>& attachedDevice() const { return m_link.attachedDevice(); }
    // The communicators the session's rule cannot choose among, as last told: two or more, or
    // none. While there are several, the session attaches to none of them.
    const std::vector<HidInterfaceInfo>& severalDevices() const { return m_severalDevices; }
    const DeviceChoiceRule& choiceRule() const { return m_link.choiceRule(); }
    // From now on the device `preferred` picks out is taken while several are present (the
    // user's choice among them); an attachment to another device ends, so that the search
    // takes the chosen one.
    void preferDevice(const DeviceSelector& preferred);
    bool loggedIn() const { return m_loggedIn; }
    bool loginRunning() const { return m_loginRunningFor >= 0; }
    bool busy() const { return m_busy; }

    const DeviceImage& deviceImage() const { return m_run.image(); }
    // The image is of the device as an attachment found it; a face that knows it no longer
    // stands (another attachment since) drops it.
    void forgetDeviceImage() { m_run.forgetImage(); }
    const EventLog& eventLog() const { return m_eventLog; }
    PropertyExchange& exchange() { return m_exchange; }
    const PropertyExchange& exchange() const { return m_exchange; }
    const RunOutcome& lastRun() const { return m_lastRun; }
    // Of the last run that changes the device, set() and changePassword() included.
    SessionJournal::Kept lastJournal() const { return m_journal.last(); }
    QString lastJournalError() const { return m_journal.lastError(); }
    const DeviceIdentity& deviceIdentity() const { return m_journal.identity(); }
    // Another journal (or none) from the next run on.
    void setJournal(std::shared_ptr<RunJournal> journal)
    {
        m_journal.setJournal(std::move(journal));
    }

    // Why Write of a page may not run now; Open when it may: an attached device, no run, a
    // page that holds a read or a file, and valid gated fields.
    enum class WriteGate { Open, NoDevice, Busy, NothingLoaded, InvalidFields };
    WriteGate writeGate(const SettingsPage& page) const;
    WriteGate writeGate(bool pageLoaded, const SettingsImage& page) const;

    // The runs; each returns how it ended, also kept as lastRun(). A run needs an attached
    // device and no other exchange in progress; one that cannot start ends as None.
    const RunOutcome& readAll();     // into the device image, and the texts for the page
    const RunOutcome& fetchDevice(); // into the device image only (Compare)
    const RunOutcome& writeAll(const SettingsImage& page, bool verify);
    // What of the page differs from the device image, read back; the image must be of this
    // attachment.
    const RunOutcome& writeChanges(const SettingsImage& page);
    // Ends the run in progress after the exchange in progress.
    void cancel();
    // A stop from outside (Ctrl-C, a batch stopping): a read or write ends after the exchange
    // in progress; any other exchange (a query, a login), now or later, ends at once.
    void stop();

    // One property: the device's complete reply, "0" when none came in all tries.
    QByteArray query(const QByteArray& key);
    // One set, tried as a write tries it, until `stop` says so before a try; "" when
    // unanswered.
    QByteArray set(const QByteArray& key, const QByteArray& value,
                   const std::function<bool()>& stop = {});
    PasswordChange changePassword(const QByteArray& oldPassword, const QByteArray& newPassword);
    // "Send report now": false when the device did not answer.
    bool sendReport();
    void requestStatus();

    // A run or a report asked for while the session is not free (another exchange waits for
    // its answer, a run or a login cycle is under way, or its face holds it) would be refused
    // by the exchange and end at once as a device that did not answer: it starts once the
    // session is free, on a later pass of the event loop, never inside a wait. One of each
    // kind waits, the report first; a later ask replaces an earlier one. `start` judges then
    // whether it still applies (a detach or a failed login may have come meanwhile).
    enum class Waiting { Report, Run };
    void startWhenFree(Waiting kind, std::function<void()> start);
    // While a face finishes a run (its messages have event loops of their own), what waits
    // keeps waiting.
    void holdWaiting(bool hold);
    bool isFree() const;

signals:
    void linkStateChanged(LinkState state);
    // The login cycle of an attachment begins: its first password is asked for next.
    void loginStarted();
    // An exchange has ended (not inside it): work that waited its turn may run now.
    void exchangeIdle();
    // The login attempts of an attachment are over; accepted when one was answered.
    void loginFinished(bool accepted);
    void statusRecord(const QByteArray& key, const QByteArray& value);
    // An event line has been kept in the event log.
    void eventLineKept(const EventLogLine& line);
    void eventLinesLost();
    // Two or more communicators are present that the session's rule does not choose among:
    // it attaches to none of them until one is chosen (preferDevice) or only one is left.
    // Empty once that is over.
    void severalDevicesChanged(const std::vector<HidInterfaceInfo>& devices);
    // An event line for its list on screen (1: SIM A, 2: SIM B), as the list shows it.
    void eventLineShown(int list, const QByteArray& line);
    // A run's step: 0 .. SettingsImage::size().
    void progress(int value);

private:
    void sendCommandText(const QByteArray& text) override;
    void stateChanged(LinkState state);
    void handleLinkState();
    void postPendingLinkState();
    bool beginRun();
    const RunOutcome& endRun(RunOutcome outcome);
    RunOutcome::Kind endOf(bool ok, bool stopped) const;
    RunOutcome::Kind endOfWrite(const WriteResult& result) const;
    void postWaiting();
    void runWaiting();
    void journalWrite(const QString& action, const DeviceImage& before, const SettingsImage& page,
                      const QList<qsizetype>& keys, const WriteResult& result, RunOutcome& outcome);
    void journalSet(const DeviceImage& before, const QByteArray& key, const QByteArray& value,
                    const QByteArray& reply);
    void journalPassword(PasswordChange change);

    Options m_options;
    PropertyExchange m_exchange;
    ReadWriteRun m_run;
    StatusStream m_statusStream;
    EventStream m_eventStream;
    EventLog m_eventLog;
    RunOutcome m_lastRun;
    SessionJournal m_journal;
    QByteArray m_password = kDefaultPassword;
    bool m_loggedIn = false;     // the attachment's login was answered
    bool m_loginHandled = false; // the attachment's login cycle is over
    bool m_linkAttached = false; // the link's last word that reached the session
    bool m_busy = false;
    bool m_runLostDevice = false;
    bool m_linkPending = false; // a link change came during an exchange; handled after it
    int m_linkChanges = 0;      // detaches so far: the attachment a login or run belongs to
    int m_loginRunningFor = -1; // the attachment whose login cycle is under way
    int m_imageLink = -1;       // the attachment the device image comes from
    std::vector<HidInterfaceInfo> m_severalDevices;
    std::function<void()> m_waiting[2]; // by Waiting
    bool m_waitingPosted = false;
    bool m_waitingHeld = false;
    // Declared last: its reader thread ends, in its destructor, before the rest goes.
    DeviceLink m_link;
};
