#include "services/scanner/storage_history.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "model/finding_presentation.h"
#include "platform/content_times.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/json_fields.h"
#include "platform/paths.h"
#include "services/scanner/unfinished_read.h"

namespace tidvane {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A history of 45 snapshots of a few thousand paths stays far below this.
constexpr std::size_t largestHistoryFile = 64 * 1024 * 1024;
// Dates beyond about 250 years from 2001 do not fit the clock's nanoseconds.
constexpr double largestReferenceSeconds = 8.0e9;
constexpr double largestExactInteger = 9007199254740992.0;  // 2^53

constexpr double recentBucketSeconds = 3 * 3600;
constexpr double recentWindowSeconds = 48 * 3600;
constexpr double dayBucketSeconds = 86'400;
constexpr double keptWindowSeconds = 30 * 86'400;
constexpr std::int64_t firstDayBucket = 1000;
constexpr double parentShare = 0.7;

double secondsFromTo(platform::Date earlier, platform::Date later) {
    return std::chrono::duration<double>(later - earlier).count();
}

bool countsInSizes(const StorageFinding& finding) {
    return finding.measurement.complete && !finding.sharedBlocks;
}

// ---- JSON ----

ordered_json encodeDate(platform::Date date) {
    const double seconds = platform::toReferenceSeconds(date);
    if (std::trunc(seconds) == seconds && std::fabs(seconds) < largestExactInteger) {
        return static_cast<std::int64_t>(seconds);
    }
    return seconds;
}

ordered_json encodeSnapshot(const StorageSnapshot& snapshot) {
    ordered_json sizes = ordered_json::object();
    for (const auto& [path, bytes] : snapshot.sizes) sizes[path] = bytes;
    ordered_json object{
        {"measurementVersion", snapshot.measurementVersion},
        {"date", encodeDate(snapshot.date)},
        {"sizes", std::move(sizes)},
    };
    if (snapshot.freeBytes) object["freeBytes"] = *snapshot.freeBytes;
    if (snapshot.knownIDs) object["knownIDs"] = *snapshot.knownIDs;
    return object;
}

// Throws JsonDecodingError when a required key is missing or of another type.
StorageSnapshot decodeSnapshot(const json& value) {
    namespace fields = platform::json_fields;
    const json& object = fields::requireObject(value, "registro de armazenamento");
    StorageSnapshot snapshot;
    snapshot.measurementVersion = fields::requireInt64(object, "measurementVersion");
    const double seconds = fields::requireNumber(object, "date");
    if (!(std::fabs(seconds) <= largestReferenceSeconds)) {
        throw platform::JsonDecodingError("Valor inválido para a chave \"date\".");
    }
    snapshot.date = platform::fromReferenceSeconds(seconds);
    const auto sizes = object.find("sizes");
    if (sizes == object.end() || !sizes->is_object()) {
        throw platform::JsonDecodingError("Valor inválido para a chave \"sizes\".");
    }
    for (const auto& [path, bytes] : sizes->items()) {
        snapshot.sizes.emplace(path, fields::requireInt64(*sizes, path.c_str()));
    }
    snapshot.freeBytes = fields::optionalInt64(object, "freeBytes");
    snapshot.knownIDs = fields::optionalStringList(object, "knownIDs");
    return snapshot;
}

std::optional<StorageSnapshot> tryDecodeSnapshot(const json& value) {
    try {
        return decodeSnapshot(value);
    } catch (const platform::JsonDecodingError&) {
        return std::nullopt;
    }
}

// The growth entries that no entry inside them accounts for: an entry is left
// out when another one strictly inside it grew by at least 70% as much. Every
// entry counts, also one that is itself left out.
std::vector<StorageGrowth> withoutExplainedParents(const std::vector<StorageGrowth>& entries) {
    std::vector<const StorageGrowth*> byPath;
    byPath.reserve(entries.size());
    for (const auto& entry : entries) byPath.push_back(&entry);
    std::sort(byPath.begin(), byPath.end(), [](const auto* a, const auto* b) { return a->id < b->id; });

    const auto insideDeltaReaches = [&](const StorageGrowth& parent) {
        // The paths inside a folder sort together, right after "<folder>/";
        // inside "/" lies every other absolute path.
        const std::string prefix = parent.id == "/" ? "/" : parent.id + "/";
        auto it = std::lower_bound(
            byPath.begin(), byPath.end(), prefix,
            [](const StorageGrowth* entry, const std::string& key) { return entry->id < key; });
        for (; it != byPath.end() && (*it)->id.starts_with(prefix); ++it) {
            if ((*it)->id == parent.id) continue;
            if (static_cast<double>((*it)->delta) >= parentShare * static_cast<double>(parent.delta))
                return true;
        }
        return false;
    };

    std::vector<StorageGrowth> kept;
    for (const auto& entry : entries) {
        if (!insideDeltaReaches(entry)) kept.push_back(entry);
    }
    return kept;
}

}  // namespace

// ---- snapshots ----

StorageSnapshot::StorageSnapshot(const StorageReport& report) : date(report.scannedAt) {
    knownIDs.emplace();
    knownIDs->reserve(report.findings.size());
    for (const StorageFinding& finding : report.findings) {
        knownIDs->push_back(finding.url);
        if (countsInSizes(finding)) sizes.emplace(finding.url, finding.measurement.allocatedBytes);
    }
    if (report.freeBytes >= 1) freeBytes = report.freeBytes;
}

std::vector<StorageGrowth> StorageSnapshot::growth(const StorageReport& report, const WrittenAfter& written) const {
    std::optional<std::set<std::string>> known;
    if (knownIDs) known.emplace(knownIDs->begin(), knownIDs->end());

    std::vector<StorageGrowth> entries;
    for (const StorageFinding& finding : report.findings) {
        if (!countsInSizes(finding)) continue;
        const std::int64_t current = finding.measurement.allocatedBytes;
        // Only what was written since can have grown; a time that cannot be
        // read leaves the sizes to decide.
        const auto writtenSince = [&] { return !written || written(finding.url, date) != false; };
        const auto old = sizes.find(finding.url);
        if (old != sizes.end()) {
            if (current > old->second && writtenSince()) {
                entries.push_back({finding.url, displayTitle(finding), current - old->second, false});
            }
            continue;
        }
        // A location the baseline knew without a size was incomplete or
        // shared then; a baseline without the list cannot tell new from unknown.
        if (!known || known->contains(finding.url) || current < 1 || !writtenSince()) continue;
        entries.push_back({finding.url, displayTitle(finding), current, true});
    }

    std::vector<StorageGrowth> result = withoutExplainedParents(entries);
    std::stable_sort(result.begin(), result.end(),
                     [](const StorageGrowth& a, const StorageGrowth& b) { return a.delta > b.delta; });
    return result;
}

namespace StorageHistory {

std::string encode(const std::vector<StorageSnapshot>& snapshots) {
    ordered_json list = ordered_json::array();
    for (const auto& snapshot : snapshots) list.push_back(encodeSnapshot(snapshot));
    const ordered_json archive{{"snapshots", std::move(list)}};
    // A path that is not valid UTF-8 is written with replacement characters
    // rather than costing the whole history.
    return archive.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::vector<StorageSnapshot>> decode(std::string_view text) {
    const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return std::nullopt;
    if (document.is_object()) {
        const auto list = document.find("snapshots");
        if (list != document.end() && list->is_array()) {
            std::vector<StorageSnapshot> snapshots;
            for (const json& element : *list) {
                if (auto snapshot = tryDecodeSnapshot(element)) snapshots.push_back(std::move(*snapshot));
            }
            return snapshots;
        }
    }
    if (auto single = tryDecodeSnapshot(document)) return std::vector<StorageSnapshot>{std::move(*single)};
    return std::nullopt;
}

std::vector<StorageSnapshot> load(const std::string& file) {
    const auto text = platform::readRegularFile(file, largestHistoryFile);
    if (!text) return {};
    auto snapshots = decode(*text).value_or(std::vector<StorageSnapshot>{});
    std::erase_if(snapshots, [](const StorageSnapshot& snapshot) {
        return snapshot.measurementVersion != StorageSnapshot::currentMeasurementVersion;
    });
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const StorageSnapshot& a, const StorageSnapshot& b) { return a.date < b.date; });
    return snapshots;
}

std::optional<StorageSnapshot> baseline(const std::vector<StorageSnapshot>& snapshots, platform::Date now) {
    std::optional<StorageSnapshot> oldest;
    for (auto it = snapshots.rbegin(); it != snapshots.rend(); ++it) {
        if (it->date >= now) continue;
        if (secondsFromTo(it->date, now) >= baselineAge) return *it;
        oldest = *it;
    }
    return oldest;
}

std::vector<StorageSnapshot> pruned(std::vector<StorageSnapshot> snapshots, platform::Date now) {
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const StorageSnapshot& a, const StorageSnapshot& b) { return a.date > b.date; });
    std::set<std::int64_t> takenBuckets;
    std::vector<StorageSnapshot> kept;
    for (auto& snapshot : snapshots) {
        const double age = secondsFromTo(snapshot.date, now);
        if (age > keptWindowSeconds) continue;
        const std::int64_t bucket = age < recentWindowSeconds
                                        ? static_cast<std::int64_t>(age / recentBucketSeconds)
                                        : static_cast<std::int64_t>(age / dayBucketSeconds) + firstDayBucket;
        if (takenBuckets.insert(bucket).second) kept.push_back(std::move(snapshot));
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

Update update(const StorageReport& report, const std::string& file, const StorageSnapshot::WrittenAfter& written) {
    // "Now" at the precision the file keeps dates in, so that the snapshot
    // written now and read back later is not mistaken for an older one.
    const platform::Date now = platform::fromReferenceSeconds(platform::toReferenceSeconds(report.scannedAt));

    std::vector<StorageSnapshot> snapshots = load(file);
    // Snapshots from a clock that was ahead are not plausible baselines and
    // are not kept; they cost nothing older.
    std::erase_if(snapshots, [now](const StorageSnapshot& snapshot) { return snapshot.date >= now; });

    Update result;
    if (const auto base = baseline(snapshots, now)) {
        result.baselineDate = base->date;
        const StorageSnapshot::WrittenAfter onDisk = [](const std::string& path, platform::Date since) {
            return platform::contentWrittenAfter(path, since);
        };
        result.growth = base->growth(report, written ? written : onDisk);
        if (base->freeBytes && report.freeBytes >= 1)
            result.freeBytesChange = report.freeBytes - *base->freeBytes;
    }

    // A read that stopped short lacks sizes it would have found: taken as a
    // baseline it would make them look grown, or new, the next time.
    if (!unfinishedReadIssue(report)) {
        StorageSnapshot current(report);
        current.date = now;
        snapshots.push_back(std::move(current));
    }
    try {
        platform::createFolderTree(platform::parentPath(file));
        if (platform::replaceFileAtomically(file, encode(pruned(std::move(snapshots), now))) != 0) {
            result.warning = std::string(notSavedWarning);
        }
    } catch (const std::exception&) {
        result.warning = std::string(notSavedWarning);
    }
    return result;
}

}  // namespace StorageHistory

}  // namespace tidvane
