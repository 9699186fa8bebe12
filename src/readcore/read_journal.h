#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode.h"
#include "readcore/entry_fingerprints.h"
#include "readcore/path_table.h"
#include "readcore/read_entry.h"

namespace tidvane {

// What a journal line says, written as the case's name ("entry", "begin" …).
// `unknown` stands for any other text: such a line still decodes, and the
// fold ignores it. This build never writes it; it would be written "unknown".
enum class EventKind { entry, begin, listed, error, hash, repository, artifact, finished, unknown };

std::string_view rawValue(EventKind kind);
// Exact and case-sensitive; `unknown` for any text but the eight kinds.
EventKind eventKindFromRawValue(std::string_view text);

// One line of a read journal. `root` names the root whose walk wrote the
// line; a run asked for several roots at once writes it on every line, a run
// of one root on none (its root is the request's).
struct ReadEvent {
    EventKind kind = EventKind::unknown;
    std::string path;
    std::optional<ReadEntry> entry;
    std::optional<std::string> message;
    std::optional<std::string> root;

    bool operator==(const ReadEvent&) const = default;
};

// The event's line: compact JSON, `entry`, `message` and `root` left out
// when absent, then one line feed. Throws JsonEncodingError for text that is
// not UTF-8. With `root` given, the line names it instead of event.root.
void appendEventLine(std::string& out, const ReadEvent& event);
void appendEventLine(std::string& out, const ReadEvent& event, const std::string* root);
// The line of the "entry" event of `entry` at its own path, without building the event.
void appendEntryEventLine(std::string& out, const ReadEntry& entry, const std::string* root = nullptr);
std::string encodeEventLine(const ReadEvent& event);
// One line without its line feed; nothing when it is not a whole ReadEvent,
// or when a path in it holds a NUL byte (no file has such a name).
std::optional<ReadEvent> decodeEventLine(std::string_view line);
// The same through a JSON document, for lines of any layout (decodeEventLine
// takes this road only for lines it does not recognize as written by us).
std::optional<ReadEvent> decodeEventLineAsDocument(std::string_view line);

// Sorts `items` by the code points of projection(item) after canonical
// composition (UTF-8 byte order is code point order); the composed keys are
// made once, and only for texts that are not ASCII.
template <typename T, typename Projection>
void sortByCodePoints(std::vector<T>& items, Projection projection) {
    struct Keyed {
        T item;
        std::string composed;  // empty for ASCII texts, which sort as they are
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (auto& item : items) {
        const std::string& text = projection(item);
        const bool ascii = std::all_of(text.begin(), text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        std::string composed = ascii ? std::string() : platform::toNfc(text);
        keyed.push_back({std::move(item), std::move(composed)});
    }
    auto key = [&](const Keyed& k) -> std::string_view {
        return k.composed.empty() ? std::string_view(projection(k.item)) : std::string_view(k.composed);
    };
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) { return key(a) < key(b); });
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = std::move(keyed[i].item);
}

// What the lines of a journal add up to, folded in file order.
struct ReadJournal {
    PathMap<ReadEntry> entries;
    PathSet listed;
    PathMap<std::string> errors;
    PathMap<std::string> hashes;
    PathSet repositories;
    PathSet artifacts;
    PathSet finished;

    static constexpr std::string_view missingErrorMessage = "Leitura incompleta";
    static constexpr std::string_view invalidRecordMessage =
        "Registro de leitura inválido; inicie uma nova análise.";

    void apply(const ReadEvent& event);
    void apply(ReadEvent&& event);

    // The unlisted folder entries at or under `root`, in ascending order of
    // code points (after canonical composition).
    std::vector<std::string> pending(std::string_view root) const;

    // Whether the entry at `path` is of an object that is gone: its folder
    // was listed completely after the entry was last written, and that
    // listing did not write it again. The walk never writes a removal and the
    // entry stays in `entries`; sizes and listings leave such entries out.
    bool vanished(std::string_view path) const;
    // For a fold that never asks vanished() (the worker's own state): drops
    // that bookkeeping and stops keeping it. vanished() is false from then on.
    void forgetListingOrder();

    // For the worker's own state, which reads again whole only folders,
    // files of at least `wholeFilesFrom` bytes and files with a digest: every
    // other entry applied from now on is kept as a fingerprint only (not in
    // `entries`), enough for recorded() to tell a known member from a new or
    // changed one. A resumed run then holds a few dozen bytes per member of a
    // big tree instead of the whole entry.
    void keepMembersAsFingerprints(std::int64_t wholeFilesFrom);
    bool holdsAnyEntry() const { return !entries.empty() || !fingerprints_.empty() || folderEntries_ != 0; }

    // For the worker's own state, which must stay linear in the depth of a
    // tree: from now on the entries of folders, and which paths are listed,
    // are kept by name and parent (a PathTree) instead of in `entries` and
    // `listed`, which then hold neither. Ask isListed, holdsFolderEntry and
    // pending instead. A folder's path is built when asked for.
    void keepFoldersByName();
    // Whether `path` is listed, in either way of keeping it.
    bool isListed(std::string_view path) const;
    // Makes `path` unlisted, in the run's state only.
    void unlist(std::string_view path);
    // Whether the state holds an entry of kind "directory" for `path`.
    bool holdsFolderEntry(std::string_view path) const;

    // With keepFoldersByName: a number for the folder at `path`, kept for the
    // state's life (the walk's pending folders are these), and its path.
    using FolderNode = std::uint32_t;
    FolderNode folderNode(std::string_view path) { return folders_.insert(path); }
    std::string folderPath(FolderNode node) const { return folders_.path(node); }
    std::size_t folderNodeCount() const { return folders_.size(); }

    // Whether the state holds an entry for entry.path, whole or as a
    // fingerprint, and whether it equals `entry`.
    using Recorded = EntryFingerprints::Match;
    Recorded recorded(const ReadEntry& entry) const { return recordedAt(entry.path, entry); }

    // "/Users/x" → "/Users"; "/Users", "/" and "x" → "/".
    static std::string parent(std::string_view path);
    // The text after the last "/" (all of it when there is none).
    static std::string name(std::string_view path);
    // `path` is `root` or lies under it ("/" holds every absolute path).
    static bool contains(std::string_view root, std::string_view path);

    // Project-artifact folder names, and the hidden folders the artifacts
    // mode still goes into. Exact, case-sensitive names.
    static const std::set<std::string, std::less<>> artifactFolderNames;
    static const std::set<std::string, std::less<>> artifactTraversalHiddenNames;

private:
    // For vanished(): a count of the events applied, the count at which each
    // entry was last written (by its index in `entries`, which only grows),
    // and the count at which each folder was last begun.
    bool keepsListingOrder_ = true;
    std::uint64_t applied_ = 0;
    std::vector<std::uint64_t> entryWrittenAt_;
    PathMap<std::uint64_t> folderBegunAt_;

    Recorded recordedAt(std::string_view path, const ReadEntry& entry) const;

    // What keepFoldersByName keeps of a path: the folder entry written for it
    // (its `path` left empty when it is the node's own path, as a walk writes
    // it) and whether it is listed.
    struct Folder {
        std::optional<ReadEntry> entry;
        bool ownPath = true;  // entry->path is the node's path, not stored
        bool listed = false;
    };
    bool foldersByName_ = false;
    PathTree<Folder> folders_;
    std::size_t folderEntries_ = 0;  // nodes holding an entry
    std::optional<ReadEntry> folderEntryAt(std::string_view path) const;
    void dropFolderEntry(std::string_view path);
    bool keepsWhole(const std::string& path, const ReadEntry& entry) const;
    std::optional<std::int64_t> wholeFilesFrom_;  // set: members kept as fingerprints
    EntryFingerprints fingerprints_;
};

// Follows one growing journal file, a slice of bytes at a time, folding its
// complete lines into `state()`. One thread at a time.
class JournalReader {
public:
    // Starts from `initial`, an empty state that may have been told how to keep its entries.
    explicit JournalReader(ReadJournal initial = {}) : state_(std::move(initial)) {}

    const ReadJournal& state() const { return state_; }
    // Moves the state out, for a caller done with this reader.
    ReadJournal takeState() && { return std::move(state_); }

    // Reads at most max(maxBytes, 1) new bytes and applies every line they
    // complete. True when the end of what the file holds was reached, false
    // when the budget ran out first. A missing file reads as empty, and so
    // does anything but a regular file (a link is not followed): a FIFO
    // would block the caller, a device would never end.
    bool update(const std::string& path, std::int64_t maxBytes);
    // The same from a file the caller has opened.
    bool update(int file, std::int64_t maxBytes);

    // Whether the file's first line decoded as a ReadEvent; nothing until a
    // whole first line has been read.
    std::optional<bool> firstLineIsRecord() const { return firstLineIsRecord_; }
    // The root named by the last line that named one: the root a run of
    // several roots is walking. Nothing while no line named a root.
    const std::optional<std::string>& lastRoot() const { return lastRoot_; }
    // Whether any line so far failed to decode. Unlike the error it leaves
    // under "/", which a later event for "/" clears, this stays: what the
    // lost line said cannot be known, so nothing read from this file is
    // complete.
    bool sawInvalidRecord() const { return sawInvalidRecord_; }

private:
    void applyCompleteLines(std::size_t newBytesFrom);

    std::uint64_t offset_ = 0;
    std::string buffer_;  // bytes after the last line feed, waiting for the rest of their line
    std::optional<bool> firstLineIsRecord_;
    bool sawInvalidRecord_ = false;
    std::optional<std::string> lastRoot_;
    ReadJournal state_;
};

}  // namespace tidvane
