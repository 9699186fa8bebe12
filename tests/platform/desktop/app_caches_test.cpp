#include "platform/desktop/app_caches.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

// A home with a Chromium user-data folder in a Flatpak app's config/, a
// made-up app's folder whose caches are only named so, and OBS's logs.
class FlatpakCacheRule : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.writeFile("home/.var/app/com.discordapp.Discord/config/discord/Local State", "{}");
        for (const char* made :
             {"com.discordapp.Discord/cache/fontconfig", "com.discordapp.Discord/config/discord/Cache/Cache_Data",
              "com.discordapp.Discord/config/discord/GPUCache", "com.discordapp.Discord/config/discord/IndexedDB",
              "com.discordapp.Discord/config/discord/Profile 1/Cache", "org.example.Notebook/config/Notebook/Cache/notes",
              "com.obsproject.Studio/config/obs-studio/logs", "com.obsproject.Studio/config/obs-studio/basic"}) {
            folder_.makeDir(std::string("home/.var/app/") + made);
        }
        // A link named "Local State" is no user-data folder's file.
        folder_.makeDir("home/.var/app/org.example.Linked/config/app/Cache");
        ASSERT_EQ(::symlink("../../../com.discordapp.Discord/config/discord/Local State",
                            (folder_ / "home/.var/app/org.example.Linked/config/app/Local State").c_str()),
                  0);
    }
    std::string path(const std::string& relative) const { return folder_ / ("home/.var/app/" + relative); }

    test::TempDir folder_;
    LinuxAppRoots roots_{.home = folder_ / "home"};
};

TEST_F(FlatpakCacheRule, AnElectronCacheNeedsTheLocalStateOfItsUserDataFolder) {
    struct Case {
        std::string relative;
        bool cache;
    };
    const Case cases[] = {
        {"com.discordapp.Discord/config/discord/Cache", true},
        {"com.discordapp.Discord/config/discord/GPUCache", true},
        {"com.discordapp.Discord/config/discord/IndexedDB", false},
        // A profile folder holds no Local State of its own.
        {"com.discordapp.Discord/config/discord/Profile 1/Cache", false},
        {"org.example.Notebook/config/Notebook/Cache", false},
        {"org.example.Linked/config/app/Cache", false},
    };
    for (const auto& [relative, cache] : cases) EXPECT_EQ(isElectronCache(path(relative)), cache) << relative;
}

// What the app refills goes by the cache rule; everything else of ~/.var/app
// is the app's data, and so is every folder holding ~/.var/app.
TEST_F(FlatpakCacheRule, TheAppRefillsItsCacheItsElectronCachesAndItsKnownLogsOnly) {
    struct Case {
        std::string path;
        bool refilled;
        bool appData;
    };
    const std::string home = folder_ / "home";
    const Case cases[] = {
        {path("com.discordapp.Discord/cache"), true, false},
        {path("com.discordapp.Discord/cache/fontconfig"), true, false},
        {path("com.discordapp.Discord/config/discord/Cache"), true, false},
        {path("com.discordapp.Discord/config/discord/Cache/Cache_Data"), true, false},
        {path("com.discordapp.Discord/config/discord/IndexedDB"), false, true},
        {path("com.discordapp.Discord/config/discord/Profile 1/Cache"), false, true},
        {path("com.discordapp.Discord/config/discord"), false, true},
        {path("com.discordapp.Discord/cache-old"), false, true},
        {path("com.discordapp.Discord"), false, true},
        {path("org.example.Notebook/config/Notebook/Cache/notes"), false, true},
        {path("com.obsproject.Studio/config/obs-studio/logs"), true, false},
        {path("com.obsproject.Studio/config/obs-studio/basic"), false, true},
        // Another app's logs folder of the same name is not OBS's.
        {path("org.example.Notebook/config/obs-studio/logs"), false, true},
        {home + "/.var/app", false, true},
        {home + "/.var", false, true},
        {home, false, true},
        {home + "/.var/apps", false, false},
        {home + "/.variety", false, false},
        {home + "/.local/share/flatpak", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isFlatpakRefilled(c.path, roots_), c.refilled) << c.path;
        EXPECT_EQ(isFlatpakAppData(c.path, roots_), c.appData) << c.path;
    }
}

}  // namespace
}  // namespace tidvane::platform
