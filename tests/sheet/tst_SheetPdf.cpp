// The PDF that pragant-cli sheet writes, read back with poppler-utils: every field's caption
// and value in each language, markers on exactly the right rows, secrets masked unless
// asked, the page count the footer says, and the attached settings file byte for byte.

#include "Cp1250.h"
#include "LangTables.h"
#include "SettingsFile.h"
#include "SettingsImage.h"
#include "SheetLayout.h"
#include "SheetTexts.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Outcome of one child process, with its standard output and standard error decoded as UTF-8.
struct Run
{
    // Stays -1 unless the process ended normally, so a crash or a time-out never looks like
    // success or like any real exit code.
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 60 seconds. On a time-out it kills the process and waits again, so the QProcess is
// not destroyed while its child still runs, and it returns "did not finish" with exit code -1.
// Output is read in whole only after the process has finished.
Run run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The CLI's path comes from the PRAGANT_CLI_PATH macro, fixed when the test is built.
Run cli(const QStringList& args)
{
    return run(QStringLiteral(PRAGANT_CLI_PATH), args);
}

// A file that is missing or unreadable gives an empty array.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Text compared as a reader sees it: ligatures and other compatibility forms undone, every
// run of white space one blank.
QString normal(const QString& text)
{
    // Compiled once and shared by every call. NFKC turns a ligature such as "ﬁ" into "fi", and
    // each run of white space, line breaks included, becomes one blank, so "a\n\t b" gives "a b".
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.normalized(QString::NormalizationForm_KC)
        .replace(space, QStringLiteral(" "))
        .trimmed();
}

// pdftotext -raw writes to standard output, selected by "-", in the order the content stream
// holds. A failed run yields an empty string, which callers test for.
QString pdfText(const QString& pdf)
{
    const Run r =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    return r.exitCode == 0 ? normal(r.out) : QString();
}

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A label as the page shows it, said here without the sheet's code.
QString label(const QString& lang, const std::string& key)
{
    // Sources are tried in order: sheetText, then tableText, then fixedCaption, and the first
    // non-empty one wins. For example, " &Port: " loses the '&', is trimmed to "Port:" and is
    // chopped to "Port".
    QString t = sheetText(lang, key.c_str());
    if (t.isEmpty())
        t = tableText(lang, key.c_str());
    if (t.isEmpty())
        t = q(fixedCaption(key));
    t.remove(QLatin1Char('&'));
    t = t.trimmed();
    if (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return normal(t);
}

// A configuration in which every field holds a text of its own, each one the page takes,
// and that `write` accepts (valid account IDs and Contact-ID codes, the secondary station
// off); a few fields keep their design text so that "differs from default" is told apart.
struct Distinct
{
    SettingsImage image;
    QHash<QString, QString> shownEn; // field -> value the sheet shows, language-neutral ones
    // Fields whose chosen text equals their design value. The page must show no "differs from
    // default" marker on these rows.
    QSet<QString> keptDefault;
};

// Walks settingsFields in order with n counting from 1, so the numeric texts differ from field to
// field. The first branch that matches wins. For example, a 3rd field with "AccountID" in its name
// gets 0xA103, shown as "A103"; a 10th Contact-ID field gets 0x1AA, shown as "1AA"; a 5th field
// whose name contains "Port" gets "9005".
Distinct distinctConfiguration()
{
    Distinct d;
    int n = 0;
    for (const std::string& fs : settingsFields()) {
        const QString f = q(fs);
        ++n;
        const FieldKind& kind = fieldKind(fs);
        QString text;
        // These three keep their design text, so keptDefault is never empty and the absence of the
        // default marker is tested too.
        if (f == QLatin1String("cbUseBackupServers") || f == QLatin1String("seSIM1Test1") ||
            f == QLatin1String("edCIDCode1")) {
            text = q(designValue(fs));
        } else if (kind.type == FieldKind::Type::Flag) {
            // A flag is inverted from its design value, so "1" becomes "0" and anything else
            // becomes "1".
            text = designValue(fs) == "1" ? QStringLiteral("0") : QStringLiteral("1");
        } else if (kind.type == FieldKind::Type::Choice) {
            // A choice takes the last item of its list.
            text = q(kind.items.back());
        } else if (f.startsWith(QLatin1String("seSIM"))) {
            text = QString::number(100 + n);
        } else if (f.startsWith(QLatin1String("seSensitivity"))) {
            text = QString::number(200 + n);
        } else if (f == QLatin1String("seBattLow")) {
            // expectedValue expects 11250 to be shown as 11.25 V and 12750 as 12.75 V.
            text = QStringLiteral("11250");
        } else if (f == QLatin1String("seBattHigh")) {
            text = QStringLiteral("12750");
        } else if (f == QLatin1String("udTestReportFreq")) {
            text = QStringLiteral("7");
        } else if (f.startsWith(QLatin1String("edO")) && f.endsWith(QLatin1Char('V'))) {
            // For example, "edO2V" takes the digit 2 and gets mode 4.
            text = QString::number(f.mid(3, 1).toInt() + 2); // modes 3..8
        } else if (f == QLatin1String("edTestrepminvalue")) {
            // 754 is 12 × 60 + 34, which expectedValue expects to be shown as 12:34.
            text = QStringLiteral("754");
        } else if (f.contains(QLatin1String("AccountID"))) {
            text = QString::number(0xA100 + n, 16).toUpper();
        } else if (f.startsWith(QLatin1String("edCIDCode")) ||
                   f == QLatin1String("edSabotageEvent") || f == QLatin1String("edBatteryEvent") ||
                   f == QLatin1String("edTestReportCID")) {
            text = QString::number(0x1A0 + n, 16).toUpper();
        } else if (f.contains(QLatin1String("Port"))) {
            text = QString::number(9000 + n);
        } else if (f.startsWith(QLatin1String("edPIN"))) {
            text = QString::number(4700 + n);
        } else if (f.contains(QLatin1String("Password"))) {
            text = QStringLiteral("Titok%1x").arg(n);
        } else {
            text = QStringLiteral("Tű%1ş").arg(n); // letters of both languages, in code page 1250
        }
        // The image holds code-page 1250 bytes, while shownEn keeps the Unicode text that is
        // compared with the text extracted from the PDF.
        d.image.setFieldText(fs, toCp1250(text)); // as the file and the device hold it
        // A flag or choice that happens to land on its design value is also recorded here, so the
        // marker counts stay exact.
        if (text == q(designValue(fs)))
            d.keptDefault.insert(f);
        d.shownEn.insert(f, text);
    }
    return d;
}

// Data rows for the per-language test, in this order.
const QStringList kLanguages = {QStringLiteral("en"), QStringLiteral("hu"), QStringLiteral("ro")};

} // namespace

// QtTest runs the slots in the order they are declared. initTestCase builds the shared files
// first, and attachedFileRestoresTheDevice reads en.pdf, which everyFieldInEveryLanguage writes
// earlier.
class TestSheetPdf : public QObject
{
    Q_OBJECT

private slots:
    // Writes three files into the temporary directory. site.ini holds the distinct configuration.
    // intended.ini is a copy of that configuration with m_intendedChanges applied. site.json holds
    // the site data.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_config = distinctConfiguration();
        m_file = m_dir.filePath(QStringLiteral("site.ini"));
        QString error;
        QVERIFY2(saveSettingsFile(m_file, m_config.image, &error), qPrintable(error));
        // The copy is taken before the edits, so site.ini differs from intended.ini in exactly the
        // three fields of m_intendedChanges.
        SettingsImage intended = m_config.image;
        for (auto it = m_intendedChanges.begin(); it != m_intendedChanges.end(); ++it)
            QVERIFY(intended.setFieldText(it.key().toStdString(), it.value().toLatin1()));
        m_intended = m_dir.filePath(QStringLiteral("intended.ini"));
        QVERIFY(saveSettingsFile(m_intended, intended, &error));
        m_site = m_dir.filePath(QStringLiteral("site.json"));
        QFile site(m_site);
        QVERIFY(site.open(QIODevice::WriteOnly));
        // Names with Hungarian and Romanian letters. The per-language test looks for the site name
        // and the engineer in the extracted text.
        site.write(
            R"({"company":"Ács és Társa","siteName":"Raktár Ţara","engineer":"Kovács Ödön"})");
    }

    void everyFieldInEveryLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        for (const QString& l : kLanguages)
            QTest::newRow(qPrintable(l)) << l;
    }

    // Each row, in the page's order: its caption, then its value, then exactly its markers.
    void everyFieldInEveryLanguage()
    {
        QFETCH(QString, lang);
        const QString pdf = m_dir.filePath(lang + QStringLiteral(".pdf"));
        // Writes <lang>.pdf from the file, with intended.ini as the comparison and site.json as
        // the site data.
        const Run r = cli({QStringLiteral("--lang"), lang, QStringLiteral("sheet"), pdf,
                           QStringLiteral("--file"), m_file, QStringLiteral("--against"),
                           m_intended, QStringLiteral("--site"), m_site});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // On success the CLI prints the path of the PDF it wrote.
        QCOMPARE(r.out.trimmed(), pdf);
        const QString text = pdfText(pdf);
        QVERIFY(!text.isEmpty());
        QVERIFY(text.contains(QStringLiteral("Kovács Ödön")));
        QVERIFY(text.contains(QStringLiteral("Raktár Ţara")));

        // Each marker is "≠ " followed by its label. The intended marker ends in a colon, and the
        // intended value, as shown in this language, follows it after a blank.
        const QString defaultMark = QStringLiteral("≠ ") + label(lang, "txtSheetDefault");
        const QString intendedMark =
            QStringLiteral("≠ ") + label(lang, "txtSheetIntendedMark") + u':';
        // The search starts at the first group's title, so captions in the header block above it
        // are not matched. Requiring at > 0 means some text must come before that title.
        qsizetype at = text.indexOf(label(lang, sheetGroups().front().title));
        QVERIFY(at > 0);
        struct Expect
        {
            QString field, caption, value;
        };
        // Expected rows in page order. A row with several captions shows them joined by " · ".
        QList<Expect> rows;
        for (const SheetGroup& g : sheetGroups())
            for (const SheetRow& row : g.rows) {
                QStringList parts;
                for (const std::string& key : row.captions)
                    parts.append(label(lang, key));
                rows.append(
                    {q(row.field), parts.join(QStringLiteral(" · ")), expectedValue(lang, row)});
            }
        int markedDefault = 0, markedIntended = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const Expect& e = rows[i];
            // Each caption is searched for after the end of the previous one, which enforces the
            // page order. The cell runs up to the next row's caption, and the last row's cell runs
            // to the end of the text.
            const qsizetype start = text.indexOf(e.caption, at);
            QVERIFY2(start >= 0, qPrintable(e.field + QStringLiteral(": no caption ") + e.caption));
            at = start + e.caption.size();
            const qsizetype end =
                i + 1 < rows.size() ? text.indexOf(rows[i + 1].caption, at) : text.size();
            QVERIFY2(end >= 0,
                     qPrintable(e.field + QStringLiteral(": the next caption is missing")));
            const QString cell = text.mid(at, end - at).trimmed();
            // The value must open the cell; any markers come after it.
            QVERIFY2(cell.startsWith(e.value), qPrintable(e.field + QStringLiteral(": \"") + cell +
                                                          QStringLiteral("\" lacks ") + e.value));
            // Exactly the fields that were not kept at their design text must carry the default
            // marker: present where expected and absent elsewhere.
            const bool byDefault = !m_config.keptDefault.contains(e.field);
            QVERIFY2(cell.contains(defaultMark) == byDefault, qPrintable(e.field + u' ' + cell));
            markedDefault += byDefault;
            const bool byIntended = m_intendedChanges.contains(e.field);
            QVERIFY2(cell.contains(intendedMark) == byIntended, qPrintable(e.field + u' ' + cell));
            if (byIntended) {
                ++markedIntended;
                // The marker must be followed by the intended value in this language's form, for
                // example "12,5 V" in hu and ro.
                QVERIFY2(
                    cell.contains(intendedMark + u' ' + m_intendedShown.value(lang).value(e.field)),
                    qPrintable(e.field + u' ' + cell));
            }
        }
        // Cross-checks the totals, so a marker missing or repeated across rows cannot slip through
        // the per-row checks.
        QCOMPARE(markedIntended, int(m_intendedChanges.size()));
        QCOMPARE(markedDefault, int(rows.size() - m_config.keptDefault.size()));

        // Secrets masked: neither password nor PIN is anywhere in the text.
        for (const QString& f : {QStringLiteral("edApn1Password"), QStringLiteral("edApn2Password"),
                                 QStringLiteral("edPIN1"), QStringLiteral("edPIN2")})
            QVERIFY2(!text.contains(m_config.shownEn.value(f)), qPrintable(f));

        // As many pages as the footer says, each numbered.
        const Run info = run(QStringLiteral("pdfinfo"), {pdf});
        // pdfinfo prints a line such as "Pages:          4"; the captured digits give the page
        // count.
        const QRegularExpressionMatch pages =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.out);
        QVERIFY(pages.hasMatch());
        const int count = pages.captured(1).toInt();
        QVERIFY(count >= 3);
        // The footer template takes the page number and then the total. Every page from 1 to the
        // total must have its footer.
        for (int n = 1; n <= count; ++n)
            QVERIFY2(text.contains(normal(sheetText(lang, "txtSheetPage").arg(n).arg(count))),
                     qPrintable(QString::number(n)));
        // A page numbered one past the total, or a footer that gives a larger total, must not
        // appear.
        QVERIFY(!text.contains(normal(sheetText(lang, "txtSheetPage").arg(count + 1).arg(count))));
        // Every page of the tables opens with their header row, also where a table runs on.
        const QString header =
            normal(label(lang, "txtSheetCaption") + u' ' + label(lang, "txtSheetValue") + u' ' +
                   label(lang, "txtSheetMarker"));
        // Each page from the second one on is extracted alone with -f n -l n. section(u'\n', 0, 1)
        // keeps its first two lines.
        for (int n = 2; n <= count; ++n) {
            const Run page =
                run(QStringLiteral("pdftotext"),
                    {QStringLiteral("-raw"), QStringLiteral("-f"), QString::number(n),
                     QStringLiteral("-l"), QString::number(n), pdf, QStringLiteral("-")});
            // Within its first two lines: a table's title, then the header row, or the
            // header row of a table that runs on.
            QVERIFY2(normal(page.out.section(u'\n', 0, 1)).contains(header),
                     qPrintable(QString::number(n) + u' ' + page.out.left(200)));
        }
        QVERIFY(!text.contains(normal(sheetText(lang, "txtSheetPage").arg(1).arg(count + 1))));
    }

    // With --show-secrets, the raw texts, such as the "Titok…x" passwords and the 47xx PINs,
    // appear in the text. No --against is given, so no intended markers are involved.
    void secretsShownWhenAsked()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("secrets.pdf"));
        const Run r =
            cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("sheet"), pdf,
                 QStringLiteral("--file"), m_file, QStringLiteral("--show-secrets")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString text = pdfText(pdf);
        for (const QString& f : {QStringLiteral("edApn1Password"), QStringLiteral("edApn2Password"),
                                 QStringLiteral("edPIN1"), QStringLiteral("edPIN2")})
            QVERIFY2(text.contains(m_config.shownEn.value(f)), qPrintable(f));
    }

    // The attachment is the settings file itself, and the device takes it back.
    void attachedFileRestoresTheDevice()
    {
        // Depends on en.pdf, which the per-language test wrote earlier in declaration order.
        const QString pdf = m_dir.filePath(QStringLiteral("en.pdf"));
        QVERIFY(QFile::exists(pdf));
        const Run list = run(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), pdf});
        QVERIFY2(list.out.contains(QStringLiteral("1 embedded files")), qPrintable(list.out));
        // The attachment keeps the settings file's own name.
        QVERIFY(list.out.contains(QStringLiteral("1: site.ini")));
        const QString saved = m_dir.filePath(QStringLiteral("detached.ini"));
        const Run save =
            run(QStringLiteral("pdfdetach"),
                {QStringLiteral("-save"), QStringLiteral("1"), QStringLiteral("-o"), saved, pdf});
        QVERIFY2(save.exitCode == 0, qPrintable(save.err));
        // The detached file must match site.ini byte for byte, and then the simulated device must
        // accept it.
        QCOMPARE(bytesOf(saved), bytesOf(m_file));
        const Run write = cli(
            {QStringLiteral("--device"), QStringLiteral("sim"), QStringLiteral("write"), saved});
        QVERIFY2(write.exitCode == 0, qPrintable(write.err));

        const QString bare = m_dir.filePath(QStringLiteral("bare.pdf"));
        // With --no-attachment the same sheet carries no embedded file.
        QCOMPARE(cli({QStringLiteral("sheet"), bare, QStringLiteral("--file"), m_file,
                      QStringLiteral("--no-attachment")})
                     .exitCode,
                 0);
        QVERIFY(run(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), bare})
                    .out.contains(QStringLiteral("0 embedded files")));
    }

    // From the device: read first; the device block from its status, and the file it holds
    // attached.
    void fromTheDevice()
    {
        // The status output is one key=value line per entry. section(u'=', 1) keeps everything
        // after the first '=', so a value that contains '=' survives.
        const Run status =
            cli({QStringLiteral("--device"), QStringLiteral("sim"), QStringLiteral("status")});
        QCOMPARE(status.exitCode, 0);
        QHash<QString, QString> values;
        for (const QString& line : status.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
        const QString pdf = m_dir.filePath(QStringLiteral("device.pdf"));
        const Run r =
            cli({QStringLiteral("--device"), QStringLiteral("sim"), QStringLiteral("--lang"),
                 QStringLiteral("ro"), QStringLiteral("sheet"), pdf});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString text = pdfText(pdf);
        // Each of these status values must be non-empty and must appear in the Romanian sheet,
        // which was made from the device without --file.
        for (const char* key : {"TPv", "HWv", "FWv", "GPN", "GPN1"}) {
            QVERIFY2(!values.value(QLatin1String(key)).isEmpty(), key);
            QVERIFY2(text.contains(normal(values.value(QLatin1String(key)))), key);
        }
        QVERIFY(text.contains(label(QStringLiteral("ro"), "lbHwVer")));
        const QString saved = m_dir.filePath(QStringLiteral("device.ini"));
        // The file attached to the device sheet is saved, and the CLI's diff of it against the
        // same simulated device must exit with 0.
        QCOMPARE(run(QStringLiteral("pdfdetach"), {QStringLiteral("-save"), QStringLiteral("1"),
                                                   QStringLiteral("-o"), saved, pdf})
                     .exitCode,
                 0);
        QCOMPARE(
            cli({QStringLiteral("--device"), QStringLiteral("sim"), QStringLiteral("diff"), saved})
                .exitCode,
            0);
    }

    // OUT, NOFILE, NODIR and FILE are placeholders that refusals replaces with paths in the
    // temporary directory. Each row gives the expected exit code, 5 or 2, and a phrase expected on
    // standard error.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        const QString out = QStringLiteral("OUT");
        QTest::newRow("missing file")
            << QStringList{QStringLiteral("sheet"), out, QStringLiteral("--file"),
                           QStringLiteral("NOFILE")}
            << 5 << "does not exist";
        QTest::newRow("missing intended")
            << QStringList{QStringLiteral("sheet"),     out,
                           QStringLiteral("--file"),    QStringLiteral("FILE"),
                           QStringLiteral("--against"), QStringLiteral("NOFILE")}
            << 5 << "does not exist";
        // The settings file is given as the site file, so its content is not JSON.
        QTest::newRow("bad site") << QStringList{QStringLiteral("sheet"),  out,
                                                 QStringLiteral("--file"), QStringLiteral("FILE"),
                                                 QStringLiteral("--site"), QStringLiteral("FILE")}
                                  << 5 << "not JSON";
        QTest::newRow("unwritable")
            << QStringList{QStringLiteral("sheet"), QStringLiteral("NODIR/x.pdf"),
                           QStringLiteral("--file"), QStringLiteral("FILE")}
            << 5 << "Unable to write";
        // --show-secrets given with read instead of sheet is refused as a usage error.
        QTest::newRow("option of sheet elsewhere")
            << QStringList{QStringLiteral("read"), out, QStringLiteral("--show-secrets")} << 2
            << "go with sheet only";
        QTest::newRow("no output") << QStringList{QStringLiteral("sheet")} << 2 << "usage";
    }

    // Refused with a clear message, and no PDF left behind.
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        // Every row writes to the same refused.pdf, which must not exist afterwards.
        const QString out = m_dir.filePath(QStringLiteral("refused.pdf"));
        args.replaceInStrings(QStringLiteral("OUT"), out);
        args.replaceInStrings(QStringLiteral("NOFILE"), m_dir.filePath(QStringLiteral("none.ini")));
        args.replaceInStrings(QStringLiteral("NODIR"), m_dir.filePath(QStringLiteral("none")));
        // FILE is replaced only where it is a whole argument, so a path that merely contains
        // "FILE" is left as it is.
        for (QString& a : args)
            if (a == QLatin1String("FILE"))
                a = m_file;
        // --lang en is put first, so the messages are in English and can be matched against
        // `said`.
        const Run r = cli(QStringList{QStringLiteral("--lang"), QStringLiteral("en")} + args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        QVERIFY(!QFile::exists(out));
    }

    // The sheet alone takes Qt Gui; nothing links widgets, charts or OpenGL.
    void noWidgetsInTheCli()
    {
        // ldd lists the shared libraries the CLI loads. Qt Core must be among them, and none of
        // the four listed libraries may be.
        const Run ldd = run(QStringLiteral("ldd"), {QStringLiteral(PRAGANT_CLI_PATH)});
        QCOMPARE(ldd.exitCode, 0);
        QVERIFY(ldd.out.contains(QStringLiteral("libQt6Core")));
        for (const char* lib :
             {"libQt6Widgets", "libQt6Charts", "libQt6OpenGL", "libQt6PrintSupport"})
            QVERIFY2(!ldd.out.contains(QLatin1String(lib)), lib);
    }

private:
    // The value the sheet must show for this row in this language, said from the test's own
    // knowledge of the page's forms.
    QString expectedValue(const QString& lang, const SheetRow& row) const
    {
        // Built from shownEn and the row's form, not from the sheet's own formatting code.
        const QString f = q(row.field);
        const QString text = m_config.shownEn.value(f);
        const FieldKind& kind = fieldKind(row.field);
        switch (row.form) {
        case SheetForm::Secret:
            // Secrets show only whether they are set, judged by whether the text is empty.
            return label(lang, text.isEmpty() ? "txtSheetNotSet" : "txtSheetSet");
        case SheetForm::Volts:
            // Only the two battery fields use this form. English uses a decimal point, Hungarian
            // and Romanian a comma.
            return f == QLatin1String("seBattLow")
                       ? (lang == QLatin1String("en") ? "11.25 V" : "11,25 V")
                       : (lang == QLatin1String("en") ? "12.75 V" : "12,75 V");
        case SheetForm::OutputMode:
            // The edOm1 table text holds the mode names separated by CRLF, and mode k picks line
            // k−1; for example, text "4" picks the fourth name.
            return normal(
                tableText(lang, "edOm1").split(QStringLiteral("\r\n")).at(text.toInt() - 1));
        case SheetForm::ReportTime:
            // Matches the 754 set in distinctConfiguration.
            return QStringLiteral("12:34");
        case SheetForm::AsKind:
            break;
        }
        // Flags are shown as ticked or not ticked; every other value is shown as normalized text.
        if (kind.type == FieldKind::Type::Flag)
            return label(lang, text == QLatin1String("0") ? "txtSheetNotTicked" : "txtSheetTicked");
        return normal(text);
    }

    QTemporaryDir m_dir;
    Distinct m_config;
    QString m_file, m_intended, m_site;
    // The fields in which intended.ini differs from site.ini, in file form: 12500 rather than
    // volts, and 0 for an unticked box.
    const QHash<QString, QString> m_intendedChanges = {
        {QStringLiteral("edSIM1IP2"), QStringLiteral("10.1.2.3")},
        {QStringLiteral("cbEOL3"), QStringLiteral("0")},
        {QStringLiteral("seBattHigh"), QStringLiteral("12500")},
    };
    // How each intended value reads after the intended marker, per language.
    const QHash<QString, QHash<QString, QString>> m_intendedShown = {
        {QStringLiteral("en"),
         {{QStringLiteral("edSIM1IP2"), QStringLiteral("10.1.2.3")},
          {QStringLiteral("cbEOL3"), QStringLiteral("not ticked")},
          {QStringLiteral("seBattHigh"), QStringLiteral("12.5 V")}}},
        {QStringLiteral("hu"),
         {{QStringLiteral("edSIM1IP2"), QStringLiteral("10.1.2.3")},
          {QStringLiteral("cbEOL3"), QStringLiteral("nincs bejelölve")},
          {QStringLiteral("seBattHigh"), QStringLiteral("12,5 V")}}},
        {QStringLiteral("ro"),
         {{QStringLiteral("edSIM1IP2"), QStringLiteral("10.1.2.3")},
          {QStringLiteral("cbEOL3"), QStringLiteral("nebifat")},
          {QStringLiteral("seBattHigh"), QStringLiteral("12,5 V")}}},
    };
};

// Runs the slots in declaration order without a GUI application object.
QTEST_GUILESS_MAIN(TestSheetPdf)
#include "tst_SheetPdf.moc"
