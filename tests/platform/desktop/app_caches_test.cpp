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
        {"com.discordapp.Discord/config/discord/CachedData", true},
        {"com.discordapp.Discord/config/discord/Service Worker/CacheStorage", true},
        // The service worker's registrations and scripts are the app's data.
        {"com.discordapp.Discord/config/discord/Service Worker", false},
        {"com.discordapp.Discord/config/discord/Service Worker/Database", false},
        {"com.discordapp.Discord/config/discord/CacheStorage", false},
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
        {path("com.discordapp.Discord/config/discord/Service Worker/CacheStorage"), true, false},
        {path("com.discordapp.Discord/config/discord/Service Worker/CacheStorage/ab12/index"), true, false},
        {path("com.discordapp.Discord/config/discord/Service Worker/Database"), false, true},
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

// A home with snaps: Slack's user-data folder in its current revision and in
// the one kept for a rollback, and snaps whose "current" names no revision of
// their own.
class SnapCacheRule : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* revision : {"190", "180", "common"}) {
            folder_.writeFile(std::string("home/snap/slack/") + revision + "/.config/Slack/Local State", "{}");
            folder_.makeDir(std::string("home/snap/slack/") + revision + "/.config/Slack/Cache/Cache_Data");
        }
        for (const char* made : {"slack/190/.config/Slack/Local Storage", "slack/190/.config/Slack/GPUCache",
                                 "slack/190/.cache/fontconfig", "notes/12/.config/Notebook/Cache",
                                 "outside/3/.config/Slack/Cache", "shared/common/.config/Slack/Cache"}) {
            folder_.makeDir(std::string("home/snap/") + made);
        }
        folder_.writeFile("home/snap/outside/3/.config/Slack/Local State", "{}");
        folder_.writeFile("home/snap/shared/common/.config/Slack/Local State", "{}");
        folder_.writeFile("home/snap/file/7", "");
        link("190", "slack/current");
        link("12", "notes/current");
        link("../slack/190", "outside/current");  // leads into another snap
        link("common", "shared/current");
        link("7", "file/current");  // a file, no revision folder
    }
    void link(const std::string& target, const std::string& relative) {
        ASSERT_EQ(::symlink(target.c_str(), path(relative).c_str()), 0) << relative;
    }
    std::string snaps() const { return folder_ / "home/snap"; }
    std::string path(const std::string& relative) const { return snaps() + "/" + relative; }

    test::TempDir folder_;
};

TEST_F(SnapCacheRule, TheCurrentRevisionIsTheFolderBesideTheLink) {
    EXPECT_EQ(currentSnapRevision(path("slack")), path("slack/190"));
    EXPECT_EQ(currentSnapRevision(path("notes")), path("notes/12"));
    for (const char* none : {"outside", "shared", "file", "missing"}) {
        EXPECT_EQ(currentSnapRevision(path(none)), std::nullopt) << none;
    }
}

// What the analysis offers of a snap is what its removal lets through: each
// revision's .cache, and the Electron caches of the current revision only.
TEST_F(SnapCacheRule, ASnapRefillsItsCachesAndItsCurrentRevisionsElectronCaches) {
    struct Case {
        std::string relative;
        bool refilled;
    };
    const Case cases[] = {
        {"slack/190/.config/Slack/Cache", true},
        {"slack/190/.config/Slack/Cache/Cache_Data", true},
        {"slack/190/.config/Slack/GPUCache", true},
        {"slack/190/.cache", true},
        {"slack/190/.cache/fontconfig", true},
        {"slack/common/.cache", true},
        {"slack/190/.config/Slack/Local Storage", false},
        {"slack/190/.config/Slack/Local State", false},
        {"slack/190/.config/Slack", false},
        {"slack/190/.config", false},
        {"slack/190", false},
        {"slack", false},
        // The rollback copy's caches, and those of common/, go with their folder only.
        {"slack/180/.config/Slack/Cache", false},
        {"slack/common/.config/Slack/Cache", false},
        // Through the link: the same folder by another name is not offered so.
        {"slack/current/.config/Slack/Cache", false},
        {"outside/3/.config/Slack/Cache", false},
        {"shared/common/.config/Slack/Cache", false},
        // Named like a cache, in a folder that is no Chromium user-data one.
        {"notes/12/.config/Notebook/Cache", false},
    };
    for (const auto& [relative, refilled] : cases) EXPECT_EQ(isSnapRefilled(path(relative), snaps()), refilled) << relative;
    EXPECT_FALSE(isSnapRefilled(snaps(), snaps()));
    EXPECT_FALSE(isSnapRefilled(folder_ / "home/snapshots/slack/190/.cache", snaps()));
}

}  // namespace
}  // namespace tidvane::platform
