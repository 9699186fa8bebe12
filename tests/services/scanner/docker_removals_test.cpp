// The Docker part of a reviewed cleanup, over the fake engine: one row per
// selected image and one for the build cache, each saying what the engine
// confirmed, and a prune that never reaches beyond what the user reviewed.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QSignalSpy>

#include "services/support/service_fixture.h"
#include "support/docker_engine_fixture.h"

namespace tidvane {
namespace {

using test::engineID;
using test::imageA;
using test::imageB;

constexpr const char* kImageRemoved = "Imagem removida pelo Docker. Pode exigir novo download ou build.";
constexpr const char* kRequestFailed =
    "Docker não confirmou a operação. Atualize a análise; uma falha ou tempo limite não confirma remoção nem "
    "ausência de dados.";
constexpr const char* kEngineChanged = "O destino Docker mudou desde a revisão. Analise novamente.";
constexpr const char* kNothingEligible = "Nenhum cache antigo sem uso permaneceu elegível; nada foi apagado.";
constexpr const char* kPruned =
    "Docker informou 1,5 MB recuperados internamente. O espaço livre do computador pode variar de forma diferente.";
constexpr const char* kTitleA = "Imagem Docker · web:1, web:2";
// An untagged image is named by "sha256:" and its first 17 hex digits.
constexpr const char* kTitleB = "Imagem Docker · sha256:bbbbbbbbbbbbbbbbb";
constexpr const char* kCacheTitle = "Cache de builds do Docker";

class DockerRemovalsTest : public test::DockerEngineTest, public test::ServiceFixture {
protected:
    CleanupRequest imagesRequest() const {
        return {.title = "Imagens Docker", .target = CleanupRequest::Images{reviewedInventory()}};
    }
    CleanupRequest cacheRequest(std::set<std::string> reviewedCaches) const {
        return {.title = "Cache de builds Docker",
                .target = CleanupRequest::BuildCache{reviewedInventory(), std::move(reviewedCaches)}};
    }

    // Every value cleanupProgress took during a run, in order.
    std::vector<std::string> progressOf(DiskScannerService& service, const std::function<void()>& run) {
        std::vector<std::string> lines;
        const auto connection = QObject::connect(&service, &DiskScannerService::cleanupProgressChanged,
                                                 [&] { lines.push_back(service.cleanupProgress()); });
        run();
        QObject::disconnect(connection);
        return lines;
    }

    std::vector<std::string> deletes() const {
        std::vector<std::string> lines;
        for (const auto& line : requestLines()) {
            if (line.starts_with("DELETE") || line.starts_with("POST")) lines.push_back(line);
        }
        return lines;
    }
};

// Images go one after the other, each checked again on its own; a refused
// image never stops the next, and the rows follow the inventory's order.
TEST_F(DockerRemovalsTest, EachSelectedImageEndsInOneRowWithWhatTheEngineConfirmed) {
    scriptHealthyEngine();
    // imageB was removed elsewhere since the review: the engine answers 404.
    auto service = makeService();
    CleanupOutcome outcome;
    const auto progress = progressOf(*service, [&] {
        outcome = QCoro::waitFor(
            service->performReviewedCleanup(imagesRequest(), {imageB, imageA, "sha256:unknown"}, RemovalMode::permanent));
    });

    EXPECT_EQ(outcome.rows, (std::vector<CleanupResultRow>{
                                // What only this image held: 5000 bytes less 700 shared.
                                {.id = imageA,
                                 .title = kTitleA,
                                 .success = true,
                                 .message = kImageRemoved,
                                 .freedBytes = 4300},
                                {.id = imageB, .title = kTitleB, .success = false, .message = kRequestFailed},
                            }));
    EXPECT_EQ(progress, (std::vector<std::string>{"Verificando containers e imagem 1 de 2",
                                                  "Verificando containers e imagem 2 de 2", ""}));
    EXPECT_EQ(deletes(), (std::vector<std::string>{"DELETE /images/" + imageA + "?force=false&noprune=true"}));

    ASSERT_EQ(service->cleanupActivities().size(), 1U);
    const CleanupActivity& activity = service->cleanupActivities()[0];
    EXPECT_EQ(activity.title, "Imagens Docker");
    EXPECT_EQ(activity.destination, "Remoção permanente pelo Docker");
    EXPECT_EQ(activity.rows, outcome.rows);
    EXPECT_TRUE(service->lastTrashReceipts().empty());
    EXPECT_FALSE(service->restorableActivityID());
    EXPECT_EQ(service->lastStatusMessage(),
              "1 operação confirmada (4 KB liberados); 1 item preservado ou não confirmado.");
    EXPECT_FALSE(service->isCleaningJunk());
}

// Whatever the engine answers, a row is a success only when the client
// confirmed the removal; the loop goes on through every image.
TEST_F(DockerRemovalsTest, AnEngineThatChangedOrFailsConfirmsNothing) {
    struct Case {
        const char* situation;
        std::function<void(test::FakeDockerEngine&)> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"another engine answers at the socket",
         [](test::FakeDockerEngine& engine) {
             engine.answer("GET", "/info", {.body = R"({"ID":"ENGINE-2:RESET"})"});
         },
         kEngineChanged},
        {"the engine hangs up", [](test::FakeDockerEngine& engine) { engine.answer("GET", "/info", {.hangUp = true}); },
         kRequestFailed},
        {"the engine is gone", [](test::FakeDockerEngine& engine) { engine.stopListening(); }, kRequestFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        startEngine();
        scriptHealthyEngine();
        c.arrange(*engine_);
        auto service = makeService();

        const CleanupOutcome outcome = QCoro::waitFor(
            service->performReviewedCleanup(imagesRequest(), {imageA, imageB}, RemovalMode::permanent));

        EXPECT_EQ(outcome.rows, (std::vector<CleanupResultRow>{
                                    {.id = imageA, .title = kTitleA, .success = false, .message = c.message},
                                    {.id = imageB, .title = kTitleB, .success = false, .message = c.message},
                                }));
        EXPECT_TRUE(deletes().empty());
    }
}

// The prune is limited to the caches the review showed as old: a cache that
// grew old only afterwards is never added, and the engine is asked to prune
// only what it still reports as old and unused.
TEST_F(DockerRemovalsTest, TheBuildCachePruneReachesOnlyTheReviewedCaches) {
    struct Case {
        const char* situation;
        CleanupRequest request;
        std::set<std::string> selection;
        std::vector<std::string> pruned;  // one prune request per record, in this order
        std::vector<CleanupResultRow> rows;
    };
    auto recommended = [&](std::set<std::string> cacheIDs) {
        CleanupRequest request{.title = "Limpeza recomendada", .target = CleanupRequest::Files{}};
        request.docker = DockerRecommendation{.inventory = reviewedInventory(), .cacheIDs = std::move(cacheIDs)};
        return request;
    };
    // Each pruned record freed its size as the review listed it.
    const auto pruned = [](const std::string& id) {
        return CleanupResultRow{.id = "build-cache:" + id,
                                .title = std::string(kCacheTitle) + " · " + id,
                                .success = true,
                                .message = kPruned,
                                .freedBytes = id == "old-1" ? 300 : 200};
    };
    const CleanupResultRow nothing{
        .id = "build-cache", .title = kCacheTitle, .success = true, .message = kNothingEligible};
    const Case cases[] = {
        {"a build-cache review of one old cache", cacheRequest({"old-1"}), {"build-cache"}, {"old-1"},
         {pruned("old-1")}},
        {"a build-cache review of both old caches",
         cacheRequest({"old-1", "old-2"}),
         {"build-cache"},
         {"old-1", "old-2"},
         {pruned("old-1"), pruned("old-2")}},
        {"a build-cache review that showed no old cache", cacheRequest({}), {"build-cache"}, {}, {nothing}},
        {"a build-cache review naming a cache in use", cacheRequest({"busy"}), {"build-cache"}, {}, {nothing}},
        {"the recommendation of a files review", recommended({"old-2"}), {"build-cache"}, {"old-2"},
         {pruned("old-2")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        startEngine();
        scriptHealthyEngine();
        auto service = makeService();
        CleanupOutcome outcome;
        const auto progress = progressOf(*service, [&] {
            outcome = QCoro::waitFor(service->performReviewedCleanup(c.request, c.selection, RemovalMode::permanent));
        });

        EXPECT_EQ(outcome.rows, c.rows);
        std::vector<std::string> expectedProgress{"Conferindo novamente o uso do cache no Docker local...", ""};
        // A files review first checks what is in use, for its files.
        if (std::holds_alternative<CleanupRequest::Files>(c.request.target)) {
            expectedProgress.insert(expectedProgress.begin(), "Conferindo o que está em uso…");
        }
        EXPECT_EQ(progress, expectedProgress);
        const auto sent = deletes();
        ASSERT_EQ(sent.size(), c.pruned.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            for (const char* id : {"old-1", "old-2", "busy"}) {
                EXPECT_EQ(sent[i].find(std::string("%22%5E") + id + "%24%22") != std::string::npos, id == c.pruned[i])
                    << id;
            }
        }
    }
}

// The Docker part of a files review runs after its files, as the user
// selected it: recommended images in their order, then the build cache.
TEST_F(DockerRemovalsTest, AFilesReviewRemovesItsSelectedDockerObjectsAfterItsFiles) {
    struct Case {
        const char* situation;
        std::vector<DockerImageCandidate> recommended;
        std::set<std::string> selection;
        std::vector<std::string> rowIDs;
    };
    const auto both = reviewedInventory().images;  // imageA, then imageB
    const std::vector<DockerImageCandidate> onlyB{both[1]};
    const Case cases[] = {
        {"the build cache only", onlyB, {"build-cache"}, {"build-cache:old-1", "build-cache:old-2"}},
        {"both images and the build cache",
         both,
         {imageB, "build-cache", imageA},
         {imageA, imageB, "build-cache:old-1", "build-cache:old-2"}},
        {"an image the recommendation does not hold", onlyB, {imageA}, {}},
        {"nothing of Docker", both, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        startEngine();
        scriptHealthyEngine();
        CleanupRequest request{.title = "Limpeza recomendada", .target = CleanupRequest::Files{}};
        request.docker = DockerRecommendation{
            .inventory = reviewedInventory(), .images = c.recommended, .cacheIDs = {"old-1", "old-2"}};
        auto service = makeService();
        service->setCleanupActivities({});  // the earlier cases' records

        const CleanupOutcome outcome =
            QCoro::waitFor(service->performReviewedCleanup(request, c.selection, RemovalMode::trash));

        std::vector<std::string> ids;
        for (const auto& row : outcome.rows) ids.push_back(row.id);
        EXPECT_EQ(ids, c.rowIDs);
        ASSERT_EQ(service->cleanupActivities().size(), 1U);
        // The wording of a files review, the Docker rows counted in it; but
        // nothing went to the Trash, so the note does not send anyone there.
        EXPECT_EQ(service->cleanupActivities()[0].destination, "Destino: Lixeira");
        EXPECT_EQ(service->cleanupActivities()[0].note,
                  c.rowIDs.empty() ? "Nenhum item foi removido; nada a desfazer."
                                   : "A variação do espaço livre também depende de outros aplicativos e de blocos "
                                     "compartilhados.");
        EXPECT_FALSE(service->isCleaningJunk());
        EXPECT_EQ(service->cleanupProgress(), "");
    }
}

}  // namespace
}  // namespace tidvane
