#pragma once
// Comma-separated values as RFC 4180 has them: records end in CR LF (a lone LF is taken as
// well), fields are separated by commas, and a field in double quotes may hold commas, line
// breaks and quotes (written twice). The text is UTF-8, with or without a byte-order mark.
// Tables that people edit in a spreadsheet (the sites of pragant-cli provision) and the
// reports the program writes go through it both ways.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

struct CsvTable
{
    QList<QStringList> records; // in file order; an empty line is a record of one empty field
    QList<qsizetype> lines;     // the line each record starts on, 1-based
    QString error;              // why the text is no CSV; empty when it was read whole
    qsizetype errorLine = 0;    // the line where that was found, 1-based

    bool ok() const { return error.isEmpty(); }
};

// Reads the whole text. A quote inside an unquoted field, text between a closing quote and the
// next comma or line end, a quoted field that never ends and bytes that are no UTF-8 make it
// no CSV: the records before the error are kept.
CsvTable parseCsv(QByteArrayView text);

// One field as RFC 4180 writes it: in quotes when it holds a comma, a quote, CR or LF (or
// starts or ends with a blank, which spreadsheets would drop, or starts with U+FEFF, which
// would pass for a byte-order mark), else as it is.
QString csvField(const QString& value);
// One record, without its line end.
QString csvRecord(const QStringList& fields);
// The whole text: the records with CR LF after each, as UTF-8 without a byte-order mark.
QByteArray csvText(const QList<QStringList>& records);
