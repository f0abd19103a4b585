// A process that writes journal entries for the fault tests, each a known function of its
// tag and number (journalTestEntry), so that a reader can tell an entry intact from one that
// is not:
//   journal_writer PATH many TAG COUNT     COUNT entries; exit 0 when every one was kept
//   journal_writer PATH pause TAG COUNT    COUNT entries, then one that says "mid" half way
//                                          through and waits there to be killed
//   journal_writer PATH race TAG COUNT     as pause, but goes on writing after "mid"
// Prints "kept N" after each entry kept.
#include "JournalTestEntry.h"
#include "SqliteJournal.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QString mode = args.at(2);
    const QString tag = args.at(3);
    const int count = args.at(4).toInt();
    SqliteJournal journal(args.at(1), 10000);
    for (int n = 0; n < count; ++n) {
        if (!journal.keep(journalTestEntry(tag, n))) {
            std::fprintf(stderr, "%s\n", qPrintable(journal.lastError()));
            return 1;
        }
        std::printf("kept %d\n", n);
        std::fflush(stdout);
    }
    if (mode == QLatin1String("many"))
        return 0;
    journal.setRowHook([&](int row) {
        if (row != kJournalTestRows / 2)
            return;
        std::printf("mid\n");
        std::fflush(stdout);
        if (mode == QLatin1String("pause")) {
            char byte;
            while (::read(STDIN_FILENO, &byte, 1) != 0) {
            }
        }
    });
    for (int n = count;; ++n) {
        if (!journal.keep(journalTestEntry(tag, n)))
            return 1;
        std::printf("kept %d\n", n);
        std::fflush(stdout);
        journal.setRowHook({});
    }
}
