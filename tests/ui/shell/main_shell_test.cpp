#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/formatting.h"
#include "platform/user_defaults.h"
#include "services/support/demo_home.h"
#include "services/updater/self_updater_service.h"
#include "ui/developer/dev_junk_model.h"
#include "ui/foundation/navigation.h"
#include "ui/shell/main_shell.h"

#include "ui/support/quiet_updater.h"
#include "support/byte_units.h"

namespace tidvane::ui {
namespace {

using test::quietUpdater;

// The real services over the demo home, and the shell over them.
class MainShellTest : public ::testing::Test {
protected:
    MainShell::Services services() {
        return {.scanner = &demo.scanner(),
                .monitor = &demo.monitor(),
                .guardian = &demo.guardian(),
                .updater = updater.get(),
                .navigation = &navigation};
    }

    test::DemoHome demo;
    std::unique_ptr<SelfUpdaterService> updater = quietUpdater();
    Navigation navigation{nullptr};
};

std::vector<std::string> entryTexts(const QVariantList& entries, const char* key) {
    std::vector<std::string> result;
    for (const QVariant& entry : entries) result.push_back(entry.toMap().value(key).toString().toStdString());
    return result;
}

TEST(MainShellTables, EverySectionHasAScreenAndTheBackBarOnlyOutsideTheSidebar) {
    struct Case {
        SorvikChannel channel;
        const char* screen;
        bool backBar;
    };
    const Case cases[] = {
        {SorvikChannel::home, "HomeChannelView", false},
        {SorvikChannel::systemJunk, "DeveloperStorageChannelView", true},
        {SorvikChannel::diskMap, "DiskMapChannelView", false},
        {SorvikChannel::largeAndOld, "LargeAndOldChannelView", false},
        {SorvikChannel::uninstaller, "UninstallerChannelView", false},
        {SorvikChannel::leftovers, "LeftoversChannelView", false},
        {SorvikChannel::trash, "TrashChannelView", false},
        {SorvikChannel::appUpdater, "AppUpdaterChannelView", true},
        {SorvikChannel::devAndAI, "DevJunkChannelView", false},
        {SorvikChannel::startupItems, "StartupItemsChannelView", true},
        {SorvikChannel::duplicates, "DuplicatesChannelView", false},
        {SorvikChannel::developerStorage, "DeveloperStorageChannelView", true},
        {SorvikChannel::history, "CleanupHistoryView", false},
    };
    ASSERT_EQ(std::size(cases), allSorvikChannels().size());
    for (const Case& c : cases) {
        EXPECT_EQ(MainShell::screenTypeName(c.channel).toStdString(), c.screen) << rawValue(c.channel);
        EXPECT_EQ(MainShell::screenTypeName(rawValue(c.channel)).toStdString(), c.screen);
        EXPECT_EQ(MainShell::showsBackBar(c.channel), c.backBar) << rawValue(c.channel);
    }
    EXPECT_TRUE(MainShell::screenTypeName(99).isEmpty());
    EXPECT_TRUE(MainShell::screenSource(99).isEmpty());
}

TEST(MainShellTables, SidebarListsAndTheNavigateMenu) {
    Navigation navigation(nullptr);
    MainShell shell(MainShell::Services{.navigation = &navigation});
    EXPECT_EQ(entryTexts(shell.primarySections(), "title"),
              (std::vector<std::string>{"Visão geral", "Dev, IA & Projetos", "Lixeira", "Histórico"}));
    EXPECT_EQ(entryTexts(shell.exploreSections(), "title"),
              (std::vector<std::string>{"Mapa do Disco", "Grandes e Antigos", "Arquivos Duplicados",
                                        "Desinstalador", "Restos de Apps"}));
    EXPECT_EQ(
        entryTexts(shell.moreToolsSections(), "title"),
        (std::vector<std::string>{"Inventário completo", "Atualizador de Apps", "Inicialização & Serviços"}));
    // "Navegar" reads like the sidebar, numbered from the top.
    EXPECT_EQ(entryTexts(shell.navigationCommands(), "title"),
              (std::vector<std::string>{"Visão geral", "Dev, IA & Projetos", "Lixeira", "Histórico",
                                        "Mapa do Disco", "Grandes e Antigos", "Arquivos Duplicados",
                                        "Desinstalador", "Restos de Apps", "Inventário completo",
                                        "Atualizador de Apps", "Inicialização & Serviços"}));
    EXPECT_EQ(entryTexts(shell.navigationCommands(), "shortcut"),
              (std::vector<std::string>{"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+6", "Ctrl+7",
                                        "Ctrl+8", "Ctrl+9", "", "", ""}));

    QSignalSpy section(&shell, &MainShell::sectionChanged);
    shell.select(rawValue(SorvikChannel::startupItems));
    EXPECT_EQ(navigation.channel(), SorvikChannel::startupItems);
    EXPECT_TRUE(shell.showsBackBar());
    shell.select(rawValue(SorvikChannel::home));
    EXPECT_FALSE(shell.showsBackBar());
    EXPECT_EQ(section.count(), 2);
    shell.select(99);  // no such section: nothing changes
    EXPECT_EQ(navigation.channel(), SorvikChannel::home);
}

// A dialog goes over the middle of its owner, moved the least that keeps it
// and its frame on the screen less its panels (here a top bar of 32 and a
// frame with a title bar of 38 and borders of 4).
TEST(MainShellTables, ADialogOpensCentredOverItsOwnerAndOnScreen) {
    const QRect screen(0, 32, 1366, 736);
    const QMargins frame(4, 38, 4, 4);
    const QSize dialog(560, 520);
    struct Case {
        QRect owner;
        QPoint expected;
        const char* fault;
    };
    const Case cases[] = {
        {QRect(100, 100, 900, 600), QPoint(269, 139), "a dialog with room is not centred"},
        {QRect(100, 500, 900, 600), QPoint(269, 244), "a dialog of a low window goes below the screen"},
        {QRect(-700, 100, 900, 600), QPoint(4, 139), "a dialog of a window half off the left goes off too"},
        {QRect(900, 60, 900, 600), QPoint(802, 99), "a dialog of a window half off the right goes off too"},
        {QRect(0, 0, 300, 200), QPoint(4, 70),
         "a dialog over a window high on the screen hides its title bar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(MainShell::centredOver(c.owner, dialog, frame, screen), c.expected);
    }
    // Larger than the screen: its top left corner, title bar included, stays on it.
    EXPECT_EQ(MainShell::centredOver(QRect(0, 32, 800, 600), QSize(1400, 800), frame, screen), QPoint(4, 70));
}

// The first window takes its usual size where the screen less its panels has
// room for it and its frame, and shrinks (never below its smallest size) to
// fit it, placed inside that area.
TEST(MainShellTables, TheFirstWindowFitsTheScreenLessItsPanels) {
    const QSize minimum(900, 600);
    struct Case {
        QRect available;
        QRect expected;
        const char* fault;
    };
    const Case cases[] = {
        {QRect(0, 0, 1920, 1040), QRect(399, 139, 1120, 760),
         "a large screen does not get the usual window, centred"},
        {QRect(0, 32, 1366, 688), QRect(122, 70, 1120, 642),
         "a laptop with a top bar and a panel gets a window past its bottom"},
        {QRect(0, 0, 1366, 728), QRect(122, 38, 1120, 682),
         "a laptop with a bottom panel hides the title bar"},
        {QRect(0, 0, 1280, 720), QRect(79, 38, 1120, 674), "a 720-line screen gets a window taller than it"},
        {QRect(0, 0, 1024, 600), QRect(8, 38, 1008, 600),
         "a screen below the smallest window loses the title bar or the window shrinks past its smallest"},
        {QRect(1920, 0, 2560, 1400), QRect(2639, 319, 1120, 760),
         "a second screen's window opens on the first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(MainShell::firstGeometry(c.available, minimum), c.expected);
    }
}

// Up and Down in the sidebar: the two lists read as one, stopping at the ends.
TEST(MainShellTables, SidebarArrowsStepThroughBothListsAsOne) {
    using enum SorvikChannel;
    struct Case {
        SorvikChannel from;
        int step;
        SorvikChannel to;
    };
    for (const Case& c :
         {Case{home, 1, devAndAI}, Case{devAndAI, -1, home}, Case{home, -1, home},  // the first row stays
          Case{history, 1, diskMap},      // from the top list into the exploring one
          Case{diskMap, -1, history},     // and back
          Case{leftovers, 1, leftovers},  // the last row stays
          Case{startupItems, 1, home},    // a section the sidebar does not list
          Case{startupItems, -1, leftovers}}) {
        SCOPED_TRACE(testing::Message() << rawValue(c.from) << " step " << c.step);
        EXPECT_EQ(MainShell::sidebarNeighbour(rawValue(c.from), c.step), rawValue(c.to));
    }
}

TEST_F(MainShellTest, BadgesAndCommandsFollowTheAnalysis) {
    MainShell shell(services());
    // Fresh: nothing analysed, nothing to recommend.
    EXPECT_EQ(shell.devBadge(), "");
    EXPECT_EQ(shell.trashBadge(), "");
    EXPECT_TRUE(shell.canAnalyze());
    EXPECT_FALSE(shell.canCleanRecommended());

    QSignalSpy badges(&shell, &MainShell::badgesChanged);
    QSignalSpy commands(&shell, &MainShell::commandsChanged);
    demo.analyze();
    EXPECT_GT(badges.count(), 0);
    EXPECT_GT(commands.count(), 0);
    EXPECT_TRUE(shell.devBadge().endsWith(" GB") || shell.devBadge().endsWith(" MB"))
        << shell.devBadge().toStdString();
    EXPECT_NE(shell.devBadge(), "0 MB");
    EXPECT_EQ(shell.trashBadge().isEmpty(), demo.scanner().totalTrashBytes() <= 0);
    EXPECT_TRUE(shell.canCleanRecommended());

    // Busy: neither command.
    demo.scanner().setIsScanningJunk(true);
    EXPECT_FALSE(shell.canAnalyze());
    EXPECT_FALSE(shell.canCleanRecommended());
    demo.scanner().setIsScanningJunk(false);
    demo.scanner().setIsCleaningJunk(true);
    EXPECT_FALSE(shell.canAnalyze());
    EXPECT_FALSE(shell.canCleanRecommended());
    demo.scanner().setIsCleaningJunk(false);

    // The recommended cleanup goes to the overview and asks for the review.
    navigation.setChannel(SorvikChannel::trash);
    QSignalSpy review(&shell, &MainShell::reviewRequested);
    shell.cleanRecommended();
    EXPECT_EQ(navigation.channel(), SorvikChannel::home);
    EXPECT_TRUE(demo.scanner().cleanupRequest().has_value());
    EXPECT_TRUE(shell.showsReview());
    EXPECT_EQ(review.count(), 1);
    shell.dismissReview();
    EXPECT_FALSE(demo.scanner().cleanupRequest().has_value());
    EXPECT_FALSE(shell.showsReview());
    shell.cleanRecommended();  // the next request asks again
    EXPECT_EQ(review.count(), 2);
    shell.dismissReview();

    // An analysis without a plan shows no badge; no analysis date, none either.
    demo.scanner().setStorageReport(StorageReport{});
    EXPECT_EQ(shell.devBadge(), "");
    EXPECT_FALSE(shell.canCleanRecommended());
    demo.scanner().setLastScanDate(std::nullopt);
    EXPECT_EQ(shell.devBadge(), "");
}

// Protecting a folder takes its findings out of the plan: the badge and the
// recommended cleanup follow at once, as they follow the idle days.
TEST_F(MainShellTest, BadgesAndCommandsFollowTheNeverCleanList) {
    MainShell shell(services());
    demo.analyze();
    const QString before = shell.devBadge();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(shell.canCleanRecommended());

    QSignalSpy badges(&shell, &MainShell::badgesChanged);
    QSignalSpy commands(&shell, &MainShell::commandsChanged);
    for (const char* folder : {"Projects", "src", ".cache", ".npm", ".gradle", ".cargo", ".android", ".var",
                               "snap", ".config", ".mozilla", ".local", "Downloads", "go", "miniconda3",
                               "AndroidStudioProjects", "PycharmProjects", ".konan", ".kotlin", ".cabal", ".julia",
                               "Android", ".zoom", ".keras", ".triton", ".nv", ".ollama", ".lmstudio",
                               ".continue",
                               // Podman's storage, where the demo's storage.conf puts it.
                               "Armazenamento"}) {
        demo.guardian().protect(demo.path(folder));
    }
    EXPECT_GT(badges.count(), 0);
    EXPECT_GT(commands.count(), 0);
    EXPECT_EQ(shell.devBadge(), "") << "was " << before.toStdString();
    EXPECT_FALSE(shell.canCleanRecommended());
}

// The developer row's badge sums the plan of the whole analysis, the
// developer screen's measurement only what that screen can remove. On the
// demo home the two differ, before and after the developer folders leave the
// plan, and each time the screen names the badge's figure as the badge shows it.
TEST_F(MainShellTest, TheDeveloperScreenTellsItsMeasurementFromTheSidebarBadge) {
    MainShell shell(services());
    demo.analyze();
    DevJunkModel developer(&demo.scanner(), &demo.guardian(),
                           {.home = demo.home(), .modified = {}, .now = {}});
    const auto expectNamed = [&](const char* when) {
        ASSERT_FALSE(shell.devBadge().isEmpty()) << when;
        ASSERT_TRUE(developer.headerBadge().isValid()) << when;
        EXPECT_TRUE(
            developer.sidebarNote().contains(QStringLiteral("Os %1 na barra lateral").arg(shell.devBadge())))
            << when << ": badge " << shell.devBadge().toStdString() << ", measurement "
            << developer.headerBadge().toString().toStdString() << ", note "
            << developer.sidebarNote().toStdString();
    };
    expectNamed("after the analysis");
    for (const char* folder : {"Projects", "src", ".npm", ".gradle", ".cargo", ".android"})
        demo.guardian().protect(demo.path(folder));
    expectNamed("with the developer folders protected");
}

TEST_F(MainShellTest, GaugeBannerAndStatusLine) {
    MainShell shell(services());
    const qint64 free = demo.monitor().diskFreeBytes();
    ASSERT_GT(free, 0);
    EXPECT_EQ(shell.freeText().toStdString(), ByteFormatter::string(free) + " livres");
    EXPECT_EQ(shell.totalText().toStdString(),
              "de " + ByteFormatter::string(demo.monitor().diskTotalBytes()));
    EXPECT_EQ(shell.gaugeAccessibleName().toStdString(),
              ByteFormatter::string(free) + " livres de " +
                  ByteFormatter::string(demo.monitor().diskTotalBytes()) + ". Abrir visão geral.");
    QSignalSpy disk(&shell, &MainShell::diskChanged);
    demo.guardian().setLowSpaceThresholdGB(free / test::GiB + 2);
    EXPECT_TRUE(shell.lowDisk());
    EXPECT_GE(disk.count(), 1);
    demo.guardian().setLowSpaceThresholdGB(1);
    EXPECT_EQ(shell.lowDisk(), free < test::GiB);

    EXPECT_FALSE(shell.showsUpdateBanner());
    AppUpdateInfo update;
    update.version = "1.4.0";
    updater->setAvailableUpdate(update);
    EXPECT_TRUE(shell.showsUpdateBanner());
    EXPECT_EQ(shell.updateText().toStdString(), "Atualização 1.4.0 disponível");
    EXPECT_EQ(shell.updateButtonTitle().toStdString(), "Atualizar");
    EXPECT_TRUE(shell.updateButtonEnabled());
    updater->setDownloading(true);
    EXPECT_EQ(shell.updateButtonTitle().toStdString(), "Baixando…");
    EXPECT_FALSE(shell.updateButtonEnabled());
    updater->setDownloading(false);
    updater->setInstalling(true);
    EXPECT_EQ(shell.updateButtonTitle().toStdString(), "Atualizar");
    EXPECT_FALSE(shell.updateButtonEnabled());
    shell.installUpdate();  // disabled: starts nothing
    EXPECT_FALSE(updater->isDownloading());

    EXPECT_FALSE(shell.showsStatus());
    demo.scanner().setLastStatusMessage("Limpeza concluída.");
    EXPECT_TRUE(shell.showsStatus());
    EXPECT_EQ(shell.statusMessage().toStdString(), "Limpeza concluída.");
    shell.dismissStatus();
    EXPECT_FALSE(shell.showsStatus());
    EXPECT_FALSE(demo.scanner().lastStatusMessage().has_value());
}

}  // namespace
}  // namespace tidvane::ui
