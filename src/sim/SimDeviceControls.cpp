// What tests and demonstrations do to the device from outside: inputs, receivers, signal,
// supply, events, faults, options and the observation hooks.
#include "SimDevice.h"

#include <algorithm>
#include <charconv>

namespace {

const char* inputText(int state)
{
    // States 2 and 3 both read as "tamper". setInput only lets through 0 to 3.
    switch (state) {
    case 0: return "alarm";
    case 1: return "restore";
    default: return "tamper";
    }
}

const char* receiverText(int state)
{
    static const char* const texts[] = {"not configured", "online", "online, ACK error",
                                        "offline", "offline, no response"};
    // The index must be 0 to 4. setReceiver checks that before calling.
    return texts[state];
}

bool validSim(char sim)
{
    return sim == 'A' || sim == 'B';
}

// An event line must stay one line whatever a caller hands in.
std::string oneLine(std::string text)
{
    // eventLocked adds its own "\r\n", so embedded CR and LF become spaces: "a\r\nb" gives "a  b".
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

int number(const std::optional<std::string>& text, int fallback)
{
    try {
        // A missing, non-numeric or out-of-range value gives the fallback. stoi takes a leading
        // number, so "12000mV" gives 12000.
        return text ? std::stoi(*text) : fallback;
    } catch (...) {
        return fallback;
    }
}

} // namespace

bool SimDevice::setInput(int input, int state)
{
    if (input < 1 || input > 6 || state < 0 || state > 3)
        return false;
    std::lock_guard lock(m_mutex);
    const std::string key = "IN" + std::to_string(input);
    // A state equal to the current one returns true and queues no record and no event, so repeated
    // calls stay quiet.
    if (m_status.value(key, Clock::now()) == std::to_string(state))
        return true;
    statusChanged(key, std::to_string(state));
    const std::string text = "Zone " + std::to_string(input) + " " + inputText(state);
    eventLocked("SIM_A", text);
    eventLocked("SIM_B", text);
    return true;
}

bool SimDevice::setReceiver(char sim, int receiver, int state)
{
    if (!validSim(sim) || receiver < 1 || receiver > 4 || state < 0 || state > 4)
        return false;
    std::lock_guard lock(m_mutex);
    // Receiver 3 on 'B' gives the name "3B", the key "T3B" and the tag "s_1B/3B".
    const std::string name = std::to_string(receiver) + sim;
    const std::string key = "T" + name;
    if (m_status.value(key, Clock::now()) == std::to_string(state))
        return true;
    statusChanged(key, std::to_string(state));
    // Receivers 1 and 3 share a tag, 2 and 4 the other.
    const int pair = receiver % 2 == 1 ? 1 : 2;
    const std::string tag = "s_" + std::to_string(pair) + sim + "/" + std::to_string(pair + 2) + sim;
    eventLocked(tag, "Receiver " + name + " " + receiverText(state));
    return true;
}

bool SimDevice::setSignal(char sim, int level)
{
    if (!validSim(sim) || level < 0 || level > 31)
        return false;
    std::lock_guard lock(m_mutex);
    // Signal changes send a status record but no event. SIM A uses RFP and SIM B uses RFP1.
    statusChanged(sim == 'A' ? "RFP" : "RFP1", std::to_string(level));
    return true;
}

bool SimDevice::setSupply(int millivolts)
{
    if (millivolts < 0 || millivolts > 40000)
        return false;
    std::lock_guard lock(m_mutex);
    statusChanged("VSU", std::to_string(millivolts));
    // Thresholds are read from the store on each call. With 11500 and 12200, a supply of 11400
    // reports "Battery low", 11800 reports nothing and 12200 reports "Battery restore".
    const int low = number(storedLocked("BATT:RANG.LOW"), 11500);
    const int restore = number(storedLocked("BATT:RANG.RES"), 12200);
    const char* event = nullptr;
    if (!m_batteryLow && millivolts < low)
        event = "Battery low";
    else if (m_batteryLow && millivolts >= restore)
        event = "Battery restore";
    if (event) {
        // m_batteryLow is not reset by sessions or plugs.
        m_batteryLow = !m_batteryLow;
        eventLocked("SIM_A", event);
        eventLocked("SIM_B", event);
    }
    return true;
}

bool SimDevice::sendEvent(const std::string& tag, const std::string& text)
{
    // The tag sits between '<' and '>' in the event line, so whitespace and angle brackets would
    // break the line's form.
    if (tag.empty() || tag.find_first_of(" \t\r\n<>") != std::string::npos)
        return false;
    std::lock_guard lock(m_mutex);
    // Without a session, send would drop the line, so the call reports failure instead.
    if (m_session == 0)
        return false;
    eventLocked(tag, oneLine(text));
    return true;
}

void SimDevice::sendStatus()
{
    std::lock_guard lock(m_mutex);
    // Status sent by this call is not a reply, so it is queued at once behind whatever is already
    // waiting, not after the think time.
    send(kStatusSlot, m_status.allRecords(Clock::now()), false);
}

void SimDevice::statusChanged(const std::string& key, const std::string& value)
{
    // The value is stored even with no session, so statusValue and later records reflect it after
    // the next attachment.
    m_status.set(key, value);
    send(kStatusSlot, SimStatus::record(key, value), false);
}

void SimDevice::eventLocked(const std::string& tag, const std::string& text)
{
    // The line has the form "[clock] <tag> (text)\r\n". Its clock is wall time, while all pacing
    // uses the steady clock.
    const std::string line = "[" + SimStatus::clockText(std::chrono::system_clock::now()) + "] <"
                             + tag + "> (" + text + ")\r\n";
    send(kEventSlot, line, false);
}

void SimDevice::silenceNextRequests(int count)
{
    std::lock_guard lock(m_mutex);
    // Like the other count setters, this replaces any pending count, and a negative count becomes
    // 0.
    m_silence = std::max(count, 0);
}

void SimDevice::setReplyDelay(std::chrono::microseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_delay = std::max(delay, std::chrono::microseconds(0));
}

void SimDevice::corruptNextFrames(int count)
{
    std::lock_guard lock(m_mutex);
    m_corrupt = std::max(count, 0);
}

void SimDevice::insertNoise(int bytes)
{
    std::lock_guard lock(m_mutex);
    // The noise byte count is clamped to the range 0 to 65536.
    m_noise = std::clamp(bytes, 0, 65536);
}

void SimDevice::detachAfterReports(int count)
{
    std::lock_guard lock(m_mutex);
    m_detachAfter = std::max(count, 0);
}

void SimDevice::silenceKey(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    // Standing key faults last until clearFaults. A later answerKeyWith on the same key replaces
    // this one.
    m_keyFaults[key] = std::nullopt;
}

void SimDevice::answerKeyWith(const std::string& key, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_keyFaults[key] = text;
}

bool SimDevice::sendStray(std::uint16_t slot, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (m_session == 0 || text.empty())
        return false;
    // Stray text goes on any slot with unasked timing and without counting as a reply.
    send(slot, text, false);
    return true;
}

void SimDevice::delayKeyOnce(const std::string& key, std::chrono::microseconds delay)
{
    std::lock_guard lock(m_mutex);
    // A second call before the answer replaces the delay instead of adding to it.
    m_lateOnce[key] = std::max(delay, std::chrono::microseconds(0));
}

void SimDevice::silenceKeyOnce(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    // Calls add up: two calls silence the next two requests of the key.
    ++m_silentOnce[key];
}

void SimDevice::loseNextAnswers(int count, const std::string& lineStart)
{
    std::lock_guard lock(m_mutex);
    m_loseAnswers = std::max(count, 0);
    // Both the count and the line prefix are replaced. An empty prefix matches every request line.
    m_loseStart = lineStart;
}

void SimDevice::setBareSetReplies(bool on)
{
    std::lock_guard lock(m_mutex);
    m_bareSetReplies = on;
}

void SimDevice::storeOtherOnSet(const std::string& key, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_storeOther[key] = text;
}

std::optional<SimFrameFault> SimFrameFault::parse(std::string_view kind, std::string_view frame)
{
    SimFrameFault fault;
    if (kind == "lose")
        fault.kind = Lose;
    else if (kind == "damage")
        fault.kind = Damage;
    else
        return std::nullopt;
    if (frame == "first") {
        fault.frame = 0;
    } else if (frame == "middle") {
        fault.frame = kMiddle;
    } else if (frame == "last") {
        fault.frame = kLast;
    } else {
        int number = 0;
        const auto [end, ec] = std::from_chars(frame.data(), frame.data() + frame.size(), number);
        // "3" gives frame index 2. "0", "-1", "3x" and "" are refused. times stays 1.
        if (ec != std::errc() || end != frame.data() + frame.size() || number < 1)
            return std::nullopt;
        fault.frame = number - 1;
    }
    return fault;
}

void SimDevice::frameFaultOnAnswer(const std::string& key, SimFrameFault fault)
{
    std::lock_guard lock(m_mutex);
    // A new fault replaces any earlier one for the same key, including its remaining times.
    m_answerFrameFaults[key] = fault;
}

void SimDevice::frameFaultOnSlot(std::uint16_t slot, SimFrameFault fault)
{
    std::lock_guard lock(m_mutex);
    m_slotFrameFaults[slot] = fault;
}

void SimDevice::loseInputReport(int nth)
{
    std::lock_guard lock(m_mutex);
    // Counting starts from the next report that hostRead takes.
    m_loseReport = std::max(nth, 0);
}

void SimDevice::clearFaults()
{
    std::lock_guard lock(m_mutex);
    // Login, password, stored values, status and options are left as they are. Only injected
    // faults are cleared.
    m_answerFrameFaults.clear();
    m_slotFrameFaults.clear();
    m_loseReport = 0;
    m_keyFaults.clear();
    m_storeOther.clear();
    m_lateOnce.clear();
    m_silentOnce.clear();
    m_loseAnswers = 0;
    m_bareSetReplies = false;
    m_silence = m_corrupt = m_noise = m_detachAfter = 0;
    m_delay = std::chrono::microseconds(0);
}

void SimDevice::setTiming(SimTiming timing)
{
    std::lock_guard lock(m_mutex);
    // Negative values become 0, which turns pacing off. Reports already queued keep their ready
    // times.
    m_options.timing.reportInterval = std::max(timing.reportInterval, std::chrono::microseconds(0));
    m_options.timing.thinkTime = std::max(timing.thinkTime, std::chrono::microseconds(0));
}

SimTiming SimDevice::timing() const
{
    std::lock_guard lock(m_mutex);
    return m_options.timing;
}

void SimDevice::setPacking(SimPacking packing)
{
    std::lock_guard lock(m_mutex);
    // The new packing affects only text sent after this call.
    m_stream.setPacking(packing);
}

void SimDevice::setNumbering(SimNumbering numbering)
{
    std::lock_guard lock(m_mutex);
    m_stream.setNumbering(numbering);
}

void SimDevice::setLiveStatus(bool on)
{
    std::lock_guard lock(m_mutex);
    m_options.liveStatus = on;
    // The next tick is moved to a second from now, and readers are woken so a waiting hostRead
    // works out its wake time again.
    m_nextTick = Clock::now() + std::chrono::seconds(1);
    m_wake.notify_all();
}

void SimDevice::setRequireLogin(bool on)
{
    std::lock_guard lock(m_mutex);
    m_options.requireLogin = on;
}

std::optional<std::string> SimDevice::storedLocked(const std::string& key) const
{
    const auto it = m_store.find(key);
    if (it == m_store.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> SimDevice::property(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    return storedLocked(key);
}

bool SimDevice::setProperty(const std::string& key, const std::string& value)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_store.find(key);
    // Only keys already in the store can be set. This bypasses storeOther faults and raises no
    // events.
    if (it == m_store.end())
        return false;
    it->second = value;
    return true;
}

std::optional<std::string> SimDevice::statusValue(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    return m_status.value(key, Clock::now());
}

std::string SimDevice::password() const
{
    std::lock_guard lock(m_mutex);
    return m_options.password;
}

HidInterfaceInfo SimDevice::usbNames() const
{
    std::lock_guard lock(m_mutex);
    HidInterfaceInfo names{kHardwareId, {}};
    names.serial = m_options.serial;
    names.interfaceNumber = 0;
    names.manufacturer = m_options.manufacturer;
    names.product = m_options.product;
    names.release = m_options.release;
    return names;
}

bool SimDevice::loggedIn() const
{
    std::lock_guard lock(m_mutex);
    return m_loggedIn;
}

std::vector<std::string> SimDevice::requestLog(std::uint16_t slot) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_log.find(slot);
    // A copy is returned, so the caller can keep it after the lock is released.
    return it == m_log.end() ? std::vector<std::string>{} : it->second;
}

SimCounters SimDevice::counters() const
{
    std::lock_guard lock(m_mutex);
    return m_counters;
}

std::size_t SimDevice::queuedReports() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void SimDevice::setLogger(std::function<void(const std::string&)> logger)
{
    std::lock_guard lock(m_mutex);
    m_logger = std::move(logger);
}
