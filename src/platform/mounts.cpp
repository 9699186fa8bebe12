#include "platform/mounts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <sstream>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"

namespace tidvane::platform {
namespace {

// True when `tested` is `folder` or lies below it (texts without links).
bool atOrBelow(const std::string& tested, const std::string& folder) { return pathContains(folder, tested); }

// What follows `folder` in `path`: "" for the folder itself, else "/...".
std::string remainder(const std::string& path, const std::string& folder) {
    if (folder == "/") return path == "/" ? "" : path;
    return path.substr(folder.size());
}

std::string joined(const std::string& folder, const std::string& rest) {
    if (rest.empty()) return folder;
    return folder == "/" ? rest : folder + rest;
}

// mountinfo writes a space, tab, line feed and backslash as "\ooo".
std::string unescaped(const std::string& field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                           field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                           field[i + 3] >= '0' && field[i + 3] <= '7';
        if (octal) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::optional<MountEntry> parseLine(const std::string& line) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) return std::nullopt;
    root = unescaped(root);
    mountPoint = unescaped(mountPoint);
    if (!root.starts_with('/') || !mountPoint.starts_with('/')) return std::nullopt;
    // Options and optional fields up to the "-" that ends them, then the
    // type; a line without it still says where the mount is.
    std::string field, fileSystem;
    while (fields >> field && field != "-") {
    }
    if (field == "-") fields >> fileSystem;
    return MountEntry{device, root, mountPoint, unescaped(fileSystem)};
}

}  // namespace

std::optional<std::vector<MountEntry>> readMountTable(const std::string& file) {
    const FileRead text = readWholeFile(file);
    if (!text) return std::nullopt;
    std::vector<MountEntry> table;
    bool whole = true;
    forEachLine(text.content, [&](std::string_view line) {
        if (line.empty() || !whole) return;
        auto entry = parseLine(std::string(line));
        if (!entry) whole = false;  // a table we cannot read whole is no table
        else table.push_back(std::move(*entry));
    });
    if (!whole || table.empty()) return std::nullopt;
    return table;
}

std::shared_ptr<const std::vector<MountEntry>> currentMountTable() {
    static constexpr const char* file = "/proc/self/mountinfo";
    struct Cache {
        std::mutex mutex;
        // Kept open only to be polled: the kernel marks it with POLLPRI once
        // a mount is made, removed or changed after the previous poll. It
        // names the process that opened it, so a forked child opens its own.
        UniqueFd watch;
        pid_t owner = 0;
        std::shared_ptr<const std::vector<MountEntry>> table;
    };
    static Cache cache;

    std::lock_guard lock(cache.mutex);
    if (cache.owner != ::getpid()) {
        cache.owner = ::getpid();
        cache.watch = UniqueFd(::open(file, O_RDONLY | O_CLOEXEC));
        cache.table = nullptr;
    }
    pollfd changes{.fd = cache.watch.get(), .events = POLLPRI, .revents = 0};
    // Polled before reading, so a change made while the table is read is
    // seen at the next call.
    const bool changed = !cache.watch || ::poll(&changes, 1, 0) != 0 || !cache.table;
    if (!changed) return cache.table;
    auto table = readMountTable(file);
    cache.table = table ? std::make_shared<const std::vector<MountEntry>>(std::move(*table)) : nullptr;
    return cache.table;
}

// Where removable and network volumes are mounted when they are.
constexpr std::array<std::string_view, 3> volumeRoots{"/media", "/run/media", "/mnt"};

const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const std::string& path) {
    const MountEntry* holder = nullptr;
    for (const auto& mount : mounts) {
        // A later mount of the same place lies on top of the earlier one.
        if (atOrBelow(path, mount.mountPoint) &&
            (!holder || mount.mountPoint.size() >= holder->mountPoint.size()))
            holder = &mount;
    }
    return holder;
}

bool isOnVolumeNotMounted(const std::string& path, const std::vector<MountEntry>& mounts) {
    const MountEntry* holder = mountHolding(mounts, path);
    if (!holder || holder->fileSystem == "autofs") return true;
    for (const std::string_view root : volumeRoots) {
        if (path != root && pathContains(root, path)) return !pathContains(root, holder->mountPoint);
    }
    return false;
}

std::vector<std::string> mountPointsAtOrBelow(const std::vector<MountEntry>& table, const std::string& path) {
    std::vector<std::string> found;
    for (const auto& entry : table) {
        if (atOrBelow(entry.mountPoint, path)) found.push_back(entry.mountPoint);
    }
    return found;
}

std::optional<std::string> placeBehindMount(const std::vector<MountEntry>& table, const std::string& path) {
    // The mount the path is reached through: the deepest mount point above it,
    // the latest of several on one point (it covers the earlier ones).
    std::optional<std::size_t> holding;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!atOrBelow(path, table[i].mountPoint)) continue;
        if (!holding || table[i].mountPoint.size() >= table[*holding].mountPoint.size()) holding = i;
    }
    if (!holding) return std::nullopt;
    const MountEntry& through = table[*holding];

    // A mount of the same file system showing a wider part of it, else the same
    // part mounted earlier: each step goes to a shorter root or an earlier
    // mount, so following the answers again always ends.
    std::optional<std::size_t> wider;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const MountEntry& other = table[i];
        if (i == *holding || other.device != through.device || !atOrBelow(through.root, other.root)) continue;
        if (other.root == through.root && i > *holding) continue;
        if (!wider || other.root.size() < table[*wider].root.size()) wider = i;
    }
    if (!wider) return std::nullopt;
    const MountEntry& shown = table[*wider];
    const std::string place =
        joined(shown.mountPoint, remainder(through.root, shown.root) + remainder(path, through.mountPoint));
    if (place == path) return std::nullopt;
    return place;
}

bool crossesMountBelow(const std::string& top, const std::string& path, PathResolver& pass) {
    if (!atOrBelow(path, top) || path == top) return false;
    std::optional<MountRootStatus> previous = pass.statusOf(top);
    std::size_t next = top == "/" ? 1 : top.size() + 1;
    while (next <= path.size()) {
        std::size_t slash = path.find('/', next);
        if (slash == std::string::npos) slash = path.size();
        const std::optional<MountRootStatus> current = pass.statusOf(path.substr(0, slash));
        if (!current) return false;  // nothing there to be reached through a mount
        if (current->mountRoot || (previous && onAnotherMount(*current, *previous))) return true;
        previous = current;
        next = slash + 1;
    }
    return false;
}

bool crossesMountBelow(const std::string& top, const std::string& path) {
    PathResolver pass;
    return crossesMountBelow(top, path, pass);
}

}  // namespace tidvane::platform
