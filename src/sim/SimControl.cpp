/*
 * Turns one line typed at the simulator into calls on a SimDevice. runSimCommand splits the line
 * at whitespace, finds the first word in kCommands and runs that entry's handler; each handler
 * parses its own arguments, calls the device and returns a SimCommandResult. simCommandHelp joins
 * the usage texts from the same table, so a new entry adds both a command and its help line.
 * Handlers answer through done ("ok", or the usage on failure) or shown (text to print), and only
 * quit sets the result's second field to true.
 */
#include "SimControl.h"

#include "SimDevice.h"

#include <charconv>
#include <optional>
#include <sstream>
#include <vector>

namespace {

struct Args {
    std::vector<std::string> words;
    // For the words {"event","SIM_A","Door","open"}, rest(2) gives "Door open"; a start past the
    // end gives an empty string. Runs of blanks in the typed line come back as single blanks.
    std::string rest(std::size_t from) const // the words from `from` on, joined by blanks
    {
        std::string text;
        for (std::size_t i = from; i < words.size(); ++i)
            text += (i > from ? " " : "") + words[i];
        return text;
    }
};

// The whole word must parse as an int: "12x", "+5", an out-of-range number or a missing word give
// nullopt, while "-3" is accepted.
std::optional<int> integer(const Args& a, std::size_t i)
{
    if (i >= a.words.size())
        return std::nullopt;
    const auto& w = a.words[i];
    int value = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
    if (ec != std::errc() || end != w.data() + w.size())
        return std::nullopt;
    return value;
}

// A missing word gives the fallback, but a word that is present and not A or B gives nullopt, so
// an optional letter may be left out but not mistyped.
std::optional<char> sim(const Args& a, std::size_t i, char fallback)
{
    if (i >= a.words.size())
        return fallback;
    const auto& w = a.words[i];
    if (w == "A" || w == "a")
        return 'A';
    if (w == "B" || w == "b")
        return 'B';
    return std::nullopt;
}

// "ok", or the usage when the command could not be carried out.
SimCommandResult done(bool ok, std::string usage = {})
{
    return {ok, false, ok ? "ok" : std::move(usage)};
}

SimCommandResult shown(std::string text)
{
    return {true, false, std::move(text)};
}

using Handler = SimCommandResult (*)(SimDevice&, const Args&);

struct Command {
    const char* name;
    const char* usage;
    Handler run;
};

// Lookup and help both follow this order, and the first entry whose name matches wins. The lambdas
// have no captures, which lets them convert to Handler.
const Command kCommands[] = {
    {"help", "help                      this list",
     [](SimDevice&, const Args&) { return shown(simCommandHelp()); }},
    {"plug", "plug                      plug the device in",
     [](SimDevice& d, const Args&) {
         d.plug();
         return done(true);
     }},
    {"unplug", "unplug                    pull the cable",
     [](SimDevice& d, const Args&) {
         d.unplug();
         return done(true);
     }},
    {"input", "input N S                 input N (1-6) to 0 alarm, 1 idle, 2/3 tamper",
     [](SimDevice& d, const Args& a) {
         const auto n = integer(a, 1), s = integer(a, 2);
         // The usage comes back both when the words do not parse and when the device refuses the
         // values.
         return done(n && s && d.setInput(*n, *s), "usage: input N S");
     }},
    {"receiver", "receiver A|B N S          receiver N (1-4) of a SIM to state S (0-4)",
     [](SimDevice& d, const Args& a) {
         // Passing '?' as the fallback lets the device judge a missing letter, but n and s are
         // then missing too, so the command fails anyway.
         const auto which = sim(a, 1, '?');
         const auto n = integer(a, 2), s = integer(a, 3);
         return done(which && n && s && d.setReceiver(*which, *n, *s),
                     "usage: receiver A|B N S");
     }},
    {"signal", "signal N [A|B]            GSM signal 0-31 of SIM A (or B)",
     [](SimDevice& d, const Args& a) {
         const auto n = integer(a, 1);
         // The SIM letter is optional here and defaults to A.
         const auto which = sim(a, 2, 'A');
         return done(n && which && d.setSignal(*which, *n), "usage: signal N [A|B]");
     }},
    {"supply", "supply MV                 supply voltage in millivolts",
     [](SimDevice& d, const Args& a) {
         const auto mv = integer(a, 1);
         return done(mv && d.setSupply(*mv), "usage: supply MV");
     }},
    {"event", "event TAG TEXT            send an event line, e.g. event SIM_A Door open",
     [](SimDevice& d, const Args& a) {
         // Only a tag is required; with no text after it, rest(2) passes an empty string.
         return done(a.words.size() >= 2 && d.sendEvent(a.words[1], a.rest(2)),
                     "usage: event TAG TEXT (needs an attached host)");
     }},
    {"status", "status                    send every status record now",
     [](SimDevice& d, const Args&) {
         d.sendStatus();
         return done(true);
     }},
    {"silent", "silent N                  stay silent for the next N requests",
     [](SimDevice& d, const Args& a) {
         const auto n = integer(a, 1);
         // Any parsed number goes to the device, zero and negative ones included; only a word that
         // is not a number fails.
         if (n)
             d.silenceNextRequests(*n);
         return done(bool(n), "usage: silent N");
     }},
    {"delay", "delay MS                  delay every reply by MS milliseconds",
     [](SimDevice& d, const Args& a) {
         const auto n = integer(a, 1);
         if (n)
             d.setReplyDelay(std::chrono::milliseconds(*n));
         return done(bool(n), "usage: delay MS");
     }},
    {"corrupt", "corrupt N                 corrupt the CRC of the next N frames",
     [](SimDevice& d, const Args& a) {
         const auto n = integer(a, 1);
         if (n)
             d.corruptNextFrames(*n);
         return done(bool(n), "usage: corrupt N");
     }},
    {"noise", "noise N                   send N noise bytes before the next frames",
     [](SimDevice& d, const Args& a) {
         const auto n = integer(a, 1);
         if (n)
             d.insertNoise(*n);
         return done(bool(n), "usage: noise N");
     }},
    {"detach", "detach N                  unplug after N more reports",
     [](SimDevice& d, const Args& a) {
         const auto n = integer(a, 1);
         if (n)
             d.detachAfterReports(*n);
         return done(bool(n), "usage: detach N");
     }},
    {"answer", "answer KEY TEXT           answer every request of KEY with TEXT and OK",
     [](SimDevice& d, const Args& a) {
         // The text is every word from the third on, so "answer KEY a b" stores "a b".
         if (a.words.size() >= 3)
             d.answerKeyWith(a.words[1], a.rest(2));
         return done(a.words.size() >= 3, "usage: answer KEY TEXT");
     }},
    {"store-other", "store-other KEY TEXT      answer a set of KEY as sent, but store TEXT",
     [](SimDevice& d, const Args& a) {
         if (a.words.size() >= 3)
             d.storeOtherOnSet(a.words[1], a.rest(2));
         return done(a.words.size() >= 3, "usage: store-other KEY TEXT");
     }},
    {"late", "late KEY MS               the next answer for KEY comes MS milliseconds late",
     [](SimDevice& d, const Args& a) {
         // integer(a, 2) only gives a value when there are at least three words, so words[1] is
         // only read when it exists.
         const auto n = integer(a, 2);
         if (n)
             d.delayKeyOnce(a.words[1], std::chrono::milliseconds(*n));
         return done(bool(n), "usage: late KEY MS");
     }},
    {"silent-once", "silent-once KEY           leave the next request of KEY unanswered",
     [](SimDevice& d, const Args& a) {
         // Extra words fail the command, because exactly two words are required.
         if (a.words.size() == 2)
             d.silenceKeyOnce(a.words[1]);
         return done(a.words.size() == 2, "usage: silent-once KEY");
     }},
    {"lose",
     "lose N [START]            carry out the next N requests (that begin with START),\n"
     "                          lose their answers",
     [](SimDevice& d, const Args& a) {
         // START is optional; without it, rest(2) passes an empty string.
         const auto n = integer(a, 1);
         if (n)
             d.loseNextAnswers(*n, a.rest(2));
         return done(bool(n), "usage: lose N [START]");
     }},
    {"bare-set", "bare-set on|off           answer sets with a bare OK line",
     [](SimDevice& d, const Args& a) {
         // Only the exact lowercase words "on" and "off" are accepted; anything else leaves the
         // setting alone.
         const bool on = a.words.size() == 2 && a.words[1] == "on";
         const bool off = a.words.size() == 2 && a.words[1] == "off";
         if (on || off)
             d.setBareSetReplies(on);
         return done(on || off, "usage: bare-set on|off");
     }},
    {"frame",
     "frame KEY|status|event lose|damage first|middle|last|N [TIMES]\n"
     "                          lose or damage a frame of the next answer to KEY, or\n"
     "                          of the next text on the status or event channel",
     [](SimDevice& d, const Args& a) {
         // The command takes four or five words; SimFrameFault::parse reads the action and the
         // position.
         auto fault = a.words.size() == 4 || a.words.size() == 5
                          ? SimFrameFault::parse(a.words[2], a.words[3])
                          : std::nullopt;
         // A TIMES value that is not a positive number drops the whole fault, so nothing is set.
         if (fault && a.words.size() == 5) {
             const auto times = integer(a, 4);
             if (times && *times > 0)
                 fault->times = *times;
             else
                 fault.reset();
         }
         // "status" and "event" pick the device's fixed slots, and any other word is taken as a
         // key, so a key spelled that way cannot be aimed at through this command.
         if (fault && a.words[1] == "status")
             d.frameFaultOnSlot(SimDevice::kStatusSlot, *fault);
         else if (fault && a.words[1] == "event")
             d.frameFaultOnSlot(SimDevice::kEventSlot, *fault);
         else if (fault)
             d.frameFaultOnAnswer(a.words[1], *fault);
         return done(bool(fault),
                     "usage: frame KEY|status|event lose|damage first|middle|last|N [TIMES]");
     }},
    {"lose-report", "lose-report N             the Nth next report to the host is lost",
     [](SimDevice& d, const Args& a) {
         const auto n = integer(a, 1);
         // Unlike silent and the others, zero and negative counts are rejected here.
         if (n && *n > 0)
             d.loseInputReport(*n);
         return done(n && *n > 0, "usage: lose-report N");
     }},
    {"numbering",
     "numbering per-slot|all-slots|none\n"
     "                          how the device numbers its frames",
     [](SimDevice& d, const Args& a) {
         // A missing word or extra words give an empty string, which matches no known mode.
         const std::string how = a.words.size() == 2 ? a.words[1] : std::string();
         const bool known = how == "per-slot" || how == "all-slots" || how == "none";
         if (known)
             d.setNumbering(how == "per-slot"    ? SimNumbering::PerSlot
                            : how == "all-slots" ? SimNumbering::AllSlots
                                                 : SimNumbering::None);
         return done(known, "usage: numbering per-slot|all-slots|none");
     }},
    {"clear", "clear                     end every fault",
     [](SimDevice& d, const Args&) {
         d.clearFaults();
         return done(true);
     }},
    {"packing", "packing MODE              stream, frames[:1|2], chunk:N, random[:SEED]",
     [](SimDevice& d, const Args& a) {
         // SimPacking::parse decides which modes are valid; exactly one argument is allowed.
         const auto p = a.words.size() == 2 ? SimPacking::parse(a.words[1]) : std::nullopt;
         if (p)
             d.setPacking(*p);
         return done(bool(p), "usage: packing stream|frames[:N]|chunk:N|random[:SEED]");
     }},
    {"timing", "timing US THINK_US        report interval and think time in microseconds",
     [](SimDevice& d, const Args& a) {
         const auto i = integer(a, 1), t = integer(a, 2);
         // Both values must be non-negative before anything on the device changes.
         if (i && t && *i >= 0 && *t >= 0)
             d.setTiming({std::chrono::microseconds(*i), std::chrono::microseconds(*t)});
         return done(i && t && *i >= 0 && *t >= 0, "usage: timing US THINK_US");
     }},
    {"live", "live on|off               clock and uptimes ticking",
     [](SimDevice& d, const Args& a) {
         const bool on = a.words.size() == 2 && a.words[1] == "on";
         const bool off = a.words.size() == 2 && a.words[1] == "off";
         if (on || off)
             d.setLiveStatus(on);
         return done(on || off, "usage: live on|off");
     }},
    {"get", "get KEY                   show a stored property",
     [](SimDevice& d, const Args& a) {
         // A wrong word count or a key the device does not know both give "unknown property"; a
         // known key prints as "KEY=value".
         const auto v = a.words.size() == 2 ? d.property(a.words[1]) : std::nullopt;
         return v ? shown(a.words[1] + "=" + *v) : done(false, "unknown property");
     }},
    {"set", "set KEY VALUE             store a property without a reply",
     [](SimDevice& d, const Args& a) {
         // The value may be empty; a missing key also gives "unknown property".
         return done(a.words.size() >= 2 && d.setProperty(a.words[1], a.rest(2)),
                     "unknown property");
     }},
    {"stats", "stats                     counters",
     [](SimDevice& d, const Args&) {
         const auto c = d.counters();
         std::ostringstream out;
         // Prints the counters as one line, adding "logged in" or "unplugged" only when that state
         // applies.
         out << "requests " << c.requests << ", frames in " << c.framesReceived << ", frames out "
             << c.framesSent << ", reports in " << c.reportsIn << " (dropped "
             << c.reportsDropped << "), reports out " << c.reportsOut
             << (d.loggedIn() ? ", logged in" : "") << (d.isPlugged() ? "" : ", unplugged");
         return shown(out.str());
     }},
    {"quit", "quit                      end the program",
     [](SimDevice&, const Args&) {
         return SimCommandResult{true, true, "bye"};
     }},
};

} // namespace

SimCommandResult runSimCommand(SimDevice& device, std::string_view line)
{
    Args args;
    std::istringstream in{std::string(line)};
    // Splitting with >> drops every kind of whitespace, so tabs and repeated blanks separate words
    // too.
    for (std::string w; in >> w;)
        args.words.push_back(w);
    // A blank line succeeds with empty text and does not count as an unknown command.
    if (args.words.empty())
        return {true, false, {}};
    // Names are compared exactly, so "Help" is not a command.
    for (const auto& c : kCommands)
        if (args.words[0] == c.name)
            return c.run(device, args);
    return {false, false, "unknown command '" + args.words[0] + "'; try help"};
}

std::string simCommandHelp()
{
    std::string text;
    // Entries are joined with newlines; usages that span two lines already carry their own.
    for (const auto& c : kCommands)
        text += (text.empty() ? "" : "\n") + std::string(c.usage);
    return text;
}
