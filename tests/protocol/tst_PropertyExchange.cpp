#include "PropertyExchange.h"
#include "ScriptedDevice.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>
#include <QTest>

using Reply = ScriptedDevice::Reply;

namespace {
// Long enough that a busy machine's late timers and threads stay well inside every margin.
constexpr int timeout = 300;
const ExchangeTiming fast{timeout, 3, 4, 5, 20}; // password tries last 100 ms

// Counts the timer events of the whole application while it lives.
class TimerEventCounter : public QObject
{
public:
    TimerEventCounter() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};
} // namespace

class TestPropertyExchange : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_device = std::make_unique<ScriptedDevice>();
        m_exchange = std::make_unique<PropertyExchange>(*m_device, fast);
        m_device->attach(m_exchange.get());
    }

    void query_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<int>("answeredTry"); // 1-based try that gets the pieces; 0 = every try
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<int>("sends");
        QTest::newRow("OK split after CR") << QByteArrayList{"CALL:ROUTE1.IP=1", ".2.3.4\r", "\nOK"} << 1
                                           << QByteArray("CALL:ROUTE1.IP=1.2.3.4\r\nOK") << 1;
        QTest::newRow("OK split in OK") << QByteArrayList{"CALL:ROUTE1.IP=1\r\nO", "K"} << 1 << QByteArray("CALL:ROUTE1.IP=1\r\nOK") << 1;
        QTest::newRow("text after OK") << QByteArrayList{"CALL:ROUTE1.IP=1\r\nOK\r\nmore"} << 1 << QByteArray("CALL:ROUTE1.IP=1\r\nOK\r\nmore") << 1;
        QTest::newRow("bare OK never completes") << QByteArrayList{"OK"} << 0 << QByteArray("0") << 3;
        // A query's reply names its key, or is the device's refusal; anything else is stale.
        QTest::newRow("nothing before OK") << QByteArrayList{"\r\nOK"} << 0 << QByteArray("0") << 3;
        QTest::newRow("another key's reply") << QByteArrayList{"CALL:ROUTE2.IP=1\r\nOK"} << 0 << QByteArray("0") << 3;
        QTest::newRow("key as a prefix") << QByteArrayList{"CALL:ROUTE1.IPX=1\r\nOK"} << 0 << QByteArray("0") << 3;
        QTest::newRow("stale, then own") << QByteArrayList{"CALL:ROUTE2.IP=9\r\nOK\r\n", "CALL:ROUTE1.IP=1\r\nOK"} << 1
                                         << QByteArray("\r\nCALL:ROUTE1.IP=1\r\nOK") << 1;
        QTest::newRow("stale and own in one piece") << QByteArrayList{"X=9\r\nOKCALL:ROUTE1.IP=1\r\nOK"} << 1
                                                    << QByteArray("CALL:ROUTE1.IP=1\r\nOK") << 1;
        QTest::newRow("leading line ends") << QByteArrayList{"\r\n", "CALL:ROUTE1.IP=\r\nOK"} << 1
                                           << QByteArray("\r\nCALL:ROUTE1.IP=\r\nOK") << 1;
        QTest::newRow("refusal") << QByteArrayList{"UNKNOWN PROPERTY!\r\nOK\r\n"} << 1
                                 << QByteArray("UNKNOWN PROPERTY!\r\nOK\r\n") << 1;
        QTest::newRow("answer on second try") << QByteArrayList{"CALL:ROUTE1.IP=2\r\nOK\r\n"} << 2 << QByteArray("CALL:ROUTE1.IP=2\r\nOK\r\n") << 2;
        QTest::newRow("answer on third try") << QByteArrayList{"CALL:ROUTE1.IP=3\r\nOK"} << 3 << QByteArray("CALL:ROUTE1.IP=3\r\nOK") << 3;
        // Frames lost inside a reply: the head is dropped and the tail is no reply.
        QTest::newRow("frames lost mid-reply")
            << QByteArrayList{"CALL:ROUTE1.IP=1", "<lost>", "4\r\nOK"} << 0 << QByteArray("0") << 3;
        QTest::newRow("refusal after a loss")
            << QByteArrayList{"<lost>", "ROPERTY!\r\nOK"} << 0 << QByteArray("0") << 3;
        QTest::newRow("own reply after a loss")
            << QByteArrayList{"X=1\r\nOK", "<lost>", "CALL:ROUTE1.IP=5\r\nOK"} << 1
            << QByteArray("CALL:ROUTE1.IP=5\r\nOK") << 1;
        // A loss is forgotten once a reply has completed after it.
        QTest::newRow("refusal after a loss and a reply")
            << QByteArrayList{"<lost>", "X\r\nOK", "NO!\r\nOK"} << 1 << QByteArray("NO!\r\nOK")
            << 1;
    }

    // A late answer right behind its retry's, the two taken in one hand-over with the second
    // cut between pieces: the first answers, and the head of the second stays, so that its
    // tail cannot pose as the bare answer to the next set (which the device never got).
    void headOfTheNextReplyStaysForTheNextExchange()
    {
        m_device->setScript([](const QByteArray& line, int) {
            if (line.startsWith("PROP => A="))
                return Reply{{"A=1\r\nOK\r\n", "A="}, 0, true};
            if (line.startsWith("PROP => B="))
                return Reply{{"1\r\nOK\r\n"}};
            return Reply{};
        });
        QCOMPARE(m_exchange->SetProperty("A", "1"), QByteArray("A=1\r\nOK\r\n"));
        QCOMPARE(m_exchange->SetProperty("B", "2"), QByteArray());
    }

    // The last frame of the first try's answer lost: its head is kept until the retry's answer
    // comes, whose first frame shows the gap; the value is the retry's, never head + answer.
    void lastFrameLostThenRetry()
    {
        m_device->setScript([](const QByteArray&, int count) {
            return count == 1 ? Reply{{"CALL:ROUTE1.IP=1", "0.0.0.1"}}
                              : Reply{{"<lost>", "CALL:ROUTE1.IP=1", "0.0.0.1\r\nOK\r\n"}};
        });
        QCOMPARE(m_exchange->QueryProperty("CALL:ROUTE1.IP"),
                 QByteArray("CALL:ROUTE1.IP=10.0.0.1\r\nOK\r\n"));
        QCOMPARE(m_device->sent().size(), 2);
        QCOMPARE(m_exchange->framesLost(), qint64(1));
    }

    void query()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(int, answeredTry);
        QFETCH(QByteArray, result);
        QFETCH(int, sends);
        m_device->setScript([&](const QByteArray&, int count) {
            return answeredTry == 0 || count == answeredTry ? Reply{pieces} : Reply{};
        });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_exchange->QueryProperty("CALL:ROUTE1.IP"), result);
        QCOMPARE(m_device->sent(), QByteArrayList(sends, "PROP => CALL:ROUTE1.IP?\r\n"));
        if (result == "0")
            QVERIFY(clock.elapsed() >= 3 * timeout);
        else
            QVERIFY(clock.elapsed() < (answeredTry) * timeout);
        QVERIFY(!m_exchange->inProgress());
    }

    void set_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("answered") << QByteArrayList{"EVH:X=\r", "\nOK\r\n"} << QByteArray("EVH:X=\r\nOK\r\n");
        QTest::newRow("silent") << QByteArrayList{} << QByteArray();
        // A set's reply that names no key answers it, whatever it says.
        QTest::newRow("bare OK") << QByteArrayList{"\r\nOK"} << QByteArray("\r\nOK");
        QTest::newRow("bare OK in pieces") << QByteArrayList{"\r", "\n", "OK"} << QByteArray("\r\nOK");
        QTest::newRow("refusal") << QByteArrayList{"LOGIN REQUIRED!\r\nOK"} << QByteArray("LOGIN REQUIRED!\r\nOK");
        QTest::newRow("another key's reply") << QByteArrayList{"EVH:Y=\r\nOK"} << QByteArray();
        QTest::newRow("stale, then own") << QByteArrayList{"EVH:Y=1\r\nOK\r\n", "EVH:X=\r\nOK"}
                                         << QByteArray("\r\nEVH:X=\r\nOK");
        // After frames were lost, a reply may be a tail: it answers only when it names the key.
        QTest::newRow("bare OK after a loss") << QByteArrayList{"<lost>", "\r\nOK"} << QByteArray();
        QTest::newRow("own reply after a loss")
            << QByteArrayList{"EVH:Y=", "<lost>", "EVH:X=\r\nOK"} << QByteArray("EVH:X=\r\nOK");
    }

    void set()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QByteArray, result);
        m_device->setScript([&](const QByteArray&, int) { return Reply{pieces}; });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_exchange->SetProperty("EVH:X", ""), result);
        QCOMPARE(m_device->sent(), QByteArrayList{"PROP => EVH:X=\r\n"});
        if (result.isEmpty())
            QVERIFY(clock.elapsed() >= timeout);
        QVERIFY(m_exchange->replyBuffer().isEmpty());
    }

    void lateReplyNeverCompletesTheNextExchange()
    {
        // The reply to A comes after A timed out, while B waits; B itself is never answered.
        m_device->setScript([](const QByteArray& line, int) {
            return line.contains("A=") ? Reply{{"A=1\r\nOK\r\n"}, timeout + 30} : Reply{};
        });
        QCOMPARE(m_exchange->SetProperty("A", "1"), QByteArray());
        QCOMPARE(m_exchange->SetProperty("B", "2"), QByteArray());
        QCOMPARE(m_exchange->QueryProperty("B"), QByteArray("0"));
    }

    void retriedQueryThenLateFirstAnswer()
    {
        // A's first try times out and its answer comes just after the retry went out; the
        // retry's own answer then arrives while B waits. Each query gets its own key's value.
        m_device->setScript([](const QByteArray& line, int count) {
            if (line.contains("A?"))
                return Reply{{"A=1\r\nOK\r\n"}, count == 1 ? timeout + 20 : 40};
            return Reply{{"B=2\r\nOK\r\n"}, 30};
        });
        // A busy machine may hand both of A's answers over at once: the reply then holds the
        // two, the first being A's (nothing else was asked meanwhile).
        const QByteArray a = m_exchange->QueryProperty("A");
        QVERIFY2(a == "A=1\r\nOK\r\n" || a == "A=1\r\nOK\r\nA=1\r\nOK\r\n", a.constData());
        // Otherwise the retry's answer was dropped as stale (while B waited, or before B went out, as the
        // machine's pace has it); only its line end may stay ahead of B's reply.
        const QByteArray b = m_exchange->QueryProperty("B");
        QVERIFY2(b == "B=2\r\nOK\r\n" || b == "\r\nB=2\r\nOK\r\n", b.constData());
        QCOMPARE(m_device->sent(), (QByteArrayList{"PROP => A?\r\n", "PROP => A?\r\n", "PROP => B?\r\n"}));
    }

    void lateReplyThenAnsweredQuery()
    {
        m_device->setScript([](const QByteArray& line, int) {
            if (line.contains("A?"))
                // A whole try's time after the last try ends, so a busy machine's late timers
                // cannot make the third try still wait for it.
                return Reply{{"A=1\r\nOK"}, timeout * 4};
            return Reply{{"B=2\r\nOK"}, 40};
        });
        QCOMPARE(m_exchange->QueryProperty("A"), QByteArray("0"));
        QCOMPARE(m_exchange->QueryProperty("B"), QByteArray("B=2\r\nOK"));
    }

    void partialLateReplyIsNotABareOk()
    {
        // The start of A's late reply is already in when B is sent; its "\r\nOK" must not
        // answer B's set.
        m_device->setScript([](const QByteArray& line, int) {
            if (line.contains("A="))
                return Reply{{"A=1", "\r\nOK"}, timeout / 2};
            return Reply{};
        });
        QCOMPARE(m_exchange->SetProperty("A", "1"), QByteArray("A=1\r\nOK"));
        m_device->setScript([](const QByteArray& line, int) {
            return line.contains("A=") ? Reply{{"A=1"}} : Reply{{"\r\nOK"}, 10};
        });
        QCOMPARE(m_exchange->SetProperty("A", "1"), QByteArray()); // only "A=1" comes in time
        m_device->setScript([](const QByteArray&, int) { return Reply{{"\r\nOK"}, 10}; });
        QCOMPARE(m_exchange->SetProperty("B", "2"), QByteArray()); // completes A's: stale
        QCOMPARE(m_exchange->SetProperty("B", "2"), QByteArray("\r\nOK"));
    }

    void answeredExchangeLeavesNoTimerBehind()
    {
        // Both waits run for a while, so each has started its time-out before its answer.
        m_device->setScript([](const QByteArray&, int) { return Reply{{"K=1\r", "\nOK"}, 20}; });
        TimerEventCounter timers;
        QCOMPARE(m_exchange->QueryProperty("K"), QByteArray("K=1\r\nOK"));
        QCOMPARE(m_exchange->SetProperty("K", "2"), QByteArray("K=1\r\nOK"));
        timers.count = 0;
        QTest::qWait(timeout + 50); // past the time-out the waits had
        QCOMPARE(timers.count, 0);
    }

    void endlessReplyFailsAtOnce()
    {
        // A reply that never completes and never ends: the query gives up when it passes the
        // limit, without its retries, and the text does not stay.
        m_device->setScript([](const QByteArray&, int) {
            return Reply{ScriptedDevice::slotPieces(QByteArray(PropertyExchange::replyLimit + 16, 'x'))};
        });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_exchange->QueryProperty("K"), QByteArray("0"));
        QVERIFY(clock.elapsed() < timeout);
        QCOMPARE(m_device->sent().size(), 1);
        QVERIFY(m_exchange->replyBuffer().size() < 64);
    }

    void textBetweenExchangesStaysBounded()
    {
        for (int i = 0; i < 5000; ++i)
            m_exchange->CommandTextReceived(QByteArray(16, 'y'));
        QVERIFY(m_exchange->replyBuffer().size() <= PropertyExchange::replyLimit);
        for (int i = 0; i < 5000; ++i)
            m_exchange->CommandTextReceived("K=1\r\nOK\r\n"); // nobody asked: dropped
        QCOMPARE(m_exchange->replyBuffer(), QByteArray("\r\n"));
    }

    void exchangesNeverOverlap()
    {
        // Something that runs inside A's wait (a click, a hand-over) tries a set of its own.
        QByteArray nested = "unset";
        qint64 nestedTook = -1;
        m_device->setScript([](const QByteArray& line, int) {
            return line.contains("A?") ? Reply{{"A=1\r\nOK"}, 40} : Reply{{"B=2\r\nOK"}};
        });
        QTimer::singleShot(10, [&] {
            QElapsedTimer clock;
            clock.start();
            nested = m_exchange->SetProperty("B", "2");
            nestedTook = clock.elapsed();
        });
        QCOMPARE(m_exchange->QueryProperty("A"), QByteArray("A=1\r\nOK"));
        QCOMPARE(nested, QByteArray());
        QVERIFY(nestedTook >= 0 && nestedTook < 20);
        QCOMPARE(m_device->sent(), QByteArrayList{"PROP => A?\r\n"});
    }

    void interruptAndShutDownEndWaitsAtOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("interrupt") << "interrupt";
        QTest::newRow("shut down") << "shutDown";
        QTest::newRow("application quits") << "quit";
    }

    void interruptAndShutDownEndWaitsAtOnce()
    {
        QFETCH(QString, how);
        m_device->setScript([](const QByteArray&, int) { return Reply{}; });
        QTimer::singleShot(20, [&] {
            if (how == "interrupt")
                m_exchange->interrupt();
            else if (how == "shutDown")
                m_exchange->shutDown();
            else
                QCoreApplication::exit(0); // every nested loop returns at once from now on
        });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_exchange->QueryProperty("K"), QByteArray("0"));
        QVERIFY2(clock.elapsed() < timeout / 2, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_device->sent().size(), 1); // no retries
        if (how == "quit") {
            // The quit is over once an application loop has seen it.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            QCoreApplication::exec();
        }
        const bool down = how != "interrupt";
        QCOMPARE(m_exchange->isShutDown(), down);
        clock.restart();
        QCOMPARE(m_exchange->SetProperty("K", "1").isEmpty(), true);
        QCOMPARE(m_exchange->PasswordCommand("5827", "0"), 0);
        QCOMPARE(m_device->sent().size(), down ? 1 : 1 + 1 + 4);
        if (down)
            QVERIFY(clock.elapsed() < 20);
    }

    void passwordCommand_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArrayList>("answer");
        QTest::addColumn<int>("answeredTry"); // 0 = never
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("sends");
        const QByteArray login = "set REM:UPW P,5827\n";
        QTest::newRow("login answered at once") << QByteArray("5827") << QByteArray("0") << login
                                                << QByteArrayList{"ERROR"} << 1 << 1 << 1;
        QTest::newRow("login answered in third try") << QByteArray("5827") << QByteArray("0") << login
                                                     << QByteArrayList{"OK\r\n"} << 3 << 1 << 3;
        QTest::newRow("login never answered") << QByteArray("5827") << QByteArray("0") << login << QByteArrayList{}
                                              << 0 << 0 << 4;
        QTest::newRow("line ends are an answer") << QByteArray("5827") << QByteArray("0") << login
                                                 << QByteArrayList{"\r", "\n"} << 1 << 1 << 1;
        QTest::newRow("change") << QByteArray("1234") << QByteArray("9876") << QByteArray("set REM:UPW C,1234,9876\n")
                                << QByteArrayList{"x"} << 1 << 1 << 1;
    }

    void passwordCommand()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QByteArray, line);
        QFETCH(QByteArrayList, answer);
        QFETCH(int, answeredTry);
        QFETCH(int, result);
        QFETCH(int, sends);
        m_device->setScript([&](const QByteArray&, int count) {
            return count == answeredTry ? Reply{answer} : Reply{};
        });
        QCOMPARE(m_exchange->PasswordCommand(first, second), result);
        QCOMPARE(m_device->sent(), QByteArrayList(sends, line));
        QVERIFY(m_exchange->replyBuffer().isEmpty());
        QVERIFY(!m_exchange->isReplyReceived());
    }

private:
    std::unique_ptr<ScriptedDevice> m_device;
    std::unique_ptr<PropertyExchange> m_exchange;
};

QTEST_MAIN(TestPropertyExchange)
#include "tst_PropertyExchange.moc"
