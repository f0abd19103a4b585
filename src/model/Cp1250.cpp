#include "Cp1250.h"

#include <QLineEdit>
#include <QStringDecoder>
#include <QStringEncoder>

#include <limits>
#include <stdexcept>

namespace {
constexpr const char* codecName = "windows-1250";
}

void requireCp1250()
{
    if (!QStringEncoder(codecName).isValid() || !QStringDecoder(codecName).isValid())
        throw std::runtime_error("The text codec windows-1250 is not available in this Qt build");
}

QString fromCp1250(const QByteArray& bytes)
{
    QStringDecoder decoder(codecName);
    return decoder(bytes);
}

QByteArray toCp1250(const QString& text)
{
    QStringEncoder encoder(codecName);
    return encoder(text);
}

bool fitsCp1250(const QString& text)
{
    QStringEncoder encoder(codecName);
    const QByteArray bytes = encoder(text);
    // ICU substitutes what it cannot map; a round trip tells substitutes from real characters.
    return !encoder.hasError() && fromCp1250(bytes) == text;
}

QString withCedillas(QString text)
{
    static constexpr struct {
        char16_t comma;
        char16_t cedilla;
    } twins[] = {{u'\u0218', u'\u015E'}, {u'\u0219', u'\u015F'},  // Ș Ş, ș ş
                 {u'\u021A', u'\u0162'}, {u'\u021B', u'\u0163'}}; // Ț Ţ, ț ţ
    for (const auto& t : twins)
        text.replace(QChar(t.comma), QChar(t.cedilla));
    return text;
}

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
