/*
 * Plays the device at the far end of the text link. sendCommandText logs every line it sends, asks
 * the script for a Reply, and posts the reply's pieces to the exchange as queued calls, either at
 * once or from a single-shot timer. Each piece equal to kLostFrames becomes CommandTextLost(1);
 * every other piece goes to CommandTextReceived. propertyDevice builds a script that answers PROP
 * lines from a value table, cut into 16-byte pieces by slotPieces.
 */
#include "ScriptedDevice.h"

#include "PropertyExchange.h"

#include <QTimer>

#include <algorithm>

void ScriptedDevice::sendCommandText(const QByteArray& text)
{
    m_sent.append(text);
    if (!m_script)
        return;
    // The line is logged before counting, so the first send of a text passes 1 as its count and a
    // retry of it passes 2.
    const Reply reply = m_script(text, static_cast<int>(m_sent.count(text)));
    const auto hand = [this](const QByteArray& piece) {
        // attach must have been called before any reply is delivered, because hand calls the
        // exchange through m_exchange.
        if (piece == kLostFrames)
            m_exchange->CommandTextLost(1);
        else
            m_exchange->CommandTextReceived(piece);
    };
    auto deliver = [this, hand, reply] {
        // With together set, a single queued call hands over every piece in a row, with no event
        // loop turn in between.
        if (reply.together) {
            QMetaObject::invokeMethod(
                this, [hand, pieces = reply.pieces] { std::for_each(pieces.begin(), pieces.end(), hand); },
                Qt::QueuedConnection);
            return;
        }
        for (const QByteArray& piece : reply.pieces)
            QMetaObject::invokeMethod(this, [hand, piece] { hand(piece); }, Qt::QueuedConnection);
    };
    if (reply.pieces.isEmpty())
        return;
    // Even with no delay the pieces are queued, so a reply never arrives while sendCommandText is
    // still running.
    if (reply.delay == 0) {
        deliver();
        return;
    }
    // Owned by the device, so a reply still due when a test ends goes with its device.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [timer, deliver] {
        deliver();
        timer->deleteLater();
    });
    timer->start(reply.delay);
}

QByteArrayList ScriptedDevice::slotPieces(const QByteArray& text)
{
    QByteArrayList pieces;
    // A 40-byte text gives pieces of 16, 16 and 8 bytes. An empty text gives no pieces, so its
    // reply is skipped.
    for (qsizetype at = 0; at < text.size(); at += 16)
        pieces.append(text.mid(at, 16));
    return pieces;
}

ScriptedDevice::Script ScriptedDevice::propertyDevice(QHash<QByteArray, QByteArray>* values, QByteArrayList silent,
                                                      QHash<QByteArray, QByteArray> replies)
{
    return [=](const QByteArray& line, int) -> Reply {
        const QByteArray prefix = "PROP => ";
        // Lines that are not "PROP => ...\r\n" get no reply.
        if (!line.startsWith(prefix) || !line.endsWith("\r\n"))
            return {};
        const QByteArray body = line.mid(prefix.size(), line.size() - prefix.size() - 2);
        const bool query = body.endsWith('?');
        const qsizetype equals = body.indexOf('=');
        const QByteArray key = query ? body.chopped(1) : body.left(equals);
        if (silent.contains(key))
            return {};
        // A key in replies answers with its fixed text even for a set, and the value is then not
        // stored.
        if (replies.contains(key))
            return {slotPieces(replies.value(key))};
        if (!query)
            values->insert(key, body.mid(equals + 1));
        // A set of "A=1" stores 1 and answers "A=1\r\nOK\r\n". A query of a key never set answers
        // with an empty value, because QHash::value then returns a default QByteArray.
        return {slotPieces(key + "=" + values->value(key) + "\r\nOK\r\n")};
    };
}
