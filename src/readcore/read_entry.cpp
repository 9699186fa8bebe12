/*
 * Reads the status of one file-system object into a ReadEntry and carries that record to and from
 * JSON. A read goes from ReadEntry::read through readEntryAt to entryFromStatus, which converts
 * the times, maps the mode to a kind and tests the last path component for sensitivity. One table
 * of kind texts serves both writing and parsing, so the two directions agree. The only state kept
 * between calls is a per-thread buffer for lower-casing names.
 */
#include "readcore/read_entry.h"

#include <sys/stat.h>

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "model/enum_table.h"
#include "platform/json_fields.h"
#include "platform/unicode.h"

namespace tidvane {
namespace {

struct EntryKindRow {
    EntryKind value;
    std::string_view rawValue;
};

constexpr std::array<EntryKindRow, 5> kEntryKinds{{
    {EntryKind::directory, "directory"},
    {EntryKind::file, "file"},
    {EntryKind::link, "link"},
    {EntryKind::other, "other"},
    {EntryKind::unknown, "unknown"},
}};
static_assert(enum_table::inDeclarationOrder(kEntryKinds));

bool sameText(const std::string& a, const std::string& b) {
    // Equal bytes settle the matter cheaply; only differing texts need the Unicode comparison,
    // under which a composed é equals an e followed by a combining accent.
    return a == b || platform::canonicallyEqual(a, b);
}

// Saturates instead of overflowing for times outside 1677 to 2262.
std::int64_t nanoseconds(const struct timespec& time) {
    std::int64_t result = 0;
    // Each step is checked: 1 s and 5 ns give 1,000,000,005. The || stops at the first overflow,
    // so the addition never starts from a wrapped product.
    if (__builtin_mul_overflow(static_cast<std::int64_t>(time.tv_sec), std::int64_t{1'000'000'000}, &result) ||
        __builtin_add_overflow(result, static_cast<std::int64_t>(time.tv_nsec), &result)) {
        // The result has wrapped by now, so the sign of the seconds picks the end to clamp to.
        return time.tv_sec < 0 ? std::numeric_limits<std::int64_t>::min()
                               : std::numeric_limits<std::int64_t>::max();
    }
    return result;
}

EntryKind kindOf(mode_t mode) {
    // The file type is a field of several bits, so it is masked and compared whole; sockets,
    // devices and pipes end in the default.
    switch (mode & S_IFMT) {
        case S_IFDIR: return EntryKind::directory;
        case S_IFREG: return EntryKind::file;
        case S_IFLNK: return EntryKind::link;
        default: return EntryKind::other;
    }
}

std::string_view lastComponent(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isAscii(std::string_view text) {
    // Plain char may be signed, and then no byte would compare as 0x80 or more.
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Lower-cases into `scratch`, which keeps its capacity between calls so that
// the walk tests millions of names without allocating.
std::string_view lowerCased(std::string_view name, std::string& scratch) {
    if (!isAscii(name)) {
        scratch = platform::toLower(name);
        // In both branches the result views scratch, so it holds only until that buffer next
        // changes.
        return scratch;
    }
    scratch.assign(name);
    for (char& c : scratch) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return scratch;
}

// The entry built from a status already read (for `path`, whose last
// component is the name tested for sensitivity).
ReadEntry entryFromStatus(std::string path, const struct stat& status, const SensitiveNames& sensitiveNames) {
    ReadEntry entry;
    entry.device = static_cast<std::int64_t>(status.st_dev);
    entry.inode = status.st_ino;
    // st_blocks counts units of 512 bytes whatever the block size of the file system: 8 blocks are
    // 4096 bytes.
    entry.allocated = static_cast<std::int64_t>(status.st_blocks) * 512;
    entry.logical = status.st_size;
    entry.modified = nanoseconds(status.st_mtim);
    entry.changed = nanoseconds(status.st_ctim);
    entry.kind = kindOf(status.st_mode);
    entry.sensitive = isSensitiveName(lastComponent(path), sensitiveNames);
    entry.dataless = false;
    // Moved only now, because lastComponent above views the bytes of path.
    entry.path = std::move(path);
    return entry;
}

}  // namespace

std::string_view rawValue(EntryKind kind) { return enum_table::rowOf(kEntryKinds, kind).rawValue; }

EntryKind entryKindFromRawValue(std::string_view text) {
    return enum_table::parse(kEntryKinds, &EntryKindRow::rawValue, text).value_or(EntryKind::unknown);
}

// The colon keeps pairs apart: without it, device 1 with inode 23 and device 12 with inode 3 would
// both read "123".
std::string ReadEntry::identity() const { return std::to_string(device) + ":" + std::to_string(inode); }

platform::Date ReadEntry::date() const { return platform::fromUnixNanoseconds(modified); }

bool ReadEntry::operator==(const ReadEntry& other) const {
    return device == other.device && inode == other.inode && allocated == other.allocated &&
           logical == other.logical && modified == other.modified && changed == other.changed &&
           sensitive == other.sensitive && dataless == other.dataless && kind == other.kind &&
           sameText(path, other.path);
}

std::optional<ReadEntry> ReadEntry::read(const std::string& path, const SensitiveNames& sensitiveNames) {
    return readEntryAt(AT_FDCWD, path.c_str(), path, sensitiveNames);
}

bool isSensitiveName(std::string_view name, const SensitiveNames& sensitiveNames) {
    // With nothing listed, only a name with a leading dot can match the fixed rules, so other
    // names skip the lower-casing.
    if (sensitiveNames.empty() && (name.empty() || name.front() != '.')) return false;
    thread_local std::string scratch;
    std::string_view lower = lowerCased(name, scratch);
    // The set has no transparent comparison and needs a std::string, hence scratch, which holds
    // the same text as lower. ".env.local" matches by prefix, while plain ".env" matches only when
    // listed.
    return sensitiveNames.contains(scratch) || lower.starts_with(".env.") || isVersionControlFolderName(lower);
}


std::optional<ReadEntry> readEntryAt(int folder, const char* name, std::string path,
                                     const SensitiveNames& sensitiveNames) {
    struct stat status;
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return entryFromStatus(std::move(path), status, sensitiveNames);
}

void to_json(nlohmann::json& json, const ReadEntry& entry) {
    json = {
        {"path", entry.path},           {"device", entry.device},       {"inode", entry.inode},
        {"allocated", entry.allocated}, {"logical", entry.logical},     {"modified", entry.modified},
        {"changed", entry.changed},     {"kind", rawValue(entry.kind)}, {"sensitive", entry.sensitive},
        {"dataless", entry.dataless},
    };
}

ReadEntry readEntryFromJson(const nlohmann::json& value) {
    using namespace platform::json_fields;
    const nlohmann::json& object = requireObject(value, "entrada");
    ReadEntry entry;
    entry.path = requireString(object, "path");
    entry.device = requireInt64(object, "device");
    entry.inode = requireUInt64(object, "inode");
    entry.allocated = requireInt64(object, "allocated");
    entry.logical = requireInt64(object, "logical");
    entry.modified = requireInt64(object, "modified");
    entry.changed = requireInt64(object, "changed");
    // Any string is accepted here, an unfamiliar one becoming unknown; a missing or non-string
    // kind still throws.
    entry.kind = entryKindFromRawValue(requireString(object, "kind"));
    entry.sensitive = requireBool(object, "sensitive");
    entry.dataless = requireBool(object, "dataless");
    return entry;
}

}  // namespace tidvane
