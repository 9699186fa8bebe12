#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/linked_files.h"
#include "platform/file_ops.h"

namespace tidvane {

// What a measured target is, written as the case's name; "missing" when
// nothing is at its path. `unknown` stands for any other text: such a record
// still reads, of none of the five kinds. This build never writes it; it
// would be written "unknown".
enum class SummaryKind { directory, file, link, other, missing, unknown };

std::string_view rawValue(SummaryKind kind);
// Exact and case-sensitive; `unknown` for any text but the five kinds.
SummaryKind summaryKindFromRawValue(std::string_view text);

// The issue of a tree that was not read to the end and can be continued.
// Every layer that tells such a read from other problems looks for its first
// words, partialReadPrefix.
inline constexpr std::string_view partialReadPrefix = "Leitura parcial";
inline std::string partialReadIssue(const std::string& path) {
    return std::string(partialReadPrefix) + ": há locais pendentes em " + path + ". Continue a análise para retomar.";
}

// The size result of one target of a summary run.
struct SummaryRecord {
    std::string path;
    SummaryKind kind = SummaryKind::unknown;
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t allocated = 0;  // bytes on disk, a multiple of 512
    std::int64_t logical = 0;    // bytes of content
    std::int64_t entries = 0;
    bool containsProtected = false;
    bool containsSecrets = false;
    std::vector<std::string> issues{};
    // What removing it frees, when that is less than `allocated`: the bytes
    // of files with hard links outside it are not freed. Nothing: all of it.
    std::optional<std::int64_t> freed{};
    // The first entry of the target (the target itself included) that this
    // user cannot delete, so removing it would stop partway; obstacle `none`
    // when there is none.
    platform::UnremovableEntry unremovable{};
    // The regular files of the target with names outside it (a file target
    // with other names is one), which only a removal together with their
    // other names frees.
    std::vector<LinkedFile> linkedOutside{};
    // The symbolic links met in the target whose text passes through a
    // folder named "blobs" or "snapshots" (a model copied as links into the
    // Hugging Face hub's cache): what removing a piece of such a store would
    // break. One readlink per link met; most homes hold few.
    std::vector<std::string> notedLinks{};

    // Every problem makes a record incomplete; one beginning "Leitura parcial"
    // marks a tree that was not read to the end.
    bool complete() const { return issues.empty(); }

    bool operator==(const SummaryRecord&) const = default;
};

// What a line of the summary stream says, written as the case's name.
// `unknown` stands for any other text: such a line still decodes, and
// readers ignore it. This build never writes it; it would be written "unknown".
enum class SummaryEventKind { record, progress, done, unknown };

std::string_view rawValue(SummaryEventKind kind);
// Exact and case-sensitive; `unknown` for any text but the three kinds.
SummaryEventKind summaryEventKindFromRawValue(std::string_view text);

// One line of the summary stream.
struct SummaryEvent {
    SummaryEventKind kind = SummaryEventKind::unknown;
    std::optional<SummaryRecord> record{};
    std::optional<std::int64_t> entries{};
    std::optional<std::string> path{};
    std::optional<std::int64_t> finishedRoots{};
    std::optional<std::int64_t> totalRoots{};

    bool operator==(const SummaryEvent&) const = default;
};

// `freed` for a record: nothing when it equals `allocated`.
inline std::optional<std::int64_t> freedUnlessAllocated(std::int64_t allocated, std::int64_t freed) {
    return freed == allocated ? std::nullopt : std::optional(freed);
}
// `freed` for a file of `allocated` bytes and `linkCount` names: removing one
// of several names frees nothing.
inline std::optional<std::int64_t> freedByRemovingName(std::int64_t allocated, std::uint64_t linkCount) {
    return freedUnlessAllocated(allocated, linkCount < 2 ? allocated : 0);
}

// The one name a record holds of a regular file of `allocated` bytes and
// `linkCount` names: listed when the file has other names.
inline std::vector<LinkedFile> linkedOutsideOfName(std::int64_t device, std::uint64_t inode,
                                                   std::int64_t allocated, std::uint64_t linkCount) {
    if (linkCount < 2) return {};
    const auto links = static_cast<std::uint32_t>(std::min<std::uint64_t>(linkCount, UINT32_MAX));
    return {LinkedFile{.device = device, .inode = inode, .allocated = allocated, .linkCount = links, .namesHere = 1}};
}

nlohmann::json toJson(const SummaryRecord& record);
// Throws platform::JsonDecodingError (platform/json_fields.h) unless all ten keys hold
// values of their types; "freed", "unremovable" (with "unremovableObstacle")
// and "linkedOutside" may be missing (older workers do not write them, and none
// is written when there is none). "linkedOutside" is a list of [device, inode,
// allocated, linkCount, namesHere]. "notedLinks" (a list of paths) is
// written only when there is one, and only paths that are UTF-8.
SummaryRecord summaryRecordFromJson(const nlohmann::json& json);

nlohmann::json toJson(const SummaryEvent& event);
// Throws platform::JsonDecodingError when `kind` is missing or an optional field that is
// present has the wrong type.
SummaryEvent summaryEventFromJson(const nlohmann::json& json);

// One line of the stream without its line feed. File names on Linux need not
// be UTF-8: bytes that are not are written as U+FFFD rather than losing the
// whole line.
std::string encodeSummaryEvent(const SummaryEvent& event);
// Nothing when the line is not one event (not JSON, no kind, a broken record).
std::optional<SummaryEvent> decodeSummaryEvent(std::string_view line);

// Follows a summary stream that a worker is still appending to. Each update
// applies the complete lines added since the previous one. Not synchronized:
// one caller at a time.
class SummaryReader {
public:
    // Never fails: an unopenable or unreadable file leaves the state as it was.
    void update(const std::string& streamPath);
    // The same from the open `stream`, read from where the last update ended.
    void update(int stream);

    const std::map<std::string, SummaryRecord>& records() const { return records_; }
    std::int64_t entries() const { return entries_; }
    const std::string& currentPath() const { return currentPath_; }
    std::int64_t finishedRoots() const { return finishedRoots_; }
    std::int64_t totalRoots() const { return totalRoots_; }
    bool done() const { return done_; }

private:
    // Reads from offset_ to the end into buffer_; false when nothing was read.
    bool readNewBytes(int fd);
    void applyCompleteLines(std::size_t scanFrom);
    void apply(const SummaryEvent& event);

    std::uint64_t offset_ = 0;
    std::string buffer_;  // bytes read but not yet consumed: the unfinished last line
    std::map<std::string, SummaryRecord> records_;
    std::int64_t entries_ = 0;
    std::string currentPath_;
    std::int64_t finishedRoots_ = 0;
    std::int64_t totalRoots_ = 0;
    bool done_ = false;
};

}  // namespace tidvane
