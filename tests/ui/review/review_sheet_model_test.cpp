/*
 * Drives the review sheet's model by hand and compares what it then shows: the ticked set, totals,
 * captions, destination and outcome texts. A test builds a request from findings that are
 * selectable by default, spoils the property under study, opens the model on the fixture's service
 * and toggles rows or picks a destination before reading back. No cleanup is started here; where
 * an outcome is needed, a ready-made one is applied to the model. The fixture's in-memory
 * preferences, service and free-space value are shared by the models a test opens, and the free
 * space has to be set before opening because it decides the first destination.
 */
#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/cleanup_plan.h"
#include "model/cleanup_preferences.h"
#include "platform/user_defaults.h"
#include "safety/safety_guard.h"
#include "services/support/service_fixture.h"
#include "ui/review/review_sheet_model.h"

namespace tidvane::ui {
namespace {

// Far above the 15 GiB boundary, so a sheet opened with it starts on the Trash unless what is
// chosen can only go for good.
constexpr std::int64_t kSheetPlenty = 100'000'000'000;
// Full-length ids, as the requests carry them. The two differ from the first digit, so the
// shortened form shown for an unnamed image still tells which one it is.
const std::string kSheetImageA = "sha256:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kSheetImageB = "sha256:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

// A complete candidate cache with an identity: selectable, tier safe.
StorageFinding sheetFinding(const std::string& path, std::int64_t bytes = 1'000'000) {
    StorageFinding f;
    f.url = path;
    // The title is what follows the last slash: "/home/u/a" gives "a". A path without a slash
    // would be its own title, since npos + 1 wraps to 0.
    f.title = path.substr(path.rfind('/') + 1);
    f.category = JunkCategory::userCaches;
    f.measurement.allocatedBytes = bytes;
    f.measurement.complete = true;
    f.disposition = StorageDisposition::candidate;
    // The same identity serves each finding made here. These tests depend on whether one is
    // present, not on its value, and rows that share it are still told apart by path.
    f.identity = FileIdentity{1, 42};
    f.reason = "Cache.";
    return f;
}

// Takes the finding by value, so the caller's copy stays as it was and a case table can spoil one
// property inline, without a named variable for each variant.
template <class Change>
StorageFinding changed(StorageFinding f, Change change) {
    change(f);
    return f;
}

// Three rows for the Docker group: two images and one row for the build cache, however many
// records the cache holds. The sizes add up to 2 + 3 + 1 = 6 MB. The second image has no names on
// purpose, to exercise the label of an unnamed one.
DockerRecommendation recommendation() {
    DockerRecommendation docker;
    docker.images = {{.id = kSheetImageA, .names = {"a:1"}, .size = 2'000'000},
                     {.id = kSheetImageB, .size = 3'000'000}};
    docker.cacheBytes = 1'000'000;
    docker.cacheCount = 2;
    return docker;
}

// By default nothing is ticked and there is no Docker group. The initial set is only a wish: the
// model drops from it what may not be ticked, so a test can name a blocked path here and check
// that it is refused.
CleanupRequest filesRequest(std::vector<StorageFinding> findings, std::set<std::string> initial = {},
                            std::optional<DockerRecommendation> docker = {}) {
    return {.title = "Revisão", .target = CleanupRequest::Files{std::move(findings)},
            .initialSelection = std::move(initial), .docker = std::move(docker)};
}

// Gives each test its own preferences, service and free-space reading. A new fixture object is
// made per test, so a never-clean list changed in one does not reach the next.
class ReviewSheetModelTest : public ::testing::Test, public test::ServiceFixture {
protected:
    void SetUp() override {
        // The in-memory store becomes the standard one before the never-clean list is set and
        // before the service is made; in another order the list could be written to, or read from,
        // a different store.
        platform::UserDefaults::setStandard(preferences);
        // The folder the tests use to get a blocked row: a finding beneath it is complete and has
        // an identity, so its place is the one thing that blocks it.
        CleanupPreferences::setExcludedPaths({"/home/u/Keep"});
        scanner = makeService();
    }
    std::unique_ptr<ReviewSheetModel> open(CleanupRequest request) {
        return openWithFree(std::move(request), kSheetPlenty);
    }
    // Stores the value before building the model, whose first destination depends on it. The
    // callback reads the member, not a copy, so a test can change the free space later under an
    // open sheet; opening a second sheet changes it for the first one too.
    std::unique_ptr<ReviewSheetModel> openWithFree(CleanupRequest request, std::optional<std::int64_t> freeBytes) {
        freeSpace = freeBytes;
        return std::make_unique<ReviewSheetModel>(scanner.get(), std::move(request), [this] { return freeSpace; });
    }

    std::shared_ptr<platform::UserDefaults> preferences = std::make_shared<platform::InMemoryUserDefaults>();
    // The sheets get a bare pointer to this service. They are locals of the test bodies, so they
    // are destroyed before the fixture lets the service go.
    std::unique_ptr<DiskScannerService> scanner;
    // An empty value stands for a volume that could not be read, which is not the same as 0 for a
    // full one.
    std::optional<std::int64_t> freeSpace = kSheetPlenty;
};

// Each condition of the selectable set alone; the initial selection drops
// what may not be ticked.
TEST_F(ReviewSheetModelTest, InitialSelectionKeepsOnlySelectableFindings) {
    struct Case {
        const char* name;
        StorageFinding finding;
        bool selectable;
    };
    // Each refused case departs from the first one in a single property, so a failure names the
    // condition that broke. "Consequence only" changes two: it loses its category, as "no
    // category" does, but explains what removing it means, and that text is enough to make it
    // selectable again.
    const std::vector<Case> cases = {
        {"reviewable", sheetFinding("/home/u/a"), true},
        {"shared blocks", changed(sheetFinding("/home/u/a"), [](auto& f) { f.sharedBlocks = true; }), true},
        {"consequence only",
         changed(sheetFinding("/home/u/a"),
                 [](auto& f) {
                     f.category.reset();
                     f.explicitRemovalConsequence = "Pessoal.";
                 }),
         true},
        {"no category", changed(sheetFinding("/home/u/a"), [](auto& f) { f.category.reset(); }), false},
        {"incomplete", changed(sheetFinding("/home/u/a"), [](auto& f) { f.measurement.complete = false; }),
         false},
        {"in use",
         changed(sheetFinding("/home/u/a"), [](auto& f) { f.disposition = StorageDisposition::inUse; }),
         false},
        {"no identity", changed(sheetFinding("/home/u/a"), [](auto& f) { f.identity.reset(); }), false},
        {"never-clean", sheetFinding("/home/u/Keep/a"), false},
    };
    for (const auto& c : cases) {
        // The finding's own path is asked for as the initial selection, so an unticked result
        // shows that the model refused it and not that nobody ticked it.
        auto model = open(filesRequest({c.finding}, {c.finding.url}));
        EXPECT_EQ(model->isSelected(c.finding.url), c.selectable) << c.name;
        EXPECT_EQ(model->available().size(), c.selectable ? 1u : 0u) << c.name;
        // With one finding in the request, the selectable and the blocked counts must add up to
        // one: a finding that may not be ticked is still accounted for.
        EXPECT_EQ(model->blockedCount(), c.selectable ? 0 : 1) << c.name;
    }
}

// Images and the build cache follow rules of their own: an image is offered while no container
// uses it, and the cache while it has records unused for over a day. Neither can go to the Trash,
// so both are confirmed by holding.
TEST_F(ReviewSheetModelTest, DockerTargetsOfferOnlyFreeImagesAndOldCaches) {
    DockerInventory inventory;
    inventory.images = {{.id = kSheetImageA, .size = 10, .containers = 0},
                        {.id = kSheetImageB, .size = 10, .containers = 1}};
    auto images = open({.title = "Imagens",
                        .target = CleanupRequest::Images{inventory},
                        .initialSelection = {kSheetImageA, kSheetImageB}});
    // Both images were asked for, but the second has one container and is dropped, which is why
    // the texts below speak of a single item.
    EXPECT_EQ(images->selection(), (std::unordered_set<std::string>{kSheetImageA}));
    EXPECT_EQ(images->totalText().toStdString(), "1 item");
    EXPECT_EQ(images->countCaption().toStdString(), "selecionado");
    EXPECT_TRUE(images->usesHoldButton());
    images->setPermanent(false);  // an image never goes to the Trash: still held
    EXPECT_TRUE(images->usesHoldButton());
    EXPECT_EQ(images->holdTitle().toStdString(), "Segure: remover 1 imagem");
    images->toggle(QString::fromStdString(kSheetImageB), true, false);  // in use: never ticked
    EXPECT_FALSE(images->isSelected(kSheetImageB));

    // The inventory has no cache records at this point, so there is nothing to offer: the initial
    // tick is dropped, and selecting everything adds nothing and leaves the confirmation disabled.
    auto noCache = open({.title = "Cache", .target = CleanupRequest::BuildCache{inventory},
                         .initialSelection = {"build-cache"}});
    EXPECT_TRUE(noCache->selection().empty());
    EXPECT_FALSE(noCache->buildCacheAllowed());
    noCache->toggleAll();
    EXPECT_TRUE(noCache->selection().empty());
    EXPECT_FALSE(noCache->confirmEnabled());

    // Last used 48 hours ago, past the 24 hours named in the label, so the same request as before
    // now keeps its tick and can be confirmed.
    inventory.caches = {{.id = "c1", .lastUsed = platform::now() - std::chrono::hours(48), .size = 5}};
    auto cache = open({.title = "Cache", .target = CleanupRequest::BuildCache{inventory},
                       .initialSelection = {"build-cache"}});
    EXPECT_TRUE(cache->isSelected("build-cache"));
    EXPECT_EQ(cache->buildCacheLabel().toStdString(), "Cache de builds sem uso há mais de 24 horas · 1 registros");
    EXPECT_EQ(cache->holdTitle().toStdString(), "Segure: remover cache de builds");
    EXPECT_TRUE(cache->confirmEnabled());
}

// The 15 GiB boundary, and an unreadable volume counted as unknown.
TEST_F(ReviewSheetModelTest, InitialDestinationFollowsFreeSpace) {
    // 15 GiB is 15 × 1,073,741,824 = 16,106,127,360 bytes. With exactly that much free the sheet
    // starts on the Trash; one byte less and it starts on permanent deletion.
    struct Case {
        std::optional<std::int64_t> freeBytes;
        bool permanent;
    };
    // A full disk reads 0: permanent, with the warning; an unread one is neither.
    for (const Case& c : std::vector<Case>{
             {16'106'127'360, false}, {16'106'127'359, true}, {0, true}, {std::nullopt, false}}) {
        // The finding is left unticked, so the destination comes from the free space alone and not
        // from what the chosen items allow.
        auto model = openWithFree(filesRequest({sheetFinding("/home/u/a")}), c.freeBytes);
        const std::string shown = c.freeBytes ? std::to_string(*c.freeBytes) : "unread";
        EXPECT_EQ(model->permanent(), c.permanent) << shown;
        // The warning is read with the Trash picked. The threshold that preselects permanent
        // deletion also brings the warning, so one expected value serves both checks; an unread
        // volume gives neither.
        model->setPermanent(false);
        EXPECT_EQ(model->destinationWarning(), c.permanent) << shown;
    }
    // The caption follows the free space as it is read again.
    auto model = openWithFree(filesRequest({sheetFinding("/home/u/a")}), kSheetPlenty);
    EXPECT_FALSE(model->destinationWarning());
    // Changing the member tells the model nothing by itself. The new value is seen when the
    // callback is called again, and ticking a row gives the model the occasion.
    freeSpace = 1'000;
    model->toggle("/home/u/a", true);
    EXPECT_TRUE(model->destinationWarning());
    EXPECT_FALSE(model->permanent());  // the destination itself stays as chosen
}

// Follows one selection through its changes: a folder with a row inside it, then Docker items,
// then a finding with shared blocks, then the Docker items gone again. The steps build on each
// other, so their order matters.
TEST_F(ReviewSheetModelTest, TotalsCaptionsAndTheChosenSet) {
    auto sharing = changed(sheetFinding("/home/u/shared", 7'000'000), [](auto& f) { f.sharedBlocks = true; });
    auto model =
        open(filesRequest({sheetFinding("/home/u/p", 5'000'000), sheetFinding("/home/u/p/inner", 2'000'000),
                           sheetFinding("/home/u/q", 1'000'000), sharing},
                          {"/home/u/p", "/home/u/p/inner"}, recommendation()));
    // Checks the list model's consistency as it emits its signals and aborts on the first
    // violation, so the toggles below also test its row updates. Declared after the sheet, it is
    // destroyed before the model it watches.
    QAbstractItemModelTester tester(static_cast<QAbstractItemModel*>(model->findings()), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The folder is counted once, and only the folder is sent.
    EXPECT_EQ(model->totalText().toStdString(), "5 MB");
    // The caption counts ticked rows, including the one inside the folder, while the total and the
    // chosen set keep only the outermost: two items, but 5 MB and not 5 + 2 = 7.
    EXPECT_EQ(model->countCaption().toStdString(), "2 itens selecionados");
    EXPECT_EQ(model->chosenSelection(), (std::set<std::string>{"/home/u/p"}));

    // Docker items join the selection but not the byte total.
    model->setDockerGroupSelected(true);
    EXPECT_EQ(model->totalText().toStdString(), "5 MB");
    // Two ticked files plus two images and the build cache make five. The suffix tells the reader
    // that the bytes above leave the Docker part out.
    EXPECT_EQ(model->countCaption().toStdString(), "5 itens selecionados · Docker à parte");
    EXPECT_EQ(model->chosenSelection(),
              (std::set<std::string>{"/home/u/p", kSheetImageA, kSheetImageB, "build-cache"}));
    // True as soon as one chosen item cannot go to the Trash, even with files beside it that can.
    // One such item is enough to ask for the hold.
    EXPECT_TRUE(model->selectsPermanentOnly());
    EXPECT_TRUE(model->usesHoldButton());
    EXPECT_EQ(model->holdTitle().toStdString(), "Segure para limpar 5 itens");

    // A shared-blocks finding makes the gain uncertain.
    model->toggle("/home/u/shared", true);
    // Blocks shared with something else may not come back, so the sum is replaced as a whole: the
    // 5 MB that were certain are not shown as a partial figure.
    EXPECT_EQ(model->totalText().toStdString(), "Ganho incerto");
    EXPECT_TRUE(model->sharesBlocks());

    // Unticking the Docker group keeps the findings.
    model->setDockerGroupSelected(false);
    // The group toggle removes the Docker ids and nothing else. The inner row is still ticked as
    // well, although it was never part of what would be sent.
    EXPECT_EQ(model->selection(),
              (std::unordered_set<std::string>{"/home/u/p", "/home/u/p/inner", "/home/u/shared"}));
    EXPECT_EQ(model->countCaption().toStdString(), "3 itens selecionados");
}

// A pnpm store and the node_modules linked to it, chosen together: the total
// counts once each file whose every name is chosen, and a row inside a chosen
// one adds no name of its own (the node_modules holds it already), so a file
// with a third name elsewhere stays out.
TEST_F(ReviewSheetModelTest, FilesLinkedBetweenChosenRowsCountOnce) {
    // Builds a change to hand to changed(): the bytes a row frees on its own, and the files that
    // also have names outside it. The arguments are captured by value because the returned
    // function outlives this call.
    auto linked = [](std::int64_t freed, std::vector<LinkedFile> files) {
        return [freed, files](StorageFinding& f) {
            f.measurement.freedBytes = freed;
            f.measurement.linkedOutside = LinkedFiles(files);
        };
    };
    // Two names in all, one of them in the row that lists it: the 90 MB come free only when the
    // store and the node_modules are both chosen. The next file has a third name that neither
    // holds, so its 5 MB must stay out of the totals.
    const LinkedFile twoNames{.device = 1, .inode = 9, .allocated = 90'000'000, .linkCount = 2, .namesHere = 1};
    const LinkedFile threeNames{.device = 1, .inode = 10, .allocated = 5'000'000, .linkCount = 3, .namesHere = 1};
    const std::string store = "/home/u/store", modules = "/home/u/app/node_modules",
                      inner = "/home/u/app/node_modules/.pnpm";
    // The allocated sizes include the linked files, 1 + 90 + 5 = 96 MB for the store and 2 + 90 +
    // 5 = 97 MB for the node_modules. The totals below must not use them: the store alone frees
    // just its own 1 MB.
    auto model = open(
        filesRequest({changed(sheetFinding(store, 96'000'000), linked(1'000'000, {twoNames, threeNames})),
                      changed(sheetFinding(modules, 97'000'000), linked(2'000'000, {twoNames, threeNames})),
                      changed(sheetFinding(inner, 5'000'000), linked(0, {threeNames}))},
                     {store}));
    EXPECT_EQ(model->totalText().toStdString(), "1 MB");
    model->toggle(QString::fromStdString(modules), true);
    // 1 + 2 MB of their own, plus the 90 MB whose two names are now both chosen, counted once. The
    // other file has two of its three names chosen and adds nothing.
    EXPECT_EQ(model->totalText().toStdString(), "93 MB");
    model->toggle(QString::fromStdString(inner), true);
    // The inner row lists the three-name file too. Counting its name again would reach three of
    // three and give 98 MB, although the real third name lies elsewhere.
    EXPECT_EQ(model->totalText().toStdString(), "93 MB");
    // The group header follows the same rule as the total, so the two figures agree while the
    // chosen rows are all in this group.
    EXPECT_EQ(model->tierHeaders().value("safe").toMap().value("countText").toString().toStdString(),
              "3 de 3 · 93 MB");
}

// The count under the total reads in the singular for one item only, for
// files (count and noun in the caption) and for Docker images (the count is
// the total, the caption agrees with it).
TEST_F(ReviewSheetModelTest, TheCountCaptionAgreesWithTheCount) {
    const std::string a = "/home/u/a", b = "/home/u/b";
    DockerInventory inventory;
    // One table for both kinds of sheet: the file caption carries the number itself, while for
    // images the number stands in the total and the caption is just the agreeing word. Zero takes
    // the plural.
    const struct {
        std::set<std::string> selected;
        const char* filesCaption;
        const char* imagesTotal;
        const char* imagesCaption;
    } cases[] = {
        {{}, "0 itens selecionados", "0 itens", "selecionados"},
        {{a}, "1 item selecionado", "1 item", "selecionado"},
        {{a, b}, "2 itens selecionados", "2 itens", "selecionados"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filesCaption);
        auto files = open(filesRequest({sheetFinding(a), sheetFinding(b)}, c.selected));
        EXPECT_EQ(files->countCaption().toStdString(), c.filesCaption);

        // The image ids stand in for the paths: one free image per selected path.
        inventory.images.clear();
        std::set<std::string> images;
        for (const std::string& id : {kSheetImageA, kSheetImageB}) {
            // Stops when there are as many images as ticked paths: none, the first, or both. The
            // inventory then holds exactly the images asked for, all of them free, so none is
            // dropped from the selection.
            if (images.size() == c.selected.size()) break;
            inventory.images.push_back({.id = id, .size = 10, .containers = 0});
            images.insert(id);
        }
        auto docker =
            open({.title = "Imagens", .target = CleanupRequest::Images{inventory}, .initialSelection = images});
        EXPECT_EQ(docker->totalText().toStdString(), c.imagesTotal);
        EXPECT_EQ(docker->countCaption().toStdString(), c.imagesCaption);
    }
}

// The group's header speaks of the group alone: the file ticked from the start never enters its
// count or its box.
TEST_F(ReviewSheetModelTest, DockerGroupCountsAndHeaderBox) {
    auto model = open(filesRequest({sheetFinding("/home/u/a")}, {"/home/u/a"}, recommendation()));
    // The size is what the whole group could free, 2 + 3 + 1 = 6 MB. It does not move with the
    // ticks, unlike the count before it.
    EXPECT_EQ(model->dockerCountText().toStdString(), "0 de 3 · até 6 MB");
    EXPECT_EQ(model->dockerCheckState(), Qt::Unchecked);
    model->toggle("build-cache", true);
    EXPECT_EQ(model->dockerCountText().toStdString(), "1 de 3 · até 6 MB");
    EXPECT_EQ(model->dockerCheckState(), Qt::PartiallyChecked) << "a group chosen in part shows it";
    model->setDockerGroupSelected(true);
    EXPECT_EQ(model->dockerCheckState(), Qt::Checked);
    EXPECT_EQ(model->dockerCountText().toStdString(), "3 de 3 · até 6 MB");

    // Images come first, in the order of the recommendation, and the build cache is last, hence
    // the indexes below.
    auto* rows = static_cast<ReviewDockerListModel*>(model->dockerRows());
    ASSERT_EQ(rows->count(), 3);
    // An image without names is labelled by the first twelve digits of its id, without the
    // algorithm prefix.
    EXPECT_EQ(rows->at(1).name.toStdString(), "Imagem sem nome · bbbbbbbbbbbb");
    EXPECT_EQ(rows->at(2).line.toStdString(), "2 registros. Os próximos builds podem demorar mais.");
    EXPECT_TRUE(rows->at(2).selected);
}

// A simulator keeps the mode but asks for the hold.
TEST_F(ReviewSheetModelTest, SimulatorSelectedWhileTrashAsksForTheHold) {
    // The removal method alone sets this finding apart: it is still a selectable one with a
    // category and an identity.
    auto simulator = changed(sheetFinding("/home/u/Devices/X", 4'000'000),
                             [](auto& f) { f.removal = RemovalMethod::simulator("X"); });
    auto model = open(filesRequest({sheetFinding("/home/u/a"), simulator}, {"/home/u/a"}));
    EXPECT_FALSE(model->permanent());
    EXPECT_FALSE(model->usesHoldButton());
    EXPECT_EQ(model->moveTitle().toStdString(), "Mover 1 item para a Lixeira");
    model->toggle("/home/u/Devices/X", true);
    // The file beside the simulator can still go to the Trash, so the picked destination holds. It
    // is the way of confirming that changes, since part of the choice is gone for good.
    EXPECT_FALSE(model->permanent());
    EXPECT_TRUE(model->selectsPermanentOnly());
    EXPECT_TRUE(model->usesHoldButton());
    EXPECT_EQ(model->holdTitle().toStdString(), "Segure para limpar 2 itens");
    model->setPermanent(true);
    // With permanent deletion the title gives bytes, 1 + 4 = 5 MB. In the mixed case before it, it
    // gives a count, because not everything is erased.
    EXPECT_EQ(model->holdTitle().toStdString(), "Segure para apagar 5 MB");
}

// With the picker on the Trash, a choice of nothing but what its own tool
// removes is confirmed and told as what it is: gone for good, never "in the
// Trash"; one file beside it brings the Trash back.
TEST_F(ReviewSheetModelTest, WhatOnlyItsToolRemovesIsNeverToldAsGoingToTheTrash) {
    auto podman = changed(sheetFinding("/home/u/.local/share/containers/storage", 90'000'000),
                          [](auto& f) { f.removal = RemovalMethod::podmanImages(); });
    auto runtimes = changed(sheetFinding("/home/u/.local/share/flatpak/runtime", 60'000'000), [](auto& f) {
        f.removal = RemovalMethod::flatpakUnusedRuntimes("/home/u/.local/share/flatpak",
                                                         {"runtime/org.gnome.Platform/x86_64/44"});
    });
    // A finished cleanup with a single Podman row, handed to the sheet in place of running one.
    // The 20 MB of the row match the rise in free space, so the headline is the same whichever of
    // the two is used.
    const CleanupOutcome pruned{
        .rows = {{.id = podman.url, .title = "Podman", .success = true,
                  .message = "Imagens sem uso removidas pelo Podman: 20 MB liberados; não passam pela Lixeira.",
                  .freedBytes = 20'000'000}},
        .freeBefore = 1'000'000'000,
        .freeAfter = 1'020'000'000};
    const struct {
        const char* situation;
        std::set<std::string> selected;
        bool toTrash;
    } cases[] = {
        {"Podman's images", {podman.url}, false},
        {"Flatpak's runtimes and Podman's images", {podman.url, runtimes.url}, false},
        {"Podman's images and a file", {podman.url, "/home/u/a"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // The free space is plentiful, so a sheet that opens on permanent deletion does so because
        // of what is ticked.
        auto model = open(filesRequest({sheetFinding("/home/u/a"), podman, runtimes}, c.selected));
        // The picker shows where the items go.
        EXPECT_EQ(model->permanent(), !c.toTrash);
        EXPECT_EQ(model->destinationCaption().toStdString().starts_with("Os itens vão para a Lixeira"), c.toTrash);
        EXPECT_EQ(model->holdTitle().toStdString().starts_with("Segure para limpar"), c.toTrash);
        // The same outcome goes to each case, so a difference in the Trash hint comes from the
        // choice and destination of the sheet and not from the rows it was given.
        model->applyOutcome(pruned);
        EXPECT_EQ(model->showsTrashHint(), c.toTrash);
        if (!c.toTrash) {
            EXPECT_EQ(model->outcomeHeadline().toStdString(), "20 MB liberados");
        }
    }
}

// One truth about the destination: where every chosen item can only go for
// good, the picker shows "Apagar agora" with the Trash disabled and why,
// whatever was picked; the choice comes back with the first item that may go
// to the Trash, and the Trash cannot be picked meanwhile.
TEST_F(ReviewSheetModelTest, WhereNothingChosenCanGoToTheTrashThePickerSaysSo) {
    auto podman = changed(sheetFinding("/home/u/.local/share/containers/storage", 145'800'000),
                          [](auto& f) { f.removal = RemovalMethod::podmanImages(); });
    auto simulator = changed(sheetFinding("/home/u/Devices/X", 4'000'000),
                             [](auto& f) { f.removal = RemovalMethod::simulator("X"); });
    const QString why = "Nada do que está marcado pode ir para a Lixeira.";
    // Two fields that look alike: pickedPermanent is what the user chose in the picker, permanent
    // is what the picker must show. They differ in the first case, where the Trash was picked but
    // nothing chosen can go there.
    const struct {
        const char* situation;
        std::set<std::string> selected;
        bool pickedPermanent;
        bool permanent;
        bool trashAvailable;
        const char* caption;  // its start
        const char* hold;
    } cases[] = {
        {"Podman's images, Trash picked",
         {podman.url},
         false,
         true,
         false,
         "Os itens são apagados de vez",
         "Segure para apagar 145,8 MB"},
        {"Podman's images, for good picked",
         {podman.url},
         true,
         true,
         false,
         "Os itens são apagados de vez",
         "Segure para apagar 145,8 MB"},
        {"Podman's images and a simulator",
         {podman.url, simulator.url},
         false,
         true,
         false,
         "Os itens são apagados de vez",
         "Segure para apagar 149,8 MB"},
        {"Podman's images and a file, Trash picked",
         {podman.url, "/home/u/a"},
         false,
         false,
         true,
         "Os itens vão para a Lixeira",
         "Segure para limpar 2 itens"},
        {"nothing chosen, Trash picked", {}, false, false, true, "Os itens vão para a Lixeira", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        auto model = open(filesRequest({sheetFinding("/home/u/a"), podman, simulator}, c.selected));
        // The pick is made while a file is ticked, when both destinations are open. Unticking the
        // file then leaves the selection of the case with that pick behind it.
        if (c.pickedPermanent) {
            model->toggle("/home/u/a", true);
            model->setPermanent(true);
            model->toggle("/home/u/a", false);
        }
        EXPECT_EQ(model->permanent(), c.permanent);
        EXPECT_EQ(model->trashAvailable(), c.trashAvailable);
        EXPECT_EQ(model->trashUnavailableReason(), c.trashAvailable ? QString() : why);
        EXPECT_TRUE(model->destinationCaption().startsWith(QString::fromUtf8(c.caption)))
            << model->destinationCaption().toStdString();
        // An empty text marks the case with nothing chosen, where there is no hold to check.
        if (*c.hold) {
            EXPECT_TRUE(model->usesHoldButton());
            EXPECT_EQ(model->holdTitle().toStdString(), c.hold);
        }
        if (!c.trashAvailable) {
            // Picking the Trash changes nothing; a file chosen brings back what was picked.
            model->setPermanent(false);
            EXPECT_TRUE(model->permanent());
            model->toggle("/home/u/a", true);
            // What returns is the choice made before the Trash became unavailable: the Trash in
            // the first case, permanent deletion in the second. The attempt refused just above is
            // not remembered.
            EXPECT_EQ(model->permanent(), c.pickedPermanent);
            EXPECT_TRUE(model->trashAvailable());
        }
    }
}

// What Flatpak or Podman removes skips the Trash: the hold, and the note
// names what the tool takes, until a simulator joins it.
TEST_F(ReviewSheetModelTest, WhatFlatpakRemovesSkipsTheTrashAndTheNoteSaysWhy) {
    auto app = changed(
        sheetFinding("/home/u/.local/share/flatpak/app/org.gimp.GIMP", 4'000'000),
        [](auto& f) { f.removal = RemovalMethod::flatpakApp("app/org.gimp.GIMP/x86_64/stable", false); });
    auto runtimes = changed(sheetFinding("/home/u/.local/share/flatpak/runtime", 60'000'000), [](auto& f) {
        f.removal = RemovalMethod::flatpakUnusedRuntimes("/home/u/.local/share/flatpak",
                                                         {"runtime/org.gnome.Platform/x86_64/44"});
    });
    auto simulator = changed(sheetFinding("/home/u/Devices/X", 4'000'000),
                             [](auto& f) { f.removal = RemovalMethod::simulator("X"); });
    auto podman = changed(sheetFinding("/home/u/.local/share/containers/storage", 90'000'000),
                          [](auto& f) { f.removal = RemovalMethod::podmanImages(); });
    // These two texts are shared by several cases: an app's note also covers unused runtimes
    // chosen with it, and a simulator replaces any Flatpak note with the general one.
    const std::string apps =
        "Aplicativos Flatpak não passam pela Lixeira: são desinstalados pelo próprio Flatpak.";
    const std::string tools =
        "Emuladores e itens do Docker não passam pela Lixeira: são apagados de vez pelas próprias ferramentas.";
    // The cases with a file beside the tool's item show that the note appears for a mixed choice
    // too, not just where everything skips the Trash. With Podman and a simulator the general text
    // changes as well, to name Podman.
    const struct {
        const char* situation;
        std::set<std::string> selected;
        std::string note;
    } cases[] = {
        {"an app", {"/home/u/a", app.url}, apps},
        {"unused runtimes",
         {"/home/u/a", runtimes.url},
         "Runtimes do Flatpak sem uso não passam pela Lixeira: são removidos pelo próprio Flatpak."},
        {"an app and unused runtimes", {app.url, runtimes.url}, apps},
        {"unused runtimes and a simulator", {runtimes.url, simulator.url}, tools},
        {"an app and a simulator", {app.url, simulator.url}, tools},
        {"Podman's images",
         {"/home/u/a", podman.url},
         "Imagens do Podman não passam pela Lixeira: são removidas pelo próprio Podman."},
        {"Podman's images and a simulator",
         {podman.url, simulator.url},
         "Emuladores e itens do Docker e do Podman não passam pela Lixeira: são apagados de vez pelas "
         "próprias "
         "ferramentas."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // The request offers all five findings each time and only the ticks differ, so the note
        // has to come from what is chosen, not from what is listed.
        auto model =
            open(filesRequest({sheetFinding("/home/u/a"), app, runtimes, simulator, podman}, c.selected));
        EXPECT_TRUE(model->selectsPermanentOnly());
        EXPECT_TRUE(model->usesHoldButton());
        EXPECT_EQ(model->permanentOnlyNote().toStdString(), c.note);
    }
}

// A tier toggle under a search touches only the matching findings.
TEST_F(ReviewSheetModelTest, TierToggleUnderASearch) {
    // Five findings of 1 MB in one tier. Two contain the searched text once case is ignored, so a
    // toggle that reached the hidden rows would show up in the selection.
    std::vector<StorageFinding> findings;
    for (const char* name : {"Alpha", "alphabet", "Beta", "Gamma", "Delta"})
        findings.push_back(sheetFinding(std::string("/home/u/") + name));
    auto model = open(filesRequest(findings));
    QAbstractItemModelTester tester(static_cast<QAbstractItemModel*>(model->findings()), QAbstractItemModelTester::FailureReportingMode::Fatal);
    model->setSearch("ALPHA");
    EXPECT_EQ(static_cast<ReviewFindingListModel*>(model->findings())->count(), 2);
    model->setTierSelected("safe", true);
    EXPECT_EQ(model->selection(), (std::unordered_set<std::string>{"/home/u/Alpha", "/home/u/alphabet"}));
    // Under a search the header counts the rows that match, so two of two reads as fully checked
    // although three more findings wait behind the filter.
    auto header = model->tierHeaders().value("safe").toMap();
    EXPECT_TRUE(header.value("checked").toBool());
    EXPECT_EQ(header.value("countText").toString().toStdString(), "2 de 2 · 2 MB");
    model->setSearch("");
    // The header is a copied map, not a live view, so it has to be fetched again after the search
    // is cleared. The ticks survive; it is the group around them that grows to five.
    header = model->tierHeaders().value("safe").toMap();
    EXPECT_FALSE(header.value("checked").toBool());
    EXPECT_EQ(header.value("countText").toString().toStdString(), "2 de 5 · 2 MB")
        << "the group's bytes are those of its chosen rows";
    EXPECT_EQ(header.value("checkState").toInt(), Qt::PartiallyChecked) << "a group chosen in part shows it";
    model->setTierSelected("safe", false);
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(model->tierHeaders().value("safe").toMap().value("checkState").toInt(), Qt::Unchecked);
    model->setTierSelected("safe", true);
    EXPECT_EQ(model->tierHeaders().value("safe").toMap().value("checkState").toInt(), Qt::Checked);
    model->setTierSelected("safe", false);
}

// Copies share their name: each copy's row says which folder it is in, so
// the one that goes is plain at the point of confirmation.
TEST_F(ReviewSheetModelTest, EachCopyShowsItsFolder) {
    // The paths are built on the home directory the safety code uses, because the expected folders
    // are written with "~" in its place.
    const std::string home = SafetyGuard::homeDirectory();
    // A finding with proof of being a duplicate: a content hash and the one copy that is kept.
    // That proof is what makes the row show its folder, which is why the plain cache below expects
    // an empty one.
    auto copy = [&](const std::string& relative, const std::string& kept) {
        return changed(sheetFinding(home + "/" + relative), [&](auto& f) {
            f.duplicateProof = DuplicateProof{.expectedHash = std::string(64, 'a'), .retainedCopies = {home + "/" + kept}};
        });
    };
    auto model = open(filesRequest({copy("Pictures/Ferias/IMG_0412.jpg", "Downloads/IMG_0412.jpg"),
                                    copy("Pictures/Backup-celular/IMG_0412.jpg", "Downloads/IMG_0412.jpg"),
                                    sheetFinding(home + "/.cache/pip")}));
    const auto& rows = static_cast<ReviewFindingListModel*>(model->findings())->rows();
    // Keyed by path, so the check does not depend on the order of the rows; the titles could not
    // serve as keys, since both copies have the same one.
    std::map<std::string, std::string> folders;
    for (const auto& row : rows) folders[row.path.toStdString()] = row.folder.toStdString();
    EXPECT_EQ(folders, (std::map<std::string, std::string>{
                           {home + "/Pictures/Ferias/IMG_0412.jpg", "~/Pictures/Ferias"},
                           {home + "/Pictures/Backup-celular/IMG_0412.jpg", "~/Pictures/Backup-celular"},
                           {home + "/.cache/pip", ""},
                       }));
}

// One button does both jobs: it ticks what is missing while something is, and clears once
// everything selectable is ticked. Blocked findings do not count towards "everything".
TEST_F(ReviewSheetModelTest, SelectAllOrNone) {
    auto model = open(
        filesRequest({sheetFinding("/home/u/a"), sheetFinding("/home/u/b"), sheetFinding("/home/u/Keep/c")},
                     {"/home/u/a"}));
    // Two, not three: the finding in the never-clean folder is not offered. One of the two is
    // already ticked, and the number still gives the whole selectable set.
    EXPECT_EQ(model->selectAllTitle().toStdString(), "Marcar tudo (2)");
    model->toggleAll();
    EXPECT_EQ(model->selection(), (std::unordered_set<std::string>{"/home/u/a", "/home/u/b"}));
    EXPECT_EQ(model->selectAllTitle().toStdString(), "Desmarcar tudo");
    // While an analysis runs, nothing is confirmed and the selection stays.
    scanner->setIsScanningJunk(true);
    EXPECT_FALSE(model->confirmEnabled());
    EXPECT_FALSE(model->selectionBarEnabled());
    // With both rows ticked this call would clear them, so a selection that still has two shows it
    // was refused. The same call after the analysis does clear it.
    model->toggleAll();
    EXPECT_EQ(model->selection().size(), 2u);
    scanner->setIsScanningJunk(false);
    EXPECT_TRUE(model->confirmEnabled());
    model->toggleAll();
    EXPECT_TRUE(model->selection().empty());
    EXPECT_FALSE(model->confirmEnabled());
    // An empty selection blocks the confirmation but not the bar, which must stay usable to tick
    // something again.
    EXPECT_TRUE(model->selectionBarEnabled());

    auto nothing = open(filesRequest({sheetFinding("/home/u/Keep/c")}));
    nothing->toggleAll();
    EXPECT_TRUE(nothing->selection().empty());
    EXPECT_FALSE(nothing->confirmEnabled());
}

// A finding ticked before its folder joined the never-clean list leaves the
// selectable set and the selection, so nothing counts it, and is not sent.
TEST_F(ReviewSheetModelTest, SelectionGoneStaleBeforeConfirming) {
    auto model = open(filesRequest({sheetFinding("/home/u/a"), sheetFinding("/home/u/Later/b")},
                                   {"/home/u/a", "/home/u/Later/b"}));
    ASSERT_EQ(model->moveTitle().toStdString(), "Mover 2 itens para a Lixeira");
    // The list is replaced as a whole, so the fixture's folder is repeated to keep it protected.
    CleanupPreferences::setExcludedPaths({"/home/u/Keep", "/home/u/Later"});
    // Emitted by hand, as the preferences were set without going through the service. It is what
    // makes the open sheet read the list again and drop the tick.
    emit scanner->cleanupPreferencesChanged();
    EXPECT_EQ(model->selection(), (std::unordered_set<std::string>{"/home/u/a"}));
    EXPECT_EQ(model->moveTitle().toStdString(), "Mover 1 item para a Lixeira");
    EXPECT_EQ(model->chosenSelection(), (std::set<std::string>{"/home/u/a"}));
    // The dropped finding is not lost from the sheet: it moves to the blocked ones.
    EXPECT_EQ(model->blockedCount(), 1);
}

// The search field from 9 findings (blocked ones count), and what a search
// that matches nothing leaves: the empty text, also with a Docker
// recommendation, whose rows a search hides.
TEST_F(ReviewSheetModelTest, SearchFieldAndEmptyText) {
    // Gives the asked number of blocked findings plus one selectable, so the total is always one
    // more: 7 gives 8 rows and no search field, 8 gives 9 and the field.
    auto findings = [](int count) {
        std::vector<StorageFinding> list;
        for (int i = 0; i < count; ++i) list.push_back(sheetFinding("/home/u/Keep/f" + std::to_string(i)));
        list.push_back(sheetFinding("/home/u/a"));
        return list;
    };
    EXPECT_FALSE(open(filesRequest(findings(7)))->showsSearch());
    EXPECT_TRUE(open(filesRequest(findings(8)))->showsSearch());  // 8 blocked and 1 listed

    struct Case {
        const char* name;
        std::optional<DockerRecommendation> docker;
        QString search;
        bool emptyText;
        bool dockerRows;
    };
    // The empty text depends on what is left to see: a search hides the Docker rows as well, so a
    // recommendation does not prevent it, while without a search those rows are shown.
    const std::vector<Case> cases = {
        {"no match, no Docker", std::nullopt, "zzz", true, false},
        {"no match, Docker hidden by the search", recommendation(), "zzz", true, false},
        {"match", std::nullopt, "a", false, false},
        {"Docker without search", recommendation(), "", false, true},
    };
    for (const auto& c : cases) {
        auto model =
            open(filesRequest({sheetFinding("/home/u/a"), sheetFinding("/home/u/Keep/b")}, {}, c.docker));
        model->setSearch(c.search);
        EXPECT_EQ(model->showsEmptyText(), c.emptyText) << c.name;
        EXPECT_EQ(model->showsDockerRows(), c.dockerRows) << c.name;
        if (c.emptyText) {
            // The request also has a blocked finding. It must be filtered out like the rest, or
            // the empty text would stand over a visible row.
            EXPECT_EQ(static_cast<ReviewFindingListModel*>(model->findings())->count(), 0) << c.name;
            EXPECT_TRUE(model->tierHeaders().isEmpty()) << c.name;
        }
    }
    // Without findings the Docker rows alone are content enough, so the sheet is not called empty.
    auto onlyDocker = open(filesRequest({}, {}, recommendation()));
    EXPECT_FALSE(onlyDocker->showsEmptyText());
    EXPECT_TRUE(onlyDocker->showsDockerRows());
}

// A shared-blocks finding is listed under "Você escolhe" and left out of its
// header's bytes, chosen or not; one blocked finding reads in the singular and stays inert.
TEST_F(ReviewSheetModelTest, GroupsAndTheBlockedDisclosure) {
    auto shared = changed(sheetFinding("/home/u/shared", 9'000'000), [](auto& f) { f.sharedBlocks = true; });
    // A file with no category that asks for review: it can be ticked because its consequence is
    // spelled out, and it goes under the group the user decides on.
    auto personal = changed(sheetFinding("/home/u/video.mkv", 2'000'000), [](auto& f) {
        f.category.reset();
        f.disposition = StorageDisposition::review;
        f.explicitRemovalConsequence = "São arquivos pessoais.";
    });
    auto model =
        open(filesRequest({sheetFinding("/home/u/a"), shared, personal, sheetFinding("/home/u/Keep/x")}));
    auto* rows = static_cast<ReviewFindingListModel*>(model->findings());
    // The groups come in a fixed order, safe, then the user's choice, then blocked, with the
    // blocked row counted in the list.
    ASSERT_EQ(rows->count(), 4);
    EXPECT_EQ(rows->at(0).section.toStdString(), "safe");
    EXPECT_EQ(rows->at(1).section.toStdString(), "choose");
    EXPECT_EQ(rows->at(2).section.toStdString(), "choose");
    EXPECT_EQ(rows->at(3).section.toStdString(), "blocked");
    EXPECT_EQ(model->tierHeaders().value("choose").toMap().value("countText").toString().toStdString(),
              "0 de 2 · 0 MB");
    // Both rows are ticked, yet the header shows just the 2 MB of the video: the 9 MB with shared
    // blocks are counted as an item but not as bytes.
    model->setTierSelected("choose", true);
    EXPECT_EQ(model->tierHeaders().value("choose").toMap().value("countText").toString().toStdString(),
              "2 de 2 · 2 MB");
    // Cleared so that the captions below are judged on the cache alone at first; a personal file
    // still ticked would already take away their second sentence.
    model->setTierSelected("choose", false);
    EXPECT_EQ(model->blockedLabel().toStdString(), "1 item protegido ou em uso não será tocado");
    model->toggle("/home/u/Keep/x", true);
    EXPECT_FALSE(model->isSelected("/home/u/Keep/x"));

    // Personal files are never called recreatable.
    model->setPermanent(true);
    model->toggle("/home/u/a", true);
    EXPECT_EQ(model->destinationCaption().toStdString(),
              "Os itens são apagados de vez e o espaço volta imediatamente. Tudo aqui pode ser recriado pelo app ou "
              "pelo próximo build.");
    // One personal file among the chosen is enough to drop the promise that everything can be
    // recreated, even with a cache beside it.
    model->toggle("/home/u/video.mkv", true);
    EXPECT_EQ(model->destinationCaption().toStdString(),
              "Os itens são apagados de vez e o espaço volta imediatamente.");
}

}  // namespace
}  // namespace tidvane::ui
