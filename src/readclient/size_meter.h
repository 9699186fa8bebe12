#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/storage_finding.h"
#include "readclient/read_context.h"

namespace tidvane {

// The size of one path, measured by a short read session of its own.
namespace StorageMeter {

// Blocks for about `timeLimitSeconds` at most; never fails (problems are
// issues of the measurement). The session is made with `context`.
StorageMeasurement measure(const std::string& path, std::int64_t maxEntries, double timeLimitSeconds,
                           const ReadContext& context = {});

}  // namespace StorageMeter

// The direct children of one folder, in ascending path order; `issue` is
// present when the listing may be incomplete.
struct StorageDirectoryListing {
    std::vector<std::string> children;
    std::optional<std::string> issue;
    bool operator==(const StorageDirectoryListing&) const = default;
};

namespace StorageDirectory {

// Lists one folder with a read session of its own (6 s, 500,000 entries),
// made with `context`.
StorageDirectoryListing list(const std::string& path, const ReadContext& context = {});

// Lists each of `paths` as list() would, with one read session for them all:
// one worker run for the folders none of which holds another (each folder
// 6 s within it), and one more for the folders inside those. Keyed by the
// paths as given.
std::map<std::string, StorageDirectoryListing> listAll(const std::vector<std::string>& paths,
                                                       const ReadContext& context = {});

}  // namespace StorageDirectory

}  // namespace tidvane
