/*
 * Checks how the developer screen's model turns a storage report into groups, rows, a selection
 * and one flat list. The tests act through the model's calls, or change the scanner's report or
 * scanning flag, and then read the result from the group model, the row model of a group or the
 * entry model. Preferences, clock, scanner and guardian belong to the fixture object, so each test
 * starts from the same findings with nothing marked. Blocked rows appear only after
 * setShowBlocked(true), which many of the counts depend on.
 */
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <chrono>
#include <memory>

#include "services/guardian/storage_guardian.h"
#include "services/support/service_fixture.h"
#include "ui/developer/dev_junk_fixture.h"
#include "ui/developer/dev_junk_model.h"
#include "ui/support/recording_workspace.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;
const QString kTool = QStringLiteral("/home/al/code/tool/.build");
const QString kClaude = QStringLiteral("/home/al/.claude/projects/velho");

// The view model over a real scanner and guardian holding the small report;
// file dates come from a table, not the disk.
class DevJunkModelTest : public ::testing::Test {
protected:
    using G = DeveloperJunkGroup;

    // The report goes into the scanner first, so the guardian and the model are built over a
    // filled scanner. The guardian gets the fixture's store and clock, which keeps the never-clean
    // list and all ages independent of the machine.
    DevJunkModelTest() {
        scanner->setStorageReport(test::devReport());
        StorageGuardian::Seams seams;
        seams.defaults = preferences.store();
        seams.now = [this] { return fixture.now; };
        guardian = std::make_unique<StorageGuardian>(scanner.get(), nullptr, seams);
        model = makeModel();
    }

    // The lambdas capture this, and the model takes plain pointers to scanner and guardian, so the
    // model must not outlive the fixture.
    std::unique_ptr<DevJunkModel> makeModel() {
        DevJunkModel::Options options;
        options.home = "/home/al";
        options.now = [this] { return fixture.now; };
        options.modified = [this](const std::string& path) -> std::optional<platform::Date> {
            // 30 hours make one full day, which the row shows as "Há 1 dia". The editor cache gets
            // 40 days, enough for the recommended set, and for other paths no date is known.
            if (path == test::kDerived.toStdString()) return fixture.now - 30h;
            if (path == "/home/al/.config/Code/Cache") return fixture.now - 40 * 24h;
            return std::nullopt;
        };
        return std::make_unique<DevJunkModel>(scanner.get(), guardian.get(), options);
    }

    // The group has to be listed at that moment: one holding only blocked rows has no header until
    // blocked rows are shown. The title is converted with an explicit length, so it needs no
    // terminator.
    const DevGroupItem& header(G group) const {
        const QString key =
            QString::fromUtf8(title(group).data(), static_cast<qsizetype>(title(group).size()));
        const int row = model->groupModel()->indexOfKey(key);
        EXPECT_GE(row, 0) << key.toStdString();
        return model->groupModel()->at(row);
    }
    // The group has to be open as well, because the row model of a closed group is empty.
    const DevRowItem& row(G group, const QString& key) const {
        const int at = model->rowModel(group)->indexOfKey(key);
        EXPECT_GE(at, 0) << key.toStdString();
        return model->rowModel(group)->at(at);
    }

    // Declared first so that the in-memory store is in place before scanner and guardian are made.
    // Members are destroyed in reverse, so the model goes first and the store last.
    test::DevPreferences preferences;
    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner = fixture.makeService();
    std::unique_ptr<StorageGuardian> guardian;
    std::unique_ptr<DevJunkModel> model;
};

TEST_F(DevJunkModelTest, HeadersCarryTotalsCountsAndCheckboxes) {
    // The testers stay attached for the whole test and check the models on each change signal; in
    // Fatal mode an inconsistent signal ends the run at once.
    QAbstractItemModelTester groupsTester(model->groupModel(),
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester rowsTester(model->rowModel(G::projects),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Xcode can free 7 GB and projects 6 GB, then Claude and the editors 1 GB each. Codex holds 5
    // GB but comes after them, because blocks shared with other files do not count towards its
    // total.
    EXPECT_EQ(model->groupsBySize(),
              QStringList({"Xcode e iOS", "Artefatos de projetos (Node, Rust, Python, Gradle)",
                           "Claude Code e Desktop", "Editores e IDEs", "Android e Gradle", "OpenAI Codex",
                           "Antigravity e Agentes IA", "Pacotes, Runtimes e Versões (mise, Ruby, Node)",
                           "Modelos e datasets de IA (Hugging Face, Ollama, LM Studio)"}));
    // Groups without rows are not listed.
    EXPECT_EQ(model->groupModel()->count(), 5);

    const DevGroupItem& xcode = header(G::xcode);
    // 4 GB of DerivedData plus simulators of 2 GB and 1 GB.
    EXPECT_EQ(xcode.totalText, "7 GB");
    EXPECT_EQ(xcode.countText, "3 itens");
    EXPECT_EQ(xcode.checkState, Qt::Unchecked);
    EXPECT_TRUE(xcode.checkEnabled);
    EXPECT_EQ(xcode.symbol, "hammer.fill");
    EXPECT_EQ(xcode.color, "blue");

    // Brings in the packages and Android groups, whose findings are all blocked and which had no
    // header until now.
    model->setShowBlocked(true);
    const DevGroupItem& packages = header(G::packages);
    EXPECT_EQ(packages.totalText, "0 MB") << "nothing selectable";
    EXPECT_EQ(packages.countText, "2 itens");
    EXPECT_FALSE(packages.checkEnabled);
    EXPECT_EQ(header(G::android).countText, "1 item");

    model->setRowChecked(test::kApp, true);
    // The 2 counts the rows that can be marked, app and tool. The blocked keep row is listed but
    // left out, although the plain count further down says 3.
    EXPECT_EQ(header(G::projects).countText, "1 de 2 marcados");
    EXPECT_TRUE(header(G::projects).countHighlighted);
    EXPECT_EQ(header(G::projects).checkState, Qt::PartiallyChecked) << "a group marked in part shows it";
    model->setRowChecked(kClaude, true);
    model->setGroupChecked(header(G::projects).key, true);
    // Fully checked with two of three rows marked, since a blocked row must not hold the group at
    // partial for ever.
    EXPECT_EQ(header(G::projects).checkState, Qt::Checked);
    // The selection comes back sorted by path and not in the order of marking: app was marked
    // before the Claude folder.
    EXPECT_EQ(model->selection(), QStringList({kClaude, test::kApp, kTool}));
    model->setGroupChecked(header(G::projects).key, false);
    EXPECT_EQ(model->selection(), QStringList({kClaude})) << "other groups' keys stay";
    EXPECT_EQ(header(G::projects).countText, "3 itens");
}

TEST_F(DevJunkModelTest, RowsCarryTheirTexts) {
    const DevRowItem& derived = row(G::xcode, test::kDerived);
    EXPECT_EQ(derived.pathText, "~/Library/Developer/Xcode/DerivedData");
    EXPECT_EQ(derived.sizeText, "4 GB");
    EXPECT_EQ(derived.badgeText, "Seguro");
    EXPECT_EQ(derived.inactivityText, "Há 1 dia") << "the injected file date";
    // The bar is the row's part of what its group can free, here 4 GB of 7 GB.
    EXPECT_DOUBLE_EQ(derived.share, 4.0 / 7.0);
    EXPECT_FALSE(derived.isLast);
    // At 1 GB this simulator is the smallest of the three Xcode rows, which puts it last.
    EXPECT_TRUE(row(G::xcode, QStringLiteral("/home/al/Library/Developer/CoreSimulator/Devices/B2")).isLast);
    EXPECT_EQ(
        row(G::xcode, QStringLiteral("/home/al/Library/Developer/CoreSimulator/Devices/A1")).inactivityText,
        "Sem uso há 40 dias");

    model->setShowBlocked(true);
    const DevRowItem& keep = row(G::projects, QStringLiteral("/home/al/code/keep/node_modules"));
    EXPECT_FALSE(keep.selectable);
    EXPECT_FALSE(keep.checkEnabled);
    // Row 0 is the keep folder, as 8 GB is the largest size in the group; a blocked row is drawn
    // faded.
    EXPECT_DOUBLE_EQ(model->rowModel(G::projects)
                         ->data(model->rowModel(G::projects)->index(0), DevJunkRowListModel::RowOpacityRole)
                         .toDouble(),
                     0.65);
    EXPECT_DOUBLE_EQ(keep.share, 1.0) << "8 GB over a 6 GB total is a full bar";
    EXPECT_EQ(keep.menu.size(), 1);
}

// With the home /home/al, a folder of /home/alice keeps its whole path.
TEST_F(DevJunkModelTest, OnlyALeadingHomeFolderReadsAsTilde) {
    StorageReport report;
    // Starts with the letters of /home/al but is another folder. A plain prefix test would turn it
    // into "~ice/proj/node_modules".
    report.findings.push_back(test::devFinding("/home/alice/proj/node_modules", "node_modules de alice",
                                               JunkCategory::projectArtifacts, test::GB,
                                               StorageDisposition::review));
    // Holds the home path twice; only the leading one may become a tilde, which a replacement of
    // all occurrences would get wrong.
    report.findings.push_back(test::devFinding("/home/al/proj/home/al/node_modules", "node_modules aninhado",
                                               JunkCategory::projectArtifacts, test::GB,
                                               StorageDisposition::review));
    scanner->setStorageReport(report);
    EXPECT_EQ(row(G::projects, QStringLiteral("/home/alice/proj/node_modules")).pathText,
              "/home/alice/proj/node_modules");
    EXPECT_EQ(row(G::projects, QStringLiteral("/home/al/proj/home/al/node_modules")).pathText,
              "~/proj/home/al/node_modules");
}

TEST_F(DevJunkModelTest, ANewAnalysisTrimsTheSelectionTheSameOneDoesNot) {
    model->markAvailable();
    // Three Xcode rows, two projects and one each from Claude, Codex and the editors. Blocked
    // findings are not marked.
    EXPECT_EQ(model->selection().size(), 8);
    model->setActiveFilter(QStringLiteral("Projetos"));
    EXPECT_EQ(model->chosen().size(), 8) << "a pill hides rows but keeps them chosen";

    // A copy without the app finding but with the same scannedAt stands for an analysis that was
    // edited in place. The key stays in selection() while chosen(), which needs a matching
    // finding, falls from 8 to 7.
    StorageReport same = scanner->storageReport();
    std::erase_if(same.findings, [](const StorageFinding& f) { return f.url == test::kApp.toStdString(); });
    scanner->setStorageReport(same);
    EXPECT_TRUE(model->selection().contains(test::kApp)) << "same scannedAt: the stale key stays, uncounted";
    EXPECT_EQ(model->chosen().size(), 7);

    StorageReport next = same;
    // A later scannedAt is what marks the report as a new analysis and makes the model drop keys
    // that no longer have a finding.
    next.scannedAt = same.scannedAt + 1h;
    scanner->setStorageReport(next);
    EXPECT_FALSE(model->selection().contains(test::kApp));
    EXPECT_EQ(model->selection().size(), 7);
}

TEST_F(DevJunkModelTest, ProtectKeepsOnlyWhatIsStillAvailable) {
    model->setRowChecked(test::kApp, true);
    model->setRowChecked(kTool, true);
    model->setRowChecked(test::kDerived, true);
    // Attached after the three marks, so it counts only the signals that protect causes.
    QSignalSpy selection(model.get(), &DevJunkModel::selectionChanged);
    model->protect(QStringLiteral("/home/al/code"));
    // App and tool lie under the protected folder and can no longer be chosen; DerivedData lies
    // outside it and stays marked.
    EXPECT_EQ(model->selection(), QStringList({test::kDerived}));
    EXPECT_GE(selection.count(), 1);
    // The earlier entry "/home/al/code/keep" is gone because the new folder already covers it, so
    // the list holds no nested paths.
    EXPECT_EQ(guardian->excludedPaths(), std::vector<std::string>({"/home/al/code"}));
    EXPECT_EQ(row(G::xcode, test::kDerived).badgeText, "Seguro");
    model->setShowBlocked(true);
    EXPECT_EQ(row(G::projects, test::kApp).badgeText, "Protegido por você");
    EXPECT_FALSE(model->groupModel()->rows().empty());
}

TEST_F(DevJunkModelTest, BusyDisablesCheckboxesButNotReveal) {
    test::RecordingWorkspace workspace;
    // The instance is process-wide and points at a local object, so it is set back to null before
    // the test ends.
    Workspace::setInstance(&workspace);
    scanner->setIsScanningJunk(true);
    EXPECT_TRUE(model->busy());
    EXPECT_FALSE(header(G::xcode).checkEnabled);
    EXPECT_FALSE(row(G::xcode, test::kDerived).checkEnabled);
    // Both calls must be ignored by the model itself while it is busy; disabled checkboxes alone
    // would not stop a call from elsewhere.
    model->setRowChecked(test::kDerived, true);
    model->setGroupChecked(header(G::xcode).key, true);
    EXPECT_TRUE(model->selection().isEmpty());
    model->reveal(test::kDerived);
    EXPECT_EQ(workspace.calls, QStringList({QStringLiteral("reveal ") + test::kDerived}));
    Workspace::setInstance(nullptr);
    // No new report arrives here: the end of the scan alone has to refresh the rows and enable
    // their checkboxes.
    scanner->setIsScanningJunk(false);
    EXPECT_TRUE(row(G::xcode, test::kDerived).checkEnabled);
}

TEST_F(DevJunkModelTest, SearchAndPillsOpenEveryGroupUntilCleared) {
    const QString xcode = QStringLiteral("Xcode e iOS");
    model->setGroupOpen(xcode, false);
    EXPECT_FALSE(model->isOpen(xcode));
    EXPECT_EQ(model->rowModel(G::xcode)->count(), 0);
    // The header still counts the three findings although the closed group's row model is empty,
    // so the count must not be taken from that model.
    EXPECT_EQ(header(G::xcode).rowCount, 3);
    model->setSearch(QStringLiteral("i"));
    EXPECT_TRUE(model->isOpen(xcode));
    // A close made during a search lasts only until the search text changes. It is kept apart from
    // the state the user set before searching.
    model->setGroupOpen(xcode, false);
    EXPECT_FALSE(model->isOpen(xcode)) << "a group opened by the search stays open when the user closes it";
    EXPECT_EQ(model->rowModel(G::xcode)->count(), 0);
    model->setSearch(QStringLiteral("ix"));
    EXPECT_TRUE(model->isOpen(xcode)) << "a new search opens every group again";
    // With search and pill both gone, the user's own state is back: Xcode was closed at the start
    // and is closed again.
    model->setSearch({});
    EXPECT_FALSE(model->isOpen(xcode));
    model->setActiveFilter(QStringLiteral("Pesos pesados"));
    EXPECT_TRUE(model->isOpen(xcode));
    EXPECT_TRUE(model->showsHeavyweights());
    model->setActiveFilter(QStringLiteral("Recomendados"));
    EXPECT_FALSE(model->showsHeavyweights());
    // An unknown pill name is ignored and the current filter stays, so a stale name cannot leave
    // the screen without a filter.
    model->setActiveFilter(QStringLiteral("nenhum"));
    EXPECT_EQ(model->activeFilter(), "Recomendados");

    model->setActiveFilter(QStringLiteral("Tudo"));
    model->toggleAllGroups();  // one group was collapsed: the rest close
    EXPECT_FALSE(model->isOpen(QStringLiteral("Claude Code e Desktop")));
    // Now every group is closed, so the same call opens them all. As long as one is still open, it
    // closes instead.
    model->toggleAllGroups();
    EXPECT_TRUE(model->isOpen(xcode));
}

// Under a pill every group opens, and each still closes and opens again
// from its header, as its hint "Recolher o grupo" says; the next pill opens
// every group again.
TEST_F(DevJunkModelTest, AGroupOpenedByAPillClosesFromItsHeader) {
    const QString claude = QStringLiteral("Claude Code e Desktop");
    model->setActiveFilter(QStringLiteral("Agentes de IA"));
    ASSERT_TRUE(model->isOpen(claude));
    ASSERT_GT(model->rowModel(G::claude)->count(), 0);
    // Looks the role number up by its name, as a view would, so the test does not depend on the
    // value of the role.
    EXPECT_EQ(model->groupModel()->data(model->groupModel()->index(model->groupModel()->indexOfKey(claude)),
                                        model->groupModel()->roleNames().key("hint"))
                  .toString()
                  .toStdString(),
              "Recolher o grupo");

    model->toggleGroupOpen(claude);
    EXPECT_FALSE(model->isOpen(claude));
    EXPECT_EQ(model->rowModel(G::claude)->count(), 0);
    EXPECT_FALSE(header(G::claude).isOpen);
    model->toggleGroupOpen(claude);
    EXPECT_TRUE(model->isOpen(claude));
    EXPECT_GT(model->rowModel(G::claude)->count(), 0);

    model->toggleGroupOpen(claude);
    // Leaving the pill and taking it again must forget the close made under it, which is why the
    // test goes through "Tudo" first.
    model->setActiveFilter(QStringLiteral("Tudo"));
    model->setActiveFilter(QStringLiteral("Agentes de IA"));
    EXPECT_TRUE(model->isOpen(claude)) << "the next pill leaves a group closed";

    // Under a pill the call has to close the groups the pill opened too, not just those open by
    // the user's own choice.
    model->toggleAllGroups();  // every group the user keeps open closes
    EXPECT_FALSE(model->isOpen(claude)) << "collapsing all leaves the pill's groups open";
}

// The screen's one list: each listed group's header in the groups' order,
// then the rows of an open group in its own order; the last entry of a group
// (a closed group's header, an open group's last row) carries the gap. A
// tick changes its row's entry in place, and closing a group takes only its
// rows out: the list's items in view stay as they are.
TEST_F(DevJunkModelTest, TheListHoldsEachHeaderThenTheRowsOfAnOpenGroup) {
    // Stays attached to the end, so the tick and the close below are checked for consistent
    // signals as well.
    DevJunkEntryListModel* entries = model->entryModel();
    QAbstractItemModelTester tester(entries, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString xcode = QStringLiteral("Xcode e iOS");
    const QString claude = QStringLiteral("Claude Code e Desktop");
    model->setGroupOpen(xcode, false);
    model->setGroupOpen(claude, true);

    QStringList headers;
    for (const DevListEntry& entry : entries->rows())
        if (entry.isHeader) headers << entry.groupKey;
    QStringList groups;
    for (const DevGroupItem& group : model->groupModel()->rows()) groups << group.key;
    EXPECT_EQ(headers, groups);

    // Returns a copy of the entry, so a value taken from it does not change with the list.
    const auto at = [&](int row) { return entries->at(row); };
    ASSERT_TRUE(at(0).isHeader);
    EXPECT_EQ(at(0).groupKey, xcode);
    EXPECT_FALSE(at(0).group.isOpen);
    EXPECT_TRUE(at(0).endsGroup) << "a closed group's header ends it";
    EXPECT_TRUE(at(1).isHeader) << "a closed group lists no rows";

    // Header keys carry the prefix "group:" while rows use their bare path, so the two cannot
    // clash in the one list.
    const int claudeHeader = entries->indexOfKey(QStringLiteral("group:") + claude);
    ASSERT_GE(claudeHeader, 0);
    EXPECT_FALSE(at(claudeHeader).endsGroup);
    QStringList listed;
    // Walks from the header to the next header or the end of the list, which is exactly the
    // stretch that belongs to the group.
    for (int i = claudeHeader + 1; i < entries->count() && !at(i).isHeader; ++i) {
        EXPECT_EQ(at(i).groupKey, claude);
        EXPECT_EQ(at(i).endsGroup, at(i).row.isLast);
        listed << at(i).row.key;
    }
    QStringList expected;
    for (const DevRowItem& row : model->rowModel(G::claude)->rows()) expected << row.key;
    EXPECT_EQ(listed, expected);
    ASSERT_TRUE(listed.contains(kClaude));
    EXPECT_TRUE(at(claudeHeader + static_cast<int>(listed.size())).endsGroup);
    EXPECT_EQ(entries->data(entries->index(entries->indexOfKey(kClaude)), entries->roleNames().key("title")),
              row(G::claude, kClaude).title);

    // The spies start after the groups are set up, so they see just the tick and, further down,
    // the close.
    QSignalSpy inserted(entries, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(entries, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(entries, &QAbstractItemModel::modelReset);
    QSignalSpy changed(entries, &QAbstractItemModel::dataChanged);
    model->setRowChecked(kClaude, true);
    EXPECT_TRUE(entries->at(entries->indexOfKey(kClaude)).row.checked);
    // An insert, removal or reset would make a view rebuild items, where a tick should only
    // repaint them.
    EXPECT_EQ(inserted.count() + removed.count() + reset.count(), 0);
    // Each signal covers a range from its first to its last index. Only the ticked row and its
    // group's header, whose count and check state depend on it, may lie in that range. Nothing was
    // inserted or removed, so claudeHeader is still the right index.
    for (const QList<QVariant>& change : changed) {
        const int first = change.at(0).toModelIndex().row();
        const int last = change.at(1).toModelIndex().row();
        for (int i = first; i <= last; ++i)
            EXPECT_TRUE(i == entries->indexOfKey(kClaude) || i == claudeHeader) << "entry " << i << " changed";
    }

    const int before = entries->count();
    model->setGroupOpen(claude, false);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    // Exactly the group's rows are gone; its header stays and now carries the gap itself.
    EXPECT_EQ(entries->count(), before - listed.size());
    EXPECT_LT(entries->indexOfKey(kClaude), 0);
    EXPECT_TRUE(entries->at(entries->indexOfKey(QStringLiteral("group:") + claude)).endsGroup);
}

TEST_F(DevJunkModelTest, MarkButtons) {
    model->setShowBlocked(true);
    model->markVisible();
    EXPECT_EQ(model->selection().size(), 8) << "blocked rows are listed but never marked";
    model->clearSelection();
    // Leaves the app folder at 45 idle days, simulator A1 at 40 and the editor cache, which is 40
    // days old by the date table. The .build folder with 2 days and simulator B2 with 3 are too
    // recent. The selection is cleared first, so nothing left from markVisible can appear in the
    // result.
    model->markRecommended();
    // DerivedData changed yesterday: safe, but not idle for the 30 days.
    EXPECT_EQ(model->selection(),
              QStringList({"/home/al/.config/Code/Cache",
                           "/home/al/Library/Developer/CoreSimulator/Devices/A1", test::kApp}));
}

}  // namespace
}  // namespace tidvane::ui
