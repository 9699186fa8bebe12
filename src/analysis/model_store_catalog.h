#pragma once

// The pieces of the model stores that nothing kept uses: the Hugging Face
// hub's detached revisions and the datasets library's cache, Ollama's blobs
// no manifest names and its abandoned partial downloads. The stores as a
// whole stay protected rows of their own.

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

void scanModelStores(IntelligentStorageScanner& scanner);

}  // namespace tidvane
