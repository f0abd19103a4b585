/*
 * Turns pragant-cli's arguments into a CliOptions, or into a usage error with its exit status, and
 * holds the help text. parseCommandLine walks the arguments once. Each --name or --name=value is
 * looked up in the kOptions table, whose row says what value it takes and which CliOptions member
 * it fills through a member pointer; every other argument is positional. The first positional
 * argument is the command, checked against kCommands for its number of arguments. The rest of the
 * function refuses options that do not go with that command.
 */
#include "CliOptions.h"

#include <QDateTime>

#include <map>

// Printed as it stands for --help, with ExitDone. It names the exit status numbers that the
// commands return.
const char kCliHelp[] =
    "Usage: pragant-cli [options] COMMAND [arguments]\n"
    "\n"
    "Reads, writes and watches a Bisora communicator from scripts. It runs the same device\n"
    "session as the Pragant window, without a window: the same field rules, the same Write\n"
    "gating and the same settings files.\n"
    "\n"
    "Commands:\n"
    "  read FILE            read the whole configuration and save it to FILE (\".ini\" is\n"
    "                       appended unless FILE ends in it); prints the name saved.\n"
    "                       Exit 1, FILE saved all the same, when a field could not take\n"
    "                       the device's text (a drop-down text that is no item, a check\n"
    "                       box text other than 0 or 1, keys of one field that differ,\n"
    "                       the secondary station on, which Pragant keeps off):\n"
    "                       the file then holds what the field shows, named on stderr\n"
    "  write FILE           open the settings file FILE and write it all to the device;\n"
    "                       refused, naming the fields, when an account ID or Contact-ID\n"
    "                       code in it is invalid (when the Write button would be disabled),\n"
    "                       and with exit 5, before any property is sent, when a field\n"
    "                       cannot take its text (as for read) or when the file turns the\n"
    "                       secondary station on (cbUseBackupServers=1: Pragant keeps it\n"
    "                       off); also for diff, --changed\n"
    "  write --verify FILE  as write, then read every property back; exit 1 naming the\n"
    "                       properties that read back other than written\n"
    "  write --changed FILE query the device, write only the properties whose text differs\n"
    "                       from FILE, and read those back; exit 1 as --verify\n"
    "  diff FILE [--json]   open FILE as write does, query the device and print each field\n"
    "                       that differs (field, its keys, device text, file text; --json: an\n"
    "                       array of {\"field\",\"keys\",\"device\",\"file\"}); sends no set;\n"
    "                       exit 0 when nothing differs, 6 when something does\n"
    "  status [--json]      ask for the status and print its 36 values (KEY=VALUE lines, or\n"
    "                       one JSON object) once all have come, or what came within --wait\n"
    "  status --watch SECONDS [--csv]\n"
    "                       ask for the status every SECONDS (1-3600) until interrupted and\n"
    "                       print a line whenever a value has changed: the local time, then\n"
    "                       the 36 values in table order, tab-separated (a tab in a value\n"
    "                       as a blank); --csv: comma-separated with a header row\n"
    "  events [--follow] [--raw]\n"
    "                       print the event-log lines as the event lists show them, each\n"
    "                       prefixed with its list (A or B), for --wait seconds; with\n"
    "                       --follow until interrupted; --raw: each line whole, as the\n"
    "                       device sent it, with its own date and time\n"
    "  get KEY              print the value of one property, e.g. get CALL:ROUTE1.IP\n"
    "  set KEY VALUE        set one property; VALUE must be one the property's field takes\n"
    "  passwd [OLD NEW]     change the device password (NEW has 4 characters); logs in\n"
    "                       with OLD unless a password is given. Without OLD NEW, OLD is\n"
    "                       the login password and NEW comes from --new-password-file,\n"
    "                       PRAGANT_NEW_PASSWORD or the terminal (asked twice, no echo);\n"
    "                       OLD NEW on the command line can be read by every local user.\n"
    "                       When the change is not answered, a login with NEW, then OLD,\n"
    "                       tells which password the device takes\n"
    "  list [--json] [--probe]\n"
    "                       list the communicators present (those --device names): per\n"
    "                       device the --device text that picks it alone, its USB serial\n"
    "                       number, physical USB port, path, interface, manufacturer,\n"
    "                       product and release (--json: an array of objects); --probe\n"
    "                       also logs in to each (at once, within --wait) and adds whether\n"
    "                       it answered and its type, hardware and firmware version\n"
    "  fingerprint [FILE]   print the fingerprint of the device's 252 settings (queried),\n"
    "                       or of FILE as write would send it: 16 hex digits of a SHA-256\n"
    "                       over a fixed form; equal fingerprints, equal settings\n"
    "  provision --template FILE --sites SITES.csv --report REPORT.csv [--jobs N]\n"
    "                       prepare a batch: each row of SITES.csv names a device\n"
    "                       (column device: serial=S, port=P or path=P, on the endpoint\n"
    "                       --device names), an optional site, and texts for settings-file\n"
    "                       keys that replace the template's. Every row is checked first,\n"
    "                       as write checks a file (exit 5 listing each problem with its\n"
    "                       row and column; nothing is sent). Then each row waits --wait\n"
    "                       seconds for its device, writes only what differs, reads it\n"
    "                       back and appends a line to REPORT.csv (time, device, serial,\n"
    "                       site, outcome, message, written, refused, fingerprint). Rows\n"
    "                       that REPORT.csv holds as written or already right are skipped,\n"
    "                       so an interrupted batch goes on where it stopped. --jobs N\n"
    "                       prepares up to N devices at once (1-32, default 1); each\n"
    "                       device's lines come together. Exit 1 when a row failed\n"
    "  report               send the test report now\n"
    "  history [--device SELECTOR | --serial S] [--since DATE] [--key KEY] [--json]\n"
    "                       print the journal of the runs that changed a device, newest\n"
    "                       first: when, who, the device, what ran and how it ended, the\n"
    "                       configuration's fingerprint before and after, and each property\n"
    "                       set with its old text (\"unknown\" without a read first) and new\n"
    "                       one (secrets only as \"changed\"). --device: runs on that device\n"
    "                       (as --device names it, e.g. socket:PATH); --since: from a date\n"
    "                       (2026-12-01) or local time (2026-12-01T14:30); --key: runs that\n"
    "                       set KEY, and only that property\n"
    "  survey PLACE [--seconds SECONDS] [--to FILE.csv]\n"
    "                       watch the GSM signal of both SIMs and the supply for SECONDS\n"
    "                       (1-3600, default 30; a status request every 2 s) and print the\n"
    "                       place's line: PLACE, then CSQ min / mean / max and the mean in\n"
    "                       dBm of SIM A and of SIM B (99, no reading, left out), and the\n"
    "                       supply's min / mean / max in volts; --to appends it to the CSV\n"
    "                       file, with a header row when the file is new. Exit 1 when no\n"
    "                       reading came, 5 when FILE.csv cannot be written\n"
    "\n"
    "Options:\n"
    "  --device DEVICE      usb (a device on USB, the default), sim (the built-in simulated\n"
    "                       device) or socket:PATH (a device served on a local socket, e.g.\n"
    "                       by bisora-sim --listen PATH; socket:DIR/ for every socket in a\n"
    "                       folder), followed by :serial=S, :port=P or :path=P to pick one\n"
    "                       of several (usb:serial=B0042, usb:port=1-4.2,\n"
    "                       usb:path=/dev/hidraw3). Without one, the device present is\n"
    "                       taken; with two or more present that match, none (exit 7)\n"
    "  --password-file FILE\n"
    "                       the password to log in with: the first line of FILE, which\n"
    "                       only its owner may read (chmod 600)\n"
    "  --ask-password       ask for the password on the terminal (no echo)\n"
    "  --new-password-file FILE\n"
    "                       NEW for passwd, as --password-file\n"
    "  --password PW        the password on the command line, for test rigs only: every\n"
    "                       local user can read it (in the process list).\n"
    "                       Without any of these: PRAGANT_PASSWORD, else 5827\n"
    "  --wait SECONDS       how long to wait for the device (default 10); also how long\n"
    "                       status waits for its values and events listens\n"
    "  --lang en|hu|ro      the language of the window's texts for this run (not stored)\n"
    "  --reply-timeout MS   time per try of a query or set (default 5184)\n"
    "  --poll-interval MS   time between polls of the password answer (default 100)\n"
    "  --journal PATH       the journal database every write, set and password change goes\n"
    "                       to (default: journal.sqlite in pragant/ of the user's data\n"
    "                       folder, shared with the window); a journal that cannot be\n"
    "                       written never fails the write: stderr says the entry was not\n"
    "                       kept, and the exit status is the run's own\n"
    "  --no-journal         keep no journal entry for this run\n"
    "  --help               this text\n"
    "  --                   ends the options (for a VALUE that starts with -)\n"
    "\n"
    "Progress (\"Reading 120/252\") goes to standard error when it is a terminal.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  device error (\"Read error!\", \"Write error!\", no answer, refused; read: a\n"
    "     device text a field could not take, the file saved all the same)\n"
    "  2  usage error\n"
    "  3  no device within --wait\n"
    "  4  login not answered (a wrong password: the device stays silent)\n"
    "  5  file error (cannot read or write FILE, no settings file, invalid fields in it, or\n"
    "     texts in it that their fields cannot take, or the secondary station on)\n"
    "  6  diff: the device holds other texts than FILE\n"
    "  7  two or more devices match --device: they are listed and nothing is sent to any;\n"
    "     name one with :serial=, :port= or :path= (see list)\n"
    "  130  read or write stopped by SIGINT (Ctrl-C) or SIGTERM after the exchange in\n"
    "       progress; a stopped write says how many settings the device now holds, one\n"
    "       stopped in its read-back that all were written but not all read back; a\n"
    "       survey stopped so, which prints and writes no line\n"
    "\n"
    "Refusals: read and write name on standard error each property the device refused;\n"
    "write then exits 1 (the device does not hold what the file says), read only when the\n"
    "device refused every property. diff and write --changed name the properties the\n"
    "device refused to read and exit 1: those cannot be compared, and write --changed\n"
    "then writes nothing.\n"
    "\n"
    "Examples:\n"
    "  save the settings of the device that bisora-sim --listen /tmp/bisora.sock serves:\n"
    "       pragant-cli --device socket:/tmp/bisora.sock read site.ini\n"
    "  write a template to the device on USB, with the password from a file:\n"
    "       pragant-cli --password-file ~/.bisora-pw write template.ini\n"
    "  tell whether the device holds what a file says (exit 0), and write what differs:\n"
    "       pragant-cli diff site.ini || pragant-cli write --changed site.ini\n"
    "  print the status as one JSON object:\n"
    "       pragant-cli status --json\n"
    "  set one property:\n"
    "       pragant-cli set CALL:ROUTE1.PORT 9000\n"
    "  list the communicators plugged in, then read the one with serial number B0042:\n"
    "       pragant-cli list && pragant-cli --device usb:serial=B0042 read b0042.ini\n"
    "  prepare every communicator of a table, three at a time:\n"
    "       pragant-cli --wait 600 provision --template base.ini --sites sites.csv \\\n"
    "           --report report.csv --jobs 3\n";

namespace {

// args is the exact number of positional arguments after the command name, and usage is the form
// quoted in the error. passwd and fingerprint may also take none, which parseCommandLine allows
// apart from this count.
struct CommandShape {
    int args;
    const char* usage;
};

// These are the only commands accepted; any other name is an unknown command. survey counts PLACE
// as its one argument, and provision and history take all their input from options.
const std::map<QString, CommandShape> kCommands = {
    {QStringLiteral("read"), {1, "read FILE"}},
    {QStringLiteral("write"), {1, "write [--changed | --verify] FILE"}},
    {QStringLiteral("diff"), {1, "diff FILE [--json]"}},
    {QStringLiteral("status"), {0, "status [--json]"}},
    {QStringLiteral("events"), {0, "events [--follow] [--raw]"}},
    {QStringLiteral("get"), {1, "get KEY"}},
    {QStringLiteral("set"), {2, "set KEY VALUE"}},
    {QStringLiteral("passwd"), {2, "passwd [OLD NEW]"}},
    {QStringLiteral("report"), {0, "report"}},
    {QStringLiteral("survey"), {1, "survey PLACE [--seconds SECONDS] [--to FILE.csv]"}},
    {QStringLiteral("sheet"),
     {1, "sheet OUT.pdf [--file F] [--against INTENDED.ini] [--site SITE.json] "
         "[--show-secrets] [--no-attachment]"}},
    {QStringLiteral("list"), {0, "list [--json] [--probe]"}},
    {QStringLiteral("fingerprint"), {1, "fingerprint [FILE]"}},
    {QStringLiteral("provision"),
     {0, "provision --template FILE --sites SITES.csv --report REPORT.csv [--jobs N]"}},
    {QStringLiteral("history"),
     {0, "history [--device SELECTOR | --serial S] [--since DATE] [--key KEY] [--json]"}},
};

// The result carries no options and ExitUsage, with the message followed by a pointer to --help,
// e.g. pragant-cli: no command given, then Try 'pragant-cli --help'.
ParseResult usageError(const QString& message)
{
    return {std::nullopt, ExitUsage,
            QStringLiteral("pragant-cli: %1\nTry 'pragant-cli --help'.").arg(message)};
}

// A text that is not a whole number fails through ok. The bounds are inclusive: with 1 and 32, 32
// is taken while 0 and 33 are refused.
std::optional<int> boundedInt(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// A password goes into a command line of its own; a control character would end it early.
bool safePassword(const QString& text)
{
    // Refuses every character below 0x20, which includes tab and newline, and DEL (0x7f). All
    // other characters pass, including non-ASCII ones.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Every option once: its name, what it takes, and where it goes. An option's value is checked
// by its row; which command it goes with is checked once the command is known.
struct OptionRow {
    // Kind decides how the value is read. Help and Flag take none, File needs a non-empty text,
    // Text may run a check, Seconds takes 1 to 3600 and Number takes low to high.
    enum Kind { Help, Flag, File, Seconds, Number, Text } kind;
    const char* name;
    // For an option with a value, flag records that the option was given, so a given value equal
    // to the default can be told from none (e.g. --jobs sets jobsGiven).
    bool CliOptions::*flag = nullptr;      // Flag: set; Seconds: set when given
    QString CliOptions::*text = nullptr;   // File, Text
    int CliOptions::*number = nullptr;     // Seconds, Number
    int low = 0, high = 0;                 // Number's range
    QString (*check)(const QString& value) = nullptr; // Text: the usage error, or empty
};

// The journal's options, and history's filters; the usage error, or empty.
QString checkJournalOptions(CliOptions& o)
{
    // This reads o.command, so it runs only after the command is known. It also fills o.sinceMs,
    // which historyCommand passes to the journal filter.
    const bool history = o.command == QLatin1String("history");
    if (o.noJournal && !o.journalPath.isEmpty())
        return QStringLiteral("--journal and --no-journal exclude each other");
    // The history filters are refused on any other command, even though --journal and --no-journal
    // go with those.
    if ((!o.serial.isEmpty() || !o.since.isEmpty() || !o.historyKey.isEmpty()) && !history)
        return QStringLiteral("--serial, --since and --key go with history only");
    if (!history)
        return {};
    if (o.noJournal)
        return QStringLiteral("history reads the journal: --no-journal goes with the other "
                              "commands");
    // deviceGiven, not the device text, is tested, so even --device usb conflicts with --serial
    // here.
    if (o.deviceGiven && !o.serial.isEmpty())
        return QStringLiteral("history takes --device or --serial, not both");
    if (!o.since.isEmpty()) {
        // A date is its local midnight; a time without an offset is local time.
        const QDate date = QDate::fromString(o.since, Qt::ISODate);
        // A plain date such as 2026-12-01 is tried first and becomes the start of that day.
        // Otherwise the text is read as an ISO date and time, e.g. 2026-12-01T14:30, and a text
        // that neither form takes is refused.
        const QDateTime time =
            date.isValid() ? date.startOfDay() : QDateTime::fromString(o.since, Qt::ISODate);
        if (!time.isValid())
            return QStringLiteral("bad --since value '%1' (a date 2026-12-01, or a time "
                                  "2026-12-01T14:30)")
                .arg(o.since);
        // Milliseconds since the epoch, compared against each entry's recorded time.
        o.sinceMs = time.toMSecsSinceEpoch();
    }
    return {};
}

// This is --password's check; an empty result means the value is accepted.
QString checkPassword(const QString& value)
{
    return safePassword(value) ? QString()
                               : QStringLiteral("the password holds a control character");
}

// The match is exact and case-sensitive, so --lang EN is refused.
QString checkLanguage(const QString& value)
{
    return value == QLatin1String("en") || value == QLatin1String("hu") || value == QLatin1String("ro")
               ? QString()
               : QStringLiteral("--lang is en, hu or ro");
}

// Rows are filled in member order (kind, name, flag, text, number, low, high, check), hence the
// nullptr placeholders. --watch has no flag and is seen through watchSeconds > 0, while --seconds
// records surveySecondsGiven. --device and --password are Text rows whose flag records that they
// were given.
const OptionRow kOptions[] = {
    {OptionRow::Help, "--help"},
    {OptionRow::Flag, "--json", &CliOptions::json},
    {OptionRow::Flag, "--changed", &CliOptions::changed},
    {OptionRow::Flag, "--verify", &CliOptions::verify},
    {OptionRow::Flag, "--follow", &CliOptions::follow},
    {OptionRow::Flag, "--raw", &CliOptions::raw},
    {OptionRow::Flag, "--csv", &CliOptions::csv},
    {OptionRow::Flag, "--ask-password", &CliOptions::askPassword},
    {OptionRow::Flag, "--show-secrets", &CliOptions::showSecrets},
    {OptionRow::Flag, "--no-attachment", &CliOptions::noAttachment},
    {OptionRow::File, "--file", nullptr, &CliOptions::sheetFile},
    {OptionRow::File, "--against", nullptr, &CliOptions::sheetAgainst},
    {OptionRow::File, "--site", nullptr, &CliOptions::sheetSite},
    {OptionRow::Flag, "--probe", &CliOptions::probe},
    {OptionRow::File, "--template", nullptr, &CliOptions::templateFile},
    {OptionRow::File, "--sites", nullptr, &CliOptions::sitesFile},
    {OptionRow::File, "--report", nullptr, &CliOptions::reportFile},
    {OptionRow::Number, "--jobs", &CliOptions::jobsGiven, nullptr, &CliOptions::jobs, 1, 32},
    {OptionRow::Flag, "--no-journal", &CliOptions::noJournal},
    {OptionRow::File, "--journal", nullptr, &CliOptions::journalPath},
    {OptionRow::Text, "--serial", nullptr, &CliOptions::serial},
    {OptionRow::Text, "--since", nullptr, &CliOptions::since},
    {OptionRow::Text, "--key", nullptr, &CliOptions::historyKey},
    {OptionRow::Seconds, "--watch", nullptr, nullptr, &CliOptions::watchSeconds},
    {OptionRow::Seconds, "--seconds", &CliOptions::surveySecondsGiven, nullptr,
     &CliOptions::surveySeconds},
    {OptionRow::File, "--to", nullptr, &CliOptions::surveyFile},
    {OptionRow::File, "--password-file", nullptr, &CliOptions::passwordFile},
    {OptionRow::File, "--new-password-file", nullptr, &CliOptions::newPasswordFile},
    {OptionRow::Text, "--device", &CliOptions::deviceGiven, &CliOptions::device},
    {OptionRow::Text, "--password", &CliOptions::passwordGiven, &CliOptions::password, nullptr, 0,
     0, &checkPassword},
    {OptionRow::Text, "--lang", nullptr, &CliOptions::lang, nullptr, 0, 0, &checkLanguage},
    {OptionRow::Number, "--wait", nullptr, nullptr, &CliOptions::waitSeconds, 0, 86400},
    {OptionRow::Number, "--reply-timeout", nullptr, nullptr, &CliOptions::replyTimeoutMs, 1,
     600000},
    {OptionRow::Number, "--poll-interval", nullptr, nullptr, &CliOptions::pollIntervalMs, 1,
     600000},
};

} // namespace

ParseResult parseCommandLine(const QStringList& arguments)
{
    CliOptions o;
    // Collects the command and its arguments in the order given, whether before, between or after
    // the options.
    QStringList positional;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        // An argument is positional once options have ended, when it lacks the leading --, or when
        // it is exactly --. A lone -x is positional too, so there are no short options. Only the
        // first -- ends the options and is dropped; a later -- stays as a positional argument.
        if (optionsEnded || !arg.startsWith(QLatin1String("--")) || arg.size() == 2) {
            if (arg == QLatin1String("--") && !optionsEnded)
                optionsEnded = true;
            else
                positional.append(arg);
            continue;
        }
        QString value;
        bool inlineValue = false;
        // eq > 0 splits --name=value at the first =, so --password=a=b gives the value a=b. An
        // empty inline value, as in --file=, is kept and checked below.
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            value = arg.mid(eq + 1);
            arg.truncate(eq);
            inlineValue = true;
        }
        const OptionRow* row = nullptr;
        // Names are unique in the table, so at most one row matches.
        for (const OptionRow& r : kOptions)
            if (arg == QLatin1String(r.name))
                row = &r;
        if (!row)
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        // --help ends the parse at once: later arguments are never looked at, and the help becomes
        // the result's text with ExitDone.
        if (row->kind == OptionRow::Help)
            return {std::nullopt, ExitDone, QString::fromLatin1(kCliHelp)};
        if (row->kind == OptionRow::Flag) {
            if (inlineValue)
                return usageError(QStringLiteral("%1 takes no value").arg(arg));
            // A flag given twice is simply set twice.
            o.*(row->flag) = true;
            continue;
        }
        // Without =, the next argument is the value whatever it looks like, so --password --json
        // takes --json as the password.
        if (!inlineValue) {
            if (i + 1 >= arguments.size()) {
                const QString wanted = row->kind == OptionRow::File      ? QStringLiteral("a file")
                                       : row->kind == OptionRow::Seconds ? QStringLiteral("SECONDS")
                                                                         : QStringLiteral("a value");
                return usageError(QStringLiteral("%1 needs %2").arg(arg, wanted));
            }
            value = arguments.at(++i);
        }
        switch (row->kind) {
        case OptionRow::File:
            // Only a File refuses an empty value; a Text row may be given an empty one.
            if (value.isEmpty())
                return usageError(QStringLiteral("%1 needs a file").arg(arg));
            o.*(row->text) = value;
            break;
        case OptionRow::Text:
            if (row->check)
                if (const QString error = row->check(value); !error.isEmpty())
                    return usageError(error);
            // A Text value is stored only after its check passed.
            o.*(row->text) = value;
            break;
        case OptionRow::Seconds:
        case OptionRow::Number: {
            const bool seconds = row->kind == OptionRow::Seconds;
            // Seconds ignore the row's range and always use 1 to 3600, so --watch 0 is refused.
            // Number uses the row's own range, e.g. --wait 0 to 86400.
            const auto number = boundedInt(value, seconds ? 1 : row->low, seconds ? 3600 : row->high);
            if (!number)
                return usageError(QStringLiteral("bad %1 value '%2'").arg(arg, value));
            o.*(row->number) = *number;
            break;
        }
        case OptionRow::Help:
        case OptionRow::Flag:
            break;
        }
        // Any valued row with a flag member records that it was given, and only after its value
        // passed its checks.
        if (row->flag)
            o.*(row->flag) = true;
    }

    // Options alone are not enough: a command is needed, and it is the first positional argument.
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given"));
    o.command = positional.takeFirst();
    const auto shape = kCommands.find(o.command);
    if (shape == kCommands.end())
        return usageError(QStringLiteral("unknown command '%1'").arg(o.command));
    // passwd with no positional argument takes OLD and NEW from elsewhere, and fingerprint with
    // none fingerprints the device. Each skips the count check below.
    const bool passwdFromElsewhere = o.command == QLatin1String("passwd") && positional.isEmpty();
    const bool fingerprintOfDevice =
        o.command == QLatin1String("fingerprint") && positional.isEmpty();
    // For example, passwd with one argument is refused (neither none nor two), and so is survey
    // with none.
    if (positional.size() != shape->second.args && !passwdFromElsewhere && !fingerprintOfDevice)
        return usageError(QStringLiteral("usage: pragant-cli [options] %1")
                              .arg(QString::fromLatin1(shape->second.usage)));
    // o.args holds only the arguments after the command name.
    o.args = positional;

    // From here every check knows the command, and the first problem found, in this order, is the
    // one reported.
    if (o.json && o.command != QLatin1String("status") && o.command != QLatin1String("diff") &&
        o.command != QLatin1String("list") && o.command != QLatin1String("history"))
        return usageError(QStringLiteral("--json goes with status, diff, list and history only"));
    if (const QString error = checkJournalOptions(o); !error.isEmpty())
        return usageError(error);
    // --probe means logging in to each listed device, so it goes with list only.
    if (o.probe && o.command != QLatin1String("list"))
        return usageError(QStringLiteral("--probe goes with list only"));
    const bool provision = o.command == QLatin1String("provision");
    // jobsGiven, not jobs, is tested, so even --jobs 1 is refused outside provision.
    if (!provision && (!o.templateFile.isEmpty() || !o.sitesFile.isEmpty() ||
                       !o.reportFile.isEmpty() || o.jobsGiven))
        return usageError(QStringLiteral("--template, --sites, --report and --jobs go with "
                                         "provision only"));
    // All three files are needed before any row of a batch is read.
    if (provision && (o.templateFile.isEmpty() || o.sitesFile.isEmpty() || o.reportFile.isEmpty()))
        return usageError(QStringLiteral("provision needs --template FILE, --sites SITES.csv and "
                                         "--report REPORT.csv"));
    if ((o.changed || o.verify) && o.command != QLatin1String("write"))
        return usageError(QStringLiteral("--changed and --verify go with write only"));
    // --changed already reads back what it wrote, so giving --verify with it is refused instead of
    // ignored.
    if (o.changed && o.verify)
        return usageError(QStringLiteral("--changed always verifies; give one of them"));
    if (o.follow && o.command != QLatin1String("events"))
        return usageError(QStringLiteral("--follow goes with events only"));
    if (o.raw && o.command != QLatin1String("events"))
        return usageError(QStringLiteral("--raw goes with events only"));
    // watchSeconds stays 0 unless --watch was given, since a Seconds value is at least 1.
    if (o.watchSeconds > 0 && o.command != QLatin1String("status"))
        return usageError(QStringLiteral("--watch goes with status only"));
    if (o.watchSeconds > 0 && o.json)
        return usageError(QStringLiteral("--watch prints lines: use --csv, not --json"));
    // --csv alone would change nothing for a single status, so it is refused without --watch.
    if (o.csv && o.watchSeconds == 0)
        return usageError(QStringLiteral("--csv goes with status --watch only"));
    // surveySecondsGiven is tested, so --seconds is refused elsewhere even when it repeats the
    // default of 30.
    if ((o.surveySecondsGiven || !o.surveyFile.isEmpty()) && o.command != QLatin1String("survey"))
        return usageError(QStringLiteral("--seconds and --to go with survey only"));
    // A PLACE made only of blanks is refused. args.at(0) exists because survey passed the count
    // check with one argument.
    if (o.command == QLatin1String("survey") && o.args.at(0).trimmed().isEmpty())
        return usageError(QStringLiteral("PLACE is empty"));
    if ((!o.sheetFile.isEmpty() || !o.sheetAgainst.isEmpty() || !o.sheetSite.isEmpty() ||
         o.showSecrets || o.noAttachment) &&
        o.command != QLatin1String("sheet"))
        return usageError(QStringLiteral(
            "--file, --against, --site, --show-secrets and --no-attachment go with sheet only"));
    // Each of these commands took exactly one argument here (fingerprint without FILE is
    // excluded), so args.at(0) exists. Only a wholly empty FILE is refused.
    if ((o.command == QLatin1String("read") || o.command == QLatin1String("write") ||
         o.command == QLatin1String("diff") || o.command == QLatin1String("sheet") ||
         (o.command == QLatin1String("fingerprint") && !fingerprintOfDevice)) &&
        o.args.at(0).isEmpty())
        return usageError(QStringLiteral("FILE is empty"));
    // --new-password-file is accepted only when passwd takes NEW from elsewhere, so it is refused
    // with OLD NEW and with any other command.
    if (!o.newPasswordFile.isEmpty() && !passwdFromElsewhere)
        return usageError(QStringLiteral("--new-password-file goes with passwd without OLD NEW"));
    // OLD and NEW from the command line get the same control-character check as --password.
    if (o.command == QLatin1String("passwd") && !passwdFromElsewhere) {
        if (!safePassword(o.args.at(0)) || !safePassword(o.args.at(1)))
            return usageError(QStringLiteral("a password holds a control character"));
        // The password dialog's own rule for a new password.
        if (o.args.at(1).size() != 4)
            return usageError(QStringLiteral("the new password must have exactly 4 characters"));
        // In this parse only --password sets passwordGiven, so with --password-file or
        // --ask-password OLD still becomes the login password here.
        if (!o.passwordGiven)
            o.password = o.args.at(0);
    }
    // Success carries the options, ExitDone and no text.
    return {o, ExitDone, QString()};
}
