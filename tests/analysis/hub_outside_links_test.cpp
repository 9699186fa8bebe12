// A detached Hugging Face revision's blobs are offered only when the
// analysis' own walk read the whole home: a copy of a model made with links
// into the hub's blobs/ (older clients' local_dir) may lie anywhere in it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "analysis/catalog_test.h"
#include "analysis/model_store_catalog.h"
#include "support/du_bytes.h"
#include "support/model_store_fixtures.h"

namespace tidvane {
namespace {

using test::digestOf;

const std::string kUnchecked =
    "Links de outros lugares da pasta pessoal para esta revisão não foram conferidos: só uma análise profunda "
    "que leia a pasta pessoal inteira os confere.";

class HubOutsideLinksTest : public CatalogTest {
protected:
    HubOutsideLinksTest() {
        for (const char* variable : {"HF_HOME", "HF_HUB_CACHE", "HF_DATASETS_CACHE", "OLLAMA_MODELS"})
            env_.unset(variable);
        test::hubModelWithDetachedRevisions(repository_,
                                            {{'1', 8192}, {'2', 8192}, {'3', 8192}, {'4', 65536}, {'5', 8192}});
        test::setTreeModifiedAgo(home(".cache"), std::chrono::hours(3));
    }

    // One analysis of the home with the model stores' catalog alone.
    StorageReport analysed(ScanDepth depth) {
        AnalysisHooks hooks;
        hooks.home = home();
        hooks.catalogs = {{std::nullopt, scanModelStores}};
        hooks.captureUsage = [](const ScanControl&) { return FileUsageSnapshot{}; };
        return IntelligentStorageScanner::scan(depth, {}, ReadInventory::create(), control_, {}, hooks);
    }

    // Revision C (blobs 3, shared with detached B, and 4, its own) as offered.
    const StorageFinding& revisionC(const StorageReport& report) const {
        const auto* found = report.findingAt(repository_ + "/snapshots/" + digestOf('c', 40));
        EXPECT_NE(found, nullptr);
        return *found;
    }

    std::string blob(char sha) const { return repository_ + "/blobs/" + digestOf(sha); }

    const std::string repository_ = home(".cache/huggingface/hub/models--acme--tiny-llm");
};

std::vector<std::string> pathsOf(const std::vector<CompanionPath>& companions) {
    std::vector<std::string> paths;
    for (const auto& companion : companions) paths.push_back(companion.path);
    return paths;
}

// A quick analysis reads the known caches alone, so a link elsewhere is never
// seen: no revision is offered. A deep one reads every folder, the project
// folders (measured after the others) included: the blob a link reaches
// stays and the rest of the revision is offered; without a link, all of it.
TEST_F(HubOutsideLinksTest, ABlobIsOfferedOnlyWhenTheWalkOfTheWholeHomeMetNoLinkToIt) {
    struct Case {
        const char* situation;
        ScanDepth depth;
        std::optional<std::string> link;  // home-relative; its text reaches blob 4
        std::optional<std::vector<char>> offered;  // C's blobs; nothing: C is not offered
    };
    for (const auto& [situation, depth, link, offered] : std::vector<Case>{
             {"quick, a link in ~/models", ScanDepth::quick, "models/tiny-llm-v1/model.onnx", std::nullopt},
             {"quick, no link", ScanDepth::quick, std::nullopt, std::nullopt},
             {"deep, a link in ~/models", ScanDepth::deep, "models/tiny-llm-v1/model.onnx", std::vector{'3'}},
             {"deep, a link in a project folder", ScanDepth::deep, "Projects/app/weights/model.onnx",
              std::vector{'3'}},
             {"deep, no link", ScanDepth::deep, std::nullopt, std::vector{'3', '4'}},
         }) {
        SCOPED_TRACE(situation);
        std::filesystem::remove_all(home("models"));
        std::filesystem::remove_all(home("Projects"));
        if (link) {
            std::filesystem::create_directories(std::filesystem::path(home(*link)).parent_path());
            // Relative, as the older clients wrote them, from ~/models; absolute from the project.
            const std::string target = link->starts_with("models/")
                                           ? "../../.cache/huggingface/hub/models--acme--tiny-llm/blobs/" + digestOf('4')
                                           : blob('4');
            ASSERT_EQ(::symlink(target.c_str(), home(*link).c_str()), 0);
        }

        const StorageReport report = analysed(depth);
        const StorageFinding& c = revisionC(report);
        if (!offered) {
            EXPECT_EQ(c.disposition, StorageDisposition::protected_);
            EXPECT_EQ(c.reason, kUnchecked);
            EXPECT_TRUE(c.removal.companions().empty());
            continue;
        }
        EXPECT_EQ(c.disposition, StorageDisposition::review) << c.reason;
        std::vector<std::string> blobs;
        for (char sha : *offered) blobs.push_back(blob(sha));
        EXPECT_EQ(pathsOf(c.removal.companions()), blobs);
        // The gate before each removal reads the same links again.
        EXPECT_EQ(c.removal.outsideLinks(),
                  link ? std::vector<std::string>{home(*link)} : std::vector<std::string>{});
        std::int64_t bytes = 0;
        for (const auto& path : blobs) bytes += *test::duBytes(path);
        EXPECT_GT(c.measurement.allocatedBytes, bytes) << "its snapshot and its own blobs";
        EXPECT_LT(c.measurement.allocatedBytes, bytes + 65536) << "never the blob the link reaches";
    }
}

// A deep analysis whose walk left a folder unread (its budget reached, a
// folder it cannot read) cannot tell what links there: nothing is offered.
TEST_F(HubOutsideLinksTest, ADeepWalkThatLeftAFolderUnreadOffersNoRevision) {
    for (const auto& issue : {partialReadIssue(home("models")), "Sem acesso: " + home("models/private")}) {
        SCOPED_TRACE(issue);
        test::writeTextFile(home("models/notes.txt"), "mine");
        useScriptedWorker({test::record(home(".cache"), 81920), test::record(home("models"), 4096, {issue})});
        const StorageReport report = analysed(ScanDepth::deep);
        const StorageFinding& c = revisionC(report);
        EXPECT_EQ(c.disposition, StorageDisposition::protected_);
        EXPECT_EQ(c.reason, kUnchecked);
        EXPECT_TRUE(c.removal.companions().empty());
    }
}

}  // namespace
}  // namespace tidvane
