/*
 * Exercises a key-value settings store kept in one JSON file, mostly by changing it through one
 * JsonFileUserDefaults and reading it back through another built on the same path, so a value held
 * only in memory cannot pass for a saved one. Constructing a store loads the file, a change
 * outside a hold is saved at once, and loadIssue and saveIssue tell how the two went. Files that
 * cannot be parsed are set aside, while files that cannot be read must stay untouched. The closing
 * tests cover typed reads on an in-memory store and the process-wide standard store, which has to
 * be reset around its test.
 */
#include "platform/user_defaults.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "platform/file_url.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

using test::readFile;

using Value = UserDefaults::Value;

// Sorted because readdir promises no order and callers index into the result. Hidden files are
// listed too, so a leftover with a leading dot would be noticed. A folder that cannot be opened
// gives an empty list.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Values picked to expose lossy encodings. The integer is -(2^53 + 1), which would come back as
// -9007199254740992 if it passed through a double. The data holds a zero byte, bytes that are not
// valid UTF-8 and a quote, and the date carries 125 milliseconds beyond the whole second.
const std::vector<std::pair<std::string, Value>>& everyType() {
    static const std::vector<std::pair<std::string, Value>> values = {
        {"Tidvane.bool", true},
        {"Tidvane.integer", std::int64_t{-9'007'199'254'740'993}},  // not exact as a double
        {"Tidvane.double", 0.1},
        {"Tidvane.string", std::string("Ações \"citadas\"\n")},
        {"Tidvane.strings", std::vector<std::string>{"/a b", "", "ç"}},
        {"Tidvane.data", UserDefaults::Data{0, 1, 2, 0xFF, 0x80, '"'}},
        {"Tidvane.emptyData", UserDefaults::Data{}},
        {"Tidvane.date", fromUnixNanoseconds(1'797'227'082'125'000'000)},
    };
    return values;
}

class JsonDefaults : public ::testing::Test {
protected:
    // The folders config and Tidvane do not exist when a test starts, so a store opened here
    // begins without a file and has to create both levels on its first save.
    std::string file() const { return dir / "config/Tidvane/defaults.json"; }
    test::TempDir dir;
};

TEST_F(JsonDefaults, RoundTripsEveryTypeThroughTheFile) {
    {
        JsonFileUserDefaults store(file());
        EXPECT_FALSE(store.loadIssue());
        for (const auto& [key, value] : everyType()) store.set(key, value);
        EXPECT_FALSE(store.saveIssue());
    }
    JsonFileUserDefaults reloaded(file());
    EXPECT_FALSE(reloaded.loadIssue());
    // A key missing from the file gives an empty optional, which never equals a value, so lost
    // entries fail here as well as altered ones.
    for (const auto& [key, value] : everyType()) EXPECT_EQ(reloaded.value(key), value) << key;
}

TEST_F(JsonDefaults, CreatesItsFolderPrivatelyAndLeavesNoTemporaryFile) {
    JsonFileUserDefaults store(file());
    store.set("Tidvane.a", std::int64_t{1});
    // The second save goes over an existing file, so the checks below cover replacing the file as
    // well as creating it.
    store.set("Tidvane.a", std::int64_t{2});
    struct stat info {};
    ASSERT_EQ(::stat(parentPath(file()).c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. What remains must be access for
    // the owner alone, on the folder and on the file.
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_EQ(namesIn(parentPath(file())), std::vector<std::string>{"defaults.json"});
}

TEST_F(JsonDefaults, RemovingAKeyPersists) {
    {
        JsonFileUserDefaults store(file());
        store.set("Tidvane.keep", true);
        store.set("Tidvane.drop", true);
        store.remove("Tidvane.drop");
    }
    JsonFileUserDefaults reloaded(file());
    EXPECT_EQ(reloaded.boolValue("Tidvane.keep"), true);
    EXPECT_FALSE(reloaded.value("Tidvane.drop"));
}

TEST_F(JsonDefaults, HeldChangesReachTheFileTogetherWhenTheLastHoldEnds) {
    JsonFileUserDefaults store(file());
    store.set("Tidvane.before", true);
    // Opens a new store for each question, so the answer comes from the file and not from the
    // memory of the store under test.
    const auto onDisk = [&](const char* key) { return JsonFileUserDefaults(file()).value(key).has_value(); };
    {
        // The hold lasts as long as the returned object, so it needs a name: an unnamed result
        // would be destroyed at the end of this statement and hold nothing.
        const auto outer = store.holdWrites();
        {
            // This hold ends first, while the outer one is still alive. Its end must not write
            // anything, which the checks after the next change confirm.
            const auto inner = store.holdWrites();
            store.set("Tidvane.activity", std::string("a"));
            store.remove("Tidvane.before");
        }
        store.set("Tidvane.receipts", std::string("r"));
        // Readers of the store see the changes at once; the file does not yet.
        EXPECT_EQ(store.stringValue("Tidvane.activity"), "a");
        EXPECT_FALSE(onDisk("Tidvane.activity"));
        EXPECT_FALSE(onDisk("Tidvane.receipts"));
        // The removal is waiting as well, so the old entry is still in the file.
        EXPECT_TRUE(onDisk("Tidvane.before"));
    }
    EXPECT_TRUE(onDisk("Tidvane.activity"));
    EXPECT_TRUE(onDisk("Tidvane.receipts"));
    EXPECT_FALSE(onDisk("Tidvane.before"));
    // Without a hold every change is written through again.
    store.set("Tidvane.after", true);
    EXPECT_TRUE(onDisk("Tidvane.after"));
}

TEST_F(JsonDefaults, CorruptFileIsMovedAsideAndReported) {
    // Broken syntax, an empty file, and two texts that are valid JSON but not an object. All four
    // count as corrupt, because settings need an object at the top level.
    for (const char* content : {"{not json", "", "[1, 2]", "\"text\""}) {
        SCOPED_TRACE(content);
        test::TempDir local;
        const std::string path = local.writeFile("defaults.json", content);
        JsonFileUserDefaults store(path);
        ASSERT_TRUE(store.loadIssue());
        auto names = namesIn(local.path());
        // A single name means the file was moved rather than copied: defaults.json itself is gone
        // until the next save.
        ASSERT_EQ(names.size(), 1U);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The rest of the name varies and is left unchecked.
        EXPECT_EQ(names[0].rfind("defaults.json.corrupt-", 0), 0U) << names[0];
        EXPECT_EQ(readFile(local / names[0]), content);
        EXPECT_EQ(*store.loadIssue(), "As preferências não puderam ser lidas e foram guardadas à parte em " +
                                          (local / names[0]) + ".");

        // The store works from empty and the kept copy is never overwritten.
        store.set("Tidvane.x", true);
        EXPECT_FALSE(store.saveIssue());
        EXPECT_EQ(readFile(local / names[0]), content);
    }
}

TEST_F(JsonDefaults, TwoCorruptionsInTheSameSecondKeepBothCopies) {
    const std::string path = dir.writeFile("defaults.json", "first broken");
    JsonFileUserDefaults first(path);
    // The first store has already moved its file away, so this creates defaults.json anew. If both
    // kept copies were given the same name, the second would replace the first and only one name
    // would be left.
    dir.writeFile("defaults.json", "second broken");
    JsonFileUserDefaults second(path);
    auto names = namesIn(dir.path());
    ASSERT_EQ(names.size(), 2U);
    EXPECT_NE(readFile(dir / names[0]), readFile(dir / names[1]));
}

TEST_F(JsonDefaults, UnreadableFileIsNeitherMovedNorOverwritten) {
    // Root can read a file whatever its mode, so the chmod below would not cause the failure this
    // test needs.
    if (::geteuid() == 0) GTEST_SKIP() << "needs an ordinary user";
    const std::string path =
        dir.writeFile("defaults.json", R"({"Tidvane.a": {"type": "bool", "value": true}})");
    ASSERT_EQ(::chmod(path.c_str(), 0000), 0);
    JsonFileUserDefaults store(path);
    EXPECT_TRUE(store.loadIssue());
    store.set("Tidvane.b", true);
    // Content that could not be read may still be good, so the store refuses to save over it,
    // unlike with a corrupt file, where it starts again from empty.
    EXPECT_TRUE(store.saveIssue());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"defaults.json"});
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(readFile(path), R"({"Tidvane.a": {"type": "bool", "value": true}})");
}

// Reading a folder as a file fails for root too, so this case also runs where the previous test is
// skipped.
TEST_F(JsonDefaults, UnreadablePathIsNotOverwritten) {
    // Same rule without needing permissions: the "file" is a folder.
    const std::string path = dir.makeDir("defaults.json");
    JsonFileUserDefaults store(path);
    EXPECT_TRUE(store.loadIssue());
    store.set("Tidvane.b", true);
    EXPECT_TRUE(store.saveIssue());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(JsonDefaults, KeepsEntriesItDoesNotUnderstand) {
    // Three kinds of entry the store cannot interpret: an unknown type, a known type with a value
    // that does not fit, and a bare value without the type and value wrapper. They read as missing
    // but are not a load issue.
    const nlohmann::json original = {
        {"Tidvane.future", {{"type", "color"}, {"value", {1, 2, 3}}}},
        {"Tidvane.badInteger", {{"type", "integer"}, {"value", "seven"}}},
        {"Tidvane.plain", 5},
        {"Tidvane.known", {{"type", "string"}, {"value", "ok"}}},
    };
    const std::string path = dir.writeFile("defaults.json", original.dump());
    JsonFileUserDefaults store(path);
    EXPECT_FALSE(store.loadIssue());
    EXPECT_EQ(store.stringValue("Tidvane.known"), "ok");
    EXPECT_FALSE(store.value("Tidvane.future"));
    EXPECT_FALSE(store.value("Tidvane.badInteger"));

    // Changing another key forces the whole file to be written again, which is when entries that
    // were not understood could get lost.
    store.set("Tidvane.known", std::string("changed"));
    // Compared as parsed JSON because a rewrite may change spacing or key order without changing
    // the meaning.
    auto saved = nlohmann::json::parse(readFile(path));
    EXPECT_EQ(saved["Tidvane.future"], original["Tidvane.future"]);
    EXPECT_EQ(saved["Tidvane.badInteger"], original["Tidvane.badInteger"]);
    EXPECT_EQ(saved["Tidvane.plain"], original["Tidvane.plain"]);

    // Setting or removing such a key replaces or drops it.
    store.set("Tidvane.future", true);
    store.remove("Tidvane.plain");
    saved = nlohmann::json::parse(readFile(path));
    EXPECT_EQ(saved["Tidvane.future"]["type"], "bool");
    EXPECT_FALSE(saved.contains("Tidvane.plain"));
}

TEST_F(JsonDefaults, DeeplyNestedValueIsDroppedAndTheFileKeptAside) {
    // One unknown key nested 200,000 levels deep (about 400 KB) beside a
    // good setting: the good one stays, the deep one is dropped, the file as
    // it was is kept aside and the store is written again without it.
    const std::size_t depth = 200'000;
    const std::string content = R"({"Tidvane.known": {"type": "bool", "value": true}, "Tidvane.deep": )" +
                                std::string(depth, '[') + std::string(depth, ']') + "}";
    const std::string path = dir.writeFile("defaults.json", content);
    JsonFileUserDefaults store(path);
    EXPECT_EQ(store.boolValue("Tidvane.known"), true);
    EXPECT_FALSE(store.value("Tidvane.deep"));
    ASSERT_TRUE(store.loadIssue());

    auto names = namesIn(dir.path());
    ASSERT_EQ(names.size(), 2U);
    // The plain name sorts first because it is a prefix of the kept copy's name.
    ASSERT_EQ(names[0], "defaults.json");
    EXPECT_EQ(names[1].rfind("defaults.json.corrupt-", 0), 0U) << names[1];
    EXPECT_EQ(readFile(dir / names[1]), content);
    EXPECT_NE(store.loadIssue()->find(dir / names[1]), std::string::npos) << *store.loadIssue();
    // Nothing has been set yet, so it was the loading itself that wrote this file.
    const auto saved = nlohmann::json::parse(readFile(path));
    EXPECT_FALSE(saved.contains("Tidvane.deep"));
    EXPECT_EQ(JsonFileUserDefaults(path).boolValue("Tidvane.known"), true);

    // A newer version's entry nested a few levels deep is still kept.
    test::TempDir other;
    const std::string shallow = R"({"Tidvane.future": {"type": "x", "value": )" + std::string(20, '[') +
                                std::string(20, ']') + "}}";
    const std::string shallowPath = other.writeFile("defaults.json", shallow);
    JsonFileUserDefaults kept(shallowPath);
    EXPECT_FALSE(kept.loadIssue());
    kept.set("Tidvane.b", true);
    EXPECT_EQ(nlohmann::json::parse(readFile(shallowPath))["Tidvane.future"],
              nlohmann::json::parse(shallow)["Tidvane.future"]);
}

TEST_F(JsonDefaults, InvalidUtf8TextDoesNotBreakSaving) {
    JsonFileUserDefaults store(file());
    // The byte 0xFF never occurs in UTF-8, and the JSON library by default throws when it
    // serializes such a string. Only the outcome of the save and the later key are checked, not
    // what becomes of the path.
    store.set("Tidvane.path", std::string("/tmp/\xFF"));
    store.set("Tidvane.after", true);
    EXPECT_FALSE(store.saveIssue());
    EXPECT_EQ(JsonFileUserDefaults(file()).boolValue("Tidvane.after"), true);
}

TEST_F(JsonDefaults, ConcurrentWritersLoseNothing) {
    JsonFileUserDefaults store(file());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            // Each thread has its own range of keys, for example k200 to k224 for thread 2, so no
            // write replaces another and all 100 keys must be in the file at the end.
            for (int i = 0; i < 25; ++i)
                store.set("Tidvane.k" + std::to_string(t * 100 + i), std::int64_t{i});
        });
    }
    for (auto& writer : writers) writer.join();
    JsonFileUserDefaults reloaded(file());
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(reloaded.integerValue("Tidvane.k" + std::to_string(t * 100 + i)), i);
    }
}

TEST_F(JsonDefaults, TwoInstancesKeepEachOthersChanges) {
    // Both stores load before the file exists, so each starts empty and can learn of the other's
    // keys only by reading the file again when it saves.
    JsonFileUserDefaults first(file());
    JsonFileUserDefaults second(file());
    first.set("Tidvane.history", std::vector<std::string>{"limpeza 1"});
    second.set("Tidvane.other", std::int64_t{7});
    first.set("Tidvane.history", std::vector<std::string>{"limpeza 1", "limpeza 2"});
    // Each save also reads back what the other one saved.
    EXPECT_EQ(first.integerValue("Tidvane.other"), 7);
    second.set("Tidvane.flag", true);
    EXPECT_EQ(second.stringArray("Tidvane.history"), (std::vector<std::string>{"limpeza 1", "limpeza 2"}));

    JsonFileUserDefaults reloaded(file());
    EXPECT_EQ(reloaded.stringArray("Tidvane.history"), (std::vector<std::string>{"limpeza 1", "limpeza 2"}));
    EXPECT_EQ(reloaded.integerValue("Tidvane.other"), 7);
    EXPECT_EQ(reloaded.boolValue("Tidvane.flag"), true);

    // A removal is a change too: it reaches the file, whoever saves next.
    first.remove("Tidvane.other");
    // The second store set Tidvane.other to 7 itself and may still remember it. Its save must
    // carry only its own new change, or the removed key would come back.
    second.set("Tidvane.flag", false);
    EXPECT_FALSE(JsonFileUserDefaults(file()).value("Tidvane.other"));
    EXPECT_FALSE(second.value("Tidvane.other"));
}

TEST_F(JsonDefaults, InstancesSavingAtOnceLoseNothing) {
    // One store per thread, as two app instances would have, saving at once.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([this, t] {
            // A lock kept inside one store object could not order these saves, so reading, merging
            // and writing the file must not interleave between instances.
            JsonFileUserDefaults store(file());
            for (int i = 0; i < 25; ++i) {
                store.set("Tidvane.k" + std::to_string(t * 100 + i), std::int64_t{i});
            }
        });
    }
    for (auto& writer : writers) writer.join();
    JsonFileUserDefaults reloaded(file());
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(reloaded.integerValue("Tidvane.k" + std::to_string(t * 100 + i)), i) << t << " " << i;
    }
}

TEST_F(JsonDefaults, AFailedSaveIsToldOnceAndItsChangesKept) {
    // Unreadable and unwritable: a folder where the file goes.
    const std::string path = dir.makeDir("settings/defaults.json");
    JsonFileUserDefaults store(path);
    std::vector<std::string> told;
    // The load failed in the constructor, before a handler could be set, so registering one has to
    // deliver that issue immediately.
    store.setIssueHandler([&](const std::string& issue) { told.push_back(issue); });
    ASSERT_EQ(told.size(), 1u) << "the problem met while loading is told at once";
    EXPECT_EQ(told[0].rfind("As preferências não puderam ser lidas em " + path + ": ", 0), 0u) << told[0];

    store.set("Tidvane.history", std::vector<std::string>{"limpeza 1"});
    store.set("Tidvane.other", true);
    store.set("Tidvane.history", std::vector<std::string>{"limpeza 1", "limpeza 2"});
    // One message from loading plus one from the first failed save. The two later failures stay
    // silent, although saveIssue still reports the problem.
    ASSERT_EQ(told.size(), 2u) << "every failed save after the first is not told again";
    EXPECT_TRUE(told[1].ends_with(" As mudanças não foram gravadas.")) << told[1];
    EXPECT_EQ(store.saveIssue(), told[1]);

    // Once the file can be written, nothing of the history was dropped.
    ASSERT_EQ(::rmdir(path.c_str()), 0);
    // This save has to carry the earlier unsaved changes along with its own key.
    store.set("Tidvane.last", std::int64_t{3});
    EXPECT_FALSE(store.saveIssue());
    JsonFileUserDefaults reloaded(path);
    EXPECT_EQ(reloaded.stringArray("Tidvane.history"), (std::vector<std::string>{"limpeza 1", "limpeza 2"}));
    EXPECT_EQ(reloaded.boolValue("Tidvane.other"), true);
    EXPECT_EQ(reloaded.integerValue("Tidvane.last"), 3);
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(JsonDefaults, ASettingsFileLeftToRootIsReportedToTheUser) {
    // One `sudo` run left the file to root; the app runs as an ordinary user.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir.makeDir("Tidvane");
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const std::string path =
        dir.writeFile("Tidvane/defaults.json", R"({"Tidvane.a": {"type": "bool", "value": true}})");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave a file to root";
    // Giving up root cannot be undone, so it happens in a child process and the test process keeps
    // its rights.
    const int outcome = test::runInChild([&] {
        // The group goes first, since a process that has given up its root user id may no longer
        // change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 90;
        JsonFileUserDefaults store(path);
        int told = 0;
        store.setIssueHandler([&](const std::string&) { ++told; });
        store.set("Tidvane.b", true);
        store.set("Tidvane.c", true);
        // Two messages are expected, one for loading and one for the first failed save. A wrong
        // count shows in the exit code, for example 13 when the second failed save is told as
        // well.
        if (told != 2) return 10 + told;
        if (store.boolValue("Tidvane.b") != true) return 3;  // kept in memory meanwhile
        return 0;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(readFile(path), R"({"Tidvane.a": {"type": "bool", "value": true}})");
}

TEST(UserDefaultsTypedReads, ConvertNumbersAndRefuseOtherTypes) {
    InMemoryUserDefaults store;
    store.set("int", std::int64_t{7});
    store.set("double", 2.9);
    store.set("huge", 1e300);
    store.set("text", std::string("7"));
    EXPECT_EQ(store.integerValue("int"), 7);
    EXPECT_EQ(store.doubleValue("int"), 7.0);
    // The fraction is cut off, not rounded: 2.9 gives 2. By contrast 1e300 is far beyond the
    // 64-bit range of about 9.2e18 and gives no value, as such a cast would be undefined.
    EXPECT_EQ(store.integerValue("double"), 2);
    EXPECT_FALSE(store.integerValue("huge"));
    // Text is not parsed, even when it spells a number, and a number does not count as a bool or a
    // date.
    EXPECT_FALSE(store.integerValue("text"));
    EXPECT_FALSE(store.boolValue("int"));
    EXPECT_FALSE(store.stringArray("text"));
    EXPECT_FALSE(store.dateValue("double"));
    EXPECT_FALSE(store.data("missing"));
    store.remove("int");
    EXPECT_FALSE(store.value("int"));
}

TEST(UserDefaultsStandard, UsesTheConfigFileUnlessReplaced) {
    test::TempDir dir;
    // Must be set before the standard store is created, because the default path is worked out
    // from this variable.
    test::ScopedEnv env("XDG_CONFIG_HOME", dir.path());
    EXPECT_EQ(JsonFileUserDefaults::defaultFilePath(), dir / "Tidvane/defaults.json");

    UserDefaults::setStandard(nullptr);  // forget any store an earlier test made
    auto standard = UserDefaults::standard();
    ASSERT_NE(dynamic_cast<JsonFileUserDefaults*>(standard.get()), nullptr);
    // Repeated calls hand out the same object, so its users share one store.
    EXPECT_EQ(UserDefaults::standard(), standard);
    standard->set("Tidvane.x", true);
    EXPECT_EQ(JsonFileUserDefaults(dir / "Tidvane/defaults.json").boolValue("Tidvane.x"), true);

    auto memory = std::make_shared<InMemoryUserDefaults>();
    UserDefaults::setStandard(memory);
    EXPECT_EQ(UserDefaults::standard(), memory);
    // Clears the shared store again, so that later tests do not inherit the in-memory one.
    UserDefaults::setStandard(nullptr);
}

}  // namespace
}  // namespace tidvane::platform
