// pragant-cli: a device session for scripts, on Qt Core alone.

#include "CliDevices.h"
#include "CliHistory.h"
#include "CliInterrupt.h"
#include "CliOptions.h"
#include "CliPasswords.h"
#include "CliProvision.h"
#include "CliSession.h"
#include "Cp1250.h"
#include "DeviceChoice.h"
#include "PragantVersion.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A stop signal ends the waits of the command at once, and a read or write after the exchange
// in progress (a set waits for its answer, at most one reply time-out). Should the UI thread
// not get there, the process is given up after that time and this much more; the count runs
// on a thread of its own, so a UI thread busy with a flooding device cannot delay it.
constexpr std::chrono::milliseconds kStopMargin{1000};

int stopPipe[2] = {-1, -1}; // the signal handler's word to the watchdog

void onStopSignal(int)
{
    cliInterrupt();
    const char one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &one, 1);
}

void stopWatchdog(std::chrono::milliseconds grace)
{
    char byte = 0;
    while (::read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(grace);
    std::fflush(stdout);
    std::fputs("pragant-cli: interrupted\n", stderr);
    std::_Exit(ExitInterrupted);
}

// Only our own diagnostics, and Qt's critical ones.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool ours = context.category && qstrncmp(context.category, "pragant", 7) == 0;
    if (ours || type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char* argv[])
{
    qInstallMessageHandler(quietMessages);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const ParseResult parsed = parseCommandLine(arguments);
    // Every device command runs on Qt Core alone; only the sheet needs fonts and a PDF writer,
    // and without a display it gets them from the offscreen platform.
    const bool sheet = parsed.options && parsed.options->command == QLatin1String("sheet");
    if (sheet && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = sheet ? std::make_unique<QGuiApplication>(argc, argv)
                                                  : std::make_unique<QCoreApplication>(argc, argv);
    app->setApplicationName(QStringLiteral("pragant-cli"));
    app->setApplicationVersion(QStringLiteral(PRAGANT_VERSION));

    if (!parsed.options) {
        std::fputs((parsed.message + QLatin1Char('\n')).toLocal8Bit().constData(),
                   parsed.exitCode == ExitDone ? stdout : stderr);
        return parsed.exitCode;
    }

    CliOptions options = *parsed.options;
    if (options.command == QLatin1String("history")) {
        try {
            requireCp1250();
            return historyCommand(options);
        } catch (const std::exception& e) {
            return failure(ExitDeviceError, QString::fromLocal8Bit(e.what()));
        }
    }
    if (const PasswordResult passwords = resolvePasswords(options); passwords.exitCode != ExitDone)
        return failure(passwords.exitCode, passwords.message);

    QString error;
    auto device = chooseDevice(options.device, &error);
    if (!device)
        return failure(ExitUsage, error);
    if (options.command == QLatin1String("provision") && !device->selector.isAny())
        return failure(ExitUsage, QStringLiteral("provision takes each row's device from the "
                                                 "table's column device: give --device %1 "
                                                 "without a selector")
                                      .arg(device->endpoint));

    if (::pipe2(stopPipe, O_CLOEXEC) != 0)
        return failure(ExitDeviceError, QStringLiteral("cannot set up the signal handling"));
    // ends with the process
    std::thread(stopWatchdog, std::chrono::milliseconds(options.replyTimeoutMs) + kStopMargin).detach();
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    try {
        requireCp1250();
        if (options.command == QLatin1String("list"))
            return listCommand(options, *device);
        if (options.command == QLatin1String("provision"))
            return provisionCommand(options, *device);
        CliSession session(options, std::move(*device));
        return session.run();
    } catch (const std::exception& e) {
        return failure(ExitDeviceError, QString::fromLocal8Bit(e.what()));
    }
}
