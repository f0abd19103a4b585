/*
 * Builds key-to-widget tables from the settings and status schemas by finding each binding's field
 * by object name under a root widget. It also turns a table into a StatusStream::Apply callback
 * that routes each status record to its bound field.
 */
#include "ControlDesc.h"

#include "FieldCodec.h"
#include "SettingsSchema.h"

#include <QDebug>
#include <QWidget>

void ControlDescList::append(const QByteArray& key, QWidget* control)
{
    m_entries.push_back(ControlDesc{key, control});
}

const ControlDesc* ControlDescList::Find(const QByteArray& key) const
{
    // Linear search where the first match wins, so for a key bound twice only the first field
    // receives values.
    for (const ControlDesc& entry : m_entries) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

namespace {
ControlDescList buildDescs(QWidget* root, const std::vector<SchemaBinding>& schema)
{
    ControlDescList list;
    for (const SchemaBinding& binding : schema) {
        const QString name = QString::fromStdString(binding.field);
        QWidget* field = root ? root->findChild<QWidget*>(name) : nullptr;
        if (!field)
            qWarning("No field %s for the key %s", qPrintable(name), binding.key.c_str());
        // The entry is appended even when no field was found, so the table keeps the schema's
        // count and order.
        list.append(QByteArray::fromStdString(binding.key), field);
    }
    return list;
}
} // namespace

ControlDescList buildSettingsDescs(QWidget* root)
{
    return buildDescs(root, settingsSchema());
}

ControlDescList buildStatusDescs(QWidget* root)
{
    return buildDescs(root, statusSchema());
}

StatusStream::Apply applyStatusTo(const ControlDescList& statusDescs)
{
    // The list is captured by reference, so it must outlive the returned callback.
    return [&statusDescs](const QByteArray& key, const QByteArray& value) {
        if (const ControlDesc* desc = statusDescs.Find(key))
            SetControlValue(desc->control, value);
    };
}
