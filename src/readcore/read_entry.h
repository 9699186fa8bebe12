#pragma once

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/date.h"

namespace tidvane {

// Lower-case file names that mark an entry as sensitive.
using SensitiveNames = std::set<std::string>;

// What an entry is, written in journals as "directory", "file", "link" or
// "other". `unknown` stands for any other text a line may hold (and for an
// entry not yet read): such a line still reads as an entry, of none of the
// four kinds. This build never writes it; it would be written "unknown".
enum class EntryKind { directory, file, link, other, unknown };

std::string_view rawValue(EntryKind kind);
// Exact and case-sensitive; `unknown` for any text but the four kinds.
EntryKind entryKindFromRawValue(std::string_view text);

// What is known of one file-system object after one lstat: no link followed,
// no contents touched.
struct ReadEntry {
    std::string path;  // as given to the reader: not standardized, not resolved
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t allocated = 0;  // st_blocks × 512
    std::int64_t logical = 0;    // st_size (for a link, the length of its text)
    std::int64_t modified = 0;   // nanoseconds since 1970
    std::int64_t changed = 0;    // nanoseconds since 1970
    EntryKind kind = EntryKind::unknown;
    bool sensitive = false;
    bool dataless = false;  // cloud-only; Linux has no such files, see readEntryAt

    // "device:inode" in decimal: equal for two names of one object.
    std::string identity() const;
    platform::Date date() const;

    // All fields equal; the paths compare as canonically equivalent Unicode.
    bool operator==(const ReadEntry& other) const;

    // lstat of `path`; nothing when its status cannot be read.
    static std::optional<ReadEntry> read(const std::string& path, const SensitiveNames& sensitiveNames);
};

// The entry of `name` inside the open folder `folder` (AT_FDCWD with a whole
// path as `name`), recorded under `path`; nothing when fstatat fails. One
// fstatat without following a link; Linux has no cloud-only files, so
// `dataless` is always false here.
std::optional<ReadEntry> readEntryAt(int folder, const char* name, std::string path,
                                     const SensitiveNames& sensitiveNames);

// The administrative folders of version control, in the order a working copy
// is looked for.
inline constexpr std::array<std::string_view, 3> versionControlFolderNames = {".git", ".hg", ".svn"};

// Exact and case-sensitive: lower-case first where case must not matter.
inline bool isVersionControlFolderName(std::string_view name) {
    return std::ranges::find(versionControlFolderNames, name) != versionControlFolderNames.end();
}

// True when the file name (any case) marks secrets or repository data: listed
// in `sensitiveNames` once lower-cased, beginning ".env.", or ".git", ".hg", ".svn".
bool isSensitiveName(std::string_view name, const SensitiveNames& sensitiveNames);

// How the walk and hashing read entries; tests stand in for file systems
// whose behaviour Linux cannot produce (cloud-only files).
using EntryReader = std::function<std::optional<ReadEntry>(int folder, const char* name, std::string path,
                                                           const SensitiveNames& sensitiveNames)>;

// Reads a whole path through `reader`.
inline std::optional<ReadEntry> readEntry(const EntryReader& reader, const std::string& path,
                                          const SensitiveNames& sensitiveNames) {
    return reader(AT_FDCWD, path.c_str(), path, sensitiveNames);
}

void to_json(nlohmann::json& json, const ReadEntry& entry);
// Throws platform::JsonDecodingError unless all ten keys hold values of their types.
ReadEntry readEntryFromJson(const nlohmann::json& json);

}  // namespace tidvane
