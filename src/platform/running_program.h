#pragma once

#include <string>

namespace tidvane::platform {

// The resolved path of the program this process runs (/proc/self/exe); empty
// when the kernel does not say, or the path is longer than PATH_MAX.
std::string runningExecutablePath();

}  // namespace tidvane::platform
