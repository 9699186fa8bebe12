// A Hugging Face revision offered by a deep analysis and removed after the
// review: the checks right before each blob goes read again the links the
// analysis noted outside the hub and those now beside them, so a copy of
// the model made with links in between keeps its file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoroTask>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "analysis/intelligent_storage_scanner.h"
#include "analysis/model_store_catalog.h"
#include "services/scanner/reviewed_cleanup_fixture.h"
#include "support/model_store_fixtures.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;
using test::digestOf;
using test::kDeleted;

class HubRevisionCleanupTest : public test::ReviewedCleanupTest {
protected:
    HubRevisionCleanupTest() {
        for (const char* variable : {"HF_HOME", "HF_HUB_CACHE", "HF_DATASETS_CACHE", "OLLAMA_MODELS"})
            env_.unset(variable);
    }

    // Revision C as a deep analysis of the home offers it.
    StorageFinding offeredRevisionC() {
        AnalysisHooks hooks;
        hooks.home = home();
        hooks.catalogs = {{std::nullopt, scanModelStores}};
        hooks.captureUsage = [](const ScanControl&) { return FileUsageSnapshot{}; };
        ScanControl control;
        const StorageReport report =
            IntelligentStorageScanner::scan(ScanDepth::deep, {}, ReadInventory::create(), control, {}, hooks);
        const StorageFinding* found = report.findingAt(repository_ + "/snapshots/" + digestOf('c', 40));
        if (!found) {
            ADD_FAILURE() << "revision C not in the report";
            return {};
        }
        return *found;
    }

    std::string blob(char sha) const { return repository_ + "/blobs/" + digestOf(sha); }

    test::ScopedEnv env_;
    const std::string repository_ = home(".cache/huggingface/hub/models--acme--tiny-llm");
};

// The user's copy of the model links the kept revision's config when the
// analysis runs (a link it notes); C is offered with blob 4, its own, and
// blob 3, which detached B shares. A link to blob 4 made beside it between
// the review and the confirmation keeps blob 4, and the row says so. (A
// hard link made then changes the blob, which the recent-change check
// keeps.)
TEST_F(HubRevisionCleanupTest, ALinkMadeIntoABlobAfterTheReviewKeepsIt) {
    struct Case {
        const char* situation;
        std::function<void()> meanwhile;
        std::optional<std::string> stays;  // why blob 4 stays; nothing: it goes
    };
    const std::string copy = home("models/tiny-llm-v1");
    const std::string outside = ", fora do cache do Hugging Face, aponta para este arquivo.";
    for (const auto& [situation, meanwhile, stays] : std::vector<Case>{
             {"nothing changed", [] {}, std::nullopt},
             {"a link beside the noted one",
              [&] { fs::create_symlink(blob('4'), copy + "/model.onnx"); },
              "O link " + copy + "/model.onnx" + outside},
         }) {
        SCOPED_TRACE(situation);
        fs::remove_all(home(".cache"));
        fs::remove_all(home("models"));
        test::hubModelWithDetachedRevisions(repository_,
                                            {{'1', 4096}, {'2', 4096}, {'3', 4096}, {'4', 65536}, {'5', 4096}});
        fs::create_directories(copy);
        fs::create_symlink("../../.cache/huggingface/hub/models--acme--tiny-llm/blobs/" + digestOf('1'),
                           copy + "/config.json");
        const auto hoursAgo = platform::now() - std::chrono::hours(3);
        for (const auto& entry : fs::recursive_directory_iterator(home(".cache")))
            test::setModified(entry.path().string(), hoursAgo);

        const StorageFinding revision = offeredRevisionC();
        ASSERT_EQ(revision.disposition, StorageDisposition::review) << revision.reason;
        std::vector<std::string> companions;
        for (const auto& companion : revision.removal.companions()) companions.push_back(companion.path);
        ASSERT_EQ(companions, (std::vector<std::string>{blob('3'), blob('4')}));
        EXPECT_EQ(revision.removal.outsideLinks(), std::vector<std::string>{copy + "/config.json"});

        meanwhile();
        context.defaults = std::make_shared<platform::InMemoryUserDefaults>();
        auto service = makeService();
        const CleanupOutcome outcome = QCoro::waitFor(
            service->performReviewedCleanup(filesRequest({revision}), {revision.url}, RemovalMode::permanent));

        ASSERT_EQ(outcome.rows.size(), 1U);
        EXPECT_TRUE(outcome.rows[0].success);
        EXPECT_EQ(outcome.rows[0].message,
                  stays ? std::string(kDeleted) + " 1 arquivo ficou: " + *stays + " " + blob('4')
                        : std::string(kDeleted));
        EXPECT_FALSE(fs::exists(fs::symlink_status(revision.url)));
        EXPECT_EQ(fs::exists(blob('4')), stays.has_value());
        EXPECT_TRUE(fs::exists(blob('3'))) << "B still links it";
        EXPECT_TRUE(fs::exists(copy + "/config.json")) << "the copy's config still reaches its blob";
    }
}

}  // namespace
}  // namespace tidvane
