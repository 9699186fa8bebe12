#pragma once

// Leftovers of the Antigravity coding agent in ~/.gemini, for its
// command-line and editor editions: diagnostic logs, conversation and brain
// entries unchanged for two weeks, and the shared scratch folder.

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

// Hands every Antigravity row to the gate. One of the developer catalog's steps.
void scanAntigravityAndAI(IntelligentStorageScanner& scanner);

}  // namespace tidvane
