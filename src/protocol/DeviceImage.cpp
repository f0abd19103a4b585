#include "DeviceImage.h"

#include "ControlDesc.h"
#include "FieldCodec.h"
#include "ReadWriteRun.h"

void DeviceImage::forget()
{
    m_values.clear();
    m_known = false;
}

void DeviceImage::takeReplies(const QByteArrayList& replies)
{
    m_values.clear();
    for (const QByteArray& reply : replies) {
        const ReadReply split = splitReadReply(reply);
        if (split.kind == ReadReply::KeyValue)
            m_values.insert(split.key, split.value);
    }
    m_known = true;
}

void DeviceImage::setAnswered(const QByteArray& key, const QByteArray& value)
{
    if (m_known)
        m_values.insert(key, value);
}

QList<int> DeviceImage::differingBindings(const ControlDescList& descs) const
{
    QList<int> differing;
    if (!m_known)
        return differing;
    for (int i = 0; i < descs.count(); ++i) {
        const ControlDesc& desc = descs.at(i);
        const auto held = m_values.constFind(desc.key);
        if (desc.control && held != m_values.cend() && GetControlValue(desc.control) != *held)
            differing.append(i);
    }
    return differing;
}

QList<FieldDifference> DeviceImage::differingFields(const ControlDescList& descs) const
{
    QList<FieldDifference> fields;
    for (const int i : differingBindings(descs)) {
        const ControlDesc& desc = descs.at(i);
        auto same = std::find_if(fields.begin(), fields.end(),
                                 [&](const FieldDifference& f) { return f.field == desc.control; });
        if (same != fields.end()) {
            same->keys.append(desc.key);
            continue;
        }
        fields.append(
            {desc.control, {desc.key}, m_values.value(desc.key), GetControlValue(desc.control)});
    }
    return fields;
}
