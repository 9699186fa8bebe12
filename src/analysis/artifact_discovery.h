#pragma once

// Folders inside the user's projects that a tool made and can make again
// (installed dependencies, build output, virtual environments), proposed for
// review. Whether git really ignores a folder is asked again right before it
// is removed; this only proposes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

struct ArtifactDiscovery {
    struct Item {
        std::string url;  // the folder's path
        std::string title;
        std::optional<std::string> protection;  // why the safety rules refuse it now
        std::string note;
        std::optional<std::int64_t> idleDays;
        // False when the project lists nothing its tool could rebuild the
        // folder from: offered, never preselected.
        bool rebuildable = true;

        bool operator==(const Item&) const = default;
    };

    std::vector<Item> items;  // ascending path order
    bool partial = false;     // some project root was not read to the end
};

struct ArtifactDiscoveryLimits {
    static constexpr double walkSecondsPerRoot = 20;
    static constexpr double walkTotalSeconds = 45;
    static constexpr std::int64_t walkEntryLimit = 500'000;
};

// Walks the project roots below `home` and `extraRoots` afresh and examines
// every candidate folder, the safety rules taking `home` as the user's home.
// Blocking, never throws.
ArtifactDiscovery discoverArtifacts(const std::string& home, const std::vector<std::string>& extraRoots,
                                    const ScanControl& control);

// Hands every item to the gate as a review row of project artifacts.
void apply(IntelligentStorageScanner& scanner, const ArtifactDiscovery& discovery);

// The name a candidate's project is shown by: relative to the longest
// project root that holds it, or its own folder name. `roots` standardized.
std::string projectName(const std::string& project, const std::vector<std::string>& roots);

// "alterado hoje", "sem alterações há N dias" or "sem data de alteração", and
// the whole days behind it.
struct IdleTime {
    std::optional<std::int64_t> days;
    std::string text;
};
IdleTime idleTime(std::optional<platform::Date> lastActivity, platform::Date now);

}  // namespace tidvane
