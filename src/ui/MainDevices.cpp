// Several communicators: while more than one is present and none is attached, the window asks
// which one to work with and attaches to that one, never on its own to one of them (a click
// on the USB picture asks again after a Cancel); the choice is remembered for the next start
// (by serial number, by port for a device without one), and the title names the device
// attached.

#include "Main.h"

#include "DeviceChoice.h"
#include "DeviceChooser.h"
#include "DialogHost.h"
#include "EventHook.h"
#include "LanguageSetting.h"
#include "Usbconnect.h"
#include "ui_Main.h"

#include <QTimer>

void TFormMain::connectDeviceChoice()
{
    connect(&m_session, &DeviceSession::severalDevicesChanged, this,
            &TFormMain::severalDevicesChanged);
    m_ui->panelUSB->installEventFilter(
        new EventHook(this, {QEvent::MouseButtonPress}, [this] { postAskForDevice(); }));
}

void TFormMain::postAskForDevice()
{
    if (m_askPosted)
        return;
    // Asked on a pass of the event loop of its own, never inside a hand-over or an event.
    m_askPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_askPosted = false;
        askForDevice();
    });
}

void TFormMain::severalDevicesChanged(const std::vector<HidInterfaceInfo>& devices)
{
    if (m_chooser) {
        // Fewer than two left: the session takes the one present by itself.
        if (devices.size() < 2)
            m_chooser->reject();
        else
            m_chooser->setDevices(devices, readRememberedDevice());
        return;
    }
    if (devices.size() >= 2)
        postAskForDevice();
}

void TFormMain::askForDevice()
{
    const std::vector<HidInterfaceInfo> devices = m_session.severalDevices();
    if (devices.size() < 2 || isAttached() || shuttingDown() || m_chooser)
        return;
    // The prompt to attach a device gives way to the question which one.
    if (USBConnectForm && USBConnectForm->isVisible()) {
        USBConnectForm->hide(); // ends its modal loop
        USBConnectForm->close();
    }
    DeviceChooser chooser([this](const char* key) { return Lookup(QString::fromLatin1(key)); },
                          this);
    m_chooser = &chooser;
    chooser.setDevices(devices, readRememberedDevice());
    m_dialogs->execDialog(&chooser);
    m_chooser = nullptr;
    if (shuttingDown() || chooser.result() != QDialog::Accepted)
        return;
    if (const std::optional<HidInterfaceInfo> chosen = chooser.selected())
        chooseDevice(*chosen, chooser.devices());
}

void TFormMain::chooseDevice(const HidInterfaceInfo& device,
                             const std::vector<HidInterfaceInfo>& among)
{
    m_session.preferDevice(selectorFor(device, among));
    const DeviceSelector remembered = !device.serial.empty() ? DeviceSelector::serial(device.serial)
                                      : !device.port.empty() ? DeviceSelector::port(device.port)
                                                             : DeviceSelector();
    if (!remembered.isAny())
        writeRememberedDevice(QString::fromStdString(remembered.text()));
}

void TFormMain::showAttachedDevice()
{
    const std::optional<HidInterfaceInfo>& device = m_session.attachedDevice();
    const QString title = QString::fromLatin1(kTitle);
    setWindowTitle(
        isAttached() && device ? title + QStringLiteral(" \u2013 ") + deviceLabel(*device) : title);
}
