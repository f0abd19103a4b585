/*
 * Pieces of text are fed to StatusStream and EventStream as a link hands them over, and the tests
 * compare what their callbacks receive and what stays in their buffers. The status stream cuts
 * "{KEY=VALUE}" records, and the event stream cuts lines that end in CR and tags each one with a
 * list number. Two markers in the piece lists stand for link events: kLost calls textLost on both
 * streams, while kDetach calls textLost on the status stream but restart on the event stream.
 * Separate tests bind the status stream to the fields of a settings page and check that both
 * buffers stay capped.
 */
#include "ControlDesc.h"
#include "EventStream.h"
#include "SettingsPageFixture.h"
#include "StatusStream.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using Records = QList<QPair<QByteArray, QByteArray>>;
using Lines = QList<QPair<int, QByteArray>>;

// In a list of pieces: frames were lost here, or the device went away.
const QByteArray kLost = QByteArrayLiteral("<lost>");
// The event test treats this marker differently from kLost, calling restart instead of textLost,
// while the status test treats the two alike.
const QByteArray kDetach = QByteArrayLiteral("<detach>");

class TestStreams : public QObject
{
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test locations, so building the settings page does not
    // touch the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void status_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<Records>("records");
        QTest::addColumn<QByteArray>("rest");
        QTest::newRow("split record") << QByteArrayList{"{VSU=12", "500}"} << Records{{"VSU", "12500"}} << QByteArray();
        // An empty value reaches the callback as a single space, not as an empty array.
        QTest::newRow("empty value") << QByteArrayList{"{GPN=}"} << Records{{"GPN", " "}} << QByteArray();
        QTest::newRow("two in one piece") << QByteArrayList{"{TPv=A}{HWv=B}"} << Records{{"TPv", "A"}, {"HWv", "B"}}
                                          << QByteArray();
        // Text holding '=' before any brace makes no record and is not kept.
        QTest::newRow("equals before brace") << QByteArrayList{"x=y{TPv=A}"} << Records{} << QByteArray();
        QTest::newRow("stray close") << QByteArrayList{"}{TPv=A}"} << Records{{"TPv", "A"}} << QByteArray();
        // A record without '=' is dropped, and parsing goes on with the next record.
        QTest::newRow("no equals") << QByteArrayList{"{TPv}{HWv=B}"} << Records{{"HWv", "B"}} << QByteArray();
        // Only the first '=' splits key from value, so "a=b" stays whole.
        QTest::newRow("value with equals") << QByteArrayList{"{DTS=a=b}"} << Records{{"DTS", "a=b"}} << QByteArray();
        // An unfinished record stays in the buffer, waiting for the next piece to complete it.
        QTest::newRow("partial kept") << QByteArrayList{"{TPv=A}{HW"} << Records{{"TPv", "A"}} << QByteArray("{HW");
        QTest::newRow("no open brace kept") << QByteArrayList{"abc}"} << Records{} << QByteArray("abc}");
        QTest::newRow("byte by byte") << QByteArrayList{"{", "R", "E", "1", "=", "1", "}"} << Records{{"RE1", "1"}}
                                      << QByteArray();
        // A record cut by lost frames is dropped whole, never joined to what follows; the
        // next whole record is applied.
        QTest::newRow("lost inside a value") << QByteArrayList{"{VSU=12", kLost, "00}{RFP=17}"}
                                             << Records{{"RFP", "17"}} << QByteArray();
        QTest::newRow("lost inside a key") << QByteArrayList{"{TPv=A}{RF", kLost, "P1=9}{RFP=17}"}
                                           << Records{{"TPv", "A"}, {"RFP", "17"}} << QByteArray();
        // Even when the text after the loss starts with a brace, the record the loss cut is
        // dropped rather than completed.
        QTest::newRow("lost before a brace") << QByteArrayList{"{VSU=12500", kLost, "{RFP=17}"}
                                             << Records{{"RFP", "17"}} << QByteArray();
        QTest::newRow("lost between records")
            << QByteArrayList{"{TPv=A}", kLost, "{HWv=B}"} << Records{{"TPv", "A"}, {"HWv", "B"}}
            << QByteArray();
        // A detach works like a loss here, dropping the record it cut.
        QTest::newRow("cut by a detach") << QByteArrayList{"{VSU=12", kDetach, "500}{RFP=17}"}
                                         << Records{{"RFP", "17"}} << QByteArray();
    }

    void status()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(Records, records);
        QFETCH(QByteArray, rest);
        Records seen;
        StatusStream stream([&](const QByteArray& key, const QByteArray& value) { seen.append({key, value}); });
        for (const QByteArray& piece : pieces) {
            if (piece == kLost || piece == kDetach)
                stream.textLost();
            else
                stream.StatusTextReceived(piece);
        }
        QCOMPARE(seen, records);
        QCOMPARE(stream.statusBuffer(), rest);
    }

    void statusReachesBoundFields()
    {
        auto page = makeSettingsPage();
        const ControlDescList descs = buildStatusDescs(page.get());
        StatusStream stream(applyStatusTo(descs));
        auto* power = page->findChild<QLineEdit*>("edPowerValue");
        QSignalSpy changed(power, &QLineEdit::textChanged);
        // Half a record writes nothing to the field.
        stream.StatusTextReceived("{VSU=12");
        QCOMPARE(changed.count(), 0);
        // The second piece completes VSU and writes the field exactly once. The empty GPN value
        // shows as a space, and ABC, which no field is bound to, changes nothing.
        stream.StatusTextReceived("500}{GPN=}{ABC=1}");
        QCOMPARE(power->text(), QString("12500"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(page->findChild<QLabel*>("lbGsmProvider1Value")->text(), QString(" "));
    }

    void events_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<int>("notes"); // "lines lost" noted
        // The line's text starts at the "] " that comes before the tag and runs up to the CR.
        // SIM_A gives list 1 and s_2B/4B gives list 2.
        QTest::newRow("SIM A") << QByteArrayList{"x] <SIM_A> (y)\r"} << Lines{{1, "<SIM_A> (y)"}}
                               << QByteArray() << 0;
        QTest::newRow("s_2B/4B") << QByteArrayList{"12:00] <s_2B/4B> (lost)\r"}
                                 << Lines{{2, "<s_2B/4B> (lost)"}} << QByteArray() << 0;
        // One line can feed both lists: list 1 takes the text from the "] " before s_1A/3A, list 2
        // the text from the one before SIM_B, and list 1 comes first.
        QTest::newRow("both lists")
            << QByteArrayList{"] <SIM_B> (a] <s_1A/3A> (b\r"}
            << Lines{{1, "<s_1A/3A> (b"}, {2, "<SIM_B> (a] <s_1A/3A> (b"}} << QByteArray() << 0;
        // SIM_A and s_2A/4A both give list 1, so the line yields a single entry, taken from the
        // first tag's "] ".
        QTest::newRow("one per list") << QByteArrayList{"] <SIM_A> (] <s_2A/4A> (\r"}
                                      << Lines{{1, "<SIM_A> (] <s_2A/4A> ("}} << QByteArray() << 0;
        // A line without "] " yields nothing, but it is still consumed, so no rest remains.
        QTest::newRow("no bracket")
            << QByteArrayList{"x <SIM_A> (y)\r"} << Lines{} << QByteArray() << 0;
        // An LF alone does not end a line, so the whole text waits in the buffer.
        QTest::newRow("no CR yet")
            << QByteArrayList{"x] <SIM_A> (y)\n"} << Lines{} << QByteArray("x] <SIM_A> (y)\n") << 0;
        // The CR ends a line, so the LF after it opens the next text. The final LF is the rest.
        QTest::newRow("split, LF leads next")
            << QByteArrayList{"a] <SIM", "_A> (1)\r\nb] <SIM_B> (2)\r\n"}
            << Lines{{1, "<SIM_A> (1)"}, {2, "<SIM_B> (2)"}} << QByteArray("\n") << 0;
        // A line cut by lost frames is dropped, up to the end of the line the text after the
        // gap completes (its head may be what was lost); each gap is noted once.
        QTest::newRow("lost inside a line")
            << QByteArrayList{"a] <SIM_A> (Zo", kLost, "ne 1)\r\nb] <SIM_B> (2)\r\n"}
            << Lines{{2, "<SIM_B> (2)"}} << QByteArray("\n") << 1;
        // Although the first line was complete, the text after the gap is dropped up to its CR,
        // because its head may be what was lost. Only then are lines taken again.
        QTest::newRow("lost at a line end")
            << QByteArrayList{"a] <SIM_A> (1)\r\n", kLost, "] <SIM_A> (tail)\r\nb] <SIM_B> (2)\r"}
            << Lines{{1, "<SIM_A> (1)"}, {2, "<SIM_B> (2)"}} << QByteArray() << 1;
        // Each textLost counts as its own gap and is noted once, even though the second gap falls
        // inside text the first already dropped.
        QTest::newRow("two gaps, two notes")
            << QByteArrayList{"a] <SIM_A> (1", kLost, "x\r", kLost, "y\rb] <SIM_B> (2)\r"}
            << Lines{{2, "<SIM_B> (2)"}} << QByteArray() << 2;
        // A detach cuts only a line begun; what follows the next attach starts afresh.
        QTest::newRow("cut by a detach")
            << QByteArrayList{"a] <SIM_A> (1", kDetach, "b] <SIM_B> (2)\r"}
            << Lines{{2, "<SIM_B> (2)"}} << QByteArray() << 1;
        // A detach with no line begun drops nothing and notes no loss.
        QTest::newRow("detach between lines")
            << QByteArrayList{"a] <SIM_A> (1)\r\n", kDetach, "b] <SIM_B> (2)\r"}
            << Lines{{1, "<SIM_A> (1)"}, {2, "<SIM_B> (2)"}} << QByteArray() << 0;
    }

    void events()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(Lines, lines);
        QFETCH(QByteArray, rest);
        QFETCH(int, notes);
        Lines seen;
        int noted = 0;
        EventStream stream([&](int list, const QByteArray& text) { seen.append({list, text}); });
        stream.setNoteLost([&] { ++noted; });
        for (const QByteArray& piece : pieces) {
            if (piece == kLost)
                stream.textLost();
            else if (piece == kDetach)
                stream.restart();
            else
                stream.EventTextReceived(piece);
        }
        QCOMPARE(seen, lines);
        QCOMPARE(stream.eventBuffer(), rest);
        QCOMPARE(noted, notes);
    }

    void buffersAreCapped()
    {
        // The junk has no brace and is longer than the cap, so it alone fills the buffer.
        const QByteArray junk(StatusStream::bufferCap + 1000, 'x');
        Records seen;
        StatusStream status([&](const QByteArray& key, const QByteArray& value) { seen.append({key, value}); });
        status.StatusTextReceived(junk);
        QCOMPARE(status.statusBuffer().size(), StatusStream::bufferCap);
        // A record after the capped junk is still parsed, and the junk in front of it is not kept.
        status.StatusTextReceived("{TPv=A}");
        QCOMPARE(seen, (Records{{"TPv", "A"}}));
        QVERIFY(status.statusBuffer().size() < 100);

        Lines lines;
        EventStream events([&](int list, const QByteArray& text) { lines.append({list, text}); });
        events.EventTextReceived(junk);
        QCOMPARE(events.eventBuffer().size(), EventStream::bufferCap);
        // After capped junk, the next CR ends a line that is found by its last "] ", and the
        // buffer is left empty.
        events.EventTextReceived("] <SIM_B> (z)\r");
        QCOMPARE(lines, (Lines{{2, "<SIM_B> (z)"}}));
        QVERIFY(events.eventBuffer().isEmpty());
    }
};

QTEST_MAIN(TestStreams)
#include "tst_Streams.moc"
