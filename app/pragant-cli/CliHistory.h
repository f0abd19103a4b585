#pragma once
// pragant-cli's side of the journal: where it is, and the history command that prints it.

#include "CliOptions.h"

#include <memory>

class RunJournal;

// The journal the command's runs go to (--journal, else the default place); null with
// --no-journal.
std::shared_ptr<RunJournal> cliJournal(const CliOptions& options);

// history: the journal's entries, newest first, as text or JSON; the exit status.
int historyCommand(const CliOptions& options);
