#pragma once

#include <unistd.h>

// A small temporary home for the safety tests: HOME and the XDG folders point
// into a TempDir, `safety_` names that home and an own bundle beside it for the
// gate, and the private temporary root (and its per-user parent) lie in the
// same TempDir. The gate's own home is replaced as well, for the removals that
// reach it without a context. Everything is put back when the fixture ends.

#include <gtest/gtest.h>

#include <string>

#include "platform/file_url.h"
#include "platform/paths.h"
#include "safety/guarded_removal.h"
#include "safety/safety_guard.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane::test {

class SafetyHomeTest : public ::testing::Test {
protected:
    SafetyHomeTest()
        : home_(dir_.makeDir("home/u")), runtime_(dir_.makeDir("run")), bundle_(dir_.makeDir("opt/tidvane")) {
        env_.set("HOME", home_)
            .set("XDG_DATA_HOME", home_ + "/.local/share")
            .set("XDG_CONFIG_HOME", home_ + "/.config")
            .set("XDG_CACHE_HOME", home_ + "/.cache")
            .set("XDG_RUNTIME_DIR", runtime_);
        safety_.home = home_;
        safety_.bundle = SafetyGuard::OwnBundle{bundle_, {bundle_ + "/libexec/tidvane"}};
        // Our private temporary root, in the per-user runtime folder as on a desktop.
        safety_.temporaryRoot = dir_.makeDir("run/tidvane");
    }

    // A path inside the home folder.
    std::string home(const std::string& relative = {}) const {
        return relative.empty() ? home_ : platform::appendPath(home_, relative);
    }
    std::string writeHomeFile(const std::string& relative, const std::string& content = {}) const {
        return dir_.writeFile("home/u/" + relative, content);
    }
    std::string makeHomeDir(const std::string& relative) const { return dir_.makeDir("home/u/" + relative); }

    // /home -> /var/home: the same home, now named through a link to its
    // parent; returns that name. The real folder keeps its own name too.
    std::string reachHomeThroughLink() {
        const std::string linked = dir_ / "linked";
        EXPECT_EQ(::symlink((dir_ / "home").c_str(), linked.c_str()), 0);
        const std::string named = linked + "/u";
        env_.set("HOME", named)
            .set("XDG_DATA_HOME", named + "/.local/share")
            .set("XDG_CONFIG_HOME", named + "/.config");
        safety_.home = named;
        return named;
    }

    TempDir dir_;
    ScopedEnv env_;
    std::string home_;
    std::string runtime_;  // the per-user parent of the private temporary root
    std::string bundle_;   // the app's install prefix
    SafetyGuard::Context safety_;
};

}  // namespace tidvane::test
