#pragma once
// What the demo device holds and says, so that a first look at the program shows a configured
// communicator rather than an empty page: a plausible configuration over the design values,
// and a few event lines told on each new attachment.

#include <string>
#include <vector>

struct SimDemoSetting
{
    std::string key; // a settings key of the schema
    std::string value;
};

struct SimDemoEvent
{
    const char* tag; // as on the event channel: SIM_A, SIM_B, s_1A/3A, ...
    const char* text;
};

const std::vector<SimDemoSetting>& simDemoSettings();
const std::vector<SimDemoEvent>& simDemoEvents();
