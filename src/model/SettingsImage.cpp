/*
 * Holds one text per settings property, in the order of settingsSchema(), each starting from its
 * field's design value. A key finds its index by a linear search of the schema. A field reaches
 * every index whose binding names it, so writing a field sets all of its keys, while reading gives
 * its last key. takenText and fieldTakes judge a text from a FieldKind alone.
 */
#include "SettingsImage.h"

#include "Cp1250.h"

#include <algorithm>

namespace {
const std::vector<SchemaBinding>& schema()
{
    return settingsSchema();
}
} // namespace

SettingsImage::SettingsImage()
{
    // Every key of a field starts with the same design text, so a field's keys agree until setText
    // changes one of them alone.
    m_texts.reserve(qsizetype(schema().size()));
    for (const SchemaBinding& b : schema())
        m_texts.append(QByteArray::fromStdString(designValue(b.field)));
}

qsizetype SettingsImage::size()
{
    return qsizetype(schema().size());
}

QByteArray SettingsImage::key(qsizetype index)
{
    return QByteArray::fromStdString(schema().at(size_t(index)).key);
}

QByteArray SettingsImage::field(qsizetype index)
{
    return QByteArray::fromStdString(schema().at(size_t(index)).field);
}

qsizetype SettingsImage::indexOf(QByteArrayView key)
{
    const auto& table = schema();
    // The first binding with this key wins, and the whole table is searched on each call.
    const auto it = std::find_if(table.begin(), table.end(), [key](const SchemaBinding& b) {
        return QByteArrayView(b.key.data(), qsizetype(b.key.size())) == key;
    });
    return it == table.end() ? -1 : qsizetype(it - table.begin());
}

std::optional<QByteArray> SettingsImage::text(QByteArrayView key) const
{
    const qsizetype at = indexOf(key);
    if (at < 0)
        return std::nullopt;
    return m_texts.at(at);
}

bool SettingsImage::setText(QByteArrayView key, const QByteArray& text)
{
    const qsizetype at = indexOf(key);
    if (at < 0)
        return false;
    m_texts[at] = text;
    return true;
}

std::optional<QByteArray> SettingsImage::fieldText(std::string_view field) const
{
    for (qsizetype i = size() - 1; i >= 0; --i)
        if (schema()[size_t(i)].field == field)
            return m_texts.at(i);
    return std::nullopt;
}

bool SettingsImage::setFieldText(std::string_view field, const QByteArray& text)
{
    bool found = false;
    for (qsizetype i = 0; i < size(); ++i)
        if (schema()[size_t(i)].field == field) {
            m_texts[i] = text;
            found = true;
        }
    return found;
}

QList<QPair<QByteArray, QByteArray>> SettingsImage::texts() const
{
    QList<QPair<QByteArray, QByteArray>> out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append({key(i), m_texts.at(i)});
    return out;
}

std::optional<QByteArray> takenText(const FieldKind& kind, const QByteArray& text)
{
    switch (kind.type) {
    case FieldKind::Type::Flag:
        // Anything other than exactly "0" ticks the flag: "", "2" and "yes" all become "1".
        return text == "0" ? QByteArrayLiteral("0") : QByteArrayLiteral("1");
    case FieldKind::Type::Choice: {
        // Whole, in any letter case, as a drop-down list finds its item.
        const QString given = fromCp1250(text);
        for (const std::string& item : kind.items) {
            const QString spelled = QString::fromStdString(item);
            if (given.compare(spelled, Qt::CaseInsensitive) == 0)
                return toCp1250(spelled);
        }
        return std::nullopt;
    }
    case FieldKind::Type::Text:
    case FieldKind::Type::Number:
        break;
    }
    // Text and number fields keep the text as given; a number's range is not checked here.
    return text;
}

bool fieldTakes(const FieldKind& kind, const QByteArray& text)
{
    // A flag holds only an exact "0" or "1", because takenText turns everything else into "1". A
    // choice needs only a matching item, so a spelling in another case still counts.
    if (kind.type == FieldKind::Type::Flag)
        return text == "0" || text == "1";
    return takenText(kind, text).has_value();
}
