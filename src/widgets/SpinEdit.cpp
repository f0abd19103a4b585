/*
 * A spin box over a free line edit: the text stays as typed, of any length, and is read as an
 * integer only when stepping or when a value is asked for. validate and fixup accept everything,
 * so the minimum and maximum bound only steps and setValue, not what is typed or set as text.
 */
#include "SpinEdit.h"

#include <QLineEdit>

#include <algorithm>
#include <limits>

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    lineEdit()->setMaxLength(std::numeric_limits<int>::max()); // the text is free, of any length
    // A fresh field shows its minimum as text.
    lineEdit()->setText(QString::number(m_minimum));
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::textChanged);
}

void SpinEdit::setMinimum(int minimum)
{
    m_minimum = minimum;
    // Raising the minimum above the maximum pulls the maximum up with it; setRange sets the
    // minimum first, so setRange(10, 5) ends with both limits at 5.
    m_maximum = std::max(m_maximum, m_minimum);
}

void SpinEdit::setMaximum(int maximum)
{
    m_maximum = maximum;
    m_minimum = std::min(m_minimum, m_maximum);
}

void SpinEdit::setRange(int minimum, int maximum)
{
    setMinimum(minimum);
    setMaximum(maximum);
}

int SpinEdit::clamp(int v) const { return std::clamp(v, m_minimum, m_maximum); }

int SpinEdit::value(bool* ok) const
{
    bool isInt = false;
    const int v = text().trimmed().toInt(&isInt);
    if (ok)
        *ok = isInt;
    // A text that is no integer after trimming gives the minimum, with *ok false; " 42 " gives 42.
    return isInt ? v : m_minimum;
}

void SpinEdit::setValue(int value) { setText(QString::number(clamp(value))); }

QString SpinEdit::text() const { return lineEdit()->text(); }

void SpinEdit::setText(const QString& text)
{
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

void SpinEdit::stepBy(int steps)
{
    // A text that is no integer steps from the lower limit, as a fresh field would.
    const long long next = static_cast<long long>(value()) + static_cast<long long>(steps) * m_singleStep;
    setValue(static_cast<int>(std::clamp<long long>(next, m_minimum, m_maximum)));
    // The whole text is selected after each step.
    selectAll();
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    bool ok = false;
    const int v = value(&ok);
    // A text that is no integer offers both directions, since a step then starts from the minimum.
    if (!ok)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (v < m_maximum)
        e |= StepUpEnabled;
    if (v > m_minimum)
        e |= StepDownEnabled;
    return e;
}

// Every text is accepted, so the base class never rejects or corrects what is typed.
QValidator::State SpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

void SpinEdit::fixup(QString&) const {}
