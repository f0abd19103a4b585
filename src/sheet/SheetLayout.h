#pragma once
// What the sheet prints of the settings page, as data: one table per group box of the page,
// in the page's order, titled with the box's own heading; one row per settings field, its
// caption made of the page's labels that head the field's row and column, and the form in
// which the page shows its text. A test holds this against the window's design.

#include <string>
#include <vector>

enum class SheetForm {
    AsKind,     // as the field's kind shows it: text, ticked / not ticked, a drop-down's item
    Secret,     // set / not set, unless secrets are asked for
    Volts,      // millivolts shown as volts
    OutputMode, // an output's mode number shown as its drop-down item
    ReportTime, // minutes after midnight shown as hh:mm, as the two spins settle them
};

struct SheetRow
{
    std::string field;                 // the settings field (schema name)
    std::vector<std::string> captions; // label keys, row heading first
    SheetForm form = SheetForm::AsKind;
};

struct SheetGroup
{
    std::string box;   // the group box of the page
    std::string title; // the key of its heading
    std::vector<SheetRow> rows;
};

const std::vector<SheetGroup>& sheetGroups();

// The page's labels that the language tables do not hold: they read the same in every
// language, as the design has them. Empty for any other key.
std::string fixedCaption(const std::string& key);
