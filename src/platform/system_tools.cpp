/*
 * Keeps one process-wide table of tool paths, which current() and setCurrent() copy out and in
 * under its mutex, and tells through stat and access whether a path can be run.
 */
#include "platform/system_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace tidvane::platform {
namespace {

struct ToolTable {
    std::mutex mutex;
    SystemTools tools;
};

ToolTable& toolTable() {
    // Built on the first call; the language lets only one thread do it while others wait.
    static ToolTable table;
    return table;
}

}  // namespace

// Every member is a path: one more in the table belongs in programs() too
// (the folders the apps scan reads and the engine's socket are not programs).
static_assert(sizeof(SystemTools) == 23 * sizeof(std::string),
              "list the new tool in SystemTools::programs()");

std::vector<SystemTools::Program> SystemTools::programs() const {
    return {{"lsof", lsof},         {"ps", ps},
            {"git", git},           {"curl", curl},
            {"docker", docker},     {"dockerFallback", dockerFallback},
            {"head", head},         {"bash", bash},
            {"setsid", setsid},     {"hdiutil", hdiutil},
            {"xcrun", xcrun},       {"systemctl", systemctl},
            {"codesign", codesign}, {"ditto", ditto},
            {"brew", brew},         {"brewFallback", brewFallback},
            {"flatpak", flatpak},   {"xdgOpen", xdgOpen},
            {"podman", podman}};
}

SystemTools SystemTools::current() {
    auto& table = toolTable();
    std::lock_guard lock(table.mutex);
    // The copy is complete before the lock is released, so a later setCurrent() cannot change what
    // the caller holds.
    return table.tools;
}

void SystemTools::setCurrent(const SystemTools& tools) {
    auto& table = toolTable();
    std::lock_guard lock(table.mutex);
    table.tools = tools;
}

bool isRunnableFile(const std::string& path) { return runnableFileError(path) == 0; }

int runnableFileError(const std::string& path) {
    // The empty test comes first because front() on an empty string is undefined.
    if (path.empty() || path.front() != '/') return ENOENT;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return errno;
    // Folders usually carry the execute bit too, so access() alone would accept them.
    if (!S_ISREG(status.st_mode)) return EACCES;
    return ::access(path.c_str(), X_OK) == 0 ? 0 : errno;
}

}  // namespace tidvane::platform
