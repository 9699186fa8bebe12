#include "platform/running_program.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

std::string startedExecutablePath() {
    struct stat running {};
    if (::stat("/proc/self/exe", &running) != 0) return {};
    const FileRead commandLine = readRegularFilePrefix("/proc/self/cmdline", PATH_MAX, true);
    if (!commandLine) return {};
    const std::string first = commandLine.content.substr(0, commandLine.content.find('\0'));
    if (first.empty()) return {};
    std::vector<std::string> candidates;
    if (first.find('/') != std::string::npos) {
        std::string folder(PATH_MAX, '\0');
        if (!first.starts_with('/') && ::getcwd(folder.data(), folder.size()) == nullptr) return {};
        candidates.push_back(first.starts_with('/') ? first : appendPath(folder.c_str(), first));
    } else if (const char* path = std::getenv("PATH")) {
        std::string_view folders(path);
        while (!folders.empty()) {
            const std::string_view folder = folders.substr(0, folders.find(':'));
            folders.remove_prefix(std::min(folders.size(), folder.size() + 1));
            if (folder.starts_with('/')) candidates.push_back(appendPath(std::string(folder), first));
        }
    }
    for (const auto& candidate : candidates) {
        struct stat status {};
        // The first that exists is the one a shell ran; it counts only when it is this program.
        if (::stat(candidate.c_str(), &status) != 0) continue;
        if (status.st_dev == running.st_dev && status.st_ino == running.st_ino) return standardizePath(candidate);
        return {};
    }
    return {};
}

}  // namespace tidvane::platform
