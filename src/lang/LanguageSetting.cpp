#include "LanguageSetting.h"

#include <QSettings>

namespace {

const auto languageIdName = QLatin1StringView("LanguageId");
const auto verifyWritesName = QLatin1StringView("VerifyWrites");
const auto deviceChoiceName = QLatin1StringView("DeviceChoice");
const auto organisation = QLatin1StringView("VEKT");
const auto application = QLatin1StringView("Bisora/Pragant");

// The program's own file only: QSettings would otherwise also read an organisation-wide file
// and the system folders, so a choice the user never made could decide the language.
void ownFileOnly(QSettings& store)
{
    store.setFallbacksEnabled(false);
}

// One value of the program's own settings file, read or stored; a store says whether it held.
QVariant readValue(const QString& name, const QVariant& fallback)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    ownFileOnly(store);
    return store.value(name, fallback);
}

bool writeValue(const QString& name, const QVariant& value)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    ownFileOnly(store);
    if (!store.isWritable())
        return false;
    store.setValue(name, value);
    store.sync();
    return store.status() == QSettings::NoError;
}

} // namespace

QString readLanguageId() { return readValue(languageIdName, QVariant()).toString(); }

QString desktopLanguageId(const QLocale& desktop)
{
    const QStringList ui = desktop.uiLanguages();
    switch (ui.isEmpty() ? desktop.language() : QLocale(ui.first()).language()) {
    case QLocale::Hungarian:
        return QStringLiteral("hu");
    case QLocale::Romanian:
        return QStringLiteral("ro");
    default:
        return QStringLiteral("en");
    }
}

QString startLanguageId(const QLocale& desktop)
{
    const QString stored = readLanguageId();
    return stored.isEmpty() ? desktopLanguageId(desktop) : stored;
}

bool writeLanguageId(const QString& code) { return writeValue(languageIdName, code); }

bool readVerifyWrites() { return readValue(verifyWritesName, false).toBool(); }

bool writeVerifyWrites(bool on) { return writeValue(verifyWritesName, on); }

QString readRememberedDevice() { return readValue(deviceChoiceName, QVariant()).toString(); }

bool writeRememberedDevice(const QString& selector) { return writeValue(deviceChoiceName, selector); }

QVariant readProgramSetting(const QString& name) { return readValue(name, QVariant()); }

bool writeProgramSetting(const QString& name, const QVariant& value)
{
    return writeValue(name, value);
}
