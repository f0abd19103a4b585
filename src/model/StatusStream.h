#pragma once
// Status records "{key=value}" cut out of the status channel's text, piece by piece.

#include <QByteArray>

#include <functional>

class StatusStream
{
public:
    using Apply = std::function<void(const QByteArray& key, const QByteArray& value)>;

    explicit StatusStream(Apply apply);

    void StatusTextReceived(const QByteArray& piece);
    // Frames were lost, or the device went away: a record begun before is never finished, and
    // one joined to what follows the gap could set a field to a wrong value.
    void textLost() { m_statusBuffer.clear(); }
    const QByteArray& statusBuffer() const { return m_statusBuffer; }

    // Unconsumed text beyond this is garbage from a confused device; its oldest part goes.
    static constexpr qsizetype bufferCap = 64 * 1024;

private:
    Apply m_apply;
    QByteArray m_statusBuffer;
};
