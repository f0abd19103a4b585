/*
 * Splits the event channel's bytes into lines at each CR and passes each line that carries a SIM A
 * or SIM B tag to the keep and show callbacks. textLost and restart throw away a partial line and
 * report it through the noteLost callback.
 */
#include "EventStream.h"

#include <algorithm>
#include <utility>

EventStream::EventStream(AddLine addLine) : m_addLine(std::move(addLine)) {}

void EventStream::showLine(const QByteArray& line, const QByteArrayList& tags, int listIndex) const
{
    for (const QByteArray& tag : tags) {
        // For "12:00] <SIM_A> (x)", at is 5 and at + 2 starts the shown text at "<SIM_A> (x)".
        // Only the first matching tag counts, but the caller tries both lists, so one line may
        // appear in both.
        const qsizetype at = line.indexOf("] <" + tag + "> (");
        if (at >= 0) {
            if (m_keepLine)
                m_keepLine(listIndex, line);
            if (m_addLine)
                m_addLine(listIndex, line.mid(at + 2));
            return;
        }
    }
}

void EventStream::EventTextReceived(const QByteArray& piece)
{
    m_eventBuffer.append(piece);
    for (qsizetype end = m_eventBuffer.indexOf('\r'); end >= 0; end = m_eventBuffer.indexOf('\r')) {
        const QByteArray line = m_eventBuffer.left(end);
        // Set by textLost: this line's head was in the lost frames, so all of it is dropped.
        if (m_skipLine) {
            m_skipLine = false;
        } else {
            showLine(line, simAEventTags, 1);
            showLine(line, simBEventTags, 2);
        }
        // A "\n" after the "\r" stays and leads the next line, before any shown part.
        m_eventBuffer.remove(0, end + 1);
    }
    // A line with no CR yet keeps only its last 64 KiB, losing its head.
    if (m_eventBuffer.size() > bufferCap)
        m_eventBuffer.remove(0, m_eventBuffer.size() - bufferCap);
}

void EventStream::textLost()
{
    m_eventBuffer.clear();
    m_skipLine = true;
    if (m_noteLost)
        m_noteLost();
}

void EventStream::restart()
{
    // What stays after a line's "\r" is its "\n": no line was cut then.
    const bool cut = std::any_of(m_eventBuffer.cbegin(), m_eventBuffer.cend(),
                                 [](char c) { return c != '\r' && c != '\n'; });
    m_eventBuffer.clear();
    m_skipLine = false;
    if (cut && m_noteLost)
        m_noteLost();
}
