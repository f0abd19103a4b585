#pragma once
// Every event line received since the program started, for saving to a file: a detach empties
// the lists on screen, not this. Bounded, the oldest line going first, so that a device that
// floods event lines cannot grow the program without limit.

#include <QByteArray>
#include <QString>

#include <deque>

struct EventLogLine
{
    qint64 receivedMs = 0; // local wall-clock time of arrival, ms since the epoch
    int list = 0;          // 1 SIM A, 2 SIM B, 0 a note of the program's
    QString line;          // the whole line as the device sent it, decoded from its code page
};

class EventLog
{
public:
    static constexpr qsizetype kMaxLines = 100000;
    static constexpr qsizetype kMaxTextBytes = 16 * 1024 * 1024; // UTF-16 bytes of kept text

    // `deviceLine` is the device's line without its "\r"; a leading "\n" (the rest of the
    // line end before it) is dropped, and a line break inside becomes a blank, so that each
    // line stays one line of the file.
    const EventLogLine& append(int list, const QByteArray& deviceLine, qint64 receivedMs);

    // Event lines were lost on the way (frames lost, or a line cut by a detach): a line of its
    // own, "lines lost", in no list.
    const EventLogLine& noteLinesLost(qint64 receivedMs);

    const std::deque<EventLogLine>& lines() const { return m_lines; }
    qint64 droppedLines() const { return m_dropped; }

    // The file's text: a header, then one line per event (time received, list, line as sent),
    // tab-separated, CR LF after every line. UTF-8.
    QByteArray fileText() const;
    static QString formatReceived(qint64 receivedMs);
    // Written beside the file and renamed over it; false with `error` set on failure.
    bool save(const QString& path, QString* error) const;

private:
    const EventLogLine& keep(EventLogLine line);

    std::deque<EventLogLine> m_lines;
    qsizetype m_textBytes = 0;
    qint64 m_dropped = 0;
};
