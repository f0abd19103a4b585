#pragma once
// The device configuration's schema as plain data: every property key in read/write order
// with the component name of the field that holds it, the status keys with their fields, and
// the design-time text of every settings field. The window's binding lists, the settings file
// and the simulated device all take their keys from here.

#include <string>
#include <string_view>
#include <vector>

struct SchemaBinding {
    std::string key;   // property key exactly as sent, e.g. "CALL:ROUTE1.IP"
    std::string field; // component name of the bound field, e.g. "edSIM1IP1"
};

// The 252 settings bindings in table order (over 120 distinct fields).
const std::vector<SchemaBinding>& settingsSchema();

// The 36 status bindings in table order.
const std::vector<SchemaBinding>& statusSchema();

// The distinct settings fields in the order in which they first occur in settingsSchema().
const std::vector<std::string>& settingsFields();

// The property text a settings field holds when the window is created ("" if unknown).
std::string designValue(std::string_view field);

// How a settings field takes a property text, as plain data: what the window's field does,
// said without a widget.
struct FieldKind
{
    enum class Type {
        Text,   // free text; the installer types at most typingLimit characters (0: no limit)
        Flag,   // "0" or "1"; any other text ticks it
        Choice, // one of items, matched whole in any letter case; another text is not taken
        Number, // a number the arrows keep within minimum..maximum; its text is free
    };
    Type type = Type::Text;
    int typingLimit = 0;
    std::vector<std::string> items;
    int minimum = 0;
    int maximum = 0;
    // Hidden: another control shows its value in another form (an output's mode, the test
    // report's time of day).
    bool derived = false;
};

// The kind of a settings field; a Text kind for a name that is none.
const FieldKind& fieldKind(std::string_view field);
