// The window's language: chosen at start-up from the stored LanguageId without writing it,
// switched and stored only by the language buttons, and followed at once by the texts that
// code sets (input, receiver and secondary-station texts, the output modes).

#include "FieldCodec.h"
#include "GuiRig.h"
#include "fixtures/ViewsSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QToolButton>

class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test row, so each starts with no stored language; a store left by one row
    // would otherwise decide the next row's start-up language.
    void init() { QVERIFY(views::clearLanguageStore()); }

    void startUpLanguageNeverStores_data();
    void startUpLanguageNeverStores();
    void buttonStoresCodeAsPassed_data();
    void buttonStoresCodeAsPassed();
    void sameLanguageAgainReappliesAndStores();
    void failedStoreIsShownInNewLanguage_data();
    void failedStoreIsShownInNewLanguage();
    void switchRedrawsStatusTextsWithoutNewData_data();
    void switchRedrawsStatusTextsWithoutNewData();
    void switchKeepsEveryOutputMode_data();
    void switchKeepsEveryOutputMode();
    void switchWithModeThatIsNoNumber();
};

namespace {

// Splits the language's edOm1 table text on CRLF; a text ending in a line break leaves an empty
// last piece, which is dropped, so three lines ending in one give three modes, not four.
QStringList modeList(const char* language)
{
    QStringList modes = views::tableText(language, "edOm1").split(QStringLiteral("\r\n"));
    if (!modes.isEmpty() && modes.last().isEmpty())
        modes.removeLast();
    return modes;
}

QStringList items(const QComboBox* combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list.append(combo->itemText(i));
    return list;
}

QByteArray storeBytes()
{
    QFile file(views::languageStoreFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// The texts of one language on the settings page, from the design (lbPowerName on the status
// page, a tab) and from code (the secondary-station label, the output modes).
void verifyLanguage(const GuiRig& rig, const char* language)
{
    // Each text is compared with the given language's own table entry, so a text still in the
    // previous language fails here.
    QCOMPARE(rig.find<QLabel>("lbPowerName")->text(), views::tableText(language, "lbPowerName"));
    QCOMPARE(rig.find<QLabel>("lbSIM2BackupServers")->text(),
             views::tableText(language, "txtBackupServerDisabled"));
    QCOMPARE(items(rig.find<QComboBox>("ComboBox1")), modeList(language));
}

} // namespace

void TestLanguages::startUpLanguageNeverStores_data()
{
    // stored says whether code is written before start-up; language is the one the window must
    // then show.
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("language");
    // Nothing stored: the desktop's language when the tables speak it, English otherwise.
    QTest::newRow("missing, hu desktop") << false << QString() << "hu_HU" << "hu";
    QTest::newRow("missing, ro desktop") << false << QString() << "ro_RO" << "ro";
    QTest::newRow("missing, en desktop") << false << QString() << "en_US" << "en";
    QTest::newRow("missing, de desktop") << false << QString() << "de_DE" << "en";
    // An empty stored code counts as no choice and falls back to the desktop.
    QTest::newRow("empty, ro desktop") << true << "" << "ro_RO" << "ro";
    // A stored choice wins over the desktop.
    QTest::newRow("HU") << true << "HU" << "en_US" << "hu";
    QTest::newRow("Ro") << true << "Ro" << "hu_HU" << "ro";
    QTest::newRow("en") << true << "en" << "ro_RO" << "en";
    // A stored code the tables do not speak gives English, not the desktop's language.
    QTest::newRow("de") << true << "de" << "hu_HU" << "en";
    // A leading blank is not trimmed, so this code is unknown and gives English.
    QTest::newRow("blank hu") << true << " hu" << "hu_HU" << "en";
}

void TestLanguages::startUpLanguageNeverStores()
{
    QFETCH(bool, stored);
    QFETCH(QString, code);
    QFETCH(QString, desktop);
    QFETCH(QString, language);
    if (stored)
        views::storeLanguage(code);
    // Read before start-up so any change start-up makes to the store file's bytes shows.
    const QByteArray before = storeBytes();

    // No device is plugged in; the desktop locale comes from the row.
    GuiRig rig(GuiRig::Setup{.plugged = false, .desktop = QLocale(desktop)});
    QVERIFY(rig.start());
    verifyLanguage(rig, qPrintable(language));
    QCOMPARE(storeBytes(), before);
    // Start-up neither creates a store that was absent nor removes one that was there.
    QCOMPARE(views::storedLanguage().has_value(), stored);
}

void TestLanguages::buttonStoresCodeAsPassed_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("code");
    QTest::newRow("sbEN") << "sbEN" << "en";
    QTest::newRow("sbHU") << "sbHU" << "hu";
    QTest::newRow("sbRO") << "sbRO" << "ro";
}

void TestLanguages::buttonStoresCodeAsPassed()
{
    QFETCH(QString, button);
    QFETCH(QString, code);
    views::storeLanguage(QStringLiteral("DE")); // English, stored in a form no button writes
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    verifyLanguage(rig, "en");

    QTest::mouseClick(rig.find<QToolButton>(qPrintable(button)), Qt::LeftButton);
    // The button stores its code in lower case whatever form was stored before, and switches with
    // no error dialog.
    QCOMPARE(views::storedLanguage(), std::optional<QString>(code));
    QCOMPARE(readLanguageId(), code);
    verifyLanguage(rig, qPrintable(code));
    QCOMPARE(rig.dialogs.errors, QStringList());
}

// Same three buttons and codes as the storing test.
void TestLanguages::failedStoreIsShownInNewLanguage_data() { buttonStoresCodeAsPassed_data(); }

// A store that cannot be written (here a file where the store's folder belongs, which holds
// even for root): the window switches all the same and says so in the language chosen.
void TestLanguages::failedStoreIsShownInNewLanguage()
{
    QFETCH(QString, button);
    QFETCH(QString, code);
    // Starts in English, the fallback for a stored code the tables do not speak.
    views::storeLanguage(QStringLiteral("de"));
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    const QString folder = views::configDir() + QStringLiteral("/VEKT");
    // The store's folder is removed first so that a plain file can take its name.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Removes the blocking file even when a check below fails and returns early, so the next
    // test's store can be created.
    auto unblock = qScopeGuard([&] { QFile::remove(folder); });

    QTest::mouseClick(rig.find<QToolButton>(qPrintable(button)), Qt::LeftButton);
    verifyLanguage(rig, qPrintable(code));
    const QString message = views::tableText(qPrintable(code), "txtLanguageNotStored");
    QVERIFY(!message.isEmpty());
    // Exactly one error, worded in the newly chosen language rather than the one the window
    // started in.
    QCOMPARE(rig.dialogs.errors, QStringList{message});
    // Nothing was stored, so the language read back is empty.
    QCOMPARE(readLanguageId(), QString());
}

void TestLanguages::sameLanguageAgainReappliesAndStores()
{
    // Stored in upper case; the button below writes it again in lower case.
    views::storeLanguage(QStringLiteral("RO"));
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    verifyLanguage(rig, "ro");
    auto* caption = rig.find<QLabel>("lbPowerName");
    // Scribbling a caption shows whether clicking the language already in use applies the texts
    // again.
    caption->setText(QStringLiteral("scribbled"));

    QTest::mouseClick(rig.find<QToolButton>("sbRO"), Qt::LeftButton);
    QCOMPARE(views::storedLanguage(), std::optional<QString>(QStringLiteral("ro")));
    QCOMPARE(caption->text(), views::tableText("ro", "lbPowerName"));
}

void TestLanguages::switchRedrawsStatusTextsWithoutNewData_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("language");
    QTest::newRow("to English") << "sbEN" << "en";
    QTest::newRow("to Romanian") << "sbRO" << "ro";
    QTest::newRow("to Hungarian") << "sbHU" << "hu";
}

void TestLanguages::switchRedrawsStatusTextsWithoutNewData()
{
    QFETCH(QString, button);
    QFETCH(QString, language);
    // The starting language always differs from the target: Hungarian unless switching to
    // Hungarian, then English.
    views::storeLanguage(button == "sbHU" ? QStringLiteral("en") : QStringLiteral("hu"));
    GuiRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    // Inputs and receivers are set to states whose labels use different text keys, checked below.
    QVERIFY(rig.sim->setInput(1, 0));
    QVERIFY(rig.sim->setInput(2, 2));
    QVERIFY(rig.sim->setReceiver('A', 2, 3));
    QVERIFY(rig.sim->setReceiver('B', 1, 2));
    QVERIFY(rig.sim->setReceiver('B', 4, 4));
    // Waits until these changes have reached the fields, so their status records have arrived
    // before the switch.
    QTRY_VERIFY(rig.find<QLineEdit>("edRS2_4")->text() == "4"
                && rig.find<QLineEdit>("edIN2")->text() == "2");

    // Checked before the event loop runs again: no status record can have come in between.
    QTest::mouseClick(rig.find<QToolButton>(qPrintable(button)), Qt::LeftButton);
    // Kept in a variable so the pointer from constData stays valid through the loop.
    const QByteArray lang = language.toLatin1();
    const struct {
        const char* label;
        const char* key;
    } expected[] = {
        {"lbIN1Status", "txtInputAlarm"},
        {"lbIN2Status", "txtInputTamperShort"},
        {"lbIN3Status", "txtInputIdle"},
        {"lbRS1_1", "txtReceiverStatusOnline"},
        {"lbRS1_2", "txtReceiverStatusOffline"},
        {"lbRS1_3", "txtReceiverStatusNotConfigured"},
        {"lbRS2_1", "txtReceiverStatusOnlineAckError"},
        {"lbRS2_4", "txtReceiverStatusOfflineNoResponse"},
        {"lbSIM2BackupServers", "txtBackupServerDisabled"},
    };
    for (const auto& e : expected) {
        const QString text = views::tableText(lang.constData(), e.key);
        // A missing translation would be empty and could match a blank label, so each text must
        // exist.
        QVERIFY(!text.isEmpty());
        QCOMPARE(rig.find<QLabel>(e.label)->text(), text);
    }
}

void TestLanguages::switchKeepsEveryOutputMode_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("language");
    QTest::newRow("to Romanian") << "sbRO" << "ro";
    QTest::newRow("to Hungarian") << "sbHU" << "hu";
    QTest::newRow("to English") << "sbEN" << "en";
}

void TestLanguages::switchKeepsEveryOutputMode()
{
    QFETCH(QString, button);
    QFETCH(QString, language);
    // Starts in a language other than the target: Romanian when switching to English, English
    // otherwise.
    views::storeLanguage(button == "sbEN" ? QStringLiteral("ro") : QStringLiteral("en"));
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());

    // Outputs 1 and 2 picked by the user, 3 and 5 set as the device or a file would.
    QVERIFY(views::pickItem(rig.find<QComboBox>("ComboBox1"), 7));
    QVERIFY(views::pickItem(rig.find<QComboBox>("ComboBox2"), 0));
    SetControlValue(rig.find("edO3V"), "9");
    SetControlValue(rig.find("edO5V"), "12");
    // Outputs 4 and 6 keep their start-up values; 12 lies past the nine modes.
    const QStringList values = {"8", "1", "9", "4", "12", "6"};
    for (int n = 1; n <= 6; ++n)
        QCOMPARE(rig.text(qPrintable(QStringLiteral("edO%1V").arg(n))), values[n - 1]);

    QTest::mouseClick(rig.find<QToolButton>(qPrintable(button)), Qt::LeftButton);
    const QStringList modes = modeList(qPrintable(language));
    QCOMPARE(modes.size(), 9);
    for (int n = 1; n <= 6; ++n) {
        const auto* combo = rig.find<QComboBox>(qPrintable(QStringLiteral("ComboBox%1").arg(n)));
        QCOMPARE(items(combo), modes);
        const int v = values[n - 1].toInt();
        // A value from 1 to 9 selects item value minus one, so 8 selects item 7; output 5's 12
        // leaves no item selected.
        QCOMPARE(combo->currentIndex(), v <= 9 ? v - 1 : -1);
        if (v <= 9)
            QCOMPARE(combo->currentText(), modes[v - 1]);
        // The switch rebuilds the lists without changing any value, even one that no mode matches.
        QCOMPARE(rig.text(qPrintable(QStringLiteral("edO%1V").arg(n))), values[n - 1]);
    }
}

// A mode value that is no number (from a file, say) shows no mode for its own output only.
void TestLanguages::switchWithModeThatIsNoNumber()
{
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    // Only output 4's value is not a number; the others keep start-up values that select item n -
    // 1.
    SetControlValue(rig.find("edO4V"), "x");
    QTest::mouseClick(rig.find<QToolButton>("sbRO"), Qt::LeftButton);
    for (int n = 1; n <= 6; ++n) {
        const auto* combo = rig.find<QComboBox>(qPrintable(QStringLiteral("ComboBox%1").arg(n)));
        // Output 4 shows no mode while every other list keeps its selection through the switch.
        QCOMPARE(combo->currentIndex(), n == 4 ? -1 : n - 1);
    }
    // The text that is no number is kept, not cleared or replaced.
    QCOMPARE(rig.text("edO4V"), QStringLiteral("x"));
}

PRAGANT_VIEWS_TEST_MAIN(TestLanguages)
#include "tst_Languages.moc"
