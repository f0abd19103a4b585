/*
 * Tests reading a settings page from an INI-style file and saving it back, through
 * openSettingsFile, saveSettingsFields and ProfileFile. init builds a fresh page of fields and its
 * ControlDesc list before each slot, while every slot shares one temporary folder. A file is read
 * as code page 1250 unless a byte-order mark names UTF-8 or UTF-16, and a save keeps other
 * sections, comments, the spelling of keys and the encoding. A failed save leaves the old file as
 * it was, and an unusable file is refused with a Problem value before any field changes.
 */
#include "ControlDesc.h"
#include "FieldCodec.h"
#include "ProfileFile.h"
#include "SettingsFields.h"
#include "SettingsPageFixture.h"
#include "SmallDisk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives a marker text when the file cannot be opened, so a comparison fails visibly instead of
// matching an empty file.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// QVERIFY and QCOMPARE return only from this helper on failure; the calling slot goes on, and the
// fault surfaces in its later checks.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Written as a Windows editor would: code page 1250, CR LF, comments, other sections,
// names in other letter case, blanks and quotes around values.
const QByteArray windowsFixture = "; Bisora settings\r\n"
                                  "[Other]\r\n"
                                  "Key = kept as it is \r\n"
                                  "\r\n"
                                  "[settings]\r\n"
                                  " EDSUPERUSERNR = 'B\xF6 \xFB 1' \r\n"
                                  "; edApn1User=commented out\r\n"
                                  "cbInOut2Type=nc\r\n"
                                  "cbEOL1=0\r\n"
                                  "edApn1Name = \"  spaced  \"\r\n"
                                  "[Tail]\r\n"
                                  "x=1\r\n";

// The C library's text for an errno value, which the expected error messages end with.
QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Builds the message of a failed save, "Unable to write to <path>: " followed by the reason for
// the error.
QString unableToWrite(const QString& path, int error)
{
    return QStringLiteral("Unable to write to %1: %2").arg(path, reasonOf(error));
}

// The default encoder writes no byte-order mark, so the rows add the mark themselves.
QByteArray utf16(const QString& text, QStringConverter::Encoding encoding)
{
    return QStringEncoder(encoding)(text);
}

// Bytes that hold no section header line: no line starts with '['.
QByteArray randomBytes()
{
    // The fixed seed 15 gives the same 4096 bytes on every run, so a failing row can be repeated.
    QRandomGenerator generator(15);
    QByteArray bytes(4096, '\0');
    for (char& c : bytes)
        c = char(generator.bounded(256));
    // With every '[' replaced, no line can be a section header.
    bytes.replace('[', 'x');
    return bytes;
}

} // namespace

using Problem = SettingsFileRead::Problem;
// Lets Problem values travel as a column of test data.
Q_DECLARE_METATYPE(SettingsFileRead::Problem)

class TestSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs before each slot, so changes one slot makes to fields do not carry into the next.
    void init()
    {
        m_page = makeSettingsPage();
        m_descs = buildSettingsDescs(m_page.get());
        QVERIFY(m_dir.isValid());
    }

    void iniSuffix_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("used");
        QTest::newRow("upper case kept") << "conf.INI" << "conf.INI";
        QTest::newRow("ini kept") << "/x/setup.ini" << "/x/setup.ini";
        // A name not ending in ".ini", in any letter case, gets ".ini" added; "conf.INI" and
        // ".ini" are kept.
        QTest::newRow("other suffix") << "conf.txt" << "conf.txt.ini";
        QTest::newRow("short") << "a" << "a.ini";
        QTest::newRow("just suffix") << ".ini" << ".ini";
        QTest::newRow("no dot") << "confini" << "confini.ini";
    }

    void iniSuffix()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, used);
        QCOMPARE(withIniSuffix(chosen), used);
    }

    void opensWindowsFixtureAndKeepsOtherSections()
    {
        const QString path = m_dir.filePath("hand.ini");
        writeBytes(path, windowsFixture);
        // Index 1 is NC; it is set first to show that a list the file does not name keeps its
        // selection.
        field<QComboBox>("cbInOut3Type")->setCurrentIndex(1);
        openSettingsFile(path, m_descs);
        // The key matches in another letter case, the bytes are decoded as code page 1250, and
        // quotes and outer blanks are stripped from values while blanks inside the quotes stay.
        QCOMPARE(field<QLineEdit>("edSuperusernr")->text(), QString::fromUtf8("Bö ű 1"));
        QCOMPARE(field<QLineEdit>("edApn1Name")->text(), QString("  spaced  "));
        QCOMPARE(field<QComboBox>("cbInOut2Type")->currentText(), QString("NC"));
        QVERIFY(!field<QCheckBox>("cbEOL1")->isChecked());
        // Missing entries: edits emptied, check boxes checked, lists keep their selection.
        QCOMPARE(field<QLineEdit>("edApn1User")->text(), QString());
        QCOMPARE(field<QLineEdit>("edCIDCode1")->text(), QString());
        QVERIFY(field<QCheckBox>("cbEOL2")->isChecked());
        QCOMPARE(field<QComboBox>("cbInOut3Type")->currentText(), QString("NC"));

        QString error;
        // The settings entries are rewritten in place, over the file that was opened.
        QVERIFY(saveSettingsFields(path, m_descs, &error));
        const QByteArray saved = readBytes(path);
        // Everything before the section, the comment, the blank line and the other section
        // included, comes back byte for byte.
        QVERIFY(saved.startsWith("; Bisora settings\r\n[Other]\r\nKey = kept as it is \r\n\r\n[settings]\r\n"));
        QVERIFY(saved.endsWith("[Tail]\r\nx=1\r\n"));
        // Replaced entries keep the spelling their keys have in the file.
        QVERIFY(saved.contains(
            "\r\nEDSUPERUSERNR=B\xF6 \xFB 1\r\n; edApn1User=commented out\r\ncbInOut2Type=NC\r\n"));
        // No blank lines are added, and every line end stays CR LF.
        QVERIFY(!saved.contains("\n\n") && saved.count('\n') == saved.count("\r\n"));
        // The section is not written a second time under the program's own spelling of its name.
        QCOMPARE(saved.count("[settings]") + saved.count("[Settings]"), 1);

        ProfileFile reread;
        QVERIFY(reread.load(path));
        // Section and key are found in any letter case, and the value is read with its outer
        // blanks trimmed.
        QCOMPARE(reread.readString("Other", "key"), QByteArray("kept as it is"));
        QCOMPARE(reread.readString("SETTINGS", "edApn1Name"), QByteArray("  spaced  "));
        QCOMPARE(reread.readString("Settings", "edApn1User"), QByteArray(""));
    }

    void newFileHasOneEntryPerField()
    {
        const QString path = m_dir.filePath("setup.ini");
        // With no file at the path, a new one is made with a header and one entry per field.
        QVERIFY(saveSettingsFields(path, m_descs));
        const QByteArrayList lines = readBytes(path).split('\n');
        QCOMPARE(lines.first(), QByteArray("[Settings]\r"));
        QCOMPARE(lines.size(), 1 + 120 + 1); // header, entries, the empty rest after the last CR LF
        QCOMPARE(lines.at(1), QByteArray("cbUseBackupServers=0\r"));
        QCOMPARE(lines.at(2), QByteArray("edSuperusernr=\r"));
        QCOMPARE(lines.at(120), QByteArray("cbTestReportMS2=0\r"));
        // A fresh combo writes its selected item, and seBattLow writes its starting value.
        QVERIFY(lines.contains("cbInOut2Type=NO\r"));
        QVERIFY(lines.contains("seBattLow=11500\r"));
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        // Each value must read back exactly, even blanks and quotes at its ends, which the reader
        // strips from plain values, and text that looks like a comment, an entry or a section
        // header.
        QTest::newRow("leading blank") << " lead";
        QTest::newRow("trailing blank") << "trail ";
        QTest::newRow("only blanks") << "   ";
        QTest::newRow("tab") << "\tx";
        QTest::newRow("double quoted") << "\"quoted\"";
        QTest::newRow("single quoted") << "'single'";
        QTest::newRow("one quote") << "\"";
        QTest::newRow("mixed quotes") << "'x\"";
        QTest::newRow("quoted with blanks") << " \"a\" ";
        QTest::newRow("equals") << "a=b=c";
        QTest::newRow("semicolon") << ";not a comment";
        QTest::newRow("bracket") << "[Tail]";
        QTest::newRow("empty") << "";
        QTest::newRow("hungarian") << QString::fromUtf8("ÁÉÍÓÖŐÚÜŰ áéíóöőúüű");
        QTest::newRow("romanian") << QString::fromUtf8("ĂÂÎŞŢ ăâîşţ");
        QTest::newRow("long") << QString(5000, QChar('z'));
    }

    void valuesRoundTrip()
    {
        QFETCH(QString, value);
        const QString path = m_dir.filePath("values.ini");
        writeBytes(path, windowsFixture);
        auto* edit = field<QLineEdit>("edInName2");
        edit->setText(value);
        QVERIFY(saveSettingsFields(path, m_descs));
        // The field is changed before reopening, so the check below shows the value came from the
        // file.
        edit->setText("changed");
        openSettingsFile(path, m_descs);
        QCOMPARE(edit->text(), value);
        // and again over the file it wrote itself
        QVERIFY(saveSettingsFields(path, m_descs));
        openSettingsFile(path, m_descs);
        QCOMPARE(edit->text(), value);
    }

    void lineBreakValueFailsAndKeepsOldFile()
    {
        const QString path = m_dir.filePath("old.ini");
        writeBytes(path, windowsFixture);
        // A CR LF inside a value cannot be stored in a one-line entry, so the save must fail.
        field<QLineEdit>("edInName3")->setText("two\r\nlines");
        QString error;
        QVERIFY(!saveSettingsFields(path, m_descs, &error));
        QCOMPARE(error, QString("Unable to write to %1: the value of edInName3 holds a line break "
                                "or a NUL character")
                            .arg(path));
        // The refused save leaves the file untouched.
        QCOMPARE(readBytes(path), windowsFixture);
    }

    void missingFolderFails()
    {
        const QString path = m_dir.filePath("no/such/folder/conf.ini");
        QString error;
        QVERIFY(!saveSettingsFields(path, m_descs, &error));
        // The reason is the C library's text for ENOENT.
        QCOMPARE(error, unableToWrite(path, ENOENT));
    }

    void readOnlyFolderFailsAndKeepsOldFile()
    {
        const QString folder = m_dir.filePath("locked");
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + "/conf.ini";
        writeBytes(path, windowsFixture);
        // Read and search rights only, so no new file can be made in the folder.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        // Root ignores the permission bits, so a probe write decides whether the test can mean
        // anything; the rights are given back before skipping so the folder can be removed.
        const bool writable = QFile(folder + "/probe").open(QIODevice::WriteOnly);
        if (writable) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("the folder stays writable for this user (root)");
        }
        QString error;
        const bool saved = saveSettingsFields(path, m_descs, &error);
        // Rights are given back before any check, since a failed check returns at once and would
        // leave the folder locked.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!saved);
        QCOMPARE(error, unableToWrite(path, EACCES));
        QCOMPARE(readBytes(path), windowsFixture);
    }

    void unusableFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: no file; "<dir>": a folder
        QTest::addColumn<Problem>("problem");
        QTest::addColumn<QString>("detail");
        const QByteArray bom = "\xEF\xBB\xBF";
        // Without a file the problem is Missing, with an empty detail.
        QTest::newRow("missing") << "none.ini" << QByteArray() << Problem::Missing << "";
        QTest::newRow("folder") << "dir.ini" << QByteArray("<dir>") << Problem::Unreadable
                                << reasonOf(EISDIR);
        QTest::newRow("empty") << "empty.ini" << QByteArray("") << Problem::NotSettings << "";
        QTest::newRow("other program") << "other.ini" << QByteArray("[Other]\r\nedApn1Name=x\r\n")
                                       << Problem::NotSettings << "";
        QTest::newRow("random bytes")
            << "random.ini" << randomBytes() << Problem::NotSettings << "";
        QTest::newRow("header without ]")
            << "open.ini" << QByteArray("[Settings\r\nedApn1Name=x\r\n") << Problem::NotSettings
            << "";
        QTest::newRow("BOM, other program") << "bom.ini" << bom + "[Other]\r\nk=1\r\n"
                                            << Problem::NotSettings << "";
        // A "Settings" section that holds no entry for any field is no settings file either.
        QTest::newRow("other program's Settings")
            << "theme.ini" << QByteArray("[Settings]\r\nTheme=dark\r\n") << Problem::NotSettings
            << "";
        QTest::newRow("header alone")
            << "header.ini" << QByteArray("[Settings]\r\n") << Problem::NotSettings << "";
        QTest::newRow("entries commented out")
            << "commented.ini" << QByteArray("[Settings]\r\n;edApn1Name=x\r\n; cbEOL1=0\r\n")
            << Problem::NotSettings << "";
        QTest::newRow("entries in another section")
            << "elsewhere.ini"
            << QByteArray("[Settings]\r\nTheme=dark\r\n[Other]\r\nedApn1Name=x\r\n")
            << Problem::NotSettings << "";
        // Lone CRs do not end lines, so the header line never closes and no entry is found.
        QTest::newRow("line ends turned into lone CRs")
            << "mac.ini" << QByteArray("[Settings]\redApn1Name=x\rcbEOL1=0\redPIN1=1234\r")
            << Problem::NotSettings << "";
        QTest::newRow("NUL in a value")
            << "nul.ini" << QByteArray("[Settings]\r\nedApn1User=ok\r\nedApn1Name=a\0b\r\n", 43)
            << Problem::BadValue << "edApn1Name";
        QTest::newRow("CR in a value") << "cr.ini" << QByteArray("[Settings]\r\nedPIN1=12\r34\r\n")
                                       << Problem::BadValue << "edPIN1";
        // Here LF alone ends the header line, yet the CR left before the final CR LF stays in the
        // value and makes it bad.
        QTest::newRow("CR at a value's end")
            << "crcr.ini" << QByteArray("[Settings]\nedPIN2=1234\r\r\n") << Problem::BadValue
            << "edPIN2";
        // The mark makes the file UTF-8, so the value decodes to a letter the code page cannot
        // hold.
        QTest::newRow("letter outside code page 1250")
            << "han.ini" << bom + QByteArray("[Settings]\r\nedInName1=\xE4\xB8\xAD\r\n")
            << Problem::BadValue << "edInName1";
    }

    void unusableFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(Problem, problem);
        QFETCH(QString, detail);
        const QString path = m_dir.filePath(name);
        // "<dir>" makes a folder, a null content makes nothing, and any other content is written
        // as a file.
        if (content == "<dir>")
            QVERIFY(QDir().mkdir(path));
        else if (!content.isNull())
            writeBytes(path, content);
        // Known values are set first, so the comparison at the end catches any field a refused
        // read changed.
        SetControlValue(field<QLineEdit>("edApn1Name"), "before");
        SetControlValue(field<QCheckBox>("cbEOL1"), "0");
        const QByteArrayList before = values();

        const SettingsFileRead read = openSettingsFile(path, m_descs);
        QCOMPARE(read.problem, problem);
        QCOMPARE(read.detail, detail);
        QCOMPARE(read.path, path);
        QCOMPARE(values(), before); // no field changed
    }

    void byteOrderMarkNamesTheEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringConverter::Encoding>("encoding");
        // A line of another program in letters code page 1250 lacks, which must survive a save.
        const QString text = QString::fromUtf8("[Other]\r\nname=中文 Ω\r\n[Settings]\r\n"
                                               "edApn1Name=Győr Ţară ș\r\ncbInOut2Type=NC\r\n");
        // Each row puts the mark in front of the whole text, encoded as the mark says.
        QTest::newRow("UTF-8") << "\xEF\xBB\xBF" + text.toUtf8() << QStringConverter::Utf8;
        QTest::newRow("UTF-16 LE")
            << "\xFF\xFE" + utf16(text, QStringConverter::Utf16LE) << QStringConverter::Utf16LE;
        QTest::newRow("UTF-16 BE")
            << "\xFE\xFF" + utf16(text, QStringConverter::Utf16BE) << QStringConverter::Utf16BE;
    }

    void byteOrderMarkNamesTheEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringConverter::Encoding, encoding);
        const QString path = m_dir.filePath("bom.ini");
        writeBytes(path, bytes);
        const SettingsFileRead read = openSettingsFile(path, m_descs);
        QVERIFY(read.ok());
        QCOMPARE(field<QLineEdit>("edApn1Name")->text(), QString::fromUtf8("Győr Ţară ş"));
        // Read into the field, the comma-below ș becomes the cedilla ş, and the field's value is
        // its code page 1250 bytes.
        QCOMPARE(GetControlValue(field<QLineEdit>("edApn1Name")), QByteArray("Gy\xF5r \xDE"
                                                                             "ar\xE3 \xBA"));
        QCOMPARE(field<QComboBox>("cbInOut2Type")->currentText(), QString("NC"));

        // Saved over, the file keeps its mark, its encoding and the other program's line.
        field<QLineEdit>("edApn1Name")->setText(QString::fromUtf8("Brăila"));
        QString error;
        QVERIFY2(saveSettingsFields(path, m_descs, &error), qPrintable(error));
        const QByteArray saved = readBytes(path);
        // A UTF-8 mark is three bytes long, a UTF-16 mark two.
        const int markSize = encoding == QStringConverter::Utf8 ? 3 : 2;
        QCOMPARE(saved.left(markSize), bytes.left(markSize));
        QStringDecoder decode(encoding);
        const QString text = decode(saved.mid(markSize));
        // Decoding without error shows that the whole saved file stayed in its encoding.
        QVERIFY(!decode.hasError());
        QVERIFY(text.startsWith(QString::fromUtf8("[Other]\r\nname=中文 Ω\r\n[Settings]\r\n")));
        QVERIFY(text.contains(QString::fromUtf8("\r\nedApn1Name=Brăila\r\n")));
        // Two lines of the other section, the settings header and 120 entries, each ending in CR
        // LF.
        QCOMPARE(text.count(QStringLiteral("\r\n")), 2 + 1 + 120);
    }

    void partialFileNamesWhatItLacks()
    {
        const QString path = m_dir.filePath("partial.ini");
        writeBytes(path, "[Settings]\r\nedApn1Name=x\r\ncbEOL1=0\r\n");
        const SettingsFileRead read = openSettingsFile(path, m_descs);
        QVERIFY(read.ok());
        // 120 fields less the two the file names leave 118 missing, with cbUseBackupServers first.
        QCOMPARE(read.missingFields.size(), 118);
        QCOMPARE(read.missingFields.first(), QString("cbUseBackupServers"));
        QVERIFY(!read.missingFields.contains("edApn1Name") &&
                !read.missingFields.contains("cbEOL1"));
        QCOMPARE(field<QLineEdit>("edApn1Name")->text(), QString("x"));
        // A missing edit entry leaves the edit empty.
        QCOMPARE(field<QLineEdit>("edCIDCode1")->text(), QString());
    }

    void keysKeepTheirSpelling()
    {
        const QString path = m_dir.filePath("spelling.ini");
        // Section and keys in other letter case, with blanks around a key, are matched, and
        // rewritten in the file's spelling without the blanks.
        writeBytes(path, "[SETTINGS]\r\nedapn2name=old\r\n  CBEOL1 = 1\r\n");
        field<QLineEdit>("edApn2Name")->setText("new");
        field<QCheckBox>("cbEOL1")->setChecked(false);
        QVERIFY(saveSettingsFields(path, m_descs));
        const QByteArray saved = readBytes(path);
        QVERIFY(saved.startsWith("[SETTINGS]\r\nedapn2name=new\r\nCBEOL1=0\r\n"));
        QVERIFY(!saved.contains("edApn2Name") && !saved.contains("cbEOL1"));
    }

    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("error");
        QTest::newRow("full disk") << "full" << ENOSPC;
        QTest::newRow("read-only file system") << "read-only fs" << EROFS;
        QTest::newRow("read-only file") << "read-only file" << EACCES;
        QTest::newRow("parent is a file") << "parent is a file" << ENOTDIR;
    }

    void failedSaveKeepsTheOldFile()
    {
        QFETCH(QString, how);
        QFETCH(int, error);
        const QString folder = m_dir.filePath("disk " + how);
        QVERIFY(QDir().mkdir(folder));
        std::unique_ptr<SmallDisk> disk;
        if (how == "full" || how == "read-only fs") {
            // "full" and "read-only fs" need a small disk of their own; when it cannot be had, the
            // row is skipped with the reason given.
            disk = std::make_unique<SmallDisk>(folder, "64k");
            if (!disk->mounted())
                QSKIP(qPrintable(disk->whyNot()));
        }
        QString path = folder + "/site.ini";
        writeBytes(path, windowsFixture);
        // The filler takes the free space, so the new file cannot be written.
        if (how == "full")
            QVERIFY(disk->fill(folder + "/filler"));
        if (how == "read-only fs")
            QVERIFY(disk->makeReadOnly());
        if (how == "read-only file")
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        // Adding a name after the existing file makes its parent a file, hence ENOTDIR.
        if (how == "parent is a file")
            path += "/site.ini";
        // The folder's entries are listed now, to show afterwards that the save left no extra file
        // behind.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // 3000 letters make the new content longer than the old file.
        field<QLineEdit>("edInName2")->setText(QString(3000, QChar('n')));

        QString message;
        QVERIFY(!saveSettingsFields(path, m_descs, &message));
        QCOMPARE(message, unableToWrite(path, error));
        // The old file is read at its real path, since in the last row the save path is not that
        // file.
        QCOMPARE(readBytes(folder + "/site.ini"), windowsFixture);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    void newFileIsTheOwnersOnly_data()
    {
        QTest::addColumn<int>("oldMode"); // -1: no file before
        QTest::addColumn<int>("newMode");
        // A new file gets 0600 although the umask 022 would allow 0644, while an existing file
        // keeps its mode.
        QTest::newRow("new file") << -1 << 0600;
        QTest::newRow("owner and group") << 0640 << 0640;
        QTest::newRow("everyone reads") << 0644 << 0644;
        QTest::newRow("group writes") << 0660 << 0660;
    }

    void newFileIsTheOwnersOnly()
    {
        QFETCH(int, oldMode);
        QFETCH(int, newMode);
        // The umask is fixed at 022 for the save and put back right after it, before any check can
        // return early.
        const mode_t umask = ::umask(022);
        const QString path = m_dir.filePath("mode.ini");
        if (oldMode >= 0) {
            writeBytes(path, windowsFixture);
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)), 0);
        }
        const bool saved = saveSettingsFields(path, m_descs);
        ::umask(umask);
        QVERIFY(saved);
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), newMode);
    }

    void savingKeepsOwnerAndGroup_data()
    {
        QTest::addColumn<int>("owner"); // of the file before; -1: the saving user
        QTest::addColumn<int>("saver"); // -1: this process as it is
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("ownerAfter"); // -1: the saving user
        QTest::newRow("the saver's own file") << -1 << -1 << 0600 << -1;
        // As "sudo pragant-cli read site.ini" does: the file stays readable by its owner.
        QTest::newRow("another user's file, saved by root") << 65534 << -1 << 0600 << 65534;
        // An ordinary user may not give a file away; the save goes on, the file becomes theirs.
        QTest::newRow("root's file, saved by a user") << 0 << 65534 << 0666 << 65534;
    }

    void savingKeepsOwnerAndGroup()
    {
        QFETCH(int, owner);
        QFETCH(int, saver);
        QFETCH(int, mode);
        QFETCH(int, ownerAfter);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        QCOMPARE(::chmod(folder.constData(), 0777), 0); // the saver must be able to write in it
        const QString path = dir.filePath("owned.ini");
        writeBytes(path, windowsFixture);
        const QByteArray name = QFile::encodeName(path);
        QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
        // chown fails for an ordinary user, so the rows that give the file away need root and are
        // skipped otherwise; the same number serves as user and group id.
        if (owner >= 0 && ::chown(name.constData(), uid_t(owner), gid_t(owner)) != 0)
            QSKIP("only root can give a file to another user");
        ProfileFile file;
        QVERIFY(file.load(path));
        QVERIFY(file.writeString("Settings", "edApn1Name", "saved"));
        if (saver < 0) {
            QString reason;
            QVERIFY2(file.save(path, &reason), qPrintable(reason));
        } else {
            // A child process takes the saver's ids and saves; the parent only reads its exit
            // status, so the test's own ids stay as they were.
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                // Groups are cleared and the group id set before the user id, since after setuid
                // the child could no longer change its groups.
                const bool saved = ::setgroups(0, nullptr) == 0 && ::setgid(gid_t(saver)) == 0 &&
                                   ::setuid(uid_t(saver)) == 0 && file.save(path);
                ::_exit(saved ? 0 : 1);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0);
        }
        struct stat st
        {
        };
        QCOMPARE(::stat(name.constData(), &st), 0);
        // Owner and group are kept when root saves another user's file, and become the saver's
        // when an ordinary user saves.
        QCOMPARE(st.st_uid, ownerAfter < 0 ? ::getuid() : uid_t(ownerAfter));
        QCOMPARE(st.st_gid, ownerAfter < 0 ? ::getgid() : gid_t(ownerAfter));
        // The mode is kept in every row, 0666 included.
        QCOMPARE(int(st.st_mode & 07777), mode);
        ProfileFile reread;
        QVERIFY(reread.load(path));
        QCOMPARE(reread.readString("Settings", "edApn1Name"), QByteArray("saved"));
    }

    void onlyRegularFilesAreRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("detail"); // empty: the file opens
        QTest::addColumn<Problem>("problem");
        const QString pipe = "it is a pipe, not a regular file";
        const QString device = "it is a character device, not a regular file";
        const QString tooLarge = "it is larger than 16 MiB, far more than a settings file";
        QTest::newRow("pipe without a writer") << "pipe" << pipe << Problem::NotRegular;
        QTest::newRow("link to a pipe") << "link to pipe" << pipe << Problem::NotRegular;
        QTest::newRow("endless device") << "/dev/zero" << device << Problem::NotRegular;
        QTest::newRow("link to a device") << "link to /dev/zero" << device << Problem::NotRegular;
        // A file exactly kMaxFileSize long opens, while one byte more is TooLarge.
        QTest::newRow("at the size cap") << "cap"
                                         << "" << Problem::None;
        QTest::newRow("one byte over the cap") << "cap+1" << tooLarge << Problem::TooLarge;
    }

    // Refused at once, before a byte is read: nothing may block or fill the memory.
    void onlyRegularFilesAreRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, detail);
        QFETCH(Problem, problem);
        QTemporaryDir dir;
        QString path = dir.filePath("odd.ini");
        const QByteArray name = QFile::encodeName(path);
        const QString fifo = dir.filePath("fifo");
        // Both pipe rows need the FIFO; "link to pipe" reaches it through a symbolic link at the
        // file's path.
        if (kind.endsWith("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (kind == "pipe")
            path = fifo;
        if (kind == "link to pipe")
            QVERIFY(QFile::link(fifo, path));
        if (kind == "/dev/zero")
            path = kind;
        if (kind == "link to /dev/zero")
            QVERIFY(QFile::link("/dev/zero", path));
        if (kind.startsWith("cap")) { // sparse, so it costs no disk
            writeBytes(path, "");
            // truncate grows the empty file to kMaxFileSize, or one byte more for "cap+1", without
            // writing data.
            QCOMPARE(::truncate(name.constData(), ProfileFile::kMaxFileSize + (kind == "cap+1")),
                     0);
        }
        ProfileFile file;
        QString reason;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(file.load(path, &reason), detail.isEmpty());
        QCOMPARE(reason, detail);
        // A pipe without a writer or an endless device would stall reading, so the load must
        // return within five seconds.
        QVERIFY(clock.elapsed() < 5000);
        // A sparse file reads as zero bytes with no line end, hence one line; a refused file must
        // give the same refusal through readSettingsFile.
        if (detail.isEmpty())
            QCOMPARE(file.lines().size(), 1);
        else
            QCOMPARE(readSettingsFile(path).problem, problem);
    }

    void largeFileWithSettingsAtTheEndOpens()
    {
        const QString path = m_dir.filePath("large.ini");
        QByteArray bytes;
        // More than 1 MiB of comment lines come before the section, and a size below the cap must
        // not stop the reading.
        while (bytes.size() < 1024 * 1024)
            bytes += "; a long comment that some other program put here\r\n";
        bytes += "[Settings]\r\nedApn1Name=far down\r\n";
        writeBytes(path, bytes);
        const SettingsFileRead read = openSettingsFile(path, m_descs);
        QVERIFY(read.ok());
        QCOMPARE(field<QLineEdit>("edApn1Name")->text(), QString("far down"));
    }

    void unicodeFileTakesPropertyText_data()
    {
        QTest::addColumn<QByteArray>("mark");
        QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE");
    }

    void unicodeFileTakesPropertyText()
    {
        QFETCH(QByteArray, mark);
        const QString path = m_dir.filePath("unicode.ini");
        // The file holds only the mark, and the mark sets the encoding the new entry is written
        // in.
        writeBytes(path, mark);
        ProfileFile file;
        QVERIFY(file.load(path));
        // Names and value are code page 1250 bytes; in a Unicode file they are converted, and they
        // must come back as the same bytes.
        QVERIFY(file.writeString("Sz\xE9p", "Gy\xF5r",
                                 " \xDE"
                                 "ar\xE3 "));
        QVERIFY(file.save(path));
        ProfileFile reloaded;
        QVERIFY(reloaded.load(path));
        QCOMPARE(reloaded.lines(), file.lines());
        // Section and key are found in another letter case.
        QCOMPARE(reloaded.readString("SZ\xE9P", "gY\xF5R"), QByteArray(" \xDE"
                                                                       "ar\xE3 "));
        // readText gives the value as Unicode, the letters its bytes mean in code page 1250.
        QCOMPARE(reloaded.readText("Sz\xE9p", "Gy\xF5r"), QString::fromUtf8(" Ţară "));
    }

    void profileWriteRules()
    {
        ProfileFile file;
        QVERIFY(file.writeString("A", "k", "1"));
        QVERIFY(file.writeString("B", "k", "2"));
        QVERIFY(file.writeString("a", "K", "3")); // same entry, other letter case: spelling kept
        QVERIFY(file.writeString("A", "new", "4"));
        // A key holding '=', or a value holding a line break or a NUL, is refused and changes no
        // line.
        QVERIFY(!file.writeString("A", "bad=key", "5"));
        QVERIFY(!file.writeString("A", "k", "x\ny"));
        QVERIFY(!file.writeString("A", "k", QByteArray("x\0y", 3)));
        // A new section goes at the end and a new key at the end of its section, with no blank
        // lines between sections.
        QCOMPARE(file.lines(), (QByteArrayList{"[A]", "k=3", "new=4", "[B]", "k=2"}));
    }

private:
    // The value of every field in descriptor order, to compare before and after a refused read.
    QByteArrayList values() const
    {
        QByteArrayList all;
        for (int i = 0; i < m_descs.count(); ++i)
            all.append(GetControlValue(m_descs.at(i).control));
        return all;
    }

    template <class Kind>
    Kind* field(const char* name)
    {
        // Looks the field up by object name on the page; qFatal ends the whole process, not just
        // the slot.
        Kind* found = m_page->findChild<Kind*>(name);
        if (!found)
            qFatal("fixture lacks %s", name);
        return found;
    }

    // One temporary folder for all slots, living as long as the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_page;
    ControlDescList m_descs;
};

QTEST_MAIN(TestSettingsFile)
#include "tst_SettingsFile.moc"
