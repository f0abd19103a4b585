#pragma once
// The entries the fault tests write: each a known function of its tag and number.

#include "JournalEntry.h"
#include "SettingsImage.h"

constexpr int kJournalTestRows = 60;

inline JournalEntry journalTestEntry(const QString& tag, int n)
{
    JournalEntry e;
    e.timeMs = 1'765'000'000'000 + n;
    e.program = QStringLiteral("journal_writer");
    e.device.serial = tag;
    e.action = QStringLiteral("write-changes");
    e.outcome = QStringLiteral("done");
    e.message = QStringLiteral("entry %1").arg(n);
    e.written = kJournalTestRows;
    for (int i = 0, row = 0; row < kJournalTestRows; ++i) {
        const QByteArray key = SettingsImage::key(i);
        if (isSecretKey(key)) // kept without texts: not a test of the texts
            continue;
        ++row;
        const QByteArray stem =
            tag.toLatin1() + '-' + QByteArray::number(n) + '-' + QByteArray::number(i);
        e.changes.append({key, "old-" + stem, "new-" + stem, false, JournalChange::Set});
    }
    return e;
}

// Whether a read entry is entry n of its tag, whole.
inline bool isJournalTestEntry(const JournalEntry& read, int n)
{
    const JournalEntry e = journalTestEntry(read.device.serial, n);
    if (read.message != e.message || read.written != e.written ||
        read.changes.size() != e.changes.size())
        return false;
    for (int i = 0; i < e.changes.size(); ++i) {
        const JournalChange& a = read.changes.at(i);
        const JournalChange& b = e.changes.at(i);
        if (a.key != b.key || a.oldText != b.oldText || a.newText != b.newText ||
            a.state != b.state)
            return false;
    }
    return true;
}
