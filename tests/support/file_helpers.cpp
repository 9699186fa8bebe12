/*
 * Reads, replaces and probes files for tests; an unreadable file comes back as empty text, while a
 * failed write throws.
 */
#include "support/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <system_error>

#include "platform/file_ops.h"

namespace tidvane::test {

std::string readFile(const std::string& path) {
    return platform::readRegularFile(path, std::numeric_limits<std::size_t>::max()).value_or("");
}

void writeFile(const std::string& path, const std::string& content, mode_t mode) {
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    // open() filters the mode through the umask and ignores it for a file that already exists, so
    // fchmod sets it exactly.
    if (!fd || !platform::writeAll(fd.get(), content) || ::fchmod(fd.get(), mode) != 0) {
        throw std::system_error(errno, std::generic_category(), path);
    }
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace tidvane::test
