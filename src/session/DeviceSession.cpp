#include "DeviceSession.h"

#include <QDateTime>
#include <QTimer>

#include <utility>

DeviceSession::DeviceSession(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_exchange(*this, m_options.timing),
      m_run(m_exchange), m_statusStream([this](const QByteArray& key, const QByteArray& value) {
          m_journal.noteStatus(key, value);
          emit statusRecord(key, value);
      }),
      m_eventStream([this](int list, const QByteArray& line) { emit eventLineShown(list, line); }),
      m_journal(m_options.journal, m_options.port, [this] { return m_options.clock(); }),
      m_link(DeviceLink::Handlers{
          [this](const QByteArray& text) { m_exchange.CommandTextReceived(text); },
          [this](int frames) { m_exchange.CommandTextLost(frames); },
          [this](const QByteArray& text) { m_statusStream.StatusTextReceived(text); },
          [this](int) { m_statusStream.textLost(); },
          [this](const QByteArray& text) { m_eventStream.EventTextReceived(text); },
          [this](int) { m_eventStream.textLost(); },
          [this](LinkState state) { stateChanged(state); },
          [this](const std::vector<HidInterfaceInfo>& devices) {
              m_severalDevices = devices;
              emit severalDevicesChanged(devices);
          },
      })
{
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_eventStream.setKeepLine([this](int list, const QByteArray& line) {
        emit eventLineKept(m_eventLog.append(list, line, m_options.clock()));
    });
    m_eventStream.setNoteLost([this] {
        m_eventLog.noteLinesLost(m_options.clock());
        emit eventLinesLost();
    });
    // A link change that came during an exchange is handled once it is over, never inside
    // its wait (whose reply a login would take).
    m_exchange.setIdleHandler([this] {
        emit exchangeIdle();
        postPendingLinkState();
        postWaiting();
    });
}

DeviceSession::~DeviceSession()
{
    shutDown();
}

void DeviceSession::start()
{
    m_link.open(m_options.platform, m_options.choice);
}

void DeviceSession::preferDevice(const DeviceSelector& preferred)
{
    DeviceChoiceRule rule = m_link.choiceRule();
    rule.preferred = preferred;
    m_link.setChoiceRule(rule);
    const std::optional<HidInterfaceInfo>& attached = m_link.attachedDevice();
    if (attached && !preferred.isAny() && !preferred.matches(*attached))
        m_link.reattach();
}

void DeviceSession::shutDown()
{
    m_exchange.shutDown();
    m_link.close();
}

void DeviceSession::sendCommandText(const QByteArray& text)
{
    m_link.sendCommand(text);
}

void DeviceSession::requestStatus()
{
    m_link.sendStatus("R");
}

void DeviceSession::stateChanged(LinkState state)
{
    // The attachment is over: whatever waited was for that device. (An attach always follows
    // a detach; the reader may have attached before its word arrives here, and a login
    // already under way then belongs to the new device.)
    m_linkAttached = state == LinkState::Attached;
    if (const auto& device = m_link.attachedDevice(); device && m_linkAttached)
        m_journal.setAttached(QString::fromStdString(device->serial),
                              QString::fromStdString(device->port));
    if (state == LinkState::Detached) {
        ++m_linkChanges;
        m_loggedIn = false;
        m_loginHandled = false;
        if (m_busy) {
            m_runLostDevice = true;
            m_run.requestStop();
        }
        m_exchange.interrupt();
        // Nothing the device had begun to say is finished by the next attachment.
        m_exchange.dropUntakenText();
        m_statusStream.textLost();
        m_eventStream.restart();
        m_journal.forgetDevice();
        if (!m_busy)
            m_run.forgetImage();
    }
    emit linkStateChanged(state);
    if (m_busy || m_exchange.inProgress()) {
        m_linkPending = true;
        return;
    }
    handleLinkState();
}

// A link change that waited for an exchange or a run: handled on the next pass of the event
// loop, outside any wait.
void DeviceSession::postPendingLinkState()
{
    if (!m_linkPending || m_busy)
        return;
    QTimer::singleShot(0, this, [this] {
        if (m_linkPending && !m_busy && !m_exchange.inProgress()) {
            m_linkPending = false;
            handleLinkState();
        }
    });
}

// One login cycle per attachment: at most kLoginAttempts passwords, each one asked for.
void DeviceSession::handleLinkState()
{
    // By the link's last word, not the reader's flag: an attachment that is already over has
    // its detach on the way, which ends its login cycle at once.
    if (!m_linkAttached || m_loginHandled || m_loginRunningFor == m_linkChanges)
        return;
    const int link = m_linkChanges;
    const int outer = std::exchange(m_loginRunningFor, link);
    requestStatus();
    emit loginStarted();
    bool accepted = false;
    for (int i = 0;
         i < kLoginAttempts && !accepted && !m_exchange.isShutDown() && link == m_linkChanges;
         ++i) {
        std::optional<QByteArray> password = QByteArray(kDefaultPassword);
        if (m_options.askPassword)
            password = m_options.askPassword();
        // A device that went away meanwhile is not asked; one that came meanwhile has its own.
        if (!password || m_exchange.isShutDown() || link != m_linkChanges)
            break;
        m_password = *password;
        accepted = m_exchange.PasswordCommand(m_password, "0") == 1 && link == m_linkChanges;
    }
    m_loginRunningFor = outer;
    postWaiting();
    // After a detach (or a new attach) the newer state's own change owns the next login.
    if (link == m_linkChanges) {
        m_loginHandled = true;
        m_loggedIn = accepted;
        if (accepted)
            requestStatus();
    }
    emit loginFinished(accepted);
}

DeviceSession::WriteGate DeviceSession::writeGate(const SettingsPage& page) const
{
    return writeGate(page.loaded(), page.image());
}

DeviceSession::WriteGate DeviceSession::writeGate(bool pageLoaded, const SettingsImage& page) const
{
    if (!m_link.isAttached())
        return WriteGate::NoDevice;
    if (m_busy || m_exchange.inProgress())
        return WriteGate::Busy;
    // The empty page would blank the device.
    if (!pageLoaded)
        return WriteGate::NothingLoaded;
    if (!invalidGatedFields(page).isEmpty())
        return WriteGate::InvalidFields;
    return WriteGate::Open;
}

bool DeviceSession::beginRun()
{
    if (m_busy || m_exchange.inProgress() || !m_link.isAttached()) {
        m_lastRun = {};
        return false;
    }
    m_busy = true;
    m_runLostDevice = false;
    return true;
}

const DeviceSession::RunOutcome& DeviceSession::endRun(RunOutcome outcome)
{
    m_busy = false;
    m_lastRun = std::move(outcome);
    postPendingLinkState();
    postWaiting();
    return m_lastRun;
}

DeviceSession::RunOutcome::Kind DeviceSession::endOf(bool ok, bool stopped) const
{
    if (m_runLostDevice)
        return RunOutcome::DeviceLost;
    if (ok)
        return RunOutcome::Done;
    return stopped ? RunOutcome::Stopped : RunOutcome::Failed;
}

DeviceSession::RunOutcome::Kind DeviceSession::endOfWrite(const WriteResult& result) const
{
    const RunOutcome::Kind kind = endOf(result.ok(), result.failure == WriteResult::Stopped);
    return kind == RunOutcome::Done && result.readBackStopped ? RunOutcome::WrittenUnchecked : kind;
}

const DeviceSession::RunOutcome& DeviceSession::readAll()
{
    if (!beginRun())
        return m_lastRun;
    m_imageLink = m_linkChanges;
    const ReadResult result = m_run.readAll([this](int v) { emit progress(v); });
    RunOutcome outcome{endOf(result.ok(), result.failure == ReadResult::Stopped), 0, result.refused};
    // A read that did not end gives the page nothing.
    if (outcome.kind == RunOutcome::Done)
        outcome.texts = result.texts;
    return endRun(std::move(outcome));
}

const DeviceSession::RunOutcome& DeviceSession::fetchDevice()
{
    if (!beginRun())
        return m_lastRun;
    m_imageLink = m_linkChanges;
    const ReadResult result = m_run.readAll([this](int v) { emit progress(v); });
    return endRun({endOf(result.ok(), result.failure == ReadResult::Stopped), 0, result.refused});
}

const DeviceSession::RunOutcome& DeviceSession::writeAll(const SettingsImage& page, bool verify)
{
    if (!beginRun())
        return m_lastRun;
    const DeviceImage before = m_run.image();
    const WriteResult result = m_run.writeAll(page, [this](int v) { emit progress(v); }, verify);
    RunOutcome outcome{endOfWrite(result), result.written, result.refused, result.mismatched};
    QList<qsizetype> all;
    for (qsizetype i = 0; i < SettingsImage::size(); ++i)
        all.append(i);
    journalWrite(verify ? "write-all-verify" : "write-all", before, page, all, result, outcome);
    return endRun(std::move(outcome));
}

const DeviceSession::RunOutcome& DeviceSession::writeChanges(const SettingsImage& page)
{
    // The image is of the device as one attachment found it.
    if (!m_run.image().known() || m_imageLink != m_linkChanges)
        return m_lastRun = {};
    if (!beginRun())
        return m_lastRun;
    const DeviceImage before = m_run.image();
    const WriteResult result = m_run.writeChanged(page, [this](int v) { emit progress(v); });
    RunOutcome outcome{endOfWrite(result), result.written, result.refused, result.mismatched};
    journalWrite("write-changes", before, page, before.differingKeys(page), result, outcome);
    return endRun(std::move(outcome));
}

void DeviceSession::cancel()
{
    if (m_busy)
        m_run.requestStop();
}

void DeviceSession::stop()
{
    if (m_busy)
        m_run.requestStop();
    else
        m_exchange.shutDown();
}

QByteArray DeviceSession::query(const QByteArray& key)
{
    if (m_busy || m_exchange.inProgress())
        return "0";
    return m_exchange.QueryProperty(key);
}

QByteArray DeviceSession::set(const QByteArray& key, const QByteArray& value,
                              const std::function<bool()>& stop)
{
    if (m_busy || m_exchange.inProgress())
        return {};
    const DeviceImage before = m_run.image();
    const QByteArray reply = m_exchange.SetPropertyRetried(key, value, stop);
    if (!reply.isEmpty() && splitReadReply(reply).kind != ReadReply::Refused)
        m_run.noteAnswered(key, value);
    journalSet(before, key, value, reply);
    return reply;
}

DeviceSession::PasswordChange DeviceSession::changePassword(const QByteArray& oldPassword,
                                                            const QByteArray& newPassword)
{
    m_password = newPassword;
    PasswordChange change = PasswordChange::NoAnswer;
    // The device stays silent to a wrong password, so a login tells which one it takes.
    if (m_exchange.PasswordCommand(oldPassword, newPassword) == 1) {
        change = PasswordChange::Changed;
    } else if (m_exchange.PasswordCommand(newPassword, "0") == 1) {
        change = PasswordChange::ChangedUnconfirmed;
    } else if (m_exchange.PasswordCommand(oldPassword, "0") == 1) {
        m_password = oldPassword;
        change = PasswordChange::Unchanged;
    }
    journalPassword(change);
    return change;
}

bool DeviceSession::sendReport()
{
    if (m_busy || m_exchange.inProgress())
        return false;
    return !m_exchange.SetProperty("MSTST:STATE.TS", "0").isEmpty();
}

bool DeviceSession::isFree() const
{
    return !m_busy && !m_waitingHeld && !m_exchange.inProgress() && !loginRunning() &&
           !m_exchange.isShutDown();
}

void DeviceSession::startWhenFree(Waiting kind, std::function<void()> start)
{
    if (isFree() && !m_waiting[int(Waiting::Report)] && !m_waiting[int(Waiting::Run)]) {
        start();
        return;
    }
    m_waiting[int(kind)] = std::move(start);
    postWaiting();
}

void DeviceSession::holdWaiting(bool hold)
{
    m_waitingHeld = hold;
    postWaiting();
}

void DeviceSession::postWaiting()
{
    if (m_waitingPosted || !isFree() ||
        (!m_waiting[int(Waiting::Report)] && !m_waiting[int(Waiting::Run)]))
        return;
    m_waitingPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_waitingPosted = false;
        runWaiting();
    });
}

void DeviceSession::runWaiting()
{
    for (auto& waiting : m_waiting) {
        // What ran before may have made the session busy again: the rest waits for its end.
        if (!isFree() || !waiting)
            continue;
        std::exchange(waiting, {})();
    }
}
