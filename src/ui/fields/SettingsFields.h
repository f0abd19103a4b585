#pragma once
// A settings file and the window's fields: the fields filled from a file, and the texts a file
// gives them, for judging which ones they did not take.

#include "FieldCodec.h"
#include "SettingsFile.h"

class ControlDescList;

// Writes every bound field into `path`, as saveSettingsFile does for a page.
bool saveSettingsFields(const QString& path, const ControlDescList& descs,
                        QString* error = nullptr);

// Sets every bound field from its entry, or from "" when the entry is missing (a check box
// is then checked, a drop-down list keeps its selection). Does nothing for a read that failed.
void applySettingsFile(const SettingsFileRead& read, const ControlDescList& descs);

// Reads and, when the file is usable, applies it; the read, to tell what happened.
SettingsFileRead openSettingsFile(const QString& path, const ControlDescList& descs);

// The texts a usable file gives its fields, one per field that has an entry, in table order.
QList<FieldText> settingsFileTexts(const SettingsFileRead& read, const ControlDescList& descs);

// The page as the bound fields hold it: each field's text under each of its keys.
SettingsImage fieldsImage(const ControlDescList& descs);
