#pragma once

#include <string>
#include <system_error>

namespace tidvane::platform {

// The one error the platform layer throws: the text for people, the errno
// that caused it (0 when no system call failed) and the path it concerns (""
// when none). A std::system_error, so code() carries the errno to callers
// that decide by it; what() is the text alone, complete as given.
class PlatformError : public std::system_error {
public:
    explicit PlatformError(std::string description, int error = 0, std::string path = {});
    // "<context>: <the system's description of error>", as the standard
    // library words a system_error.
    PlatformError(int error, const std::string& context, std::string path);

    // A failed system call on `path`: "<path>: <description>".
    static PlatformError ofPath(int error, std::string path);

    const char* what() const noexcept override { return description_.c_str(); }
    int error() const noexcept { return code().value(); }
    const std::string& path() const noexcept { return path_; }

private:
    std::string description_;
    std::string path_;
};

}  // namespace tidvane::platform
