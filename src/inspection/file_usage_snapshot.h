#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/inspection_command.h"
#include "inspection/linux_system_reader.h"
#include "inspection/usage_readings.h"
#include "platform/date.h"
#include "platform/scan_control.h"

namespace tidvane {

// Why a path is in use, shown to the user unchanged, and who holds it when known.
struct BlockerDetail {
    std::string reason;
    std::optional<std::string> owner;
    bool operator==(const BlockerDetail&) const = default;
};

// What was in use at one moment: open files, running programs and attached
// disk images. A snapshot with any issue blocks every path, so a failed check
// never lets something in use be removed. All paths are canonical: standardized,
// then with symbolic links resolved.
struct FileUsageSnapshot {
    std::set<std::string> openPaths;
    std::vector<std::string> executablePaths;  // in process order, duplicates kept
    std::set<std::string> applicationIdentifiers;  // lower-cased bundle identifiers
    std::map<std::string, std::string> applicationNames;  // lower-cased identifier -> app name
    std::set<std::string> mountedPaths;
    std::vector<std::string> issues;  // open files, processes, disk images, in that order
    std::vector<std::string> resolvedExecutablePaths;  // distinct, canonical
    std::map<std::string, std::string> openOwners;  // open path -> command name, as lsof prints it
    platform::Date capturedAt{};
    // Processes whose open files could not all be read (other users', ones
    // that may not be traced, places deeper than a path can name): what could
    // not be read is missing from openPaths, as it is from lsof's answer.
    std::size_t uninspectedProcesses = 0;
    // The command line of every running process, by process id, as read from
    // /proc (ours included: what matters is which processes live). Nothing
    // when it was not read (no /proc, or the reading failed): whether a
    // program still runs is then unknown, never "no".
    std::optional<std::map<int, std::vector<std::string>>> processArguments;
    // When each of those processes started, for those whose start could be read.
    std::map<int, platform::Date> processStarts;

    static constexpr std::string_view openFilesIssue =
        "Não foi possível verificar todos os arquivos abertos. Limpeza bloqueada até uma nova verificação.";
    static constexpr std::string_view processesIssue = "Não foi possível verificar os processos ativos.";
    static constexpr std::string_view mountsIssue = "Não foi possível verificar as imagens de disco montadas.";

    // Reads every process's open files and program from /proc (side by side
    // on the shared pool; lsof and ps only where no /proc is mounted), then
    // the loop devices, each step stoppable through `control`. What this
    // process and the read workers it started hold open is left out, by
    // process id: the app's own files are never a reason to keep a finding.
    static FileUsageSnapshot capture(const ScanControl* control = nullptr);
    // The same with /proc and /sys read through `system` (tests).
    static FileUsageSnapshot capture(const ScanControl* control, const LinuxSystemReader& system);

    // Builds a snapshot from the answers of `lsof -n -P -F0pcn`, `ps -axo comm=`
    // and `hdiutil info -plist`. Files of processes in `skippedPids` are left out.
    static FileUsageSnapshot parse(const InspectionCommandResult& files, const InspectionCommandResult& processes,
                                   const InspectionCommandResult& mounts, const std::set<int>& skippedPids = {});

    // Builds a snapshot from readings already taken; an absent reading is an issue.
    static FileUsageSnapshot assemble(const std::optional<std::vector<OpenFile>>& openFiles,
                                      const std::optional<std::vector<std::string>>& executables,
                                      const std::optional<std::vector<MountedImage>>& images);

    // The first rule that holds `path`, or nothing when the path is free.
    std::optional<BlockerDetail> blockerDetail(const std::string& path) const;
    // The same for a path already canonical (standardized, no symbolic link on
    // the way), which spares resolving it again: callers that check thousands
    // of paths they have walked themselves.
    std::optional<BlockerDetail> blockerDetailOfCanonical(const std::string& canonical) const;

    // Display name of a command name lsof printed.
    static std::string ownerName(std::string_view command);
    // Whether an executable's file name belongs to Xcode, the Swift tool chain or the simulator.
    static bool isXcodeActivity(std::string_view name);
};

// Absolute, standardized, with symbolic links resolved as far as the path exists.
std::string canonicalPath(std::string_view path);

}  // namespace tidvane
