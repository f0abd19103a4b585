// Save and Open in the running window: the file a save writes, a full round trip, missing
// entries and files, awkward values, a hand-written Windows file, and failing saves.

#include "Cp1250.h"
#include "FieldCodec.h"
#include "FieldColour.h"
#include "GuiRig.h"
#include "SettingsSchema.h"
#include "SpinEdit.h"
#include "fixtures/ViewsSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fixture(const char* name)
{
    return readBytes(QStringLiteral(PRAGANT_VIEWS_FIXTURES "/") + QString::fromLatin1(name));
}

// The entry lines ("key=value") of one section, in file order.
QByteArrayList sectionEntries(const QByteArray& bytes, const QByteArray& section)
{
    QByteArrayList entries;
    bool inside = false;
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (l.startsWith('[')) {
            inside = l.compare("[" + section + "]", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inside && !l.startsWith(';') && l.contains('='))
            entries.append(l);
    }
    return entries;
}

bool allLinesEndInCrLf(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
    return bytes.endsWith("\r\n");
}

// A property text for every kind of settings field; variants 0 and 1 differ in every field
// and each is one the field keeps as set.
QByteArray variant(const QWidget* field, int v, int index)
{
    const QByteArray name = field->objectName().toLatin1();
    if (auto* combo = qobject_cast<const QComboBox*>(field))
        return toCp1250(combo->itemText(v == 0 ? combo->count() - 1 : 0));
    if (qobject_cast<const QCheckBox*>(field))
        return v == 0 ? "1" : "0";
    if (auto* spin = qobject_cast<const SpinEdit*>(field)) {
        const int span = spin->maximum() - spin->minimum();
        return QByteArray::number(spin->minimum() + span * (v + 1) / 3);
    }
    if (name.contains("AccountID"))
        return v == 0 ? "A1B2" : "0f0f";
    if (name.startsWith("edCIDCode") || name.endsWith("Event") || name == "edTestReportCID")
        return v == 0 ? "1A2" : "3c4";
    if (name.startsWith("edO") && name.endsWith("V"))
        return v == 0 ? "7" : "3";
    if (name == "edTestrepminvalue")
        return v == 0 ? "485" : "601";
    QByteArray text = (v == 0 ? "a" : "b") + QByteArray::number(index);
    if (auto* edit = qobject_cast<const QLineEdit*>(field))
        text.truncate(edit->maxLength());
    return text;
}

} // namespace

class TestSettingsFileGui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { m_rig.reset(); }

    void saveWritesOneSectionInTableOrder_data();
    void saveWritesOneSectionInTableOrder();
    void openRestoresEveryFieldButTheSwitch();
    void missingEntriesOpenEmpty_data();
    void missingEntriesOpenEmpty();
    void awkwardValuesComeBack_data();
    void awkwardValuesComeBack();
    void windowsFileOpensAndKeepsItsOtherLines();
    void failedSaveShowsErrorAndKeepsOldFile_data();
    void failedSaveShowsErrorAndKeepsOldFile();
    void cancelledDialogsDoNothing();
    void unusableFilesAreRefused_data();
    void unusableFilesAreRefused();
    void refusalSpeaksTheWindowsLanguage();
    void utf8FileWithMarkOpens();
    void switchInFileLeavesWriteToItsOwnRules();
    void openNamesTextsFieldsCannotTake();
    void valuesTravelWhole_data();
    void valuesTravelWhole();
    void typingStaysWithinTheLimit();
    void deviceTextInLabelsIsPlain();
    void errorBoxShowsFileNamesAsTheyAre();

private:
    QWidget* field(const std::string& name) const { return m_rig->find(name.c_str()); }
    QString path(const char* name) const { return m_dir->filePath(QString::fromLatin1(name)); }
    void save(const QString& chosen);
    void open(const QString& chosen);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<GuiRig> m_rig;
};

void TestSettingsFileGui::initTestCase()
{
    QVERIFY(views::clearLanguageStore());
    views::storeLanguage(QStringLiteral("en"));
}

void TestSettingsFileGui::init()
{
    QLocale::setDefault(QLocale::c());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_rig = std::make_unique<GuiRig>(GuiRig::Setup{.plugged = false});
    QVERIFY(m_rig->start());
}

void TestSettingsFileGui::save(const QString& chosen)
{
    m_rig->dialogs.savePath = chosen;
    QTest::mouseClick(m_rig->find("btnSave"), Qt::LeftButton);
}

void TestSettingsFileGui::open(const QString& chosen)
{
    m_rig->dialogs.openPath = chosen;
    QTest::mouseClick(m_rig->find("btnOpen"), Qt::LeftButton);
}

void TestSettingsFileGui::saveWritesOneSectionInTableOrder_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("setup") << "setup" << "setup.ini";
    QTest::newRow("conf.INI kept") << "conf.INI" << "conf.INI";
    QTest::newRow("conf.txt") << "conf.txt" << "conf.txt.ini";
}

void TestSettingsFileGui::saveWritesOneSectionInTableOrder()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QVERIFY(views::pickItem(m_rig->find<QComboBox>("cbInOut2Type"), 1));
    views::clickBox(m_rig->find("cbEOL3"));
    save(m_dir->filePath(chosen));
    QVERIFY(m_rig->dialogs.errors.isEmpty());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{written});

    const QByteArray bytes = readBytes(m_dir->filePath(written));
    QVERIFY(bytes.startsWith("[Settings]\r\n"));
    QVERIFY(allLinesEndInCrLf(bytes));
    QCOMPARE(bytes.count('['), 1);
    const QByteArrayList entries = sectionEntries(bytes, "Settings");
    const auto& fields = settingsFields();
    QCOMPARE(entries.size(), qsizetype(120));
    QCOMPARE(qsizetype(fields.size()), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::string& name = fields[size_t(i)];
        QCOMPARE(entries[i], QByteArray::fromStdString(name) + "=" + GetControlValue(field(name)));
    }
    QVERIFY(entries.contains("cbInOut2Type=NC"));
    QVERIFY(entries.contains("cbEOL3=1"));
    QVERIFY(entries.contains("cbEOL2=0"));
}

void TestSettingsFileGui::openRestoresEveryFieldButTheSwitch()
{
    const auto& fields = settingsFields();
    for (int v : {0, 1}) {
        for (size_t i = 0; i < fields.size(); ++i)
            SetControlValue(field(fields[i]), variant(field(fields[i]), v, int(i)));
        if (v == 1)
            break;
        save(path("all.ini"));
    }
    QVERIFY(m_rig->dialogs.errors.isEmpty());
    // Every field now differs from the file.
    for (size_t i = 0; i < fields.size(); ++i)
        QVERIFY2(GetControlValue(field(fields[i])) != variant(field(fields[i]), 0, int(i)),
                 fields[i].c_str());

    open(path("all.ini"));
    QVERIFY(m_rig->window->settingsLoaded());
    for (size_t i = 0; i < fields.size(); ++i) {
        const QByteArray expected = fields[i] == "cbUseBackupServers"
                                        ? QByteArray("0")
                                        : variant(field(fields[i]), 0, int(i));
        QCOMPARE(GetControlValue(field(fields[i])), expected);
    }
    QCOMPARE(m_rig->find<QComboBox>("ComboBox1")->currentIndex(), 6); // from edO1V = 7
    QCOMPARE(m_rig->find<QLineEdit>("edTestReportHour")->text(), QStringLiteral("08:05"));
    QCOMPARE(m_rig->find<QLabel>("lbSIM2BackupServers")->text(),
             QStringLiteral("Secondary monitoring station disabled"));
    QVERIFY(!m_rig->find("edSIM1IP3")->isEnabled());
}

void TestSettingsFileGui::missingEntriesOpenEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("one entry") << QByteArray("[Settings]\r\nedApn1Name=\r\n");
    QTest::newRow("empty values") << QByteArray("[Settings]\r\nedApn1Name=\r\ncbEOL1=\r\n");
}

void TestSettingsFileGui::missingEntriesOpenEmpty()
{
    QFETCH(QByteArray, content);
    QVERIFY(writeBytes(path("sparse.ini"), content));
    SetControlValue(field("cbIn1ARemType"), "KX-31");
    SetControlValue(field("cbInOut4Type"), "NC");
    SetControlValue(field("edApn1Name"), "before");
    SetControlValue(field("seSIM1Test1"), "120");
    open(path("sparse.ini"));

    QVERIFY(m_rig->window->settingsLoaded());
    for (const std::string& name : settingsFields()) {
        const QWidget* f = field(name);
        if (auto* combo = qobject_cast<const QComboBox*>(f)) {
            const QString kept = name == "cbIn1ARemType" ? "KX-31"
                                 : name == "cbInOut4Type" ? "NC"
                                 : QString::fromStdString(designValue(name));
            QCOMPARE(combo->currentText(), kept);
        } else if (qobject_cast<const QCheckBox*>(f)) {
            QCOMPARE(GetControlValue(f), QByteArray(name == "cbUseBackupServers" ? "0" : "1"));
        } else {
            QVERIFY2(GetControlValue(f).isEmpty(), name.c_str());
        }
    }
    QCOMPARE(m_rig->find<QLineEdit>("edTestReportHour")->text(), QStringLiteral("02:00"));
}

void TestSettingsFileGui::awkwardValuesComeBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("Hungarian") << QString::fromUtf8("Győr, Őrség: ŰŐűő áéíóöüú");
    QTest::newRow("Romanian") << QString::fromUtf8("Brăila, Târgu Mureş, Ţară ÂÎ");
    QTest::newRow("blanks around") << "  lead and trail  ";
    QTest::newRow("only blanks") << "   ";
    QTest::newRow("double quotes") << "\"quoted\"";
    QTest::newRow("single quotes") << "'single'";
    QTest::newRow("one quote") << "\"half";
    QTest::newRow("equals inside") << "a=b=c";
    QTest::newRow("equals first") << "=x";
    QTest::newRow("semicolon first") << ";not a comment";
    QTest::newRow("brackets") << "[Settings]";
    QTest::newRow("empty") << "";
}

void TestSettingsFileGui::awkwardValuesComeBack()
{
    QFETCH(QString, value);
    auto* name = m_rig->find<QLineEdit>("edInName3");
    auto* comment = m_rig->find<QLineEdit>("edSIM2Comment1");
    name->setText(value);
    comment->setText(value);
    save(path("odd.ini"));
    QVERIFY(m_rig->dialogs.errors.isEmpty());
    const QByteArray bytes = readBytes(path("odd.ini"));
    QCOMPARE(sectionEntries(bytes, "Settings").size(), qsizetype(120));
    QVERIFY(bytes.contains(toCp1250(value))); // the file is in code page 1250

    name->setText(QStringLiteral("other"));
    comment->setText(QStringLiteral("other"));
    open(path("odd.ini"));
    QCOMPARE(name->text(), value);
    QCOMPARE(comment->text(), value);
}

void TestSettingsFileGui::windowsFileOpensAndKeepsItsOtherLines()
{
    const QByteArray original = fixture("windows_dialect.ini");
    QVERIFY(original.startsWith("; Pragant settings"));
    QVERIFY(original.contains("Gy\xF5r")); // code page 1250, as written on Windows
    QVERIFY(writeBytes(path("hand.ini"), original));
    SetControlValue(field("edApn2Name"), "not in the file");
    open(path("hand.ini"));

    const struct {
        const char* field;
        const char* value; // UTF-8
    } expected[] = {
        {"edSuperusernr", "+36 30 123 4567"},
        {"edApn1Name", "internet.example.hu"},
        {"edApn1User", "Győr felhasználó"},
        {"edInName1", "Bejárati ajtó"},
        {"edInName2", "Uşă spate"},
        {"cbInOut2Type", "NC"},
        {"cbEOL1", "1"},
        {"cbIn1ARemType", "KX-31"},
        {"seBattLow", "11800"},
        {"edO3V", "8"},
        {"edTestrepminvalue", "485"},
        {"edSIM1AccountID1", "12ab"},
        {"cbUseBackupServers", "0"},
        {"edApn2Name", ""},
    };
    for (const auto& e : expected)
        QCOMPARE(m_rig->text(e.field), QString::fromUtf8(e.value));
    QCOMPARE(m_rig->find<QLineEdit>("edBattlowVisible")->text(), QStringLiteral("11.8"));
    QCOMPARE(m_rig->find<QComboBox>("ComboBox3")->currentText(),
             QStringLiteral("Indicates battery trouble"));
    QCOMPARE(m_rig->find<QLineEdit>("edTestReportHour")->text(), QStringLiteral("08:05"));
    QCOMPARE(fieldColour(field("edSIM1AccountID1")), clWindow());

    // Saved over: the other sections and the comments stay, the entries are replaced.
    m_rig->find<QLineEdit>("edInName1")->setText(QString::fromUtf8("Hátsó ajtó"));
    save(path("hand.ini"));
    QVERIFY(m_rig->dialogs.errors.isEmpty());
    const QByteArray saved = readBytes(path("hand.ini"));
    QVERIFY(allLinesEndInCrLf(saved));
    QVERIFY(saved.startsWith("; Pragant settings, written by hand in Notepad\r\n"
                             "[Other]\r\nKey = kept as it is \r\n\r\n"));
    QVERIFY(saved.endsWith("[Tail]\r\nx=1\r\n"));
    QVERIFY(saved.contains("\r\n; edApn1User=commented out\r\n"));
    QVERIFY(saved.contains("H\xE1ts\xF3 ajt\xF3"));
    QVERIFY(!saved.contains("Bej\xE1rati"));
    QCOMPARE(sectionEntries(saved, "Settings").size(), qsizetype(120));
    QCOMPARE(sectionEntries(saved, "Other"), QByteArrayList{"Key = kept as it is "});

    SetControlValue(field("edApn1User"), "x");
    open(path("hand.ini"));
    QCOMPARE(m_rig->text("edApn1User"), QString::fromUtf8("Győr felhasználó"));
    QCOMPARE(m_rig->text("edInName1"), QString::fromUtf8("Hátsó ajtó"));
}

void TestSettingsFileGui::failedSaveShowsErrorAndKeepsOldFile_data()
{
    QTest::addColumn<QString>("chosen");  // relative to the test folder
    QTest::addColumn<QString>("written"); // what the error names
    QTest::addColumn<QString>("oldFile"); // a file that must stay as it was
    QTest::addColumn<QString>("value");   // for edInName3
    QTest::addColumn<QString>("reason");
    QTest::newRow("parent is a file") << "plain.txt/setup"
                                      << "plain.txt/setup.ini"
                                      << "plain.txt"
                                      << "" << QString::fromLocal8Bit(std::strerror(ENOTDIR));
    QTest::newRow("no such folder") << "none/deeper/setup.ini"
                                    << "none/deeper/setup.ini"
                                    << "old.ini"
                                    << "" << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("value with a line break")
        << "old.ini"
        << "old.ini"
        << "old.ini"
        << "two\nlines"
        << "the value of edInName3 holds a line break or a NUL character";
}

void TestSettingsFileGui::failedSaveShowsErrorAndKeepsOldFile()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QString, oldFile);
    QFETCH(QString, value);
    QFETCH(QString, reason);
    const QByteArray old = fixture("windows_dialect.ini");
    QVERIFY(writeBytes(m_dir->filePath(oldFile), old));
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (!value.isEmpty())
        m_rig->find<QLineEdit>("edInName3")->setText(value);

    save(m_dir->filePath(chosen));
    QCOMPARE(
        m_rig->dialogs.errors,
        QStringList{
            QStringLiteral("Unable to write to %1: %2").arg(m_dir->filePath(written), reason)});
    QCOMPARE(readBytes(m_dir->filePath(oldFile)), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(m_rig->dialogs.messages.isEmpty());
}

void TestSettingsFileGui::cancelledDialogsDoNothing()
{
    SetControlValue(field("edApn1Name"), "kept");
    save(QString());
    open(QString());
    QVERIFY(QDir(m_dir->path()).isEmpty());
    QCOMPARE(m_rig->text("edApn1Name"), QStringLiteral("kept"));
    QVERIFY(!m_rig->window->settingsLoaded());
    QVERIFY(m_rig->dialogs.errors.isEmpty());
}

void TestSettingsFileGui::unusableFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file; "<dir>": a folder
    QTest::addColumn<QString>("message");    // %1: the path
    QTest::newRow("no section") << QByteArray("[Other]\r\nedApn1Name=x\r\n")
                                << "%1 is not a Pragant settings file.";
    QTest::newRow("mark before another program's file")
        << QByteArray("\xEF\xBB\xBF[Other]\r\nedApn1Name=x\r\n")
        << "%1 is not a Pragant settings file.";
    QTest::newRow("empty") << QByteArray("") << "%1 is not a Pragant settings file.";
    QTest::newRow("section without a field's entry")
        << QByteArray("[Settings]\r\nTheme=dark\r\n") << "%1 is not a Pragant settings file.";
    QTest::newRow("empty section")
        << QByteArray("[Settings]\r\n") << "%1 is not a Pragant settings file.";
    QTest::newRow("missing") << QByteArray() << "%1 does not exist.";
    QTest::newRow("folder") << QByteArray("<dir>")
                            << "%1 cannot be read: " +
                                   QString::fromLocal8Bit(std::strerror(EISDIR));
    // Open would otherwise wait for a writer that never comes.
    QTest::newRow("pipe") << QByteArray("<fifo>")
                          << "%1 cannot be read: it is not a regular file but a pipe, a device or "
                             "a socket.";
    QTest::newRow("larger than 16 MiB")
        << QByteArray("<huge>")
        << "%1 cannot be read: it is larger than 16 MiB, far more than a settings file.";
    QTest::newRow("NUL in a value")
        << QByteArray("[Settings]\r\nedApn1Name=a\0b\r\n", 29)
        << "%1 cannot be opened: the value of edApn1Name holds a character that no field can take.";
}

void TestSettingsFileGui::unusableFilesAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString file = path("refused.ini");
    if (content == "<dir>")
        QVERIFY(QDir().mkdir(file));
    else if (content == "<fifo>")
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); // nobody writes
    else if (content == "<huge>") // sparse: no disk is spent
        QVERIFY(writeBytes(file, "[Settings]\r\n") &&
                ::truncate(QFile::encodeName(file).constData(), 17 << 20) == 0);
    else if (!content.isNull())
        QVERIFY(writeBytes(file, content));
    SetControlValue(field("edApn1Name"), "kept");
    QByteArrayList before;
    for (const std::string& name : settingsFields())
        before << GetControlValue(field(name));

    open(file);
    QCOMPARE(m_rig->dialogs.errors, QStringList{message.arg(file)});
    QVERIFY(!m_rig->window->settingsLoaded());
    QByteArrayList after;
    for (const std::string& name : settingsFields())
        after << GetControlValue(field(name));
    QCOMPARE(after, before);
}

void TestSettingsFileGui::refusalSpeaksTheWindowsLanguage()
{
    QVERIFY(writeBytes(path("other.ini"), "[Other]\r\nk=1\r\n"));
    const struct
    {
        const char* code;
        const char* text; // UTF-8
    } languages[] = {
        {"hu", "%1 nem Pragant beállításfájl."},
        {"ro", "%1 nu este un fişier de setări Pragant."},
        {"en", "%1 is not a Pragant settings file."},
    };
    for (const auto& l : languages) {
        m_rig->window->SetLanguage(QString::fromLatin1(l.code), false);
        m_rig->dialogs.errors.clear();
        open(path("other.ini"));
        QCOMPARE(m_rig->dialogs.errors,
                 QStringList{QString::fromUtf8(l.text).arg(path("other.ini"))});
    }
}

void TestSettingsFileGui::utf8FileWithMarkOpens()
{
    QVERIFY(writeBytes(path("bom.ini"), "\xEF\xBB\xBF[Settings]\r\nedApn1Name=Gy\xC5\x91r\r\n"
                                        "edInName2=Timi\xC8\x99oara\r\ncbEOL1=0\r\n"));
    open(path("bom.ini"));
    QVERIFY(m_rig->dialogs.errors.isEmpty());
    QVERIFY(m_rig->window->settingsLoaded());
    QCOMPARE(GetControlValue(field("edApn1Name")), QByteArray("Gy\xF5r"));
    QCOMPARE(GetControlValue(field("edInName2")), QByteArray("Timi\xBAoara")); // ș as ş
    QCOMPARE(GetControlValue(field("cbEOL1")), QByteArray("0"));
}

void TestSettingsFileGui::switchInFileLeavesWriteToItsOwnRules()
{
    // Attached and logged in; a file with the switch ticked and an invalid secondary account
    // ID, which gates Write only while the switch is ticked.
    m_rig.reset();
    m_rig = std::make_unique<GuiRig>(GuiRig::Setup{.plugged = true});
    QVERIFY(m_rig->start());
    QVERIFY(m_rig->waitAttached(true));
    save(path("switch.ini"));
    QByteArray bytes = readBytes(path("switch.ini"));
    bytes.replace("cbUseBackupServers=0", "cbUseBackupServers=1");
    const qsizetype at = bytes.indexOf("edSIM1AccountID3=");
    QVERIFY(at > 0);
    bytes.insert(at + qsizetype(strlen("edSIM1AccountID3=")), "12G4");
    QVERIFY(writeBytes(path("switch.ini"), bytes));

    open(path("switch.ini"));
    QVERIFY(m_rig->dialogs.errors.isEmpty());
    QVERIFY(!m_rig->find<QCheckBox>("cbUseBackupServers")->isChecked());
    QCOMPARE(m_rig->text("edSIM1AccountID3").left(4), QStringLiteral("12G4"));
    QVERIFY(m_rig->window->invalidGatedFields().isEmpty());
    QVERIFY(m_rig->find("btnWrite")->isEnabled());
}

// A hand-edited file: the texts its fields cannot take are named with what they show instead;
// the file is applied all the same. Texts a field takes in its own form, and entries that are
// missing (they have their own rule), are not named.
void TestSettingsFileGui::openNamesTextsFieldsCannotTake()
{
    save(path("site.ini"));
    QByteArray bytes = readBytes(path("site.ini"));
    const struct {
        const char* entry;
        const char* text;
    } edits[] = {
        {"cbIn2ARemType", "Quarvis_UPD"}, {"cbInOut2Type", "N.C."}, {"cbInOut3Type", "nc"},
        {"cbEOL3", "no"}, {"seSIM1Test1", "060"}, {"cbTestReportEnable", "false"},
        {"edTestrepminvalue", "0485"}, {"edSIM1Port1", "4711"},
    };
    for (const auto& e : edits) {
        const QByteArray start = "\r\n" + QByteArray(e.entry) + "=";
        const qsizetype at = bytes.indexOf(start);
        QVERIFY2(at >= 0, e.entry);
        const qsizetype end = bytes.indexOf("\r\n", at + start.size());
        bytes.replace(at + start.size(), end - at - start.size(), e.text);
    }
    const qsizetype gone = bytes.indexOf("\r\ncbEOL5=");
    bytes.remove(gone, bytes.indexOf("\r\n", gone + 2) - gone);
    QVERIFY(writeBytes(path("site.ini"), bytes));
    SetControlValue(field("cbEOL3"), "0");
    SetControlValue(field("cbTestReportEnable"), "1");

    open(path("site.ini"));

    QVERIFY(m_rig->dialogs.errors.isEmpty());
    QVERIFY(m_rig->window->settingsLoaded());
    QStringList named;
    for (const UnheldText& u : m_rig->window->unheldAtOpen())
        named << u.field->objectName() + "=" + fromCp1250(u.text) + " -> " + fromCp1250(u.held);
    QCOMPARE(named, QStringList({"cbIn2ARemType=Quarvis_UPD -> Quarvis_TCP",
                                 "cbInOut2Type=N.C. -> NO", "cbEOL3=no -> 1",
                                 "cbTestReportEnable=false -> 1"}));
    QCOMPARE(m_rig->dialogs.messages.size(), 1);
    QCOMPARE(m_rig->dialogs.messages.first().text,
             QStringLiteral("4 fields could not take their text in %1; they show another text, "
                            "and a write would send it: \ncbIn2ARemType: \"Quarvis_UPD\" -> "
                            "\"Quarvis_TCP\"\ncbInOut2Type: \"N.C.\" -> \"NO\"\ncbEOL3: \"no\" -> "
                            "\"1\"\ncbTestReportEnable: \"false\" -> \"1\"")
                 .arg(path("site.ini")));
    // The rest of the file is applied, as before.
    QCOMPARE(m_rig->text("edSIM1Port1"), QStringLiteral("4711"));
    QCOMPARE(m_rig->text("cbInOut3Type"), QStringLiteral("NC"));
    QCOMPARE(m_rig->text("seSIM1Test1"), QStringLiteral("060"));
    QCOMPARE(m_rig->text("edTestrepminvalue"), QStringLiteral("485"));

    // A file whose every text is taken says nothing.
    m_rig->dialogs.messages.clear();
    save(path("clean.ini"));
    open(path("clean.ini"));
    QVERIFY(m_rig->window->unheldAtOpen().isEmpty());
    QVERIFY(m_rig->dialogs.messages.isEmpty());
}

void TestSettingsFileGui::valuesTravelWhole_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("value"); // code page 1250, as the device holds it
    QTest::newRow("zone name of 22") << "edInName1" << QByteArray("Front door and hall 22");
    QTest::newRow("port of 6 digits") << "edSIM1Port1" << QByteArray("123456");
    QTest::newRow("port of 9") << "edSIM1Port2" << QByteArray("987654321");
    QTest::newRow("port with blanks") << "edSIM1Port3" << QByteArray("  8080  ");
    QTest::newRow("port in quotes") << "edSIM1Port4" << QByteArray("\"443\"");
    QTest::newRow("zone name in quotes")
        << "edInName1" << QByteArray("'Back door, very long name'");
    QTest::newRow("letters") << "edApn1Name"
                             << QByteArray("Gy\xF5r \xDE"
                                           "ar\xE3 \xBA \xFB \xC1");
    QTest::newRow("long") << "edSuperusernr" << QByteArray(200, '7');
}

void TestSettingsFileGui::valuesTravelWhole()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, value);
    m_rig.reset();
    m_rig = std::make_unique<GuiRig>(GuiRig::Setup{.plugged = true});
    QVERIFY(m_rig->start());
    QVERIFY(m_rig->waitAttached(true));
    std::vector<std::string> keys;
    for (const SchemaBinding& b : settingsSchema())
        if (b.field == field.toStdString())
            keys.push_back(b.key);
    QVERIFY(!keys.empty());
    for (const std::string& key : keys)
        QVERIFY(m_rig->sim->setProperty(key, value.toStdString()));

    // device -> page
    m_rig->click("btnRead");
    QVERIFY(m_rig->dialogs.messages.isEmpty());
    QWidget* edit = m_rig->find(field.toLatin1().constData());
    QCOMPARE(GetControlValue(edit), value);
    QCOMPARE(m_rig->find<QLineEdit>(field.toLatin1().constData())->text(), fromCp1250(value));

    // page -> file
    save(path("travel"));
    QVERIFY(m_rig->dialogs.errors.isEmpty());
    const QByteArrayList entries = sectionEntries(readBytes(path("travel.ini")), "Settings");
    QVERIFY(entries.contains(field.toLatin1() + "=" + value) ||
            entries.contains(field.toLatin1() + "=\"" + value + "\""));

    // file -> page -> device
    for (const std::string& key : keys)
        QVERIFY(m_rig->sim->setProperty(key, "0"));
    SetControlValue(edit, "0");
    open(path("travel.ini"));
    QVERIFY(m_rig->dialogs.errors.isEmpty());
    QCOMPARE(GetControlValue(edit), value);
    QVERIFY(m_rig->find("btnWrite")->isEnabled());
    m_rig->click("btnWrite");
    QVERIFY(m_rig->dialogs.messages.isEmpty());
    for (const std::string& key : keys)
        QCOMPARE(QByteArray::fromStdString(m_rig->sim->property(key).value_or("<missing>")), value);
}

void TestSettingsFileGui::typingStaysWithinTheLimit()
{
    auto* port = m_rig->find<QLineEdit>("edSIM1Port1");
    auto* name = m_rig->find<QLineEdit>("edInName1");
    port->setEnabled(true);
    port->clear();
    QTest::keyClicks(port, "1234567");
    QCOMPARE(port->text(), QStringLiteral("12345"));
    name->clear();
    QTest::keyClicks(name, "abcdefghijklmnopqrstu");
    QCOMPARE(name->text(), QStringLiteral("abcdefghijklmnop"));

    // A longer value set by the program is kept whole; typing cannot make it longer, while
    // deleting still works.
    SetControlValue(name, "Front door and hall 22");
    QCOMPARE(name->text(), QStringLiteral("Front door and hall 22"));
    name->setFocus();
    name->end(false);
    QTest::keyClicks(name, "x");
    QCOMPARE(name->text(), QStringLiteral("Front door and hall 22"));
    QTest::keyClick(name, Qt::Key_Backspace);
    QCOMPARE(name->text(), QStringLiteral("Front door and hall 2"));
    QTest::keyClicks(name, "y");
    QCOMPARE(name->text(), QStringLiteral("Front door and hall 2"));
    name->clear();
    // What a Romanian keyboard types: letters with the comma below.
    for (QChar c : QString::fromUtf8("Ușa țării"))
        QTest::sendKeyEvent(QTest::Click, name, Qt::Key_A, QString(c), Qt::NoModifier);
    QCOMPARE(name->text(), QString::fromUtf8("Uşa ţării"));
}

void TestSettingsFileGui::deviceTextInLabelsIsPlain()
{
    const QByteArray markup = "<b>BISORA</b><img src=x>";
    int labels = 0;
    const ControlDescList& descs = m_rig->window->statusDescs();
    for (int i = 0; i < descs.count(); ++i) {
        auto* label = qobject_cast<QLabel*>(descs.at(i).control);
        if (!label)
            continue;
        ++labels;
        QCOMPARE(label->textFormat(), Qt::PlainText);
        SetControlValue(label, markup);
        QCOMPARE(label->text(), QString::fromLatin1(markup));
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    QVERIFY(labels >= 10);
    SetControlValue(field("edTempGsmSignal1"), "<i>31</i>");
    QCOMPARE(m_rig->find<QLabel>("lbGsmSignal1Value")->text(), QStringLiteral("<i>31</i>"));
    QCOMPARE(m_rig->find<QLabel>("lbGsmSignal1Value")->textFormat(), Qt::PlainText);
}

void TestSettingsFileGui::errorBoxShowsFileNamesAsTheyAre()
{
    WidgetDialogHost host;
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                format = box->textFormat();
                shown = box->text();
                box->accept();
            }
    });
    host.showError(nullptr, QStringLiteral("<b>site</b>.ini is not a Pragant settings file."));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, QStringLiteral("<b>site</b>.ini is not a Pragant settings file."));
}

PRAGANT_VIEWS_TEST_MAIN(TestSettingsFileGui)
#include "tst_SettingsFileGui.moc"
