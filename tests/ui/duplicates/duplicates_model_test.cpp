// Before any Qt header: the read journal's run has a member named like Qt's `emit` keyword.
#include "readcore/read_journal.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>
#include <time.h>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "services/scanner/disk_scanner_service.h"
#include "services/support/review_home.h"
#include "services/support/service_fixture.h"
#include "ui/duplicates/duplicates_model.h"
#include "support/byte_units.h"
#include "ui/support/utc_zone.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;
using Role = DuplicateGroupList::Role;

// The fixture's clock at noon UTC (22 Dec 2026) less `days`: noon keeps the day in UTC.
platform::Date daysAgo(int days) { return test::fixedNow() + 3h - days * 24h; }

// A group of `copies` copies of `size` bytes under /home/al/Downloads, newest
// first; `marked` gives the marks by position.
DuplicateGroup duplicateGroup(const std::string& stem, int copies, std::int64_t size,
                              std::vector<bool> marked = {}) {
    // The hash is the same in every group, so groups are told apart by their id, never by hashHex.
    DuplicateGroup group{.hashHex = std::string(64, 'a'), .eachFileSizeBytes = size};
    for (int i = 0; i < copies; ++i) {
        const std::string name = stem + "-" + std::to_string(i) + ".jpg";
        // Copy i is i days old, which makes copy 0 the newest. Positions beyond the end of marked
        // are left unmarked, so {false, true} on three copies marks only the second.
        group.files.push_back(DuplicateFileEntry{
            .url = "/home/al/Downloads/" + name,
            .name = name,
            .modifiedDate = daysAgo(i),
            .isSelectedForRemoval = i < static_cast<int>(marked.size()) && marked[static_cast<std::size_t>(i)],
        });
    }
    return group;
}

// The scanner with `groups`, the screen's view model over it and a tester
// that fails on any inconsistent signal of the list.
struct DuplicatesModelScreen {
    // The groups are set before the model is made, so the list starts out filled and no signal is
    // sent for them. The tester comes last and watches every later change; its Fatal mode aborts
    // the run at the first inconsistency.
    explicit DuplicatesModelScreen(std::vector<DuplicateGroup> groups = {}) {
        scanner = fixture.makeService();
        scanner->setDuplicateGroups(std::move(groups));
        model = std::make_unique<DuplicatesModel>(scanner.get());
        tester = std::make_unique<QAbstractItemModelTester>(
            model->groups(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    QVariant data(int row, int role) const { return model->groups()->index(row, 0).data(role); }
    // The row of the copy `file` of group `g`.
    int copyRow(int g, int file) const {
        // Each group takes one header row plus one row per copy. With three copies in group 0,
        // group 1 has its header at row 4 and its first copy at 5.
        int row = 0;
        for (int i = 0; i < g; ++i) row += 1 + static_cast<int>(scanner->duplicateGroups()[i].files.size());
        return row + 1 + file;
    }
    // Goes through the model with ids as text, as the list's checkbox would, so the scanner can
    // refuse the mark; the tests check for that.
    void mark(int g, int file, bool marked) const {
        const auto& group = scanner->duplicateGroups()[static_cast<std::size_t>(g)];
        model->setMarked(QString::fromStdString(group.id.text()),
                         QString::fromStdString(group.files[static_cast<std::size_t>(file)].id.text()), marked);
    }

    // The order matters: members are destroyed from the last to the first, so the tester goes
    // before the model it watches, the model before its scanner, and the scanner before the
    // fixture that made it.
    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner;
    std::unique_ptr<DuplicatesModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Every signal a list model can send, counted.
struct ListSignals {
    explicit ListSignals(QAbstractItemModel* model)
        : dataChanged(model, &QAbstractItemModel::dataChanged),
          reset(model, &QAbstractItemModel::modelReset),
          inserted(model, &QAbstractItemModel::rowsInserted),
          removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved),
          layout(model, &QAbstractItemModel::layoutChanged) {}
    // Zero means that rows were changed only in place: none added, removed, moved or reset.
    int structural() const { return reset.count() + inserted.count() + removed.count() + moved.count() + layout.count(); }
    // Lists rows in the order their signals came and keeps repeats, so comparing with an exact
    // list also checks the order and that no row is announced twice.
    QList<int> changedRows() const {
        QList<int> rows;
        for (const auto& call : dataChanged) {
            const auto first = call[0].value<QModelIndex>().row();
            const auto last = call[1].value<QModelIndex>().row();
            // Both ends of a dataChanged range are inclusive, so a single-row change has first
            // equal to last.
            for (int row = first; row <= last; ++row) rows << row;
        }
        return rows;
    }
    QSignalSpy dataChanged, reset, inserted, removed, moved, layout;
};

// ---- the header, the warning, the main area and the review button ----

TEST(DuplicatesView, TheHeaderBadgeCountsGroupsOnlyAfterASearch) {
    struct Case {
        bool searched;
        std::size_t groups;
        // nullopt means no badge at all, which is different from a badge reading "0 grupos" after
        // a search that found nothing.
        std::optional<QString> badge;
    };
    const Case cases[] = {
        {false, 0, std::nullopt},
        {false, 3, std::nullopt},  // groups alone, before any search finished, show none
        {true, 0, "0 grupos"},
        {true, 1, "1 grupo"},
        {true, 7, "7 grupos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.searched << " " << c.groups);
        EXPECT_EQ(duplicatesView({.hasScannedDuplicates = c.searched, .groupCount = c.groups}).headerBadge, c.badge);
    }
}

TEST(DuplicatesView, TheIntroNamesTheDefaultFoldersThisHomeHas) {
    // Starts with a space because it follows the sentence before it directly. With no default
    // folder, the whole "Por padrão" sentence is dropped and the tail follows the size limit.
    const QString tail = " Você também pode escolher outras pastas. Mantenha ao menos uma cópia de cada grupo.";
    struct Case {
        QStringList folders;
        QString intro;
    };
    // Names are joined with commas and " e " before the last; a single name gets neither.
    const Case cases[] = {
        {{"Downloads", "Vídeos", "Música", "Imagens", "Público"},
         "Arquivos a partir de 1 MB. Por padrão: Downloads, Vídeos, Música, Imagens e Público." + tail},
        {{"Transferências", "Vídeos"}, "Arquivos a partir de 1 MB. Por padrão: Transferências e Vídeos." + tail},
        {{"Downloads"}, "Arquivos a partir de 1 MB. Por padrão: Downloads." + tail},
        {{}, "Arquivos a partir de 1 MB." + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folders.join(",").toStdString());
        EXPECT_EQ(duplicatesView({.defaultFolders = c.folders}).introText, c.intro);
    }
}

TEST(DuplicatesView, TheWarningCountsReadProblems) {
    struct Case {
        std::size_t issues;
        bool shown;
        QString label;
    };
    // No problem gives an empty label rather than a count of zero, and one problem takes the
    // singular "aviso".
    const Case cases[] = {
        {0, false, ""},
        {1, true, "Busca parcial · 1 aviso de leitura"},
        {2, true, "Busca parcial · 2 avisos de leitura"},
    };
    for (const auto& c : cases) {
        const auto view = duplicatesView({.hasScannedDuplicates = true, .issueCount = c.issues});
        EXPECT_EQ(view.showsWarning, c.shown) << c.issues;
        EXPECT_EQ(view.warningLabel, c.label) << c.issues;
    }
}

TEST(DuplicatesView, TheMainAreaIsBusyThenGroupsThenOneOfThreeEmptyViews) {
    const QString limited = "O resultado se limita aos arquivos que puderam ser lidos. Pastas fora desta busca não "
                            "foram analisadas.";
    struct Case {
        const char* situation;
        DuplicatesInputs in;
        DuplicatesContent content;
        QString title;
        QString description;
    };
    // A running search comes before everything else, even with groups in hand, and groups come
    // before the empty views. Read problems never hide groups; they only change the title when
    // nothing was found. Outside the empty views, both texts are blank.
    const Case cases[] = {
        {"never searched", {}, DuplicatesContent::Empty, "Busque arquivos duplicados",
         "A busca compara os arquivos das pastas indicadas acima."},
        {"searched, nothing found", {.hasScannedDuplicates = true}, DuplicatesContent::Empty,
         "Nenhuma cópia idêntica encontrada", limited},
        {"searched with read problems, nothing found", {.hasScannedDuplicates = true, .issueCount = 1},
         DuplicatesContent::Empty, "Nenhuma cópia identificada na parte analisada", limited},
        {"groups found", {.hasScannedDuplicates = true, .groupCount = 2}, DuplicatesContent::Groups, "", ""},
        {"a partial search still lists its groups", {.hasScannedDuplicates = true, .groupCount = 2, .issueCount = 3},
         DuplicatesContent::Groups, "", ""},
        {"a running search hides the groups of the last one",
         {.hasScannedDuplicates = true, .isScanningDuplicates = true, .groupCount = 2}, DuplicatesContent::Busy, "",
         ""},
        {"the first search", {.isScanningDuplicates = true}, DuplicatesContent::Busy, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const auto view = duplicatesView(c.in);
        EXPECT_EQ(view.content, c.content);
        EXPECT_EQ(view.emptyTitle, c.title);
        EXPECT_EQ(view.emptyDescription, c.description);
    }
    EXPECT_EQ(duplicatesView({.isScanningDuplicates = true}).actionTitle, "Comparando arquivos…");
    EXPECT_EQ(duplicatesView({}).actionTitle, "Buscar duplicados");
    // Having searched isn't enough to offer keeping the newest; there must be at least one group.
    EXPECT_FALSE(duplicatesView({.hasScannedDuplicates = true}).showsKeepNewest);
    EXPECT_TRUE(duplicatesView({.hasScannedDuplicates = true, .groupCount = 1}).showsKeepNewest);
}

TEST(DuplicatesView, TheReviewNeedsMarkedBytesAndNothingRunning) {
    struct Case {
        const char* situation;
        DuplicatesInputs in;
        bool enabled;
        QString title;
    };
    // One running task of the four is enough to disable the review. The amount stays in the title
    // while it is disabled, so the user still sees what is marked.
    const Case cases[] = {
        {"nothing marked", {.groupCount = 1}, false, "Revisar cópias (0 MB)"},
        {"marked", {.groupCount = 1, .selectedBytes = 4 * test::MB}, true, "Revisar cópias (4 MB)"},
        {"a search runs", {.isScanningDuplicates = true, .groupCount = 1, .selectedBytes = 4 * test::MB},
         false, "Revisar cópias (4 MB)"},
        {"an analysis runs", {.groupCount = 1, .selectedBytes = 4 * test::MB, .isScanningJunk = true}, false,
         "Revisar cópias (4 MB)"},
        {"a cleanup runs", {.groupCount = 1, .selectedBytes = 4 * test::MB, .isCleaningJunk = true}, false,
         "Revisar cópias (4 MB)"},
        {"a restore runs", {.groupCount = 1, .selectedBytes = 4 * test::MB, .isRestoring = true}, false,
         "Revisar cópias (4 MB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const auto view = duplicatesView(c.in);
        EXPECT_EQ(view.reviewEnabled, c.enabled);
        EXPECT_EQ(view.reviewTitle, c.title);
    }
}

// ---- the rows ----

TEST(DuplicateRows, TheBadgeFollowsTheMarkAndTheNewestCopy) {
    struct Case {
        bool marked;
        bool newest;
        std::optional<CopyBadge> badge;
    };
    // The mark wins over the age: the newest copy, once marked, reads "Remover cópia" like any
    // other. An unmarked copy has a badge only if it is the newest.
    const Case cases[] = {
        {false, true, CopyBadge{"Manter (Mais recente)", "green"}},
        {false, false, std::nullopt},
        {true, true, CopyBadge{"Remover cópia", "red"}},
        {true, false, CopyBadge{"Remover cópia", "red"}},
    };
    for (const auto& c : cases) EXPECT_EQ(copyBadge(c.marked, c.newest), c.badge) << c.marked << c.newest;
}

// Copies sharing the latest time to the nanosecond: none reads "Mais
// recente", the header says why, and keeping the newest selects nothing in
// that group while the other group keeps its newest.
TEST(DuplicateRows, ATieHasNoNewestAndItsGroupSaysWhy) {
    auto tie = duplicateGroup("t", 3, 2 * test::MB);
    // Copies 0 and 1 now both date from one day ago and copy 2 from two days ago, so the tie is
    // for the latest time. A tie among older copies would still leave one newest.
    tie.files[0].modifiedDate = tie.files[1].modifiedDate;
    DuplicatesModelScreen screen({tie, duplicateGroup("b", 2, 1 * test::MB)});
    const QString why = "Cópias com a mesma data e hora: nenhuma é a mais recente. Escolha qual manter.";
    EXPECT_EQ(screen.data(0, Role::NoteRole).toString(), why);
    for (int copy = 0; copy < 3; ++copy)
        EXPECT_EQ(screen.data(screen.copyRow(0, copy), Role::BadgeTextRole), "");
    // Row 4 is the header of group b, after the tied group's header and three copies.
    EXPECT_EQ(screen.data(4, Role::NoteRole).toString(), "");
    EXPECT_EQ(screen.data(screen.copyRow(1, 0), Role::BadgeTextRole), "Manter (Mais recente)");

    screen.model->keepNewest();
    for (int copy = 0; copy < 3; ++copy)
        EXPECT_FALSE(screen.data(screen.copyRow(0, copy), Role::IsMarkedRole).toBool()) << copy;
    EXPECT_EQ(screen.data(0, Role::SelectedTextRole).toString(), "Selecionado: 0 MB");
    // Shows that keepNewest did run: group b's older copy is marked although the tied group was
    // skipped.
    EXPECT_TRUE(screen.data(screen.copyRow(1, 1), Role::IsMarkedRole).toBool());
    // Marked by hand, a copy of the tie reads as any marked copy.
    screen.mark(0, 2, true);
    EXPECT_EQ(screen.data(screen.copyRow(0, 2), Role::BadgeTextRole), "Remover cópia");
    EXPECT_EQ(screen.data(screen.copyRow(0, 0), Role::BadgeTextRole), "");
}

// A header per group, then its copies in the scanner's order: three copies
// unmarked show "Manter" on the first only and select "0 MB"; marking the
// first makes it "Remover cópia" and leaves the others without a badge.
TEST(DuplicateRows, GroupsAreFlattenedWithTheirTextsAndBadges) {
    // Keeps the zone at UTC for the whole test, since the expected dates are calendar days that
    // would depend on the machine's zone.
    test::UtcZone utc;
    DuplicatesModelScreen screen(
        {duplicateGroup("a", 3, 4 * test::MB), duplicateGroup("b", 2, 1'500'000, {false, true})});
    // One header and three copies, then one header and two copies.
    ASSERT_EQ(screen.model->groups()->rowCount(), 7);
    struct Expected {
        bool header;
        const char* text;  // title, or display path
        const char* selectedOrDate;
        const char* badge;
        const char* tint;
    };
    const Expected rows[] = {
        {true, "3 cópias idênticas · 4 MB cada", "Selecionado: 0 MB", "", ""},
        {false, "/home/al/Downloads/a-0.jpg", "22 de dez. de 2026", "Manter (Mais recente)", "green"},
        {false, "/home/al/Downloads/a-1.jpg", "21 de dez. de 2026", "", ""},
        {false, "/home/al/Downloads/a-2.jpg", "20 de dez. de 2026", "", ""},
        {true, "2 cópias idênticas · 1,5 MB cada", "Selecionado: 1,5 MB", "", ""},
        {false, "/home/al/Downloads/b-0.jpg", "22 de dez. de 2026", "Manter (Mais recente)", "green"},
        {false, "/home/al/Downloads/b-1.jpg", "21 de dez. de 2026", "Remover cópia", "red"},
    };
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        const auto& want = rows[row];
        EXPECT_EQ(screen.data(row, Role::IsHeaderRole).toBool(), want.header);
        // Header rows and copy rows answer to different roles, so the row's kind decides which
        // text is asked for.
        EXPECT_EQ(screen.data(row, want.header ? Role::TitleRole : Role::DisplayPathRole).toString(), want.text);
        EXPECT_EQ(screen.data(row, want.header ? Role::SelectedTextRole : Role::DateTextRole).toString(),
                  want.selectedOrDate);
        EXPECT_EQ(screen.data(row, Role::BadgeTextRole).toString(), want.badge);
        EXPECT_EQ(screen.data(row, Role::BadgeTintRole).toString(), want.tint);
        // Rows 4 to 6 are the header and the two copies of group b, so the role holds for the
        // whole last group and not just its header.
        EXPECT_EQ(screen.data(row, Role::IsLastGroupRole).toBool(), row >= 4);
    }
    EXPECT_TRUE(screen.data(3, Role::IsLastCopyRole).toBool());
    EXPECT_FALSE(screen.data(2, Role::IsLastCopyRole).toBool());
    EXPECT_EQ(screen.model->view().headerBadge, std::nullopt);  // set directly: no search has finished

    // Allowed although this is the newest copy, because two others of the group stay unmarked.
    screen.mark(0, 0, true);
    EXPECT_EQ(screen.data(1, Role::BadgeTextRole).toString(), "Remover cópia");
    EXPECT_EQ(screen.data(2, Role::BadgeTextRole).toString(), "");
    EXPECT_EQ(screen.data(3, Role::BadgeTextRole).toString(), "");
    EXPECT_EQ(screen.data(0, Role::SelectedTextRole).toString(), "Selecionado: 4 MB");
    // The total runs over all groups: 4 MB just marked in a and the 1.5 MB that b-1 brought in.
    EXPECT_EQ(screen.model->reviewTitle(), "Revisar cópias (5,5 MB)");
}

// ---- what the scanner's changes do to the list ----

// A checkbox asks the scanner; a refused mark leaves the row unmarked and
// says why, a kept one changes only its row and its header's amount.
TEST(DuplicatesModel, MarkingChangesTheCopyAndItsHeaderOnlyAndARefusalNothing) {
    DuplicatesModelScreen screen(
        {duplicateGroup("a", 2, 3 * test::MB), duplicateGroup("b", 3, 2 * test::MB)});
    // Lives for the whole test, unlike the list spies, which are made anew in each block so that
    // their counts start at zero.
    QSignalSpy view(screen.model.get(), &DuplicatesModel::viewChanged);
    {
        ListSignals spies(screen.model->groups());
        screen.mark(1, 2, true);
        EXPECT_EQ(spies.structural(), 0);
        // Row 6 is the copy: header 3, then its third copy. The copy is announced before its
        // header.
        EXPECT_EQ(spies.changedRows(), (QList<int>{screen.copyRow(1, 2), 3}));
        EXPECT_TRUE(screen.data(screen.copyRow(1, 2), Role::IsMarkedRole).toBool());
        EXPECT_TRUE(screen.model->reviewEnabled());
        // One mark leads to one viewChanged, although two rows changed.
        EXPECT_EQ(view.count(), 1);
    }
    {
        ListSignals spies(screen.model->groups());
        screen.mark(0, 1, true);
        screen.mark(0, 0, true);  // the last kept copy of group a: refused
        // Only the accepted mark shows here: copy row 2 and header 0. The refused one adds no row,
        // not even a repeat of the header.
        EXPECT_EQ(spies.changedRows(), (QList<int>{2, 0}));
        EXPECT_FALSE(screen.data(1, Role::IsMarkedRole).toBool());
        EXPECT_EQ(screen.scanner->lastStatusMessage(), "Mantenha pelo menos uma cópia de cada grupo.");
        // 2 MB from the first block plus the 3 MB marked here; the refused copy adds nothing.
        EXPECT_EQ(screen.model->reviewTitle(), "Revisar cópias (5 MB)");
    }
}

// Keeping the newest re-marks every group in place; a new search's groups
// replace the list at once; changing the folders empties it and brings back
// the never-searched view.
TEST(DuplicatesModel, KeepingTheNewestChangesRowsInPlaceAndANewSearchReplacesThem) {
    DuplicatesModelScreen screen(
        {duplicateGroup("a", 3, 3 * test::MB), duplicateGroup("b", 2, 2 * test::MB)});
    // Needed for the badge, which stays away until a search has finished even when groups are
    // present.
    screen.scanner->setHasScannedDuplicates(true);
    EXPECT_EQ(screen.model->headerBadge().toString(), "2 grupos");
    {
        ListSignals spies(screen.model->groups());
        screen.model->keepNewest();
        EXPECT_EQ(spies.structural(), 0);
        // Both headers' amounts and every copy but the kept ones.
        QList<int> changed = spies.changedRows();
        // Sorted because only the set of rows matters here, not the order in which they were
        // announced. A row announced twice would still fail the comparison.
        std::sort(changed.begin(), changed.end());
        // Rows 1 and 5 are the newest copies of the two groups. They were unmarked before and stay
        // so, and are therefore not announced.
        EXPECT_EQ(changed, (QList<int>{0, 2, 3, 4, 6}));
        // Two copies of 3 MB in group a and one of 2 MB in group b.
        EXPECT_EQ(screen.model->reviewTitle(), "Revisar cópias (8 MB)");
    }
    {
        ListSignals spies(screen.model->groups());
        screen.scanner->setDuplicateGroups({duplicateGroup("c", 2, 1 * test::MB)});
        // New groups arrive as a single reset rather than as removals and insertions.
        EXPECT_EQ(spies.reset.count(), 1);
        EXPECT_EQ(spies.inserted.count() + spies.removed.count(), 0);
        EXPECT_EQ(screen.model->groups()->rowCount(), 3);
        EXPECT_EQ(screen.model->headerBadge().toString(), "1 grupo");
    }
    // New folders make the old result meaningless, so both the groups and the mark of a finished
    // search go. That is why the title is the never-searched one and not "nothing found".
    screen.scanner->setDuplicateRoots({"/home/al/Projetos"});
    EXPECT_EQ(screen.model->groups()->rowCount(), 0);
    EXPECT_FALSE(screen.model->headerBadge().isValid());
    EXPECT_EQ(screen.model->content(), DuplicatesModel::Content::Empty);
    EXPECT_EQ(screen.model->emptyTitle(), "Busque arquivos duplicados");
    // Changing the folders doesn't start a search by itself.
    EXPECT_FALSE(screen.scanner->isScanningDuplicates());
}

// Twenty thousand groups of three copies: marking one copy changes its row
// and its header, never the list around them.
TEST(DuplicatesModel, MarkingOneOfTwentyThousandGroupsChangesTwoRows) {
    std::vector<DuplicateGroup> groups;
    groups.reserve(20'000);
    for (int i = 0; i < 20'000; ++i)
        groups.push_back(duplicateGroup("g" + std::to_string(i), 3, 2 * test::MB));
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    scanner->setDuplicateGroups(std::move(groups));
    // Built directly rather than through DuplicatesModelScreen, so no QAbstractItemModelTester is
    // attached to this list.
    DuplicatesModel model(scanner.get());
    // Four rows per group: a header and three copies.
    ASSERT_EQ(model.groups()->rowCount(), 80'000);

    ListSignals spies(model.groups());
    // A reference into the scanner's own list. The ids are turned into strings before setMarked
    // runs, and the reference isn't used after that call.
    const auto& target = scanner->duplicateGroups()[12'345];
    model.setMarked(QString::fromStdString(target.id.text()), QString::fromStdString(target.files[1].id.text()),
                    true);
    EXPECT_EQ(spies.structural(), 0);
    // Each group before it takes four rows, so the header is at 49380 and the second copy two rows
    // below it, at 49382.
    EXPECT_EQ(spies.changedRows(), (QList<int>{12'345 * 4 + 2, 12'345 * 4}));
    EXPECT_EQ(model.reviewTitle(), "Revisar cópias (2 MB)");
}

// ---- the first visit ----

class DuplicatesFirstVisit : public test::ReviewHomeTest {};

// The first visit searches once; a visit while it runs and a visit after it
// finished (even with nothing found) start none.
TEST_F(DuplicatesFirstVisit, SearchesOnceAndNeverAgainOnceASearchFinished) {
    // The two files have the same bytes and lie in different folders. At 2 MiB each, they are
    // above the 1 MB from which files are compared, so the search finds exactly one group.
    homeFile("Downloads/foto.jpg", std::string(2 * 1024 * 1024, 'f'), 5h);
    homeFile("Pictures/foto.jpg", std::string(2 * 1024 * 1024, 'f'), 3h);
    auto scanner = makeService();
    // Made before the first visit, so it counts both the start and the end of the search.
    QSignalSpy scanning(scanner.get(), &DiskScannerService::isScanningDuplicatesChanged);
    DuplicatesModel model(scanner.get());

    {
        // Lasts until the block closes. The checks on the running search belong inside the block,
        // and the wait for its end must come after it.
        const auto hold = held.hold();
        model.appeared();
        EXPECT_TRUE(scanner->isScanningDuplicates());
        EXPECT_EQ(model.content(), DuplicatesModel::Content::Busy);
        EXPECT_EQ(model.actionTitle(), "Comparando arquivos…");
        // A second visit during the search; the count of two changes below shows that it started
        // nothing.
        model.appeared();
    }
    // Fatal, because the checks below read the finished result. The limit is in milliseconds, one
    // minute.
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !scanner->isScanningDuplicates(); }, 60000));
    EXPECT_EQ(scanning.count(), 2);  // one start, one end
    EXPECT_EQ(model.headerBadge().toString(), "1 grupo");
    EXPECT_EQ(model.content(), DuplicatesModel::Content::Groups);
    // The group's header and its two copies.
    EXPECT_EQ(model.groups()->rowCount(), 3);

    // Takes away the groups but leaves the mark of a finished search. The next visit therefore
    // starts nothing, and the empty view says that nothing was found instead of inviting a first
    // search.
    scanner->setDuplicateGroups({});
    model.appeared();
    EXPECT_FALSE(scanner->isScanningDuplicates());
    EXPECT_EQ(scanning.count(), 2);
    EXPECT_EQ(model.emptyTitle(), "Nenhuma cópia idêntica encontrada");
}

}  // namespace
}  // namespace tidvane::ui
