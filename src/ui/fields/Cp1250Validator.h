#pragma once
// The check every edit of text for the device runs on what the installer types.

#include <QValidator>

class QLineEdit;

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
