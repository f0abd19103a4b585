/*
 * Holds the handover sheet's words in English, Hungarian and Romanian as constant key/text tables,
 * each with a row count, and looks a text up by language code and key. sheetText normalises the
 * code, gets the table from sheetTextsFor and scans it row by row for the key. A key missing from
 * the chosen table gives an empty text; it never falls back to another language.
 */
#include "SheetTexts.h"

#include <iterator>

// The same keys in the same order in every table.

const LangEntry SheetTextsEn[] = {
    {"txtSheetTitle", "Handover sheet"},
    {"txtSheetSite", "Site"},
    {"txtSheetCompany", "Company"},
    {"txtSheetSiteName", "Site name"},
    {"txtSheetReference", "Reference"},
    {"txtSheetAddress", "Address"},
    {"txtSheetEngineer", "Engineer"},
    {"txtSheetNotes", "Notes"},
    {"txtSheetSignEngineer", "Engineer's signature"},
    {"txtSheetSignCustomer", "Customer's signature"},
    {"txtSheetDevice", "Device"},
    {"txtSheetNoDevice", "No device was attached: the settings come from the file %1."},
    {"txtSheetReadTime", "Read at"},
    {"txtSheetSupply", "Supply voltage"},
    {"txtSheetFingerprint", "Fingerprint"},
    {"txtSheetDate", "Date"},
    {"txtSheetProgram", "Program"},
    {"txtSheetIntended", "Intended program"},
    {"txtSheetCaption", "Setting"},
    {"txtSheetValue", "Value"},
    {"txtSheetMarker", "Differs from"},
    {"txtSheetDefault", "default"},
    {"txtSheetIntendedMark", "intended"},
    {"txtSheetTicked", "ticked"},
    {"txtSheetNotTicked", "not ticked"},
    {"txtSheetSet", "set"},
    {"txtSheetNotSet", "not set"},
    {"txtSheetBattery", "Battery"},
    {"txtSheetPage", "page %1 of %2"},
    {"txtSheetAttached", "The settings file %1 is attached to this PDF."},
    {"btnPrintSheet", "&Print..."},
    {"btnSheetPdf", "Save as P&DF..."},
    {"txtSheetSiteTitle", "Handover sheet: the site"},
    {"txtSheetPdfSaved", "The sheet was saved as %1."},
    {"txtSheetPdfFailed", "The sheet could not be saved: %1"},
};

// %1 and %2 mark where values go, and each translation keeps the English row's placeholders even
// when the order of words differs, as in "%1. oldal / %2".
const LangEntry SheetTextsHu[] = {
    {"txtSheetTitle", "Átadási lap"},
    {"txtSheetSite", "Helyszín"},
    {"txtSheetCompany", "Cég"},
    {"txtSheetSiteName", "Helyszín neve"},
    {"txtSheetReference", "Hivatkozási szám"},
    {"txtSheetAddress", "Cím"},
    {"txtSheetEngineer", "Szerelő"},
    {"txtSheetNotes", "Megjegyzések"},
    {"txtSheetSignEngineer", "A szerelő aláírása"},
    {"txtSheetSignCustomer", "Az ügyfél aláírása"},
    {"txtSheetDevice", "Eszköz"},
    {"txtSheetNoDevice",
     "Nem volt eszköz csatlakoztatva: a beállítások a(z) %1 fájlból származnak."},
    {"txtSheetReadTime", "Kiolvasás ideje"},
    {"txtSheetSupply", "Tápfeszültség"},
    {"txtSheetFingerprint", "Ujjlenyomat"},
    {"txtSheetDate", "Dátum"},
    {"txtSheetProgram", "Program"},
    {"txtSheetIntended", "Tervezett beállítás"},
    {"txtSheetCaption", "Beállítás"},
    {"txtSheetValue", "Érték"},
    {"txtSheetMarker", "Eltér ettől"},
    {"txtSheetDefault", "alapérték"},
    {"txtSheetIntendedMark", "tervezett"},
    {"txtSheetTicked", "bejelölve"},
    {"txtSheetNotTicked", "nincs bejelölve"},
    {"txtSheetSet", "megadva"},
    {"txtSheetNotSet", "nincs megadva"},
    {"txtSheetBattery", "Akkumulátor"},
    {"txtSheetPage", "%1. oldal / %2"},
    {"txtSheetAttached", "A(z) %1 beállításfájl a PDF melléklete."},
    {"btnPrintSheet", "&Nyomtatás..."},
    {"btnSheetPdf", "Mentés P&DF-ként..."},
    {"txtSheetSiteTitle", "Átadási lap: a helyszín"},
    {"txtSheetPdfSaved", "Az átadási lap mentve: %1."},
    {"txtSheetPdfFailed", "Az átadási lap nem menthető: %1"},
};

// The & in the button texts marks the accelerator letter in Qt, so each language places it on a
// letter of its own word, such as T in Tipărire.
const LangEntry SheetTextsRo[] = {
    {"txtSheetTitle", "Fişă de predare"},
    {"txtSheetSite", "Obiectiv"},
    {"txtSheetCompany", "Firmă"},
    {"txtSheetSiteName", "Numele obiectivului"},
    {"txtSheetReference", "Referinţă"},
    {"txtSheetAddress", "Adresă"},
    {"txtSheetEngineer", "Instalator"},
    {"txtSheetNotes", "Observaţii"},
    {"txtSheetSignEngineer", "Semnătura instalatorului"},
    {"txtSheetSignCustomer", "Semnătura clientului"},
    {"txtSheetDevice", "Dispozitiv"},
    {"txtSheetNoDevice", "Niciun dispozitiv nu era conectat: setările provin din fişierul %1."},
    {"txtSheetReadTime", "Citit la"},
    {"txtSheetSupply", "Tensiune alimentare"},
    {"txtSheetFingerprint", "Amprentă"},
    {"txtSheetDate", "Data"},
    {"txtSheetProgram", "Program"},
    {"txtSheetIntended", "Programare prevăzută"},
    {"txtSheetCaption", "Setare"},
    {"txtSheetValue", "Valoare"},
    {"txtSheetMarker", "Diferă de"},
    {"txtSheetDefault", "implicit"},
    {"txtSheetIntendedMark", "prevăzut"},
    {"txtSheetTicked", "bifat"},
    {"txtSheetNotTicked", "nebifat"},
    {"txtSheetSet", "setat"},
    {"txtSheetNotSet", "nesetat"},
    {"txtSheetBattery", "Baterie"},
    {"txtSheetPage", "pagina %1 din %2"},
    {"txtSheetAttached", "Fişierul de setări %1 este ataşat acestui PDF."},
    {"btnPrintSheet", "&Tipărire..."},
    {"btnSheetPdf", "Salvare ca P&DF..."},
    {"txtSheetSiteTitle", "Fişă de predare: obiectivul"},
    {"txtSheetPdfSaved", "Fişa a fost salvată ca %1."},
    {"txtSheetPdfFailed", "Fişa nu a putut fi salvată: %1"},
};

// Counts come from the array lengths at compile time, so adding or removing a row keeps each count
// right; the English table has 35 rows.
const int SheetTextsEnCount = int(std::size(SheetTextsEn));
const int SheetTextsHuCount = int(std::size(SheetTextsHu));
const int SheetTextsRoCount = int(std::size(SheetTextsRo));

// An exact, case-sensitive match: callers must pass a lower-case code, so "HU" or an empty code
// gets English here.
LangTable sheetTextsFor(std::string_view code)
{
    if (code == "hu")
        return {SheetTextsHu, SheetTextsHuCount};
    if (code == "ro")
        return {SheetTextsRo, SheetTextsRoCount};
    return {SheetTextsEn, SheetTextsEnCount};
}

QString sheetText(const QString& code, const char* key)
{
    // Empty means Hungarian and any letter case is accepted, matching tableText: "" gives "hu",
    // "Ro" gives "ro", and "de" goes on to the English table.
    const QString normalised = code.isEmpty() ? QStringLiteral("hu") : code.toLower();
    // The view binds to a temporary std::string that lives only for this statement, which is
    // enough because the returned table points into the static arrays.
    const LangTable table = sheetTextsFor(normalised.toStdString());
    // A linear scan in which the first row with an equal key wins; qstrcmp compares the two C
    // strings byte by byte.
    for (int i = 0; i < table.count; ++i)
        if (qstrcmp(table.rows[i].key, key) == 0)
            return QString::fromUtf8(table.rows[i].text);
    // An unknown key gives an empty string, not the key itself, so a caller can tell the two
    // apart.
    return QString();
}
