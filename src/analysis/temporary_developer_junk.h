#pragma once

// Developer folders that tools leave in the per-user temporary area instead of
// the home folder (Docker Desktop's installers and updates, Node.js's compile
// cache, Metro's cache, the Clang module cache).

#include <array>
#include <string_view>

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

struct TemporaryDeveloperLocation {
    std::string_view base;  // "T" (temporary) or "C" (caches), inside the per-user temporary folder
    std::string_view name;
    std::string_view title;
    JunkCategory category;
};

inline constexpr std::array<TemporaryDeveloperLocation, 5> darwinTempDeveloperLocations{{
    {"T", "com.docker.install", "Docker · instaladores temporários órfãos (/var/folders)", JunkCategory::installers},
    {"T", "DockerDesktopUpdates", "Docker · atualizações temporárias baixadas", JunkCategory::installers},
    {"T", "node-compile-cache", "Node.js · cache de compilação temporário", JunkCategory::devCaches},
    {"T", "metro-cache", "React Native / Metro · cache temporário", JunkCategory::devCaches},
    {"C", "clang", "Xcode / Clang · ModuleCache temporário do sistema", JunkCategory::xcode},
}};

// Offers the five folders inside the scanner's per-user temporary folder;
// nothing when the system has none.
void scanDarwinTempDeveloperJunk(IntelligentStorageScanner& scanner);

}  // namespace tidvane
