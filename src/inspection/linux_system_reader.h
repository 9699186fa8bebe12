#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inspection/usage_readings.h"
#include "platform/date.h"
#include "platform/scan_control.h"

namespace tidvane {

// What one running process holds, read from its folder in /proc.
struct ProcessFacts {
    int pid = 0;
    std::string command;  // its command name as lsof prints it (usage_readings.h)
    // The program it runs, as executablePaths gives it; none for a kernel thread.
    std::optional<std::string> program;
    // Its working folder, root folder, program file, mapped files and open
    // descriptors, as lsof names them: a deleted file keeps the kernel's
    // " (deleted)" (a mapped one also gets its bare path, as lsof shows it),
    // a Unix socket is its bound path. Only names that begin with "/".
    std::vector<std::string> openPaths;
    // False when some of its open files could not be read: it is not ours to
    // inspect (another user's, or one that may not be traced), or it holds a
    // place deeper than a path can name.
    bool inspected = true;
    // Its command line, one argument each (the program first); empty for a
    // kernel thread and for one whose command line could not be read.
    std::vector<std::string> arguments{};
    // When it started (its start after boot in proc/<pid>/stat, and the boot
    // time in proc/stat); nothing when either could not be read.
    std::optional<platform::Date> started{};
    bool operator==(const ProcessFacts&) const = default;
};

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
    // The same for every process of proc/; nothing when the table cannot be listed.
    std::optional<std::vector<std::string>> runningExecutables() const;

    // Whether a process table is mounted at proc/ (it holds the folder of the
    // process reading it, "self").
    bool hasProcessTable() const;

    // Every process in proc/, in process-id order, read side by side on the
    // shared pool. A process that ends while it is read is left out. Nothing
    // when the table could not be read, a process folder failed in a way
    // other than ending or refusing us, or `control` stopped the reading.
    std::optional<std::vector<ProcessFacts>> processTable(const ScanControl* control = nullptr) const;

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
