#pragma once

// Leftovers of the Codex command-line agent in ~/.codex: temporary files and
// logs, the local thread-history database, archived sessions, and the months
// of its session history in which nothing has changed for three weeks.

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

// Hands every Codex row to the gate. One of the developer catalog's steps.
void scanCodex(IntelligentStorageScanner& scanner);

}  // namespace tidvane
