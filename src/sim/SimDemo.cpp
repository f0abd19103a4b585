#include "SimDemo.h"

#include <array>

namespace {

std::string num(int n)
{
    return std::to_string(n);
}

// A shop with six zones, reporting over both SIMs to a central station and its backup. The
// addresses are from the documentation ranges, so the demo never reaches a real receiver.
struct Route
{
    int route; // receiver slots 1 and 2 of SIM A are routes 1 and 3, of SIM B routes 5 and 7
    const char* name;
    const char* ip;
    const char* port;
};
constexpr Route kRoutes[] = {
    {1, "Central", "192.0.2.10", "9000"},
    {3, "Backup", "192.0.2.20", "9001"},
    {5, "Central", "198.51.100.10", "9000"},
    {7, "Backup", "198.51.100.20", "9001"},
};
constexpr const char* kAccountId = "4A21";

struct Zone
{
    const char* name;
    const char* cid; // Contact-ID event code
};
constexpr std::array<Zone, 6> kZones = {{
    {"Front door", "134"},
    {"Shop PIR", "132"},
    {"Office PIR", "132"},
    {"Back door", "131"},
    {"Smoke detector", "111"},
    {"Panic button", "120"},
}};

std::vector<SimDemoSetting> buildSettings()
{
    std::vector<SimDemoSetting> s = {
        {"CALL:SUNR1.PN", "+36301234567"}, {"GPRS:APN1.APN", "internet"},
        {"GPRS:APN1.UN", "gprs"},          {"GPRS:APN1.PW", "gprs"},
        {"GPRS:APN2.APN", "m2m.net"},
    };
    for (const Route& r : kRoutes) {
        const std::string route = "CALL:ROUTE" + num(r.route) + ".";
        s.push_back({route + "NAM", r.name});
        s.push_back({route + "IP", r.ip});
        s.push_back({route + "PORT", r.port});
        s.push_back({route + "ID", kAccountId});
    }
    // Alarm and restore of each zone, and the tamper, battery and test events, go to the first
    // receiver pair: the flags that its box on the page stands for.
    auto firstPair = [&s](const std::string& event) {
        for (const char* flag : {"N1", "N4", "N5", "N6"})
            s.push_back({event + flag, "1"});
    };
    for (int z = 1; z <= 6; ++z) {
        for (const char* ar : {"A", "R"}) {
            const std::string event = "EVH:Z" + num(z) + ar + ".";
            s.push_back({event + "NAM", kZones[z - 1].name});
            s.push_back({event + "CEID", kZones[z - 1].cid});
            firstPair(event);
        }
    }
    for (const char* event : {"TAMA", "TAMR", "BATTA", "BATTR", "TEST"})
        firstPair(std::string("EVH:") + event + ".");
    return s;
}

} // namespace

const std::vector<SimDemoSetting>& simDemoSettings()
{
    static const std::vector<SimDemoSetting> settings = buildSettings();
    return settings;
}

const std::vector<SimDemoEvent>& simDemoEvents()
{
    // In the words of the device's own events (inputs, receivers, test reports).
    static const std::vector<SimDemoEvent> events = {
        {"SIM_A", "Power on"},
        {"SIM_B", "Power on"},
        {"s_1A/3A", "Receiver 1A online"},
        {"s_1B/3B", "Receiver 1B online"},
        {"SIM_A", "Zone 1 alarm"},
        {"SIM_B", "Zone 1 alarm"},
        {"SIM_A", "Zone 1 restore"},
        {"SIM_B", "Zone 1 restore"},
        {"SIM_A", "Test report"},
        {"SIM_B", "Test report"},
    };
    return events;
}
