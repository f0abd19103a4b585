/*
 * Converts between QString and windows-1250 through Qt's codec classes. requireCp1250 throws when
 * Qt lacks the codec. fitsCp1250 tells whether text survives the conversion. withCedillas replaces
 * Romanian comma-below letters with the cedilla forms that windows-1250 has.
 */
#include "Cp1250.h"

#include <QStringDecoder>
#include <QStringEncoder>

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
    // The comma-below letters have no windows-1250 code, while their cedilla twins do; replacing
    // them lets such text pass fitsCp1250.
    for (const auto& t : twins)
        text.replace(QChar(t.comma), QChar(t.cedilla));
    return text;
}
