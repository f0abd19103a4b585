#pragma once
// The device configuration as data: the text of every settings property, by key, in table
// order, each belonging to a field of the schema. What a read-all brings, a settings file
// holds and a write-all sends can each be said as an image, and whether a field can take a
// text is judged by the field's kind, without a widget.

#include "SettingsSchema.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <optional>
#include <string_view>

class SettingsImage
{
public:
    // Every property with its field's design text, as the window starts.
    SettingsImage();

    static qsizetype size();
    static QByteArray key(qsizetype index);
    static QByteArray field(qsizetype index);     // the field the key belongs to
    static qsizetype indexOf(QByteArrayView key); // -1 when no settings property has it

    const QByteArray& text(qsizetype index) const { return m_texts.at(index); }
    std::optional<QByteArray> text(QByteArrayView key) const;
    bool setText(QByteArrayView key, const QByteArray& text); // false for an unknown key

    // A field bound to several keys shows the text of its last key.
    std::optional<QByteArray> fieldText(std::string_view field) const;
    // Gives every key of the field the text, as writing the field sends it to all of them.
    bool setFieldText(std::string_view field, const QByteArray& text);

    // Every key with its text, in table order: what a write-all sends.
    QList<QPair<QByteArray, QByteArray>> texts() const;

    bool operator==(const SettingsImage&) const = default;

private:
    QByteArrayList m_texts;
};

// What a field of this kind shows once it is given `text`: a text or a number as it is, a
// flag's "0" or "1", a choice's item as the list spells it; nothing when a choice has no such
// item (the list then keeps what it showed).
std::optional<QByteArray> takenText(const FieldKind& kind, const QByteArray& text);

// Whether a field of this kind holds `text` as it was given; one that does not would show,
// write and save something else.
bool fieldTakes(const FieldKind& kind, const QByteArray& text);
