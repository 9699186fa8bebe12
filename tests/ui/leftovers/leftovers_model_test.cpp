// Before any Qt header: the read journal's run has a member named like Qt's `emit` keyword.
#include "readcore/read_journal.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "services/scanner/disk_scanner_service.h"
#include "services/support/review_home.h"
#include "services/support/service_fixture.h"
#include "services/support/user_home.h"
#include "support/byte_units.h"
#include "ui/components/measurement_coverage_notice_model.h"
#include "ui/leftovers/leftovers_model.h"

namespace tidvane::ui {
namespace {

// The location type is "Caches" whatever the path says, so a file under Logs/ carries it too. With
// complete false the size is only what could be measured, and the issues say why.
AppRelatedFile libraryFile(const std::string& path, std::int64_t size, bool complete = true,
                           std::vector<std::string> issues = {}) {
    return AppRelatedFile{.url = "/home/al/Library/" + path,
                          .locationType = "Caches",
                          .sizeBytes = size,
                          .sizeIsComplete = complete,
                          .sizeIssues = std::move(issues)};
}

OrphanedLeftoverGroup leftoverGroup(const std::string& name, std::vector<AppRelatedFile> files) {
    return OrphanedLeftoverGroup{
        .inferredAppName = name, .identifierHint = "com.example." + name, .files = std::move(files)};
}

// The model under test over a scanner whose groups are set by hand, without a scan.
struct LeftoversModelScreen {
    explicit LeftoversModelScreen(std::vector<OrphanedLeftoverGroup> groups) {
        scanner = fixture.makeService();
        scanner->setLeftoverGroups(std::move(groups));
        model = std::make_unique<LeftoversModel>(scanner.get());
        // Watches the list model for the whole test and aborts the run on the first broken rule,
        // such as a change announced for rows that do not exist.
        tester = std::make_unique<QAbstractItemModelTester>(
            model->groups(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    QString groupId(int row) const {
        return model->groups()->index(row, 0).data(LeftoverGroupList::GroupIdRole).toString();
    }

    // Each member uses ones above it: the fixture makes the service, the model points at the
    // scanner and the tester at the model's list. Destruction runs from the bottom up, so none
    // outlives what it points at; keep this order.
    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner;
    std::unique_ptr<LeftoversModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// The badge reads ticked size / size of all groups. With "Velho" ticked that is 30 + 5 = 35 MB of
// 35 + 2 = 37 MB: both files of the ticked group count.
TEST(LeftoversModel, TheBadgeAndTheReviewButtonFollowTheTickedGroups) {
    struct Case {
        const char* name;
        std::vector<OrphanedLeftoverGroup> groups;
        // Row numbers, in the order of `groups`: the last case picks row 0, the zero-byte group,
        // though the one after it is larger.
        std::vector<int> ticked;
        QString badge;
        bool reviewEnabled;
    };
    const std::vector<Case> cases{
        {"no group", {}, {}, "0 MB / 0 MB", false},
        {"nothing ticked",
         {leftoverGroup("Velho", {libraryFile("Caches/a", 30 * test::MB)})},
         {},
         "0 MB / 30 MB",
         false},
        {"one of two ticked",
         {leftoverGroup("Velho",
                        {libraryFile("Caches/a", 30 * test::MB), libraryFile("Logs/a", 5 * test::MB)}),
          leftoverGroup("Antigo", {libraryFile("Caches/b", 2 * test::MB)})},
         {0},
         "35 MB / 37 MB",
         true},
        {"a zero-byte group alone keeps the button off",
         {leftoverGroup("Vazio", {libraryFile("Caches/c", 0, false, {"Sem permissão"})}),
          leftoverGroup("Outro", {libraryFile("Caches/d", 4 * test::MB)})},
         {0},
         "0 MB / 4 MB",
         false},
    };
    for (const auto& c : cases) {
        LeftoversModelScreen screen(c.groups);
        for (int row : c.ticked) screen.model->setSelected(screen.groupId(row), true);
        EXPECT_EQ(screen.model->badgeText(), c.badge) << c.name;
        // The button follows the ticked bytes and not the number of ticks: in the last case
        // setSelected is called for "Vazio", but its 0 bytes do not enable a review.
        EXPECT_EQ(screen.model->reviewEnabled(), c.reviewEnabled) << c.name;
        EXPECT_EQ(screen.model->hasGroups(), !c.groups.empty()) << c.name;
        EXPECT_EQ(screen.model->content(),
                  c.groups.empty() ? LeftoversModel::Content::Empty : LeftoversModel::Content::List)
            << c.name;
    }
}

// "Selecionar Tudo" ticks every group, one change each; the files' own
// flags are never touched, by a group's tick or by the two buttons.
TEST(LeftoversModel, SelectAllTicksEveryGroupAndLeavesTheFilesFlags) {
    auto withFlag = [](AppRelatedFile file, bool selected) {
        file.isSelected = selected;
        return file;
    };
    std::vector<OrphanedLeftoverGroup> groups;
    // Even-numbered files start flagged and odd ones not, 15 of each, so a change that sets the
    // flags and one that clears them would both be noticed.
    for (int i = 0; i < 30; ++i)
        groups.push_back(
            leftoverGroup("App" + std::to_string(i),
                          {withFlag(libraryFile("Caches/" + std::to_string(i), test::MB), i % 2 == 0)}));
    LeftoversModelScreen screen(groups);
    // Both spies start before selectAll(), so they count what it does: 30 groups go from unticked
    // to ticked, one dataChanged each. A reset would make a view rebuild its rows instead of
    // updating them.
    QSignalSpy changed(screen.model->groups(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(screen.model->groups(), &QAbstractItemModel::modelReset);

    screen.model->selectAll();
    EXPECT_EQ(changed.count(), 30);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(screen.model->badgeText(), "30 MB / 30 MB");
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_TRUE(screen.scanner->leftoverGroups()[i].isSelected);
        EXPECT_EQ(screen.scanner->leftoverGroups()[i].files[0].isSelected, i % 2 == 0);
    }
    EXPECT_EQ(screen.model->groups()->index(29, 0).data(LeftoverGroupList::IsSelectedRole).toBool(), true);

    screen.model->setSelected(screen.groupId(3), false);
    EXPECT_EQ(screen.model->badgeText(), "29 MB / 30 MB");
    screen.model->deselectAll();
    EXPECT_EQ(screen.model->badgeText(), "0 MB / 30 MB");
    for (std::size_t i = 0; i < groups.size(); ++i)
        EXPECT_EQ(screen.scanner->leftoverGroups()[i].files[0].isSelected, i % 2 == 0);
}

// A group counts whole in a review, so it can be ticked only when the
// review would tick every file of it; the card says why not, in the review's
// words, and neither its checkbox nor "Selecionar Tudo" ticks it.
TEST(LeftoversModel, AGroupTheReviewWouldNotTakeCannotBeTickedAndSaysWhy) {
    auto heldBack = [](AppRelatedFile file, std::string reason) {
        file.reviewHoldback = std::move(reason);
        return file;
    };
    const std::string recent = "Modificado na última hora; pode pertencer a uma tarefa recente.";
    // The row in this table, the row in the list and the index in the scanner's groups are the
    // same number; the loops below rely on it.
    const struct {
        const char* name;
        OrphanedLeftoverGroup group;
        bool canSelect;
        QString holdbackText;
    } cases[] = {
        {"nothing held back", leftoverGroup("Livre", {libraryFile("Caches/l", test::MB)}), true, ""},
        {"its only file held back",
         leftoverGroup("Recente", {heldBack(libraryFile("Caches/r", test::MB), recent)}), false,
         "Não pode ser marcado: Modificado na última hora; pode pertencer a uma tarefa recente."},
        {"one file of several held back: the first reason",
         leftoverGroup("Misto",
                       {libraryFile("Caches/m", test::MB), heldBack(libraryFile("Logs/m", test::MB), "Preso"),
                        heldBack(libraryFile("Cookies/m", test::MB), recent)}),
         false, "Não pode ser marcado: Preso"},
    };
    std::vector<OrphanedLeftoverGroup> groups;
    for (const auto& c : cases) groups.push_back(c.group);
    LeftoversModelScreen screen(groups);
    auto* list = screen.model->groups();
    for (int row = 0; row < list->rowCount(); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list->index(row, 0).data(LeftoverGroupList::CanSelectRole).toBool(), c.canSelect);
        EXPECT_EQ(list->index(row, 0).data(LeftoverGroupList::HoldbackTextRole).toString(), c.holdbackText);
        screen.model->setSelected(screen.groupId(row), true);
        // A refused tick is silent: setSelected(true) leaves the group unticked, so the flag ends
        // equal to canSelect. The tick is then taken back, so that selectAll() starts with none.
        EXPECT_EQ(screen.scanner->leftoverGroups()[static_cast<std::size_t>(row)].isSelected, c.canSelect);
        screen.model->setSelected(screen.groupId(row), false);
    }
    screen.model->selectAll();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(screen.scanner->leftoverGroups()[i].isSelected, cases[i].canSelect) << cases[i].name;
    // Only "Livre" is ticked, 1 MB. The total is 1 + 1 + 3 = 5 MB; "Misto" adds nothing to the
    // left side, although one of its three files is free.
    EXPECT_EQ(screen.model->badgeText(), "1 MB / 5 MB");

    // One ticked before it was held back (a rescan's judgement) still unticks.
    screen.scanner->setLeftoverGroupSelected(screen.scanner->leftoverGroups()[1].id, true);
    // Index 1 is "Recente". The tick above was set on the scanner itself, past the model's
    // setSelected, which refused it in the loop. Being held back stops the model from setting a
    // tick, not from clearing one.
    screen.model->deselectAll();
    for (const auto& group : screen.scanner->leftoverGroups()) EXPECT_FALSE(group.isSelected);
}

// One incomplete file makes the whole group's size a lower bound: 12 + 1 = 13 MB reads "Ao menos
// 13 MB". An incomplete 0 says nothing about the size and reads "Não verificado"; the group with
// only a complete file gets a plain number.
TEST(LeftoversModel, CardsShowTheirMeasurementAndTheNoticeGetsEveryIssue) {
    LeftoversModelScreen screen({
        leftoverGroup("Parcial", {libraryFile("Caches/p", 12 * test::MB, false, {"Sem permissão: /x"}),
                                  libraryFile("Logs/p", 1 * test::MB, true)}),
        leftoverGroup("Cego", {libraryFile("Caches/c", 0, false, {"Sem permissão: /x", "Tempo esgotado"})}),
        leftoverGroup("Inteiro", {libraryFile("Caches/i", 3 * test::MB)}),
    });
    auto* groups = screen.model->groups();
    const std::vector<QString> sizes{"Ao menos 13 MB", "Não verificado", "3 MB"};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(groups->index(row, 0).data(LeftoverGroupList::SizeTextRole).toString(),
                  sizes[static_cast<std::size_t>(row)]);
    EXPECT_EQ(groups->index(0, 0).data(LeftoverGroupList::IdentifierTextRole).toString(),
              "Identificador: com.example.Parcial");
    const QVariantList files = groups->index(0, 0).data(LeftoverGroupList::FilesRole).toList();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[1].toMap().value("path").toString(), "/home/al/Library/Logs/p");
    // Not "Logs": the role passes on the type stored in the file, and libraryFile stores "Caches"
    // for any path.
    EXPECT_EQ(files[1].toMap().value("locationType").toString(), "Caches");
    // Every issue in group and file order, repeats kept ...
    EXPECT_EQ(screen.model->issues(),
              (QStringList{"Sem permissão: /x", "Sem permissão: /x", "Tempo esgotado"}));
    // ... and the notice lists each once.
    std::vector<std::string> given;
    for (const QString& issue : screen.model->issues()) given.push_back(issue.toStdString());
    EXPECT_EQ(distinctCoverageIssues(given),
              (std::vector<std::string>{"Sem permissão: /x", "Tempo esgotado"}));
}

// content() puts a running scan before the groups: it says Busy while hasGroups() and
// reviewEnabled() still answer from the list. As the list is not replaced here, the same group is
// back when the flag drops.
TEST(LeftoversModel, TheBusyStateHidesTheCardsButKeepsTheTicks) {
    LeftoversModelScreen screen({leftoverGroup("Velho", {libraryFile("Caches/a", 30 * test::MB)})});
    screen.model->setSelected(screen.groupId(0), true);
    screen.scanner->setIsScanningLeftovers(true);
    EXPECT_EQ(screen.model->content(), LeftoversModel::Content::Busy);
    EXPECT_EQ(screen.model->actionTitle(), "Verificando...");
    EXPECT_TRUE(screen.model->hasGroups());
    EXPECT_TRUE(screen.model->reviewEnabled());
    screen.scanner->setIsScanningLeftovers(false);
    EXPECT_EQ(screen.model->actionTitle(), "Verificar de novo");
    EXPECT_EQ(screen.model->content(), LeftoversModel::Content::List);
}

// The real scanner over a home of the test's own, with no app installed.
struct ScannedHome {
    ScannedHome() {
        fixture.context.home = home.path();
        // The only folder for applications is an empty one, so programs installed on the machine
        // that runs the test do not change which files count as leftovers.
        fixture.context.applicationFolders = {system.makeDir("Applications")};
    }
    test::UserHome home;
    test::TempDir system;
    test::ServiceFixture fixture;
};

// The first show scans only while there is no group and no scan runs,
// against the real scanner over a home with one orphaned Library folder.
TEST(LeftoversModel, ShowingTheScreenScansOnlyAnEmptyIdleList) {
    ScannedHome scanned;
    scanned.home.allocatedFile("Library/Caches/com.example.gone/data", 600 * 1024);
    auto scanner = scanned.fixture.makeService();
    LeftoversModel model(scanner.get());
    QSignalSpy scans(scanner.get(), &DiskScannerService::isScanningLeftoversChanged);

    {
        // Taken before the first appeared() so that the scan is still running when the second one
        // comes. It ends with the block, before the wait for the scan to finish.
        const auto hold = scanned.fixture.held.hold();
        model.appeared();
        EXPECT_TRUE(model.isScanning());
        model.appeared();  // shown again while it runs
    }
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !model.isScanning(); }, 30000));
    // One change when the scan starts and one when it ends. A second scan started by the repeated
    // appeared() would add two more.
    EXPECT_EQ(scans.count(), 2);
    ASSERT_EQ(model.groups()->rowCount(), 1);
    // The name is inferred from the folder: the last part of "com.example.gone", with a capital.
    EXPECT_EQ(model.groups()->index(0, 0).data(LeftoverGroupList::InferredAppNameRole).toString(), "Gone");

    model.appeared();  // groups are kept: no new scan
    // No wait is needed: appeared() raises the flag before it returns, as seen above, so a new
    // scan would already have been counted.
    EXPECT_EQ(scans.count(), 2);
}

// Over the real scanner: "Selecionar Tudo" ticks every group the review
// would take, and the review it asks for offers exactly those, ticked.
TEST(LeftoversModel, SelectAllThenReviewOffersExactlyTheTickedGroups) {
    ScannedHome scanned;
    const test::UserHome& home = scanned.home;
    test::ServiceFixture& fixture = scanned.fixture;
    // Ages count back from the fixture's clock, not the real one, so the dates fit the time the
    // scanner is tested at.
    const auto dated = [&](const std::string& path, std::chrono::minutes age) {
        test::setModified(path, fixture.now - age);
        return path;
    };
    // No file is created at this path, so the launchers below name a program that is gone.
    const std::string gone = home.path("opt/gone/tool");
    const auto launcher = [&](const std::string& name, std::chrono::minutes age) {
        return dated(
            home.writeFile(".local/share/applications/" + name + ".desktop",
                           "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + gone + "\n"),
            age);
    };
    // Two launchers are older than an hour and one is 5 minutes old; that last one is what the
    // review holds back as recently modified.
    const std::string old = launcher("antigo", std::chrono::minutes(300));
    const std::string other = launcher("outro", std::chrono::minutes(90));
    const std::string fresh = launcher("recente", std::chrono::minutes(5));
    const std::string orphan = home.path("Library/Caches/com.example.gone");
    dated(home.allocatedFile("Library/Caches/com.example.gone/data", 600 * 1024), std::chrono::minutes(300));
    // The folder is dated last: creating the data file in it sets the folder's own modification
    // time to the present, which would undo an earlier dating.
    dated(orphan, std::chrono::minutes(300));
    auto scanner = fixture.makeService();
    LeftoversModel model(scanner.get());
    QCoro::waitFor(scanner->scanAppsAndLeftovers());
    ASSERT_EQ(model.groups()->rowCount(), 4);

    model.selectAll();
    std::set<std::string> ticked;
    for (const auto& group : scanner->leftoverGroups()) {
        EXPECT_EQ(group.isSelected, group.files[0].url != fresh) << group.files[0].url;
        if (group.isSelected) ticked.insert(group.files[0].url);
    }
    EXPECT_EQ(ticked, (std::set<std::string>{old, other, orphan}));
    model.review();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return scanner->cleanupRequest().has_value(); }, 30000));
    const CleanupRequest& request = *scanner->cleanupRequest();
    EXPECT_EQ(request.initialSelection, ticked);
    std::set<std::string> offered;
    // std::get throws if the request's target is of another kind, so this also checks that the
    // review is one of files.
    for (const auto& finding : std::get<CleanupRequest::Files>(request.target).findings)
        offered.insert(finding.url);
    // The recent launcher is not merely offered unticked, it is absent from the findings
    // altogether.
    EXPECT_EQ(offered, ticked);
}

}  // namespace
}  // namespace tidvane::ui
