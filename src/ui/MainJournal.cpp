// The journal as the window shows it: "History..." under "Save log to file..." on the status
// page, which opens the history of changes for the attached device (or all), and the word
// that a run's entry was not kept.

#include "Main.h"

#include "DialogHost.h"
#include "HistoryDialog.h"
#include "ui_Main.h"

#include <QBoxLayout>
#include <QPushButton>

void TFormMain::setUpJournal(const QString& journalPath, const QString& port)
{
    m_journalPath = journalPath;
    m_port = port;
    // Made here rather than in the design, in the column of the page's other history actions
    // (its free height: the page keeps its size), and named so that the language tables give
    // its caption.
    auto* button = new QPushButton(m_ui->btnSaveLog->parentWidget());
    button->setObjectName(QStringLiteral("btnHistory"));
    button->setEnabled(!journalPath.isEmpty());
    QBoxLayout* column = m_ui->vlHistoryActions;
    column->insertWidget(column->indexOf(m_ui->btnSaveLog) + 1, button);
    connect(button, &QPushButton::clicked, this, &TFormMain::showHistory);
}

void TFormMain::showHistory()
{
    HistoryDialog dialog(
        {.texts = [this](const char* key) { return Lookup(QString::fromLatin1(key)); },
         .journalPath = m_journalPath,
         .port = isAttached() ? m_port : QString()},
        this);
    m_dialogs->execDialog(&dialog);
}

void TFormMain::sayJournalNotKept()
{
    showRunMessage(Lookup(QStringLiteral("txtJournalNotKept")).arg(m_session.lastJournalError()));
}
