#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tidvane::test {

// What a fake command-line tool does when it runs.
struct FakeToolBehaviour {
    int exitCode = 0;
    std::string stdoutText{};  // printed exactly, byte for byte
    std::string stderrText{};
    std::string stdoutFile{};       // when set, a fixture file printed instead of stdoutText
    std::size_t stdoutRepeat = 1;  // the standard output is printed this many times
    double sleepSeconds = 0;       // waits this long before printing
    bool ignoreTerm = false;       // survives SIGTERM (only SIGKILL ends it)
    // A link, a file or a folder inside the test's own folder that the tool
    // removes before it answers, as the real tool would remove what it manages.
    std::string removesPath{};
    // A link inside the test's own folder that the tool makes, or points
    // anew, at `linkTarget` before it answers, as the real tool would make
    // one it manages or an updater deploys another version.
    std::string makesLink{};
    std::string linkTarget{};
};

// A tool that prints `out` (and `err` on its standard error) and ends with `exitCode`.
FakeToolBehaviour printing(std::string out, std::string err = {}, int exitCode = 0);
// A tool that prints `error` on its standard error and ends with status 1.
FakeToolBehaviour failing(std::string error = {});

// Writes an executable /bin/sh script "<folder>/<name>" that records each
// call's arguments in "<path>.calls" (one per line, then a line "--"), then
// behaves as `behaviour` says. Returns the script's absolute path.
std::string writeFakeTool(const std::string& folder, const std::string& name, const FakeToolBehaviour& behaviour = {});

// One answer of a tool that answers by its leading arguments.
struct FakeToolRoute {
    std::vector<std::string> leadingArguments;  // compared exactly, in order
    FakeToolBehaviour behaviour;
};

// Like writeFakeTool, but a call behaves as the first route whose leading
// arguments it begins with, and as `otherwise` when none fits. Every call is
// recorded the same way.
std::string writeRoutedFakeTool(const std::string& folder, const std::string& name,
                                const std::vector<FakeToolRoute>& routes, const FakeToolBehaviour& otherwise = {});

// The recorded calls of a fake tool, oldest first, each its argument list.
// Arguments that are themselves "--" are read back correctly.
std::vector<std::vector<std::string>> readFakeToolCalls(const std::string& toolPath);

}  // namespace tidvane::test
