#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_url.h"

namespace tidvane::platform {

// One mount as this process sees it: which file system (`device`, as
// "major:minor"), which of its folders (`root`, "/" for the whole file system;
// a bind mount shows a folder deeper down), where it appears (`mountPoint`)
// and of which type the file system is (`fileSystem`, as "ext4" or "autofs").
struct MountEntry {
    std::string device;
    std::string root;
    std::string mountPoint;
    std::string fileSystem;
    bool operator==(const MountEntry&) const = default;
};

// The mounts of /proc/self/mountinfo (or `file`) in the table's order, which is
// the order they were made in; nothing when the table cannot be read.
std::optional<std::vector<MountEntry>> readMountTable(const std::string& file = "/proc/self/mountinfo");

// The table readMountTable() reads now, without reading it again while the
// kernel reports no change to this process's mounts since the last call: a
// removal of thousands of items asks before every one. Null when the table
// cannot be read. Thread-safe.
std::shared_ptr<const std::vector<MountEntry>> currentMountTable();

// The mount `path` (absolute, standardized, no links) is reached through:
// the deepest mount point above it, the latest of several on one point.
// Null when none holds it.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const std::string& path);

// Whether `path` (absolute, standardized) lies where a volume belongs that is
// not mounted now: what holds it is an automount not yet mounted, or it lies
// below a volume root (/media, /run/media, /mnt) where nothing is mounted.
bool isOnVolumeNotMounted(const std::string& path, const std::vector<MountEntry>& mounts);

// The mount points that lie at or below `path` (both without links).
std::vector<std::string> mountPointsAtOrBelow(const std::vector<MountEntry>& table, const std::string& path);

// Where the object at `path` (no links in it) lies when it is reached through
// a mount that shows only part of a file system, such as a bind mount of a
// folder: the same object seen through a mount of that file system that shows
// more of it, or the same part mounted earlier. Nothing when `path` is reached
// through no such mount, so that its own place is the only one known.
std::optional<std::string> placeBehindMount(const std::vector<MountEntry>& table, const std::string& path);

// True when a folder on the way from `top` (excluded) down to `path`
// (included) is the root of a mount, bind mounts included. Both without links.
// The places are read by `pass`: a gate run that resolved them reads none again.
bool crossesMountBelow(const std::string& top, const std::string& path, PathResolver& pass);
bool crossesMountBelow(const std::string& top, const std::string& path);

}  // namespace tidvane::platform
