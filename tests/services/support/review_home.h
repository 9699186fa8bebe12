#pragma once

// A generated home for the review and duplicate tests: the safety rules and
// the read worker see it as the user's home, the never-clean folders live in
// an in-memory store, and the usage snapshot a preparation reads is the one
// the test sets (nothing in use unless it says so).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>

#include "inspection/file_usage_snapshot.h"
#include "platform/file_url.h"
#include "model/cleanup_preferences.h"
#include "platform/date.h"
#include "platform/paths.h"
#include "readclient/read_inventory.h"
#include "safety/safety_guard.h"
#include "services/support/service_fixture.h"
#include "support/temp_dir.h"

namespace tidvane::test {

// Sets the modification time of the entry itself (not a link's target).
inline void setModified(const std::string& path, platform::Date when) {
    const std::int64_t nanoseconds = platform::toUnixNanoseconds(when);
    const timespec stamp{static_cast<time_t>(nanoseconds / 1'000'000'000),
                         static_cast<long>(nanoseconds % 1'000'000'000)};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class ReviewHomeTest : public ::testing::Test, public ServiceFixture {
protected:
    ReviewHomeTest() : home_(files_.makeDir("home")) {
        platform::UserDefaults::setStandard(preferences_);
        context.home = home_;
        context.captureUsage = [this] { return usage; };
    }

    std::string home(const std::string& relative = {}) const { return home_ + (relative.empty() ? "" : "/" + relative); }
    // A file of the home, last changed `age` before the service's clock.
    std::string homeFile(const std::string& relative, const std::string& content,
                         std::chrono::seconds age = std::chrono::hours(2)) {
        const auto path = files_.writeFile("home/" + relative, content);
        setModified(path, now - age);
        return path;
    }

    TempDir files_;
    std::string home_;
    std::shared_ptr<platform::UserDefaults> preferences_ = std::make_shared<platform::InMemoryUserDefaults>();
    FileUsageSnapshot usage;  // read by every preparation; change it before calling
};

}  // namespace tidvane::test
