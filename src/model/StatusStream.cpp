/*
 * StatusTextReceived adds each piece to the buffer, then cuts text off up to each '}' in turn. A
 * cut passes its key and value to the apply callback only when a '{' comes before the '}' and the
 * buffer's first '=' lies between them. Text without a complete pair waits, and the buffer is then
 * cut to the newest bufferCap bytes.
 */
#include "StatusStream.h"

#include <utility>

StatusStream::StatusStream(Apply apply) : m_apply(std::move(apply)) {}

void StatusStream::StatusTextReceived(const QByteArray& piece)
{
    m_statusBuffer.append(piece);
    for (;;) {
        const qsizetype open = m_statusBuffer.indexOf('{');
        if (open < 0)
            break;
        const qsizetype close = m_statusBuffer.indexOf('}');
        if (close < 0)
            break;
        // A stray '}' before any '{', as in "a}{k=v}", is dropped along with everything before it,
        // without a call.
        if (open < close) {
            // The first "=" of the whole buffer decides, so "x=y{TPv=A}" is dropped.
            const qsizetype equals = m_statusBuffer.indexOf('=');
            if (equals > open && equals < close) {
                const QByteArray key = m_statusBuffer.mid(open + 1, equals - open - 1);
                QByteArray value = m_statusBuffer.mid(equals + 1, close - equals - 1);
                // "{k=}" reaches the callback with a value of one space.
                if (value.isEmpty())
                    value = " ";
                if (m_apply)
                    m_apply(key, value);
            }
        }
        m_statusBuffer.remove(0, close + 1);
    }
    if (m_statusBuffer.size() > bufferCap)
        m_statusBuffer.remove(0, m_statusBuffer.size() - bufferCap);
}
