#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <memory>
#include <system_error>

#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/proc_files.h"

namespace tidvane::platform {
namespace {

constexpr const char* kInfoSuffix = ".trashinfo";
constexpr std::size_t kNameMax = 255;
constexpr int kMaxNameAttempts = 10000;
constexpr mode_t kPrivateMode = 0700;

// ---- texts -------------------------------------------------------------------

TrashError moveFailure(const std::string& path, int error) {
    return TrashError("Não foi possível mover para a Lixeira: " + path + ": " + errnoDescription(error));
}

TrashError noTrashOnVolume(const std::string& path) {
    return TrashError(
        "Não foi possível mover para a Lixeira: o item está em outro volume sem Lixeira disponível: " + path);
}

TrashError outsideTrash(const std::string& path) {
    return TrashError("Item fora da Lixeira do usuário: " + path);
}

TrashError restoreFailure(const std::string& path, const std::string& reason) {
    return TrashError("Não foi possível restaurar " + path + " da Lixeira: " + reason);
}

// ---- one trash directory ("files/" and "info/") --------------------------------

// A trash directory: the home trash, or "$topdir/.Trash/$uid" or
// "$topdir/.Trash-$uid" on another file system, whose info files hold paths
// relative to `topdir`.
struct TrashDirectory {
    std::string root;
    std::optional<std::string> topdir;

    std::string files() const { return appendPath(root, "files"); }
    std::string info() const { return appendPath(root, "info"); }
};

std::string infoFileName(const std::string& name) { return name + kInfoSuffix; }

std::string uidText() { return std::to_string(::getuid()); }

// Opens `name` in `parentFd` as a folder of ours (never through a link),
// creating it with mode 0700 when missing. Anything else gives no descriptor.
UniqueFd openOrMakePrivateFolder(int parentFd, const std::string& name) {
    if (::mkdirat(parentFd, name.c_str(), kPrivateMode) != 0 && errno != EEXIST) return UniqueFd();
    UniqueFd fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_uid != ::getuid()) return UniqueFd();
    return fd;
}

struct OpenedTrash {
    TrashDirectory directory;
    UniqueFd files;
    UniqueFd info;
};

// ---- info files --------------------------------------------------------------

std::string deletionDateText(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    return buffer;
}

std::optional<Date> parseDeletionDate(const std::string& text) {
    std::tm local{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second,
                    &tail) != 6) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds);
}

// Far above any info file we or another program write: a path and a date.
constexpr std::size_t kTrashInfoByteLimit = 1024 * 1024;

struct TrashInfo {
    std::optional<std::string> path;  // decoded, as written (maybe relative to the topdir)
    std::optional<Date> deletionDate;
};

// The info file `infoName` of the open info folder, never through a link.
std::optional<TrashInfo> readTrashInfo(int infoFd, const std::string& infoName) {
    FileRead file = readRegularFilePrefixAt(infoFd, infoName, kTrashInfoByteLimit, /*followLink=*/false);
    if (!file || file.truncated) return std::nullopt;
    const std::optional<std::string> text = std::move(file.content);
    TrashInfo info;
    bool inGroup = false;
    forEachLine(*text, [&](std::string_view line) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('[')) {
            inGroup = line == "[Trash Info]";
            return;
        }
        if (!inGroup) return;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) return;
        const std::string_view key = line.substr(0, equals);
        const std::string value(line.substr(equals + 1));
        if (key == "Path" && !info.path) {
            info.path = percentDecode(value);
        } else if (key == "DeletionDate" && !info.deletionDate) {
            info.deletionDate = parseDeletionDate(value);
        }
    });
    return info;
}

// The original absolute path an info file names.
std::optional<std::string> originalPathOf(const TrashDirectory& trash, int infoFd, const std::string& name) {
    auto info = readTrashInfo(infoFd, infoFileName(name));
    if (!info || !info->path || info->path->empty()) return std::nullopt;
    if (info->path->front() == '/') return standardizePath(*info->path);
    if (!trash.topdir) return std::nullopt;  // the home trash holds absolute paths only
    // A relative path belongs under the volume's top folder; an info file whose
    // ".." components climb out of it names no place we would restore to.
    std::string path = standardizePath(appendPath(*trash.topdir, *info->path));
    const std::string& top = *trash.topdir;
    const bool inside = top == "/" ? path.size() > 1 : path.starts_with(top + "/");
    if (!inside) return std::nullopt;
    return path;
}

// ---- free names ------------------------------------------------------------------

// Cuts a name to at most `limit` bytes without splitting a UTF-8 sequence.
std::string truncatedName(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) return name;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

// "name", then "stem.2.ext", "stem.3.ext"...: the extension stays last, so a
// trashed "Foo.app" is still recognised as an app. Short enough that
// "<candidate>.trashinfo" is a valid file name.
std::string candidateName(const std::string& name, int attempt) {
    const std::size_t limit = kNameMax - std::char_traits<char>::length(kInfoSuffix);
    if (attempt == 1) {
        if (name.size() <= limit) return name;
    }
    std::string extension = pathExtension(name);
    std::string stem = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    std::string suffix = attempt == 1 ? "" : "." + std::to_string(attempt);
    if (!extension.empty()) suffix += "." + extension;
    if (suffix.size() >= limit) suffix = attempt == 1 ? "" : "." + std::to_string(attempt);
    return truncatedName(stem, limit - suffix.size()) + suffix;
}

// ---- moving the item in -------------------------------------------------------------

enum class MoveResult { moved, nameTaken, otherVolume };

// The item to move: `name` inside the folder `folderFd` (AT_FDCWD with a whole
// path as `name`), known to the user as `path`.
struct Source {
    int folderFd;
    std::string name;
    std::string path;
    std::optional<DeviceInode> expected;  // the object that must arrive
};

// The rename took whatever `item.name` named at that moment: when that was not
// the object the caller checked, it goes back, and the Trash forgets it.
void requireExpectedArrived(const OpenedTrash& trash, const Source& item, const std::string& trashedName) {
    if (!item.expected || identityAt(trash.files.get(), trashedName) == item.expected) return;
    if (::renameat2(trash.files.get(), trashedName.c_str(), item.folderFd, item.name.c_str(), RENAME_NOREPLACE) !=
        0) {
        throw TrashError("O item foi trocado durante a remoção; o que chegou à Lixeira ficou nela: " +
                         appendPath(trash.directory.files(), trashedName));
    }
    ::unlinkat(trash.info.get(), infoFileName(trashedName).c_str(), 0);
    throw TrashItemReplaced("Item substituído durante a verificação: " + item.path);
}

MoveResult moveInto(const Source& item, int filesFd, const std::string& name) {
    if (::renameat2(item.folderFd, item.name.c_str(), filesFd, name.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::moved;
    if (errno == EEXIST) return MoveResult::nameTaken;
    if (errno == EXDEV) return MoveResult::otherVolume;
    if (errno == EINVAL) {
        // A file system without RENAME_NOREPLACE: never replace what is there.
        struct stat existing {};
        if (::fstatat(filesFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
            return MoveResult::nameTaken;
        if (::renameat(item.folderFd, item.name.c_str(), filesFd, name.c_str()) == 0) return MoveResult::moved;
        if (errno == EXDEV) return MoveResult::otherVolume;
    }
    throw moveFailure(item.path, errno);
}

// Writes the info file under a free name, then moves the item. Returns the
// name used, or nothing when the trash is on another file system.
std::optional<std::string> trashInto(const OpenedTrash& trash, const Source& item) {
    const std::string& itemPath = item.path;
    const std::string baseName = lastPathComponent(itemPath);
    std::string recordedPath = itemPath;
    if (trash.directory.topdir) {
        const std::string& top = *trash.directory.topdir;
        recordedPath = top == "/" ? itemPath.substr(1) : itemPath.substr(top.size() + 1);
    }
    const std::string content = "[Trash Info]\nPath=" + percentEncodePath(recordedPath) +
                                "\nDeletionDate=" + deletionDateText(std::time(nullptr)) + "\n";

    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string name = candidateName(baseName, attempt);
        const std::string infoName = infoFileName(name);
        UniqueFd infoFd(::openat(trash.info.get(), infoName.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFd) {
            if (errno == EEXIST) continue;
            throw moveFailure(itemPath, errno);
        }
        if (!writeAll(infoFd.get(), content) || ::close(infoFd.release()) != 0) {
            int error = errno;
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            throw moveFailure(itemPath, error);
        }
        MoveResult result;
        try {
            result = moveInto(item, trash.files.get(), name);
        } catch (const TrashError&) {
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            throw;
        }
        if (result == MoveResult::moved) {
            requireExpectedArrived(trash, item, name);
            return name;
        }
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        if (result == MoveResult::otherVolume) return std::nullopt;
    }
    throw moveFailure(itemPath, EEXIST);
}

// ---- the trash of another file system ---------------------------------------------

// The mount point holding `folder`: the highest ancestor on the same device
// that is reached without crossing the root of a mount (a bind mount of the
// same file system is a mount point of its own).
std::optional<std::string> mountPointOf(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
    std::string current = folder;
    while (current != "/") {
        const std::optional<MountRootStatus> status = mountRootStatusAt(AT_FDCWD, current);
        if (!status) return std::nullopt;
        if (status->mountRoot) break;
        std::string up = parentPath(current);
        struct stat upInfo {};
        if (::stat(up.c_str(), &upInfo) != 0) return std::nullopt;
        if (upInfo.st_dev != info.st_dev) break;
        current = up;
    }
    return current;
}

// "$topdir/.Trash/$uid" when the administrator made a shared ".Trash" (a real
// folder with the sticky bit), else "$topdir/.Trash-$uid".
std::optional<OpenedTrash> openTopdirTrash(const std::string& topdir) {
    UniqueFd top(::open(topdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top) return std::nullopt;

    UniqueFd trashFd;
    std::string root;
    struct stat shared {};
    if (::fstatat(top.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) != 0) {
        UniqueFd sharedFd(::openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sharedFd) {
            trashFd = openOrMakePrivateFolder(sharedFd.get(), uidText());
            root = appendPath(appendPath(topdir, ".Trash"), uidText());
        }
    }
    if (!trashFd) {
        const std::string name = ".Trash-" + uidText();
        trashFd = openOrMakePrivateFolder(top.get(), name);
        root = appendPath(topdir, name);
    }
    if (!trashFd) return std::nullopt;

    OpenedTrash trash{TrashDirectory{root, topdir}, openOrMakePrivateFolder(trashFd.get(), "files"),
                      openOrMakePrivateFolder(trashFd.get(), "info")};
    if (!trash.files || !trash.info) return std::nullopt;
    return trash;
}

// ---- finding the trash of a trashed item -----------------------------------------------

// Only a trash at the top of a mounted file system is another volume's trash;
// a ".Trash-$uid" folder anywhere else is just a folder.
bool isMountPoint(const std::string& folder) {
    if (folder == "/") return true;
    struct stat info {};
    struct stat parent {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const std::optional<MountRootStatus> status = mountRootStatusAt(AT_FDCWD, folder);
    if (status && status->mountRoot) return true;
    // Kernels that do not mark mount roots still show another file system.
    return ::stat(parentPath(folder).c_str(), &parent) == 0 && parent.st_dev != info.st_dev;
}

// The trash directory whose files/ folder directly holds `trashedPath`
// (lexically: no ".", ".." or doubled "/" anywhere), or nothing.
// `givenTopdirs` are volume tops a test names in place of real mount points.
std::optional<TrashDirectory> trashDirectoryOf(const std::string& trashedPath, const std::string& homeTrashRoot,
                                               const std::optional<std::vector<std::string>>& givenTopdirs) {
    const auto isVolumeTop = [&](const std::string& folder) {
        if (!givenTopdirs) return isMountPoint(folder);
        return std::find(givenTopdirs->begin(), givenTopdirs->end(), folder) != givenTopdirs->end();
    };
    if (trashedPath.empty() || trashedPath.front() != '/' || standardizePath(trashedPath) != trashedPath) {
        return std::nullopt;
    }
    const std::string name = lastPathComponent(trashedPath);
    const std::string files = parentPath(trashedPath);
    if (name.empty() || name == "." || name == ".." || lastPathComponent(files) != "files")
        return std::nullopt;

    const std::string root = parentPath(files);
    if (root == standardizePath(homeTrashRoot)) return TrashDirectory{root, std::nullopt};
    const std::string rootName = lastPathComponent(root);
    if (rootName == ".Trash-" + uidText() && isVolumeTop(parentPath(root))) {
        return TrashDirectory{root, parentPath(root)};
    }
    const std::string shared = parentPath(root);
    if (rootName == uidText() && lastPathComponent(shared) == ".Trash" && isVolumeTop(parentPath(shared))) {
        return TrashDirectory{root, parentPath(shared)};
    }
    return std::nullopt;
}

UniqueFd openFolder(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd openChildFolder(int parentFd, const char* name) {
    return UniqueFd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// ---- opening a trash that is there ------------------------------------------------

enum class TrashAccess { opened, absent, refused, unreadable };

struct TrashOpening {
    TrashAccess access = TrashAccess::absent;
    OpenedTrash trash;
    int error = 0;  // of an unreadable one
};

TrashOpening failedOpening(int error) {
    if (error == ENOENT) return {TrashAccess::absent, {}, 0};
    // A link or a file where a folder belongs.
    if (error == ELOOP || error == ENOTDIR) return {TrashAccess::refused, {}, 0};
    return {TrashAccess::unreadable, {}, error};
}

bool ownedFolder(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

// The per-user folder of a volume trash, opened from the mount root one
// folder at a time without following links, and only as the freedesktop.org
// rules let it count as this user's: ".Trash" a real folder with the sticky
// bit and the user's folder in it, or ".Trash-$uid", a real folder owned by
// the user. Anyone may make those names at the top of a shared volume.
TrashOpening openVolumeTrashRoot(const TrashDirectory& trash, UniqueFd& root) {
    UniqueFd top;
    try {
        top = openDirectoryNoFollow(*trash.topdir);
    } catch (const std::system_error& error) {
        return failedOpening(error.code().value());
    }
    const std::string rootName = lastPathComponent(trash.root);
    int parent = top.get();
    UniqueFd shared;
    if (rootName == uidText()) {
        shared = openChildFolder(top.get(), ".Trash");
        if (!shared) return failedOpening(errno);
        struct stat info {};
        if (::fstat(shared.get(), &info) != 0) return failedOpening(errno);
        if ((info.st_mode & S_ISVTX) == 0) return {TrashAccess::refused, {}, 0};
        parent = shared.get();
    }
    root = openChildFolder(parent, rootName.c_str());
    if (!root) return failedOpening(errno);
    if (!ownedFolder(root.get())) return {TrashAccess::refused, {}, 0};
    return {TrashAccess::opened, {}, 0};
}

// A trash's files/ and info/ folders as they are, made nowhere. A missing
// info/ folder leaves the items without their info.
TrashOpening openExistingTrash(const TrashDirectory& trash) {
    TrashOpening opening;
    opening.trash.directory = trash;
    if (!trash.topdir) {
        // The home trash lies in the user's own folders.
        opening.trash.files = UniqueFd(::open(trash.files().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!opening.trash.files) {
            const int error = errno;
            return {error == ENOENT ? TrashAccess::absent : TrashAccess::unreadable, {}, error};
        }
        opening.trash.info = UniqueFd(::open(trash.info().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        opening.access = TrashAccess::opened;
        return opening;
    }
    UniqueFd root;
    TrashOpening rootOpening = openVolumeTrashRoot(trash, root);
    if (rootOpening.access != TrashAccess::opened) return rootOpening;
    opening.trash.files = openChildFolder(root.get(), "files");
    if (!opening.trash.files) return failedOpening(errno);
    opening.trash.info = openChildFolder(root.get(), "info");
    opening.access = TrashAccess::opened;
    return opening;
}

std::string refusedTrashText(const std::string& root) {
    return "a Lixeira " + root + " não é uma pasta própria do usuário.";
}

// ---- restoring ------------------------------------------------------------------------

// Opens `folder` from "/" one folder at a time without following a link,
// making the missing ones as the user's umask gives. A link or a file on the
// way refuses with TrashDestinationBlocked.
UniqueFd openOrMakeFolderTree(const std::string& folder, const std::string& trashedPath) {
    UniqueFd current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current) throw restoreFailure(trashedPath, errnoDescription(errno));
    std::string_view rest(folder);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string name(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (name.empty() || name == ".") continue;
        if (name == "..") throw restoreFailure(trashedPath, "destino inválido: " + folder + ".");
        UniqueFd next = openChildFolder(current.get(), name.c_str());
        if (!next && errno == ENOENT) {
            if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
                throw restoreFailure(trashedPath, errnoDescription(errno));
            }
            next = openChildFolder(current.get(), name.c_str());
        }
        if (!next) {
            if (errno == ELOOP || errno == ENOTDIR) {
                throw TrashDestinationBlocked("O destino contém um link ou um arquivo no caminho: " + folder);
            }
            throw restoreFailure(trashedPath, errnoDescription(errno));
        }
        current = std::move(next);
    }
    return current;
}

// Moves `name` of `fromFd` to `toName` of `toFd` without ever replacing anything there.
void moveBackWithoutReplacing(int fromFd, const std::string& name, int toFd, const std::string& toName,
                              const std::string& from, const std::string& to) {
    if (::renameat2(fromFd, name.c_str(), toFd, toName.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST) throw restoreFailure(from, "já existe um item em " + to + ".");
    if (errno == EXDEV) throw restoreFailure(from, "o destino está em outro volume: " + to + ".");
    if (errno != EINVAL) throw restoreFailure(from, errnoDescription(errno));

    // A file system without RENAME_NOREPLACE. For anything but a folder a hard
    // link is an atomic "create only if absent"; a folder is checked first.
    struct stat info {};
    if (::fstatat(fromFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        throw restoreFailure(from, errnoDescription(errno));
    if (!S_ISDIR(info.st_mode)) {
        if (::linkat(fromFd, name.c_str(), toFd, toName.c_str(), 0) != 0) {
            if (errno == EEXIST) throw restoreFailure(from, "já existe um item em " + to + ".");
            throw restoreFailure(from, errnoDescription(errno));
        }
        ::unlinkat(fromFd, name.c_str(), 0);
        return;
    }
    struct stat existing {};
    if (::fstatat(toFd, toName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        throw restoreFailure(from, "já existe um item em " + to + ".");
    if (::renameat(fromFd, name.c_str(), toFd, toName.c_str()) != 0)
        throw restoreFailure(from, errnoDescription(errno));
}

// One entry of a trash's files/ folder with what its info file says.
Trash::Item listedItem(const OpenedTrash& trash, const std::string& name) {
    Trash::Item item;
    item.trashedPath = appendPath(trash.directory.files(), name);
    struct stat info {};
    if (::fstatat(trash.files.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        item.isDirectory = S_ISDIR(info.st_mode);
        item.identity = FileIdentity::readAt(trash.files.get(), name);
    }
    if (auto trashInfo = readTrashInfo(trash.info.get(), infoFileName(name))) {
        item.originalPath = originalPathOf(trash.directory, trash.info.get(), name).value_or("");
        item.deletionDate = trashInfo->deletionDate;
    }
    return item;
}

// The entries of an opened trash's files/ folder in ascending name order.
// Throws TrashError when it cannot be read.
std::vector<Trash::Item> listDirectory(const OpenedTrash& trash) {
    std::vector<Trash::Item> items;
    platform::UniqueFd own(::openat(trash.files.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::optional<std::vector<std::string>> names;
    if (own) names = directoryNamesAt(own.get());
    if (!names) {
        throw TrashError("Não foi possível ler a Lixeira: " + trash.directory.files() + ": " +
                         errnoDescription(errno));
    }
    std::sort(names->begin(), names->end());
    for (const auto& name : *names) items.push_back(listedItem(trash, name));
    return items;
}

// The home trash, its folders made when missing (only then: a cleanup moves
// thousands of items into folders that are nearly always there).
OpenedTrash openHomeTrash(const Trash& trash, const std::string& itemPath) {
    OpenedTrash home{TrashDirectory{trash.root(), std::nullopt}, openFolder(trash.filesFolder()),
                     openFolder(trash.infoFolder())};
    if (home.files && home.info) return home;
    try {
        createFolderTree(trash.filesFolder());
        createFolderTree(trash.infoFolder());
    } catch (const PlatformError& error) {
        throw TrashError(std::string("Não foi possível mover para a Lixeira: ") + error.what());
    }
    home.files = openFolder(trash.filesFolder());
    home.info = openFolder(trash.infoFolder());
    if (!home.files || !home.info) throw moveFailure(itemPath, errno);
    return home;
}

// The trash of the file system that holds `realFolder` (links resolved), for
// an item the home trash could not take.
std::string trashOnOtherVolume(const std::string& realFolder, const Source& item, const std::string& shownPath) {
    auto topdir = mountPointOf(realFolder);
    auto other = topdir ? openTopdirTrash(*topdir) : std::nullopt;
    if (!other) throw noTrashOnVolume(shownPath);
    auto name = trashInto(*other, item);
    if (!name) throw noTrashOnVolume(shownPath);
    return appendPath(other->directory.files(), *name);
}

}  // namespace

Trash::Trash() : Trash(appendPath(dataHome(), "Trash")) {}

Trash::Trash(std::string homeTrashRoot) : root_(standardizePath(homeTrashRoot)) {}

Trash::Trash(std::string homeTrashRoot, std::vector<std::string> volumeTopdirs)
    : root_(standardizePath(homeTrashRoot)), volumeTopdirs_(std::move(volumeTopdirs)) {
    for (auto& topdir : *volumeTopdirs_) topdir = standardizePath(topdir);
}

std::string Trash::filesFolder() const { return appendPath(root_, "files"); }
std::string Trash::infoFolder() const { return appendPath(root_, "info"); }

std::string Trash::trashItem(const std::string& path) const {
    const std::string itemPath = standardizePath(path);
    if (itemPath.empty() || itemPath.front() != '/' || itemPath == "/") throw moveFailure(path, EINVAL);
    struct stat item {};
    if (::lstat(itemPath.c_str(), &item) != 0) throw moveFailure(itemPath, errno);

    // The home trash first; an item on another file system cannot be renamed there.
    OpenedTrash home = openHomeTrash(*this, itemPath);
    if (auto name = trashInto(home, Source{AT_FDCWD, itemPath, itemPath, std::nullopt})) return appendPath(filesFolder(), *name);

    // On another file system: its own trash, found from the item's real folder.
    const std::string realFolder = resolveSymlinks(parentPath(itemPath));
    const std::string realItemPath = appendPath(realFolder, lastPathComponent(itemPath));
    return trashOnOtherVolume(realFolder, Source{AT_FDCWD, realItemPath, realItemPath, std::nullopt}, itemPath);
}

std::string Trash::trashItemAt(int folderFd, const std::string& folderPath, const std::string& name,
                               const std::optional<DeviceInode>& expected) const {
    const std::string itemPath = appendPath(folderPath, name);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        throw moveFailure(itemPath, EINVAL);
    }
    struct stat item {};
    if (::fstatat(folderFd, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) throw moveFailure(itemPath, errno);

    const Source source{folderFd, name, itemPath, expected};
    OpenedTrash home = openHomeTrash(*this, itemPath);
    if (auto trashed = trashInto(home, source)) return appendPath(filesFolder(), *trashed);
    return trashOnOtherVolume(folderPath, source, itemPath);
}

std::vector<Trash::Item> Trash::list() const {
    const TrashDirectory home{root_, std::nullopt};
    TrashOpening opening = openExistingTrash(home);
    if (opening.access == TrashAccess::absent) return {};
    if (opening.access != TrashAccess::opened) {
        throw TrashError("Não foi possível ler a Lixeira: " + home.files() + ": " +
                         errnoDescription(opening.error != 0 ? opening.error : ELOOP));
    }
    return listDirectory(opening.trash);
}

std::vector<std::string> Trash::volumeTopdirs() const {
    if (volumeTopdirs_) return *volumeTopdirs_;
    std::vector<std::string> topdirs;
    const auto table = readMountTable();
    if (!table) return topdirs;
    for (const auto& mount : *table) {
        if (std::find(topdirs.begin(), topdirs.end(), mount.mountPoint) == topdirs.end())
            topdirs.push_back(mount.mountPoint);
    }
    return topdirs;
}

Trash::Listing Trash::listAll() const {
    Listing listing;
    listing.items = list();
    const std::string home = standardizePath(filesFolder());
    for (const auto& topdir : volumeTopdirs()) {
        // Nothing of this user's can have been moved into a volume they may
        // not enter (root-only mounts such as /sys/kernel/tracing): that is
        // no unreadable trash to report on every listing.
        if (::access(topdir.c_str(), X_OK) != 0 && errno == EACCES) continue;
        // Both forms a volume may hold; only the ones that are there.
        for (const std::string& root :
             {appendPath(topdir, ".Trash-" + uidText()), appendPath(appendPath(topdir, ".Trash"), uidText())}) {
            const TrashDirectory directory{root, topdir};
            if (directory.files() == home || !trashDirectoryOf(appendPath(directory.files(), "x"), root_,
                                                               volumeTopdirs_)) {
                continue;
            }
            TrashOpening opening = openExistingTrash(directory);
            switch (opening.access) {
                case TrashAccess::absent:
                    continue;
                case TrashAccess::refused:
                    listing.skipped.push_back(root);
                    continue;
                case TrashAccess::unreadable:
                    listing.unreadable.push_back(directory.files());
                    continue;
                case TrashAccess::opened:
                    break;
            }
            try {
                auto items = listDirectory(opening.trash);
                listing.items.insert(listing.items.end(), items.begin(), items.end());
            } catch (const TrashError&) {
                listing.unreadable.push_back(directory.files());
            }
        }
    }
    return listing;
}

bool Trash::holds(const std::string& trashedPath) const {
    return trashDirectoryOf(trashedPath, root_, volumeTopdirs_).has_value();
}

std::string Trash::restore(const std::string& trashedPath, const std::optional<std::string>& destination,
                           const std::optional<FileIdentity>& expected, bool onlyToRecordedPlace) const {
    auto directory = trashDirectoryOf(trashedPath, root_, volumeTopdirs_);
    if (!directory) throw outsideTrash(trashedPath);
    const std::string name = lastPathComponent(trashedPath);
    TrashOpening opening = openExistingTrash(*directory);
    if (opening.access == TrashAccess::refused) throw restoreFailure(trashedPath, refusedTrashText(directory->root));
    if (opening.access != TrashAccess::opened) {
        throw restoreFailure(trashedPath, errnoDescription(opening.error != 0 ? opening.error : ENOENT));
    }
    const OpenedTrash& trash = opening.trash;

    const std::optional<std::string> recorded = originalPathOf(*directory, trash.info.get(), name);
    std::optional<std::string> target = destination ? std::optional(standardizePath(*destination)) : recorded;
    if (!target || target->empty() || target->front() != '/' || *target == "/") {
        throw restoreFailure(trashedPath, "o local de origem é desconhecido.");
    }
    if (onlyToRecordedPlace && recorded != target) {
        throw TrashItemReplaced("O item da Lixeira não é o do recibo; nada foi movido: " + trashedPath);
    }
    // The entry held open: what is checked is what is moved.
    const UniqueFd held = openEntryNoFollow(trash.files.get(), name);
    if (!held) throw restoreFailure(trashedPath, errnoDescription(errno));
    const auto identity = FileIdentity::readOf(held.get());
    if (!identity) throw restoreFailure(trashedPath, errnoDescription(errno));
    if (expected && *identity != *expected) {
        throw TrashItemReplaced("Outro item ocupa este nome na Lixeira; nada foi movido: " + trashedPath);
    }

    const UniqueFd parent = openOrMakeFolderTree(parentPath(*target), trashedPath);
    const std::string targetName = lastPathComponent(*target);
    moveBackWithoutReplacing(trash.files.get(), name, parent.get(), targetName, trashedPath, *target);
    const auto arrived = FileIdentity::readAt(parent.get(), targetName);
    if (!arrived || arrived->deviceInode() != identity->deviceInode()) {
        // Swapped in under the Trash name after the check: it goes back.
        ::renameat2(parent.get(), targetName.c_str(), trash.files.get(), name.c_str(), RENAME_NOREPLACE);
        throw TrashItemReplaced("Outro item ocupa este nome na Lixeira; nada foi movido: " + trashedPath);
    }
    if (trash.info) ::unlinkat(trash.info.get(), infoFileName(name).c_str(), 0);
    return *target;
}

void Trash::removeItem(const std::string& trashedPath, const std::optional<FileIdentity>& expected,
                       RemovalTally* tally) const {
    auto directory = trashDirectoryOf(trashedPath, root_, volumeTopdirs_);
    if (!directory) throw outsideTrash(trashedPath);
    const std::string name = lastPathComponent(trashedPath);

    TrashOpening opening = openExistingTrash(*directory);
    if (opening.access == TrashAccess::refused) {
        throw TrashError("Não foi possível apagar " + trashedPath + ": " + refusedTrashText(directory->root));
    }
    if (opening.access != TrashAccess::opened) {
        throw TrashError("Não foi possível apagar " + trashedPath + ": " +
                         errnoDescription(opening.error != 0 ? opening.error : ENOENT));
    }
    const OpenedTrash& trash = opening.trash;
    try {
        if (!expected) {
            removeTreeAt(trash.files.get(), name, {.tally = tally, .shownAs = {}});
        } else if (!removeEntryIfSame(trash.files.get(), name, *expected, {.tally = tally, .shownAs = {}})) {
            throw TrashItemReplaced("Item substituído na Lixeira desde a listagem; nada foi apagado: " +
                                    trashedPath);
        }
    } catch (const std::system_error& error) {
        // Named below the item's name, as the removal names what resisted.
        const auto* failure = dynamic_cast<const PlatformError*>(&error);
        const std::string stoppedAt = failure != nullptr && !failure->path().empty()
                                          ? appendPath(parentPath(trashedPath), failure->path())
                                          : trashedPath;
        throw TrashRemovalStopped(
            "Não foi possível apagar " + trashedPath + ": " + errnoDescription(error.code().value()),
            stoppedAt, std::generic_category().message(error.code().value()));
    }
    if (trash.info) ::unlinkat(trash.info.get(), infoFileName(name).c_str(), 0);
}

}  // namespace tidvane::platform
