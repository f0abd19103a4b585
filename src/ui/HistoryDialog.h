#pragma once
// The journal's history of changes: each run newest first (when, on which device, what ran,
// the configuration's fingerprint before and after, how it ended), with the properties it set
// under it (old text, new text; a secret only as changed). It shows the attached device's runs
// or all, and only the runs that set a key when one is typed. It reads the journal file and
// knows nothing of the window.

#include "SqliteJournal.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

class HistoryDialog : public QDialog
{
    Q_OBJECT

public:
    using Texts = std::function<QString(const char* key)>;

    struct Options
    {
        Texts texts = nullptr;
        QString journalPath;
        QString port; // the attached device's, as the journal names it; empty: none attached
    };

    HistoryDialog(Options options, QWidget* parent);

    // Reads the journal again with the current choice.
    void reload();
    QTreeWidget* tree() const { return m_tree; }
    QLineEdit* keyFilter() const { return m_key; }
    QCheckBox* thisDeviceOnly() const { return m_thisDevice; }
    const QList<JournalEntry>& entries() const { return m_entries; }

private:
    QString text(const char* key) const;
    QString named(const QString& name) const; // an action's or outcome's name, translated

    Options m_options;
    QCheckBox* m_thisDevice = nullptr;
    QLineEdit* m_key = nullptr;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_note = nullptr;
    QList<JournalEntry> m_entries;
};
