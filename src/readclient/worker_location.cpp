/*
 * Picks the read worker's path by testing candidates in a fixed order and giving back the first
 * usable one. forThisProgram() gathers the facts of this process into a Search, and find() decides
 * from that and the file system. ReadInventory takes this route unless its context brings a
 * locator. No result is kept between calls.
 */
#include "readclient/worker_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/file_url.h"
#include "platform/running_program.h"
#include "readclient/read_inventory.h"

namespace tidvane {

namespace WorkerLocation {
namespace {

// stat() follows links, so a link to an executable regular file passes; a relative path fails,
// whatever the working directory.
bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &status) == 0 &&
           S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> existing(const std::string& path) {
    return isExecutableFile(path) ? std::optional(path) : std::nullopt;
}


}  // namespace

bool runsFromBuildTree(std::string_view executable, std::string_view buildTree) {
    if (buildTree.empty() || buildTree.front() != '/' || executable.empty() || executable.front() != '/') {
        return false;
    }
    const std::string tree = platform::resolveSymlinks(buildTree);
    const std::string program = platform::resolveSymlinks(executable);
    // The root already ends in the slash that the test below expects after the prefix.
    if (tree == "/") return true;
    // The slash keeps siblings out: /b/tree holds /b/tree/bin/app but not /b/tree2/app.
    return program.size() > tree.size() && program.starts_with(tree) && program[tree.size()] == '/';
}

std::optional<std::string> find(const Search& search) {
    const bool inBuildTree = runsFromBuildTree(search.executable, search.buildTree);
    if (inBuildTree && search.chosen && !search.chosen->empty()) return existing(*search.chosen);
    if (search.executable.empty() || search.executable.front() != '/') return std::nullopt;

    const std::string folder = platform::parentPath(search.executable);
    const std::string name(workerName);
    if (auto beside = existing(platform::appendPath(folder, name))) return beside;
    // For /opt/x/bin/app this is /opt/x/libexec/tidvane/TidvaneReadWorker.
    if (auto installed = existing(platform::standardizePath(platform::appendPath(folder, "../libexec/tidvane/" + name)))) {
        return installed;
    }
    if (inBuildTree) return existing(platform::appendPath(platform::appendPath(search.buildTree, "bin"), name));
    return std::nullopt;
}

std::optional<std::string> forThisProgram() {
    const std::string executable = platform::runningExecutablePath();
    if (executable.empty()) return std::nullopt;
    Search search{.executable = executable, .buildTree = TIDVANE_BUILD_TREE};
    // The copy into a string guarantees the terminating null getenv() needs, which a string_view
    // does not promise.
    if (const char* chosen = std::getenv(std::string(overrideVariable).c_str())) search.chosen = chosen;
    return find(search);
}

}  // namespace WorkerLocation

std::optional<std::string> ReadInventory::workerURL() { return WorkerLocation::forThisProgram(); }

// A context's locator replaces the whole search: when its answer is absent or unusable, the result
// is nothing, with no fall back to workerURL().
std::optional<std::string> ReadInventory::worker() const {
    if (!context_.workerLocation) return workerURL();
    const auto chosen = context_.workerLocation();
    return chosen ? WorkerLocation::existing(*chosen) : std::nullopt;
}

}  // namespace tidvane
