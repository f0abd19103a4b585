// The settings page's own rules on data alone: how a field takes a text, what a read and a
// file leave on the page, and which fields keep Write off.
#include "SettingsFile.h"
#include "SettingsPage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each test works on a fresh SettingsPage and its image alone, without any window.
class TestSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    // Columns: the field, the text given to it, the text the image holds afterwards, and whether
    // giveField kept the text; held is false whenever the page put another value in its place.
    void fieldsTakeTextsByKind_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<bool>("held");
        QTest::newRow("free text")
            << QByteArray("edSIM1IP1") << QByteArray("10.0.0.1") << QByteArray("10.0.0.1") << true;
        QTest::newRow("flag 1") << QByteArray("cbEOL1") << QByteArray("1") << QByteArray("1")
                                << true;
        // A flag text other than "1" still ticks the flag, stored as "1", and counts as not held.
        QTest::newRow("flag of another text ticks")
            << QByteArray("cbEOL1") << QByteArray("yes") << QByteArray("1") << false;
        QTest::newRow("choice in another case")
            << QByteArray("cbInOut1Type") << QByteArray("nc") << QByteArray("NC") << true;
        // An unknown choice leaves the item the field already had, "NO", in place.
        QTest::newRow("choice it lacks keeps its item")
            << QByteArray("cbInOut1Type") << QByteArray("NX") << QByteArray("NO") << false;
        QTest::newRow("minutes in range")
            << QByteArray("edTestrepminvalue") << QByteArray("1439") << QByteArray("1439") << true;
        // Respelling alone counts as held: "0061" is stored as "61", as "nc" was stored as "NC".
        QTest::newRow("minutes in another form")
            << QByteArray("edTestrepminvalue") << QByteArray("0061") << QByteArray("61") << true;
        // Out of range minutes are replaced: 2000 becomes 1400 and -5 becomes 0, neither held.
        QTest::newRow("minutes past the day")
            << QByteArray("edTestrepminvalue") << QByteArray("2000") << QByteArray("1400") << false;
        QTest::newRow("minutes below zero")
            << QByteArray("edTestrepminvalue") << QByteArray("-5") << QByteArray("0") << false;
        // A text that is no number at all is stored unchanged and counts as held.
        QTest::newRow("minutes that are no number")
            << QByteArray("edTestrepminvalue") << QByteArray("noon") << QByteArray("noon") << true;
    }

    // Checks giveField's return against held, then the text the image keeps for the field.
    void fieldsTakeTextsByKind()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, shown);
        QFETCH(bool, held);
        SettingsPage page;
        QCOMPARE(page.giveField(field, given), held);
        QCOMPARE(page.image().fieldText(field.toStdString()), std::optional<QByteArray>(shown));
    }

    // The secondary station is off after every read: a device that has it on is named.
    void readTurnsTheSecondaryStationOff()
    {
        SettingsPage page;
        QVERIFY(!page.loaded());
        // takeRead returns each entry it could not keep as read, with the value put in its place;
        // CALL:ROUTE1.IP passes through and only CALL:BACKUP.EN is changed.
        const QList<UnheldEntry> unheld =
            page.takeRead({{"CALL:BACKUP.EN", "1"}, {"CALL:ROUTE1.IP", "1.2.3.4"}});
        QVERIFY(page.loaded());
        QCOMPARE(page.image().text(QByteArrayView("CALL:BACKUP.EN")),
                 std::optional<QByteArray>("0"));
        QCOMPARE(page.image().text(QByteArrayView("CALL:ROUTE1.IP")),
                 std::optional<QByteArray>("1.2.3.4"));
        QCOMPARE(unheld.size(), 1);
        QCOMPARE(unheld.at(0).key, QByteArray("CALL:BACKUP.EN"));
        QCOMPARE(unheld.at(0).held, QByteArray("0"));
        // A read that already has the secondary station off reports nothing.
        QVERIFY(page.takeRead({{"CALL:BACKUP.EN", "0"}}).isEmpty());
    }

    void gatedFieldsByTheirForm()
    {
        SettingsPage page;
        // A fresh page holds the defaults, and none of them fails its form.
        QVERIFY(page.invalidGatedFields().isEmpty());
        page.giveField("edSIM2AccountID2", "12G4");
        page.giveField("edCIDCode3", "1234");
        page.giveField("edSIM1AccountID3", "x"); // secondary: counts only with the station on
        QCOMPARE(page.invalidGatedFields(), QStringList({"edSIM2AccountID2", "edCIDCode3"}));
        // Turning the secondary station on makes edSIM1AccountID3 count; it lands before
        // edCIDCode3, so the list follows a fixed field order, not the order the texts were given.
        page.giveField("cbUseBackupServers", "1");
        QCOMPARE(page.invalidGatedFields(),
                 QStringList({"edSIM2AccountID2", "edSIM1AccountID3", "edCIDCode3"}));
    }

    // Saved and opened again, a page is the same page.
    void savedAndOpenedAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.ini"));
        SettingsPage page;
        // A byte above 127 in a text, a choice and a minutes value each have to survive the save
        // and the read.
        page.giveField("edInName1", "Garage \xe8");
        page.giveField("cbInOut3Type", "NC");
        page.giveField("edTestrepminvalue", "75");
        QString error;
        QVERIFY2(page.save(path, &error), qPrintable(error));
        const SettingsFileRead read = readSettingsFile(path);
        QVERIFY(read.ok());
        // The page writes every field, so the read finds none missing.
        QVERIFY(read.missingFields.isEmpty());
        SettingsPage opened;
        // An empty result means opening the file had nothing to report for a file the page itself
        // wrote.
        QVERIFY(opened.openFile(read).isEmpty());
        QCOMPARE(opened.image(), page.image());
    }
};

QTEST_MAIN(TestSettingsPage)
#include "tst_SettingsPage.moc"
