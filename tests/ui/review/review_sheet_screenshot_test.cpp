/*
 * Renders the cleanup review sheet from hand-built requests and checks that each screen comes out
 * in a light and a dark palette. Builder functions return a request for files, Docker images or
 * build cache; render() puts it on the fixture's scanner service and then loads a small QML scene
 * that opens the sheet. States a request alone can't express, such as a search or a finished
 * outcome, are set by a callback that reaches the sheet's model through the scene root. The
 * scanner lasts for a whole test, so what one render sets on it is still there for the next.
 */
#include <gtest/gtest.h>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "model/cleanup_preferences.h"
#include "platform/user_defaults.h"
#include "services/support/service_fixture.h"
#include "ui/foundation/app_services.h"
#include "ui/review/review_sheet_model.h"
#include "ui/screenshot.h"

namespace tidvane::ui {
namespace {

// The ids double as selection keys: imagesReview() puts the same constants in its inventory and in
// initialSelection, so the two can't drift apart.
const std::string kShotImageA = "sha256:3f1c9a0e2b7d4c5a6e8f9012ab34cd56ef7890ab12cd34ef5678901234abcdef";
const std::string kShotImageB = "sha256:9a8b7c6d5e4f30211203a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5";
const std::string kShotImageC = "sha256:0011223344556677889900aabbccddeeff00112233445566778899aabbccddee";

// Every finding shares one identity and one reason, so the path is what tells them apart; keep
// paths unique within a request, since selections are sets of paths.
StorageFinding shotFinding(const std::string& path, std::int64_t bytes, StorageDisposition disposition,
                           std::optional<JunkCategory> category = JunkCategory::userCaches) {
    StorageFinding f;
    f.url = path;
    // The title is the last path component: "/home/ana/.cache/pip" gives "pip". Without a slash,
    // rfind returns npos, adding 1 wraps to 0, and the whole string is kept.
    f.title = path.substr(path.rfind('/') + 1);
    f.category = category;
    f.measurement.allocatedBytes = bytes;
    f.measurement.complete = true;
    f.disposition = disposition;
    f.identity = FileIdentity{1, 42};
    f.reason = "Não foi usado nos últimos 30 dias.";
    return f;
}

// Mixes candidate, review, in-use and unverified findings with a Docker recommendation, so one
// sheet has to show them all.
CleanupRequest fileReview() {
    std::vector<StorageFinding> findings = {
        shotFinding("/home/ana/.cache/pip", 1'240'000'000, StorageDisposition::candidate),
        shotFinding("/home/ana/.cache/thumbnails", 312'000'000, StorageDisposition::candidate),
        shotFinding("/home/ana/.cache/mozilla/firefox", 845'000'000, StorageDisposition::candidate),
        shotFinding("/home/ana/.npm/_cacache", 2'100'000'000, StorageDisposition::candidate),
        shotFinding("/home/ana/Projetos/loja/node_modules", 780'000'000, StorageDisposition::review,
                    JunkCategory::projectArtifacts),
        shotFinding("/home/ana/Projetos/site/target", 1'900'000'000, StorageDisposition::review,
                    JunkCategory::projectArtifacts),
        shotFinding("/home/ana/Downloads/ubuntu-24.04-desktop-amd64.iso", 6'100'000'000,
                    StorageDisposition::review, JunkCategory::installers),
        shotFinding("/home/ana/.local/share/Trash-clones", 420'000'000, StorageDisposition::review),
        shotFinding("/home/ana/.config/Code/CachedData", 95'000'000, StorageDisposition::inUse),
        shotFinding("/home/ana/.cache/JetBrains", 0, StorageDisposition::unverified),
    };
    // These edits address findings by position: 4 is node_modules, 5 is target, 7 is Trash-clones,
    // 8 is CachedData, 9 is JetBrains. Inserting or reordering entries above means updating the
    // indices here and in the erase below.
    findings[4].idleDays = 120;
    findings[5].idleDays = 200;
    findings[7].sharedBlocks = true;
    findings[8].blockedBy = "code";
    // Together with its 0 bytes, this marks a size that was not fully measured, as opposed to a
    // folder known to be empty.
    findings[9].measurement.complete = false;
    DockerRecommendation docker;
    docker.images = {{.id = kShotImageA,
                      .names = {"node:18-alpine"},
                      .size = 180'000'000,
                      .created = platform::fromUnixSeconds(1'730'000'000)},
                     {.id = kShotImageB, .size = 95'000'000}};
    docker.cacheBytes = 1'400'000'000;
    docker.cacheCount = 14;
    // Starts from all ten paths and drops the installer image, leaving nine selected. The in-use
    // and unverified paths stay in the set.
    std::set<std::string> initial;
    for (const auto& f : findings) initial.insert(f.url);
    initial.erase(findings[6].url);
    return {.title = "Limpeza recomendada",
            .target = CleanupRequest::Files{findings},
            .initialSelection = initial,
            .docker = docker};
}

CleanupRequest imagesReview() {
    DockerInventory inventory;
    // Covers an image with two tags, one with no name, and one that two containers use; only the
    // last is left out of the initial selection.
    inventory.images = {{.id = kShotImageA, .names = {"node:18-alpine", "node:18"}, .size = 180'000'000},
                        {.id = kShotImageB, .size = 95'000'000},
                        {.id = kShotImageC, .names = {"postgres:15"}, .size = 412'000'000, .containers = 2}};
    return {.title = "Imagens do Docker",
            .target = CleanupRequest::Images{inventory},
            .initialSelection = {kShotImageA, kShotImageB}};
}

CleanupRequest buildCacheReview() {
    DockerInventory inventory;
    // Fourteen entries of 100 MB add up to 1.4 GB, the same count and total that fileReview()
    // states for its Docker cache.
    for (int i = 0; i < 14; ++i) {
        inventory.caches.push_back({.id = "cache" + std::to_string(i),
                                    .lastUsed = platform::now() - std::chrono::hours(72),
                                    .size = 100'000'000});
    }
    // The selection holds the single key "build-cache", not the ids of the separate cache entries.
    return {.title = "Cache de builds do Docker",
            .target = CleanupRequest::BuildCache{inventory},
            .initialSelection = {"build-cache"}};
}

// The zero-interval timer fires once the event loop runs, so the sheet is opened after the scene
// has been built.
const QByteArray kSheetQml = R"(import QtQuick
    import Tidvane
    Rectangle {
        color: Theme.contentBackground
        ReviewSheet { id: sheet }
        Timer { interval: 0; running: true; onTriggered: sheet.open() }
    })";

class ReviewSheetScreenshots : public ::testing::Test, public test::ServiceFixture {
protected:
    void SetUp() override {
        // An in-memory store keeps the tests off the user's real settings and gives each test a
        // fresh one. It is installed before the service is made, so nothing built afterwards
        // starts from the real store.
        platform::UserDefaults::setStandard(std::make_shared<platform::InMemoryUserDefaults>());
        scanner = makeService();
        setAppServices({.scanner = scanner.get(), .monitor = {}, .guardian = {}, .updater = {}});
    }
    // Clears the registered raw pointer while the scanner still exists; the fixture's members are
    // destroyed only after TearDown.
    void TearDown() override { setAppServices({}); }

    // Takes the request by value, so a caller can pass the same variable to several renders. The
    // request is set before the scene loads. A null light image ends only this render, with the
    // QML error as message, and the test goes on to its next screen.
    void render(const char* name, CleanupRequest request, const test::PrepareScreen& prepare = {}) {
        SCOPED_TRACE(name);
        scanner->setCleanupRequest(std::move(request));
        QString error;
        const auto images = test::renderQmlInBothPalettes(name, kSheetQml, QSize(860, 700), &error, prepare);
        ASSERT_FALSE(images.light.isNull()) << error.toStdString();
        EXPECT_TRUE(test::hasContent(images.dark));
        // Equal images would mean that the palette switch had no effect on the sheet.
        EXPECT_NE(images.light, images.dark);
    }

    std::unique_ptr<DiskScannerService> scanner;
};

// Searches all descendants of the root and yields null if there is no model; callers dereference
// the result at once, so the scene must contain the sheet.
ReviewSheetModel* modelOf(QObject* root) { return root->findChild<ReviewSheetModel*>(); }

TEST_F(ReviewSheetScreenshots, ReviewStates) {
    render("review-sheet-files", fileReview());
    render("review-sheet-files-search", fileReview(), [](QObject* root) {
        auto* model = modelOf(root);
        model->setShowBlocked(true);
        model->setSearch("cache");
    });
    render("review-sheet-docker-images", imagesReview());
    render("review-sheet-build-cache", buildCacheReview());
    // The cleaning state lives on the scanner, not in the request, so it is set before the render
    // and reset afterwards to keep it out of any render added below.
    scanner->setIsCleaningJunk(true);
    scanner->setCleanupProgress("Limpando 3 de 9: /home/ana/Projetos/site/target/debug/incremental");
    render("review-sheet-cleaning", fileReview(), [](QObject* root) { modelOf(root)->setPermanent(false); });
    scanner->setIsCleaningJunk(false);
    scanner->setCleanupProgress({});
}

TEST_F(ReviewSheetScreenshots, OutcomeStates) {
    CleanupRequest request = fileReview();
    // Leaves a request with files only for the outcome screens that reuse it.
    request.docker.reset();
    scanner->setLastTrashReceipts({{.originalURL = "/home/ana/.cache/pip", .trashURL = "/t/pip"}});
    render("review-sheet-outcome-trash", request, [](QObject* root) {
        auto* model = modelOf(root);
        model->setPermanent(false);
        // Hands the model a finished result, so no cleanup has to run. Three rows succeed and one
        // fails. Free space rises by just 10 MB although the moved items total about 3.65 GB,
        // because files in the Trash still take up disk space.
        model->applyOutcome(
            {.rows = {{"/home/ana/.cache/pip", "pip", true, "Movido para a Lixeira; pode ser restaurado."},
                      {"/home/ana/.cache/thumbnails", "thumbnails", true,
                       "Movido para a Lixeira; pode ser restaurado."},
                      {"/home/ana/.npm/_cacache", "_cacache", true,
                       "Movido para a Lixeira; pode ser restaurado."},
                      {"/home/ana/.cache/mozilla/firefox", "firefox", false,
                       "Item protegido, em uso ou sem identidade verificada."}},
             .freeBefore = 12'400'000'000,
             .freeAfter = 12'410'000'000});
    });
    // A read-only module cache with an entry of another owner: most of it went.
    render("review-sheet-outcome-partial", request, [](QObject* root) {
        auto* model = modelOf(root);
        model->setPermanent(true);
        // The row counts as a success although it stopped early; PartialRemoval carries what was
        // removed. The figures agree: 12,400,000,000 plus 412,600,000 gives 12,812,600,000 bytes
        // free.
        model->applyOutcome({.rows = {{"/home/ana/go/pkg/mod", "Módulos do Go (go clean -modcache)", true,
                                       "Removido em parte: 81 itens apagados (412,6 MB liberados); parou em "
                                       "~/go/pkg/mod/golang.org/x/mod@v0.14.0/v1.8.1.info: Permission "
                                       "denied. O restante continua "
                                       "no lugar; o que foi apagado não pode ser restaurado.",
                                       PartialRemoval{.entries = 81, .bytes = 412'600'000}}},
                             .freeBefore = 12'400'000'000,
                             .freeAfter = 12'812'600'000});
    });
    // Only what Podman prunes, the Trash picked before: the picker shows
    // "Apagar agora" with the Trash out of reach, no Trash in the
    // confirmation nor in the outcome, and less went than the row's "até".
    StorageFinding podman = shotFinding("/home/ana/Armazenamento/podman/storage", 9'400'000,
                                        StorageDisposition::review, std::nullopt);
    // Replaces the title taken from the path, which would be "storage".
    podman.title = "Podman · imagens e containers";
    podman.removal = RemovalMethod::podmanImages();
    podman.explicitRemovalConsequence =
        "O Podman apaga as imagens sem uso; ele as baixa de novo quando um container precisar delas.";
    const CleanupRequest tool{.title = "Dev, IA & Projetos",
                              .target = CleanupRequest::Files{{podman}},
                              .initialSelection = {podman.url}};
    render("review-sheet-tool-only", tool, [](QObject* root) { modelOf(root)->setPermanent(false); });
    render("review-sheet-outcome-tool", tool, [&](QObject* root) {
        auto* model = modelOf(root);
        model->setPermanent(false);
        // Named fields let the row set freedBytes without a PartialRemoval. The finding claims 9.4
        // MB but 6.2 MB were freed, which matches the rise in free space from 12,400,000,000 to
        // 12,406,200,000.
        model->applyOutcome({.rows = {{.id = podman.url,
                                       .title = podman.title,
                                       .success = true,
                                       .message = "Imagens sem uso removidas pelo Podman: 6,2 MB liberados; não "
                                                  "passam pela Lixeira.",
                                       .freedBytes = 6'200'000}},
                             .freeBefore = 12'400'000'000,
                             .freeAfter = 12'406'200'000});
    });
    render("review-sheet-outcome-busy", request, [](QObject* root) {
        // A refused run: one failed row whose id is no path from the request, and no free-space
        // figures.
        modelOf(root)->applyOutcome(
            {.rows = {{"busy", "Operação em andamento", false, "Aguarde a análise ou limpeza atual."}}});
    });
}

}  // namespace
}  // namespace tidvane::ui
