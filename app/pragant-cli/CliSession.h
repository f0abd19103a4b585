#pragma once
// One run of pragant-cli: a main window that is never shown, on the chosen device, driven
// through the window's own operations so that every rule of the GUI holds.

#include "CliDialogs.h"
#include "CliOptions.h"
#include "DeviceChoice.h"
#include "SettingsFile.h"

#include <QByteArray>
#include <QSet>

#include <functional>
#include <memory>

class TFormMain;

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
    int runWrite(const char* button);
    int diffCommand();
    int openForDevice(const char* verb);
    int refusedInImage(const QString& consequence) const;
    int refuseUnheldFile() const;
    int verifyOutcome() const;
    int statusCommand();
    int statusWatchCommand();
    int eventsCommand();
    int getCommand();
    int setCommand();
    int passwdCommand();
    int reportCommand();
    int surveyCommand();

    // Runs the event loop until done() holds or timeoutMs has passed (never when negative);
    // false on time-out or interrupt.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    void watchProgress(const char* verb);
    void watchEvents();
    void watchRawEvents();
    void watchInterrupt();
    bool runWasStopped() const;
    int runStopped() const;
    void reportRefusals() const;
    QString linkLoss() const;

    CliOptions m_options;
    DeviceChoice m_device;
    CliDialogs m_dialogs;
    std::unique_ptr<TFormMain> m_window;

    bool m_loginDone = false;
    bool m_loginAccepted = false;
    QSet<QByteArray> m_statusKeys; // status keys of the table that have come
    QStringList m_invalidAtOpen;   // the gated fields that were invalid when the file opened
    qint64 m_framesLostBefore = 0; // by the command slot, when the command started
    SettingsFileRead m_settingsFile; // write: the file, read once before the device is awaited
};

int failure(int code, const QString& message);
