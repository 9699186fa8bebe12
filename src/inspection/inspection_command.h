#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scan_control.h"
#include "platform/spawn.h"

namespace tidvane {

struct InspectionCommandResult {
    std::string output;  // standard output as UTF-8, at most its first 16 MiB
    std::string error;   // standard error, or one of the runner's own texts
    std::int32_t exitCode = -1;
    bool timedOut = false;  // cut short, or stopped before it began

    bool operator==(const InspectionCommandResult&) const = default;
};

// Runs the short-lived system tools whose answers the app inspects.
namespace InspectionCommand {

inline constexpr std::string_view folderPrefix = "Tidvane-inspection-";
inline constexpr std::string_view pausedText = "Análise pausada.";
inline constexpr std::string_view outputTooLargeText = "Saída excedeu o limite de leitura.";
// A stream of up to outputLimit - 1 bytes is read whole; one of outputLimit
// bytes or more is too large, and only outputLimit bytes of it are kept.
inline constexpr std::size_t outputLimit = 16 * 1024 * 1024;

// Runs `executable` (an absolute path, never searched along PATH, never through
// a shell) with `arguments`, standard input from the null device, its output
// streams into files of a private per-call folder, and the app's environment
// with LC_ALL=C and GIT_OPTIONAL_LOCKS=0. The tool cannot write a file beyond
// outputLimit bytes (RLIMIT_FSIZE), and it runs in a process group of its own
// that is killed when it ends, so nothing it started outlives the call. Blocks until the tool has ended or
// has been stopped: at most timeoutSeconds rounded up to the next 0.15 s poll,
// plus 1.5 s for stopping it. Never throws; every outcome is a result.
// Variables whose names begin with `withoutVariablesPrefixed` (when given) are
// left out of the inherited environment, for tools that an inherited variable
// could steer; `setting` is then laid over what is left.
InspectionCommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                            double timeoutSeconds, const ScanControl* control = nullptr,
                            std::string_view withoutVariablesPrefixed = {},
                            const platform::Environment& setting = {});

}  // namespace InspectionCommand

// UTF-8 text of `bytes`, each maximal invalid sequence replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

}  // namespace tidvane
