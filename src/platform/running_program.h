#pragma once

#include <string>

namespace tidvane::platform {

// The resolved path of the program this process runs (/proc/self/exe); empty
// when the kernel does not say, or the path is longer than PATH_MAX.
std::string runningExecutablePath();

// The path the program was started by, links kept as the user has them: its
// first argument (/proc/self/cmdline) made absolute, or for a bare name the
// first folder of $PATH that holds it; empty unless that path is this very
// program (the same file as runningExecutablePath()).
std::string startedExecutablePath();

}  // namespace tidvane::platform
