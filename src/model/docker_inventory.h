#pragma once

// What the local Docker engine reported, as the storage report carries it and
// the cleanup plan reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/date.h"

namespace tidvane {

struct DockerImageCandidate {
    std::string id{};                  // "sha256:" and 64 lower-case hexadecimal digits
    std::vector<std::string> names{};  // repository tags without "<none>" ones, ascending
    std::int64_t size = 0;
    std::int64_t containers = 0;  // containers, running or not, that use the image
    std::optional<platform::Date> created{};
    std::int64_t sharedSize = 0;  // never below 0

    // What removing the image alone frees: its layers no other image holds
    // (its full size when the shared figure is 0 or out of range).
    std::int64_t unsharedBytes() const { return sharedSize > 0 && sharedSize <= size ? size - sharedSize : size; }

    bool operator==(const DockerImageCandidate&) const = default;
};

struct DockerCacheCandidate {
    std::string id{};  // 1 to 128 characters of letters, digits, "_" and "-"
    bool inUse = false;
    std::optional<platform::Date> lastUsed{};
    std::int64_t size = 0;  // never below 0

    bool operator==(const DockerCacheCandidate&) const = default;
};

struct DockerInventory {
    std::string socket{};                        // socket path, no scheme; used again for any removal
    std::string daemonID{};                      // the engine's ID
    std::vector<DockerImageCandidate> images{};  // largest size first
    std::vector<DockerCacheCandidate> caches{};

    bool operator==(const DockerInventory&) const = default;
};

}  // namespace tidvane
