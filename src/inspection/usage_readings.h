#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/inspection_command.h"

// Readers of the answers the usage snapshot is built from. Each gives nothing
// when the answer cannot be used: a check that could not be completed must
// never look like one that found nothing.
namespace tidvane {

struct OpenFile {
    std::string path;     // as the process sees it, lsof's escapes decoded
    std::string command;  // lsof's command name, escapes kept
    bool operator==(const OpenFile&) const = default;
};

struct MountedImage {
    std::string imagePath;
    std::vector<std::string> mountPoints;
    bool operator==(const MountedImage&) const = default;
};

// `lsof -F0pcn` output: fields ended by NUL, process sets and file sets ended by
// a line feed. Every file name beginning with "/" counts, whatever the kind of
// use; files of processes in `skippedPids` are left out. Nothing when the run
// failed, wrote to standard error or printed no field at all.
std::optional<std::vector<OpenFile>> parseOpenFiles(const InspectionCommandResult& files,
                                                    const std::set<int>& skippedPids);

// The paths a name lsof printed under LC_ALL=C may stand for. lsof writes "\\",
// "\t", "\n", "\r", "\b", "\f" and "\xNN" for bytes it will not print, and
// "^X" for other control characters without escaping a literal "^", so a name
// holding "^" followed by "@" to "_" gets both readings. A Unix socket is
// printed as its path followed by " type=STREAM" (or DGRAM, SEQPACKET...):
// the path alone is a reading as well, so a listening socket counts as in use.
std::vector<std::string> lsofNameReadings(std::string_view escaped);

// A process's command name (/proc/<pid>/comm) as lsof prints it under
// LC_ALL=C: a backslash doubled, "\b", "\f", "\n", "\r", "\t" and "^X" for
// the other control characters, "\xNN" for bytes from 0x7f up.
std::string lsofCommandName(std::string_view name);

// `ps -axo comm=` output: one executable path per line, trimmed of spaces and
// tabs, in order, duplicates kept.
std::optional<std::vector<std::string>> parseProcessList(const InspectionCommandResult& processes);

// `ps -axo pid=` output: one process id per line.
std::optional<std::vector<int>> parseProcessIds(const InspectionCommandResult& processes);

// `hdiutil info -plist` output: the attached images and their mount points.
std::optional<std::vector<MountedImage>> parseDiskImageList(const InspectionCommandResult& mounts);

}  // namespace tidvane
