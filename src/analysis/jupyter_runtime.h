#pragma once

// The offer of Jupyter's runtime files that no running kernel or server
// needs any more, by the rule of safety/jupyter_runtime.h (which the removal
// asks again right before each file goes).

#include "analysis/intelligent_storage_scanner.h"
#include "safety/jupyter_runtime.h"

namespace tidvane {

// Offers each runtime file of a kernel or server that no longer runs and that
// did not change lately, by what ran when the analysis began; nothing when
// that is unknown.
void scanJupyterRuntime(IntelligentStorageScanner& scanner);

}  // namespace tidvane
