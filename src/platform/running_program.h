#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tidvane::platform {

// The resolved path of the program this process runs (/proc/self/exe); empty
// when the kernel does not say, or the path is longer than PATH_MAX.
std::string runningExecutablePath();

// The path the program was started by, links kept as the user has them: its
// first argument (/proc/self/cmdline) made absolute from the working folder
// as the shell names it ($PWD), or for a bare name the first folder of $PATH
// that holds it; empty unless that path is this very program (the same file
// as runningExecutablePath()).
std::string startedExecutablePath();

// The paths to judge where the running program was installed by, in this
// order: the one it was started by (the prefix the user installed to, such
// as ~/.local with its bin/ a link to dotfiles), then the resolved one; each
// once, the unknown ones left out.
std::vector<std::string> runningProgramPaths();

// The same for a program started as `firstArgument` from `workingFolder`
// with `searchPath` (folders separated by ":"; relative ones are skipped),
// that must lead to the same file as `program`. The path is returned
// standardized, without resolving its links.
std::string startedPathOf(std::string_view firstArgument, std::string_view workingFolder,
                          std::string_view searchPath, const std::string& program);

}  // namespace tidvane::platform
