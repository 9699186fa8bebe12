#pragma once

// A generated home for the services' folder walks: HOME and XDG_CONFIG_HOME
// point into a temporary folder, read clients make their folders in a private
// root of it, and the read worker is the one built with the tests. The data,
// cache and state folders are the home's standard ones and the Flatpak
// installations its own, whatever the caller's environment names (its real
// ~/.local/share, say): its Trash is the generated home's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/date.h"
#include "platform/paths.h"
#include "readclient/read_inventory.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane::test {

class UserHome {
public:
    UserHome() : home_(dir_.makeDir("home")) {
        env_.set("HOME", home_)
            .set("XDG_CONFIG_HOME", dir_.makeDir("config"))
            .set("XDG_DATA_HOME", home_ + "/.local/share")
            .set("XDG_CACHE_HOME", home_ + "/.cache")
            .set("XDG_STATE_HOME", home_ + "/.local/state")
            .set("FLATPAK_SYSTEM_DIR", dir_ / "system-flatpak")
            .unset("FLATPAK_USER_DIR");
    }
    UserHome(const UserHome&) = delete;
    UserHome& operator=(const UserHome&) = delete;

    std::string path(const std::string& relative = {}) const {
        return relative.empty() ? home_ : dir_ / ("home/" + relative);
    }
    std::string makeDir(const std::string& relative) const { return dir_.makeDir("home/" + relative); }
    std::string writeFile(const std::string& relative, const std::string& content = "x") const {
        return dir_.writeFile("home/" + relative, content);
    }
    // A file whose blocks are really allocated (a sparse file takes no space on disk).
    std::string allocatedFile(const std::string& relative, off_t bytes) const {
        const std::string file = writeFile(relative, "");
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << file;
        EXPECT_EQ(::posix_fallocate(fd, 0, bytes), 0) << file;
        ::close(fd);
        return file;
    }
    // The user-dirs.dirs the desktop would write.
    void writeUserDirs(const std::string& text) const { dir_.writeFile("config/user-dirs.dirs", text); }

private:
    TempDir dir_;
    ScopedEnv env_;
    std::string home_;
};

// Sets the last access of `path` (the entry itself, not a link's target); the
// modification time stays.
inline void setLastAccess(const std::string& path, platform::Date when) {
    const std::int64_t nanoseconds = platform::toUnixNanoseconds(when);
    const timespec times[2] = {{static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)},
                               {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace tidvane::test
