// Pragant: configure and watch a Bisora communicator.

#include "Main.h"
#include "Cp1250.h"
#include "DeviceChoice.h"
#include "DialogHost.h"
#include "PragantVersion.h"
#include "SqliteJournal.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

// An error that escapes a handler is shown, and the program goes on.
class PragantApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            showError(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            showError(QString());
        }
        return false;
    }

private:
    static void showError(const QString& message)
    {
        showMessageBox(nullptr, QMessageBox::Critical, QStringLiteral("Pragant"), message);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    PragantApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Pragant"));
    app.setApplicationVersion(QStringLiteral(PRAGANT_VERSION));
    app.setWindowIcon(QIcon(QStringLiteral(":/icon.svg")));
    app.setDesktopFileName(QStringLiteral("com.vekt.Pragant")); // matches the installed entry

    QCommandLineParser parser;
    // Also the manual page's description (help2man makes the page from this help).
    parser.setApplicationDescription(QStringLiteral(
        "Configure and watch a Bisora dual-SIM GPRS alarm communicator: read its settings into\n"
        "a settings page, edit them with the device's own rules and write them back; save and\n"
        "open settings files, with or without a device; watch the device's live status and\n"
        "its event log. In English, Hungarian and Romanian."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption deviceOption(
        QStringLiteral("device"), QString::fromLatin1(kDeviceOptionHelp), QStringLiteral("device"),
        QStringLiteral("usb"));
    parser.addOption(deviceOption);
    parser.process(app);

    QString error;
    const auto device = chooseDevice(parser.value(deviceOption), &error, SimStart::Demo);
    if (!device) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    try {
        requireCp1250();
        TFormMain::Options options;
        options.platform = device->platform;
        options.choice = {device->selector, {}};
        options.journalPath = SqliteJournal::defaultPath();
        options.port = parser.value(deviceOption);
        TFormMain window(options);
        // The design places the window at the top left; a small screen gets a smaller window,
        // fitted again once the window manager has framed it.
        window.fitIntoAvailableArea();
        window.show();
        QTimer::singleShot(0, &window, &TFormMain::fitIntoAvailableArea);
        app.exec();
    } catch (const std::exception& e) {
        showMessageBox(nullptr, QMessageBox::Critical, QStringLiteral("Pragant"),
                       QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showMessageBox(nullptr, QMessageBox::Critical, QStringLiteral("Pragant"), QString());
    }
    return 0;
}
