#pragma once

// Jupyter's runtime files: the connection file of each kernel
// (kernel-<id>.json) and the files of each server (jpserver-<pid>.json,
// jpserver-<pid>-open.html, and nbserver-<pid>... of the older notebook
// server). Jupyter deletes them when a kernel or server ends cleanly and
// leaves them behind when it is killed; those of a kernel or server still
// running are what its clients connect through and always stay.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

namespace JupyterRuntime {

// What a runtime file belongs to, read from its name.
struct RuntimeFile {
    enum class Kind { kernel, server };
    Kind kind;
    int serverPid = 0;  // the server's process id, for a server's file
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

// Whether the file `name` belongs to a running process, by the command
// lines of `processes`: a kernel's file when some process names it in its
// command line (the kernel is started with it); a server's when the process
// of its id runs and its command line mentions Jupyter (else the id was
// taken by another program once the server ended).
bool belongsToRunningProcess(const RuntimeFile& file, std::string_view name,
                             const std::map<int, std::vector<std::string>>& processes);

}  // namespace JupyterRuntime

// Offers each runtime file of a kernel or server that no longer runs and that
// did not change lately; nothing when the running processes are unknown.
void scanJupyterRuntime(IntelligentStorageScanner& scanner);

}  // namespace tidvane
