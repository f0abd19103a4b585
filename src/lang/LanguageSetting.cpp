#include "LanguageSetting.h"

#include <QSettings>

namespace {

const auto languageIdName = QLatin1StringView("LanguageId");
const auto verifyWritesName = QLatin1StringView("VerifyWrites");
const auto organisation = QLatin1StringView("VEKT");
const auto application = QLatin1StringView("Bisora/Pragant");

// The program's own file only: QSettings would otherwise also read an organisation-wide file
// and the system folders, so a choice the user never made could decide the language.
void ownFileOnly(QSettings& store)
{
    store.setFallbacksEnabled(false);
}

} // namespace

QString readLanguageId()
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    ownFileOnly(store);
    return store.value(languageIdName).toString();
}

bool writeLanguageId(const QString& code)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    ownFileOnly(store);
    if (!store.isWritable())
        return false;
    store.setValue(languageIdName, code);
    store.sync();
    return store.status() == QSettings::NoError;
}

bool readVerifyWrites()
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    ownFileOnly(store);
    return store.value(verifyWritesName, false).toBool();
}

bool writeVerifyWrites(bool on)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    ownFileOnly(store);
    if (!store.isWritable())
        return false;
    store.setValue(verifyWritesName, on);
    store.sync();
    return store.status() == QSettings::NoError;
}
