#include "PropertyExchange.h"

#include "TextLink.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace {
const QByteArray replyEnd = QByteArrayLiteral(kReplyEnd);

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
} // namespace

PropertyExchange::PropertyExchange(TextLink& link, ExchangeTiming timing) : m_link(link), m_timing(timing) {}

void PropertyExchange::CommandTextReceived(const QByteArray& text)
{
    if (text.isEmpty())
        return;
    replyReceived = true;
    m_replyBuffer.append(text);
    if (m_current && m_current->kind == Exchange::Password && !m_current->answered) {
        m_current->answered = true; // any text answers the password command
        m_answerEnd = m_replyBuffer.size();
    }
    takeCompleteReplies();
    if (m_replyBuffer.size() > replyLimit) {
        // Text that never completes a reply: no real reply is this long.
        if (m_current && !m_current->done())
            m_current->failed = true;
        dropUntakenText();
    }
    if (m_current && m_current->done())
        wake();
}

void PropertyExchange::CommandTextLost(int frames)
{
    m_framesLost += std::max(frames, 0);
    dropUntakenText();
    m_afterLoss = true;
}

// An answer already taken is whole and stays; only what came after it goes.
void PropertyExchange::dropUntakenText()
{
    const bool answered = m_current && m_current->answered;
    m_replyBuffer.truncate(answered ? m_answerEnd : 0);
    m_scanned = m_replyBuffer.size();
    m_afterLoss = false;
}

// The answer ends with the piece that completed it. What came after that piece is the start
// of another reply (a late one may follow its own retry's at once): it stays for the next
// exchange to judge, instead of going out with this answer and leaving its tail behind to
// pose as a reply of its own.
QByteArray PropertyExchange::takeAnswer()
{
    const QByteArray answer = m_replyBuffer.left(m_answerEnd);
    m_replyBuffer.remove(0, m_answerEnd);
    m_answerEnd = 0;
    m_scanned = 0;
    return answer;
}

// Each complete reply is either the answer to the exchange in progress, which then takes the
// whole buffer, or stale: dropped with whatever came before it. The buffer is searched only
// where it grew since the last search.
void PropertyExchange::takeCompleteReplies()
{
    if (m_current && m_current->answered)
        return; // text after the answer belongs to it
    for (;;) {
        const qsizetype from = std::max<qsizetype>(0, m_scanned - (replyEnd.size() - 1));
        const qsizetype end = m_replyBuffer.indexOf(replyEnd, from);
        if (end < 0) {
            m_scanned = m_replyBuffer.size();
            return;
        }
        const bool whole = !m_afterLoss;
        m_afterLoss = false;
        if (m_current && !m_current->done() && m_current->kind != Exchange::Password &&
            answers(*m_current, end, whole)) {
            m_current->answered = true;
            m_answerEnd = m_scanned = m_replyBuffer.size();
            return;
        }
        m_replyBuffer.remove(0, end + replyEnd.size());
        m_scanned = 0;
    }
}

// A reply names its key before its first "="; line ends ahead of it are an earlier reply's
// tail. A reply that names another key answers another request. Without a key, a query's
// reply must be the device's refusal ("...!"); a set takes any. A reply that may have lost
// its head (not whole) counts only when it names the key.
bool PropertyExchange::answers(const Exchange& exchange, qsizetype replyEndAt, bool whole) const
{
    if (exchange.kind == Exchange::Text)
        return true;
    qsizetype start = 0;
    while (start < replyEndAt && isLineEnd(m_replyBuffer.at(start)))
        ++start;
    const QByteArrayView body(m_replyBuffer.constData() + start, replyEndAt - start);
    const qsizetype equals = body.indexOf('=');
    if (equals >= 0)
        return body.first(equals) == QByteArrayView(exchange.key);
    if (!whole)
        return false;
    if (exchange.kind == Exchange::Set)
        return true;
    return !body.isEmpty() && body.back() == '!';
}

void PropertyExchange::wake()
{
    m_woken = true;
    for (QEventLoop* loop : m_waits)
        loop->quit();
}

void PropertyExchange::interrupt()
{
    if (m_current && !m_current->done()) {
        m_current->failed = true;
        wake();
    }
}

void PropertyExchange::shutDown()
{
    m_shutDown = true;
    interrupt();
    wake();
}

bool PropertyExchange::run(Exchange& exchange, const QByteArray& line, int milliseconds)
{
    // Exchanges never overlap: one started inside another's wait would take its reply.
    if (m_shutDown || m_current)
        return false;
    m_current = &exchange;
    m_link.sendCommandText(line);
    takeCompleteReplies(); // the send may have delivered text at once
    wait(exchange, milliseconds);
    m_current = nullptr;
    if (m_idleHandler)
        m_idleHandler();
    return exchange.answered;
}

void PropertyExchange::wait(const Exchange& exchange, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    // The time-out lives and dies with the wait: a timer left running would wake the UI thread
    // once for every exchange of a run, long after the run.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [this, &loop] {
        m_woken = true;
        loop.quit();
    });
    m_waits.push_back(&loop);
    while (!exchange.done() && !m_shutDown && !deadline.hasExpired()) {
        m_woken = false;
        timeout.start(int(deadline.remainingTime()));
        loop.exec();
        // A loop that ended without our word was ended by the application quitting; every
        // nested loop then returns at once, so waiting on would only spin.
        if (!m_woken)
            m_shutDown = true;
    }
    std::erase(m_waits, &loop);
}

QByteArray PropertyExchange::QueryProperty(const QByteArray& key)
{
    for (int attempt = 0; attempt < m_timing.queryTries; ++attempt) {
        Exchange exchange{Exchange::Query, key};
        if (run(exchange, "PROP => " + key + "?\r\n", m_timing.replyTimeout)) {
            return takeAnswer();
        }
        if (exchange.failed || m_shutDown)
            break;
    }
    return QByteArrayLiteral("0");
}

QByteArray PropertyExchange::SetProperty(const QByteArray& key, const QByteArray& value)
{
    return SendAndWait("PROP => " + key + "=" + value + "\r\n", key);
}

QByteArray PropertyExchange::SetPropertyRetried(const QByteArray& key, const QByteArray& value,
                                                const std::function<bool()>& stop)
{
    QByteArray reply;
    for (int attempt = 0; attempt < setTries && reply.isEmpty() && !m_shutDown; ++attempt) {
        if (stop && stop())
            break;
        reply = SetProperty(key, value);
    }
    return reply;
}

QByteArray PropertyExchange::SendAndWait(const QByteArray& line, const QByteArray& key)
{
    Exchange exchange{key.isEmpty() ? Exchange::Text : Exchange::Set, key};
    if (!run(exchange, line, m_timing.replyTimeout))
        return {};
    return takeAnswer();
}

int PropertyExchange::PasswordCommand(const QByteArray& first, const QByteArray& second)
{
    const QByteArray line = second == "0" ? "set REM:UPW P," + first + "\n"
                                          : "set REM:UPW C," + first + "," + second + "\n";
    int result = 0;
    for (int attempt = 0; attempt < m_timing.passwordTries; ++attempt) {
        replyReceived = false;
        Exchange exchange{Exchange::Password, {}};
        if (run(exchange, line, m_timing.polls * m_timing.pollInterval)) {
            result = 1;
            replyReceived = false;
            break;
        }
        if (exchange.failed || m_shutDown)
            break;
    }
    m_replyBuffer.clear();
    m_scanned = 0;
    return result;
}
