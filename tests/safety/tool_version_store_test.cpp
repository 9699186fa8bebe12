/*
 * Checks which installed versions of three command-line tools may be removed, using real folders
 * and symlinks in a test home. Each test lays out version folders, points the tool's current link
 * at one of them, then questions one store directly or asks the static blocker, which weighs a
 * path against the stores and returns a refusal text or nothing. A version may go only when the
 * current link resolves to an entry of the same store and the version is older than that entry.
 * Answers follow the links as they are on disk, so the link has to be in place before the
 * question.
 */
#include "safety/tool_version_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "safety_test_home.h"

namespace tidvane {
namespace {

// The same sentence serves a current, a newer and an unverifiable version, so a match shows which
// store refused but not which of its rules did.
constexpr const char* kClaudeText = "Versão atual, recente ou não verificável de Claude CLI; preservada.";
constexpr const char* kCursorText = "Versão atual, recente ou não verificável de Cursor Agent; preservada.";
constexpr const char* kCodexText = "Versão atual, recente ou não verificável de Codex CLI; preservada.";

class ToolVersionStoreTest : public test::SafetyHomeTest {
protected:
    // The target is not checked, which lets a test make a dangling link on purpose. An existing
    // link is not replaced: symlink fails on it, so unlink comes first. A failed assertion ends
    // this helper, not the test that called it.
    void link(const std::string& target, const std::string& relativeLink) {
        makeHomeDir(platform::parentPath(relativeLink));
        ASSERT_EQ(::symlink(target.c_str(), home(relativeLink).c_str()), 0);
    }

    // The index follows the order of stores(): 0 Codex, 1 Cursor, 2 Claude.
    ToolVersionStore store(std::size_t index) const { return ToolVersionStore::stores(home()).at(index); }
};

TEST_F(ToolVersionStoreTest, KnownStoresLieBelowTheGivenHome) {
    const auto stores = ToolVersionStore::stores("/Users/u");
    ASSERT_EQ(stores.size(), 3u);
    EXPECT_EQ(stores[0], (ToolVersionStore{"/Users/u/.codex/packages/standalone/releases",
                                           "/Users/u/.codex/packages/standalone/current", "Codex CLI"}));
    EXPECT_EQ(stores[1], (ToolVersionStore{"/Users/u/.local/share/cursor-agent/versions",
                                           "/Users/u/.local/bin/cursor-agent", "Cursor Agent"}));
    EXPECT_EQ(stores[2], (ToolVersionStore{"/Users/u/.local/share/claude/versions",
                                           "/Users/u/.local/bin/claude", "Claude CLI"}));
}

TEST_F(ToolVersionStoreTest, OnlyOlderNumberedVersionsMayGo) {
    for (const char* version : {"1.0.3", "1.0.9", "1.0.10", "latest", "beta-1.0.2"}) {
        makeHomeDir(std::string(".local/share/claude/versions/") + version);
    }
    writeHomeFile(".local/share/claude/versions/1.0.3/bin/claude");
    link(home(".local/share/claude/versions/1.0.9"), ".local/bin/claude");
    // The name 0.9.0 is older than the current 1.0.9, so only its being a link can keep it.
    link(home(".local/share/claude/versions/1.0.3"), ".local/share/claude/versions/0.9.0");
    ASSERT_EQ(store(2).currentEntry(), home(".local/share/claude/versions/1.0.9"));

    struct Case {
        std::string relative;
        std::optional<std::string> blocker;
    };
    // As text, 1.0.10 would sort before 1.0.9 and wrongly count as old. The last row shares its
    // leading characters with the Claude folder, so paths must be compared by whole components.
    const Case cases[] = {
        {".local/share/claude/versions/1.0.3", std::nullopt},
        {".local/share/claude/versions/1.0.9", kClaudeText},   // the current one
        {".local/share/claude/versions/1.0.10", kClaudeText},  // newer under the numeric order
        {".local/share/claude/versions/latest", kClaudeText},
        {".local/share/claude/versions/beta-1.0.2", kClaudeText},
        {".local/share/claude/versions/0.9.0", kClaudeText},             // a link, not a version folder
        {".local/share/claude/versions/1.0.3/bin/claude", kClaudeText},  // inside an old entry
        {".local/share/claude/versions", kClaudeText},
        {".local/share/claude", kClaudeText},
        {".local", kCursorText},  // above two roots: the first store in order answers
        {".codex", kCodexText},
        {"Downloads/x", std::nullopt},
        {".local/share/claude-other", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolVersionStore::blocker(home(c.relative)), c.blocker) << c.relative;
}

// A version name begins with any character of the Unicode numeric property,
// as the catalogs that list these stores count it (fullwidth digits here).
TEST_F(ToolVersionStoreTest, VersionNamesMayBeginWithAnyUnicodeDigit) {
    // The two names are 1.0.0 and 2.0.0 with a fullwidth first digit; the link below makes the
    // second one current.
    makeHomeDir(".local/share/claude/versions/\uFF11.0.0");
    makeHomeDir(".local/share/claude/versions/\uFF12.0.0");
    link(home(".local/share/claude/versions/\uFF12.0.0"), ".local/bin/claude");
    EXPECT_TRUE(store(2).isOldEntry(home(".local/share/claude/versions/\uFF11.0.0")));
    EXPECT_FALSE(store(2).isOldEntry(home(".local/share/claude/versions/\uFF12.0.0")));
}

TEST_F(ToolVersionStoreTest, ALinkPointingDeepInsideAVersionNamesThatVersion) {
    makeHomeDir(".codex/packages/standalone/releases/0.20.1/bin");
    writeHomeFile(".codex/packages/standalone/releases/0.20.1/bin/codex");
    makeHomeDir(".codex/packages/standalone/releases/0.19.0");
    link(home(".codex/packages/standalone/releases/0.20.1/bin/codex"), ".codex/packages/standalone/current");
    // The link's target lies two levels below the version folder, so the answer has to climb back
    // to the direct child of releases.
    EXPECT_EQ(store(0).currentEntry(), home(".codex/packages/standalone/releases/0.20.1"));
    EXPECT_TRUE(store(0).isOldEntry(home(".codex/packages/standalone/releases/0.19.0")));
}

TEST_F(ToolVersionStoreTest, WithoutAUsableCurrentLinkEveryPathOfTheStoreStays) {
    makeHomeDir(".local/share/cursor-agent/versions/1.0.0");
    makeHomeDir(".local/share/cursor-agent/versions/2.0.0");
    makeHomeDir("elsewhere/3.0.0");
    const std::string old = home(".local/share/cursor-agent/versions/1.0.0");

    EXPECT_EQ(ToolVersionStore::blocker(old), kCursorText) << "missing link";

    // Version 9.9.9 is never created: the link exists but resolves to nothing.
    link(home(".local/share/cursor-agent/versions/9.9.9"), ".local/bin/cursor-agent");
    EXPECT_FALSE(store(1).currentEntry().has_value());
    EXPECT_EQ(ToolVersionStore::blocker(old), kCursorText) << "dangling link";

    ASSERT_EQ(::unlink(home(".local/bin/cursor-agent").c_str()), 0);
    // This target exists and has a version's name, so only its place outside the store
    // disqualifies it.
    link(home("elsewhere/3.0.0"), ".local/bin/cursor-agent");
    EXPECT_EQ(ToolVersionStore::blocker(old), kCursorText) << "link outside the store";

    ASSERT_EQ(::unlink(home(".local/bin/cursor-agent").c_str()), 0);
    link(home(".local/share/cursor-agent/versions/2.0.0"), ".local/bin/cursor-agent");
    EXPECT_EQ(ToolVersionStore::blocker(old), std::nullopt) << "usable link";
}

}  // namespace
}  // namespace tidvane
