#pragma once

#include "readcore/journal_run.h"
#include "readcore/read_request.h"

namespace tidvane {

// The journal-mode walk of `request.root`: replays `request.journal`, then
// lists what is still pending on one thread within the time and entry
// budgets, appending what it learns to the journal. The root and the
// priorities are read in their standard form (withStandardPaths). Throws JournalError only
// when the journal itself cannot be opened, cut or written.
void runJournalWalk(const ReadRequest& request, JournalWalkOptions options = {});

}  // namespace tidvane
