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

// Fields bound to several keys, in the table order of their first key. A plan gives their keys
// different texts, and a field can show only one (its last key's): a read-all names them all.
QStringList fieldsOnSeveralKeys();
// What a read-all of `plan` says when nothing else goes wrong: how many fields could not take
// the device's text, and the first of them.
QString planReadMessage(const GuiRig& rig, const ValuePlan& plan);
QStringList messageTexts(const GuiRig& rig);
QByteArray storeValue(const SimDevice& sim, const std::string& key);
