#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inspection/usage_readings.h"

namespace tidvane {

// Facts about running programs and attached disk images that Linux keeps in
// /proc and /sys. Everything is read below `root` ("/" for the running
// system), so tests can hand it a fixture tree.
class LinuxSystemReader {
public:
    explicit LinuxSystemReader(std::string root = "/");

    // The program each process runs: the target of /proc/<pid>/exe, else the
    // first word of its command line. Processes that have ended and kernel
    // threads have none and are left out. Nothing when a live process could
    // not be read.
    std::optional<std::vector<std::string>> executablePaths(const std::vector<int>& pids) const;

    // Disk images attached through loop devices (their backing files, from
    // /sys/block/loop*/loop/backing_file) with the mount points of the device
    // and its partitions (from /proc/self/mountinfo). Nothing when either
    // source cannot be read.
    std::optional<std::vector<MountedImage>> mountedImages() const;

private:
    std::string at(const std::string& relative) const;

    std::string root_;
};

}  // namespace tidvane
