#pragma once
// The only conversion between property text (code page 1250 bytes) and a field's value.
// Kinds are recognised by exact class: QLabel, QLineEdit, SpinEdit, QCheckBox, QComboBox
// (not editable), QSlider (track bar) and QRadioButton; any other class, derived ones
// included, is left alone and reads as "".
//
// Notifications: an edit or spin edit emits textChanged only when its text really changes,
// a check box or radio button emits toggled only when its state really changes. Selecting
// a combo item here emits currentIndexChanged but never activated: the window connects its
// user-pick handlers to QComboBox::activated, so a programmatic selection runs none of them.
//
// Handler contract: change handlers run synchronously inside SetControlValue. They must not
// throw (an exception must never unwind through Qt's signal code); a handler that cannot
// convert a value stops early instead, and the field keeps the new text. SetControlValue
// still swallows any exception of its own conversion, so it never fails towards its caller.

#include <QByteArray>
#include <QList>

class QWidget;

void SetControlValue(QWidget* field, const QByteArray& text);
QByteArray GetControlValue(const QWidget* field);

// Whether the field, as it is now, holds the meaning of `text`. A drop-down list holds a text
// its selected item matches as SetControlValue matches; a check box or radio button holds only
// "0" or "1" in its state; a label, edit or spin edit holds its own text, or the same integer
// in another form (a handler may rewrite "060" as "60"); a track bar holds its position (the
// empty text as 0). A field that does not hold a text it was given shows something else, and
// would write or save that instead.
bool controlHolds(const QWidget* field, const QByteArray& text);

// A text given to a field: from the device for a property, or from a settings file entry.
struct FieldText
{
    QWidget* field = nullptr;
    QByteArray key; // the property; empty for a file entry
    QByteArray text;
};

// A given text that its field does not hold, and the property text the field holds instead.
struct UnheldText : FieldText
{
    QByteArray held;
};

// The given texts that their fields, as they are now, do not hold: the first of each field,
// in the order given. Call it once every text has been set, so that a field given several
// texts (one per property it shows) is judged by the one it ended with.
QList<UnheldText> unheldTexts(const QList<FieldText>& given);
