/*
 * Keeps every received event line, decoded from code page 1250, in a deque limited both by line
 * count and by UTF-16 text size, and counts each oldest line dropped to stay within those limits.
 * fileText renders the kept lines as tab-separated UTF-8, and save writes that through QSaveFile.
 */
#include "EventLog.h"

#include "Cp1250.h"

#include <QDateTime>
#include <QSaveFile>

namespace {
// Indexed by the entry's list number; fileText maps any number other than 1 or 2 to 0 first.
const char kListNames[] = {'-', 'A', 'B'};

qsizetype textBytes(const EventLogLine& l)
{
    return l.line.size() * qsizetype(sizeof(QChar));
}
} // namespace

const EventLogLine& EventLog::append(int list, const QByteArray& deviceLine, qint64 receivedMs)
{
    QByteArray raw = deviceLine;
    // Only line-end bytes at the start are removed; those inside become blanks, and trailing ones
    // also become blanks.
    while (raw.startsWith('\n') || raw.startsWith('\r'))
        raw.remove(0, 1);
    raw.replace('\r', ' ').replace('\n', ' ');
    QString line = fromCp1250(raw);
    line.squeeze(); // the decoder leaves room to spare, kept 100,000 times over
    return keep({receivedMs, list, std::move(line)});
}

const EventLogLine& EventLog::noteLinesLost(qint64 receivedMs)
{
    return keep({receivedMs, 0, QStringLiteral("lines lost")});
}

const EventLogLine& EventLog::keep(EventLogLine line)
{
    m_lines.push_back(std::move(line));
    m_textBytes += textBytes(m_lines.back());
    // The size > 1 condition keeps the newest line even when it alone is over kMaxTextBytes, so
    // the reference returned below always names an element.
    while (m_lines.size() > 1 &&
           (qsizetype(m_lines.size()) > kMaxLines || m_textBytes > kMaxTextBytes)) {
        m_textBytes -= textBytes(m_lines.front());
        m_lines.pop_front();
        ++m_dropped;
    }
    return m_lines.back();
}

QString EventLog::formatReceived(qint64 receivedMs)
{
    return QDateTime::fromMSecsSinceEpoch(receivedMs)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QByteArray EventLog::fileText() const
{
    QString text = QStringLiteral("Received\tList\tLine as the device sent it\r\n");
    // Written only when lines were dropped, right after the header, so the file shows that its
    // first line is not the first received.
    if (m_dropped > 0)
        text += QStringLiteral("(%1 older lines were not kept)\r\n").arg(m_dropped);
    for (const EventLogLine& l : m_lines) {
        const int list = l.list == 1 || l.list == 2 ? l.list : 0;
        text += formatReceived(l.receivedMs) + QLatin1Char('\t') + QLatin1Char(kListNames[list]) +
                QLatin1Char('\t') + l.line + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

bool EventLog::save(const QString& path, QString* error) const
{
    QSaveFile file(path);
    const QByteArray text = fileText();
    // Any of a failed open, a short write or a failed commit reports the error string QSaveFile
    // holds.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Unable to write to %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
