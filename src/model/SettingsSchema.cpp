/*
 * Builds tables, each once on first use: device property keys to window fields, the list of
 * fields, each field's design value and each field's kind. The order of buildSettings is the order
 * of a write-all and, through settingsFields, the order of fields; several keys can share one
 * field. Design values and kinds are chosen by name prefix and suffix, and then a few single
 * fields are set by hand. The status table is built separately and does not feed settingsFields.
 */
#include "SettingsSchema.h"

#include <algorithm>
#include <map>

namespace {

std::string num(int n) { return std::to_string(n); }

// Receiver slots 1..4 of SIM A use routes 1, 3, 2, 4; those of SIM B routes 5, 7, 6, 8.
constexpr int kRouteOfSlot[2][4] = {{1, 3, 2, 4}, {5, 7, 6, 8}};

// A 1AB box carries the flags N1, N4, N5, N6 of its event, a 2AB box N2, N3, N7, N8.
constexpr int kFlagOrder[8] = {1, 4, 5, 6, 2, 3, 7, 8};
// Flags 1, 4, 5 and 6 go to box 1; all others go to box 2.
int msBoxOfFlag(int k) { return (k == 1 || k == 4 || k == 5 || k == 6) ? 1 : 2; }

std::vector<SchemaBinding> buildSettings()
{
    std::vector<SchemaBinding> t;
    // Each add appends one key-to-field binding, so the order of the calls is the order of the
    // table.
    auto add = [&t](std::string key, std::string field) {
        t.push_back({std::move(key), std::move(field)});
    };
    // For SIM 1 and "IP" this adds CALL:ROUTE1.IP, ROUTE3.IP, ROUTE2.IP and ROUTE4.IP, bound to
    // edSIM1IP1 through edSIM1IP4: the field's number is the slot, the key's number is the route.
    auto routes = [&](int sim, const char* attr, const std::string& fieldStem) {
        for (int slot = 1; slot <= 4; ++slot)
            add("CALL:ROUTE" + num(kRouteOfSlot[sim - 1][slot - 1]) + "." + attr,
                fieldStem + num(slot));
    };
    auto apn = [&](int sim) {
        const std::string s = num(sim);
        add("GPRS:APN" + s + ".APN", "edApn" + s + "Name");
        add("GPRS:APN" + s + ".UN", "edApn" + s + "User");
        add("GPRS:APN" + s + ".PW", "edApn" + s + "Password");
        add("GPRS:APN" + s + ".PIN", "edPIN" + s);
    };
    // Each event gives eight keys over two fields. For TEST, N1, N4, N5 and N6 bind
    // cbTestReportMS1, and N2, N3, N7 and N8 bind cbTestReportMS2.
    auto flags = [&](const std::string& event, const std::string& boxStem) {
        for (int k : kFlagOrder)
            add("EVH:" + event + ".N" + num(k), boxStem + num(msBoxOfFlag(k)));
    };

    // Added first, so the backup switch is also the first name in settingsFields.
    add("CALL:BACKUP.EN", "cbUseBackupServers");
    add("CALL:SUNR1.PN", "edSuperusernr");
    apn(1);
    // The receiver types of both SIMs come before any route attribute; SIM 1 fields end in "A" and
    // SIM 2 fields in "B".
    for (int sim = 1; sim <= 2; ++sim)
        for (int slot = 1; slot <= 4; ++slot)
            add("CALL:ROUTE" + num(kRouteOfSlot[sim - 1][slot - 1]) + ".PI",
                "cbIn" + num(slot) + (sim == 1 ? "A" : "B") + "RemType");
    for (int sim = 1; sim <= 2; ++sim) {
        const std::string s = "edSIM" + num(sim);
        // APN 2 is added inside the loop, after every route attribute of SIM 1.
        if (sim == 2)
            apn(2);
        routes(sim, "NAM", s + "Comment");
        routes(sim, "IP", s + "IP");
        routes(sim, "PORT", s + "Port");
        routes(sim, "ID", s + "AccountID");
        routes(sim, "TRF", "seSIM" + num(sim) + "Test");
    }
    for (int z = 1; z <= 6; ++z)
        add("DIN:Z" + num(z) + ".POL", "cbInOut" + num(z) + "Type");
    for (int z = 1; z <= 6; ++z)
        add("DIN:Z" + num(z) + ".EOL", "cbEOL" + num(z));
    for (int z = 1; z <= 6; ++z)
        add("DIN:Z" + num(z) + ".SEN", "seSensitivity" + num(z));
    // A zone's alarm and restore keys share one field, so edCIDCode1 is bound to EVH:Z1A.CEID and
    // EVH:Z1R.CEID.
    for (const char* ar : {"A", "R"})
        for (int z = 1; z <= 6; ++z)
            add("EVH:Z" + num(z) + ar + ".CEID", "edCIDCode" + num(z));
    // The loops run by alarm/restore, then flag, then zone. So each zone box, such as cbIN1MS1,
    // collects eight keys: four flags each from A and R.
    for (const char* ar : {"A", "R"})
        for (int k : kFlagOrder)
            for (int z = 1; z <= 6; ++z)
                add("EVH:Z" + num(z) + ar + ".N" + num(k),
                    "cbIN" + num(z) + "MS" + num(msBoxOfFlag(k)));
    for (const char* ar : {"A", "R"})
        for (int z = 1; z <= 6; ++z)
            add("EVH:Z" + num(z) + ar + ".NAM", "edInName" + num(z));
    // The alarm and restore events of tamper share one code field and its two flag boxes; the
    // battery events below do the same.
    add("EVH:TAMA.CEID", "edSabotageEvent");
    add("EVH:TAMR.CEID", "edSabotageEvent");
    flags("TAMA", "cbSabotageMS");
    flags("TAMR", "cbSabotageMS");
    add("BATT:RANG.LOW", "seBattLow");
    add("BATT:RANG.RES", "seBattHigh");
    add("EVH:BATTA.CEID", "edBatteryEvent");
    add("EVH:BATTR.CEID", "edBatteryEvent");
    flags("BATTA", "cbBattMS");
    flags("BATTR", "cbBattMS");
    for (int n = 1; n <= 6; ++n)
        add("REL:MODE.A" + num(n), "edO" + num(n) + "V");
    add("MSTST:CFG.EN", "cbTestReportEnable");
    add("EVH:TEST.CEID", "edTestReportCID");
    add("MSTST:CFG.FR", "udTestReportFreq");
    add("MSTST:CFG.TSYNC", "edTestrepminvalue");
    flags("TEST", "cbTestReportMS");
    return t;
}

// Status keys bound to display fields; this table feeds only statusSchema.
std::vector<SchemaBinding> buildStatus()
{
    std::vector<SchemaBinding> t = {
        {"TPv", "lbVerTypeValue"}, {"HWv", "lbHwVerValue"},         {"FWv", "lbFwVerValue"},
        {"DTS", "lbStDTValue"},    {"SUTM", "lbStUptimeValue"},     {"VSU", "edPowerValue"},
    };
    for (int n = 1; n <= 6; ++n)
        t.push_back({"IN" + num(n), "edIN" + num(n)});
    for (int n = 1; n <= 6; ++n)
        t.push_back({"RE" + num(n), "edOUT" + num(n)});
    const SchemaBinding gsm[] = {
        {"RFP", "edTempGsmSignal1"},    {"GPN", "lbGsmProvider1Value"},
        {"GUTM", "lbGsmUptime1Value"},  {"RFP1", "edTempGsmSignal2"},
        {"GPN1", "lbGsmProvider2Value"}, {"GUTM1", "lbGsmUptime2Value"},
        {"GIPA", "lbGprsIp1Value"},     {"IUTM", "lbGprsUptime1Value"},
        {"GIPA1", "lbGprsIp2Value"},    {"IUTM1", "lbGprsUptime2Value"},
    };
    t.insert(t.end(), std::begin(gsm), std::end(gsm));
    // T1A to T4A bind edRS1_1 to edRS1_4, and T1B to T4B bind edRS2_1 to edRS2_4.
    for (const char* ab : {"A", "B"})
        for (int n = 1; n <= 4; ++n)
            t.push_back({"T" + num(n) + ab,
                         std::string("edRS") + (ab[0] == 'A' ? "1_" : "2_") + num(n)});
    return t;
}

std::map<std::string, std::string, std::less<>> buildDesignValues()
{
    std::map<std::string, std::string, std::less<>> v;
    // The RemType and cbInOut tests come before the plain "cb" test, or those fields would start
    // as "0". A five-character edO…V field starts with its digit, so edO3V starts as "3".
    for (const auto& f : settingsFields()) {
        // Field families by name prefix; anything not listed starts empty (free-text edits)
        // or unchecked (check boxes).
        if (f.starts_with("cb") && f.ends_with("RemType"))
            v[f] = "Quarvis_TCP";
        else if (f.starts_with("cbInOut"))
            v[f] = "NO";
        else if (f.starts_with("cb"))
            v[f] = "0";
        else if (f.starts_with("seSIM"))
            v[f] = "60";
        else if (f.starts_with("seSensitivity"))
            v[f] = "100";
        else if (f.starts_with("edCIDCode"))
            v[f] = "110";
        else if (f.size() == 5 && f.starts_with("edO") && f.ends_with("V"))
            v[f] = f.substr(3, 1);
        else
            v[f] = "";
    }
    // Fixed starting values replace the family values. The 120 minutes here split into hour 2 and
    // minute 0, matching the spins' own start in SettingsPage.
    v["cbTestReportEnable"] = "1";
    v["edSabotageEvent"] = "370";
    v["seBattLow"] = "11500";
    v["seBattHigh"] = "12200";
    v["edBatteryEvent"] = "302";
    v["edTestReportCID"] = "602";
    v["udTestReportFreq"] = "24";
    v["edTestrepminvalue"] = "120";
    return v;
}

// Each helper starts from a default FieldKind and sets only what its kind needs.
FieldKind text(int typingLimit = 0)
{
    FieldKind k;
    k.typingLimit = typingLimit;
    return k;
}

FieldKind flag()
{
    FieldKind k;
    k.type = FieldKind::Type::Flag;
    return k;
}

FieldKind choice(std::vector<std::string> items)
{
    FieldKind k;
    k.type = FieldKind::Type::Choice;
    k.items = std::move(items);
    return k;
}

FieldKind number(int minimum, int maximum)
{
    FieldKind k;
    k.type = FieldKind::Type::Number;
    k.minimum = minimum;
    k.maximum = maximum;
    return k;
}

FieldKind derived()
{
    FieldKind k;
    k.derived = true;
    return k;
}

// Field families by name, as the window's design has them.
std::map<std::string, FieldKind, std::less<>> buildKinds()
{
    // One list shared by all eight receiver-type fields.
    const FieldKind receiverType = choice({"Quarvis_TCP", "Quarvis_UDP", "KX-31", "PALLAS_RX"});
    std::map<std::string, FieldKind, std::less<>> kinds;
    for (const auto& f : settingsFields()) {
        FieldKind k = text();
        // Order matters: RemType and cbInOut fields also start with "cb", so both are tested
        // before the flag rule. "seBatt" covers seBattLow and seBattHigh.
        if (f.ends_with("RemType"))
            k = receiverType;
        else if (f.starts_with("cbInOut"))
            k = choice({"NO", "NC"});
        else if (f.starts_with("cb"))
            k = flag();
        else if (f.starts_with("seSIM"))
            k = number(60, 3600);
        else if (f.starts_with("seSensitivity"))
            k = number(10, 10000);
        else if (f.starts_with("seBatt"))
            k = number(10000, 30000);
        else if (f.size() == 5 && f.starts_with("edO") && f.ends_with("V"))
            k = derived();
        kinds[f] = k;
    }
    // Neither name matches a family, so the loop left both as plain text.
    kinds["udTestReportFreq"] = number(1, 24);
    kinds["edTestrepminvalue"] = derived();
    // The design limits typing in these alone.
    for (int slot = 1; slot <= 4; ++slot)
        kinds["edSIM1Port" + num(slot)] = text(5);
    kinds["edInName1"] = text(16);
    return kinds;
}

} // namespace

const std::vector<SchemaBinding>& settingsSchema()
{
    // Built on the first call and kept; C++ initialises a local static once, even when first calls
    // run concurrently.
    static const std::vector<SchemaBinding> table = buildSettings();
    return table;
}

const std::vector<SchemaBinding>& statusSchema()
{
    static const std::vector<SchemaBinding> table = buildStatus();
    return table;
}

const std::vector<std::string>& settingsFields()
{
    // Keeps each field at its first appearance in the settings table and drops repeats, so fields
    // follow the table's order.
    static const std::vector<std::string> fields = [] {
        std::vector<std::string> out;
        for (const auto& b : settingsSchema())
            if (std::find(out.begin(), out.end(), b.field) == out.end())
                out.push_back(b.field);
        return out;
    }();
    return fields;
}

std::string designValue(std::string_view field)
{
    static const auto values = buildDesignValues();
    const auto it = values.find(field);
    // A field not in the table gives an empty string.
    return it == values.end() ? std::string() : it->second;
}

const FieldKind& fieldKind(std::string_view field)
{
    static const auto kinds = buildKinds();
    // A name with no kind gets this default-constructed kind, which lives for the whole program so
    // that the returned reference stays valid.
    static const FieldKind none;
    const auto it = kinds.find(field);
    return it == kinds.end() ? none : it->second;
}
