/*
 * Checks what a StorageReport derives from its findings and issues: rows for the junk list, the
 * developer subset, the largest locations and the coverage label. Tests build findings with
 * measuredFinding(), change the fields they care about and read the report's methods. titlesOf()
 * reduces findings to their titles, so that order is compared too. Docker row names are checked
 * apart from the report.
 */
#include "model/storage_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/date.h"
#include "support/name_forms.h"

namespace tidvane {
namespace {

using test::kComposed;
using test::kDecomposed;

// The defaults let a row give just a path and a size. An empty title stands for the path, so a
// title is written only where two findings at one path, or at canonically equal ones, need telling
// apart.
struct Measured {
    std::string path;
    std::int64_t bytes;
    bool complete = true;
    bool shared = false;
    std::string title = {};
};

StorageFinding measuredFinding(const Measured& m) {
    StorageFinding f;
    f.url = m.path;
    f.title = m.title.empty() ? m.path : m.title;
    // A category and a selectable disposition are set here, so a test has to change them to see
    // the other outcomes.
    f.category = JunkCategory::userCaches;
    f.measurement.allocatedBytes = m.bytes;
    f.measurement.complete = m.complete;
    f.sharedBlocks = m.shared;
    f.disposition = StorageDisposition::candidate;
    return f;
}

std::vector<std::string> titlesOf(const std::vector<StorageFinding>& findings) {
    std::vector<std::string> titles;
    for (const auto& f : findings) titles.push_back(f.title);
    return titles;
}

TEST(StorageReport, StartsEmpty) {
    const StorageReport report;

    EXPECT_TRUE(report.findings.empty());
    EXPECT_TRUE(report.locationChecks.empty());
    EXPECT_TRUE(report.issues.empty());
    EXPECT_TRUE(report.developmentResources.empty());
    EXPECT_EQ(report.simulatorNote, "Runtimes ainda não consultados.");
    EXPECT_EQ(report.dockerNote, "Docker ainda não consultado.");
    EXPECT_FALSE(report.dockerInventory);
    EXPECT_EQ(report.freeBytes, 0);
    EXPECT_LT(std::chrono::abs(report.scannedAt - platform::now()), std::chrono::minutes(1)) << "made now";

    EXPECT_TRUE(report.junkItems().empty());
    EXPECT_TRUE(report.developerJunk("/home/u").empty());
    EXPECT_TRUE(report.largestLocations().empty());
    EXPECT_EQ(report.coverageLabel(), "Locais conhecidos analisados");
}

TEST(StorageReport, JunkItemsOnePerCategorizedFinding) {
    StorageReport report;
    StorageFinding held = measuredFinding({"/home/u/Library/Caches/Held", 100});
    held.disposition = StorageDisposition::inUse;
    held.reason = "Aberto por Editor.";
    held.blockedBy = "Editor";
    StorageFinding uncategorized = measuredFinding({"/home/u/Projects", 50});
    uncategorized.category.reset();
    StorageFinding reviewed = measuredFinding({"/home/u/.cache/models", 70});
    reviewed.category = JunkCategory::dotCache;
    reviewed.disposition = StorageDisposition::review;
    reviewed.reason = "Pode conter modelos.";
    reviewed.sharedBlocks = true;
    reviewed.identity = FileIdentity{3, 9};
    report.findings = {held, uncategorized, reviewed};

    const auto items = report.junkItems();
    // Three findings give two rows: the one without a category is left out, so items[1] comes from
    // the third finding. The count is asserted because the indexing below depends on it.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].url, held.url);
    EXPECT_EQ(items[0].name, held.title);
    EXPECT_EQ(items[0].sizeBytes, 100);
    EXPECT_TRUE(items[0].isRunningApp);
    EXPECT_FALSE(items[0].canClean);
    // The note joins the disposition's title and the reason, here "Em uso" and "Aberto por
    // Editor."
    EXPECT_EQ(items[0].note, "Em uso: Aberto por Editor.");
    EXPECT_FALSE(items[0].isSelected);

    EXPECT_EQ(items[1].category, JunkCategory::dotCache);
    EXPECT_FALSE(items[1].isRunningApp);
    EXPECT_TRUE(items[1].canClean);
    EXPECT_TRUE(items[1].sharedBlocks);
    EXPECT_EQ(items[1].identity, (FileIdentity{3, 9}));
    EXPECT_EQ(items[1].note, "Revisar: Pode conter modelos.");
    EXPECT_FALSE(items[1].isSelected) << "rows start unselected whatever the category's default";

    // Each reading makes new rows: equal contents, new ids.
    const auto again = report.junkItems();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NE(again[0].id, items[0].id);
    // With the id copied over, any inequality left must come from another field.
    JunkItem sameId = again[0];
    sameId.id = items[0].id;
    EXPECT_EQ(sameId, items[0]);
}

TEST(StorageReport, DeveloperJunkKeepsTheGroupedFindingsInOrder) {
    StorageReport report;
    StorageFinding editors = measuredFinding({"/home/u/.vscode/Cache", 1});
    editors.category = JunkCategory::editorCaches;
    StorageFinding plain = measuredFinding({"/home/u/Library/Caches/foo", 2});
    // It has the same category as the plain one, so what sets it apart is its place under the
    // given home folder.
    StorageFinding claude = measuredFinding({"/home/u/.claude/tmp", 3});
    report.findings = {editors, plain, claude};
    EXPECT_EQ(titlesOf(report.developerJunk("/home/u")),
              (std::vector<std::string>{editors.title, claude.title}));
}

TEST(StorageReport, LargestLocations) {
    struct Case {
        std::string name;
        std::vector<Measured> findings;
        std::vector<std::string> expected;  // titles, in order
    };
    // An incomplete outer folder is dropped only when something inside has a complete, nonzero
    // measurement; otherwise it stays and hides what it contains, as 9000 does an incomplete
    // 5'000'000. Among complete findings the outer one wins whatever the sizes: a folder with 10
    // beats a path inside it with 20. Being inside goes by whole path components, so /h/LibraryOld
    // is not in /h/Library. Where one path is found twice the first stays, though it has 10 and
    // the second 20. Findings with shared blocks take no part.
    const std::vector<Case> cases{
        {"an incomplete folder gives way to what was measured inside it",
         {{"/h/Library", 9000, false}, {"/h/Library/Caches", 5'000'000}},
         {"/h/Library/Caches"}},
        {"an empty measurement inside does not replace it",
         {{"/h/Library", 9000, false}, {"/h/Library/Caches", 0}},
         {"/h/Library"}},
        {"an incomplete measurement inside does not replace it",
         {{"/h/Library", 9000, false}, {"/h/Library/Caches", 5'000'000, false}},
         {"/h/Library"}},
        {"a sibling with a longer name is not inside",
         {{"/h/Library", 9000, false}, {"/h/LibraryOld", 5'000'000}},
         {"/h/LibraryOld", "/h/Library"}},
        {"an incomplete root gives way to anything measured", {{"/", 1, false}, {"/h/x", 10}}, {"/h/x"}},
        {"the first of two findings at one path stays",
         {{"/h/a", 10, true, false, "first"}, {"/h/a", 20, true, false, "second"}},
         {"first"}},
        {"canonically equal paths are one path",
         {{"/h/" + kComposed, 10, true, false, "composed"},
          {"/h/" + kDecomposed, 20, true, false, "decomposed"}},
         {"composed"}},
        {"canonically equal folders hold each other's contents",
         {{"/h/" + kDecomposed, 10}, {"/h/" + kComposed + "/x", 20}},
         {"/h/" + kDecomposed}},
        {"shared blocks are never listed nor hide what is inside",
         {{"/h/clone", 900, true, true}, {"/h/clone/inner", 10}},
         {"/h/clone/inner"}},
        {"nested complete findings keep the outer one, largest first",
         {{"/h/small", 5}, {"/h/big/inner", 7}, {"/h/big", 50}},
         {"/h/big", "/h/small"}},
        {"equal sizes keep the shorter path first",
         {{"/h/longer-name", 10}, {"/h/short", 10}},
         {"/h/short", "/h/longer-name"}},
    };
    for (const auto& c : cases) {
        StorageReport report;
        for (const auto& m : c.findings) report.findings.push_back(measuredFinding(m));
        // Comparing titles in order checks the selection and the sorting at once: larger size
        // first, then the shorter path.
        EXPECT_EQ(titlesOf(report.largestLocations()), c.expected) << c.name;
    }
}

TEST(StorageReport, CoverageLabelCountsTheIssues) {
    const std::vector<std::pair<std::size_t, std::string>> cases{
        {0, "Locais conhecidos analisados"},
        {1, "Cobertura parcial · 1 aviso"},
        {12, "Cobertura parcial · 12 avisos"},
    };
    for (const auto& [count, label] : cases) {
        StorageReport report;
        // The same text is repeated, so the label counts entries and not different messages. A
        // count of 1 takes the singular.
        report.issues.assign(count, "Não foi possível verificar: /x");
        EXPECT_EQ(report.coverageLabel(), label);
    }
}

TEST(DockerStorageRow, DisplayNameTranslatesOnlyTheKnownTypes) {
    // Types are matched exactly, so "images" stays as it is, and so does "Networks", which has no
    // translation.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Images", "Imagens"},
        {"Containers", "Containers"},
        {"Local Volumes", "Volumes locais"},
        {"Build Cache", "Cache de builds"},
        {"images", "images"},
        {"Networks", "Networks"},
    };
    for (const auto& [type, name] : cases) {
        DockerStorageRow row{.type = type};
        EXPECT_EQ(row.displayName(), name);
    }
}

}  // namespace
}  // namespace tidvane
