#pragma once
// Event-log lines of the event channel: a line ending in "\r" that carries "] <tag> (" for a
// tag of SIM A or SIM B is shown, from that "<" on, in that SIM's event list.

#include <QByteArray>
#include <QByteArrayList>

#include <functional>
#include <utility>

class EventStream
{
public:
    // listIndex is 1 for SIM A's list, 2 for SIM B's.
    using AddLine = std::function<void(int listIndex, const QByteArray& shownText)>;

    explicit EventStream(AddLine addLine);
    // Also gets each shown line whole, as the device sent it (without its "\r").
    void setKeepLine(AddLine keepLine) { m_keepLine = std::move(keepLine); }

    void EventTextReceived(const QByteArray& piece);
    // Frames were lost: the line they cut is dropped, to the end of the line that the text
    // after them completes (its head may be what was lost). Each loss is noted once.
    void textLost();
    // The device went away: a line it had not finished is dropped, and noted.
    void restart();
    void setNoteLost(std::function<void()> noteLost) { m_noteLost = std::move(noteLost); }
    const QByteArray& eventBuffer() const { return m_eventBuffer; }

    const QByteArrayList simAEventTags{"SIM_A", "s_1A/3A", "s_2A/4A"};
    const QByteArrayList simBEventTags{"SIM_B", "s_1B/3B", "s_2B/4B"};

    static constexpr qsizetype bufferCap = 64 * 1024;

private:
    void showLine(const QByteArray& line, const QByteArrayList& tags, int listIndex) const;

    AddLine m_addLine;
    AddLine m_keepLine;
    std::function<void()> m_noteLost;
    QByteArray m_eventBuffer;
    bool m_skipLine = false; // the next line is the tail of one cut by lost frames
};
