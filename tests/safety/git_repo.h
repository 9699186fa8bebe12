/*
 * Sets up git repositories for tests by running the real git as a child process, waiting for each
 * command to end.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spawn.h"

namespace tidvane::test {

inline constexpr const char* kRealGit = "/usr/bin/git";

// Runs the real git in `repository` for test set-up; fails the test when git does.
inline void runGit(const std::string& repository, const std::vector<std::string>& arguments) {
    // These options must precede the subcommand; the identity lets commit work where git has no
    // user configured.
    std::vector<std::string> line{"-C", repository,      "-c", "user.email=test@example.com",
                                  "-c", "user.name=Test"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    platform::SpawnOptions options;
    options.executable = kRealGit;
    options.arguments = line;
    auto child = platform::ChildProcess::spawn(options);
    const auto status = child.wait();
    // A failed ASSERT returns from this function only; the caller still runs its next command.
    ASSERT_TRUE(status.exited && status.code == 0) << "git failed in " << repository;
}

inline void initRepository(const std::string& folder) { runGit(folder, {"init", "-q", "."}); }

inline void commitAll(const std::string& repository) {
    runGit(repository, {"add", "-A"});
    // With nothing staged, git would exit with 1 without --allow-empty and fail the test.
    runGit(repository, {"commit", "-q", "--allow-empty", "-m", "state"});
}

}  // namespace tidvane::test
