/*
 * Converts property bytes in code page 1250 to and from the state of a fixed set of widget
 * classes, choosing the kind by the field's exact meta-object. SetControlValue writes through
 * setValue, GetControlValue reads the field back, and controlHolds compares a field's current
 * state with a given text by the per-kind rules of the holds helpers. unheldTexts runs
 * controlHolds over a batch and keeps the first failure of each field together with what that
 * field holds instead.
 */
#include "FieldCodec.h"

#include "Cp1250.h"
#include "SettingsPage.h"
#include "SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>

namespace {

// Comparing meta-object pointers rather than using qobject_cast means a subclass of a kind is not
// matched, so such a field falls through every branch.
template <class Kind> Kind* exactly(QWidget* field)
{
    return field->metaObject() == &Kind::staticMetaObject ? static_cast<Kind*>(field) : nullptr;
}

template <class Kind> const Kind* exactly(const QWidget* field)
{
    return field->metaObject() == &Kind::staticMetaObject ? static_cast<const Kind*>(field)
                                                          : nullptr;
}

// These are the same two texts the device uses for a state; holdsState relies on them being
// exactly "0" and "1".
QByteArray checkedText(bool checked)
{
    return checked ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

void setRadio(QRadioButton* radio, bool checked)
{
    // An exclusive radio button refuses to be unchecked by the program; the device may
    // still say "0", so exclusivity is lifted for the one set.
    const bool exclusive = radio->autoExclusive();
    if (!checked && exclusive)
        radio->setAutoExclusive(false);
    // Exclusivity is restored right after the set, whatever state was set.
    radio->setChecked(checked);
    radio->setAutoExclusive(exclusive);
}

// The text whole: a length limit or a validator governs typing, never what the program sets.
void setEditText(QLineEdit* edit, const QString& text)
{
    // The limit is only ever raised, so setText cannot cut the text; the raised limit stays in
    // place afterwards.
    if (edit->maxLength() < text.size())
        edit->setMaxLength(text.size());
    // Held in a QPointer, so if a handler run by setText deletes the validator, null is put back
    // instead of a dangling pointer.
    const QPointer<const QValidator> typing = edit->validator();
    edit->setValidator(nullptr);
    edit->setText(text);
    edit->setValidator(typing);
}

void setValue(QWidget* field, const QByteArray& text)
{
    if (auto* label = exactly<QLabel>(field)) {
        const QString shown = fromCp1250(text);
        // Device text is never markup: a text starting with a tag is shown as it came.
        label->setTextFormat(Qt::PlainText);
        if (label->text() != shown)
            label->setText(shown);
    } else if (auto* edit = exactly<QLineEdit>(field)) {
        setEditText(edit, fromCp1250(text));
    } else if (auto* spin = exactly<SpinEdit>(field)) {
        spin->setText(fromCp1250(text));
    } else if (auto* check = exactly<QCheckBox>(field)) {
        // Any text but exactly "0" checks the box, including the empty text; a missing settings
        // entry therefore checks it.
        check->setChecked(text != "0");
    } else if (auto* combo = exactly<QComboBox>(field)) {
        // MatchFixedString without MatchCaseSensitive: whole string, any letter case.
        const int index = combo->findText(fromCp1250(text), Qt::MatchFixedString);
        // A text with no matching item leaves the current selection as it was.
        if (index >= 0)
            combo->setCurrentIndex(index);
    } else if (auto* slider = exactly<QSlider>(field)) {
        // The empty text means position 0; a text that is no integer, such as "abc", leaves the
        // slider where it was.
        if (text.isEmpty()) {
            slider->setValue(0);
        } else {
            bool ok = false;
            const int position = text.toInt(&ok);
            if (ok)
                slider->setValue(position);
        }
    } else if (auto* radio = exactly<QRadioButton>(field)) {
        setRadio(radio, text != "0");
    }
}

bool holdsState(bool checked, const QByteArray& text)
{
    // For a checked field, "1" holds and "0" does not; "" and "2" never hold, although setValue
    // checks the box for either.
    return (text == "0" || text == "1") && text == checkedText(checked);
}

bool holdsItem(const QComboBox* combo, const QByteArray& text)
{
    // With no selection nothing holds; findText returns the first matching item, so when two items
    // match regardless of case, only the first can be held.
    return combo->currentIndex() >= 0 &&
           combo->findText(fromCp1250(text), Qt::MatchFixedString) == combo->currentIndex();
}

bool holdsPosition(const QSlider* slider, const QByteArray& text)
{
    // Mirrors setValue: the empty text holds exactly when the slider is at 0.
    if (text.isEmpty())
        return slider->value() == 0;
    bool ok = false;
    const int position = text.toInt(&ok);
    return ok && position == slider->value();
}

} // namespace

void SetControlValue(QWidget* field, const QByteArray& text)
{
    if (!field)
        return;
    try {
        setValue(field, text);
    } catch (...) {
        // A value the field cannot take leaves it as it was; nothing is reported.
    }
}

QByteArray GetControlValue(const QWidget* field)
{
    if (!field)
        return {};
    if (auto* label = exactly<QLabel>(field))
        return toCp1250(label->text());
    if (auto* edit = exactly<QLineEdit>(field))
        return toCp1250(edit->text());
    if (auto* spin = exactly<SpinEdit>(field))
        return toCp1250(spin->text());
    if (auto* check = exactly<QCheckBox>(field))
        return checkedText(check->isChecked());
    if (auto* combo = exactly<QComboBox>(field))
        return combo->currentIndex() < 0 ? QByteArray() : toCp1250(combo->currentText());
    if (auto* slider = exactly<QSlider>(field))
        return QByteArray::number(slider->value());
    if (auto* radio = exactly<QRadioButton>(field))
        return checkedText(radio->isChecked());
    return {};
}

bool controlHolds(const QWidget* field, const QByteArray& text)
{
    // A missing field holds only the empty text, matching the empty value GetControlValue gives
    // for it.
    if (!field)
        return text.isEmpty();
    if (auto* check = exactly<QCheckBox>(field))
        return holdsState(check->isChecked(), text);
    if (auto* radio = exactly<QRadioButton>(field))
        return holdsState(radio->isChecked(), text);
    if (auto* combo = exactly<QComboBox>(field))
        return holdsItem(combo, text);
    if (auto* slider = exactly<QSlider>(field))
        return holdsPosition(slider, text);
    // The text kinds compare through sameFieldText, so the "060" and "60" case from the header
    // counts as held.
    if (exactly<QLabel>(field) || exactly<QLineEdit>(field) || exactly<SpinEdit>(field))
        return sameFieldText(GetControlValue(field), text);
    return GetControlValue(field) == text; // a kind the codecs leave alone holds only ""
}

QList<UnheldText> unheldTexts(const QList<FieldText>& given)
{
    QList<UnheldText> unheld;
    for (const FieldText& g : given) {
        if (controlHolds(g.field, g.text))
            continue;
        // A field already reported is skipped, so a field given several texts appears once, with
        // its first unheld text.
        const bool named = std::any_of(unheld.cbegin(), unheld.cend(),
                                       [&g](const UnheldText& u) { return u.field == g.field; });
        // The held text is read now, so it is what the field would write or save.
        if (!named)
            unheld.append({g, GetControlValue(g.field)});
    }
    return unheld;
}
