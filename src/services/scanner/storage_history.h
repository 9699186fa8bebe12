#pragma once

// The short history of measured sizes kept after every storage analysis, and
// what grew since an earlier analysis taken as the baseline. A best-effort
// aid: reading never fails (an unreadable file is an empty history) and a
// failed write only adds one warning to the report's issues.
//
// The history lives in one JSON file, "storage-snapshot.json" in the app's
// data folder, replaced whole and atomically on every update:
//   {"snapshots":[{"measurementVersion":2,"date":<seconds since 2001>,
//                  "sizes":{"<path>":<bytes>,...},"freeBytes":<bytes>,
//                  "knownIDs":["<path>",...]},...]}   (oldest first)

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

// One analysis, reduced to what later comparisons need.
struct StorageSnapshot {
    static constexpr std::int64_t currentMeasurementVersion = 2;

    std::int64_t measurementVersion = currentMeasurementVersion;
    platform::Date date{};  // the report's scannedAt
    // Allocated bytes of every complete finding that shares no blocks, by its
    // path as the finding gives it; the first finding of a path wins.
    std::map<std::string, std::int64_t> sizes{};
    std::optional<std::int64_t> freeBytes{};  // absent when the report had none
    // The paths of all findings, in report order, repeats kept; absent in
    // snapshots of versions that did not record them.
    std::optional<std::vector<std::string>> knownIDs{};

    StorageSnapshot() = default;
    explicit StorageSnapshot(const StorageReport& report);

    // Whether anything of a place was written after a date: true, false, or
    // nothing when that cannot be told (platform::contentWrittenAfter).
    using WrittenAfter = std::function<std::optional<bool>(const std::string& path, platform::Date since)>;

    // What grew or appeared in `report` since this snapshot, largest first.
    // With `written`, a location none of whose files was written after this
    // snapshot's date is no growth: its bytes were there before (our own
    // cleanup took them and a restore brought them back, or they moved in
    // whole). A parent is left out when a location inside it accounts for at
    // least 70% of its growth.
    std::vector<StorageGrowth> growth(const StorageReport& report, const WrittenAfter& written = {}) const;

    bool operator==(const StorageSnapshot&) const = default;
};

namespace StorageHistory {

// Seconds a snapshot must be older than the analysis to serve as baseline
// before the oldest kept one is taken instead.
inline constexpr double baselineAge = 72'000;  // 20 hours

struct Update {
    std::optional<platform::Date> baselineDate{};
    std::vector<StorageGrowth> growth{};            // largest growth first
    std::optional<std::string> warning{};           // present only when the history was not saved
    std::optional<std::int64_t> freeBytesChange{};  // free bytes now minus at the baseline
};

inline constexpr std::string_view notSavedWarning =
    "Histórico não salvo; comparação pode ficar desatualizada.";

// Reads the file, chooses the baseline among the snapshots dated before the
// report, judges growth by the times of the files that grew
// (platform::contentWrittenAfter unless `written` is given), adds the
// report's snapshot, prunes and writes the file back. "Now"
// is the report's scannedAt throughout, never the wall clock. Snapshots dated
// at or after it (a clock that was set back) take no part and are not
// written back; the older ones are kept. Never throws; blocks on the file for
// a moment (the scanner calls it on the main thread).
Update update(const StorageReport& report, const std::string& file,
              const StorageSnapshot::WrittenAfter& written = {});

// The version-2 snapshots of the file, oldest first (equal dates in file
// order). A missing, unreadable or undecodable file is an empty history; a
// snapshot that cannot be decoded costs only itself; a file holding one bare
// snapshot is a history of that one.
std::vector<StorageSnapshot> load(const std::string& file);

// The newest snapshot dated at least 20 hours before `now`, else the oldest
// dated before `now`, else none. `snapshots` must be oldest first.
std::optional<StorageSnapshot> baseline(const std::vector<StorageSnapshot>& snapshots, platform::Date now);

// At most one snapshot (the newest) per three-hour bucket of the last 48
// hours and per day up to 30 days; older ones are dropped. Oldest first.
std::vector<StorageSnapshot> pruned(std::vector<StorageSnapshot> snapshots, platform::Date now);

// The file's JSON text for these snapshots, and back (nothing when the text
// is neither the archive nor one bare snapshot).
std::string encode(const std::vector<StorageSnapshot>& snapshots);
std::optional<std::vector<StorageSnapshot>> decode(std::string_view text);

}  // namespace StorageHistory

}  // namespace tidvane
