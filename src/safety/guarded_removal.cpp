#include "safety/guarded_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>
#include <vector>

#include "inspection/parallel.h"
#include "model/disposition_reasons.h"
#include "platform/content_times.h"
#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/mounts.h"
#include "platform/platform_error.h"
#include "platform/trash.h"
#include "readclient/size_meter.h"
#include "safety/safety_guard.h"
#include "safety/storage_paths.h"

namespace tidvane::SafetyGuard {
namespace {

[[noreturn]] void refuse(std::string_view text, const std::string& path) {
    throw SafetyViolationError::unsafeRemoval(std::string(text) + path);
}

// Read at the standardized path, which names the item the removal acts on: the
// system would walk "link/.." out of the link's target, to a look-alike elsewhere.
void requireIdentity(const std::string& path, const std::optional<FileIdentity>& expected,
                     std::string_view text) {
    if (!expected) return;
    if (FileIdentity::read(platform::standardizePath(path)) != expected) refuse(text, path);
}

// Measured afresh: a folder of another user's may have appeared since the
// item was offered, and the removal must not stop partway at it.
void requireCompleteRemovableContent(const std::string& path, const RemovalContext& context) {
    const auto measurement = StorageMeter::measure(path, remeasureEntryLimit, remeasureSeconds, context.read);
    if (measurement.unremovable) {
        throw SafetyViolationError::unsafeRemoval(
            disposition_reason::unremovable(*measurement.unremovable, homeDirectory(context.safety)));
    }
    // Inside DerivedData or a recognised project artifact nested repositories
    // are expected; secrets never are, and a partial reading hides what it missed.
    const bool tolerated = StoragePaths::allowsNestedRepositories(path, homeDirectory(context.safety));
    const bool blocked = measurement.containsProtectedContent && (!tolerated || measurement.containsSecrets);
    if (!measurement.complete || blocked) refuse(protectedContentText, path);
}

// The place tested is the one the removal will act on, as `pass` (the gate's
// reading before the checks, which fixed that place) resolves it; the gate
// after the checks reads every link again.
void requireNotInUse(const std::string& path, const std::optional<FileUsageSnapshot>& usage,
                     const RemovalContext& context, platform::PathResolver& pass) {
    // The given snapshot is read in place: it may hold the open files of
    // every process, and a cleanup checks thousands of items against it.
    const bool reusable = usage && platform::now() - usage->capturedAt < usageSnapshotLifetime;
    std::optional<FileUsageSnapshot> fresh;
    if (!reusable)
        fresh = context.captureUsage ? context.captureUsage() : FileUsageSnapshot::capture(nullptr);
    const FileUsageSnapshot& snapshot = reusable ? *usage : *fresh;
    const std::string standardized = platform::standardizePath(path);
    if (auto blocker = standardized.starts_with('/') ? snapshot.blockerDetailOfCanonical(pass.resolve(standardized))
                                                     : snapshot.blockerDetail(path)) {
        throw SafetyViolationError::unsafeRemoval(blocker->reason + " " + path);
    }
}

// Where the removal will act: the item's folder with every link resolved (the
// form the gate judges), fixed before the checks, and the item's identity
// there. After the checks the folder is opened by that path without following
// any link, so a link swapped into the path meanwhile makes the open fail
// instead of redirecting the removal.
struct Target {
    std::string folder;
    std::string name;
    std::optional<FileIdentity> identity;

    std::string location() const { return platform::appendPath(folder, name); }
};

// Part of the gate's pass: `pass` holds the links the gate just read, so the
// place judged and the place acted on come from one reading. The identity is
// the check of the item the caller recorded, read once where the removal will
// act (the object the standardized path reaches).
Target locate(const std::string& path, const std::optional<FileIdentity>& expected, const Context& context,
              platform::PathResolver& pass) {
    const std::string standardized = platform::standardizePath(path);
    Target target;
    target.folder = pass.resolve(platform::parentPath(standardized));
    target.name = platform::lastPathComponent(standardized);
    target.identity = FileIdentity::read(target.location());
    // The item the caller recorded, when it named one; else what is there now.
    if (expected && target.identity != expected) refuse(changedSinceScanText, path);
    // A link whose folder lies behind a link elsewhere is removed from that
    // other folder: the gate judged only the link's own path and its target.
    const std::string location = target.location();
    if (location != standardized && location != pass.resolve(standardized)) {
        validateCanMoveToTrash(location, context, pass);
    }
    return target;
}

// Names in the folder, or nothing when it cannot be listed. Read through a
// descriptor of its own, so the folder's offset stays where it was.
std::optional<std::vector<std::string>> listNames(int folder) {
    platform::UniqueFd own(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own) return std::nullopt;
    return platform::directoryNamesAt(own.get());
}

// Empties a folder's first level in parallel; throws the first failure in
// listing order once every entry has been tried. `location` is the folder's
// place, for the errors.
void removeEntriesInParallel(int folder, const std::vector<std::string>& names, const std::string& location,
                             platform::RemovalTally* tally) {
    auto failures = Parallel::map(names, [&](const std::string& name) -> std::exception_ptr {
        try {
            platform::removeTreeAt(folder, name,
                                   {.tally = tally, .shownAs = platform::appendPath(location, name)});
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
    for (const auto& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

// The item opened once, without following a link: every later step concerns
// this object, whatever its name leads to by then.
struct OpenedItem {
    platform::UniqueFd handle;  // O_PATH
    platform::DeviceInode identity;
    std::optional<FileIdentity> stamped;  // with its birth or change time
    bool directory = false;
};

std::optional<OpenedItem> openItem(int folder, const std::string& name) {
    OpenedItem item;
    item.handle = platform::openEntryNoFollow(folder, name);
    struct stat info {};
    if (!item.handle || ::fstat(item.handle.get(), &info) != 0) return std::nullopt;
    item.identity = {static_cast<std::int64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    item.directory = S_ISDIR(info.st_mode);
    item.stamped = FileIdentity::readOf(item.handle.get());
    return item;
}

// Mounts at or below the item's place, bind mounts of the same file system
// included. Looked for before anything is deleted or moved, so that a refusal
// never comes after part of a folder is gone.
enum class MountCheck { none, found, unknown };

MountCheck mountsAtOrBelow(const std::string& location) {
    const auto table = platform::currentMountTable();
    if (!table) return MountCheck::unknown;
    return platform::mountPointsAtOrBelow(*table, location).empty() ? MountCheck::none : MountCheck::found;
}

// Empties the opened folder's first level in parallel. Only the entries of
// that very object are reached, wherever it has been moved meanwhile.
void emptyFirstLevel(const OpenedItem& item, dev_t device, const std::string& location,
                     platform::RemovalTally* tally) {
    platform::UniqueFd directory(::openat(item.handle.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    // Another file system or a mount root is not ours to empty; the removal
    // of the entry refuses it whole.
    if (!directory || ::fstat(directory.get(), &info) != 0 || info.st_dev != device ||
        platform::isMountRoot(directory.get())) {
        return;
    }
    auto names = listNames(directory.get());
    if (!names || names->size() <= 1) return;
    const bool madeWritable = platform::allowRemovalInOwnFolder(directory.get());
    try {
        removeEntriesInParallel(directory.get(), *names, location, tally);
    } catch (...) {
        // The item stays with what resisted: as read-only as it was.
        if (madeWritable) ::fchmod(directory.get(), info.st_mode & 07777);
        throw;
    }
}

// Deletes the opened item, which is `name` in `folder` and lies at
// `location`; false when `name` turned out to lead to another object, which
// is then left as it was. `tally` (may be null) counts what went.
bool deleteOpenedItem(int folder, const std::string& name, const OpenedItem& item,
                      const std::string& location, platform::RemovalTally* tally = nullptr) {
    struct stat parent {};
    if (::fstat(folder, &parent) != 0) {
        const int error = errno;
        throw platform::PlatformError::ofPath(error, location);
    }
    if (item.directory) emptyFirstLevel(item, parent.st_dev, location, tally);
    return platform::removeEntryIfSame(folder, name, item.identity, {.tally = tally, .shownAs = location});
}

// Deletes the opened item for good. Once part of it is gone, whatever stops
// the removal is thrown as a PartialRemovalError that says how much went.
// `given` (may be null) counts what went.
void deletePermanently(const std::string& path, int folder, const Target& target, const OpenedItem& item,
                       platform::RemovalTally* given) {
    platform::RemovalTally own;
    platform::RemovalTally& tally = given != nullptr ? *given : own;
    const std::int64_t entriesBefore = tally.entries.load();
    const std::int64_t bytesBefore = tally.bytes.load();
    const std::string location = target.location();
    try {
        if (!deleteOpenedItem(folder, target.name, item, location, &tally))
            refuse(replacedDuringChecksText, path);
    } catch (const std::exception& error) {
        const std::int64_t entries = tally.entries.load() - entriesBefore;
        if (entries == 0) throw;
        const auto* failure = dynamic_cast<const platform::PlatformError*>(&error);
        const bool named = failure != nullptr && !failure->path().empty();
        throw PartialRemovalError(entries, tally.bytes.load() - bytesBefore, named ? failure->path() : location,
                                  named ? std::generic_category().message(failure->error()) : error.what());
    }
}

// SafetyGuard::deleteTree's work on the entry `name` of the opened `folder`,
// whose place without links is `location`.
void deleteTreeAt(int folder, const std::string& name, const std::string& location) {
    auto item = openItem(folder, name);
    if (!item) {
        const int error = errno;
        throw platform::PlatformError::ofPath(error, location);
    }
    if (mountsAtOrBelow(location) != MountCheck::none) throw platform::PlatformError::ofPath(EXDEV, location);
    if (!deleteOpenedItem(folder, name, *item, location))
        throw platform::PlatformError::ofPath(ESTALE, location);
}

platform::OwnChange ownChangeOf(const platform::RemovalTally* tally) {
    if (tally == nullptr || !tally->links) return {};
    // A name of the file removed by this selection set its change time.
    return [links = tally->links](const struct stat& file) { return links->removedNameOf(file); };
}

// Counts an entry of `location` that stays as it changed after the reading.
void keep(const std::string& location, const std::string& name, RemovalContext::Parts& parts) {
    if (parts.kept++ == 0) parts.firstKept = platform::appendPath(location, name);
}

// Moves to the Trash or deletes the entry `name` of the open `folder` (at
// `location`) while it is still the object `info` was read from. An entry
// that resists stays, and the first reason is kept; another object that took
// the name meanwhile is left alone. Whether the entry went.
bool removePart(int folder, const std::string& location, const std::string& name, const struct stat& info,
                RemovalMode mode, platform::RemovalTally* tally, RemovalContext::Parts& parts) {
    const platform::DeviceInode identity{static_cast<std::int64_t>(info.st_dev),
                                         static_cast<std::uint64_t>(info.st_ino)};
    const std::string shown = platform::appendPath(location, name);
    try {
        if (mode == RemovalMode::permanent) {
            if (platform::removeEntryIfSame(folder, name, identity, {.tally = tally, .shownAs = shown}))
                return true;
        } else {
            parts.trashed.emplace_back(shown,
                                       platform::Trash().trashItemAt(folder, location, name, identity));
            return true;
        }
    } catch (const platform::TrashItemReplaced&) {
    } catch (const std::exception& error) {
        if (parts.resisted++ == 0) parts.resistedReason = error.what();
        return false;
    }
    keep(location, name, parts);
    return false;
}

// Removes what the open `folder` (at `location`) holds except the files
// written or changed after `since` and the folders on their way to them,
// which stay where they are; a folder holding none of them goes whole, and
// one whose own change time is after `since` (moved or renamed in, which
// leaves the times of what it holds as they were) stays whole. Something
// that cannot be read counts as changed: it stays. A folder of this user's
// that lacks its write bit (a package cache left read-only) gets it for the
// removal and then its mode back. Returns how many entries went.
std::int64_t removeAllButChangedAfter(int folder, const std::string& location, platform::Date since,
                                      RemovalMode mode, platform::RemovalTally* tally,
                                      const platform::OwnChange& ownChange, RemovalContext::Parts& parts) {
    std::int64_t went = 0;
    struct stat self {};
    if (::fstat(folder, &self) != 0) throw platform::PlatformError::ofPath(errno, location);
    const auto names = listNames(folder);
    if (!names) throw platform::PlatformError::ofPath(errno != 0 ? errno : EIO, location);
    // The folder stays: as read-only as it was, whatever stops the walk.
    struct ModeBack {
        int folder;
        mode_t mode;
        bool changed;
        ~ModeBack() {
            if (changed) ::fchmod(folder, mode);
        }
    } modeBack{folder, static_cast<mode_t>(self.st_mode & 07777), platform::allowRemovalInOwnFolder(folder)};
    for (const std::string& name : *names) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        if (!S_ISDIR(info.st_mode)) {
            if (platform::changedAfter(info, since, ownChange)) {
                keep(location, name, parts);
            } else if (removePart(folder, location, name, info, mode, tally, parts)) {
                ++went;
            }
            continue;
        }
        platform::UniqueFd inner(
            ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (info.st_dev != self.st_dev || !inner || ::fstat(inner.get(), &opened) != 0 ||
            opened.st_ino != info.st_ino || opened.st_dev != info.st_dev ||
            platform::folderChangedAfter(opened, since)) {
            keep(location, name, parts);
            continue;
        }
        const std::optional<bool> changed = platform::changedAfter(inner.get(), since, ownChange);
        if (!changed || *changed) {
            went += removeAllButChangedAfter(inner.get(), platform::appendPath(location, name), since, mode,
                                             tally, ownChange, parts);
        } else if (removePart(folder, location, name, info, mode, tally, parts)) {
            ++went;
        }
    }
    return went;
}

// A row chosen as the review showed it, changed lately: what changed after
// the reading was never shown, so it stays. False when nothing did, and the
// item goes whole as any other.
bool removeWhatWasRead(const std::string& path, const Target& target, const OpenedItem& item,
                       RemovalMode mode, const RemovalContext& context) {
    const platform::OwnChange ownChange = ownChangeOf(context.tally);
    const std::string location = target.location();
    if (!item.directory) {
        struct stat info {};
        if (::fstat(item.handle.get(), &info) != 0) throw platform::PlatformError::ofPath(errno, location);
        if (!platform::changedAfter(info, *context.readAt, ownChange)) return false;
        refuse(std::string(changedAfterReviewText) + ": ", path);
    }
    platform::UniqueFd directory(::openat(item.handle.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) throw platform::PlatformError::ofPath(errno, location);
    const std::optional<bool> changed =
        platform::changedAfter(directory.get(), *context.readAt, ownChange, remeasureEntryLimit);
    if (changed == false) return false;
    RemovalContext::Parts own;
    RemovalContext::Parts& parts = context.parts != nullptr ? *context.parts : own;
    const std::int64_t went = removeAllButChangedAfter(directory.get(), location, *context.readAt, mode,
                                                       context.tally, ownChange, parts);
    if (went == 0 && parts.resisted > 0) throw platform::PlatformError(parts.resistedReason);
    if (went == 0) refuse(std::string(changedAfterReviewText) + ": ", path);
    return true;
}

bool isLinkInPath(const std::system_error& error) {
    return error.code() == std::errc::too_many_symbolic_link_levels ||
           error.code() == std::errc::not_a_directory;
}

// The last step, after every check: reach the item again without following
// links, open it once, make sure that object is the one that was checked,
// then act on that object alone.
std::optional<std::string> removeTarget(const std::string& path, const Target& target, RemovalMode mode,
                                        platform::RemovalTally* tally = nullptr,
                                        const RemovalContext* context = nullptr) {
    platform::UniqueFd folder;
    try {
        folder = platform::openDirectoryNoFollow(target.folder);
    } catch (const std::system_error& error) {
        if (isLinkInPath(error) || error.code() == std::errc::no_such_file_or_directory) {
            refuse(replacedDuringChecksText, path);
        }
        throw;
    }
    auto item = openItem(folder.get(), target.name);
    // The full identity: the checked object may have been deleted meanwhile
    // and its inode number given to a new one under the same name.
    if (!target.identity || !item || item->stamped != target.identity) {
        refuse(replacedDuringChecksText, path);
    }
    switch (mountsAtOrBelow(target.location())) {
        case MountCheck::none:
            break;
        case MountCheck::found:
            refuse(std::string(mountedVolumeText) + " ", path);
        case MountCheck::unknown:
            refuse(std::string(FileUsageSnapshot::mountsIssue) + " ", path);
    }
    if (context != nullptr && context->keepsWhatChangedAfterReading && context->readAt &&
        removeWhatWasRead(path, target, *item, mode, *context)) {
        return std::nullopt;
    }
    if (mode == RemovalMode::permanent) {
        deletePermanently(path, folder.get(), target, *item, tally);
        return std::nullopt;
    }
    try {
        return platform::Trash().trashItemAt(folder.get(), target.folder, target.name, item->identity);
    } catch (const platform::TrashItemReplaced&) {
        refuse(replacedDuringChecksText, path);
    }
}

}  // namespace

PartialRemovalError::PartialRemovalError(std::int64_t entries, std::int64_t bytes, std::string stoppedAt,
                                         std::string reason)
    : std::runtime_error(stoppedAt + ": " + reason),
      entries_(entries),
      bytes_(bytes),
      stoppedAt_(std::move(stoppedAt)),
      reason_(std::move(reason)) {}

std::optional<std::string> remove(const std::string& path, RemovalMode mode,
                                  const std::optional<FileIdentity>& expectedIdentity,
                                  const std::optional<FileUsageSnapshot>& usage,
                                  const std::function<void()>& finalValidation,
                                  const RemovalContext& context) {
    // The gate before the checks, the identity and the place to act on: one
    // pass over the disk, each place on the way read once.
    platform::PathResolver before;
    validateCanMoveToTrash(path, context.safety, before);
    const Target target = locate(path, expectedIdentity, context.safety, before);
    requireCompleteRemovableContent(path, context);
    requireNotInUse(path, usage, context, before);
    // After the checks, read afresh: whatever changed while they ran.
    validateCanMoveToTrash(path, context.safety);
    requireIdentity(path, expectedIdentity, replacedDuringChecksText);
    // Written to lately, by the analysis' own rule: it may belong to work
    // still under way, whatever the review thought of it. Asked before the
    // caller's last step, which may act (disable a unit) once it passes.
    // A change time after the review's reading is a copy or an unpacking
    // that kept old modification times; only a removal of this same cleanup
    // changes it without a word to the user.
    if (context.holdsBackRecentChange &&
        (platform::changedRecently(target.location(), context.now ? context.now() : platform::now()) ||
         (context.readAt &&
          platform::changedAfter(target.location(), *context.readAt, ownChangeOf(context.tally),
                                 remeasureEntryLimit) != false))) {
        throw SafetyViolationError::unsafeRemoval(std::string(disposition_reason::recentChange) + " " + path);
    }
    if (finalValidation) finalValidation();
    return removeTarget(path, target, mode, context.tally, &context);
}

std::optional<std::string> removeCheckedItem(const std::string& path, RemovalMode mode,
                                             const FileIdentity& expectedIdentity, platform::RemovalTally* tally) {
    const std::string standardized = platform::standardizePath(path);
    const Target target{platform::parentPath(standardized), platform::lastPathComponent(standardized),
                        expectedIdentity};
    return removeTarget(path, target, mode, tally);
}

void deleteTree(const std::string& path) {
    const std::string standardized = platform::standardizePath(path);
    const std::string folderPath = platform::resolveSymlinks(platform::parentPath(standardized));
    const std::string name = platform::lastPathComponent(standardized);
    const auto folder = platform::openDirectoryNoFollow(folderPath);
    deleteTreeAt(folder.get(), name, platform::appendPath(folderPath, name));
}

void removeFromTrash(const std::string& path, const std::optional<FileIdentity>& expected,
                     const platform::Trash& trash, platform::RemovalTally* tally) {
    const std::string standardized = platform::standardizePath(path);
    bool direct = trash.holds(standardized);
    // Only the exact item that was checked: no "." or ".." anywhere in the path.
    for (std::string_view rest = path; direct && !rest.empty();) {
        std::size_t slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        direct = component != "." && component != "..";
    }
    if (!direct || platform::lastPathComponent(path).empty()) refuse(outsideTrashText, path);
    platform::RemovalTally own;
    platform::RemovalTally& counted = tally != nullptr ? *tally : own;
    const std::int64_t entriesBefore = counted.entries.load();
    const std::int64_t bytesBefore = counted.bytes.load();
    try {
        trash.removeItem(standardized, expected, &counted);
    } catch (const platform::TrashRemovalStopped& stopped) {
        const std::int64_t entries = counted.entries.load() - entriesBefore;
        if (entries == 0) throw;
        throw PartialRemovalError(entries, counted.bytes.load() - bytesBefore, stopped.stoppedAt(),
                                  stopped.reason());
    }
}

}  // namespace tidvane::SafetyGuard
