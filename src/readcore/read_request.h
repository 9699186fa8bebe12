#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tidvane {

// How the worker reads its root: "summary" runs the summary walker, every
// other mode the journal walk with that mode's rules. `plain` is the walk
// without any per-mode rule, which every text that names no mode asks for; it
// is written "plain", which names no mode either.
enum class ReadMode { plain, list, repositories, artifacts, duplicates, largeFiles, hash, summary };

std::string_view rawValue(ReadMode mode);
// Exact and case-sensitive: `plain` for any text that is not a mode's name.
ReadMode readModeFromRawValue(std::string_view text);

// What the app asks of one run of the read worker; written by the app as the
// worker's request file, decoded by the worker.
//
// `roots`, in journal modes: the roots one run walks, one after the other,
// into the one journal; every line it writes names the root it belongs to.
// `seconds` and `maxEntries` are then the budgets of the whole run, and
// `rootSeconds` (when present) caps each root's walk. Absent: the one root
// `root`, whose lines name no root, as before roots could be several.
struct ReadRequest {
    std::string root;
    std::string journal;
    ReadMode mode = ReadMode::plain;
    double seconds = 0;
    std::int64_t maxEntries = 0;
    std::set<std::string> sensitiveNames;
    std::vector<std::string> priorities;
    std::optional<std::vector<std::string>> targets;
    std::optional<double> rootSeconds;
    std::optional<std::int64_t> threads;
    std::optional<std::vector<std::string>> roots;

    // The roots a journal-mode run walks: `roots` when present, else `root`.
    std::vector<std::string> walkRoots() const { return roots.value_or(std::vector<std::string>{root}); }

    bool operator==(const ReadRequest&) const = default;
};

// The request with its root, roots, priorities and targets in standard form
// ("//" collapsed, "." and ".." components resolved, no trailing "/"). The
// walks compare paths as texts, so a root written "/r/" would not hold its
// own member "/r/a" and a resumed run would find nothing left to read.
ReadRequest withStandardPaths(ReadRequest request);

nlohmann::json toJson(const ReadRequest& request);
// Throws platform::JsonDecodingError (platform/json_fields.h) when a required key is
// missing, a value has the wrong type, or a path (root, journal, a target,
// one of the roots) holds a NUL byte.
ReadRequest readRequestFromJson(const nlohmann::json& json);

// The request file's text: one JSON object with the seven required keys and
// the optional ones that are present.
std::string encodeReadRequest(const ReadRequest& request);
// Throws platform::JsonDecodingError when the bytes are not JSON or not a request.
ReadRequest decodeReadRequest(std::string_view bytes);

}  // namespace tidvane
