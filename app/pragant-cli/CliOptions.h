#pragma once
// The command line of pragant-cli: global options, one command and its arguments.

#include <QString>
#include <QStringList>

#include <optional>

// What the program's exit status tells a script.
enum ExitCode : int {
    ExitDone = 0,
    ExitDeviceError = 1,
    ExitUsage = 2,
    ExitNoDevice = 3,
    ExitLoginNotAnswered = 4,
    ExitFileError = 5,
    ExitDiffers = 6,        // diff: the device holds other texts than the file
    ExitSeveralDevices = 7, // --device matches two or more devices: none was used
    ExitInterrupted = 130,  // SIGINT or SIGTERM stopped a read or write (128 + SIGINT)
};

struct CliOptions {
    QString device = QStringLiteral("usb");
    QString password;          // empty: the default password
    bool passwordGiven = false;
    QString passwordFile;     // --password-file
    bool askPassword = false; // --ask-password: from the terminal
    QString newPasswordFile;  // --new-password-file, for passwd without arguments
    int waitSeconds = 10;
    QString lang;              // empty: the language the GUI remembers
    int replyTimeoutMs = 5184; // per try of a query or set
    int pollIntervalMs = 100;  // between polls of the password command
    QString command;
    QStringList args;          // the command's own arguments
    bool json = false;         // status --json
    bool follow = false;       // events --follow
    bool changed = false;      // write --changed: only what differs, read back
    bool verify = false;       // write --verify: read all back after the write
    bool raw = false;          // events --raw: whole lines as the device sent them
    int watchSeconds = 0;      // status --watch SECONDS; 0: one status
    bool csv = false;          // status --watch --csv
    int surveySeconds = 30;    // survey --seconds
    bool surveySecondsGiven = false;
    QString surveyFile; // survey --to FILE.csv
    QString sheetFile;  // sheet --file F: from a settings file, without a device
    QString sheetAgainst;      // sheet --against INTENDED.ini
    QString sheetSite;         // sheet --site SITE.json
    bool showSecrets = false;  // sheet --show-secrets
    bool noAttachment = false; // sheet --no-attachment
    bool probe = false; // list --probe: log in to each device and ask its status
    QString templateFile; // provision --template FILE
    QString sitesFile;    // provision --sites SITES.csv
    QString reportFile;   // provision --report REPORT.csv
    int jobs = 1;         // provision --jobs N: devices at once
    bool jobsGiven = false;
    bool deviceGiven = false;      // --device given: history filters by it
    QString journalPath;           // --journal PATH; empty: the default place
    bool noJournal = false;        // --no-journal
    QString serial;                // history --serial
    QString since;                 // history --since DATE, as given
    std::optional<qint64> sinceMs; // the same, UTC ms since the epoch
    QString historyKey;            // history --key
};

struct ParseResult {
    std::optional<CliOptions> options; // nothing: exit with `exitCode` after printing `message`
    int exitCode = ExitDone;
    QString message;                   // for standard output when exitCode is 0, else stderr
};

// argv without the program name.
ParseResult parseCommandLine(const QStringList& arguments);

extern const char kCliHelp[];
