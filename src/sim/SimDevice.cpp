// The device's lifecycle, its report pipe and its text protocol. Controls, faults and
// observation hooks are in SimDeviceControls.cpp.
#include "SimDevice.h"

#include "ConnectionInterface.h"
#include "SettingsSchema.h"
#include "SimDemo.h"

#include <algorithm>
#include <thread>

namespace {

// Every property request starts with this prefix. The rest of the line is a key followed by '?'
// for a query or by '=value' for a set.
constexpr std::string_view kPropPrefix = "PROP => ";
// passwordCommand gets the text after this prefix, in the form "P,<password>" to log in or
// "C,<old>,<new>" to change the password.
constexpr std::string_view kPasswordPrefix = "set REM:UPW ";
// The constructor seeds this key with "0". A set of it through propertyRequest queues a "Test
// report" event on both SIM_A and SIM_B.
constexpr std::string_view kTestReportKey = "MSTST:STATE.TS";
// Characters past this length set m_lineTooLong, and the whole line is dropped when its newline
// arrives.
constexpr std::size_t kMaxLine = 1024; // a longer line is noise, not a request
// This is the live status period. hostRead sends tick records each time m_nextTick passes and then
// moves m_nextTick on by this much.
constexpr auto kTick = std::chrono::seconds(1);

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix just compares unequal.
    // An empty prefix matches every text.
    return text.substr(0, prefix.size()) == prefix;
}

std::string ok(const std::string& text)
{
    // Adds the device's terminator to a reply body. ok("LOGIN REQUIRED!") gives "LOGIN
    // REQUIRED!\r\nOK\r\n", and ok("") gives the bare "\r\nOK\r\n" used for bare set replies.
    return text + "\r\nOK\r\n";
}

} // namespace

// Members are built in declaration order, so m_stream and m_deframer see m_options after it has
// taken the moved options. The deframer hands each frame for slots 6, 4 and 3 to received().
SimDevice::SimDevice(SimOptions options)
    : m_options(std::move(options))
    , m_stream(m_options.packing)
    , m_deframer({kCommandSlot, kStatusSlot, kEventSlot},
                 [this](std::uint16_t slot, std::string_view payload) { received(slot, payload); })
{
    m_stream.setNumbering(m_options.numbering);
    // The store gets one entry per schema key, set to its design value, plus the test report key.
    // propertyRequest never adds keys, so a set of any other key is refused.
    for (const auto& b : settingsSchema())
        m_store[b.key] = designValue(b.field);
    m_store[std::string(kTestReportKey)] = "0";
    if (m_options.demo)
        for (const auto& setting : simDemoSettings())
            m_store.at(setting.key) = setting.value; // at(): only keys of the schema
    // The lock is taken because startSessionLocked expects it held. m_plugged starts true, so the
    // device begins attached with session 1, and in demo mode the demo events are already queued.
    std::lock_guard lock(m_mutex);
    startSessionLocked();
}

SimDevice::~SimDevice() = default;

void SimDevice::plug()
{
    std::lock_guard lock(m_mutex);
    // Plugging a device that is already attached does nothing, so the current session survives.
    if (m_plugged)
        return;
    m_plugged = true;
    startSessionLocked();
}

void SimDevice::unplug()
{
    std::lock_guard lock(m_mutex);
    // Ending the session makes a host thread that still holds the old number get false from
    // hostWrite or -1 from hostRead.
    m_plugged = false;
    endSessionLocked();
}

bool SimDevice::isPlugged() const
{
    std::lock_guard lock(m_mutex);
    return m_plugged;
}

std::uint64_t SimDevice::session() const
{
    std::lock_guard lock(m_mutex);
    return m_session;
}

std::uint64_t SimDevice::newSession()
{
    std::lock_guard lock(m_mutex);
    // No session can start without the cable. 0 is the "none" value that every host call rejects.
    if (!m_plugged)
        return 0;
    startSessionLocked();
    return m_session;
}

void SimDevice::endSession(std::uint64_t session)
{
    std::lock_guard lock(m_mutex);
    // A stale or zero number leaves the current session alone. A host that leaves after a newer
    // session started therefore does not end that newer session.
    if (session != 0 && session == m_session)
        endSessionLocked();
}

void SimDevice::startSessionLocked()
{
    // Ending first drops the previous queue, partial line, login and deframer state, so a new
    // session never gets replies meant for the old one.
    endSessionLocked();
    // Numbers only count up and are never reused, so 0 stays free to mean "no session".
    m_session = ++m_lastSession;
    const auto now = Clock::now();
    // Both pacing tails restart at now, so the first report in each direction is timed from the
    // attachment and not from an old session.
    m_inTail = m_outTail = now;
    m_nextTick = now + kTick;
    if (m_options.demo)
        for (const auto& event : simDemoEvents())
            eventLocked(event.tag, event.text);
}

void SimDevice::endSessionLocked()
{
    // With m_session at 0, send queues nothing until the next session starts.
    m_session = 0;
    m_loggedIn = false;
    m_line.clear();
    m_lineTooLong = false;
    m_queue.clear();
    m_deframer.reset();
    // Wakes readers blocked in hostRead so they see the ended session and return -1.
    m_wake.notify_all();
}

bool SimDevice::hostWrite(std::uint64_t session, const Report& report, bool waiting)
{
    Clock::time_point done;
    bool paced = false;
    {
        std::lock_guard lock(m_mutex);
        // This check comes before any sleep, so a write on an ended session returns at once.
        if (session == 0 || session != m_session)
            return false;
        paced = m_options.timing.reportInterval.count() > 0;
        // Reports that follow each other keep the endpoint's cadence: a late wake-up of the
        // previous sleep does not push every later transfer back.
        const auto now = Clock::now();
        // Example with a 1000 µs interval and m_inTail at t=5000: a write at t=5100 is within the
        // 250 µs tolerance and gets done=6000. A write at t=5400 is not, and gets done=6400.
        const bool backToBack = waiting || now <= m_inTail + kCadenceTolerance;
        done = (backToBack ? m_inTail : now) + m_options.timing.reportInterval;
        m_inTail = done;
    }
    // The transfer takes its interval; the device sees the report when it is over.
    if (paced)
        std::this_thread::sleep_until(done);
    // The lock is not held during the sleep, so reads and controls go on. The session is checked
    // again because an unplug may have come in the meantime.
    std::lock_guard lock(m_mutex);
    if (session != m_session)
        return false;
    // A reply is timed from the end of its request's transfer, not from when this thread
    // woke up after it.
    m_seenAt = paced ? done : Clock::now();
    ++m_counters.reportsIn;
    // Reports that yield no payload are counted as dropped and never reach the deframer. Feeding
    // happens under the lock, so frame handling cannot interleave with controls.
    if (const auto payload = SimReportStream::payloadOf(report))
        m_deframer.feed(*payload);
    else
        ++m_counters.reportsDropped;
    // countReport may unplug the device here. The report was still taken, so the call returns
    // true.
    countReport();
    return true;
}

int SimDevice::hostRead(std::uint64_t session, Report& report, const std::atomic<bool>& cancelled)
{
    // hostRead loops under the lock. Each pass checks cancel and session, emits a due status tick,
    // hands over the head report once its ready time has come, and otherwise sleeps until
    // something is due.
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (cancelled.load() || session == 0 || session != m_session)
            return -1;
        const auto now = Clock::now();
        // Ticks are made on the reader's thread. If the reader was away longer than a second,
        // m_nextTick jumps to now, so missed ticks are not replayed in a burst.
        if (m_options.liveStatus && now >= m_nextTick) {
            m_nextTick = std::max(m_nextTick + kTick, now);
            send(kStatusSlot, m_status.tickRecords(now), false);
        }
        // A report due within kOnTimeWindow is waited for by yielding with the lock released. It
        // is then handed over at its due time rather than after a late condition-variable wake-up.
        if (!m_queue.empty() && m_queue.front().ready > now
            && m_queue.front().ready <= now + kOnTimeWindow) {
            const auto due = m_queue.front().ready;
            lock.unlock();
            while (Clock::now() < due && !cancelled.load())
                std::this_thread::yield();
            lock.lock();
            continue; // the queue may have changed meanwhile
        }
        if (!m_queue.empty() && m_queue.front().ready <= now) {
            report = m_queue.front().report;
            m_queue.pop_front();
            // m_loseReport counts down once per report taken, and the report that brings it to 0
            // is discarded. For example, loseInputReport(2) loses the second report read. A lost
            // report is not counted as reportsOut and does not count toward detaching.
            if (m_loseReport > 0 && --m_loseReport == 0) {
                log("fault: a report to the host is lost");
                continue;
            }
            ++m_counters.reportsOut;
            countReport();
            return int(kReportSize);
        }
        // Otherwise the reader sleeps until the head report enters its on-time window or the next
        // tick comes, whichever is first. With neither, it waits for a notify from send, from a
        // session end or from wakeReaders.
        std::optional<Clock::time_point> wakeAt;
        if (!m_queue.empty())
            wakeAt = m_queue.front().ready - kOnTimeWindow;
        if (m_options.liveStatus && (!wakeAt || m_nextTick < *wakeAt))
            wakeAt = m_nextTick;
        if (wakeAt)
            m_wake.wait_until(lock, *wakeAt);
        else
            m_wake.wait(lock);
    }
}

void SimDevice::wakeReaders()
{
    std::lock_guard lock(m_mutex);
    // Notifying under the lock means a reader between its cancel check and its wait cannot miss
    // the wake-up.
    m_wake.notify_all();
}

void SimDevice::countReport()
{
    // Called with the lock held for each report in either direction. detachAfterReports(3) unplugs
    // the device on the third report, counting from the call.
    if (m_detachAfter > 0 && --m_detachAfter == 0) {
        log("fault: detached after the reports asked for");
        m_plugged = false;
        endSessionLocked();
    }
}

void SimDevice::received(std::uint16_t slot, std::string_view payload)
{
    ++m_counters.framesReceived;
    // Slots 3 and 4 only record payloads. On slot 4 each 'R' byte is one status request, so a
    // payload of "RR" gets two full status replies.
    if (slot != kCommandSlot) {
        m_log[slot].emplace_back(payload);
        for (char c : payload) {
            if (slot != kStatusSlot || c != 'R')
                continue;
            ++m_counters.requests;
            log("slot 4 <- R");
            // General silence is used up one request at a time, whichever slot the request came
            // on.
            if (m_silence > 0) {
                --m_silence;
                log("fault: stays silent");
                continue;
            }
            send(kStatusSlot, m_status.allRecords(Clock::now()), true);
        }
        return;
    }
    // Command bytes collect in m_line across frames and reports. Only '\n' ends a line, so a
    // request split over several frames is answered once it is complete.
    for (char c : payload) {
        if (c != '\n') {
            if (m_line.size() < kMaxLine)
                m_line += c;
            else
                m_lineTooLong = true;
            continue;
        }
        // A trailing '\r' is removed, so "PROP => X?\r\n" and "PROP => X?\n" give the same line.
        if (!m_line.empty() && m_line.back() == '\r')
            m_line.pop_back();
        // An over-long line is dropped whole, but it still clears the state, so the next line
        // starts fresh.
        if (m_lineTooLong)
            log("dropped an over-long line");
        else
            commandLine(m_line);
        m_line.clear();
        m_lineTooLong = false;
    }
}

void SimDevice::commandLine(const std::string& line)
{
    // Requests are counted and logged before any fault decides whether they are answered.
    ++m_counters.requests;
    m_log[kCommandSlot].push_back(line);
    log("slot 6 <- " + line);
    if (m_silence > 0) {
        --m_silence;
        log("fault: stays silent");
        return;
    }
    // The key is empty for lines that are not property requests, so a per-key fault set on a real
    // key never touches login or unknown commands.
    const std::string key = propertyKey(line);
    if (const auto once = m_silentOnce.find(key); once != m_silentOnce.end()) {
        // Each silenceKeyOnce call adds one to the count, and the entry is removed when the count
        // reaches 0.
        if (--once->second == 0)
            m_silentOnce.erase(once);
        log("fault: stays silent on this property once");
        return;
    }
    // A null pointer means there is no standing fault. Pointing at nullopt means silence, and
    // pointing at text means the reply is that text plus "\r\nOK\r\n". Standing faults are never
    // used up.
    if (const auto* fault = keyFault(line)) {
        if (*fault)
            send(kCommandSlot, ok(**fault), true);
        else
            log("fault: stays silent on this property");
        return;
    }
    auto reply = answer(line);
    // answer gives no reply only for a refused password command.
    if (!reply) {
        log("(no answer)");
        return;
    }
    // answer() has already carried out the request, so a set is stored or a login takes effect,
    // and only the reply is dropped. An empty m_loseStart matches every line.
    if (m_loseAnswers > 0 && startsWith(line, m_loseStart)) {
        --m_loseAnswers;
        log("fault: the answer is lost");
        return;
    }
    // This applies only to property sets, where the key is non-empty and the line does not end in
    // '?'. "PROP => X=1" then gets "\r\nOK\r\n" instead of "X=1\r\nOK\r\n".
    if (m_bareSetReplies && !key.empty() && line.back() != '?')
        reply = ok("");
    std::chrono::microseconds late{0};
    if (const auto once = m_lateOnce.find(key); once != m_lateOnce.end()) {
        late = once->second;
        m_lateOnce.erase(once);
        log("fault: this answer comes late");
    }
    std::optional<SimFrameFault> harm;
    if (const auto fault = m_answerFrameFaults.find(key); fault != m_answerFrameFaults.end()) {
        harm = fault->second;
        // The count goes down once per answer, so times=3 harms the next three answers to this key
        // before the entry is removed.
        if (--fault->second.times <= 0)
            m_answerFrameFaults.erase(fault);
    }
    send(kCommandSlot, *reply, true, late, harm);
}

std::string SimDevice::propertyKey(const std::string& line)
{
    if (!startsWith(line, kPropPrefix))
        return {};
    const std::string_view body = std::string_view(line).substr(kPropPrefix.size());
    // For "PROP => X.Y=5" the key is "X.Y". With neither '?' nor '=' in the line, find_first_of
    // gives npos and the whole rest becomes the key.
    return std::string(body.substr(0, body.find_first_of("?=")));
}

std::optional<std::string> SimDevice::answer(const std::string& line)
{
    if (startsWith(line, kPasswordPrefix))
        return passwordCommand(std::string_view(line).substr(kPasswordPrefix.size()));
    if (startsWith(line, kPropPrefix)) {
        // When a login is required and missing, property requests are answered with a refusal and
        // not carried out.
        if (m_options.requireLogin && !m_loggedIn)
            return ok("LOGIN REQUIRED!");
        return propertyRequest(std::string_view(line).substr(kPropPrefix.size()));
    }
    return ok("UNKNOWN COMMAND!");
}

const std::optional<std::string>* SimDevice::keyFault(const std::string& line) const
{
    // The returned pointer points into m_keyFaults, so it is only valid while the lock is held and
    // the map is unchanged.
    if (m_keyFaults.empty() || !startsWith(line, kPropPrefix))
        return nullptr;
    const auto it = m_keyFaults.find(propertyKey(line));
    return it == m_keyFaults.end() ? nullptr : &it->second;
}

// A refusal is silence: that is all the host can see of it.
std::optional<std::string> SimDevice::passwordCommand(std::string_view args)
{
    if (startsWith(args, "P,")) {
        // A wrong password leaves the current login state as it was.
        if (args.substr(2) != m_options.password)
            return std::nullopt;
        m_loggedIn = true;
        return "LOGIN OK\r\n";
    }
    // The new password is everything after the first comma, so it may itself contain commas.
    // Changing the password needs only the old one and does not log in.
    if (startsWith(args, "C,")) {
        args.remove_prefix(2);
        const auto comma = args.find(',');
        if (comma == std::string_view::npos || args.substr(0, comma) != m_options.password)
            return std::nullopt;
        const auto fresh = args.substr(comma + 1);
        if (fresh.empty()) // nobody could log in with what a blank field sends by mistake
            return std::nullopt;
        // Sessions never reset m_options, so the changed password stays in effect across unplugs
        // and new sessions.
        m_options.password = std::string(fresh);
        return "PASSWORD CHANGED\r\n";
    }
    return std::nullopt;
}

std::string SimDevice::propertyRequest(std::string_view body)
{
    const auto eq = body.find('=');
    // A line without '=' is a query and must end in '?'. "K" alone is a bad request, and "K?"
    // returns "K=<stored value>".
    if (eq == std::string_view::npos) {
        if (body.empty() || body.back() != '?')
            return ok("BAD REQUEST!");
        const std::string key(body.substr(0, body.size() - 1));
        const auto it = m_store.find(key);
        if (it == m_store.end())
            return ok("UNKNOWN PROPERTY!");
        return ok(key + "=" + it->second);
    }
    const std::string key(body.substr(0, eq));
    const auto it = m_store.find(key);
    if (it == m_store.end())
        return ok("UNKNOWN PROPERTY!");
    const std::string sent(body.substr(eq + 1));
    const auto other = m_storeOther.find(key);
    // With a storeOther fault the stored value differs from the echoed one, so only a later query
    // shows it. The fault stays until clearFaults.
    it->second = other == m_storeOther.end() ? sent : other->second;
    if (other != m_storeOther.end())
        log("fault: stores other text than it was sent");
    if (key == kTestReportKey) {
        eventLocked("SIM_A", "Test report");
        eventLocked("SIM_B", "Test report");
    }
    // The reply always echoes the sent text, not the stored one.
    return ok(key + "=" + sent);
}

// A reply waits for the think time (and any injected delay) after its request; everything
// queued is spaced one report interval apart.
void SimDevice::send(std::uint16_t slot, const std::string& text, bool asReply,
                     std::chrono::microseconds late, std::optional<SimFrameFault> harm)
{
    // Without a session or with empty text nothing is queued. A control call made while unplugged
    // still changes state but sends nothing.
    if (m_session == 0 || text.empty())
        return;
    std::vector<std::uint8_t> bytes;
    // Noise is used up once and goes in front of the framed text.
    if (m_noise > 0) {
        bytes = m_stream.noise(m_noise);
        log("fault: " + std::to_string(m_noise) + " noise bytes");
        m_noise = 0;
    }
    // frame() may use up part of m_corrupt. The difference is the number of frames it gave a bad
    // CRC.
    const int corruptBefore = m_corrupt;
    auto framed = m_stream.frame(slot, text, m_corrupt);
    if (m_corrupt != corruptBefore)
        log("fault: " + std::to_string(corruptBefore - m_corrupt) + " frames with a bad CRC");
    // A fault passed in for an answer takes precedence, and the slot's fault is used up only when
    // there is none.
    if (const auto fault = m_slotFrameFaults.find(slot);
        !harm && fault != m_slotFrameFaults.end()) {
        harm = fault->second;
        if (--fault->second.times <= 0)
            m_slotFrameFaults.erase(fault);
    }
    if (harm)
        harmFrame(framed, *harm);
    bytes.insert(bytes.end(), framed.begin(), framed.end());
    // This counts frames after any Lose fault, so a lost frame is not counted as sent.
    m_counters.framesSent += framed.size() / kSlotFrameSize;

    // Example with thinkTime 1 ms, interval 1 ms and no delay: a reply to a request seen at 10 ms
    // starts at 11 ms. If m_outTail is 12 ms it starts at 12 ms instead, three reports become
    // ready at 13, 14 and 15 ms, and m_outTail becomes 15 ms.
    auto at = asReply ? m_seenAt + m_options.timing.thinkTime + m_delay + late : Clock::now();
    at = std::max(at, m_outTail);
    for (const auto& report : m_stream.pack(bytes)) {
        at += m_options.timing.reportInterval;
        m_queue.push_back({at, report});
    }
    m_outTail = at;
    // Unasked slot 4 output, such as ticks, changes and sendStatus, is not logged. Every other
    // send is.
    if (asReply || slot != kStatusSlot)
        log("slot " + std::to_string(slot) + " -> " + text);
    m_wake.notify_all();
}

void SimDevice::harmFrame(std::vector<std::uint8_t>& framed, const SimFrameFault& fault)
{
    // Five frames resolve kLast to index 4 and kMiddle to index 2. Asking for frame 7 of 5 only
    // logs "no frame 8 in 5" and harms nothing, although the caller has already used up one of the
    // fault's times.
    const int frames = int(framed.size() / kSlotFrameSize);
    int index = fault.frame;
    if (index == SimFrameFault::kLast)
        index = frames - 1;
    else if (index == SimFrameFault::kMiddle)
        index = frames / 2;
    if (index < 0 || index >= frames) {
        log("fault: no frame " + std::to_string(fault.frame + 1) + " in " + std::to_string(frames));
        return;
    }
    const auto at = framed.begin() + std::ptrdiff_t(std::size_t(index) * kSlotFrameSize);
    ++m_counters.framesHarmed;
    if (fault.kind == SimFrameFault::Lose) {
        framed.erase(at, at + std::ptrdiff_t(kSlotFrameSize));
        log("fault: frame " + std::to_string(index + 1) + " of " + std::to_string(frames) +
            " lost");
    } else {
        // Damage XORs one byte near the end of the frame, which makes the frame's CRC fail.
        at[kSlotFrameSize - 2] ^= 0x5A;
        log("fault: frame " + std::to_string(index + 1) + " of " + std::to_string(frames) +
            " damaged");
    }
}

std::chrono::microseconds SimDevice::exchangeFloor(std::size_t requestBytes,
                                                   std::size_t replyBytes) const
{
    // This is the ceiling of n over the payload size. Zero bytes give zero frames, and one byte
    // more than a frame holds gives two.
    const auto frames = [](std::size_t n) { return (n + kSlotPayloadSize - 1) / kSlotPayloadSize; };
    // The host writes every frame as three reports (header, payload, CRC).
    const auto out = 3 * frames(requestBytes);
    // The reports needed for the reply frames depend on the current packing of m_stream.
    const auto in = std::size_t(m_stream.minReportsFor(frames(replyBytes) * kSlotFrameSize));
    // The result adds thinkTime and the reply delay once, for the one request, to the report
    // intervals in both directions.
    return std::chrono::microseconds(m_options.timing.reportInterval * (out + in)
                                     + m_options.timing.thinkTime + m_delay);
}

std::chrono::microseconds SimDevice::readAllFloor() const
{
    std::lock_guard lock(m_mutex);
    std::chrono::microseconds total{0};
    for (const auto& b : settingsSchema()) {
        const auto& value = m_store.at(b.key);
        // The query is the prefix, the key, then "?\r\n", hence the 3 bytes. The reply is the
        // stored value wrapped by ok().
        total += exchangeFloor(kPropPrefix.size() + b.key.size() + 3,
                               ok(b.key + "=" + value).size());
    }
    return total;
}

std::chrono::microseconds SimDevice::writeAllFloor() const
{
    std::lock_guard lock(m_mutex);
    std::chrono::microseconds total{0};
    for (const auto& b : settingsSchema()) {
        const auto& value = m_store.at(b.key);
        // The set is the prefix, the key, '=', the value and "\r\n".
        total += exchangeFloor(kPropPrefix.size() + b.key.size() + 1 + value.size() + 2,
                               ok(b.key + "=" + value).size());
    }
    return total;
}

void SimDevice::log(const std::string& line)
{
    // The logger runs under the device's lock, so it must not call back into the device.
    if (m_logger)
        m_logger(line);
}
