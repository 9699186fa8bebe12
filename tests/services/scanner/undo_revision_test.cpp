// A model's detached revision leaves for the Trash as its snapshot and the
// blobs only it used, each under a hash. History names it as the review
// showed it, and Undo brings it back as that one revision, named so.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <filesystem>
#include <fstream>

#include "services/scanner/reviewed_cleanup_fixture.h"
#include "support/model_store_fixtures.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRevision = "Hugging Face · acme/tiny-llm · revisão ccccccc destacada";
constexpr const char* kRestored = "Restaurado para a pasta original.";
constexpr const char* kBlocked = "O destino já existe ou contém um link. Nada foi sobrescrito.";

class UndoRevisionTest : public test::ReviewedCleanupTest {
protected:
    // A model whose main revision A keeps blob 1, and whose detached revision
    // C alone links blobs 3 and 4: C is offered with them, as the review
    // shows it, beside a plain cache file.
    void SetUp() override {
        for (char blob : {'1', '3', '4'}) test::hubBlob(repository, test::digestOf(blob), 4096);
        test::hubRef(repository, "main", test::digestOf('a', 40));
        test::hubLink(repository, test::digestOf('a', 40), "config.json", test::digestOf('1'));
        test::hubLink(repository, test::digestOf('c', 40), "config.json", test::digestOf('3'));
        test::hubLink(repository, test::digestOf('c', 40), "onnx/model.onnx", test::digestOf('4'));
        auto revision = finding(snapshot);
        revision.title = kRevision;
        std::vector<CompanionPath> blobs;
        for (char blob : {'3', '4'}) {
            const std::string path = repository + "/blobs/" + test::digestOf(blob);
            blobs.push_back({path, FileIdentity::read(path)});
        }
        // A walk of the whole home saw no link from elsewhere reaching them.
        revision.removal = RemovalMethod::files(std::move(blobs), std::vector<std::string>{});
        findings = {revision, finding(homeFile("Caches/app/cache.bin", "cached"))};
        service = makeService();
        QCoro::waitFor(service->performReviewedCleanup(filesRequest(findings), {findings[0].url, findings[1].url},
                                                       RemovalMode::trash));
    }

    const std::string repository = home(".cache/huggingface/hub/models--acme--tiny-llm");
    const std::string snapshot = repository + "/snapshots/" + test::digestOf('c', 40);
    std::vector<StorageFinding> findings;
    std::unique_ptr<DiskScannerService> service;
};

TEST_F(UndoRevisionTest, HistoryAndUndoNameTheRevisionAndUndoBringsItBackWhole) {
    ASSERT_FALSE(service->cleanupActivities().empty());
    const auto& cleanup = service->cleanupActivities().front();
    ASSERT_EQ(cleanup.rows.size(), 2U);
    EXPECT_EQ(cleanup.rows[0].title, kRevision);
    EXPECT_EQ(cleanup.rows[0].message, test::kTrashed);
    ASSERT_FALSE(fs::exists(fs::symlink_status(snapshot)));

    QCoro::waitFor(service->undoLastCleanup());
    const auto& undo = service->cleanupActivities().front();
    ASSERT_EQ(undo.rows.size(), 2U);
    EXPECT_EQ(undo.rows[0].title, kRevision);
    EXPECT_TRUE(undo.rows[0].success) << undo.rows[0].message;
    EXPECT_EQ(undo.rows[0].message, kRestored);
    EXPECT_EQ(undo.rows[1].title, "~/Caches/app/cache.bin");
    EXPECT_EQ(service->lastStatusMessage(),
              "2 itens restaurados; 0 restaurações não confirmadas. Consulte o Histórico.");
    // The revision's links reach its blobs again.
    for (const char* file : {"config.json", "onnx/model.onnx"}) {
        std::ifstream in(snapshot + "/" + file);
        EXPECT_TRUE(in.good()) << file;
    }
    EXPECT_TRUE(service->lastTrashReceipts().empty());
    EXPECT_TRUE(service->cleanupActivities()[1].restoredAt.has_value());
}

// The revision was downloaded again meanwhile: its row says it stayed, and
// the cleanup is still restorable for that one thing, not for its pieces.
TEST_F(UndoRevisionTest, ARevisionThatCannotGoBackIsOneRowThatStayed) {
    test::hubLink(repository, test::digestOf('c', 40), "config.json", test::digestOf('1'));

    QCoro::waitFor(service->undoLastCleanup());
    const auto& undo = service->cleanupActivities().front();
    ASSERT_EQ(undo.rows.size(), 2U);
    EXPECT_EQ(undo.rows[0].title, kRevision);
    EXPECT_FALSE(undo.rows[0].success);
    EXPECT_EQ(undo.rows[0].message, kBlocked);
    EXPECT_EQ(service->lastStatusMessage(),
              std::string("1 item restaurado; 1 restauração não confirmada. Consulte o Histórico. Não "
                          "restaurados: ") +
                  kRevision + " (" + kBlocked + "). A limpeza continua restaurável para o item que resta.");
    ASSERT_EQ(service->lastTrashReceipts().size(), 1U);
    EXPECT_EQ(service->lastTrashReceipts()[0].originalURL, snapshot);
}

}  // namespace
}  // namespace tidvane
