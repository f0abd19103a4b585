#pragma once
// Settings values for whole-table runs: one valid value per key that differs from the design
// value (an earlier key of a field bound several times differs from its last key), put into
// the simulated device, and the texts the page holds.

#include "GuiRig.h"

#include <QByteArray>

#include <map>
#include <string>

struct ValuePlan {
    std::map<std::string, QByteArray> byKey;    // every settings key
    std::map<std::string, std::string> lastKey; // field -> its last key in table order
};

ValuePlan distinctValues(const GuiRig& rig);
void storeInDevice(SimDevice& sim, const ValuePlan& plan);
std::map<std::string, QByteArray> fieldTexts(const GuiRig& rig); // field -> GetControlValue
int indexOfKey(const std::string& key);
QByteArray storeValue(const SimDevice& sim, const std::string& key);
