#include "platform/running_program.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"
#include "platform/file_url.h"

namespace tidvane::platform {

std::string runningExecutablePath() {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A full buffer may be a cut path: refused rather than guessed.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

std::string startedPathOf(std::string_view firstArgument, std::string_view workingFolder,
                          std::string_view searchPath, const std::string& program) {
    struct stat running {};
    if (firstArgument.empty() || ::stat(program.c_str(), &running) != 0) return {};
    std::vector<std::string> candidates;
    if (firstArgument.find('/') != std::string_view::npos) {
        if (firstArgument.starts_with('/')) {
            candidates.emplace_back(firstArgument);
        } else if (workingFolder.starts_with('/')) {
            candidates.push_back(appendPath(std::string(workingFolder), std::string(firstArgument)));
        }
    } else {
        while (!searchPath.empty()) {
            const std::string_view folder = searchPath.substr(0, searchPath.find(':'));
            searchPath.remove_prefix(std::min(searchPath.size(), folder.size() + 1));
            // A relative folder depends on where the shell stood, which is not known.
            if (folder.starts_with('/'))
                candidates.push_back(appendPath(std::string(folder), std::string(firstArgument)));
        }
    }
    for (const auto& candidate : candidates) {
        // The lexical form is what is returned, so it is the one checked: a
        // ".." after a link leads elsewhere for the kernel.
        const std::string path = standardizePath(candidate);
        struct stat status {};
        // The first that exists is the one a shell ran; it counts only when it is this program.
        if (::stat(path.c_str(), &status) != 0) continue;
        if (status.st_dev == running.st_dev && status.st_ino == running.st_ino) return path;
        return {};
    }
    return {};
}

std::string startedExecutablePath() {
    const FileRead commandLine = readRegularFilePrefix("/proc/self/cmdline", PATH_MAX, true);
    if (!commandLine) return {};
    const std::string first = commandLine.content.substr(0, commandLine.content.find('\0'));
    // The working folder as the shell names it ($PWD while that is still
    // this folder): getcwd would give it with its links resolved.
    const std::unique_ptr<char, decltype(&std::free)> workingFolder(::get_current_dir_name(), &std::free);
    const char* searchPath = std::getenv("PATH");
    return startedPathOf(first, workingFolder ? workingFolder.get() : "", searchPath ? searchPath : "",
                         "/proc/self/exe");
}

std::vector<std::string> runningProgramPaths() {
    std::vector<std::string> paths;
    for (std::string path : {startedExecutablePath(), runningExecutablePath()}) {
        if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace tidvane::platform
