/*
 * Builds the history view's widgets; reload fills the tree once at construction and again whenever
 * the this-device box or the key text changes. Each reload reads the journal afresh through
 * readJournal, using a filter built from those two controls. It keeps the entries for entries()
 * and rebuilds the tree from scratch: one top-level item per entry, with one child per changed
 * property. Texts come from the optional texts function. The note beside Close reports an
 * unreadable journal, an empty result or the number of runs.
 */
#include "HistoryDialog.h"

#include "Cp1250.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeZone>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The last enumerator, Columns, is the count; kColumnTexts must list the header keys in the same
// order.
enum Column { Time, Device, What, Before, After, Outcome, Columns };
const char* const kColumnTexts[Columns] = {"colHistoryTime", "colHistoryDevice",
                                           "colHistoryWhat", "colHistoryOld",
                                           "colHistoryNew",  "colHistoryOutcome"};

QString deviceName(const DeviceIdentity& d)
{
    // Empty parts are left out, so serial "B0042" and port "1-4.2" with no type give "B0042,
    // 1-4.2".
    QStringList parts;
    for (const QString& part : {d.serial, d.port, d.type})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral(", "));
}
} // namespace

HistoryDialog::HistoryDialog(Options options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options))
{
    setWindowTitle(text("txtHistoryTitle"));
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    m_thisDevice = new QCheckBox(text("cbHistoryThisDevice"), this);
    // Without an attached device's port there is nothing to filter by, so the box starts unchecked
    // and disabled.
    m_thisDevice->setChecked(!m_options.port.isEmpty());
    m_thisDevice->setEnabled(!m_options.port.isEmpty());
    auto* keyLabel = new QLabel(text("lbHistoryKey"), this);
    m_key = new QLineEdit(this);
    m_key->setClearButtonEnabled(true);
    keyLabel->setBuddy(m_key);
    filters->addWidget(m_thisDevice);
    filters->addStretch();
    filters->addWidget(keyLabel);
    filters->addWidget(m_key);
    layout->addLayout(filters);

    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(Columns);
    QStringList headers;
    for (const char* key : kColumnTexts)
        headers.append(text(key));
    m_tree->setHeaderLabels(headers);
    m_tree->setAlternatingRowColors(true);
    m_tree->setUniformRowHeights(true);
    layout->addWidget(m_tree, 1);

    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(text("btnHistoryClose"), QDialogButtonBox::AcceptRole);
    // Kept from becoming the default button when it gets focus.
    close->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_note, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Every toggle and every keystroke in the key field reads the journal file again.
    connect(m_thisDevice, &QCheckBox::toggled, this, &HistoryDialog::reload);
    connect(m_key, &QLineEdit::textChanged, this, &HistoryDialog::reload);
    resize(900, 480);
    // Filled once here, after every control that reload reads exists.
    reload();
}

QString HistoryDialog::text(const char* key) const
{
    // Without a texts function, the key itself is shown.
    return m_options.texts ? m_options.texts(key) : QString::fromLatin1(key);
}

QString HistoryDialog::named(const QString& name) const
{
    // An action or outcome named "X" is looked up as "txtHistory:X"; an empty translation falls
    // back to the name as stored.
    const QString translated = text(qPrintable(QStringLiteral("txtHistory:") + name));
    return translated.isEmpty() ? name : translated;
}

void HistoryDialog::reload()
{
    JournalFilter filter;
    if (m_thisDevice->isChecked())
        filter.port = m_options.port;
    // Leading and trailing spaces typed in the field are dropped before filtering.
    filter.key = m_key->text().trimmed().toLatin1();
    const JournalRead read = readJournal(m_options.journalPath, filter);
    m_entries = read.entries;
    // Cleared and rebuilt in full, so the tree never mixes the results of two filters.
    m_tree->clear();
    const QString unknown = text("txtHistoryUnknown");
    for (const JournalEntry& e : m_entries) {
        // Shown in the offset the entry was written with, not the viewer's time zone: an offset of
        // 3600 shows the time as at UTC+01:00.
        const QDateTime when =
            QDateTime::fromMSecsSinceEpoch(e.timeMs, QTimeZone(e.utcOffsetSeconds));
        auto* run = new QTreeWidgetItem(m_tree);
        run->setText(Time, when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        run->setText(Device, deviceName(e.device));
        run->setText(What, named(e.action));
        // A missing fingerprint reads as the unknown text.
        run->setText(Before, e.fingerprintBefore.isEmpty()
                                 ? unknown
                                 : QString::fromLatin1(e.fingerprintBefore));
        run->setText(After, e.fingerprintAfter.isEmpty() ? unknown
                                                         : QString::fromLatin1(e.fingerprintAfter));
        run->setText(Outcome, named(e.outcome));
        // Nine values fill %1 to %9 in order. The tooltip is set on every column, so it shows
        // wherever the pointer rests on the row.
        const QString who =
            QStringLiteral("%1 @ %2, %3 %4\n%5 %6, HW %7, FW %8\n%9")
                .arg(e.osUser, e.host, e.program, e.version, e.device.port, e.device.type,
                     e.device.hardware, e.device.firmware, e.message);
        for (int c = 0; c < Columns; ++c)
            run->setToolTip(c, who);
        for (const JournalChange& c : e.changes) {
            auto* row = new QTreeWidgetItem(run);
            row->setText(What, QString::fromLatin1(c.key));
            const QString secret = text("txtHistorySecret");
            // A secret shows no old text and only the secret marker as its new text; a change
            // whose old text is missing shows unknown.
            row->setText(Before, c.secret    ? QString()
                                 : c.oldText ? fromCp1250(*c.oldText)
                                             : unknown);
            row->setText(After, c.secret ? secret : fromCp1250(c.newText));
            // Only states other than Set get an outcome, so plain Set rows leave the column empty.
            if (c.state != JournalChange::Set)
                row->setText(Outcome, named(QString::fromLatin1(journalStateName(c.state))));
        }
    }
    // Expanded so that every run's properties are visible without clicking.
    m_tree->expandAll();
    for (int c = 0; c < Columns; ++c)
        m_tree->resizeColumnToContents(c);
    // The read error is reported even when some entries were read.
    if (!read.ok)
        m_note->setText(text("txtHistoryUnreadable").arg(read.error));
    else if (m_entries.isEmpty())
        m_note->setText(text("txtHistoryEmpty"));
    else
        m_note->setText(text("txtHistoryCount").arg(m_entries.size()));
}
