/*
 * Writes read events as one JSON object per line and folds such lines back into a ReadJournal.
 * JournalReader reads a journal in pieces, cuts it at line feeds, decodes each complete line and
 * hands the event to apply. There an entry ends up in entries, in the folder tree or as a
 * fingerprint, depending on the modes switched on, and the queries answer from those stores. The
 * order of events matters, because a later one can replace or cancel what an earlier one recorded
 * for the same path.
 */
#include "readcore/read_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "model/enum_table.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/json_fields.h"
#include "platform/unicode.h"
#include "readcore/event_line_scanner.h"
#include "readcore/json_line.h"

namespace tidvane {
namespace {

// Largest single read, 1,048,576 bytes. The buffer holds at most this much beyond the unfinished
// line carried over from earlier reads.
constexpr std::size_t pieceBytes = 1 << 20;

struct EventKindRow {
    EventKind value;
    std::string_view rawValue;
};

constexpr std::array<EventKindRow, 9> kEventKinds{{
    {EventKind::entry, "entry"},
    {EventKind::begin, "begin"},
    {EventKind::listed, "listed"},
    {EventKind::error, "error"},
    {EventKind::hash, "hash"},
    {EventKind::repository, "repository"},
    {EventKind::artifact, "artifact"},
    {EventKind::finished, "finished"},
    {EventKind::unknown, "unknown"},
}};
static_assert(enum_table::inDeclarationOrder(kEventKinds));

// The key is written without escaping, so it must hold no quote, backslash or control character;
// callers here pass fixed literals.
void appendKey(std::string& out, std::string_view key) {
    out += '"';
    out += key;
    out += "\":";
}

// The event's own path was just written to `out` at encodedStart: an entry of
// that same path (the usual case) copies those bytes instead of escaping again.
void appendEntryObject(std::string& out, const ReadEntry& entry, std::string_view eventPath,
                       std::size_t encodedStart, std::size_t encodedLength) {
    out += "{\"path\":";
    // Compared byte by byte, not as equivalent Unicode, so an entry path spelled differently from
    // the event's keeps its own spelling.
    if (entry.path == eventPath) {
        // The source is given as an offset and a length within out, which stays valid even if
        // appending moves the string's storage; a view of those bytes would not.
        out.append(out, encodedStart, encodedLength);
    } else {
        json_line::appendString(out, entry.path);
    }
    out += ",\"device\":";
    json_line::appendInteger(out, entry.device);
    out += ",\"inode\":";
    json_line::appendInteger(out, entry.inode);
    out += ",\"allocated\":";
    json_line::appendInteger(out, entry.allocated);
    out += ",\"logical\":";
    json_line::appendInteger(out, entry.logical);
    out += ",\"modified\":";
    json_line::appendInteger(out, entry.modified);
    out += ",\"changed\":";
    json_line::appendInteger(out, entry.changed);
    out += ",\"kind\":";
    json_line::appendString(out, rawValue(entry.kind));
    out += ",\"sensitive\":";
    json_line::appendBool(out, entry.sensitive);
    out += ",\"dataless\":";
    json_line::appendBool(out, entry.dataless);
    out += '}';
}

// Nothing is appended when a text cannot be encoded: the buffer keeps whole lines only.
void appendLine(std::string& out, EventKind kind, std::string_view path, const ReadEntry* entry,
                const std::string* message, const std::string* root) {
    const std::size_t start = out.size();
    try {
        out += '{';
        appendKey(out, "kind");
        json_line::appendString(out, rawValue(kind));
        out += ',';
        appendKey(out, "path");
        // Taken after the key, so the measured range is the whole encoded value with its quotes,
        // ready to be copied as the entry's path.
        const std::size_t pathStart = out.size();
        json_line::appendString(out, path);
        if (entry) {
            const std::size_t pathLength = out.size() - pathStart;
            out += ',';
            appendKey(out, "entry");
            appendEntryObject(out, *entry, path, pathStart, pathLength);
        }
        if (message) {
            out += ',';
            appendKey(out, "message");
            json_line::appendString(out, *message);
        }
        if (root) {
            out += ',';
            appendKey(out, "root");
            json_line::appendString(out, *root);
        }
        out += "}\n";
    } catch (...) {
        out.resize(start);
        throw;
    }
}

}  // namespace

std::string_view rawValue(EventKind kind) { return enum_table::rowOf(kEventKinds, kind).rawValue; }

EventKind eventKindFromRawValue(std::string_view text) {
    return enum_table::parse(kEventKinds, &EventKindRow::rawValue, text).value_or(EventKind::unknown);
}

void appendEventLine(std::string& out, const ReadEvent& event) {
    appendEventLine(out, event, event.root ? &*event.root : nullptr);
}

// The root argument takes the place of event.root, which is not looked at here; a null pointer
// leaves the key out.
void appendEventLine(std::string& out, const ReadEvent& event, const std::string* root) {
    appendLine(out, event.kind, event.path, event.entry ? &*event.entry : nullptr,
               event.message ? &*event.message : nullptr, root);
}

// Writes an entry event without building a ReadEvent. The event path is the entry's own, so the
// encoded path is copied rather than escaped twice.
void appendEntryEventLine(std::string& out, const ReadEntry& entry, const std::string* root) {
    appendLine(out, EventKind::entry, entry.path, &entry, nullptr, root);
}

std::string encodeEventLine(const ReadEvent& event) {
    std::string line;
    appendEventLine(line, event);
    return line;
}

std::optional<ReadEvent> decodeEventLine(std::string_view line) {
    // A line the scanner turns down is not yet invalid: the full JSON parser decides.
    if (auto event = scanCanonicalEventLine(line)) return event;
    return decodeEventLineAsDocument(line);
}

std::optional<ReadEvent> decodeEventLineAsDocument(std::string_view line) {
    using namespace platform::json_fields;
    // With exceptions off, bad syntax gives a discarded value instead of a throw, so the try below
    // only has to deal with missing or mistyped fields.
    auto value = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    try {
        ReadEvent event;
        event.kind = eventKindFromRawValue(requireString(value, "kind"));
        event.path = requireString(value, "path");
        // An absent entry and a null one both leave the event without an entry; any other value
        // must be a complete entry, or the whole line is rejected.
        if (auto entry = value.find("entry"); entry != value.end() && !entry->is_null()) {
            event.entry = readEntryFromJson(*entry);
        }
        event.message = optionalString(value, "message");
        event.root = optionalString(value, "root");
        // A NUL byte would end the path early for the system: a walk would read another folder than named.
        auto holdsNul = [](const std::string& path) { return path.find('\0') != std::string::npos; };
        // JSON can spell a NUL as an escape, so one may appear in a decoded path though the line
        // itself shows none.
        if (holdsNul(event.path) || (event.entry && holdsNul(event.entry->path)) ||
            (event.root && holdsNul(*event.root))) {
            return std::nullopt;
        }
        return event;
    } catch (const platform::JsonDecodingError&) {
        return std::nullopt;
    }
}

// The transparent comparison lets a string_view be looked up without building a string.
const std::set<std::string, std::less<>> ReadJournal::artifactFolderNames = {
    "node_modules", ".next", ".nuxt",  ".svelte-kit", ".turbo", ".parcel-cache", ".angular",
    ".expo",        ".venv", "venv",   "target",      ".build", "Pods",          ".dart_tool",
    ".gradle",      "build", ".local", "tmp",         "log",    "dist",          "__pycache__",
    ".ruff_cache",  ".mypy_cache", ".aider.tags.cache.v3", ".ipynb_checkpoints",
};

const std::set<std::string, std::less<>> ReadJournal::artifactTraversalHiddenNames = {
    ".maestri", ".maestro", ".worktrees", ".claude", ".codex", ".cursor",
};

// Folds a copy, because the moving overload takes the strings out of the event it is given.
void ReadJournal::apply(const ReadEvent& event) { apply(ReadEvent(event)); }

void ReadJournal::apply(ReadEvent&& event) {
    // A reference into the event, so each branch may move from it only in its last use.
    std::string& path = event.path;
    switch (event.kind) {
        case EventKind::entry: {
            if (!event.entry) return;
            // A new entry, listing or hash cancels an earlier error of the same path; the empty
            // test spares the lookup when there are none.
            if (!errors.empty()) errors.erase(path);
            // A hash survives only while the new entry repeats the recorded one. This must run
            // before the stores below change, since recordedAt compares against them.
            if (!hashes.empty() && recordedAt(path, *event.entry) != Recorded::same) hashes.erase(path);
            if (foldersByName_) {
                if (event.entry->kind != EntryKind::directory) {
                    // The path is not a folder now, so its folder record loses the entry, and the
                    // new one is stored further down.
                    dropFolderEntry(path);
                } else {
                    // A path keeps its entry in one store at a time, so copies in the other two go
                    // first.
                    if (!entries.empty()) entries.erase(path);
                    fingerprints_.erase(path);
                    Folder& folder = folders_[folders_.insert(path)];
                    // Counted only when the node had no entry, so reading a folder again does not
                    // raise the count.
                    if (!folder.entry) ++folderEntries_;
                    // Compared before the entry is moved. When the paths match, the node can
                    // rebuild the text, so the copy is dropped, and folderEntryAt puts it back on
                    // request. Swapping with a new string gives up the storage, which clear()
                    // could keep.
                    folder.ownPath = event.entry->path == path;
                    folder.entry = std::move(event.entry);
                    if (folder.ownPath) std::string().swap(folder.entry->path);
                    return;
                }
            }
            if (wholeFilesFrom_) {
                if (!keepsWhole(path, *event.entry)) {
                    entries.erase(path);  // a folder that is now a file, say
                    fingerprints_.insert(path, *event.entry);
                    return;
                }
                // The entry is now kept whole, so an older fingerprint of the path must not remain
                // beside it.
                fingerprints_.erase(path);
            }
            // One hash of the path when nothing needs it removed: the common case of a walk.
            auto [slot, inserted] = entries.try_emplace(std::move(path), std::move(*event.entry));
            // Relies on try_emplace leaving its arguments unmoved when the path is already
            // present, as the standard maps do.
            if (!inserted) slot->second = std::move(*event.entry);
            // entryWrittenAt_ runs parallel to entries by index. Its numbers come from the same
            // counter as those of begin events, so vanished can tell which came first.
            if (keepsListingOrder_) {
                const std::size_t index = entries.indexOf(slot);
                if (index >= entryWrittenAt_.size()) entryWrittenAt_.resize(entries.size());
                entryWrittenAt_[index] = ++applied_;
            }
            return;
        }
        case EventKind::listed:
            if (!errors.empty()) errors.erase(path);
            if (foldersByName_) {
                // A listing may be noted before the folder's own entry, which is why nodes without
                // an entry exist and pending skips them.
                folders_[folders_.insert(path)].listed = true;
            } else {
                listed.insert(std::move(path));
            }
            return;
        // Starting a folder withdraws its earlier listing, so a walk cut short before the next
        // listed event leaves the folder pending.
        case EventKind::begin:
            unlist(path);
            if (keepsListingOrder_) folderBegunAt_.insert_or_assign(std::move(path), ++applied_);
            return;
        case EventKind::error:
            errors.insert_or_assign(std::move(path),
                                    event.message ? std::move(*event.message) : std::string(missingErrorMessage));
            return;
        // The message carries the hash itself; an event without one withdraws the hash known so
        // far.
        case EventKind::hash:
            if (!errors.empty()) errors.erase(path);
            if (event.message) {
                hashes.insert_or_assign(std::move(path), std::move(*event.message));
            } else {
                hashes.erase(path);
            }
            return;
        case EventKind::repository: repositories.insert(std::move(path)); return;
        case EventKind::artifact: artifacts.insert(std::move(path)); return;
        case EventKind::finished: finished.insert(std::move(path)); return;
        case EventKind::unknown: return;  // written by a later build, perhaps: nothing to fold
    }
}

// Collects the folders within root that have an entry but no completed listing. Both the folder
// tree and entries are searched, because the mode decides which of them receives a folder.
std::vector<std::string> ReadJournal::pending(std::string_view root) const {
    std::vector<std::string> folders;
    // Nodes are numbered from 1; find returns 0 for a path that has none.
    for (ReadJournal::FolderNode node = 1; node <= folders_.size(); ++node) {
        const Folder& folder = folders_[node];
        if (!folder.entry || folder.entry->kind != EntryKind::directory) continue;
        // With ownPath the node's own flag answers, and the path is built only for folders still
        // open. Otherwise the entry names another path, whose listing has to be looked up.
        if (folder.ownPath) {
            if (folder.listed) continue;
            std::string path = folders_.path(node);
            if (contains(root, path)) folders.push_back(std::move(path));
        } else if (contains(root, folder.entry->path) && !isListed(folder.entry->path)) {
            folders.push_back(folder.entry->path);
        }
    }
    for (const auto& [path, entry] : entries) {
        if (entry.kind == EntryKind::directory && contains(root, entry.path) &&
            !isListed(entry.path)) {
            folders.push_back(entry.path);
        }
    }
    // Sorting makes the result independent of the order in which the stores hold their folders.
    sortByCodePoints(folders, [](const std::string& path) -> const std::string& { return path; });
    return folders;
}

// An entry has vanished when its folder was begun again after the entry was last written, and then
// listed to the end without writing it anew. Written at 3 with the folder begun at 7, it has
// vanished (3 < 7); written again at 8, it has not. Where a number or the listing is missing, the
// answer is false.
bool ReadJournal::vanished(std::string_view path) const {
    const auto entry = entries.find(path);
    if (entry == entries.end()) return false;
    const std::size_t index = entries.indexOf(entry);
    const std::string folder = parent(path);
    // Only "/" is its own parent, so no folder listing can speak for it.
    if (folder == path || index >= entryWrittenAt_.size() || !listed.contains(folder)) return false;
    const auto begun = folderBegunAt_.find(folder);
    return begun != folderBegunAt_.end() && entryWrittenAt_[index] < begun->second;
}

// With the write numbers gone, vanished answers false for every path.
void ReadJournal::forgetListingOrder() {
    keepsListingOrder_ = false;
    entryWrittenAt_ = {};
    folderBegunAt_ = {};
}

// Applies to events folded from now on; an entry already held whole stays so until its path is
// written again.
void ReadJournal::keepMembersAsFingerprints(std::int64_t wholeFilesFrom) { wholeFilesFrom_ = wholeFilesFrom; }

// Call this before the first event: listings already noted in listed are not carried into the
// folder tree, where isListed looks from then on.
void ReadJournal::keepFoldersByName() { foldersByName_ = true; }

bool ReadJournal::isListed(std::string_view path) const {
    if (!foldersByName_) return listed.contains(path);
    const FolderNode node = folders_.find(path);
    return node != 0 && folders_[node].listed;
}

void ReadJournal::unlist(std::string_view path) {
    if (!foldersByName_) {
        listed.erase(path);
        return;
    }
    if (const FolderNode node = folders_.find(path)) folders_[node].listed = false;
}

bool ReadJournal::holdsFolderEntry(std::string_view path) const {
    if (auto folder = folderEntryAt(path)) return true;
    const auto known = entries.find(path);
    return known != entries.end() && known->second.kind == EntryKind::directory;
}

// Returns a copy with the path restored. An entry stored under its own path has an empty one, and
// comparing it directly would make every reread folder look changed.
std::optional<ReadEntry> ReadJournal::folderEntryAt(std::string_view path) const {
    if (folderEntries_ == 0) return std::nullopt;
    const FolderNode node = folders_.find(path);
    if (node == 0 || !folders_[node].entry) return std::nullopt;
    std::optional<ReadEntry> entry = folders_[node].entry;
    if (folders_[node].ownPath) entry->path = path;
    return entry;
}

// Removes the entry alone; the node and its listed flag stay. The count falls only if an entry was
// there.
void ReadJournal::dropFolderEntry(std::string_view path) {
    if (folderEntries_ == 0) return;
    const FolderNode node = folders_.find(path);
    if (node == 0 || !folders_[node].entry) return;
    folders_[node].entry.reset();
    --folderEntries_;
}

// wholeFilesFrom_ must be set, which apply checks first. With a limit of 1000, a file of 1000
// bytes stays whole, while one of 999 bytes, or a link of any length, does so only if its path has
// a hash.
bool ReadJournal::keepsWhole(const std::string& path, const ReadEntry& entry) const {
    return entry.kind == EntryKind::directory ||
           (entry.kind == EntryKind::file && entry.logical >= *wholeFilesFrom_) || hashes.contains(path);
}

ReadJournal::Recorded ReadJournal::recordedAt(std::string_view path, const ReadEntry& entry) const {
    if (auto folder = folderEntryAt(path)) return *folder == entry ? Recorded::same : Recorded::different;
    if (auto known = entries.find(path); known != entries.end()) {
        return known->second == entry ? Recorded::same : Recorded::different;
    }
    return fingerprints_.match(path, entry);
}

std::string ReadJournal::parent(std::string_view path) {
    auto slash = path.rfind('/');
    // "/a/b" gives "/a", while "/a", "/" and a bare "a" all give "/".
    if (slash == std::string_view::npos || slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string ReadJournal::name(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool ReadJournal::contains(std::string_view root, std::string_view path) {
    return platform::pathContains(root, path);
}

bool JournalReader::update(const std::string& path, std::int64_t maxBytes) {
    // O_NONBLOCK keeps open from waiting on a pipe without a writer, and O_NOFOLLOW refuses a link
    // as the last component. The type is then checked on the open descriptor, so the file tested
    // is the one read.
    platform::UniqueFd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // A file that cannot be opened or is not regular counts as read to the end, with the state
    // unchanged.
    if (!file || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return true;
    return update(file.get(), maxBytes);
}

// Continues from offset_ and returns true at the end of the file or on a read error, false once
// the budget is spent, even if the end happens to lie just there. A budget below 1 is raised to 1,
// so a call always tries to read.
bool JournalReader::update(int file, std::int64_t maxBytes) {
    const auto budget = static_cast<std::uint64_t>(std::max<std::int64_t>(maxBytes, 1));
    std::uint64_t consumed = 0;
    while (consumed < budget) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(budget - consumed, pieceBytes));
        const std::size_t kept = buffer_.size();
        buffer_.resize(kept + want);
        ssize_t count;
        do {
            // pread takes its position from offset_, so the descriptor's own position neither
            // matters nor moves.
            count = pread(file, buffer_.data() + kept, want, static_cast<off_t>(offset_));
        } while (count < 0 && errno == EINTR);
        // Cuts the buffer back to the bytes really read, with a failure counting as 0. This comes
        // before the return so that an unfinished line stays intact for the next update.
        buffer_.resize(kept + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        if (count <= 0) return true;
        consumed += static_cast<std::uint64_t>(count);
        offset_ += static_cast<std::uint64_t>(count);
        applyCompleteLines(kept);
    }
    return false;
}

// The bytes before newBytesFrom were searched already and hold no line feed:
// a long line arriving piece by piece is searched once, not once per piece.
void JournalReader::applyCompleteLines(std::size_t newBytesFrom) {
    std::string_view pending = buffer_;
    std::size_t lineStart = 0;
    for (std::size_t feed = pending.find('\n', newBytesFrom); feed != std::string_view::npos;
         feed = pending.find('\n', lineStart)) {
        auto event = decodeEventLine(pending.substr(lineStart, feed - lineStart));
        if (!firstLineIsRecord_) firstLineIsRecord_ = event.has_value();
        if (event) {
            // Taken before apply consumes the event; a line without a root leaves the last known
            // one in place.
            if (event->root) lastRoot_ = std::move(event->root);
            state_.apply(std::move(*event));
        } else {
            // Reading goes on after a bad line. A later event may clear the message under "/", but
            // not this flag.
            sawInvalidRecord_ = true;
            state_.errors.insert_or_assign("/", std::string(ReadJournal::invalidRecordMessage));
        }
        lineStart = feed + 1;
    }
    // Erased once after the loop, so the remaining bytes are not shifted for each line. After "a",
    // a line feed and "bc", lineStart is 2 and "bc" waits for its line feed.
    buffer_.erase(0, lineStart);
}

}  // namespace tidvane
