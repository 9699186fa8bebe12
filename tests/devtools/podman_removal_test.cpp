// Podman's unused images go only through `podman image prune -f`, and what
// the outcome says was freed is what the storage lost, measured before and
// after, in the store Podman uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "devtools/podman_tool.h"
#include "platform/system_tools.h"
#include "safety/safety_violation_error.h"
#include "support/fake_tool.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

// Each case runs pruneImages against a fake podman that exits with a chosen code and may delete a
// layer. The test then checks four things together: returned or thrown, the text, the bytes freed,
// and the exact calls made to the tool and to the measuring callback.
TEST(PodmanRemoval, PrunesUnusedImagesAndTellsWhatTheStorageLost) {
    struct Case {
        const char* situation;
        int exitCode;
        bool removesLayer;  // the fake deletes a layer as podman would
        // False means pruneImages must throw SafetyViolationError. Exit code 0 is not enough for
        // success: the storage must also have shrunk.
        bool success;
        // The returned message on success, the exception's what() otherwise.
        std::string message;
        std::int64_t freed;
    };
    // The third case separates exit code from effect: podman ends with 0, but both measurements
    // give 5,000,000, so the difference is 0 and the outcome is an error, not a success with 0
    // bytes.
    const Case cases[] = {
        // One layer of two goes: the row tells the 3 MB the storage lost, not its 5 MB.
        {"an unused image goes", 0, true, true,
         "Imagens sem uso removidas pelo Podman: 3 MB liberados; não passam pela Lixeira.", 3'000'000},
        {"podman fails", 125, false, false, "O Podman não removeu as imagens sem uso: image is in use", 0},
        {"podman ends with 0 having nothing to prune", 0, false, false,
         "O Podman terminou sem liberar espaço: não havia imagens sem uso.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        test::TempDir dir;
        test::ScopedEnv env;
        // The store is looked up from these variables before the home. Values inherited from the
        // machine would move it out of this home, and pruneImages refuses a storage that is not
        // the one it finds.
        env.unset("XDG_CONFIG_HOME").unset("XDG_DATA_HOME");
        const std::string home = dir.makeDir("home");
        const std::string storage = home + "/.local/share/containers/storage";
        const std::string layer = storage + "/overlay/1a2b/diff/layer.bin";
        // The folder has to exist before the layer is written below, since ofstream creates no
        // parent folders.
        fs::create_directories(fs::path(layer).parent_path());
        fs::create_directories(storage + "/overlay/3c4d/diff");
        // The stderr text is the same in every case, but only the failing one may show it, without
        // its "Error: " prefix and line end: "image is in use".
        test::FakeToolBehaviour answer{.exitCode = c.exitCode, .stderrText = "Error: image is in use\n"};
        if (c.removesLayer) answer.removesPath = layer;
        // Starts from the current tools and replaces podman alone. The scoped object has to live
        // until pruneImages has run, or the real podman would be the one called.
        platform::SystemTools tools = platform::SystemTools::current();
        tools.podman = test::writeFakeTool(dir.makeDir("tools"), "podman", answer);
        const platform::ScopedSystemTools scoped(tools);
        {
            // Only the file's existence counts: the measure below never reads its 10 bytes. The
            // temporary stream closes at the end of the statement, so the file is complete before
            // the fake runs.
            std::ofstream(layer) << std::string(10, 'l');
        }
        // The storage measured as the app measures it: what its files hold.
        std::vector<std::string> measured;
        // Gives 5,000,000 while the layer exists and 2,000,000 once the fake has deleted it, hence
        // the 3,000,000 expected as freed. It also records each folder asked about, so that the
        // number and target of the measurements can be checked.
        const auto measure = [&](const std::string& folder) {
            measured.push_back(folder);
            return std::int64_t{2'000'000} + (fs::exists(layer) ? std::int64_t{3'000'000} : 0);
        };

        // Declared outside the try so that the checks below serve both outcomes: after a throw
        // only the message is filled in, and freedBytes must still be 0.
        DeviceRemoval::ToolRemoval removal;
        bool success = true;
        try {
            removal = PodmanTool::pruneImages(storage, home, measure);
        } catch (const SafetyViolationError& error) {
            success = false;
            removal.message = error.what();
        }
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(removal.message, c.message);
        EXPECT_EQ(removal.freedBytes, c.freed);
        // One call in every case, the failing one included: a failure is not retried and no other
        // podman command is tried after it.
        EXPECT_EQ(test::readFakeToolCalls(tools.podman),
                  (std::vector<std::vector<std::string>>{{"image", "prune", "-f"}}))
            << "never system prune, never a path";
        // After a failing exit code the second measurement is not made, so one entry is expected.
        // With exit code 0 there are two, even when nothing was freed, because only the second one
        // can show that.
        const std::vector<std::string> before{storage};
        const std::vector<std::string> beforeAndAfter{storage, storage};
        EXPECT_EQ(measured, c.exitCode == 0 ? beforeAndAfter : before) << "the store Podman uses, and no other";
        EXPECT_TRUE(PodmanTool::isAvailable());
    }
}

// Checks how storagePath resolves the store from the home, the XDG variables and the user's
// storage.conf. No tool is faked, as only the path is compared, and the stores named need not
// exist.
TEST(PodmanRemoval, TheStoreIsWherePodmanKeepsIt) {
    struct Case {
        const char* situation;
        // An '@' stands for the test's folder, whose path is known only when the case runs.
        std::string storageConf;  // empty: no file
        bool xdgHomes;            // XDG_CONFIG_HOME and XDG_DATA_HOME set outside the home
        std::string expected;     // below the test's folder
    };
    // A value counts only as an absolute path under [storage] with the exact key. Quotes of either
    // kind and a trailing comment are dropped: '@/disk/podman' # moved gives /disk/podman.
    // Whatever is not accepted falls back to the data folder's default instead of failing.
    const Case cases[] = {
        {"no storage.conf: the data folder's", "", false, "/home/.local/share/containers/storage"},
        {"no storage.conf, XDG_DATA_HOME set", "", true, "/xdg-data/containers/storage"},
        {"graphroot moved", "[storage]\ndriver = \"overlay\"\ngraphroot = \"@/disk/podman\"\n", false,
         "/disk/podman"},
        {"graphroot read from XDG_CONFIG_HOME", "[storage]\ngraphroot = '@/disk/podman' # moved\n", true,
         "/disk/podman"},
        {"graphroot from the home", "[storage]\n  graphroot=\"$HOME/podman-store\"\n", false,
         "/home/podman-store"},
        {"graphroot of another table is not the store", "[storage.options]\ngraphroot = \"@/disk/podman\"\n",
         false, "/home/.local/share/containers/storage"},
        {"a commented graphroot", "[storage]\n# graphroot = \"@/disk/podman\"\n", false,
         "/home/.local/share/containers/storage"},
        {"a relative graphroot", "[storage]\ngraphroot = \"podman\"\n", false,
         "/home/.local/share/containers/storage"},
        {"another key of [storage] is not the store",
         "[storage]\ndriver = \"overlay\"\nrunroot = \"@/run/podman\"\nimagestore = \"@/disk/images\"\n",
         false, "/home/.local/share/containers/storage"},
        {"a key that only ends like graphroot", "[storage]\nold_graphroot = \"@/disk/podman\"\n", false,
         "/home/.local/share/containers/storage"},
        {"rootless_storage_path where no graphroot is set",
         "[storage]\nrootless_storage_path = \"@/disk/rootless\"\n", false, "/disk/rootless"},
        {"graphroot before rootless_storage_path, whichever comes first",
         "[storage]\nrootless_storage_path = \"@/disk/rootless\"\ngraphroot = \"@/disk/podman\"\n", false,
         "/disk/podman"},
        {"rootless_storage_path of another table",
         "[storage.options]\nrootless_storage_path = \"@/disk/rootless\"\n", false,
         "/home/.local/share/containers/storage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        test::TempDir dir;
        test::ScopedEnv env;
        const std::string home = dir.makeDir("home");
        // The file is put where the lookup should go: with XDG_CONFIG_HOME set there is no .config
        // in the home, so a lookup that ignored the variable would miss graphroot and end at the
        // default.
        const std::string config = c.xdgHomes ? dir.makeDir("xdg-config") : home + "/.config";
        if (c.xdgHomes) {
            env.set("XDG_CONFIG_HOME", config).set("XDG_DATA_HOME", dir.makeDir("xdg-data"));
        } else {
            env.unset("XDG_CONFIG_HOME").unset("XDG_DATA_HOME");
        }
        if (!c.storageConf.empty()) {
            std::string text = c.storageConf;
            // Repeats until no '@' is left, since one text may hold several: the runroot and
            // imagestore case has two.
            for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
                text.replace(at, 1, dir.path());
            fs::create_directories(config + "/containers");
            std::ofstream(config + "/containers/storage.conf") << text;
        }
        EXPECT_EQ(PodmanTool::storagePath(home), dir.path() + c.expected);
    }
}

// CONTAINERS_STORAGE_CONF names the one file Podman reads, before the
// user's own; a user's store there is its rootless_storage_path (graphroot
// is root's); without one, the default folder.
TEST(PodmanRemoval, TheStorageConfTheVariableNamesComesFirst) {
    // The user's own storage.conf exists in every case, so what varies is only the variable and
    // the file it names.
    struct Case {
        const char* situation;
        bool variable;         // CONTAINERS_STORAGE_CONF names a file outside the home
        std::string named;     // what that file says; empty: no file
        std::string expected;  // below the test's folder
    };
    // The default expected in three of these cases is the proof that the user's file was skipped:
    // had it been read, the result would be /user/storage.
    const Case cases[] = {
        {"the variable's file moves the user's store", true,
         "[storage]\nrootless_storage_path = \"@/moved/storage\"\n", "/moved/storage"},
        {"the variable's file moves the user's store, whatever root's is", true,
         "[storage]\ngraphroot = \"@/root/storage\"\nrootless_storage_path = \"@/moved/storage\"\n",
         "/moved/storage"},
        {"the variable's file with root's store alone: the default, never the user's file", true,
         "[storage]\ngraphroot = \"@/root/storage\"\n", "/home/.local/share/containers/storage"},
        {"the variable's file without a store: the default, never the user's file", true,
         "[storage]\ndriver = \"overlay\"\n", "/home/.local/share/containers/storage"},
        {"the variable naming no file: the default", true, "", "/home/.local/share/containers/storage"},
        {"no variable: the user's own file", false, "", "/user/storage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        test::TempDir dir;
        test::ScopedEnv env;
        // CONTAINERS_STORAGE_CONF is cleared too, because the last case relies on its absence and
        // the machine may have it set.
        env.unset("XDG_CONFIG_HOME").unset("XDG_DATA_HOME").unset("CONTAINERS_STORAGE_CONF");
        const std::string home = dir.makeDir("home");
        fs::create_directories(home + "/.config/containers");
        std::ofstream(home + "/.config/containers/storage.conf")
            << "[storage]\ngraphroot = \"" << dir.path() << "/user/storage\"\n";
        if (c.variable) {
            const std::string conf = dir.makeDir("etc") + "/storage.conf";
            // Set even when no file is written below, which makes the case of a variable naming a
            // missing file: that too must not fall back to the user's own file.
            env.set("CONTAINERS_STORAGE_CONF", conf);
            std::string text = c.named;
            for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
                text.replace(at, 1, dir.path());
            if (!text.empty()) std::ofstream(conf) << text;
        }
        EXPECT_EQ(PodmanTool::storagePath(home), dir.path() + c.expected);
    }
}

// What the prune can free, by the store's own listing: the dangling images'
// folders and the layers only they stand on, with their tar-split records.
// Images are "id:layer:named" and layers "id:parent"; containers name the
// images they were made from. Every image and layer has its folder.
TEST(PodmanRemoval, OffersOnlyTheDanglingImagesAndTheirOwnLayers) {
    // The store is passed to prunableParts directly, so these cases need neither environment nor
    // tool, only the files of a store.
    struct Case {
        const char* situation;
        std::string images;                                // JSON array; empty: no file
        std::string layers;                                // JSON array
        std::string containers;                            // JSON array; empty: no file
        // No value means the listings could not be trusted to tell; an empty list means they were
        // read and nothing can be freed. The two must not be mixed up.
        std::optional<std::vector<std::string>> expected;  // below the store
        // Prefixes the store's folders: overlay-images, overlay-layers and overlay-containers, or
        // the same with vfs.
        std::string driver = "overlay";
    };
    // Two branches on one base: top stands on mid, mid on base, and other on base as well.
    const std::string chain = R"([{"id":"base"},{"id":"mid","parent":"base"},{"id":"top","parent":"mid"},)"
                              R"({"id":"other","parent":"base"}])";
    // Walking down from i2's layer gives top, mid, base; base also carries other, which the named
    // i1 uses, so it is left out. The order is part of the check: the image's folder first, then
    // each layer from the lowest up, followed by its tar-split record.
    const std::vector<std::string> ownOfI2{"overlay-images/i2",
                                           "overlay/mid",
                                           "overlay-layers/mid.tar-split.gz",
                                           "overlay/top",
                                           "overlay-layers/top.tar-split.gz"};
    // Ids become folder names below the store, so one like ../../etc would lead out of it. A
    // single such id in the chain makes the whole answer unknown, not a shorter list.
    const Case cases[] = {
        {"a dangling image over a named one's base: only its own layers",
         R"([{"id":"i1","names":["docker.io/library/app:1"],"layer":"other"},{"id":"i2","layer":"top"}])",
         chain, "", ownOfI2},
        {"an empty list of names is no name",
         R"([{"id":"i1","names":["app:1"],"layer":"other"},{"id":"i2","names":[],"layer":"top"}])", chain, "",
         ownOfI2},
        {"the vfs driver keeps its layers in dir/",
         R"([{"id":"i1","names":["app:1"],"layer":"other"},{"id":"i2","layer":"top"}])", chain, "",
         std::vector<std::string>{"vfs-images/i2", "vfs/dir/mid", "vfs-layers/mid.tar-split.gz", "vfs/dir/top",
                                  "vfs-layers/top.tar-split.gz"},
         "vfs"},
        {"a dangling image a container was made from stays",
         R"([{"id":"i1","names":["app:1"],"layer":"other"},{"id":"i2","layer":"top"}])", chain,
         R"([{"id":"c1","image":"i2","layer":"c1layer"}])", std::vector<std::string>{}},
        {"a nameless image another image is built on stays, and so does the named one on it",
         R"([{"id":"i1","layer":"mid"},{"id":"i2","names":["app:2"],"layer":"top"}])", chain, "",
         std::vector<std::string>{}},
        {"every image named", R"([{"id":"i1","names":["app:1"],"layer":"top"}])", chain, "",
         std::vector<std::string>{}},
        {"no listing of images: unknown", "", chain, "", std::nullopt},
        {"a listing that is no array: unknown", R"({"id":"i1"})", chain, "", std::nullopt},
        {"a layer id that is no folder name: unknown", R"([{"id":"i2","layer":"top"}])",
         R"([{"id":"../../etc"},{"id":"top","parent":"../../etc"}])", "", std::nullopt},
        {"a dangling image's id that is no folder name: unknown", R"([{"id":"../i2","layer":"top"}])", chain, "",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        test::TempDir dir;
        const std::string storage = dir.makeDir("storage");
        const auto put = [&](const std::string& relative, const std::string& text) {
            fs::create_directories(fs::path(storage + "/" + relative).parent_path());
            std::ofstream(storage + "/" + relative) << text;
        };
        const std::string layerFolder = c.driver == "vfs" ? "vfs/dir/" : c.driver + "/";
        // Every layer gets its files whatever the case lists, so a part missing from the answer
        // was left out by the rules and not because it was absent on disk.
        for (const std::string id : {"base", "mid", "top", "other"}) {
            put(layerFolder + id + "/diff/file", "x");
            put(c.driver + "-layers/" + id + ".tar-split.gz", "x");
        }
        for (const std::string id : {"i1", "i2"}) put(c.driver + "-images/" + id + "/manifest", "{}");
        // An empty text leaves the listing out altogether, unlike an empty array. The layers'
        // listing is written in every case, so a missing images.json is the only thing that
        // differs there.
        if (!c.images.empty()) put(c.driver + "-images/images.json", c.images);
        put(c.driver + "-layers/layers.json", c.layers);
        if (!c.containers.empty()) put(c.driver + "-containers/containers.json", c.containers);
        std::optional<std::vector<std::string>> expected;
        if (c.expected) {
            // Creates the list before filling it, so that an expected empty list stays distinct
            // from no value.
            expected.emplace();
            for (const auto& part : *c.expected) expected->push_back(storage + "/" + part);
        }
        EXPECT_EQ(PodmanTool::prunableParts(storage), expected);
    }
}

// The review saw the default store, then a storage.conf moved it. pruneImages gets the reviewed
// path, finds another one in use and must refuse before podman is started.
TEST(PodmanRemoval, AStoreMovedSinceTheReviewIsLeftAlone) {
    test::TempDir dir;
    test::ScopedEnv env;
    // XDG_DATA_HOME stays unset so that the reviewed folder is the one the default rule gives; the
    // configuration alone causes the mismatch.
    env.unset("XDG_DATA_HOME").set("XDG_CONFIG_HOME", dir.makeDir("config"));
    const std::string home = dir.makeDir("home");
    const std::string reviewed = dir.makeDir("home/.local/share/containers/storage");
    fs::create_directories(dir.path() + "/config/containers");
    std::ofstream(dir.path() + "/config/containers/storage.conf")
        << "[storage]\ngraphroot = \"" << dir.path() << "/disk/podman\"\n";
    platform::SystemTools tools = platform::SystemTools::current();
    // The default behaviour is enough: the fake serves only to record a call, should one be made.
    tools.podman = test::writeFakeTool(dir.makeDir("tools"), "podman", {});
    const platform::ScopedSystemTools scoped(tools);
    try {
        (void)PodmanTool::pruneImages(reviewed, home, [](const std::string&) { return std::int64_t{1}; });
        // Reached only if nothing was thrown. It does not end the test, so the tool's calls are
        // still checked below.
        ADD_FAILURE() << "pruned a store other than the reviewed one";
    } catch (const SafetyViolationError& error) {
        EXPECT_STREQ(error.what(), "O armazenamento do Podman mudou de lugar desde a revisão; nada foi removido.");
    }
    // The refusal has to come before the tool runs: the prune command names no store, so podman
    // would have pruned the one it uses now.
    EXPECT_TRUE(test::readFakeToolCalls(tools.podman).empty());
}

}  // namespace
}  // namespace tidvane
