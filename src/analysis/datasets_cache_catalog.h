#pragma once

// The datasets library's cache, offered as one row while everything in it
// can be built again from its sources; otherwise piece by piece around what
// holds the only copy of a dataset, which stays as an information row.

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

void offerDatasetsCache(IntelligentStorageScanner& scanner);

}  // namespace tidvane
