// The startup items screen's rules over the real scanner: the scope chips and
// their counts over every job, the filtered list and its rows, the header,
// the content state, and what each button asks of the scanner (over fixture
// autostart folders) or of the desktop.
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_tools.h"
#include "platform/uuid.h"
#include "services/support/review_home.h"
#include "services/support/startup_fixture.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"
#include "ui/foundation/workspace.h"
#include "ui/startup/startup_items_channel_view_model.h"
#include "ui/support/recording_workspace.h"

namespace tidvane::ui {
namespace {

using StartupItemsScreen = StartupItemsChannelViewModel;

// Builds one job without touching the disk. The path is derived from the label, so distinct labels
// give distinct files, while `runAtLoad` is always the opposite of `keepAlive`. `loaded` only
// picks between `starts` and `paused`; a test that needs another state, a unit name or a shared
// file overwrites the field afterwards.
StartupAgentItem agentItem(const std::string& label, StartupAgentScope scope, bool loaded,
                           bool keepAlive = false) {
    return {.id = platform::Uuid(),
            .plistURL = "/fixture/" + label + ".desktop",
            .label = label,
            .programPath = "/opt/" + label + "/bin/run",
            .scope = scope,
            .runAtLoad = !keepAlive,
            .keepAlive = keepAlive,
            .sizeBytes = 512,
            .state = loaded ? StartupState::starts : StartupState::paused};
}

// Jobs of the three folders in the scanner's order: loaded first.
std::vector<StartupAgentItem> threeScopes() {
    // Several tests depend on these five jobs and their order. Two start, and the scopes hold 2
    // user, 1 global and 2 system jobs, which gives the "2 ativos / 5 total" and the chip counts
    // expected below. Alpha must stay at index 3, since one test reaches it by that index.
    return {
        agentItem("com.example.sync", StartupAgentScope::userAgent, true, true),
        agentItem("org.vendor.helper", StartupAgentScope::globalAgent, true),
        agentItem(".net..tool", StartupAgentScope::systemDaemon, false, true),
        agentItem("Alpha", StartupAgentScope::userAgent, false),  // paused, and no dots in its label
        agentItem("single.", StartupAgentScope::systemDaemon, false),
    };
}

// Keeps the order of the model's rows, so comparing the result checks both which jobs passed the
// filter and how they are sorted.
std::vector<std::string> labelsOf(const StartupAgentListModel& model) {
    std::vector<std::string> labels;
    for (const auto& row : model.rows()) labels.push_back(row.label.toStdString());
    return labels;
}

// The chips arrive as variant maps read by key. A missing "text" key yields an empty string, so a
// renamed key shows up as a failed comparison.
std::vector<std::string> chipTexts(const StartupItemsScreen& screen) {
    std::vector<std::string> texts;
    for (const QVariant& chip : screen.chips())
        texts.push_back(chip.toMap().value("text").toString().toStdString());
    return texts;
}

// The chip that is the current choice, by its text.
std::string chosenChip(const StartupItemsScreen& screen) {
    std::string chosen;
    for (const QVariant& chip : screen.chips()) {
        if (chip.toMap().value("selected").toBool())
            chosen += chip.toMap().value("text").toString().toStdString();
    }
    return chosen;
}

// A scanner over a home of the test's own, its Trash under XDG_DATA_HOME,
// startup folders of a fixture tree, and the recording desktop.
class StartupScreenTest : public test::ReviewHomeTest {
protected:
    // Members are initialized before this body runs, so the data folder and the tool paths are
    // already replaced when the scanner is made. `files_` belongs to a base class and therefore
    // exists before `xdg_` uses it.
    StartupScreenTest() : xdg_("XDG_DATA_HOME", files_.makeDir("data")) {
        // Reads `usage` at each call through `this`, so a change a test makes later is seen, and
        // stamps the copy with the current time.
        context.captureUsage = [this] {
            FileUsageSnapshot snapshot = usage;
            snapshot.capturedAt = platform::now();
            return snapshot;
        };
        context.startupFolders = std::make_shared<const platform::StartupFolders>(
            test::startupFoldersIn(files_ / "home", files_ / "machine"));
        // Made only after the context has its usage source and its startup folders, so the scanner
        // is set up with the fixture's tree and not with the machine's own folders.
        scanner = makeService();
        Workspace::setInstance(&workspace);
    }
    // The instance is a global pointer to a member of this fixture. It has to be cleared before
    // that member is destroyed, or the next code to ask for the workspace would use a dead object.
    ~StartupScreenTest() override { Workspace::setInstance(nullptr); }

    // A user's autostart entry, switched off when not `starts`.
    std::string userEntry(const std::string& name, const std::string& label, bool starts) {
        // `name` gives the file name and the program, `label` the name that the list shows. The
        // returned path is what the tests hand to `toggle`, `moveToTrash` and `reveal`. An entry
        // is switched off by the added Hidden=true line, not by leaving the file out.
        return files_.writeFile("home/.config/autostart/" + name + ".desktop",
                                "[Desktop Entry]\nType=Application\nName=" + label + "\nExec=/usr/bin/" +
                                    name + (starts ? "\n" : "\nHidden=true\n"));
    }
    // Returns at once when no listing is running, so call it after something that raises the flag.
    // The assertion leaves only this helper: after a timeout the test is marked failed, but its
    // remaining lines still run.
    void waitForListing() {
        ASSERT_TRUE(tidvane::test::waitFor([&] { return !scanner->isScanningStartupAgents(); }, 20000));
    }

    test::ScopedEnv xdg_;
    // No systemctl: only the fixture's files are listed.
    platform::ScopedSystemTools tools_{platform::SystemTools{.systemctl = "/nonexistent/systemctl"}};
    test::RecordingWorkspace workspace;
    // Declared last and so destroyed first, while the workspace, the tool paths and the
    // environment override it was made under are still in place.
    std::unique_ptr<DiskScannerService> scanner;
};

// Each chip filters the list; the counts, the totals and the active count are
// over every job whatever is chosen.
TEST_F(StartupScreenTest, ChipsFilterTheListWhileCountsStayOverAllJobs) {
    scanner->setStartupAgents(threeScopes());
    StartupItemsScreen screen(scanner.get());
    // Checks the model's signals and indexes on every change and aborts on an inconsistency, so
    // each scope change in the loop also tests that rows are removed and added correctly.
    QAbstractItemModelTester tester(screen.agents(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        int scope;
        std::string chosen;
        std::vector<std::string> labels;
    };
    // The cases run in order on one screen, so each starts from the previous choice. The labels
    // keep the scanner's order within every scope, which is why "com.example.sync", a started job,
    // comes before the paused "Alpha".
    const std::vector<Case> cases{
        {StartupItemsScreen::UserAgent, "Usuário (2)", {"com.example.sync", "Alpha"}},
        {StartupItemsScreen::GlobalAgent, "Global (1)", {"org.vendor.helper"}},
        {StartupItemsScreen::SystemDaemon, "Serviço (2)", {".net..tool", "single."}},
        {StartupItemsScreen::AllScopes,
         "Todos (5)",
         {"com.example.sync", "org.vendor.helper", ".net..tool", "Alpha", "single."}},
        {7,
         "Todos (5)",
         {"com.example.sync", "org.vendor.helper", ".net..tool", "Alpha", "single."}},  // no such chip
    };
    EXPECT_EQ(screen.selectedScope(), StartupItemsScreen::AllScopes);  // "Todos" whenever the screen is made
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen + " from " + std::to_string(c.scope));
        screen.selectScope(c.scope);
        EXPECT_EQ(chosenChip(screen), c.chosen);
        EXPECT_EQ(labelsOf(*screen.agents()), c.labels);
        EXPECT_EQ(chipTexts(screen),
                  (std::vector<std::string>{"Todos (5)", "Usuário (2)", "Global (1)", "Serviço (2)"}));
        // The two active jobs are a user and a global one. With the system scope chosen no visible
        // row is active, yet the count must still be 2.
        EXPECT_EQ(screen.activeCount(), 2);
        EXPECT_EQ(screen.totalCount(), 5);
        EXPECT_EQ(screen.badgeText().toStdString(), "2 ativos / 5 total");
        EXPECT_EQ(screen.contentState(), StartupItemsScreen::List);
        EXPECT_EQ(screen.actionTitle().toStdString(), "Atualizar serviços");
    }
}

TEST_F(StartupScreenTest, AChipWithNoJobsShowsTheEmptyStateUnderTheTotals) {
    scanner->setStartupAgents({agentItem("com.example.sync", StartupAgentScope::userAgent, true),
                               agentItem("org.vendor.helper", StartupAgentScope::globalAgent, false)});
    StartupItemsScreen screen(scanner.get());
    screen.selectScope(StartupItemsScreen::SystemDaemon);
    // Emptiness is decided by the filtered rows and not by the total: two jobs exist here, but
    // neither is a system one.
    EXPECT_EQ(screen.contentState(), StartupItemsScreen::Empty);
    EXPECT_EQ(screen.agents()->count(), 0);
    EXPECT_EQ(chosenChip(screen), "Serviço (0)");
    EXPECT_EQ(screen.badgeText().toStdString(), "1 ativos / 2 total");

    // No jobs at all, as on a desktop without launchd: zeros everywhere.
    scanner->setStartupAgents({});
    // The same screen is kept, so it has to follow the scanner's new list. Going back to all
    // scopes shows that the list itself is empty now, not merely the chosen chip.
    screen.selectScope(StartupItemsScreen::AllScopes);
    EXPECT_EQ(screen.contentState(), StartupItemsScreen::Empty);
    EXPECT_EQ(screen.badgeText().toStdString(), "0 ativos / 0 total");
    EXPECT_EQ(chipTexts(screen),
              (std::vector<std::string>{"Todos (0)", "Usuário (0)", "Global (0)", "Serviço (0)"}));
}

// While a listing runs only the spinner shows, but the chips still choose.
TEST_F(StartupScreenTest, WhileAListingRunsTheContentReadsAndChipsStillChoose) {
    scanner->setStartupAgents(threeScopes());
    // The flag is raised by hand and no scan runs, so the state holds until the test lowers it.
    // The five jobs are already set, which shows that reading takes precedence over a list that
    // could be shown.
    scanner->setIsScanningStartupAgents(true);
    StartupItemsScreen screen(scanner.get());
    EXPECT_EQ(screen.contentState(), StartupItemsScreen::Reading);
    EXPECT_TRUE(screen.isLoading());
    EXPECT_EQ(screen.actionTitle().toStdString(), "Lendo...");
    QSignalSpy chosen(&screen, &StartupItemsScreen::selectedScopeChanged);
    screen.selectScope(StartupItemsScreen::GlobalAgent);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosenChip(screen), "Global (1)");
    EXPECT_EQ(screen.contentState(), StartupItemsScreen::Reading);
    scanner->setIsScanningStartupAgents(false);
    EXPECT_EQ(screen.contentState(), StartupItemsScreen::List);
    // The choice made during the reading is kept and applied when it ends: one of the five jobs is
    // shown.
    EXPECT_EQ(labelsOf(*screen.agents()), (std::vector<std::string>{"org.vendor.helper"}));
}

TEST_F(StartupScreenTest, RowsShowVendorStatusBadgesAndTheTrashButtonOfUserJobs) {
    struct Expected {
        std::string vendor, program, badge, status, toggle;
        bool keepAlive, loaded, canTrash;
    };
    // The vendor names fit the second non-empty part of the dotted label, capitalized:
    // ".net..tool" has the parts "net" and "tool" and gives "Tool". "Alpha" and "single." have
    // only one such part, so the whole label stays as it is, trailing dot included.
    const std::vector<Expected> expected{
        {"Example", "Binário: /opt/com.example.sync/bin/run", "Usuário", "Ativo", "Pausar", true, true, true},
        {"Vendor", "Binário: /opt/org.vendor.helper/bin/run", "Global", "Ativo", "Pausar", false, true,
         false},
        {"Tool", "Binário: /opt/.net..tool/bin/run", "Serviço", "Pausado", "Ativar", true, false, false},
        {"Alpha", "Binário: /opt/Alpha/bin/run", "Usuário", "Pausado", "Ativar", false, false, true},
        {"single.", "Binário: /opt/single./bin/run", "Serviço", "Pausado", "Ativar", false, false, false},
    };
    scanner->setStartupAgents(threeScopes());
    StartupItemsScreen screen(scanner.get());
    // Must be fatal, because the loop reads rows by index and would run past the end of a shorter
    // list.
    ASSERT_EQ(screen.agents()->count(), static_cast<int>(expected.size()));
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const StartupAgentRow& row = screen.agents()->at(static_cast<int>(index));
        const Expected& want = expected[index];
        SCOPED_TRACE(row.label.toStdString());
        EXPECT_EQ(row.vendorName.toStdString(), want.vendor);
        EXPECT_EQ(row.programText.toStdString(), want.program);
        EXPECT_EQ(row.scopeBadge.toStdString(), want.badge);
        EXPECT_EQ(row.statusText.toStdString(), want.status);
        EXPECT_EQ(row.toggleTitle.toStdString(), want.toggle);
        EXPECT_EQ(row.keepAlive, want.keepAlive);
        EXPECT_EQ(row.loaded, want.loaded);
        // Follows the scope and not the state: the running com.example.sync and the paused Alpha
        // can both be trashed, while no global or system job here can.
        EXPECT_EQ(row.canTrash, want.canTrash);
    }
}

// A row the scanner would only refuse has no pause button; the instances of
// one template share its file yet are rows of their own, each with its button.
TEST_F(StartupScreenTest, TheMachinesUnitsHaveNoPauseButtonAndEachInstanceIsARow) {
    // Turns a plain job into a systemd unit by giving it a unit name and replacing the path that
    // `agentItem` derived from the label. That replacement is what lets two units point to one
    // file.
    const auto unit = [](const std::string& name, const std::string& file, StartupAgentScope scope) {
        StartupAgentItem item = agentItem(name, scope, true);
        item.plistURL = file;
        item.unitName = name;
        return item;
    };
    using S = StartupAgentScope;
    scanner->setStartupAgents({
        unit("ssh.service", "/usr/lib/systemd/system/ssh.service", S::systemDaemon),
        unit("pipewire.service", "/usr/lib/systemd/user/pipewire.service", S::globalAgent),
        unit("worker@a.service", "/home/al/.config/systemd/user/worker@.service", S::userAgent),
        unit("worker@b.service", "/home/al/.config/systemd/user/worker@.service", S::userAgent),
        agentItem("org.vendor.helper", S::globalAgent, true),
    });
    StartupItemsScreen screen(scanner.get());
    QAbstractItemModelTester tester(screen.agents(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Expected {
        std::string label;
        bool canToggle, canTrash;
    };
    // The scope alone does not decide the pause button: pipewire.service and org.vendor.helper are
    // both global, but only the second, an autostart entry with no unit name, can be toggled.
    const std::vector<Expected> expected{
        {"ssh.service", false, false},      {"pipewire.service", false, false},
        {"worker@a.service", true, true},   {"worker@b.service", true, true},
        {"org.vendor.helper", true, false},  // paused through the user's copy
    };
    ASSERT_EQ(screen.agents()->count(), static_cast<int>(expected.size()));
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const StartupAgentRow& row = screen.agents()->at(static_cast<int>(index));
        SCOPED_TRACE(expected[index].label);
        EXPECT_EQ(row.label.toStdString(), expected[index].label);
        EXPECT_EQ(row.canToggle, expected[index].canToggle);
        EXPECT_EQ(row.canTrash, expected[index].canTrash);
    }
    // Both rows have the same file path, so a key made from the path alone would be equal here and
    // the buttons could not tell the two instances apart.
    EXPECT_NE(screen.agents()->at(2).itemKey, screen.agents()->at(3).itemKey);
}

TEST_F(StartupScreenTest, AnEntryWhoseProgramIsFoundNowhereSaysSo) {
    auto items = threeScopes();
    items[3].programMissing = true;  // Alpha
    scanner->setStartupAgents(items);
    StartupItemsScreen screen(scanner.get());
    // Keyed by label, so the checks do not depend on row order. Looking up a label that is absent
    // creates an empty string, which fails the comparison instead of throwing.
    std::map<std::string, std::string> programs;
    for (const auto& row : screen.agents()->rows())
        programs[row.label.toStdString()] = row.programText.toStdString();
    EXPECT_EQ(programs["Alpha"], "Binário não encontrado: /opt/Alpha/bin/run");
    EXPECT_EQ(programs["com.example.sync"], "Binário: /opt/com.example.sync/bin/run");
}

// Each row says what the session or systemd will do with its item, and shows
// only the buttons that can do something.
TEST_F(StartupScreenTest, RowsSayWhetherEachItemStartsAndWhy) {
    using T = StartupState;
    // `agentItem` knows only started and paused, so the real state is written over its result.
    const auto unit = [](const std::string& name, T state) {
        StartupAgentItem item = agentItem(name, StartupAgentScope::userAgent, state == T::starts);
        item.state = state;
        item.unitName = name;
        return item;
    };
    StartupAgentItem triggered = unit("report.service", T::starts);
    triggered.triggeredBy = {"report.timer", "report.path"};
    // A refusal text takes away both buttons even though the state is `starts`. report.timer has
    // the same state and no refusal, and keeps both.
    triggered.moveRefusal = "report.timer o inicia";
    StartupAgentItem masked = unit("tracker.service", T::masked);
    masked.moveRefusal = "ele mascara a unidade";
    StartupAgentItem unread = agentItem("huge", StartupAgentScope::userAgent, false);
    unread.state = T::unknown;
    StartupAgentItem incomplete = agentItem("sem-exec", StartupAgentScope::userAgent, false);
    incomplete.state = T::invalid;
    scanner->setStartupAgents({triggered, unit("report.timer", T::starts), masked,
                               unit("my backup.service", T::invalid), unread, incomplete});
    StartupItemsScreen screen(scanner.get());
    struct Expected {
        std::string label, status, note;
        bool loaded, canToggle, canTrash;
    };
    // Three groups show here: a refused item has no buttons, an invalid or unreadable one can only
    // be trashed, and a plain started one has both. The note is empty only for the last.
    const std::vector<Expected> expected{
        {"report.service", "Ativo", "Iniciado por report.timer, report.path", true, false, false},
        {"report.timer", "Ativo", "", true, true, true},
        {"tracker.service", "Mascarado", "O systemd nunca o inicia: ligado a /dev/null", false, false, false},
        {"my backup.service", "Inválido", "O systemd não aceita este nome de unidade", false, false, true},
        {"huge", "Desconhecido",
         "Não foi possível ler o arquivo inteiro (grande demais ou com codificação inválida)", false, false,
         true},
        {"sem-exec", "Inválido", "Entrada sem Type=Application ou Exec: nunca inicia", false, false, true},
    };
    ASSERT_EQ(screen.agents()->count(), static_cast<int>(expected.size()));
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const StartupAgentRow& row = screen.agents()->at(static_cast<int>(index));
        const Expected& want = expected[index];
        SCOPED_TRACE(want.label);
        EXPECT_EQ(row.label.toStdString(), want.label);
        EXPECT_EQ(row.statusText.toStdString(), want.status);
        EXPECT_EQ(row.stateNote.toStdString(), want.note);
        EXPECT_EQ(row.loaded, want.loaded);
        EXPECT_EQ(row.canToggle, want.canToggle);
        EXPECT_EQ(row.canTrash, want.canTrash);
    }
    // Only report.service and report.timer count as active; masked, invalid and unknown items add
    // to the total alone.
    EXPECT_EQ(screen.badgeText().toStdString(), "2 ativos / 6 total");
}

// The real scanner behind the buttons: the first show lists the items, a
// toggle switches the entry and changes the one row in place, the trash
// button moves the entry, and the header lists again.
TEST_F(StartupScreenTest, EachButtonReachesTheScanner) {
    const std::string sync = userEntry("sync", "Sincronizador", true);
    const std::string alpha = userEntry("alpha", "Alpha", false);
    StartupItemsScreen screen(scanner.get());
    QAbstractItemModelTester tester(screen.agents(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A listing may end before the call returns: a listing ran when the flag went up.
    QSignalSpy listings(scanner.get(), &DiskScannerService::isScanningStartupAgentsChanged);
    QVector<int> states;
    // Records the state at every signal, because the reading state is over by the time the wait
    // returns and could not be checked afterwards.
    QObject::connect(&screen, &StartupItemsScreen::stateChanged, [&] { states << screen.contentState(); });
    screen.appear();
    waitForListing();
    // One listing changes the flag twice, up and down, so 2 means exactly one listing.
    EXPECT_EQ(listings.count(), 2);
    EXPECT_EQ(states.value(0), StartupItemsScreen::Reading);
    // The started entry comes first although "Alpha" sorts before "Sincronizador" by name.
    ASSERT_EQ(labelsOf(*screen.agents()), (std::vector<std::string>{"Sincronizador", "Alpha"}));
    EXPECT_EQ(screen.badgeText().toStdString(), "1 ativos / 2 total");

    // Shown again with a list: nothing is listed.
    StartupItemsScreen again(scanner.get());
    // A second screen over the same scanner, which already holds two items. The signal count must
    // stay at 2.
    again.appear();
    waitForListing();
    EXPECT_EQ(listings.count(), 2);

    // Both spies are made after the first listing, so the reset or changes it caused are not
    // counted against the toggle.
    QSignalSpy changedRows(screen.agents(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(screen.agents(), &QAbstractItemModel::modelReset);
    screen.toggle(QString::fromStdString(sync));
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !screen.agents()->at(0).loaded; }, 20000));
    EXPECT_NE(test::readFile(sync).find("Hidden=true"), std::string::npos);
    EXPECT_EQ(changedRows.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(screen.agents()->at(0).statusText.toStdString(), "Pausado");
    EXPECT_EQ(screen.agents()->at(0).toggleTitle.toStdString(), "Ativar");
    EXPECT_EQ(screen.badgeText().toStdString(), "0 ativos / 2 total");

    screen.toggle(QString::fromStdString(alpha));
    // Alpha is still at index 1 although it is now the only started entry: a toggle does not sort
    // the list again, so a row does not jump away under the pointer.
    ASSERT_TRUE(tidvane::test::waitFor([&] { return screen.agents()->at(1).loaded; }, 20000));
    // Searches for the key alone, so an entry left with Hidden=false would fail too: switching on
    // removes the line.
    EXPECT_EQ(test::readFile(alpha).find("Hidden"), std::string::npos);
    EXPECT_EQ(screen.activeCount(), 1);

    screen.moveToTrash(QString::fromStdString(alpha));
    ASSERT_TRUE(tidvane::test::waitFor([&] { return screen.agents()->count() == 1; }, 20000));
    EXPECT_FALSE(test::exists(alpha));
    // The Trash lies under the data folder that the fixture set through XDG_DATA_HOME, with the
    // file name unchanged.
    EXPECT_TRUE(test::exists(files_ / "data/Trash/files/alpha.desktop"));
    EXPECT_EQ(screen.badgeText().toStdString(), "0 ativos / 1 total");
    EXPECT_EQ(scanner->lastStatusMessage(), "Agente de inicialização Alpha movido para a Lixeira.");

    // A path the list does not hold asks nothing of anyone.
    const std::string before = test::readFile(sync);
    screen.toggle(QStringLiteral("/etc/passwd"));
    // Alpha's path was valid until the move above; now that its row is gone, it must be treated
    // like any unknown path.
    screen.moveToTrash(QString::fromStdString(alpha));
    screen.reveal(QStringLiteral("/etc/passwd"));
    // Runs the event loop for a moment, so that work wrongly started by the three calls would have
    // time to change the file or reach the workspace.
    QTest::qWait(100);
    EXPECT_EQ(test::readFile(sync), before);
    EXPECT_TRUE(workspace.calls.isEmpty());

    screen.reveal(QString::fromStdString(sync));
    EXPECT_EQ(workspace.calls, QStringList{QStringLiteral("reveal ") + QString::fromStdString(sync)});

    userEntry("beta", "beta", true);
    screen.refresh();
    waitForListing();
    // Two more changes make one more listing, the refresh. The toggles and the move to the Trash
    // therefore updated the list without scanning again.
    EXPECT_EQ(listings.count(), 4);
    // The paused sync entry plus beta, which was written to disk after the first listing and is
    // found only by the refresh.
    EXPECT_EQ(screen.totalCount(), 2);
}

// A job toggled while another scope is chosen changes no shown row, but the
// header's count follows.
TEST_F(StartupScreenTest, AToggleOutsideTheChosenScopeChangesOnlyTheCounts) {
    userEntry("alpha", "Alpha", false);
    StartupItemsScreen screen(scanner.get());
    screen.appear();
    waitForListing();
    screen.selectScope(StartupItemsScreen::GlobalAgent);
    QSignalSpy changedRows(screen.agents(), &QAbstractItemModel::dataChanged);
    // Goes to the scanner directly, since the job has no visible row to press. The wait runs the
    // event loop until the task ends, so the checks below need no polling.
    QCoro::waitFor(scanner->toggleLaunchAgent(scanner->startupAgents().front()));
    EXPECT_EQ(screen.activeCount(), 1);
    EXPECT_EQ(screen.badgeText().toStdString(), "1 ativos / 1 total");
    // The filtered model holds no row for this job, so it must not announce a change, while the
    // header still moves from 0 to 1 active.
    EXPECT_EQ(changedRows.count(), 0);
    EXPECT_EQ(screen.contentState(), StartupItemsScreen::Empty);
}

}  // namespace
}  // namespace tidvane::ui
