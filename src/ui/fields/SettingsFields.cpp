/*
 * Moves values between a ControlDescList and a settings file. fieldsImage copies the bound fields
 * into a SettingsImage under each binding key, and applySettingsFile writes file entries back into
 * the fields. settingsFileTexts lists what the file gave each field, for passing to unheldTexts
 * once the file has been applied.
 */
#include "SettingsFields.h"

#include "ControlDesc.h"
#include "SettingsImage.h"

#include <QWidget>

#include <algorithm>

namespace {
QByteArray entryName(const QWidget* field)
{
    // File entries are named by the field's object name in Latin-1, not by the property key.
    return field->objectName().toLatin1();
}
} // namespace

SettingsImage fieldsImage(const ControlDescList& descs)
{
    SettingsImage page;
    // A field bound to several keys is written under each of them; a missing field is skipped.
    for (int i = 0; i < descs.count(); ++i)
        if (const QWidget* field = descs.at(i).control)
            page.setText(descs.at(i).key, GetControlValue(field));
    return page;
}

bool saveSettingsFields(const QString& path, const ControlDescList& descs, QString* error)
{
    return saveSettingsFile(path, fieldsImage(descs), error);
}

void applySettingsFile(const SettingsFileRead& read, const ControlDescList& descs)
{
    if (!read.ok())
        return;
    for (int i = 0; i < descs.count(); ++i) {
        // A field with several bindings is set once per binding, each time with the same entry.
        QWidget* field = descs.at(i).control;
        if (field)
            SetControlValue(field, read.entry(entryName(field)));
    }
}

SettingsFileRead openSettingsFile(const QString& path, const ControlDescList& descs)
{
    SettingsFileRead read = readSettingsFile(path);
    applySettingsFile(read, descs);
    return read;
}

QList<FieldText> settingsFileTexts(const SettingsFileRead& read, const ControlDescList& descs)
{
    QList<FieldText> texts;
    if (!read.ok())
        return texts;
    for (int i = 0; i < descs.count(); ++i) {
        QWidget* field = descs.at(i).control;
        // Only a field's first binding produces a text, so each field is listed at most once.
        const bool listed = std::any_of(texts.cbegin(), texts.cend(),
                                        [field](const FieldText& t) { return t.field == field; });
        // A field the read reports as missing is skipped, so the empty text applySettingsFile gave
        // it is never judged as unheld.
        if (!field || listed || read.missingFields.contains(field->objectName()))
            continue;
        texts.append({field, {}, read.entry(entryName(field))});
    }
    return texts;
}
