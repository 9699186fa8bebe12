#pragma once

// The data folders of AI coding agents: each one is described as a preserved
// development resource and shown only as protected information, never
// offered for cleaning. Beside them, the Gradle and Android caches and
// Android Studio's cache and log folders, offered for review.

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

// The agents' sub-catalog of the main catalog, run after the developer catalog.
void scanAgentLocations(IntelligentStorageScanner& scanner);

}  // namespace tidvane
