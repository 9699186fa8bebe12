#pragma once

// Where the read worker executable is found. The search is split from the
// process it runs in (its executable, its build tree, its environment) so that
// every way through it can be tried from a test.

#include <optional>
#include <string>
#include <string_view>

namespace tidvane::WorkerLocation {

inline constexpr std::string_view workerName = "TidvaneReadWorker";
// The variable that names another worker; honoured only inside the build tree.
inline constexpr std::string_view overrideVariable = "TIDVANE_READ_WORKER";

struct Search {
    std::string executable;  // the running program, links resolved
    std::string buildTree;   // the build folder this program was made in; empty: none known
    std::optional<std::string> chosen{};  // the value of overrideVariable, when set
};

// Whether `executable` lies inside `buildTree` (compared with links resolved),
// that is, the program runs where it was built rather than from an installed
// prefix. An empty or relative build tree holds nothing.
bool runsFromBuildTree(std::string_view executable, std::string_view buildTree);

// The worker for a program at search.executable: beside it, else in
// ../libexec/tidvane/ beside it. Inside the build tree a non-empty `chosen`
// replaces both (an unusable choice is reported as missing rather than quietly
// replaced by another worker), and the build's own bin/ is tried last. Nothing
// when the file found is not an executable regular file given by an absolute path.
std::optional<std::string> find(const Search& search);

// find() for this process: /proc/self/exe, the build folder it was compiled
// for, and the environment.
std::optional<std::string> forThisProgram();

}  // namespace tidvane::WorkerLocation
