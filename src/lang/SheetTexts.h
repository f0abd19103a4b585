#pragma once
// The texts of the handover sheet, in the three languages: the sheet's own words (site and
// device blocks, column heads, markers, the footer). Captions of the settings page come from
// the language tables themselves, so that the sheet says what the page says.

#include "LangTables.h"

#include <QString>

extern const LangEntry SheetTextsEn[];
extern const LangEntry SheetTextsHu[];
extern const LangEntry SheetTextsRo[];
extern const int SheetTextsEnCount;
extern const int SheetTextsHuCount;
extern const int SheetTextsRoCount;

LangTable sheetTextsFor(std::string_view code); // "hu", "ro", English for anything else

// The sheet's text of `key` in the language `code` (normalised as tableText does); an empty
// text when there is none.
QString sheetText(const QString& code, const char* key);
