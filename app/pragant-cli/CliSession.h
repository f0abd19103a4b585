#pragma once
// One run of pragant-cli: a device session on the chosen device, and the command that the
// script asked for, said on standard output and in the exit status.

#include "CliOptions.h"
#include "DeviceChoice.h"
#include "DeviceSession.h"
#include "SettingsFile.h"

#include <QByteArray>
#include <QMap>
#include <QObject>

#include <functional>
#include <memory>

class CliSession
{
public:
    CliSession(CliOptions options, DeviceChoice device);
    ~CliSession();

    // Waits for the device, logs in and runs the command; the exit status.
    int run();

    // Set from a signal handler: ends waits and --follow, and stops a read or write after
    // the exchange in progress.
    static void interrupt();

private:
    int connectDevice();
    int readCommand();
    int writeCommand();
    int writeChangedCommand();
    int runWrite(bool changesOnly);
    int diffCommand();
    int openForDevice(const char* verb);
    int fetchDeviceImage(const char* verb);
    int openFile();
    int refusedInImage(const QString& consequence) const;
    int verifyOutcome() const;
    int statusCommand();
    int statusWatchCommand();
    int eventsCommand();
    int getCommand();
    int setCommand();
    int passwdCommand();
    int reportCommand();
    int surveyCommand();
    int sheetCommand();
    int sheetFromDevice(struct SheetInput& input);
    int fingerprintCommand();
    int fingerprintOfFile();

    // Runs the event loop until done() holds or timeoutMs has passed (never when negative);
    // false on time-out or interrupt.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    void watchProgress(const char* verb);
    void endProgress();
    void watchEvents();
    void watchInterrupt();
    bool runWasStopped() const;
    int runStopped(const QString& said) const;
    void reportRefusals() const;
    QString linkLoss() const;
    // A text of the language table, in the command's language.
    QString text(const char* key) const;

    CliOptions m_options;
    DeviceChoice m_device;
    QString m_lang;
    QObject m_context; // owns the connections and timers of the command
    std::unique_ptr<DeviceSession> m_session;
    SettingsPage m_page; // what a file or a read gives, and what a write sends

    bool m_loginDone = false;
    bool m_loginAccepted = false;
    QMap<QByteArray, QByteArray> m_status; // the latest text of each status key of the table
    qint64 m_framesLostBefore = 0;         // by the command slot, when the command started
    SettingsFileRead
        m_settingsFile; // write, diff: the file, read once before the device is awaited
    QMetaObject::Connection m_progress;
    std::function<void()> m_wake; // ends the running waits: set by waitUntil
};

int failure(int code, const QString& message);
