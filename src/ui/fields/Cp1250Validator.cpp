#include "Cp1250Validator.h"

#include "Cp1250.h"

#include <QLineEdit>

#include <limits>

QValidator::State Cp1250Validator::validate(QString& input, int&) const
{
    input = withCedillas(input);
    if (m_typingLimit >= 0 && input.size() > m_typingLimit && input.size() > m_shownLength)
        return Invalid;
    if (input.contains(QLatin1Char('\r')) || input.contains(QLatin1Char('\n')))
        return Invalid;
    return fitsCp1250(input) ? Acceptable : Invalid;
}

void Cp1250Validator::limitTyping(QLineEdit* edit)
{
    // Qt's default limit (32767) is no design limit, but it would cut a longer text all the same.
    constexpr int qtDefault = 32767;
    m_typingLimit = edit->maxLength() < qtDefault ? edit->maxLength() : -1;
    edit->setMaxLength(std::numeric_limits<int>::max());
    m_shownLength = edit->text().size();
    // A set text is validated before it is shown: the length to compare with is the one before.
    connect(edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_shownLength = text.size(); });
}
