#include "JournalEntry.h"

#include <iterator>

namespace {
// Checked against the schema by the tests: every one is a settings key, and every APN
// password and SIM PIN field's key is here.
const char* const kSecretKeys[] = {
    "GPRS:APN1.PW",
    "GPRS:APN1.PIN",
    "GPRS:APN2.PW",
    "GPRS:APN2.PIN",
};

const char* const kStateNames[] = {"set", "refused", "unanswered", "read-back-differs"};
} // namespace

const QByteArrayList& secretSettingsKeys()
{
    static const QByteArrayList keys(std::begin(kSecretKeys), std::end(kSecretKeys));
    return keys;
}

bool isSecretKey(QByteArrayView key)
{
    for (const char* secret : kSecretKeys)
        if (key == QByteArrayView(secret))
            return true;
    return false;
}

const char* journalStateName(JournalChange::State state)
{
    return kStateNames[int(state)];
}

std::optional<JournalChange::State> journalStateFromName(QByteArrayView name)
{
    for (int i = 0; i < int(std::size(kStateNames)); ++i)
        if (name == QByteArrayView(kStateNames[i]))
            return JournalChange::State(i);
    return std::nullopt;
}
