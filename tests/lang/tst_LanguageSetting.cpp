// The stored language choice: read as stored, written exactly as passed, never by a switch
// of the texts alone.

#include "LangMan.h"
#include "LanguageSetting.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestLanguageSetting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void missingValueReadsEmptyAndCreatesNothing();
    void writtenExactlyAsPassed_data();
    void writtenExactlyAsPassed();
    void applyingALanguageNeverStores();
    void otherFilesAreNeverRead();
    void failedWriteIsReported();
    void desktopLanguage_data();
    void desktopLanguage();
    void startLanguage_data();
    void startLanguage();

private:
    // The file where the tests expect the stored language to land once user-scope settings point
    // at the temporary folder.
    QString storeFile() const { return m_dir.filePath(QStringLiteral("VEKT/Bisora/Pragant.conf")); }

    // Lives as long as the test object, so the store path stays valid across all tests and is
    // removed with it.
    QTemporaryDir m_dir;
};

void TestLanguageSetting::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Redirects user-scope native settings into the temporary folder before any test reads or
    // writes.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
}

void TestLanguageSetting::init()
{
    // Each test starts with no store file, so nothing an earlier test wrote can be read back.
    QFile::remove(storeFile());
    QVERIFY(!QFile::exists(storeFile()));
}

void TestLanguageSetting::missingValueReadsEmptyAndCreatesNothing()
{
    // An unset value reads as a null QString, and reading creates no file.
    QCOMPARE(readLanguageId(), QString());
    QVERIFY(readLanguageId().isEmpty());
    QVERIFY(!QFile::exists(storeFile()));
}

void TestLanguageSetting::writtenExactlyAsPassed_data()
{
    QTest::addColumn<QString>("code");
    // Mixed case, a leading blank, an unknown code and empty text must all be kept exactly as
    // given.
    for (const char* code : {"ro", "en", "hu", "Ro", "HU", " hu", "de", ""})
        QTest::newRow(code[0] ? code : "empty") << QString::fromLatin1(code);
}

void TestLanguageSetting::writtenExactlyAsPassed()
{
    QFETCH(QString, code);
    writeLanguageId(code);
    QVERIFY(QFile::exists(storeFile()));
    QCOMPARE(readLanguageId(), code);
    // Opened directly as INI, without the store's own reader, to check the key name and the raw
    // value.
    QSettings raw(storeFile(), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("LanguageId")).toString(), code);

    // Writing the same code again keeps it, as a click on the language already shown does.
    writeLanguageId(code);
    QCOMPARE(readLanguageId(), code);
}

void TestLanguageSetting::applyingALanguageNeverStores()
{
    QWidget root;
    auto* label = new QLabel(&root);
    label->setObjectName(QStringLiteral("lbPowerName"));
    LangMan man(&root);
    // Codes covering each branch of the code mapping; none of these switches may create the store
    // file.
    for (const char* code : {"", "HU", "Ro", "de", " hu", "en"})
        man.ApplyLanguage(QString::fromLatin1(code));
    QVERIFY(!QFile::exists(storeFile()));

    writeLanguageId(QStringLiteral("Ro"));
    man.ApplyLanguage(QStringLiteral("en"));
    // The label turns English while the store still says "Ro".
    QCOMPARE(label->text(), QStringLiteral("Supply voltage:"));
    QCOMPARE(readLanguageId(), QStringLiteral("Ro"));
}

// QSettings' fallbacks (an organisation-wide file, the system folders) never decide the language.
void TestLanguageSetting::otherFilesAreNeverRead()
{
    QTemporaryDir system;
    // System scope now points at a second temporary folder, so the files written below stay out of
    // the real system folders.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system.path());
    const QString others[] = {m_dir.filePath(QStringLiteral("VEKT.conf")),
                              system.filePath(QStringLiteral("VEKT/Bisora/Pragant.conf")),
                              system.filePath(QStringLiteral("VEKT.conf"))};
    for (const QString& other : others) {
        // Each fallback file claims "ro"; the store must still read empty, so none of them is
        // consulted.
        QSettings file(other, QSettings::IniFormat);
        file.setValue(QStringLiteral("LanguageId"), QStringLiteral("ro"));
        file.sync();
        QCOMPARE(file.status(), QSettings::NoError);
    }
    QCOMPARE(readLanguageId(), QString());
    QVERIFY(writeLanguageId(QStringLiteral("en")));
    QCOMPARE(readLanguageId(), QStringLiteral("en"));
    // Only the file in m_dir needs removing by hand; the system ones go with that temporary
    // folder.
    QFile::remove(others[0]);
}

void TestLanguageSetting::failedWriteIsReported()
{
    // The first write must succeed so that there is a store to block.
    QVERIFY(writeLanguageId(QStringLiteral("hu")));
    // A file where the store's folder belongs: no write can succeed, whoever runs the test.
    const QString folder = m_dir.filePath(QStringLiteral("VEKT"));
    // Removes the store's folder and its file; the plain file created at the same path then makes
    // creating the folder impossible.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!writeLanguageId(QStringLiteral("ro")));
    // The earlier "hu" went with the folder, so the read is empty rather than the old value.
    QCOMPARE(readLanguageId(), QString());
    // Once the blocking file is gone, writing works again.
    QVERIFY(QFile::remove(folder));
    QVERIFY(writeLanguageId(QStringLiteral("ro")));
    QCOMPARE(readLanguageId(), QStringLiteral("ro"));
}

void TestLanguageSetting::desktopLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("code");
    // Only the language part of the locale counts: Hungarian in Romania gives "hu", Romanian in
    // Moldova gives "ro", and any other language, including the C locale, gives "en".
    QTest::newRow("hu_HU") << "hu_HU" << "hu";
    QTest::newRow("hu_RO") << "hu_RO" << "hu";
    QTest::newRow("ro_RO") << "ro_RO" << "ro";
    QTest::newRow("ro_MD") << "ro_MD" << "ro";
    QTest::newRow("en_US") << "en_US" << "en";
    QTest::newRow("en_GB") << "en_GB" << "en";
    QTest::newRow("de_DE") << "de_DE" << "en";
    QTest::newRow("sk_SK") << "sk_SK" << "en";
    QTest::newRow("C") << "C" << "en";
}

void TestLanguageSetting::desktopLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, code);
    QCOMPARE(desktopLanguageId(QLocale(locale)), code);
}

// A stored choice wins over the desktop, whatever it says; nothing stored (or an empty value)
// leaves the choice to the desktop. Neither case writes.
void TestLanguageSetting::startLanguage_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("start");
    QTest::newRow("nothing, hu desktop") << false << QString() << "hu_HU" << "hu";
    QTest::newRow("nothing, ro desktop") << false << QString() << "ro_RO" << "ro";
    QTest::newRow("nothing, en desktop") << false << QString() << "en_US" << "en";
    QTest::newRow("nothing, fr desktop") << false << QString() << "fr_FR" << "en";
    QTest::newRow("empty, ro desktop") << true << "" << "ro_RO" << "ro";
    QTest::newRow("hu, en desktop") << true << "hu" << "en_US" << "hu";
    QTest::newRow("en, hu desktop") << true << "en" << "hu_HU" << "en";
    // A stored "de" wins over a Romanian desktop and comes back unchanged, not mapped to English.
    QTest::newRow("de, ro desktop") << true << "de" << "ro_RO" << "de";
}

void TestLanguageSetting::startLanguage()
{
    QFETCH(bool, stored);
    QFETCH(QString, code);
    QFETCH(QString, desktop);
    QFETCH(QString, start);
    if (stored)
        QVERIFY(writeLanguageId(code));
    QCOMPARE(startLanguageId(QLocale(desktop)), start);
    // The store file exists only when the test wrote it, even when the start language came from
    // the desktop.
    QCOMPARE(QFile::exists(storeFile()), stored);
    // Reads back the stored code, or nothing when nothing was written; QString() and "" compare
    // equal, so the empty-value row passes as well.
    QCOMPARE(readLanguageId(), code);
}

QTEST_MAIN(TestLanguageSetting)
#include "tst_LanguageSetting.moc"
