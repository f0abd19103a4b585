// pragant-cli as a child process: against its built-in simulated device and against a
// bisora-sim child serving a temporary socket. Every wait is for an exit or an output line.
#include "../model/SmallDisk.h"
#include "GuiRig.h"
#include "SettingsSchema.h"
#include "SignalSurvey.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Outcome of one pragant-cli run as cli() collects it. exitCode stays -1 in two cases: the run was
// killed for going over its time, and then out and err stay empty too; or the child did not exit
// normally.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty array, the same as an
// empty file, so a comparison of contents sees the two alike.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Searches settingsSchema() in order for the entry with this field name and returns its device
// key. An unknown field gives an empty string, which the tests check with QVERIFY before they use
// the key.
QString keyOf(const char* field)
{
    for (const auto& b : settingsSchema())
        if (b.field == field)
            return QString::fromStdString(b.key);
    return QString();
}

// bisora-sim on a socket in a temporary folder, its standard input open for commands.
class SimServer
{
public:
    // The socket is always bisora.sock inside dir, so two servers in one folder would share one
    // path. Each test therefore gives every server that runs at the same time its own temporary
    // folder.
    explicit SimServer(const QString& dir, const QStringList& extra = {})
        : path(dir + QStringLiteral("/bisora.sock"))
    {
        // Separate channels keep the simulator's standard error out of the line reading below,
        // which reads only standard output.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // extra goes after the fixed flags, so each test can add --password or --verbose for its
        // own server.
        process.start(QStringLiteral(BISORA_SIM_PATH),
                      QStringList{QStringLiteral("--listen"), path, QStringLiteral("--no-timing"),
                                  QStringLiteral("--no-live"), QStringLiteral("--empty")} + extra);
        // ready is true only if a line containing "serving at" arrives within waitForLine's five
        // seconds. Every test checks it before it talks to the socket.
        ready = waitForLine(QStringLiteral("serving at"));
    }
    ~SimServer()
    {
        // Asks for an orderly end first. A child that has not exited after three seconds is
        // killed, and the last wait reaps it.
        process.write("quit\n");
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(1000);
    }
    QString device() const { return QStringLiteral("socket:") + path; }

    // One control command; its answer line.
    QString command(const QByteArray& line)
    {
        // Drops what has already been read from the simulator, so an earlier line is not taken for
        // this command's answer.
        process.readAllStandardOutput();
        process.write(line + "\n");
        // With --verbose the device's and the server's log lines come in between.
        QString answer;
        // An empty QString is contained in every string, so each waitForLine call takes the next
        // line, whatever it holds. Log lines are skipped. An empty result means that no other line
        // came within five seconds of the previous one, or that the process stopped.
        while (waitForLine(QString(), &answer))
            if (!answer.startsWith(QLatin1String("device: ")) && !answer.startsWith(QLatin1String("server: ")))
                return answer;
        return QString();
    }
    // Reads lines until one contains the text and hands it back through line when asked. Every
    // line before it is consumed and lost. Lines already buffered are checked before any wait, and
    // each wait lasts at most 200 ms. The search gives up with false after 5000 ms in all.
    bool waitForLine(const QString& containing, QString* line = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            while (process.canReadLine()) {
                const QString l = QString::fromLocal8Bit(process.readLine()).trimmed();
                if (l.contains(containing)) {
                    if (line)
                        *line = l;
                    return true;
                }
            }
            // A failed wait alone does not end the search: a process that is still running but
            // slow keeps the loop going until the five-second limit. Only silence from a process
            // that has stopped ends it early.
            if (!process.waitForReadyRead(200) && process.state() != QProcess::Running)
                return false;
        }
        return false;
    }

    // With --verbose: the property lines the device has received since the last call.
    QStringList propertyLines()
    {
        // Gathers lines until 100 ms pass with nothing new and no whole line buffered. Every line
        // is consumed, but only the ones holding the property marker are kept.
        QStringList lines;
        while (process.waitForReadyRead(100) || process.canReadLine())
            while (process.canReadLine()) {
                const QString l = QString::fromLocal8Bit(process.readLine()).trimmed();
                // The marker "<- PROP => " is 11 characters long, so mid(at + 11) keeps what
                // follows it. For example, a line ending "<- PROP => CALL:ROUTE1.IP?" yields
                // "CALL:ROUTE1.IP?", a query. A set yields "KEY=value". The tests tell the two
                // apart by the trailing '?' or the '='.
                if (const qsizetype at = l.indexOf(QLatin1String("<- PROP => ")); at >= 0)
                    lines << l.mid(at + 11);
            }
        return lines;
    }

    QString path;
    QProcess process;
    bool ready = false;
};

} // namespace

// Each slot starts its own bisora-sim when it needs a socket and runs the CLI through cli(). m_dir
// is made once for the whole case and holds the reference file and the config and data folders
// that every cli() run points at.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void helpDocumentsEverything();
    void readSavesWhatTheGuiSaves_data();
    void readSavesWhatTheGuiSaves();
    void writeRefusesInvalidFields_data();
    void writeRefusesInvalidFields();
    void writeThenGet();
    void writeOfMissingFileIsFileError();
    void surveyPrintsAndAppendsThePlace();
    void surveyToUnwritableFileIsFileError();
    void firstLanguageFollowsTheDesktop_data();
    void firstLanguageFollowsTheDesktop();
    void writeRefusesWhatIsNoSettingsFile_data();
    void writeRefusesWhatIsNoSettingsFile();
    void writeOfFileWithMarkNamesMissingFields();
    void writeSendsTheFileAsItWasAtTheStart();
    void readOntoFullDiskKeepsTheOldFile();
    void readErrorIsDeviceError();
    void lostFramesAreSaidAsSuch();
    void noDeviceIsExit3();
    void wrongPasswordIsExit4();
    void statusJsonHoldsAllKeys_data();
    void statusJsonHoldsAllKeys();
    void setGoesThroughTheField_data();
    void setGoesThroughTheField();
    void setTakesCommaBelowAsCedilla();
    void eventsFollowPrintsEveryLineOnce();
    void fileTurningTheSecondaryStationOnIsRefused_data();
    void fileTurningTheSecondaryStationOnIsRefused();
    void readNamesTheSecondaryStationOn();
    void eventsShowTaggedLines_data();
    void eventsShowTaggedLines();
    void eventsRawAreWholeLines();
    void statusWatchPrintsEachChange_data();
    void statusWatchPrintsEachChange();
    void passwdChangesTheLogin();
    void passwdWithLostAnswer();
    void passwordSources_data();
    void passwordSources();
    void passwdTakesItsPasswordsOffTheCommandLine();
    void reportIsAnswered();
    void lateReplyReadsAndWritesRight();
    void refusalsAreNamed();
    void stopSignalEndsTheRun_data();
    void stopSignalEndsTheRun();
    void diffAndWriteChangedOverTheSocket();
    void verifyNamesWhatTheDeviceStoredOtherwise_data();
    void verifyNamesWhatTheDeviceStoredOtherwise();
    void comparisonNamesRefusals_data();
    void comparisonNamesRefusals();
    void readAsRootKeepsTheFileItsOwners();
    void readNamesDeviceTextsFieldsCannotTake();
    void fileTextsFieldsCannotTakeAreRefused_data();
    void fileTextsFieldsCannotTakeAreRefused();

private:
    QByteArray guiFile() const;
    static bool writeFile(const QString& path, const QByteArray& bytes);
    // timeoutMs bounds the whole run. When drained is given, lines must be given too, because the
    // simulator's property lines are appended to it.
    CliRun cli(const QStringList& args, int timeoutMs = 30000,
               const QMap<QString, QString>& env = {}, SimServer* drained = nullptr,
               QStringList* lines = nullptr);
    QString editedGuiFile(const QString& dir, const QMap<QByteArray, QByteArray>& values) const;
    QString passwordFile(const QString& name, const QByteArray& text, QFile::Permissions mode);
    QTemporaryDir m_dir;
    // Filled once by initTestCase. editedGuiFile, guiFile and the byte-for-byte read comparisons
    // all start from this file.
    QString m_guiFile; // what the GUI saves after a read-all of a fresh simulated device
};

CliRun TestCli::cli(const QStringList& args, int timeoutMs, const QMap<QString, QString>& extraEnv,
                    SimServer* drained, QStringList* lines)
{
    QProcess p;
    // Starts from the test's own environment and then redirects the folders the CLI keeps its
    // state in.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The config folder sits in m_dir, so a language or other choice stored for the user does not
    // steer these runs.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    // The journal of every write goes to the test's folder, never the user's.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    // Password variables inherited from the caller's shell are removed, so a run logs in only with
    // what the test itself passes, through arguments or extraEnv.
    env.remove(QStringLiteral("PRAGANT_PASSWORD"));
    env.remove(QStringLiteral("PRAGANT_NEW_PASSWORD"));
    // extraEnv is applied last, so it overrides the entries above. firstLanguageFollowsTheDesktop
    // uses this to point XDG_CONFIG_HOME elsewhere.
    for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    // No controlling terminal: nothing may wait for a password typed by hand.
    p.setChildProcessModifier([] { ::setsid(); });
    // Short time-outs: silence costs milliseconds, a login refusal a few seconds.
    p.start(QStringLiteral(PRAGANT_CLI_PATH),
            QStringList{QStringLiteral("--reply-timeout"), QStringLiteral("300"),
                        QStringLiteral("--poll-interval"), QStringLiteral("10")} + args);
    CliRun run;
    // A verbose simulator's log is read while the command runs, so that its pipe never fills.
    QElapsedTimer clock;
    clock.start();
    // With a simulator to drain, this waits in 20 ms steps. Each step that does not see the end
    // pulls the simulator's property lines into lines.
    while (drained && p.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
        if (!p.waitForFinished(20))
            *lines += drained->propertyLines();
    // Without a simulator to drain, this is the only wait. The time left is clamped at zero: with
    // 30000 ms given and 30010 already spent, the wait is 0 ms.
    if (p.state() != QProcess::NotRunning &&
        !p.waitForFinished(int(std::max<qint64>(0, timeoutMs - clock.elapsed())))) {
        // An overrunning run is killed and reaped. run goes back with exitCode -1 and no output,
        // which no test expects.
        p.kill();
        p.waitForFinished();
        return run;
    }
    // A run that ended by a signal or a crash counts as -1, so it never matches an expected exit
    // code.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    // A last drain after the end catches the lines the simulator logged during the final
    // exchanges.
    if (drained)
        *lines += drained->propertyLines();
    return run;
}

// The GUI's file with some fields' values replaced.
QString TestCli::editedGuiFile(const QString& dir, const QMap<QByteArray, QByteArray>& values) const
{
    // Starts from the reference file on each call, so edits made by earlier calls do not carry
    // over.
    QByteArray text = fileBytes(m_guiFile);
    for (auto it = values.begin(); it != values.end(); ++it) {
        // The leading "\r\n" anchors the match at the start of a line, so a field name cannot
        // match the tail of a longer name. For example, "\r\nedSIM1Port2=\r\n" with value 4711
        // becomes "\r\nedSIM1Port2=4711\r\n". Any old value between the '=' and the line end is
        // replaced whole.
        const QByteArray start = "\r\n" + it.key() + "=";
        const qsizetype at = text.indexOf(start);
        const qsizetype end = text.indexOf("\r\n", at + start.size());
        text.replace(at + start.size(), end - at - start.size(), it.value());
    }
    // The name is always edited.ini, so a second call in the same folder overwrites the first.
    const QString path = dir + QStringLiteral("/edited.ini");
    writeFile(path, text);
    return path;
}

void TestCli::initTestCase()
{
    // In test mode, the standard locations this process looks up are test folders, not the user's
    // own.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());

    // The reference: the window itself reads the simulated device and saves the page.
    GuiRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.waitAttached(true));
    rig.click("btnRead");
    // The read raised no message dialog.
    QVERIFY(rig.dialogs.messages.isEmpty());
    m_guiFile = m_dir.filePath(QStringLiteral("gui.ini"));
    // savePath answers the save dialog, so SaveSettingsFile writes gui.ini in m_dir without a
    // prompt.
    rig.dialogs.savePath = m_guiFile;
    rig.window->SaveSettingsFile();
    QVERIFY(rig.dialogs.errors.isEmpty());
    QVERIFY(QFile::exists(m_guiFile));
}

void TestCli::usageErrors_data()
{
    // Every row must fail on its form alone: an unknown command or option, a missing argument, an
    // option given with the wrong command, or a number out of range. --watch and --seconds are
    // refused at 0 and at 3601, while other tests run them with 1 and 2. Even the unknown key
    // given to get on the built-in device counts as a usage error.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"fetch"};
    QTest::newRow("read without file") << QStringList{"read"};
    QTest::newRow("set without value") << QStringList{"set", "CALL:ROUTE1.PORT"};
    QTest::newRow("json with events") << QStringList{"events", "--json"};
    QTest::newRow("follow with status") << QStringList{"status", "--follow"};
    QTest::newRow("raw with status") << QStringList{"status", "--raw"};
    QTest::newRow("watch with events") << QStringList{"events", "--watch", "2"};
    QTest::newRow("watch without seconds") << QStringList{"status", "--watch"};
    QTest::newRow("watch zero") << QStringList{"status", "--watch", "0"};
    QTest::newRow("watch too long") << QStringList{"status", "--watch", "3601"};
    QTest::newRow("watch with json") << QStringList{"status", "--watch", "2", "--json"};
    QTest::newRow("csv without watch") << QStringList{"status", "--csv"};
    QTest::newRow("bad language") << QStringList{"--lang", "de", "status"};
    QTest::newRow("bad wait") << QStringList{"--wait", "soon", "status"};
    QTest::newRow("unknown option") << QStringList{"--fast", "status"};
    QTest::newRow("bad device") << QStringList{"--device", "serial", "status"};
    QTest::newRow("new password too short") << QStringList{"passwd", "5827", "123"};
    QTest::newRow("line break in password") << QStringList{"--password", "58\n27", "status"};
    QTest::newRow("unknown property") << QStringList{"--device", "sim", "get", "NO:SUCH.KEY"};
    QTest::newRow("changed with read") << QStringList{"read", "--changed", "x.ini"};
    QTest::newRow("changed and verify") << QStringList{"write", "--changed", "--verify", "x.ini"};
    QTest::newRow("diff without file") << QStringList{"diff"};
    QTest::newRow("json with write") << QStringList{"write", "--json", "x.ini"};
    QTest::newRow("survey without place") << QStringList{"survey"};
    QTest::newRow("survey with blank place") << QStringList{"survey", " "};
    QTest::newRow("survey seconds zero") << QStringList{"survey", "Hall", "--seconds", "0"};
    QTest::newRow("survey seconds too long") << QStringList{"survey", "Hall", "--seconds", "3601"};
    QTest::newRow("survey to nothing") << QStringList{"survey", "Hall", "--to"};
    QTest::newRow("seconds with status") << QStringList{"status", "--seconds", "5"};
    QTest::newRow("to with read") << QStringList{"read", "x.ini", "--to", "s.csv"};
}

// A usage error is exit 2, with nothing on standard output and a message prefixed with the
// program's name.
void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    const CliRun run = cli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith(QLatin1String("pragant-cli: ")), qPrintable(run.err));
}

void TestCli::helpDocumentsEverything()
{
    // Each text below must appear in the help verbatim. This includes the JSON member names of
    // diff and the exit status lines. The entry with a line break checks the wrapping and the
    // indentation of the continued line exactly.
    const CliRun run = cli({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    for (const char* word : {"read FILE",
                             "write FILE",
                             "write --changed FILE",
                             "write --verify FILE",
                             "diff FILE [--json]",
                             "\"field\",\"keys\",\"device\",\"file\"",
                             "6  diff",
                             "status [--json]",
                             "events [--follow]",
                             "status --watch SECONDS [--csv]",
                             "--raw",
                             "get KEY",
                             "set KEY VALUE",
                             "passwd [OLD NEW]",
                             "report",
                             "survey PLACE [--seconds SECONDS] [--to FILE.csv]",
                             "--device",
                             "--password",
                             "--password-file",
                             "--ask-password",
                             "--new-password-file",
                             "PRAGANT_PASSWORD",
                             "PRAGANT_NEW_PASSWORD",
                             "every\n                       local user can read it",
                             "--wait",
                             "--lang",
                             "socket:PATH",
                             "Exit status",
                             "3  no device",
                             "4  login not answered",
                             "5  file error"})
        QVERIFY2(run.out.contains(QLatin1String(word)), word);
}

void TestCli::readSavesWhatTheGuiSaves_data()
{
    // name is the path given to read, and saved is where the file must land. A missing suffix is
    // added, and any other suffix gets .ini after it. ".INI" in capitals already counts as the
    // suffix and is kept.
    QTest::addColumn<bool>("socket");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("saved");
    QTest::newRow("sim, suffix appended") << false << "a" << "a.ini";
    QTest::newRow("sim, other suffix kept") << false << "b.txt" << "b.txt.ini";
    QTest::newRow("socket, upper-case suffix kept") << true << "c.INI" << "c.INI";
}

void TestCli::readSavesWhatTheGuiSaves()
{
    QFETCH(bool, socket);
    QFETCH(QString, name);
    QFETCH(QString, saved);
    QTemporaryDir dir;
    std::unique_ptr<SimServer> server;
    QString device = QStringLiteral("sim");
    // Socket rows read through a bisora-sim child, the others through the built-in "sim" device.
    // Both must give the GUI's bytes.
    if (socket) {
        server = std::make_unique<SimServer>(dir.path());
        QVERIFY(server->ready);
        device = server->device();
    }
    const CliRun run = cli({"--device", device, "read", dir.filePath(name)});
    QCOMPARE(run.exitCode, 0);
    // The CLI prints the saved path, and nothing else, on standard output.
    QCOMPARE(run.out.trimmed(), dir.filePath(saved));

    QFile ours(dir.filePath(saved)), gui(m_guiFile);
    QVERIFY(ours.open(QIODevice::ReadOnly));
    QVERIFY(gui.open(QIODevice::ReadOnly));
    const QByteArray bytes = ours.readAll();
    QCOMPARE(bytes, gui.readAll());
    // The section header and the CRLF line count are checked on the saved bytes. Because they
    // equal the reference, this also holds the reference itself to that form.
    QVERIFY(bytes.startsWith("[Settings]\r\n"));
    QCOMPARE(bytes.count("\r\n"), 121);
}

void TestCli::writeRefusesInvalidFields_data()
{
    // Each value is one that the field's own check refuses: a letter outside hex, one character
    // too many, or a letter in a code.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("account ID not hex") << "edSIM1AccountID1" << "12G4";
    QTest::newRow("account ID too long") << "edSIM2AccountID2" << "12345";
    QTest::newRow("input Contact-ID code") << "edCIDCode4" << "1X0";
}

void TestCli::writeRefusesInvalidFields()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);

    QFile gui(m_guiFile);
    QVERIFY(gui.open(QIODevice::ReadOnly));
    QByteArray text = gui.readAll();
    // at points at the "\r\n" before the entry, so at + 2 is where the entry starts. The line up
    // to the next "\r\n" is replaced by "field=value". For example, "\r\nedCIDCode4=…\r\n" becomes
    // "\r\nedCIDCode4=1X0\r\n".
    const QByteArray entry = field.toLatin1() + "=";
    const qsizetype at = text.indexOf("\r\n" + entry);
    QVERIFY(at >= 0);
    const qsizetype end = text.indexOf("\r\n", at + 2);
    text.replace(at + 2, end - at - 2, entry + value.toLatin1());
    const QString file = dir.filePath(QStringLiteral("bad.ini"));
    QFile bad(file);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(text);
    bad.close();

    const CliRun run = cli({"--device", server.device(), "write", file});
    // Exit 5 counts a value the field refuses as a file problem, and the message must name the
    // field.
    QCOMPARE(run.exitCode, 5);
    QVERIFY2(run.err.contains(field), qPrintable(run.err));
    // Nothing was sent: the device still holds its own value.
    const QString key = keyOf(field.toLatin1().constData());
    QVERIFY(!key.isEmpty());
    // The device's answer must not contain the refused value, which shows that nothing was sent
    // for it.
    QVERIFY(!server.command("get " + key.toLatin1()).contains(value));
}

void TestCli::writeThenGet()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    QFile gui(m_guiFile);
    QVERIFY(gui.open(QIODevice::ReadOnly));
    QByteArray text = gui.readAll();
    // replace inserts 4711 right after the '='. The expected "KEY=4711" therefore relies on the
    // reference's edSIM1Port2 being empty.
    text.replace("\r\nedSIM1Port2=", "\r\nedSIM1Port2=4711");
    const QString file = dir.filePath(QStringLiteral("site.ini"));
    QFile site(file);
    QVERIFY(site.open(QIODevice::WriteOnly));
    site.write(text);
    site.close();

    const CliRun write = cli({"--device", server.device(), "write", file});
    QCOMPARE(write.exitCode, 0);
    const QString key = keyOf("edSIM1Port2");
    // The stored value is checked twice: through the simulator's own control command, and through
    // the CLI's get, which prints the bare value followed by a newline.
    QCOMPARE(server.command("get " + key.toLatin1()), key + "=4711");
    const CliRun get = cli({"--device", server.device(), "get", key});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(get.out, QStringLiteral("4711\n"));
}

void TestCli::writeOfMissingFileIsFileError()
{
    // A file that does not exist is exit 5, and the message names its path.
    const CliRun run = cli({"--device", "sim", "write", m_dir.filePath(QStringLiteral("none.ini"))});
    QCOMPARE(run.exitCode, 5);
    QVERIFY(run.err.contains(QLatin1String("none.ini")));
}

// Two places surveyed on bisora-sim: the line of each with the signals and supply it serves,
// the CSV file with one header and a line per place.
void TestCli::surveyPrintsAndAppendsThePlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimServer server(dir.path());
    QVERIFY(server.ready);
    const QString csv = dir.filePath(QStringLiteral("survey.csv"));
    const struct {
        const char* place;
        QByteArray signalA, signalB, supply;
        const char* line;
    } places[] = {
        {"Hall", "signal 17", "signal 21 B", "supply 13650",
         "Hall: SIM A CSQ 17 / 17.0 / 17 (-79.0 dBm), SIM B CSQ 21 / 21.0 / 21 (-71.0 dBm), "
         "supply 13.65 / 13.65 / 13.65 V"},
        {"Attic, east", "signal 6", "signal 12 B", "supply 12100",
         "Attic, east: SIM A CSQ 6 / 6.0 / 6 (-101.0 dBm), SIM B CSQ 12 / 12.0 / 12 "
         "(-89.0 dBm), supply 12.10 / 12.10 / 12.10 V"},
    };
    // For each place, the simulator is set first and then the survey runs. Runs for different
    // places go to the same CSV.
    for (const auto& p : places) {
        // The three control commands set SIM A's signal, SIM B's signal (the trailing B) and the
        // supply, and each is answered "ok". Supply 13650 shows as 13.65 V and 12100 as 12.10 V.
        // The dBm figures follow -113 + 2 × CSQ: 17 gives -79.0, 21 gives -71.0, 6 gives -101.0
        // and 12 gives -89.0.
        for (const QByteArray& command : {p.signalA, p.signalB, p.supply})
            QCOMPARE(server.command(command), QStringLiteral("ok"));
        // --seconds 1 keeps each survey short. Both runs name the same --to file, so the second
        // one appends to it.
        const CliRun run = cli({"--device", server.device(), "survey", QString::fromLatin1(p.place),
                                "--seconds", "1", "--to", csv});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString::fromLatin1(p.line) + u'\n');
    }
    // The header appears once, followed by one row per place in run order. "Attic, east" is quoted
    // because it holds a comma.
    QCOMPARE(QString::fromUtf8(fileBytes(csv)),
             surveyCsvHeader() + QStringLiteral("\nHall,17,17.0,17,-79.0,21,21.0,21,-71.0,13.65,"
                                                "13.65,13.65\n\"Attic, east\",6,6.0,6,-101.0,12,"
                                                "12.0,12,-89.0,12.10,12.10,12.10\n"));
}

void TestCli::surveyToUnwritableFileIsFileError()
{
    // no-such-folder is never created, so the CSV file cannot be opened.
    const QString csv = m_dir.filePath(QStringLiteral("no-such-folder/survey.csv"));
    const CliRun run =
        cli({"--device", "sim", "survey", "Hall", "--seconds", "1", "--to", csv});
    QCOMPARE(run.exitCode, 5);
    QVERIFY2(run.err.contains(csv), qPrintable(run.err));
    // The place's line is still printed before the file error, and no CSV file appears.
    QVERIFY(run.out.startsWith(QLatin1String("Hall: SIM A CSQ 17 / 17.0 / 17")));
    QVERIFY(!QFile::exists(csv));
}

// Nothing stored: the desktop's language (LANGUAGE before LC_ALL), English for one the tables
// do not speak; a stored choice and --lang win.
void TestCli::firstLanguageFollowsTheDesktop_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    // German is not among the tables' languages, so the "de desktop" row falls back to English.
    // The "LANGUAGE ro" row shows that LANGUAGE beats an English LC_ALL.
    QTest::newRow("hu desktop") << "" << "hu_HU.UTF-8" << "" << QStringList() << "nem létezik";
    QTest::newRow("ro desktop") << "" << "ro_RO.UTF-8" << "" << QStringList() << "nu există";
    QTest::newRow("en desktop") << "" << "en_GB.UTF-8" << "" << QStringList() << "does not exist";
    QTest::newRow("de desktop") << "" << "de_DE.UTF-8" << "" << QStringList() << "does not exist";
    QTest::newRow("LANGUAGE ro") << "ro" << "en_US.UTF-8" << "" << QStringList() << "nu există";
    QTest::newRow("stored en") << "" << "hu_HU.UTF-8" << "en" << QStringList() << "does not exist";
    QTest::newRow("--lang ro") << "" << "hu_HU.UTF-8" << "" << QStringList{"--lang", "ro"}
                               << "nu există";
}

void TestCli::firstLanguageFollowsTheDesktop()
{
    QFETCH(QString, language);
    QFETCH(QString, locale);
    QFETCH(QString, stored);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QTemporaryDir config;
    QVERIFY(config.isValid());
    // Writes the file the program keeps its language choice in, under the temporary folder that is
    // then given as XDG_CONFIG_HOME.
    if (!stored.isEmpty()) {
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("VEKT/Bisora"))));
        QVERIFY(writeFile(config.filePath(QStringLiteral("VEKT/Bisora/Pragant.conf")),
                          "[General]\nLanguageId=" + stored.toLatin1() + "\n"));
    }
    // The missing none.ini is reported in the chosen language, with no device needed. Rows with an
    // empty language still set LANGUAGE, to the empty string, over any inherited value.
    const CliRun run = cli(options + QStringList{"--device", "sim", "write",
                                                 m_dir.filePath(QStringLiteral("none.ini"))},
                           30000,
                           {{QStringLiteral("LANGUAGE"), language},
                            {QStringLiteral("LC_ALL"), locale},
                            {QStringLiteral("XDG_CONFIG_HOME"), config.path()}});
    QCOMPARE(run.exitCode, 5);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

QByteArray TestCli::guiFile() const
{
    // Gives the same bytes as fileBytes(m_guiFile): an empty array if the reference cannot be
    // opened.
    QFile gui(m_guiFile);
    return gui.open(QIODevice::ReadOnly) ? gui.readAll() : QByteArray();
}

bool TestCli::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Returns true only if the file opened and every byte was written. The file is closed when it
    // goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void TestCli::writeRefusesWhatIsNoSettingsFile_data()
{
    // Two contents are markers rather than text: "<dir>" makes a folder at the path and "<fifo>" a
    // named pipe.
    QTest::addColumn<QByteArray>("content"); // "<dir>": a folder
    QTest::addColumn<QString>("message");    // %1: the path
    // This row's file has the right field lines but the wrong section. The next rows show that a
    // byte order mark does not make another section acceptable, and that the section name alone,
    // with keys this program does not use, is not enough either.
    QTest::newRow("no section") << QByteArray("[Other]\r\nedSIM1Port2=4711\r\n")
                                << "%1 is not a Pragant settings file.";
    QTest::newRow("mark before another file")
        << QByteArray("\xEF\xBB\xBF[Other]\r\nk=1\r\n") << "%1 is not a Pragant settings file.";
    QTest::newRow("empty") << QByteArray("") << "%1 is not a Pragant settings file.";
    QTest::newRow("another program's Settings")
        << QByteArray("[Settings]\r\nTheme=dark\r\n") << "%1 is not a Pragant settings file.";
    // With only CRs, the file holds no CRLF line end after the header, so it is refused like a
    // file with no fields.
    QTest::newRow("line ends turned into lone CRs")
        << QByteArray("[Settings]\redSIM1Port2=4711\redSIM1IP1=10.1.2.3\r")
        << "%1 is not a Pragant settings file.";
    QTest::newRow("pipe") << QByteArray("<fifo>")
                          << "%1 cannot be read: it is not a regular file but a pipe, a device or "
                             "a socket.";
    // The folder row's message carries the system's own text for EISDIR.
    QTest::newRow("folder") << QByteArray("<dir>")
                            << "%1 cannot be read: " +
                                   QString::fromLocal8Bit(std::strerror(EISDIR));
    // A lone CR inside a value is named as a file error for that field, not as a file that belongs
    // to another program.
    QTest::newRow("CR in a value") << QByteArray("[Settings]\r\nedSIM1Port2=47\r11\r\n")
                                   << "%1 cannot be opened: the value of edSIM1Port2 holds a "
                                      "character that no field can take.";
}

void TestCli::writeRefusesWhatIsNoSettingsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    const QString file = dir.filePath(QStringLiteral("odd.ini"));
    if (content == "<dir>")
        QVERIFY(QDir().mkdir(file));
    else if (content == "<fifo>")
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); // nobody writes
    else
        QVERIFY(writeFile(file, content));

    // The message is the window's, in the language chosen for the run.
    const CliRun run = cli({"--lang", "en", "--device", server.device(), "write", file});
    QCOMPARE(run.exitCode, 5);
    // The whole of standard error must be exactly this one line.
    QCOMPARE(run.err, "pragant-cli: " + message.arg(file) + "\n");
    // Refused before the device was even attached: it was asked nothing.
    QVERIFY2(server.command("stats").startsWith(QLatin1String("requests 0,")),
             qPrintable(server.command("stats")));
}

void TestCli::writeOfFileWithMarkNamesMissingFields()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    // This run's file has a byte order mark, a non-ASCII comment and two fields removed, yet the
    // write must still succeed.
    QByteArray text = guiFile();
    text.replace("\r\nedSIM1Port2=", "\r\nedSIM1Port2=4711");
    text.replace("\r\nedSIM1Comment1=", "\r\nedSIM1Comment1=Timi\xC8\x99oara");
    // Each removal takes out "\r\nname=value" up to, but not including, the next line end, so the
    // lines on either side stay whole.
    for (const QByteArray gone : {"edApn2User", "cbEOL4"}) {
        const qsizetype at = text.indexOf("\r\n" + gone + "=");
        QVERIFY(at >= 0);
        text.remove(at, text.indexOf("\r\n", at + 2) - at);
    }
    const QString file = dir.filePath(QStringLiteral("bom.ini"));
    QVERIFY(writeFile(file, "\xEF\xBB\xBF" + text));

    const CliRun run = cli({"--device", server.device(), "write", file});
    QCOMPARE(run.exitCode, 0);
    // The removed fields produce a warning, not a refusal. It gives their count and both names.
    QVERIFY2(run.err.contains(QStringLiteral("%1 lacks 2 fields").arg(file)) &&
                 run.err.contains(QLatin1String("edApn2User, cbEOL4")),
             qPrintable(run.err));
    QCOMPARE(server.command("get " + keyOf("edSIM1Port2").toLatin1()),
             keyOf("edSIM1Port2") + "=4711");
    const QString comment = server.command("get " + keyOf("edSIM1Comment1").toLatin1());
    // The key, the '=', "Timi" (4), one character and "oara" (4) add up to the key's length plus
    // 10. The two bytes between "Timi" and "oara" must therefore reach the device as a single
    // character.
    QVERIFY2(comment.startsWith(keyOf("edSIM1Comment1") + "=Timi") && comment.endsWith("oara") &&
                 comment.size() == keyOf("edSIM1Comment1").size() + 10,
             qPrintable(comment));
}

void TestCli::writeSendsTheFileAsItWasAtTheStart()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("site.ini"));
    QByteArray text = guiFile();
    text.replace("\r\nedSIM1Port2=", "\r\nedSIM1Port2=4711");
    QVERIFY(writeFile(file, text));

    // The command waits for a device that comes later; meanwhile the file changes.
    QProcess p;
    // The run is started by hand rather than through cli(), because cli() returns only after the
    // end and the test must act while the run is still waiting.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    // The journal of every write goes to the test's folder, never the user's.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    p.setProcessEnvironment(env);
    const QString socket = dir.filePath(QStringLiteral("bisora.sock"));
    // --wait 20 lets the run keep waiting for a socket that does not exist yet.
    p.start(QStringLiteral(PRAGANT_CLI_PATH),
            {"--reply-timeout", "300", "--poll-interval", "10", "--wait", "20", "--device",
             "socket:" + socket, "write", file});
    QVERIFY(p.waitForStarted());
    // Two seconds in, the file is deleted, and only then does the simulator start.
    QThread::msleep(2000);
    QVERIFY(QFile::remove(file));
    SimServer server(dir.path());
    QVERIFY(server.ready);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    // The device ends up holding 4711 even though the file is gone, so what was sent is the file
    // as it was read when the run began.
    QCOMPARE(server.command("get " + keyOf("edSIM1Port2").toLatin1()),
             keyOf("edSIM1Port2") + "=4711");
}

void TestCli::readOntoFullDiskKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(folder));
    // The small mount may not be possible, for example without the rights to mount. The test is
    // then skipped with the reason SmallDisk gives.
    SmallDisk disk(folder, "64k");
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString file = folder + QStringLiteral("/site.ini");
    const QByteArray old = "[Settings]\r\nedSIM1Port2=1\r\n";
    QVERIFY(writeFile(file, old));
    // fill uses up the remaining space, so a new copy of the settings cannot be written.
    QVERIFY(disk.fill(folder + QStringLiteral("/filler")));

    const CliRun run = cli({"--device", "sim", "read", file});
    QCOMPARE(run.exitCode, 5);
    // Exit 5 and a single line that carries the system's text for ENOSPC.
    QCOMPARE(run.err, QStringLiteral("pragant-cli: Unable to write to %1: %2\n")
                          .arg(file, QString::fromLocal8Bit(std::strerror(ENOSPC))));
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
    // Only the two files remain and the old bytes are intact: the failed save left no partial or
    // temporary file behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{"filler", "site.ini"}));
}

void TestCli::readErrorIsDeviceError()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    // Replies come after every try of a query has given up; the login waits long enough.
    QCOMPARE(server.command("delay 1500"), QStringLiteral("ok"));
    // This --poll-interval comes after cli()'s own "--poll-interval 10".
    const CliRun run = cli({"--device", server.device(), "--poll-interval", "100", "read",
                            dir.filePath(QStringLiteral("x"))});
    // Exit 1 is a device error, and no x.ini is created from a read that failed.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("Read error!")), qPrintable(run.err));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.ini"))));
}

// Every try's answer loses a frame on the way: no answer was ever whole, and the error says
// that the link lost data; one lost frame costs a try and nothing else.
void TestCli::lostFramesAreSaidAsSuch()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    // The value is set first, so the later successful get has a known answer to compare with.
    QCOMPARE(server.command("set CALL:ROUTE1.IP 192.168.100.200"), QStringLiteral("ok"));
    // "lose middle 3" makes the error report three lost frames, and no try ever gives a whole
    // answer.
    QCOMPARE(server.command("frame CALL:ROUTE1.IP lose middle 3"), QStringLiteral("ok"));
    const CliRun lost =
        cli({"--device", server.device(), "--reply-timeout", "200", "get", "CALL:ROUTE1.IP"});
    QCOMPARE(lost.exitCode, 1);
    QVERIFY2(lost.err.contains(QLatin1String("Read error!")), qPrintable(lost.err));
    QVERIFY2(lost.err.contains(QLatin1String("The link lost data: 3 frames")),
             qPrintable(lost.err));
    QVERIFY(lost.out.isEmpty());

    // With only the last frame damaged, the get still succeeds, so the damage costs a single try.
    QCOMPARE(server.command("frame CALL:ROUTE1.IP damage last"), QStringLiteral("ok"));
    const CliRun once =
        cli({"--device", server.device(), "--reply-timeout", "200", "get", "CALL:ROUTE1.IP"});
    QCOMPARE(once.exitCode, 0);
    QCOMPARE(once.out.trimmed(), QStringLiteral("192.168.100.200"));
}

void TestCli::noDeviceIsExit3()
{
    QElapsedTimer clock;
    clock.start();
    // Nothing ever serves this socket path.
    const CliRun run = cli({"--device", "socket:" + m_dir.filePath(QStringLiteral("nobody.sock")),
                            "--wait", "1", "status"});
    QCOMPARE(run.exitCode, 3);
    // --wait 1 keeps the run trying for at least a second before exit 3.
    QVERIFY(clock.elapsed() >= 1000);
    QVERIFY(run.err.contains(QLatin1String("no device")));
}

void TestCli::wrongPasswordIsExit4()
{
    QTemporaryDir dir;
    // This server only answers a login with 1111.
    SimServer server(dir.path(), {QStringLiteral("--password"), QStringLiteral("1111")});
    QVERIFY(server.ready);
    // With no password given, the run logs in with the one a fresh simulator takes (5827, as
    // passwdChangesTheLogin uses). This server refuses it, so the run gets exit 4.
    const CliRun wrong = cli({"--device", server.device(), "status"});
    QCOMPARE(wrong.exitCode, 4);
    QVERIFY(wrong.err.contains(QLatin1String("login not answered")));
    const CliRun right = cli({"--device", server.device(), "--password", "1111", "status"});
    QCOMPARE(right.exitCode, 0);
}

void TestCli::statusJsonHoldsAllKeys_data()
{
    QTest::addColumn<bool>("socket");
    QTest::newRow("sim") << false;
    QTest::newRow("socket") << true;
}

void TestCli::statusJsonHoldsAllKeys()
{
    QFETCH(bool, socket);
    QTemporaryDir dir;
    std::unique_ptr<SimServer> server;
    QString device = QStringLiteral("sim");
    if (socket) {
        server = std::make_unique<SimServer>(dir.path());
        QVERIFY(server->ready);
        // The socket row sets the supply, so one value in the JSON can be checked exactly.
        QCOMPARE(server->command("supply 13100"), QStringLiteral("ok"));
        device = server->device();
    }
    const CliRun run = cli({"--device", device, "status", "--json"});
    QCOMPARE(run.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject status = doc.object();
    // The object must hold exactly as many members as statusSchema() has keys, each one a string.
    // The 13100 set above comes back as VSU's text.
    QCOMPARE(status.size(), int(statusSchema().size()));
    for (const auto& b : statusSchema())
        QVERIFY2(status.value(QString::fromStdString(b.key)).isString(), b.key.c_str());
    if (socket)
        QCOMPARE(status.value(QStringLiteral("VSU")).toString(), QStringLiteral("13100"));

    const CliRun lines = cli({"--device", device, "status"});
    QCOMPARE(lines.exitCode, 0);
    // The plain form is one line per status key, starting with TPv=.
    QCOMPARE(lines.out.count(QLatin1Char('\n')), int(statusSchema().size()));
    QVERIFY(lines.out.startsWith(QLatin1String("TPv=")));
}

void TestCli::setGoesThroughTheField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("exitCode");
    // A non-empty sent column is the text the device must end up holding, in place of the value as
    // typed.
    QTest::addColumn<QString>("sent"); // empty: the value as given
    QTest::newRow("free edit") << "edSIM1Port1" << "9000" << 0 << "";
    QTest::newRow("check box on") << "cbTestReportEnable" << "1" << 0 << "";
    // A check box takes only 0 or 1. Any other text, even a yes or a no, is a usage error with
    // exit 2.
    QTest::newRow("check box, not 0 or 1") << "cbTestReportEnable" << "yes" << 2 << "";
    QTest::newRow("check box, no") << "cbEOL3" << "no" << 2 << "";
    QTest::newRow("drop-down item") << "cbInOut2Type" << "NC" << 0 << "";
    // As a read or a file would put it there: the item, in the list's own letters.
    QTest::newRow("drop-down item in another case") << "cbInOut2Type" << "nc" << 0 << "NC";
    QTest::newRow("not a drop-down item") << "cbInOut2Type" << "XX" << 2 << "";
    QTest::newRow("invalid account ID") << "edSIM1AccountID1" << "12G4" << 2 << "";
    QTest::newRow("valid account ID") << "edSIM1AccountID1" << "12AB" << 0 << "";
}

void TestCli::setGoesThroughTheField()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, exitCode);
    QFETCH(QString, sent);
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    const QString key = keyOf(field.toLatin1().constData());
    QVERIFY(!key.isEmpty());
    // The value is taken before the run, so the refused rows can show that nothing changed.
    const QString before = server.command("get " + key.toLatin1());

    const CliRun run = cli({"--device", server.device(), "set", key, value});
    QCOMPARE(run.exitCode, exitCode);
    const QString after = server.command("get " + key.toLatin1());
    // For example, the "nc" row must leave "KEY=NC", the item as the list writes it, while refused
    // rows must leave the earlier answer untouched.
    QCOMPARE(after, exitCode == 0 ? key + "=" + (sent.isEmpty() ? value : sent) : before);
}

void TestCli::setTakesCommaBelowAsCedilla()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    const QString key = keyOf("edInName2");
    // The value is typed with comma-below letters. get returns the cedilla forms, so the run maps
    // each letter on the way in.
    const CliRun set = cli({"--device", server.device(), "set", key, QString::fromUtf8("Ușa Țării")});
    QCOMPARE(set.exitCode, 0);
    const CliRun get = cli({"--device", server.device(), "get", key});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(get.out, QString::fromUtf8("Uşa Ţării\n"));
    // Other letters outside code page 1250 are still refused.
    const CliRun refused = cli({"--device", server.device(), "set", key, QString::fromUtf8("Ω")});
    // A letter with no such mapping is refused with exit 2, before anything is set.
    QCOMPARE(refused.exitCode, 2);
}

void TestCli::eventsShowTaggedLines_data()
{
    QTest::addColumn<bool>("follow");
    QTest::newRow("for --wait seconds") << false;
    QTest::newRow("--follow until stopped") << true;
}

void TestCli::eventsShowTaggedLines()
{
    QFETCH(bool, follow);
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);

    // The run is started by hand so that events can be sent while it runs.
    QProcess p;
    QStringList args{"--device", server.device(), "--wait", "3", "events"};
    if (follow)
        args << "--follow";
    p.start(QStringLiteral(PRAGANT_CLI_PATH), args);
    QVERIFY(p.waitForStarted());
    // Events go to an attached, logged-in host.
    QVERIFY(QTest::qWaitFor([&] { return server.command("stats").contains("logged in"); }, 5000));
    QCOMPARE(server.command("event SIM_A Door open"), QStringLiteral("ok"));
    QCOMPARE(server.command("event s_2B/4B Mains lost"), QStringLiteral("ok"));
    // An event with the OTHER tag is sent so the output can show that it is left out.
    QCOMPARE(server.command("event OTHER Not shown"), QStringLiteral("ok"));

    QString out;
    QVERIFY(QTest::qWaitFor([&] {
        p.waitForReadyRead(50);
        out += QString::fromLocal8Bit(p.readAllStandardOutput());
        return out.contains(QLatin1String("Mains lost"));
    }, 5000));
    // With --wait 3, the run ends by itself. The --follow run needs a SIGTERM from terminate(),
    // and even then it must exit normally with code 0.
    if (follow)
        p.terminate();
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    out += QString::fromLocal8Bit(p.readAllStandardOutput());

    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly the two tagged events, in the order they were sent, and in this form.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("A <SIM_A> (Door open)"));
    QCOMPARE(lines.at(1), QStringLiteral("B <s_2B/4B> (Mains lost)"));
}

void TestCli::eventsRawAreWholeLines()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    QProcess p;
    p.start(QStringLiteral(PRAGANT_CLI_PATH),
            {"--device", server.device(), "events", "--follow", "--raw"});
    QVERIFY(p.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return server.command("stats").contains("logged in"); }, 5000));
    QCOMPARE(server.command("event SIM_A Door open"), QStringLiteral("ok"));
    QCOMPARE(server.command("event OTHER Not shown"), QStringLiteral("ok"));
    QCOMPARE(server.command("event s_1B/3B Mains lost"), QStringLiteral("ok"));

    QString out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            p.waitForReadyRead(50);
            out += QString::fromLocal8Bit(p.readAllStandardOutput());
            return out.contains(QLatin1String("Mains lost"));
        },
        5000));
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    out += QString::fromLocal8Bit(p.readAllStandardOutput());

    // The device's own date and time lead each line, as it sent it.
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The pattern is a '[', then a digit, then digits and any of ". : / -" or spaces, then a final
    // digit before "] ". Several date layouts match it.
    const QRegularExpression deviceTime(QStringLiteral("^\\[[0-9][0-9.: /-]+[0-9]\\] "));
    QVERIFY2(deviceTime.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(0).endsWith(QLatin1String("] <SIM_A> (Door open)")), qPrintable(lines.at(0)));
    QVERIFY2(deviceTime.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(1).endsWith(QLatin1String("] <s_1B/3B> (Mains lost)")),
             qPrintable(lines.at(1)));
}

void TestCli::statusWatchPrintsEachChange_data()
{
    QTest::addColumn<bool>("csv");
    QTest::newRow("tab-separated") << false;
    QTest::newRow("csv") << true;
}

void TestCli::statusWatchPrintsEachChange()
{
    QFETCH(bool, csv);
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    QProcess p;
    QStringList args{"--device", server.device(), "status", "--watch", "1"};
    if (csv)
        args << "--csv";
    p.start(QStringLiteral(PRAGANT_CLI_PATH), args);
    QVERIFY(p.waitForStarted());

    const QString separator = csv ? QStringLiteral(",") : QStringLiteral("\t");
    QStringList keys;
    for (const auto& b : statusSchema())
        keys.append(QString::fromStdString(b.key));
    // The +1 is needed because column 0 of every row is the time, so a key's column is its schema
    // index plus one.
    const int rfp = int(keys.indexOf(QStringLiteral("RFP"))) + 1; // after the time
    const int rfp1 = int(keys.indexOf(QStringLiteral("RFP1"))) + 1;
    const int vsu = int(keys.indexOf(QStringLiteral("VSU"))) + 1;
    QList<QStringList> rows;
    QString pending;
    // Moves every whole line from pending into rows and leaves a partial line for the next round.
    // Only the newest row is tested, for up to five seconds.
    const auto waitForRow = [&](const std::function<bool(const QStringList&)>& wanted) {
        return QTest::qWaitFor(
            [&] {
                p.waitForReadyRead(50);
                pending += QString::fromLocal8Bit(p.readAllStandardOutput());
                for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                    rows.append(pending.left(end).split(separator));
                    pending.remove(0, end + 1);
                }
                return !rows.isEmpty() && wanted(rows.last());
            },
            5000);
    };
    // The first full status, then a line for each change the device makes.
    QVERIFY(waitForRow([&](const QStringList& r) { return r.size() > rfp && r.at(rfp) == "17"; }));
    QCOMPARE(server.command("signal 5"), QStringLiteral("ok"));
    // Each change must show up in its own column in a later row.
    QVERIFY(waitForRow([&](const QStringList& r) { return r.at(rfp) == "5"; }));
    QCOMPARE(server.command("signal 6 B"), QStringLiteral("ok"));
    QVERIFY(waitForRow([&](const QStringList& r) { return r.at(rfp1) == "6"; }));
    QCOMPARE(server.command("supply 11000"), QStringLiteral("ok"));
    QVERIFY(waitForRow([&](const QStringList& r) { return r.at(vsu) == "11000"; }));
    // A request each second: the device's clock has moved in each answer, so each brings a
    // line, and nothing else does.
    const qsizetype printed = rows.size();
    QTest::qWait(2500);
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    pending += QString::fromLocal8Bit(p.readAllStandardOutput());
    // Whole lines that arrived after the last wait are added to rows.
    for (const QString& line : pending.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows.append(line.split(separator));
    QVERIFY2(rows.size() - printed >= 1 && rows.size() - printed <= 4,
             qPrintable(QString::number(rows.size() - printed)));

    if (csv) {
        // In CSV form, the first row is the header: "time" followed by the keys. It is taken off
        // so the loop below sees data rows only.
        QCOMPARE(rows.takeFirst(), QStringList{"time"} + keys);
    }
    // The local time must be in this form: four-digit year, then month, day, hours, minutes and
    // seconds.
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i).size(), keys.size() + 1);
        QVERIFY2(time.match(rows.at(i).first()).hasMatch(), qPrintable(rows.at(i).first()));
        // Apart from the time, each row must differ from the one before it.
        if (i > 0)
            QVERIFY(rows.at(i).mid(1) != rows.at(i - 1).mid(1)); // a line means a change
    }
    // Each line holds every value as it stands: the earlier change is still there.
    QCOMPARE(rows.last().at(rfp), QStringLiteral("5"));
    QCOMPARE(rows.last().at(rfp1), QStringLiteral("6"));
}

void TestCli::passwdChangesTheLogin()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    // 5827 is the OLD password, the one a fresh simulator takes.
    QCOMPARE(cli({"--device", server.device(), "passwd", "5827", "4321"}).exitCode, 0);
    // After the change, a login with the old password is refused: exit 4.
    QCOMPARE(cli({"--device", server.device(), "status"}).exitCode, 4);
    QCOMPARE(cli({"--device", server.device(), "--password", "4321", "status"}).exitCode, 0);
    // A wrong OLD password is not answered either.
    QCOMPARE(cli({"--device", server.device(), "--password", "4321", "passwd", "0000", "5827"})
                 .exitCode,
             1);
}

QString TestCli::passwordFile(const QString& name, const QByteArray& text, QFile::Permissions mode)
{
    // The file sits in m_dir under the given name and is truncated first, so a second row that
    // uses the same name rewrites it. An empty path means that it could not be opened or fully
    // written.
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return QString();
    file.close();
    // The permissions are set after writing, so the mode under test is the one the CLI finds.
    file.setPermissions(mode);
    return file.fileName();
}

// The login password from a file only its owner may read, or from the environment; a file
// others may read, or two sources at once, are refused before anything reaches the device.
void TestCli::passwordSources_data()
{
    // Read and write for the owner only, the mode the CLI's advice "chmod 600" asks for.
    const auto owner = QFile::ReadOwner | QFile::WriteOwner;
    QTest::addColumn<QByteArray>("fileText"); // empty: no --password-file
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("environment"); // PRAGANT_PASSWORD, when not empty
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("file 600") << QByteArray("1111\n") << int(owner) << QStringList() << QString()
                              << 0 << QString();
    // Only the first line, without its CR, is taken as the password. The rest of the file is
    // ignored.
    QTest::newRow("file with CR LF") << QByteArray("1111\r\nignored\n") << int(owner)
                                     << QStringList() << QString() << 0 << QString();
    // Read access for others and write access for the group are both refused as file errors, with
    // advice on the mode.
    QTest::newRow("file others may read") << QByteArray("1111\n") << int(owner | QFile::ReadOther)
                                          << QStringList() << QString() << 5 << "chmod 600";
    QTest::newRow("file its group may write")
        << QByteArray("1111\n") << int(owner | QFile::WriteGroup) << QStringList() << QString() << 5
        << "chmod 600";
    QTest::newRow("environment") << QByteArray() << 0 << QStringList() << "1111" << 0 << QString();
    // The environment's 9999 would fail against this server, so exit 0 proves that --password was
    // used.
    QTest::newRow("command line wins over environment")
        << QByteArray() << 0 << QStringList{"--password", "1111"} << "9999" << 0 << QString();
    QTest::newRow("file and --password")
        << QByteArray("1111\n") << int(owner) << QStringList{"--password", "1111"} << QString() << 2
        << "one way only";
    QTest::newRow("missing file") << QByteArray() << 0
                                  << QStringList{"--password-file", "/nonexistent/pw"} << QString()
                                  << 5 << "cannot read the password file";
    // cli() starts each run in a new session through setsid, so it has no controlling terminal to
    // ask on.
    QTest::newRow("no terminal to ask on") << QByteArray() << 0 << QStringList{"--ask-password"}
                                           << QString() << 2 << "needs a terminal";
}

void TestCli::passwordSources()
{
    QFETCH(QByteArray, fileText);
    QFETCH(int, fileMode);
    QFETCH(QStringList, extra);
    QFETCH(QString, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QTemporaryDir dir;
    SimServer server(dir.path(), {QStringLiteral("--password"), QStringLiteral("1111")});
    QVERIFY(server.ready);
    QStringList args{"--device", server.device()};
    if (!fileText.isEmpty()) {
        const QString file =
            passwordFile(QStringLiteral("pw"), fileText, QFile::Permissions(fileMode));
        QVERIFY(!file.isEmpty());
        args << "--password-file" << file;
    }
    QMap<QString, QString> env;
    if (!environment.isEmpty())
        env.insert(QStringLiteral("PRAGANT_PASSWORD"), environment);
    // REL:MODE.A1 is answered "1" only after a successful login, as the comment below says.
    const CliRun run = cli(args + extra + QStringList{"get", "REL:MODE.A1"}, 30000, env);
    QCOMPARE(run.exitCode, exitCode);
    // Rows that expect no error pass an empty string, which every standard error output contains.
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    if (exitCode == 0)
        QCOMPARE(run.out.trimmed(), QStringLiteral("1")); // the device's value: logged in
}

void TestCli::passwdTakesItsPasswordsOffTheCommandLine()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    const auto owner = QFile::ReadOwner | QFile::WriteOwner;
    const QString oldFile = passwordFile(QStringLiteral("old"), "5827\n", owner);
    const QString newFile = passwordFile(QStringLiteral("new"), "4321\n", owner);
    // NEW from its own file, OLD as the login password from a file.
    QCOMPARE(cli({"--device", server.device(), "--password-file", oldFile, "--new-password-file",
                  newFile, "passwd"})
                 .exitCode,
             0);
    // A login with 4321 from PRAGANT_PASSWORD proves that the change took.
    QCOMPARE(cli({"--device", server.device(), "get", "CALL:ROUTE1.PORT"}, 30000,
                 {{"PRAGANT_PASSWORD", "4321"}})
                 .exitCode,
             0);
    // Both from the environment, back again.
    QCOMPARE(cli({"--device", server.device(), "passwd"}, 30000,
                 {{"PRAGANT_PASSWORD", "4321"}, {"PRAGANT_NEW_PASSWORD", "5827"}})
                 .exitCode,
             0);
    // The password is back to 5827, so a run with no password logs in again.
    QCOMPARE(cli({"--device", server.device(), "get", "CALL:ROUTE1.PORT"}).exitCode, 0);
    // Nowhere to take NEW from: refused before the device is asked.
    const CliRun none = cli({"--device", server.device(), "passwd"});
    QCOMPARE(none.exitCode, 2);
    QVERIFY2(none.err.contains(QLatin1String("PRAGANT_NEW_PASSWORD")), qPrintable(none.err));
    // An environment NEW of three digits is refused with exit 2, like the usage row "new password
    // too short".
    const CliRun shortNew =
        cli({"--device", server.device(), "passwd"}, 30000, {{"PRAGANT_NEW_PASSWORD", "123"}});
    QCOMPARE(shortNew.exitCode, 2);
}

void TestCli::reportIsAnswered()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    // The report must be answered with exit 0 and nothing on standard error.
    const CliRun run = cli({"--device", server.device(), "report"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
}

void TestCli::passwdWithLostAnswer()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    // The change is carried out but its answer is lost: a login with NEW tells it took.
    QCOMPARE(server.command("lose 1 set REM:UPW C,"), QStringLiteral("ok"));
    const CliRun run = cli({"--device", server.device(), "passwd", "5827", "4321"});
    QCOMPARE(run.exitCode, 0);
    // The run tells that it checked by logging in with NEW, and that the device took the new
    // password.
    QVERIFY2(run.err.contains(QLatin1String("takes the new password")), qPrintable(run.err));
    QCOMPARE(cli({"--device", server.device(), "--password", "4321", "status"}).exitCode, 0);
}

// A reply that comes just after its try gave up, then a key silent once: the file read holds
// what a clean read holds, and a write of it leaves the device holding the same again.
void TestCli::lateReplyReadsAndWritesRight()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    const QString clean = dir.filePath(QStringLiteral("clean.ini"));
    // A read with no faults gives the file that the faulted runs are compared with.
    QCOMPARE(cli({"--device", server.device(), "read", clean}).exitCode, 0);

    // The key at index at answers 320 ms late, 20 ms after the 300 ms reply timeout cli() sets.
    // The key after it gets no answer once.
    const auto fault = [&](int at) {
        const auto& schema = settingsSchema();
        QCOMPARE(server.command("late " + QByteArray::fromStdString(schema[size_t(at)].key) + " 320"),
                 QStringLiteral("ok"));
        QCOMPARE(server.command("silent-once " + QByteArray::fromStdString(schema[size_t(at + 1)].key)),
                 QStringLiteral("ok"));
    };
    fault(40);
    const QString late = dir.filePath(QStringLiteral("late.ini"));
    const CliRun read = cli({"--device", server.device(), "read", late});
    QCOMPARE(read.exitCode, 0);
    // Despite a late reply and a silent key, the file is byte for byte the clean one. The late
    // answer was not taken as the answer to the query that followed it.
    QCOMPARE(fileBytes(late), fileBytes(clean));

    // Edit the file, write it with the fault, and read back what the device holds.
    QByteArray edited = fileBytes(late);
    const QByteArray port = "\r\n" + QByteArray("edSIM1Port2=");
    const qsizetype at = edited.indexOf(port);
    QVERIFY(at > 0);
    // "7" is put in front of the port's value, so the file differs from what the device holds.
    edited.insert(at + port.size(), "7");
    QFile out(late);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(edited);
    out.close();
    // The write meets the same faults, this time at indexes 120 and 121.
    fault(120);
    QCOMPARE(cli({"--device", server.device(), "write", late}).exitCode, 0);
    const QString back = dir.filePath(QStringLiteral("back.ini"));
    QCOMPARE(cli({"--device", server.device(), "read", back}).exitCode, 0);
    // A fresh read must give the edited file exactly.
    QCOMPARE(fileBytes(back), edited);
}

void TestCli::refusalsAreNamed()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    const QString file = dir.filePath(QStringLiteral("s.ini"));
    QCOMPARE(cli({"--device", server.device(), "read", file}).exitCode, 0);
    const QByteArray key = QByteArray::fromStdString(settingsSchema()[30].key);
    // From now on, the device answers reads and sets of this key with a refusal.
    QCOMPARE(server.command("answer " + key + " UNKNOWN PROPERTY!"), QStringLiteral("ok"));
    // A read that lacks one key still reads; a write the device did not take is an error.
    const CliRun read = cli({"--device", server.device(), "read", file});
    QCOMPARE(read.exitCode, 0);
    // The read still succeeds, with a warning that gives the count of refused keys and the key.
    QVERIFY2(read.err.contains(QString::fromLatin1("refused 1 of 252 properties: " + key)), qPrintable(read.err));
    const CliRun write = cli({"--device", server.device(), "write", file});
    QCOMPARE(write.exitCode, 1);
    // The write is a device error that names the refused key.
    QVERIFY2(write.err.contains(QString::fromLatin1(key)), qPrintable(write.err));
}

void TestCli::stopSignalEndsTheRun_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("signal");
    QTest::newRow("read, SIGINT") << "read" << SIGINT;
    QTest::newRow("write, SIGTERM") << "write" << SIGTERM;
    // "check" is only a label. The test runs write --verify and waits for the read-back of the
    // key.
    QTest::newRow("write --verify, in the check, SIGINT") << "check" << SIGINT;
}

// Stopped after the exchange in progress: exit 130 with the window's own words.
void TestCli::stopSignalEndsTheRun()
{
    QFETCH(QString, command);
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.ini"));
    const bool check = command == QLatin1String("check"); // stopped in a write's read-back
    if (check)
        command = QStringLiteral("write");
    // A write needs a settings file. It is read first from another simulator in another folder,
    // which stops again before the verbose one starts.
    if (command == QLatin1String("write")) {
        QTemporaryDir other;
        SimServer quiet(other.path());
        QVERIFY(quiet.ready);
        QCOMPARE(cli({"--device", quiet.device(), "read", file}).exitCode, 0);
    }
    // Its log tells when the run has reached a given key.
    SimServer server(dir.path(), {QStringLiteral("--verbose")});
    QVERIFY(server.ready);
    const QString target = dir.filePath(QStringLiteral("t.ini"));
    // Each reply is slowed, so the run is still going when the signal lands.
    QCOMPARE(server.command("delay 5"), QStringLiteral("ok"));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data"))); // journal
    p.setProcessEnvironment(env);
    // The run is started by hand so it can be signalled mid-way. Write rows send file, and the
    // read row saves to target.
    p.start(QStringLiteral(PRAGANT_CLI_PATH),
            QStringList{QStringLiteral("--device"), server.device(), QStringLiteral("--lang"),
                        QStringLiteral("en"), command,
                        command == QLatin1String("write") ? file : target} +
                (check ? QStringList{QStringLiteral("--verify")} : QStringList{}));
    const std::string key = settingsSchema()[60].key;
    // For the check row, the awaited line is the key's query ("KEY?"), the read-back. Otherwise it
    // is any exchange of the key at index 60. waitForLine discards the log lines before it.
    QVERIFY(server.waitForLine(QString::fromStdString("PROP => " + key + (check ? "?" : ""))));
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(5000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // Both SIGINT and SIGTERM end the run with exit 130.
    QCOMPARE(p.exitCode(), 130);
    if (command == QLatin1String("read")) {
        QVERIFY2(err.contains(QLatin1String("Read stopped: no setting was changed.")), qPrintable(err));
        // A stopped read saves nothing.
        QVERIFY(!QFile::exists(target));
    } else if (check) {
        // Every set was answered: no mix of old and new, only a check cut short.
        QCOMPARE(err, QStringLiteral("pragant-cli: All 252 settings were written; the check was "
                                     "stopped, so they were not all read back.\n"));
    } else {
        // The prefix "after 6" matches a count in the sixties, such as 60 or 61, without pinning
        // which exchange was the last to finish.
        QVERIFY2(err.contains(QLatin1String("Write stopped after 6")), qPrintable(err));
        QVERIFY2(err.contains(QLatin1String("of 252 settings")), qPrintable(err));
    }
}

QTEST_MAIN(TestCli)

void TestCli::diffAndWriteChangedOverTheSocket()
{
    QTemporaryDir dir;
    SimServer server(dir.path(), {QStringLiteral("--verbose")});
    QVERIFY(server.ready);
    const QString file = editedGuiFile(
        dir.path(),
        {{"edSIM1Port2", "4711"}, {"edSIM1IP1", "10.1.2.3"}, {"edTestReportCID", "4321"}});
    const QString port = keyOf("edSIM1Port2"), ip = keyOf("edSIM1IP1"),
                  cid = keyOf("edTestReportCID");
    // The device's current value is the part of the answer after the '='.
    const QString devicePort = server.command("get " + port.toLatin1()).section('=', 1);
    // Discards the log so far, so only the diff run's lines are gathered.
    server.propertyLines();

    QStringList lines;
    const CliRun diff =
        cli({"--device", server.device(), "diff", file}, 30000, {}, &server, &lines);
    // Exit 6 means the file and the device differ, here in the three edited fields, one line each.
    QCOMPARE(diff.exitCode, 6);
    QCOMPARE(diff.out.count('\n'), 3);
    QVERIFY2(diff.out.contains(QStringLiteral("edSIM1Port2 (%1): device \"%2\", file \"4711\"\n")
                                   .arg(port, devicePort)),
             qPrintable(diff.out));
    // A diff queries every key once and sends no set.
    QCOMPARE(lines.size(), 252);
    for (const QString& line : lines)
        QVERIFY2(line.endsWith('?'), qPrintable(line)); // no set sent

    const CliRun json = cli({"--device", server.device(), "diff", file, "--json"});
    QCOMPARE(json.exitCode, 6);
    const QJsonArray array = QJsonDocument::fromJson(json.out.toUtf8()).array();
    QCOMPARE(array.size(), 3);
    const QJsonObject first = array.at(0).toObject();
    // QJsonObject::keys() returns names in sorted order, so this checks the set of four member
    // names, not the order the CLI wrote them in.
    QCOMPARE(first.keys(), QStringList({"device", "field", "file", "keys"}));
    QStringList fields;
    for (const QJsonValue& v : array)
        fields << v.toObject().value("field").toString();
    QVERIFY(fields.contains("edSIM1Port2") && fields.contains("edSIM1IP1") &&
            fields.contains("edTestReportCID"));

    // The JSON run was not drained, so its log lines are read and dropped here before the write.
    server.propertyLines(); // the JSON run's
    lines.clear();
    const CliRun write =
        cli({"--device", server.device(), "write", "--changed", file}, 30000, {}, &server, &lines);
    QCOMPARE(write.exitCode, 0);
    QCOMPARE(write.out, QStringLiteral("3 properties written and read back as sent\n"));
    QStringList sets, readBack;
    // The first 252 lines are the comparison's reads. The rest are sets, named by the part before
    // the '=', and read-backs, which end in '?'.
    for (const QString& line : lines.mid(252)) {
        if (line.endsWith('?'))
            readBack << line.chopped(1);
        else
            sets << line.section('=', 0, 0);
    }
    // 252 reads plus three sets and three read-backs.
    QCOMPARE(lines.size(), 252 + 6);
    std::sort(sets.begin(), sets.end());
    std::sort(readBack.begin(), readBack.end());
    QStringList expected{port, ip, cid};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(sets, expected);
    QCOMPARE(readBack, expected);
    QCOMPARE(server.command("get " + port.toLatin1()), port + "=4711");

    // After the write, the same file no longer differs: exit 0 and no output.
    const CliRun same = cli({"--device", server.device(), "diff", file});
    QCOMPARE(same.exitCode, 0);
    QCOMPARE(same.out, QString());
}

void TestCli::verifyNamesWhatTheDeviceStoredOtherwise_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("changed") << "--changed";
    QTest::newRow("verify") << "--verify";
}

void TestCli::verifyNamesWhatTheDeviceStoredOtherwise()
{
    QFETCH(QString, mode);
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    const QString file = editedGuiFile(dir.path(), {{"edSIM1IP1", "10.1.2.3"}});
    const QString ip = keyOf("edSIM1IP1");
    // Whatever is sent for this key, the simulator stores 9.9.9.9.
    QVERIFY(server.command("store-other " + ip.toLatin1() + " 9.9.9.9").startsWith("ok"));

    const CliRun write = cli({"--device", server.device(), "write", mode, file});
    // Both modes read the key back and report the mismatch as exit 1, naming the key.
    QCOMPARE(write.exitCode, 1);
    QVERIFY2(write.err.contains(
                 QStringLiteral("Verify error! 1 properties read back other than written: ") + ip),
             qPrintable(write.err));
}

void TestCli::comparisonNamesRefusals_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("every"); // every key refused (not logged in), else the edited one
    for (const bool every : {false, true}) {
        const char* which = every ? "every key" : "the edited key";
        QTest::addRow("diff, %s", which) << QStringList{"diff"} << every;
        QTest::addRow("write --changed, %s", which) << QStringList{"write", "--changed"} << every;
    }
}

// A property the device refused to read is not in the image and so never differs: the
// comparison is incomplete, is said to be, and nothing is written on its word.
void TestCli::comparisonNamesRefusals()
{
    QFETCH(QStringList, command);
    QFETCH(bool, every);
    QTemporaryDir dir;
    SimServer server(dir.path(), {QStringLiteral("--verbose")});
    QVERIFY(server.ready);
    const QString port = keyOf("edSIM1Port2");
    const QString file = editedGuiFile(dir.path(), {{"edSIM1Port2", "4711"}});
    // Sets a refusal either on every key or only on the edited port.
    for (const auto& b : settingsSchema())
        if (every || QString::fromStdString(b.key) == port)
            QCOMPARE(
                server.command("answer " + QByteArray::fromStdString(b.key) + " UNKNOWN PROPERTY!"),
                QStringLiteral("ok"));
    server.propertyLines();

    QStringList lines;
    const CliRun run = cli(QStringList{"--device", server.device()} + command + QStringList{file},
                           30000, {}, &server, &lines);
    // Exit 1 even though nothing differed: a comparison with refused keys is incomplete.
    QCOMPARE(run.exitCode, 1);
    // In the one-key case, the message ends with the key and a line end.
    QVERIFY2(run.err.contains(every ? QStringLiteral("the device refused 252 of 252 properties: ")
                                    : "the device refused 1 of 252 properties: " + port + "\n"),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(every ? QStringLiteral("the device refused every property (not "
                                                     "logged in?)")
                                    : QStringLiteral("the refused properties could not be "
                                                     "compared")),
             qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // Each key was queried once and nothing was set, even for write --changed.
    QCOMPARE(lines.size(), 252);
    for (const QString& line : lines)
        QVERIFY2(line.endsWith('?'), qPrintable(line)); // no set sent
    // write --changed also says that it wrote nothing.
    if (command.contains("--changed"))
        QVERIFY2(run.err.contains(QLatin1String("nothing was written")), qPrintable(run.err));
}

// As with "sudo pragant-cli read site.ini": the saved file stays its owner's, mode and all.
void TestCli::readAsRootKeepsTheFileItsOwners()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("site.ini"));
    QVERIFY(writeFile(file, "[Settings]\r\nedSIM1Port2=1\r\n"));
    const QByteArray name = QFile::encodeName(file);
    QCOMPARE(::chmod(name.constData(), 0600), 0);
    // 65534 is just an owner other than the test's own. Only root can give a file away, so the
    // test is skipped for other users.
    if (::chown(name.constData(), 65534, 65534) != 0)
        QSKIP("only root can give a file to another user");
    const CliRun run = cli({"--device", "sim", "read", file});
    QCOMPARE(run.exitCode, 0);
    struct stat st
    {
    };
    QCOMPARE(::stat(name.constData(), &st), 0);
    QCOMPARE(int(st.st_uid), 65534);
    QCOMPARE(int(st.st_gid), 65534);
    // The owner, the group and every permission bit are kept across the save.
    QCOMPARE(int(st.st_mode & 07777), 0600);
    // The content was replaced by the read, not left as the two-line file.
    QVERIFY(fileBytes(file).contains("\r\nedSIM1IP1=")); // saved, not left as it was
}

#include "tst_Cli.moc"

// The device holds a text the field cannot take: the file is saved (the best copy there is),
// and the command says which and ends with a device error.
void TestCli::readNamesDeviceTextsFieldsCannotTake()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    // Stores texts that the matching fields cannot show.
    QVERIFY(server.command("set CALL:ROUTE1.PI Other_Proto").startsWith("ok"));
    QVERIFY(server.command("set DIN:Z3.EOL 2").startsWith("ok"));

    const QString file = dir.filePath(QStringLiteral("site.ini"));
    const CliRun run = cli({"--device", server.device(), "read", file});

    // The file is saved and its path printed, but the exit is 1. The message names each key, the
    // device's text and what the field shows instead.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.trimmed(), file);
    QCOMPARE(run.err, QStringLiteral("pragant-cli: 2 fields could not take the device's text; the "
                                     "file holds what they show instead: "
                                     "CALL:ROUTE1.PI=\"Other_Proto\" (cbIn1ARemType shows "
                                     "\"Quarvis_TCP\"), DIN:Z3.EOL=\"2\" (cbEOL3 shows \"1\")\n"));
    const QByteArray saved = fileBytes(file);
    // The file holds what the fields show, not the device's texts.
    QVERIFY(saved.contains("\r\ncbIn1ARemType=Quarvis_TCP\r\n"));
    QVERIFY(saved.contains("\r\ncbEOL3=1\r\n"));
}

void TestCli::fileTextsFieldsCannotTakeAreRefused_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("write") << QStringList{"write"};
    QTest::newRow("write --changed") << QStringList{"write", "--changed"};
    QTest::newRow("write --verify") << QStringList{"write", "--verify"};
    QTest::newRow("diff") << QStringList{"diff"};
}

// A hand-edited file with a typo in a drop-down text and a check box that says "no": refused
// as a file problem, naming each field and its text, before any property is asked or set.
void TestCli::fileTextsFieldsCannotTakeAreRefused()
{
    QFETCH(QStringList, command);
    QTemporaryDir dir;
    SimServer server(dir.path(), {QStringLiteral("--verbose")});
    QVERIFY(server.ready);
    // The port is edited along with the two bad texts, so a port left unchanged shows that nothing
    // from the file was sent.
    const QString file = editedGuiFile(
        dir.path(), {{"cbIn2ARemType", "Quarvis_UPD"}, {"cbEOL3", "no"}, {"edSIM1Port2", "4711"}});
    // port holds the device's whole answer, "KEY=value", for the comparison at the end.
    const QString port = server.command("get " + keyOf("edSIM1Port2").toLatin1());
    server.propertyLines();

    QStringList lines;
    const CliRun run =
        cli(QStringList{"--device", server.device()} + command + QStringList{file}, 30000, {},
            &server, &lines);

    // The refusal is a file error, and the run prints nothing on standard output.
    QCOMPARE(run.exitCode, 5);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(run.err, QStringLiteral("pragant-cli: refusing %1: 2 fields cannot take its text: "
                                     "cbIn2ARemType=\"Quarvis_UPD\" (would send \"Quarvis_TCP\"), "
                                     "cbEOL3=\"no\" (would send \"1\")\n")
                          .arg(file));
    // No property line at all, not even a query: the file was refused before the device was asked
    // anything.
    QCOMPARE(lines, QStringList());
    QCOMPARE(server.command("get " + keyOf("edSIM1Port2").toLatin1()), port);
}

// Far past what a list on screen keeps: every line once, in order.
void TestCli::eventsFollowPrintsEveryLineOnce()
{
    constexpr int kLines = 6000;
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    QProcess p;
    p.start(QStringLiteral(PRAGANT_CLI_PATH), {"--device", server.device(), "events", "--follow"});
    QVERIFY(p.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return server.command("stats").contains("logged in"); }, 5000));
    // All 6000 control commands are built first and written to the simulator's input at once.
    QByteArray commands;
    for (int i = 0; i < kLines; ++i)
        commands += "event SIM_A Door " + QByteArray::number(i) + "\n";
    server.process.write(commands);

    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            p.waitForReadyRead(50);
            out += p.readAllStandardOutput();
            // The simulator's "ok" answers are dropped on every round, so its pipe does not fill
            // while it works through the commands.
            server.process.readAllStandardOutput();
            return out.count('\n') >= kLines;
        },
        60000));
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
    out += p.readAllStandardOutput();
    const QList<QByteArray> lines = out.split('\n');
    // Splitting after the final '\n' leaves one empty element, so a complete output gives 6001
    // parts.
    QCOMPARE(lines.size(), kLines + 1); // the last is empty
    for (int i = 0; i < kLines; ++i)
        QCOMPARE(lines.at(i), "A <SIM_A> (Door " + QByteArray::number(i) + ")");
}

void TestCli::fileTurningTheSecondaryStationOnIsRefused_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("write") << QStringList{"write"};
    QTest::newRow("write --changed") << QStringList{"write", "--changed"};
    QTest::newRow("diff") << QStringList{"diff"};
}

// The window turns the secondary station off after every file; a script is told, and nothing
// is sent.
void TestCli::fileTurningTheSecondaryStationOnIsRefused()
{
    QFETCH(QStringList, command);
    QTemporaryDir dir;
    SimServer server(dir.path(), {QStringLiteral("--verbose")});
    QVERIFY(server.ready);
    // A file that turns the secondary station on.
    const QString file = editedGuiFile(dir.path(), {{"cbUseBackupServers", "1"}});
    QStringList lines;
    const CliRun run = cli(QStringList{"--device", server.device()} + command + QStringList{file},
                           30000, {}, &server, &lines);
    QCOMPARE(run.exitCode, 5);
    QVERIFY2(run.err.contains(QLatin1String("cbUseBackupServers")) &&
                 run.err.contains(QLatin1String("keeps the secondary station off")),
             qPrintable(run.err));
    // Every line must be a query: a '=' would mark a set.
    for (const QString& line : lines)
        QVERIFY2(!line.contains('='), qPrintable(line)); // no set
    // The device keeps the station off.
    QCOMPARE(server.command("get CALL:BACKUP.EN"), QStringLiteral("CALL:BACKUP.EN=0"));
}

void TestCli::readNamesTheSecondaryStationOn()
{
    QTemporaryDir dir;
    SimServer server(dir.path());
    QVERIFY(server.ready);
    // The CLI's set turns the station on in the device, so the read meets a value the field cannot
    // show.
    QCOMPARE(cli({"--device", server.device(), "set", "CALL:BACKUP.EN", "1"}).exitCode, 0);
    const QString path = dir.filePath(QStringLiteral("read.ini"));
    const CliRun run = cli({"--device", server.device(), "read", path});
    // Exit 1 names the device's text and the field's "0", and the saved file holds the 0.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.err.contains(QLatin1String("CALL:BACKUP.EN=\"1\" (cbUseBackupServers shows \"0\")")),
        qPrintable(run.err));
    QVERIFY(fileBytes(path).contains("cbUseBackupServers=0"));
}
