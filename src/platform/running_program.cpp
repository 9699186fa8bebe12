#include "platform/running_program.h"

#include <limits.h>
#include <unistd.h>

namespace tidvane::platform {

std::string runningExecutablePath() {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A full buffer may be a cut path: refused rather than guessed.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

}  // namespace tidvane::platform
