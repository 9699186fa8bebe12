#pragma once

// The operations that actually remove things from disk. Every reviewed removal
// of a file or folder goes through remove(), which re-checks everything that may
// have changed since the analysis immediately before it acts.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inspection/file_usage_snapshot.h"
#include "model/storage_finding.h"
#include "platform/date.h"
#include "platform/file_ops.h"
#include "platform/trash.h"
#include "readclient/read_context.h"
#include "safety/safety_guard.h"

namespace tidvane::SafetyGuard {

inline constexpr std::int64_t remeasureEntryLimit = 4'000'000;
inline constexpr double remeasureSeconds = 45;
// A snapshot younger than this is reused, so removing many items in a row does
// not run lsof for each.
inline constexpr std::chrono::seconds usageSnapshotLifetime{10};

inline constexpr std::string_view changedSinceScanText =
    "O item mudou desde a varredura. Analise novamente: ";
inline constexpr std::string_view protectedContentText = "Conteúdo protegido ou leitura incompleta: ";
inline constexpr std::string_view replacedDuringChecksText = "Item substituído durante a verificação: ";
inline constexpr std::string_view outsideTrashText = "Item fora da Lixeira do usuário: ";
// A folder that holds a mount (or is one) is refused in both modes: its
// contents belong to another place or another disk.
inline constexpr std::string_view mountedVolumeText = "Imagem de disco ou volume montado.";
// What was written or changed after the review read the item stays.
inline constexpr std::string_view changedAfterReviewText = "Modificado depois da revisão";

// A permanent removal that stopped partway: what went is gone for good, what
// resisted stays under the item's name. what() is the platform's error as it
// came, naming the entry that resisted by its full path.
class PartialRemovalError : public std::runtime_error {
public:
    PartialRemovalError(std::int64_t entries, std::int64_t bytes, std::string stoppedAt, std::string reason);

    // Entries deleted (folders included) and the bytes on disk that freed.
    std::int64_t entries() const { return entries_; }
    std::int64_t bytes() const { return bytes_; }
    // The full path of the entry that resisted, and why, in the system's words.
    const std::string& stoppedAt() const { return stoppedAt_; }
    const std::string& reason() const { return reason_; }

private:
    std::int64_t entries_;
    std::int64_t bytes_;
    std::string stoppedAt_;
    std::string reason_;
};

// What a removal reads of the running system. An empty field means the real
// system's.
struct RemovalContext {
    Context safety{};                                   // for the gate, before and after the checks
    std::function<FileUsageSnapshot()> captureUsage{};  // a new snapshot: FileUsageSnapshot::capture()
    ReadContext read{};                                 // the session of the fresh measurement
    std::function<platform::Date()> now{};              // the clock of a recent change: platform::now()
    // Whether a change in the last hour holds the item back. Not where the
    // caller's own rule judged it already: an app's launcher, icon or data,
    // removed after the app and as new as it; a startup entry, read again by
    // the rule that listed it.
    bool holdsBackRecentChange = true;
    // When the review read the item, by the system clock: a file changed
    // after it (by its change time, which an archive unpacked with old
    // modification times still sets), or a folder below it whose own change
    // time is later (moved in with mv, which leaves the times of what it
    // holds as they were), holds the item back where a recent change does.
    // Nothing: a change within the last hour does.
    std::optional<platform::Date> readAt{};
    // The item was chosen as the review showed it, changed lately: of it
    // goes only what was there at `readAt`; what was written or changed
    // after stays in place, with the folders on its way, and a folder whose
    // own change time is later stays whole. A single file goes only as it
    // was read.
    bool keepsWhatChangedAfterReading = false;
    // What went of such an item, when not all of it did: where each part
    // went in the Trash, how many entries stayed as they changed after the
    // reading (a file, or a folder whole, with the first one's full path),
    // and how many parts resisted the removal (and the first reason, in the
    // system's words). May be null.
    struct Parts {
        std::vector<std::pair<std::string, std::string>> trashed;  // original, place in the Trash
        std::int64_t kept = 0;
        std::string firstKept{};
        std::int64_t resisted = 0;
        std::string resistedReason{};
    };
    Parts* parts = nullptr;
    // Counts what a permanent removal deleted, so its caller can tell what
    // was freed; its ledger may be shared by every removal of a selection.
    platform::RemovalTally* tally = nullptr;
};

// Removes `path` after the gate, the identity (when `expectedIdentity` is
// given), a fresh measurement, the in-use test (`usage` when younger than
// usageSnapshotLifetime, else a new snapshot), the gate and the identity again,
// the analysis' rule of a recent change (platform::changedRecently by
// `context.now`, or platform::changedAfter `context.readAt`, refused with
// its reason and the path, where `context.holdsBackRecentChange`) and finally
// `finalValidation` have all let it pass. The item is then opened
// once without following links relative to its opened parent folder, compared
// with the identity recorded before the checks, and that object alone is
// deleted or moved to the Trash; a folder that holds a mount is refused first.
// With `context.keepsWhatChangedAfterReading`, a folder in which something
// changed after `context.readAt` loses only the rest (`context.parts`);
// an item all of which changed after it is refused with
// changedAfterReviewText and the path.
// Returns where it went in the Trash; nothing for a permanent removal.
// Refusals throw SafetyViolationError; errors of the file operations are passed
// on unchanged, naming the entry that resisted by its full path, except when a
// permanent removal had already deleted part of the item: PartialRemovalError
// then says how much went. Blocks for as long as the checks take (up to about
// two minutes).
std::optional<std::string> remove(const std::string& path, RemovalMode mode,
                                  const std::optional<FileIdentity>& expectedIdentity,
                                  const std::optional<FileUsageSnapshot>& usage,
                                  const std::function<void()>& finalValidation = {},
                                  const RemovalContext& context = {});

// The last step of remove() on its own, for removals that make checks of
// their own first (the virtual-device removals): opens the folder holding
// `path` without following any link (a link anywhere in that folder's path
// refuses), checks that the entry there is still `expectedIdentity`, and moves
// it to the Trash or deletes it relative to that folder, so nothing swapped in
// after the caller's checks is ever acted on. Returns where it went in the
// Trash; nothing for a permanent removal. `tally` (may be null) counts what a
// permanent removal deleted. Refuses with replacedDuringChecksText; errors of
// the file operations are passed on unchanged, and a permanent removal that
// had already deleted part of the item throws PartialRemovalError. Thread-safe.
std::optional<std::string> removeCheckedItem(const std::string& path, RemovalMode mode,
                                             const FileIdentity& expectedIdentity,
                                             platform::RemovalTally* tally = nullptr);

// Deletes the item and, for a folder, everything in it (the first level in
// parallel), never following a link: a link is removed itself. A folder the
// user owns that lacks only its write bit is given it back first. When entries
// resist, the first failure in listing order is thrown, naming the entry by
// its full path, and the folder stays with them. A folder that holds a mount is refused before anything is
// deleted (EXDEV). Throws platform::PlatformError (a std::system_error).
void deleteTree(const std::string& path);

// Permanently deletes one item that lies directly in one of the files/
// folders of `trash` (the home trash or a volume's), with its info file.
// Anything else is refused with outsideTrashText. With `expected`, the entry is
// deleted only while it is still that object, relative to the opened files/
// folder; an object put there since is left alone (platform::TrashItemReplaced).
// `tally` (may be null) counts what went. A deletion that stops once part of
// the item went throws PartialRemovalError (what was deleted stays deleted,
// the rest stays in the Trash with its info file).
void removeFromTrash(const std::string& path, const std::optional<FileIdentity>& expected = std::nullopt,
                     const platform::Trash& trash = platform::Trash(), platform::RemovalTally* tally = nullptr);

}  // namespace tidvane::SafetyGuard
