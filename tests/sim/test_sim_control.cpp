// The text commands of bisora-sim and the packing names, without a host.
#include "SettingsSchema.h"
#include "SimCheck.h"
#include "SimControl.h"
#include "SimDemo.h"
#include "SimRig.h"

#include <algorithm>
#include <functional>

namespace {

// Each case gives a packing text, whether it parses, and its canonical name. Bare "frames" and
// "random" get defaults ("frames:2" and "random:1"), while bare "chunk" is refused. Chunk sizes
// run from 1 to 60, a suffix such as ":5" is refused on "stream", and parsing is case-sensitive,
// so "STREAM" fails.
void packingNames()
{
    const struct {
        const char* text;
        bool valid;
        const char* name;
    } cases[] = {
        {"stream", true, "stream"},     {"frames", true, "frames:2"},  {"frames:1", true, "frames:1"},
        {"frames:3", false, ""},        {"chunk:1", true, "chunk:1"},  {"chunk:60", true, "chunk:60"},
        {"chunk:0", false, ""},         {"chunk:61", false, ""},       {"chunk", false, ""},
        {"chunk:7x", false, ""},        {"random", true, "random:1"},  {"random:99", true, "random:99"},
        {"random:-1", false, ""},       {"stream:5", false, ""},       {"", false, ""},
        {"STREAM", false, ""},
    };
    for (const auto& c : cases) {
        simcheck::Row row(c.text);
        const auto p = SimPacking::parse(c.text);
        CHECK_EQ(p.has_value(), c.valid);
        if (p)
            CHECK_EQ(p->name(), std::string(c.name));
    }
}

// One device runs through all the cases, so later checks depend on earlier ones. The refused
// "input 7 0" finds IN3 still "0" from "input 3 0". The refused "signal 32" leaves RFP at 9. The
// refused "timing -1 0" leaves the interval at 250. The event that fails comes after "unplug", and
// "plug" then gives a new, non-zero session.
void commandsChangeTheDevice()
{
    SimDevice device(fastOptions());
    const struct {
        const char* line;
        bool ok;
        std::function<bool(SimDevice&)> effect; // holds afterwards
    } cases[] = {
        {"", true, nullptr},
        {"help", true, nullptr},
        {"frobnicate", false, nullptr},
        {"input 3 0", true, [](SimDevice& d) { return d.statusValue("IN3") == "0"; }},
        {"input 7 0", false, [](SimDevice& d) { return d.statusValue("IN3") == "0"; }},
        {"input 3", false, nullptr},
        {"input x 1", false, nullptr},
        {"receiver B 4 2", true, [](SimDevice& d) { return d.statusValue("T4B") == "2"; }},
        {"receiver C 4 2", false, nullptr},
        {"signal 9", true, [](SimDevice& d) { return d.statusValue("RFP") == "9"; }},
        {"signal 25 B", true, [](SimDevice& d) { return d.statusValue("RFP1") == "25"; }},
        {"signal 32", false, [](SimDevice& d) { return d.statusValue("RFP") == "9"; }},
        {"supply 12150", true, [](SimDevice& d) { return d.statusValue("VSU") == "12150"; }},
        {"supply -3", false, nullptr},
        {"event SIM_A Door open", true, nullptr},
        {"event", false, nullptr},
        {"set CALL:ROUTE1.IP 10.0.0.1", true,
         [](SimDevice& d) { return d.property("CALL:ROUTE1.IP") == "10.0.0.1"; }},
        {"set NO:SUCH 1", false, nullptr},
        {"get CALL:ROUTE1.IP", true, nullptr},
        {"get NO:SUCH", false, nullptr},
        {"timing 250 500", true,
         [](SimDevice& d) {
             return d.timing().reportInterval.count() == 250 && d.timing().thinkTime.count() == 500;
         }},
        {"timing -1 0", false,
         [](SimDevice& d) { return d.timing().reportInterval.count() == 250; }},
        {"packing chunk:9", true, nullptr},
        {"packing chunk:99", false, nullptr},
        {"live on", true, nullptr},
        {"live maybe", false, nullptr},
        {"silent 2", true, nullptr},
        {"delay 5", true, nullptr},
        {"corrupt 1", true, nullptr},
        {"noise 10", true, nullptr},
        {"detach 3", true, nullptr},
        {"frame CALL:ROUTE1.IP lose middle", true, nullptr},
        {"frame status damage 2", true, nullptr},
        {"frame event lose last 3", true, nullptr},
        {"frame event lose last 0", false, nullptr},
        {"frame CALL:ROUTE1.IP lose 0", false, nullptr},
        {"frame CALL:ROUTE1.IP scramble first", false, nullptr},
        {"frame CALL:ROUTE1.IP lose", false, nullptr},
        {"lose-report 2", true, nullptr},
        {"lose-report 0", false, nullptr},
        {"numbering all-slots", true, nullptr},
        {"numbering none", true, nullptr},
        {"numbering per-slot", true, nullptr},
        {"numbering sometimes", false, nullptr},
        {"clear", true, nullptr},
        {"stats", true, nullptr},
        {"unplug", true, [](SimDevice& d) { return !d.isPlugged() && d.session() == 0; }},
        {"event SIM_A nobody listens", false, nullptr},
        {"plug", true, [](SimDevice& d) { return d.isPlugged() && d.session() != 0; }},
    };
    for (const auto& c : cases) {
        simcheck::Row row(c.line);
        const auto r = runSimCommand(device, c.line);
        CHECK_EQ(r.ok, c.ok);
        // No command line in the table sets quit; only "quit" does, as checked at the end.
        CHECK(!r.quit);
        if (c.effect)
            CHECK(c.effect(device));
    }
    // CALL:ROUTE1.IP still holds the value set earlier, and get answers as "KEY=value".
    CHECK_EQ(runSimCommand(device, "get CALL:ROUTE1.IP").text, std::string("CALL:ROUTE1.IP=10.0.0.1"));
    CHECK(runSimCommand(device, "help").text.find("unplug") != std::string::npos);
    CHECK(runSimCommand(device, "quit").quit);
}

// The demo device holds its configuration over the design values and tells its event lines
// on each attachment; the empty one (the default) holds the design values and says nothing.
void demoDeviceIsConfigured()
{
    // Runs the same checks on an empty device and on a demo device.
    for (const bool demo : {false, true}) {
        simcheck::Row row(demo ? "demo" : "empty");
        SimOptions options = fastOptions();
        options.demo = demo;
        SimRig rig(options);
        CHECK(rig.host.waitAttached());
        std::size_t changed = 0;
        for (const auto& b : settingsSchema()) {
            const auto value = rig.device->property(b.key);
            CHECK(value.has_value());
            // Counts the schema keys whose stored value differs from the design value of their
            // field. For the empty device this count must be zero; for the demo device it must not
            // be.
            changed += value != designValue(b.field);
        }
        CHECK_EQ(changed == 0, !demo);
        for (const auto& setting : simDemoSettings())
            CHECK_EQ(rig.device->property(setting.key) == setting.value, demo);
        // What a read-all gets is the stored value.
        CHECK_EQ(rig.host.exchange(query("CALL:ROUTE1.IP")),
                 "CALL:ROUTE1.IP=" + std::string(demo ? "192.0.2.10" : "") + "\r\nOK\r\n");

        // The demo's event text is expected to end with this line.
        const std::string lastLine = std::string("<SIM_B> (Test report)\r\n");
        if (demo) {
            CHECK(rig.host.event.waitContains(lastLine));
            const std::string text = rig.host.event.take();
            std::size_t lines = 0;
            // Counts CRLF-terminated lines, which must equal the number of demo events.
            for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
                ++lines;
            CHECK_EQ(lines, simDemoEvents().size());
            CHECK(text.find("<s_1A/3A> (Receiver 1A online)") != std::string::npos);
            // A new attachment tells them again.
            rig.device->unplug();
            rig.device->plug();
            CHECK(rig.host.waitAttached());
            CHECK(rig.host.event.waitContains(lastLine));
        } else {
            // On the empty device, waiting 200 ms for the demo's last line must time out, and
            // nothing may have arrived on the event slot.
            CHECK(!rig.host.event.waitContains(lastLine, std::chrono::milliseconds(200)));
            CHECK_EQ(rig.host.event.text(), std::string());
        }
    }
    // Every demo key is a settings key, so the demo never stores a key no host asks for.
    for (const auto& setting : simDemoSettings()) {
        // Each demo key must be found among the schema's keys.
        simcheck::Row row(setting.key.c_str());
        CHECK(std::any_of(settingsSchema().begin(), settingsSchema().end(),
                          [&](const SchemaBinding& b) { return b.key == setting.key; }));
    }
}

} // namespace

// Runs the three tests in order, and its return value becomes the exit status.
int main()
{
    const simcheck::Test tests[] = {
        {"packingNames", packingNames},
        {"commandsChangeTheDevice", commandsChangeTheDevice},
        {"demoDeviceIsConfigured", demoDeviceIsConfigured},
    };
    return simcheck::runTests(tests);
}
