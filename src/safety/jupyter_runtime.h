#pragma once

// Jupyter's runtime files, as Jupyter itself writes and removes them.
//
// Jupyter keeps its runtime files (connection files, server information) in
// its runtime directory: $JUPYTER_RUNTIME_DIR, else <data dir>/runtime
// (`jupyter --runtime-dir` names it). In it:
// - a server writes jpserver-<pid>.json (its address, token and "pid") and
//   jpserver-<pid>-open.html (the page the browser opens), and removes both
//   when it stops; the notebook server before 7 names them nbserver-<pid>...
//   `jupyter server list` trusts such a file while the process of its pid
//   runs, and deletes it once that process is gone;
// - each kernel has a connection file, kernel-<id>.json (its ports and key):
//   a kernel manager writes it, then starts the kernel with it
//   (`-f <path>`); a kernel started by itself writes kernel-<pid>.json. The
//   kernel manager removes it when the kernel is shut down, the kernel when
//   it exits;
// - jupyter_cookie_secret is the server's key and is not a runtime file of
//   any one process.
// A process that is killed leaves its files behind; nothing else removes them.
//
// So a runtime file stays while the process it belongs to runs: the process
// of the pid its name carries, when that process started before the file was
// written (a process that started later took the pid of one that ended),
// whatever its command line; and, for a kernel's connection file, any process
// started with it. A file whose processes cannot be read stays.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/file_usage_snapshot.h"
#include "platform/date.h"

namespace tidvane::JupyterRuntime {

// What a runtime file belongs to, read from its name.
struct RuntimeFile {
    enum class Kind { kernel, server };
    Kind kind;
    // The pid its name carries: a server's, or a kernel's that wrote its own
    // file (kernel-<pid>.json); 0 for a kernel file named by its id.
    int pid = 0;
    bool operator==(const RuntimeFile&) const = default;
};

// Nothing for a name that is no kernel's nor server's file (the cookie
// secret beside them is the server's key and stays).
std::optional<RuntimeFile> runtimeFileOf(std::string_view name);

// Where Jupyter keeps them for `home`: $JUPYTER_RUNTIME_DIR, the folder of
// the session's runtime directory ($XDG_RUNTIME_DIR/jupyter) and the one in
// the data folder ($XDG_DATA_HOME, else ~/.local/share, then jupyter/runtime),
// each once. Only those inside the home: nothing outside it is ever removed
// (and the session's runtime directory is emptied when the session ends).
std::vector<std::string> runtimeFolders(const std::string& home);

// A running process as the rule reads it.
struct Process {
    std::vector<std::string> arguments;  // empty when they could not be read
    std::optional<platform::Date> started;  // nothing when it could not be read
    bool operator==(const Process&) const = default;
};
using Processes = std::map<int, Process>;

// What runs now, read from <root>/proc (blocks while every process is read,
// side by side on the shared pool; thread-safe). Nothing when the process
// table cannot be read whole: whether a process runs is then unknown, never "no".
std::optional<Processes> runningProcesses(const std::string& root = "/");
// What ran when `usage` was read; nothing when its processes were not read.
std::optional<Processes> processesOf(const FileUsageSnapshot& usage);

// The one rule, asked when a file is offered and again right before it is
// removed: why the runtime file at `path` must stay, given what runs now.
// Besides its processes (above), a file written within the last hour stays:
// a kernel or server starting right now may not show among them yet.
// Nothing when it may go. A path whose name is no runtime file's is not
// judged here (nothing).
std::optional<std::string> keptBecause(const std::string& path, const Processes& processes, platform::Date now);

// The check of the removal gate: for a runtime file directly in one of the
// runtime folders of `home`, the rule above over the processes read now below
// `systemRoot` (its proc/; "/" for the running system; a table that cannot be
// read keeps it) and the hour before `now`. Nothing for every other path,
// without reading any process. Thread-safe.
std::optional<std::string> blocker(const std::string& path, const std::string& home, platform::Date now,
                                   const std::string& systemRoot = "/");

}  // namespace tidvane::JupyterRuntime
