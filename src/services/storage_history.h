#pragma once

// The short history of measured sizes kept after every storage analysis, and
// what grew since an earlier analysis taken as the baseline.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/storage_report.h"
#include "platform/date.h"

namespace tidvane {

// One location that grew or appeared since the baseline; identified by its path.
struct StorageGrowth {
    std::string id{};  // the finding's path
    std::string title{};
    std::int64_t delta = 0;  // bytes grown; a new location's whole size
    bool isNew = false;      // the baseline did not know the location

    bool operator==(const StorageGrowth&) const = default;
};

namespace StorageHistory {

struct Update {
    std::optional<platform::Date> baselineDate{};
    std::vector<StorageGrowth> growth{};  // largest growth first
    std::optional<std::string> warning{};  // present only when the history was not saved
    std::optional<std::int64_t> freeBytesChange{};
};

// Reads the snapshot file at `file`, adds the report's snapshot, prunes and
// writes the file back; returns the growth since the baseline. Never throws.
// Blocks on the file for a moment: the caller runs it on the main thread.
Update update(const StorageReport& report, const std::string& file);

}  // namespace StorageHistory

}  // namespace tidvane
