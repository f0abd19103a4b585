#include "ReadWriteRun.h"

#include "PropertyExchange.h"
#include "SettingsImage.h"

namespace {
const QByteArray replyEnd = QByteArrayLiteral(kReplyEnd);

void report(const ReadWriteRun::SetProgress& setProgress, int value)
{
    if (setProgress)
        setProgress(value);
}

// Marks a run in progress for as long as it lives.
class Running
{
public:
    Running(bool& running, bool& reading, bool read) : m_running(running)
    {
        m_running = true;
        reading = read;
    }
    ~Running() { m_running = false; }

private:
    bool& m_running;
};
} // namespace

ReadWriteRun::ReadWriteRun(PropertyExchange& exchange) : m_exchange(exchange) {}

void ReadWriteRun::requestStop()
{
    if (!m_running)
        return;
    m_stop = true;
    if (m_reading)
        m_exchange.interrupt();
}

// Every key queried; only when all answered are the replies taken apart, and only a run that
// ended well becomes the device image.
ReadResult ReadWriteRun::readAll(const SetProgress& setProgress)
{
    const Running running(m_running, m_reading, true);
    ReadResult result = queryReplies(setProgress);
    if (!result.ok())
        return result;
    result = takeReplies();
    if (result.ok())
        m_image.takeReplies(m_readReplies);
    return result;
}

ReadResult ReadWriteRun::queryReplies(const SetProgress& setProgress)
{
    m_stop = false;
    m_readReplies.clear();
    report(setProgress, 0);
    for (int i = 0; i < SettingsImage::size(); ++i) {
        if (m_stop)
            return {ReadResult::Stopped, i, {}};
        const QByteArray reply = m_exchange.QueryProperty(SettingsImage::key(i));
        if (m_stop)
            return {ReadResult::Stopped, i, {}}; // an interrupted query is the stop itself
        if (reply == "0")
            return {ReadResult::NoReply, i, {}};
        m_readReplies.append(reply);
        report(setProgress, i + 1);
    }
    return {};
}

ReadReply splitReadReply(const QByteArray& whole)
{
    qsizetype start = 0;
    while (start < whole.size() && (whole.at(start) == '\r' || whole.at(start) == '\n'))
        ++start;
    const QByteArray reply = whole.mid(start);
    const qsizetype end = reply.indexOf(replyEnd);
    // Only an "=" before the reply's end splits it; one in text after "\r\nOK" does not.
    const qsizetype equals = end < 0 ? -1 : reply.left(end).indexOf('=');
    if (equals >= 0)
        return {ReadReply::KeyValue, reply.left(equals), reply.mid(equals + 1, end - equals - 1)};
    if (end > 0 && reply.at(end - 1) == '!')
        return {ReadReply::Refused, {}, {}};
    return {};
}

ReadResult ReadWriteRun::takeReplies() const
{
    ReadResult result;
    for (int i = 0; i < m_readReplies.size(); ++i) {
        const ReadReply split = splitReadReply(m_readReplies.at(i));
        if (split.kind == ReadReply::KeyValue) {
            result.texts.append({split.key, split.value});
        } else if (split.kind == ReadReply::Refused) {
            result.refused.append(SettingsImage::key(i));
        } else {
            return {ReadResult::BadReply, i, {}};
        }
    }
    return result;
}

WriteResult ReadWriteRun::writeAll(const SettingsImage& page, const SetProgress& setProgress,
                                   bool verify)
{
    QList<qsizetype> all;
    for (qsizetype i = 0; i < SettingsImage::size(); ++i)
        all.append(i);
    return writeKeys(page, all, verify, setProgress);
}

WriteResult ReadWriteRun::writeChanged(const SettingsImage& page, const SetProgress& setProgress)
{
    return writeKeys(page, m_image.differingKeys(page), true, setProgress);
}

// Progress runs 0 .. SettingsImage::size() whatever the number of keys, as the bar is scaled.
WriteResult ReadWriteRun::writeKeys(const SettingsImage& page, const QList<qsizetype>& keys,
                                    bool verify, const SetProgress& setProgress)
{
    const Running running(m_running, m_reading, false);
    m_stop = false;
    WriteResult result;
    QList<QPair<QByteArray, QByteArray>> sent;
    const int total = int(SettingsImage::size());
    const auto step = [&](int done) {
        report(setProgress, keys.isEmpty() ? total : done * total / int(keys.size()));
    };
    step(0);
    for (int n = 0; n < keys.size(); ++n) {
        const int i = int(keys.at(n));
        result.position = i;
        if (m_stop) {
            result.failure = WriteResult::Stopped;
            return result;
        }
        const QByteArray key = SettingsImage::key(i);
        const QByteArray& value = page.text(i);
        const QByteArray reply =
            m_exchange.SetPropertyRetried(key, value, [this] { return m_stop; });
        if (reply.isEmpty()) {
            result.failure = m_stop ? WriteResult::Stopped : WriteResult::NoReply;
            return result;
        }
        if (splitReadReply(reply).kind == ReadReply::Refused) {
            result.refused.append(key);
        } else {
            m_image.setAnswered(key, value);
            sent.append({key, value});
        }
        result.written = keys.size() == total ? i + 1 : n + 1;
        step(n + 1);
    }
    result.position = -1;
    if (verify)
        readBack(result, sent);
    return result;
}

// Reads each key set back; one that reads back otherwise (or not at all) is named, and the
// image takes what the device says it holds.
void ReadWriteRun::readBack(WriteResult& result, const QList<QPair<QByteArray, QByteArray>>& sent)
{
    m_reading = true;
    // The sets are all done by now: a stop only cuts the check short.
    for (const auto& [key, value] : sent) {
        if (m_stop) {
            result.readBackStopped = true;
            return;
        }
        const QByteArray reply = m_exchange.QueryProperty(key);
        if (m_stop) {
            result.readBackStopped = true;
            return;
        }
        const ReadReply split = splitReadReply(reply);
        if (split.kind == ReadReply::KeyValue && split.key == key) {
            if (m_image.known())
                m_image.setAnswered(key, split.value);
            if (split.value == value)
                continue;
        }
        result.mismatched.append(key);
    }
    result.verified = true;
}
