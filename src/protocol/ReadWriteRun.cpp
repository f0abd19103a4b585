#include "ReadWriteRun.h"

#include "ControlDesc.h"
#include "FieldCodec.h"
#include "PropertyExchange.h"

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

ReadWriteRun::ReadWriteRun(PropertyExchange& exchange, const ControlDescList& settingsDescs)
    : m_exchange(exchange), m_descs(settingsDescs)
{
}

void ReadWriteRun::requestStop()
{
    if (!m_running)
        return;
    m_stop = true;
    if (m_reading)
        m_exchange.interrupt();
}

ReadResult ReadWriteRun::readAll(const SetProgress& setProgress)
{
    return queryAndTake(setProgress, true);
}

ReadResult ReadWriteRun::queryAll(const SetProgress& setProgress)
{
    return queryAndTake(setProgress, false);
}

// Every key queried; only when all answered are the replies taken apart (and given to the
// fields when asked), and only a run that ended well becomes the device image.
ReadResult ReadWriteRun::queryAndTake(const SetProgress& setProgress, bool toFields)
{
    const Running running(m_running, m_reading, true);
    ReadResult result = queryReplies(setProgress);
    if (!result.ok())
        return result;
    result = applyReplies(toFields);
    if (result.ok())
        m_image.takeReplies(m_readReplies);
    return result;
}

ReadResult ReadWriteRun::queryReplies(const SetProgress& setProgress)
{
    m_stop = false;
    m_readReplies.clear();
    report(setProgress, 0);
    for (int i = 0; i < m_descs.count(); ++i) {
        if (m_stop)
            return {ReadResult::Stopped, i, {}};
        const QByteArray reply = m_exchange.QueryProperty(m_descs.at(i).key);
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

ReadResult ReadWriteRun::applyReplies(bool toFields) const
{
    ReadResult result;
    QList<FieldText> given;
    for (int i = 0; i < m_readReplies.size(); ++i) {
        const ReadReply split = splitReadReply(m_readReplies.at(i));
        if (split.kind == ReadReply::KeyValue) {
            const ControlDesc* desc = toFields ? m_descs.Find(split.key) : nullptr;
            if (desc && desc->control) {
                SetControlValue(desc->control, split.value);
                given.append({desc->control, split.key, split.value});
            }
        } else if (split.kind == ReadReply::Refused) {
            result.refused.append(m_descs.at(i).key);
        } else {
            result.failure = ReadResult::BadReply;
            result.position = i;
            return result;
        }
    }
    // Judged once all are set: a field on several keys ends with the text of its last one.
    result.unheld = unheldTexts(given);
    return result;
}

WriteResult ReadWriteRun::writeAll(const SetProgress& setProgress, bool verify)
{
    QList<int> all;
    for (int i = 0; i < m_descs.count(); ++i)
        all.append(i);
    return writeBindings(all, verify, setProgress);
}

WriteResult ReadWriteRun::writeChanged(const SetProgress& setProgress)
{
    return writeBindings(m_image.differingBindings(m_descs), true, setProgress);
}

// Progress runs 0 .. descs.count() whatever the number of bindings, as the bar is scaled.
WriteResult ReadWriteRun::writeBindings(const QList<int>& bindings, bool verify,
                                        const SetProgress& setProgress)
{
    const Running running(m_running, m_reading, false);
    m_stop = false;
    WriteResult result;
    QList<QPair<QByteArray, QByteArray>> sent;
    const auto step = [&](int done) {
        report(setProgress,
               bindings.isEmpty() ? m_descs.count() : done * m_descs.count() / bindings.size());
    };
    step(0);
    for (int n = 0; n < bindings.size(); ++n) {
        const int i = bindings.at(n);
        result.position = i;
        if (m_stop) {
            result.failure = WriteResult::Stopped;
            return result;
        }
        const ControlDesc& desc = m_descs.at(i);
        if (desc.control) {
            const QByteArray value = GetControlValue(desc.control);
            const QByteArray reply =
                m_exchange.SetPropertyRetried(desc.key, value, [this] { return m_stop; });
            if (reply.isEmpty()) {
                result.failure = m_stop ? WriteResult::Stopped : WriteResult::NoReply;
                return result;
            }
            if (splitReadReply(reply).kind == ReadReply::Refused) {
                result.refused.append(desc.key);
            } else {
                m_image.setAnswered(desc.key, value);
                sent.append({desc.key, value});
            }
        }
        result.written = bindings.size() == m_descs.count() ? i + 1 : n + 1;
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
