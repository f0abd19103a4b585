/*
 * Turns UTF-8 bytes into records and line numbers, and turns records back into text that this
 * parser reads. parseCsv strips a leading byte-order mark and decodes the whole input first, so an
 * encoding error is found before any record is built. It then runs a four-state machine over the
 * characters. The writers nest: csvText joins csvRecord results, and csvRecord quotes each field
 * through csvField.
 */
#include "Csv.h"

#include <QStringDecoder>

namespace {

// The UTF-8 bytes of U+FEFF; it is skipped only at the very start, and anywhere else it stays in
// the field text.
constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

// Takes the table by value, so the records appended before the error stay in what is returned.
CsvTable failed(CsvTable table, const char* why, qsizetype line)
{
    table.error = QString::fromLatin1(why);
    table.errorLine = line;
    return table;
}

} // namespace

CsvTable parseCsv(QByteArrayView bytes)
{
    CsvTable table;
    if (bytes.startsWith(kByteOrderMark))
        bytes = bytes.sliced(kByteOrderMark.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        // The line of the first byte that is no UTF-8: decode line by line up to it.
        qsizetype line = 1;
        for (qsizetype start = 0; start < bytes.size();) {
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                end = bytes.size();
            QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            [[maybe_unused]] const QString part = check.decode(bytes.sliced(start, end - start));
            if (check.hasError())
                break;
            ++line;
            start = end + 1;
        }
        return failed(table, "a byte that is no UTF-8", line);
    }

    // QuoteInQuoted means a quote was just read inside quotes: a second quote makes it a literal
    // quote, and a comma or line end closes the field.
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
    State state = State::FieldStart;
    QStringList record;
    QString field;
    // line counts every LF, including those inside quoted fields; recordLine is the line the
    // current record began on, for the lines list and for an unclosed quote.
    qsizetype line = 1;
    qsizetype recordLine = 1;
    const auto endField = [&] {
        record.append(field);
        field.clear();
    };
    const auto endRecord = [&] {
        endField();
        table.records.append(record);
        table.lines.append(recordLine);
        record.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A CR is a line end only when an LF follows; a lone CR outside quotes becomes field text.
        const bool lineEnd = c == u'\n' || (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n');
        switch (state) {
        case State::Quoted:
            if (c == u'"') {
                state = State::QuoteInQuoted;
            } else {
                field.append(c);
                if (c == u'\n')
                    ++line;
            }
            continue;
        case State::QuoteInQuoted:
            if (c == u'"') { // a quote written twice
                field.append(c);
                state = State::Quoted;
                continue;
            }
            // For "ab"c, the c after the closing quote fails here.
            if (c != u',' && !lineEnd)
                return failed(table, "text after a closing quote", line);
            break; // the quoted field has ended: the comma or line end below
        case State::FieldStart:
            if (c == u'"') {
                state = State::Quoted;
                continue;
            }
            break;
        case State::Unquoted:
            if (c == u'"')
                return failed(table, "a quote inside a field that is not in quotes", line);
            break;
        }
        if (c == u',') {
            endField();
            state = State::FieldStart;
        } else if (lineEnd) {
            if (c == u'\r')
                ++i; // the LF of CR LF
            endRecord();
            ++line;
            recordLine = line;
            state = State::FieldStart;
        } else {
            field.append(c);
            state = State::Unquoted;
        }
    }
    // Reported at the record's first line, since the quote that was never closed may be many lines
    // back.
    if (state == State::Quoted)
        return failed(table, "a quoted field that never ends", recordLine);
    // The last record needs no line end; a line end at the very end starts no record.
    if (state != State::FieldStart || !record.isEmpty())
        endRecord();
    return table;
}

QString csvField(const QString& value)
{
    // A mark at the very start of a file would be taken for the byte-order mark.
    const bool quoted = value.contains(u',') || value.contains(u'"') || value.contains(u'\r') ||
                        value.contains(u'\n') ||
                        (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace() ||
                                              value.front() == QChar(0xFEFF)));
    // " x" is quoted because of its leading blank, and a"b comes out as "a""b".
    if (!quoted)
        return value;
    return u'"' + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString csvRecord(const QStringList& fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString& f : fields)
        out.append(csvField(f));
    return out.join(u',');
}

QByteArray csvText(const QList<QStringList>& records)
{
    QByteArray out;
    for (const QStringList& record : records)
        out += csvRecord(record).toUtf8() + "\r\n";
    return out;
}
