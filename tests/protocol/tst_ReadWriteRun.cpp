/*
 * Drives ReadWriteRun against a scripted device through a PropertyExchange, checking full reads
 * and writes of every settings key in position order. init builds a fresh device, exchange and run
 * for each test and links the device back to the exchange. It also fills m_values with "v" plus
 * each key's position, which propertyDevice serves as the device's store. Each test installs a
 * script, runs readAll or writeAll with a callback that records every progress value, then checks
 * the result, the lines sent and the progress.
 */
#include "PropertyExchange.h"
#include "ReadWriteRun.h"
#include "ScriptedDevice.h"
#include "SettingsImage.h"

#include <QTest>

#include <algorithm>

namespace {
// Short timings shared by every exchange in these tests, so a silent key ends its tries quickly.
const ExchangeTiming fast{30, 3, 4, 5, 20};

QByteArray keyAt(int position)
{
    return SettingsImage::key(position);
}
} // namespace

class TestReadWriteRun : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_device = std::make_unique<ScriptedDevice>();
        m_exchange = std::make_unique<PropertyExchange>(*m_device, fast);
        m_device->attach(m_exchange.get());
        m_run = std::make_unique<ReadWriteRun>(*m_exchange);
        m_values.clear();
        // Every key gets a distinct text, "v0" for position 0 and so on, so a reply credited to
        // the wrong key shows as a wrong value.
        for (int i = 0; i < SettingsImage::size(); ++i)
            m_values.insert(keyAt(i), "v" + QByteArray::number(i));
        m_progress.clear();
    }

    void readGivesEveryText()
    {
        m_device->setScript(ScriptedDevice::propertyDevice(&m_values));
        // 252 keys give 252 replies but 253 progress reports, the last equal to the count, and the
        // texts come back in position order.
        const ReadResult result = m_run->readAll(progress());
        QVERIFY(result.ok());
        QCOMPARE(m_run->readReplies().size(), 252);
        QCOMPARE(m_progress.size(), 253);
        QCOMPARE(m_progress.last(), 252);
        QCOMPARE(result.texts.size(), 252);
        for (int i = 0; i < SettingsImage::size(); ++i) {
            QCOMPARE(result.texts.at(i).first, keyAt(i));
            QCOMPARE(result.texts.at(i).second, m_values.value(keyAt(i)));
            QCOMPARE(m_run->image().value(keyAt(i)), m_values.value(keyAt(i)));
        }
        QVERIFY(m_run->image().known());
    }

    void keyThatNeverAnswers()
    {
        m_device->setScript(ScriptedDevice::propertyDevice(&m_values, {keyAt(99)}));
        const ReadResult result = m_run->readAll(progress());
        // The read stops at the silent key: positions 0 to 98 were answered and the query for 99
        // was sent three times. No texts are returned and the image is not marked known, even for
        // the keys that did answer.
        QCOMPARE(result.failure, ReadResult::NoReply);
        QCOMPARE(result.position, 99);
        QCOMPARE(m_progress.last(), 99);
        QCOMPARE(m_run->readReplies().size(), 99);
        QCOMPARE(m_device->sent().count("PROP => " + keyAt(99) + "?\r\n"), 3);
        QVERIFY(result.texts.isEmpty());
        QVERIFY(!m_run->image().known());
    }

    void applyPhase_data()
    {
        QTest::addColumn<QByteArray>("reply"); // the reply to position 6 (1-based 7)
        QTest::addColumn<bool>("answers");     // false: not a reply to that query at all
        QTest::addColumn<QByteArray>("ip1");   // CALL:ROUTE1.IP (position 19) as read
        // A "!" before OK makes the reply a refusal: the read goes on to the end, the key is
        // listed in refused, and the other keys keep their texts.
        QTest::newRow("refusal with !") << QByteArray("ERR!\r\nOK\r\n") << true << QByteArray("v18");
        // Text after OK is ignored, so the "=" in "A=B" does not matter, and the "!" before OK
        // still refuses.
        QTest::newRow("= only after OK") << QByteArray("E!\r\nOK\r\nA=B") << true << QByteArray("v18");
        // Neither the key nor a refusal: stale, so the query goes unanswered and nothing is set.
        QTest::newRow("no = and no !") << QByteArray("ERR\r\nOK\r\n") << false << QByteArray("");
        QTest::newRow("! after OK") << QByteArray("ERR\r\nOK!\r\n") << false << QByteArray("");
        QTest::newRow("another key") << QByteArray("NOPE=1\r\nOK") << false << QByteArray("");
        QTest::newRow("text without = before OK") << QByteArray("x\r\nOK") << false << QByteArray("");
    }

    void applyPhase()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, answers);
        QFETCH(QByteArray, ip1);
        // The third argument replaces the scripted reply for the listed keys; only position 6 gets
        // the row's reply.
        m_device->setScript(ScriptedDevice::propertyDevice(&m_values, {}, {{keyAt(6), reply}}));
        const ReadResult result = m_run->readAll(progress());
        // -1 marks a run that did not stop at any position.
        QCOMPARE(result.position, answers ? -1 : 6);
        QCOMPARE(result.failure, answers ? ReadResult::None : ReadResult::NoReply);
        QCOMPARE(result.refused, answers ? QByteArrayList{keyAt(6)} : QByteArrayList{});
        QCOMPARE(m_progress.last(), answers ? 252 : 6);
        // A failed read returns no text at all, not even for keys answered before position 6.
        QCOMPARE(readText(result, "CALL:SUNR1.PN"), answers ? QByteArray("v1") : QByteArray());
        QCOMPARE(readText(result, "CALL:ROUTE1.IP"), ip1);
        // A refused key is not known, so it never counts as differing.
        QCOMPARE(m_run->image().holds(keyAt(6)), false);
    }

    void valueWithEquals()
    {
        // Only the first "=" after the key splits off the value, so "90=00" stays whole, and
        // "key=" gives an empty value; the second reply also lacks the closing line break after
        // OK.
        m_device->setScript(ScriptedDevice::propertyDevice(
            &m_values, {}, {{"CALL:ROUTE3.PORT", "CALL:ROUTE3.PORT=90=00\r\nOK\r\n"}, {"CALL:ROUTE1.NAM", "CALL:ROUTE1.NAM=\r\nOK"}}));
        const ReadResult result = m_run->readAll();
        QVERIFY(result.ok());
        QCOMPARE(readText(result, "CALL:ROUTE3.PORT"), QByteArray("90=00"));
        QCOMPARE(readText(result, "CALL:ROUTE1.NAM"), QByteArray(""));
    }

    void writeSendsEveryKey()
    {
        QHash<QByteArray, QByteArray> written;
        SettingsImage page;
        page.setFieldText("edCIDCode1", "131");
        m_device->setScript(ScriptedDevice::propertyDevice(&written));
        // Without the third argument no read-back follows, so the 252 lines sent are the sets
        // alone, one per key, starting with CALL:BACKUP.EN.
        const WriteResult result = m_run->writeAll(page, progress());
        QVERIFY(result.ok());
        QCOMPARE(m_device->sent().size(), 252);
        QCOMPARE(m_device->sent().first(), QByteArray("PROP => CALL:BACKUP.EN=0\r\n"));
        // The one field edCIDCode1 supplies the text of both CEID keys; other keys go out with the
        // image's default texts.
        QCOMPARE(written.value("EVH:Z1A.CEID"), QByteArray("131"));
        QCOMPARE(written.value("EVH:Z1R.CEID"), QByteArray("131"));
        QCOMPARE(written.value("DIN:Z1.POL"), QByteArray("NO"));
        QCOMPARE(written.value("MSTST:CFG.EN"), QByteArray("1"));
        QCOMPARE(m_progress.last(), 252);
    }

    void writeStopsAtSilentKey()
    {
        QHash<QByteArray, QByteArray> written;
        // The set for key 9 goes unanswered three times after nine answered sets, so 12 lines are
        // sent and key 10 is never written.
        m_device->setScript(ScriptedDevice::propertyDevice(&written, {keyAt(9)}));
        const WriteResult result = m_run->writeAll(SettingsImage(), progress());
        QCOMPARE(result.failure, WriteResult::NoReply);
        QCOMPARE(result.position, 9);
        QCOMPARE(m_progress.last(), 9);
        QCOMPARE(m_device->sent().size(), 9 + 3);
        QVERIFY(m_device->sent().last().startsWith("PROP => " + keyAt(9) + "="));
        QVERIFY(!written.contains(keyAt(10)));
    }

    void writeCountsAnyCompleteReply()
    {
        // Every line gets "ERROR\r\nOK"; for a set any reply ending in OK counts as answered,
        // unlike a read, where such a reply leaves the query unanswered.
        m_device->setScript([](const QByteArray&, int) { return ScriptedDevice::Reply{{"ERROR\r\nOK"}}; });
        QVERIFY(m_run->writeAll(SettingsImage(), progress()).ok());
        QCOMPARE(m_device->sent().size(), 252);
    }

    void stopDuringWriteOrCheck_data()
    {
        QTest::addColumn<bool>("atQuery"); // the stop comes while this query (else set) waits
        QTest::addColumn<int>("at");       // binding position of the key
        QTest::addColumn<int>("failure");  // WriteResult::Failure
        QTest::addColumn<int>("written");
        QTest::addColumn<bool>("readBackStopped");
        QTest::addColumn<int>("queries"); // read-back queries sent
        // A stop while set 10 waits still counts that set: 11 written, result Stopped, and no
        // read-back.
        QTest::newRow("during the sets")
            << false << 10 << int(WriteResult::Stopped) << 11 << false << 0;
        // A stop during the last set lets the write finish with 252 written and no failure, but
        // skips the whole read-back.
        QTest::newRow("at the last set")
            << false << 251 << int(WriteResult::None) << 252 << true << 0;
        // A stop while query 5 waits leaves the write complete; queries 0 to 5 were sent and the
        // read-back is reported stopped.
        QTest::newRow("during the check")
            << true << 5 << int(WriteResult::None) << 252 << true << 6;
    }

    // Only a stop before every set was answered leaves the device with a mixed set; one
    // during the read-back leaves a complete write that was not verified.
    void stopDuringWriteOrCheck()
    {
        QFETCH(bool, atQuery);
        QFETCH(int, at);
        QFETCH(int, failure);
        QFETCH(int, written);
        QFETCH(bool, readBackStopped);
        QFETCH(int, queries);
        // Sets are matched by their "key=" prefix, queries by the whole "key?" line.
        const QByteArray trigger = "PROP => " + keyAt(at) + (atQuery ? "?\r\n" : "=");
        const ScriptedDevice::Script device = ScriptedDevice::propertyDevice(&m_values);
        bool stopped = false;
        // Wraps the normal scripted device so the stop is requested only on the first matching
        // line, before its reply is produced; that reply is still returned.
        m_device->setScript([&](const QByteArray& line, int count) {
            if (!stopped && line.startsWith(trigger)) {
                stopped = true;
                m_run->requestStop(); // as Cancel does while this line's reply is awaited
            }
            return device(line, count);
        });
        // The third argument asks for the read-back check after the sets.
        const WriteResult result = m_run->writeAll(SettingsImage(), progress(), true);
        QVERIFY(stopped);
        QCOMPARE(int(result.failure), failure);
        QCOMPARE(result.written, written);
        QCOMPARE(result.readBackStopped, readBackStopped);
        QVERIFY(!result.verified);
        QVERIFY(result.mismatched.isEmpty());
        QCOMPARE(m_device->sent().size(), written + queries);
        QCOMPARE(int(std::count_if(m_device->sent().begin(), m_device->sent().end(),
                                   [](const QByteArray& l) { return l.endsWith("?\r\n"); })),
                 queries);
        // The run is over: a new one starts afresh and is checked to its end.
        const WriteResult again = m_run->writeAll(SettingsImage(), {}, true);
        QVERIFY(again.ok() && again.verified && !again.readBackStopped);
    }

private:
    // Each call returns a fresh callback appending to m_progress, which init clears before every
    // test.
    ReadWriteRun::SetProgress progress()
    {
        return [this](int value) { m_progress.append(value); };
    }
    static QByteArray readText(const ReadResult& result, const QByteArray& key)
    {
        // Linear search; a missing key gives an empty text, the same as a key read with an empty
        // value.
        for (const auto& [k, text] : result.texts)
            if (k == key)
                return text;
        return {};
    }

    std::unique_ptr<ScriptedDevice> m_device;
    std::unique_ptr<PropertyExchange> m_exchange;
    std::unique_ptr<ReadWriteRun> m_run;
    QHash<QByteArray, QByteArray> m_values;
    QList<int> m_progress;
};

QTEST_MAIN(TestReadWriteRun)
#include "tst_ReadWriteRun.moc"
