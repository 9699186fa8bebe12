#include "safety/guarded_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "inspection/parallel.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/trash.h"
#include "readclient/size_meter.h"
#include "safety/safety_guard.h"
#include "safety/storage_paths.h"

namespace tidvane::SafetyGuard {
namespace {

struct CaptureSetting {
    std::mutex mutex;
    std::function<FileUsageSnapshot()> capture;
};

CaptureSetting& captureSetting() {
    static CaptureSetting setting;
    return setting;
}

FileUsageSnapshot captureUsage() {
    std::function<FileUsageSnapshot()> capture;
    {
        auto& setting = captureSetting();
        std::lock_guard lock(setting.mutex);
        capture = setting.capture;
    }
    return capture ? capture() : FileUsageSnapshot::capture(nullptr);
}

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

void requireCompleteUnprotectedContent(const std::string& path) {
    const auto measurement = StorageMeter::measure(path, remeasureEntryLimit, remeasureSeconds);
    // Inside DerivedData or a recognised project artifact nested repositories
    // are expected; secrets never are, and a partial reading hides what it missed.
    const bool tolerated = StoragePaths::allowsNestedRepositories(path, homeDirectory());
    const bool blocked = measurement.containsProtectedContent && (!tolerated || measurement.containsSecrets);
    if (!measurement.complete || blocked) refuse(protectedContentText, path);
}

void requireNotInUse(const std::string& path, const std::optional<FileUsageSnapshot>& usage) {
    const bool reusable = usage && platform::now() - usage->capturedAt < usageSnapshotLifetime;
    const FileUsageSnapshot snapshot = reusable ? *usage : captureUsage();
    if (auto blocker = snapshot.blockerDetail(path)) {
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

Target locate(const std::string& path) {
    const std::string standardized = platform::standardizePath(path);
    Target target;
    target.folder = platform::resolveSymlinks(platform::parentPath(standardized));
    target.name = platform::lastPathComponent(standardized);
    target.identity = FileIdentity::read(target.location());
    // A link whose folder lies behind a link elsewhere is removed from that
    // other folder: the gate judged only the link's own path and its target.
    const std::string location = target.location();
    if (location != standardized && location != platform::resolveSymlinks(standardized)) {
        validateCanMoveToTrash(location);
    }
    return target;
}

// Names in the folder, or nothing when it cannot be listed.
std::optional<std::vector<std::string>> listNames(int folder) {
    platform::UniqueFd own(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own) return std::nullopt;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(own.get()), &::closedir);
    if (!dir) return std::nullopt;
    own.release();
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) break;
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    if (errno != 0) return std::nullopt;
    return names;
}

// Empties a folder's first level in parallel; throws the first failure in
// listing order once every entry has been tried.
void removeEntriesInParallel(int folder, const std::vector<std::string>& names) {
    auto failures = Parallel::map(names, [folder](const std::string& name) -> std::exception_ptr {
        try {
            platform::removeTreeAt(folder, name);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
    for (const auto& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

// The folder `name` in `folder`, opened without following a link; nothing when
// it is no folder, lies on another file system (a mount point is not ours to
// empty: removeTreeAt refuses it whole) or was swapped between the look and the open.
platform::UniqueFd openFolderAt(int folder, const std::string& name) {
    struct stat parent {};
    struct stat seen {};
    if (::fstat(folder, &parent) != 0 || ::fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(seen.st_mode) || seen.st_dev != parent.st_dev) {
        return {};
    }
    platform::UniqueFd opened(
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!opened || ::fstat(opened.get(), &info) != 0 || info.st_dev != seen.st_dev ||
        info.st_ino != seen.st_ino || platform::isMountRoot(opened.get())) {
        return {};
    }
    return opened;
}

void deleteTreeAt(int folder, const std::string& name) {
    if (auto directory = openFolderAt(folder, name)) {
        auto names = listNames(directory.get());
        if (names && names->size() > 1) removeEntriesInParallel(directory.get(), *names);
    }
    platform::removeTreeAt(folder, name);
}

bool isLinkInPath(const std::system_error& error) {
    return error.code() == std::errc::too_many_symbolic_link_levels ||
           error.code() == std::errc::not_a_directory;
}

// The last step, after every check: reach the item again without following
// links, make sure it is still the object that was checked, then act on it.
std::optional<std::string> removeTarget(const std::string& path, const Target& target, RemovalMode mode) {
    platform::UniqueFd folder;
    try {
        folder = platform::openDirectoryNoFollow(target.folder);
    } catch (const std::system_error& error) {
        if (isLinkInPath(error) || error.code() == std::errc::no_such_file_or_directory) {
            refuse(replacedDuringChecksText, path);
        }
        throw;
    }
    auto identity = platform::identityAt(folder.get(), target.name);
    if (!target.identity || !identity || identity->device != target.identity->device ||
        identity->inode != target.identity->inode) {
        refuse(replacedDuringChecksText, path);
    }
    if (mode == RemovalMode::permanent) {
        deleteTreeAt(folder.get(), target.name);
        return std::nullopt;
    }
    return platform::Trash().trashItemAt(folder.get(), target.folder, target.name);
}

}  // namespace

std::optional<std::string> remove(const std::string& path, RemovalMode mode,
                                  const std::optional<FileIdentity>& expectedIdentity,
                                  const std::optional<FileUsageSnapshot>& usage,
                                  const std::function<void()>& finalValidation) {
    validateCanMoveToTrash(path);
    requireIdentity(path, expectedIdentity, changedSinceScanText);
    const Target target = locate(path);
    requireCompleteUnprotectedContent(path);
    requireNotInUse(path, usage);
    validateCanMoveToTrash(path);
    requireIdentity(path, expectedIdentity, replacedDuringChecksText);
    if (finalValidation) finalValidation();
    return removeTarget(path, target, mode);
}

std::optional<std::string> removeCheckedItem(const std::string& path, RemovalMode mode,
                                             const FileIdentity& expectedIdentity) {
    const std::string standardized = platform::standardizePath(path);
    const Target target{platform::parentPath(standardized), platform::lastPathComponent(standardized),
                        expectedIdentity};
    return removeTarget(path, target, mode);
}

void deleteTree(const std::string& path) {
    const std::string standardized = platform::standardizePath(path);
    const auto folder =
        platform::openDirectoryNoFollow(platform::resolveSymlinks(platform::parentPath(standardized)));
    deleteTreeAt(folder.get(), platform::lastPathComponent(standardized));
}

void removeFromTrash(const std::string& path) {
    const platform::Trash trash;
    const std::string trashFolder = platform::standardizePath(trash.filesFolder());
    const std::string standardized = platform::standardizePath(path);
    bool direct = standardized != trashFolder && platform::parentPath(standardized) == trashFolder;
    // Only the exact item that was checked: no "." or ".." anywhere in the path.
    for (std::string_view rest = path; direct && !rest.empty();) {
        std::size_t slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        direct = component != "." && component != "..";
    }
    if (!direct || platform::lastPathComponent(path).empty()) refuse(outsideTrashText, path);
    trash.removeItem(standardized);
}

void overrideUsageCaptureForTesting(std::function<FileUsageSnapshot()> capture) {
    auto& setting = captureSetting();
    std::lock_guard lock(setting.mutex);
    setting.capture = std::move(capture);
}

}  // namespace tidvane::SafetyGuard
