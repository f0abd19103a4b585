#pragma once
// The one place where property text (8-bit code page 1250, as the device and the settings
// file carry it) and field text (Unicode) are converted into each other.

#include <QByteArray>
#include <QString>
#include <QValidator>

class QLineEdit;

// Throws std::runtime_error when this Qt build has no "windows-1250" codec; call once at
// start-up so a broken installation fails loudly instead of corrupting texts.
void requireCp1250();

QString fromCp1250(const QByteArray& bytes);
QByteArray toCp1250(const QString& text);
bool fitsCp1250(const QString& text);
// Romanian comma-below letters (ș ț Ș Ț), which keyboards type, as the cedilla letters
// (ş ţ Ş Ţ) that code page 1250 holds and the device and every Windows-made file use.
QString withCedillas(QString text);

// Refuses input that code page 1250 cannot hold, and line breaks, which neither a property
// line nor a settings file entry can carry; so what is written is always what the field shows.
// Comma-below letters are taken as their cedilla twins.
class Cp1250Validator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;

    // Takes over the edit's length limit as a limit on typing only. Qt's maxLength would also
    // cut every text the program sets, and a value from the device or a file is kept whole:
    // typing cannot make a text longer than the limit, or longer than the text already shown.
    void limitTyping(QLineEdit* edit);

private:
    int m_typingLimit = -1; // none
    qsizetype m_shownLength = 0;
};
