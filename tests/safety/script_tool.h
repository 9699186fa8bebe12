#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/file_ops.h"

namespace tidvane::test {

// Writes an executable /bin/sh script with `body` and returns its path. The
// descriptor is close-on-exec so a child started meanwhile cannot keep the
// script open for writing (exec would then fail with ETXTBSY).
inline std::string writeScript(const std::string& path, const std::string& body) {
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
    if (!fd) throw std::system_error(errno, std::generic_category(), path);
    const std::string content = "#!/bin/sh\n" + body;
    if (::write(fd.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        throw std::system_error(errno, std::generic_category(), path);
    }
    return path;
}

}  // namespace tidvane::test
