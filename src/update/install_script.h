#pragma once

// The install script that replaces the app once it has quit. The script is a
// fixed text: every path and number reaches it as an argument, never as
// text pasted into shell code.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spawn.h"
#include "platform/system_tools.h"

namespace tidvane {

extern const std::string_view kInstallScript;

// The first step: replacing the listed files of the installed prefix.
struct ReplaceRequest {
    std::string target;   // the install prefix
    std::string bundle;   // the verified, unpacked new prefix
    std::string oldList;  // files with the paths, one a line, the update removes
    std::string newList;  // ... and puts in place
};

// How the replacement step ended (its exit status).
enum class ReplaceOutcome { replaced = 0, rolledBack = 1, partlyRestored = 2 };

// The second step: starting the app again once it has quit.
struct InstallRequest {
    int pid = 0;             // the running app
    std::string startTime;   // its start time, field 22 of /proc/<pid>/stat
    int waitSeconds = 60;    // how long to wait for it to quit before giving up
    std::string target;      // the install prefix whose app is started
    std::string workFolder;  // removed by the script when it ends
};

// Writes `paths` one a line to a new file (O_EXCL, mode 0600). Throws
// platform::PlatformError.
void writePathList(const std::string& file, const std::vector<std::string>& paths);

// Writes the script into the work folder as "relaunch.sh" (mode 0755,
// created with O_EXCL) and returns its path. Throws platform::PlatformError.
std::string writeInstallScript(const std::string& workFolder);

// The start time of a process (field 22 of /proc/<pid>/stat), or nothing
// when it cannot be read.
std::optional<std::string> processStartTime(int pid, const std::string& procRoot = "/proc");

// The environment of the script and of the app it starts: a fixed PATH and
// only the session variables a desktop app needs (home, user, locale,
// display, D-Bus, XDG folders), so nothing inherited can change what bash or
// the tools do.
platform::Environment installScriptEnvironment(const platform::Environment& current);

// The arguments of bash for each step of the script.
std::vector<std::string> replaceScriptArguments(const std::string& script, const ReplaceRequest& request);
std::vector<std::string> installScriptArguments(const std::string& script, const InstallRequest& request);

// Runs the replacement step and waits for it. Blocks; safe on any thread.
// Throws platform::SpawnError when bash cannot be started, and
// platform::PlatformError when it ends in any other way than the three
// outcomes.
ReplaceOutcome runReplaceStep(const std::string& script, const ReplaceRequest& request,
                              const platform::SystemTools& tools);

// Starts the restart step in a session of its own (setsid -f), so that it
// outlives the app, and returns once it runs; does not wait for it. Throws
// platform::SpawnError when it cannot be started.
void startInstallScript(const std::string& script, const InstallRequest& request,
                        const platform::SystemTools& tools);

}  // namespace tidvane
