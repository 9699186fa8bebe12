#pragma once

#include "readcore/journal_run.h"
#include "readcore/read_request.h"

namespace tidvane {

// The journal-mode walk of `request.root`, or of each of `request.roots` in
// turn: replays `request.journal` once, then lists what is still pending
// within the time and entry budgets, appending what it learns to the
// journal. The roots share the run's budgets; a root begun once they are
// spent is not begun. The roots and the priorities are read in their
// standard form (withStandardPaths). Throws JournalError only when the
// journal itself cannot be opened, cut or written.
void runJournalWalk(const ReadRequest& request, JournalWalkOptions options = {});

}  // namespace tidvane
