/*
 * Builds the fixed description of every table on the sheet: one receiver table per SIM, then
 * inputs, outputs, battery, phone number and test report, each row pairing a settings field with
 * the label keys that make up its caption. sheetGroups returns one static vector, which build
 * fills on first use. fixedCaption looks captions up in a small static map and returns an empty
 * string for any other key. Field and label names are put together from counters, so a name that
 * changes on the page has to be changed in the matching pattern here.
 */
#include "SheetLayout.h"

#include <map>

namespace {

std::string num(int n)
{
    return std::to_string(n);
}

// The receiver table of one SIM: APN, PIN, then the four receivers under the headings of
// their half of the table (slots 1-2 under the first heading row, 3-4 under the second).
SheetGroup simGroup(int sim)
{
    // Every name of one SIM carries its number; for sim 2 the box is "gbGprsSettings2" and its
    // title key is "lbSIM2GprsSettings".
    const std::string s = num(sim);
    const std::string lb = "lbSIM" + s;
    SheetGroup g{"gbGprsSettings" + s, lb + "GprsSettings", {}};
    g.rows.push_back({"edApn" + s + "Name", {lb + "Apn", lb + "ApnName"}});
    g.rows.push_back({"edApn" + s + "User", {lb + "Apn", lb + "User"}});
    g.rows.push_back({"edApn" + s + "Password", {lb + "Apn", lb + "Password"}, SheetForm::Secret});
    g.rows.push_back({"edPIN" + s, {lb + "PIN"}, SheetForm::Secret});
    // SIM 1 uses letter A and heading "lbProtocolHead"; any other sim number gets B and
    // "lbProtocolHead1".
    const std::string letter = sim == 1 ? "A" : "B";
    const std::string protocolHead = sim == 1 ? "lbProtocolHead" : "lbProtocolHead1";
    for (int slot = 1; slot <= 4; ++slot) {
        // The backup server tick box only belongs to SIM 1's table, where it goes just before slot
        // 3's rows, between the two halves of the receiver list.
        if (sim == 1 && slot == 3)
            g.rows.push_back({"cbUseBackupServers", {"cbUseBackupServers"}});
        const std::string row = lb + "_" + num(slot);
        // Slots 1-2 give "1" and slots 3-4 give "2", so SIM 1 slot 3 takes its IP column caption
        // from "lbSIM1IP2".
        const std::string half = num(slot <= 2 ? 1 : 2);
        const std::string fs = "edSIM" + s;
        g.rows.push_back({fs + "Comment" + num(slot), {row, lb + "Comment" + half}});
        g.rows.push_back({fs + "IP" + num(slot), {row, lb + "IP" + half}});
        g.rows.push_back({fs + "Port" + num(slot), {row, lb + "Port" + half}});
        g.rows.push_back({fs + "AccountID" + num(slot), {row, lb + "AccountID" + half}});
        g.rows.push_back({"seSIM" + s + "Test" + num(slot), {row, lb + "Test" + half}});
        // For sim 2, slot 3 this gives "cbIn3BRemType" under "lbProtocolHead1".
        g.rows.push_back({"cbIn" + num(slot) + letter + "RemType", {row, protocolHead}});
    }
    return g;
}

SheetGroup inputsGroup()
{
    SheetGroup g{"gbInputs", "lbIns", {}};
    // Each of the six inputs adds seven rows (type, EOL, sensitivity, CID code, two pair boxes,
    // name), 42 in all, with the input label as row heading.
    for (int z = 1; z <= 6; ++z) {
        const std::string in = "lbInput" + num(z);
        g.rows.push_back({"cbInOut" + num(z) + "Type", {in, "lbInOutType"}});
        g.rows.push_back({"cbEOL" + num(z), {in, "lbEOL"}});
        g.rows.push_back({"seSensitivity" + num(z), {in, "lbSensitivity"}});
        g.rows.push_back({"edCIDCode" + num(z), {in, "lbCIDCode"}});
        for (int box = 1; box <= 2; ++box)
            g.rows.push_back(
                {"cbIN" + num(z) + "MS" + num(box), {in, "lbInMS", "lbInPair" + num(box)}});
        g.rows.push_back({"edInName" + num(z), {in, "lbInName"}});
    }
    // The sabotage and battery events follow the inputs; the battery's code field is
    // "edBatteryEvent" while its boxes use the stem, as in "cbBattMS1".
    for (const auto& [stem, label] :
         {std::pair<std::string, std::string>{"Sabotage", "lbSabotageEvent"},
          std::pair<std::string, std::string>{"Batt", "lbEvent9"}}) {
        g.rows.push_back(
            {stem == "Batt" ? "edBatteryEvent" : "edSabotageEvent", {label, "lbCIDCode"}});
        for (int box = 1; box <= 2; ++box)
            g.rows.push_back(
                {"cb" + stem + "MS" + num(box), {label, "lbInMS", "lbInPair" + num(box)}});
    }
    return g;
}

std::vector<SheetGroup> build()
{
    // The order of this vector is the order in which the sheet prints its tables.
    std::vector<SheetGroup> groups{simGroup(1), simGroup(2), inputsGroup()};

    SheetGroup outputs{"GroupBox2", "lbOuts", {}};
    for (int n = 1; n <= 6; ++n)
        outputs.rows.push_back({"edO" + num(n) + "V", {"lbOuts" + num(n)}, SheetForm::OutputMode});
    groups.push_back(outputs);

    // The battery box has no heading on the page; the sheet names it.
    groups.push_back({"GroupBox3",
                      "txtSheetBattery",
                      {{"seBattLow", {"lbLowBattery"}, SheetForm::Volts},
                       {"seBattHigh", {"lbLowBatteryRestore"}, SheetForm::Volts}}});
    // The phone number box serves as its own heading key.
    groups.push_back({"gbPhonenrs", "gbPhonenrs", {{"edSuperusernr", {"lbSuperuser"}}}});

    SheetGroup report{"GroupBox4", "lbTestReport", {}};
    report.rows.push_back({"cbTestReportEnable", {"lbTestReport", "lbTestReportEnable"}});
    report.rows.push_back({"edTestReportCID", {"lbTestReport", "lbTestReportCID"}});
    for (int box = 1; box <= 2; ++box)
        report.rows.push_back({"cbTestReportMS" + num(box),
                               {"lbTestReport", "lbTestReportMS", "lbTestReportPair" + num(box)}});
    report.rows.push_back(
        {"udTestReportFreq", {"lbTestReport", "lbTestReportFreq", "lbTestReportFreq1"}});
    // The report time field takes three caption keys and is printed in ReportTime form.
    report.rows.push_back({"edTestrepminvalue",
                           {"lbTestReport", "lbTestReportHour", "lbTestReportHour1"},
                           SheetForm::ReportTime});
    groups.push_back(report);
    return groups;
}

} // namespace

const std::vector<SheetGroup>& sheetGroups()
{
    // A function-local static is built on the first call only, and the returned reference stays
    // valid for the life of the program.
    static const std::vector<SheetGroup> groups = build();
    return groups;
}

std::string fixedCaption(const std::string& key)
{
    // The lambda runs once, filling the map that every later call shares.
    static const std::map<std::string, std::string> fixed = [] {
        std::map<std::string, std::string> m;
        for (const char* sim : {"1", "2"}) {
            m[std::string("lbSIM") + sim + "Apn"] = "APN:";
            m[std::string("lbSIM") + sim + "PIN"] = "PIN:";
            m[std::string("lbSIM") + sim + "Port1"] = "Port";
            m[std::string("lbSIM") + sim + "Port2"] = "Port";
        }
        m["lbEOL"] = "EOL";
        for (int n = 1; n <= 6; ++n)
            m["lbInput" + num(n)] = "IN" + num(n);
        for (int n = 1; n <= 4; ++n) {
            // Pair labels read the same for input and test report boxes, for example "lbInPair2"
            // becomes "2AB".
            m["lbInPair" + num(n)] = num(n) + "AB";
            m["lbTestReportPair" + num(n)] = num(n) + "AB";
        }
        return m;
    }();
    const auto it = fixed.find(key);
    // Any key not in the map gives an empty string.
    return it == fixed.end() ? std::string() : it->second;
}
