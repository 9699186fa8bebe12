// Where the read worker executable is found.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/file_url.h"
#include "readclient/read_inventory.h"

namespace tidvane {

namespace {

constexpr const char* workerName = "TidvaneReadWorker";
constexpr const char* overrideVariable = "TIDVANE_READ_WORKER";

std::mutex testOverrideMutex;
std::optional<std::string> testOverride;

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &status) == 0 &&
           S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> executableFolder() {
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(length));
    return platform::parentPath(buffer);
}

std::optional<std::string> existing(const std::string& path) {
    return isExecutableFile(path) ? std::optional(path) : std::nullopt;
}

}  // namespace

void ReadInventory::setWorkerURLForTesting(std::optional<std::string> path) {
    std::lock_guard lock(testOverrideMutex);
    testOverride = std::move(path);
}

std::optional<std::string> ReadInventory::workerURL() {
    {
        std::lock_guard lock(testOverrideMutex);
        if (testOverride) return existing(*testOverride);
    }
    // An explicit choice that does not work is reported as missing rather than
    // quietly replaced by another worker.
    if (const char* chosen = std::getenv(overrideVariable); chosen && *chosen) {
        return existing(chosen);
    }
    const auto folder = executableFolder();
    if (!folder) return std::nullopt;
    if (auto beside = existing(platform::appendPath(*folder, workerName))) return beside;
    return existing(platform::standardizePath(
        platform::appendPath(*folder, std::string("../libexec/tidvane/") + workerName)));
}

}  // namespace tidvane
