#pragma once
// Query and set of one device property over the command slot, and the password command.
// One exchange runs at a time and knows what it asked: a complete reply (one that holds
// "\r\nOK") is taken only by the exchange it answers; any other is stale and dropped, also
// when it completes after its own exchange gave up. Waits run a nested event loop (the window
// stays responsive, received text is handled inside the wait) that ends as soon as the
// exchange is answered, its time is up, it is interrupted, or the program is shutting down.

#include <QByteArray>

#include <functional>
#include <vector>

class QEventLoop;
class TextLink;

// The end of every complete reply: "\r\n" and "OK".
inline constexpr char kReplyEnd[] = "\r\nOK";

struct ExchangeTiming {
    int replyTimeout = 5184; // ms per try
    int queryTries = 3;
    int passwordTries = 4;
    int polls = 20;
    int pollInterval = 100; // ms
};

class PropertyExchange
{
public:
    explicit PropertyExchange(TextLink& link, ExchangeTiming timing = {});

    // Each piece of text received on the command slot, in arrival order.
    void CommandTextReceived(const QByteArray& text);
    // Frames of the command slot were lost before the text that follows: what no reply has
    // taken yet is dropped, and the first reply completed after it is taken only when it
    // names the key asked for (its head may be what was lost).
    void CommandTextLost(int frames);
    // The device went away: text held from it is never continued by the next attachment's.
    void dropUntakenText();
    // Frames lost on the command slot since the program started.
    qint64 framesLost() const { return m_framesLost; }

    // The complete reply, or "0" when none came in all tries.
    QByteArray QueryProperty(const QByteArray& key);
    // The complete reply, or "" when none came in time.
    QByteArray SetProperty(const QByteArray& key, const QByteArray& value);
    // A set tried until it is answered, setTries times at most (the device stores what it is
    // sent, so a repeat is harmless), or until `stop` says so before a try.
    QByteArray SetPropertyRetried(const QByteArray& key, const QByteArray& value,
                                  const std::function<bool()>& stop = {});
    static constexpr int setTries = 3;
    // Sends one line and waits for a complete reply; with a key, only one that answers it.
    QByteArray SendAndWait(const QByteArray& line, const QByteArray& key = {});
    // Login when second == "0", else password change; 1 when the device answered, 0 when not.
    int PasswordCommand(const QByteArray& first, const QByteArray& second);

    // An exchange is waiting for its answer; a new one is refused until it ends.
    bool inProgress() const { return m_current != nullptr; }
    // The exchange in progress ends now, unanswered (the device went away, a run was stopped).
    void interrupt();
    // Every wait ends now and every later exchange fails at once: the program is closing.
    void shutDown();
    bool isShutDown() const { return m_shutDown; }
    // Runs after each exchange has ended (not inside it), for work that waited its turn.
    void setIdleHandler(std::function<void()> handler) { m_idleHandler = std::move(handler); }

    const QByteArray& replyBuffer() const { return m_replyBuffer; }
    bool isReplyReceived() const { return replyReceived; }

    // Far above any real reply; a reply that grows past it fails its exchange.
    static constexpr qsizetype replyLimit = 64 * 1024;

private:
    struct Exchange {
        enum Kind { Query, Set, Text, Password } kind;
        QByteArray key;
        bool answered = false;
        bool failed = false;
        bool done() const { return answered || failed; }
    };

    bool answers(const Exchange& exchange, qsizetype replyEnd, bool whole) const;
    void takeCompleteReplies();
    QByteArray takeAnswer();
    bool run(Exchange& exchange, const QByteArray& line, int milliseconds);
    void wait(const Exchange& exchange, int milliseconds);
    void wake();

    TextLink& m_link;
    ExchangeTiming m_timing;
    QByteArray m_replyBuffer;
    qsizetype m_scanned = 0; // how far the buffer has been searched for "\r\nOK"
    qsizetype m_answerEnd = 0; // the answer of the exchange in progress ends here
    bool replyReceived = false;
    bool m_afterLoss = false; // frames were lost since the last complete reply
    qint64 m_framesLost = 0;
    bool m_shutDown = false;
    bool m_woken = false; // the running wait was ended by this exchange, not from outside
    Exchange* m_current = nullptr;
    std::vector<QEventLoop*> m_waits; // the running wait, and any nested in it by other code
    std::function<void()> m_idleHandler;
};
