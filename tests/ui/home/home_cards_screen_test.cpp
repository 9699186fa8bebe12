/*
 * Renders the home cards from a scanner filled by hand, then clicks one of them. fillAnalysis
 * writes a finished analysis through the scanner's setters, so no engine runs and the sizes are
 * known. The fixture class publishes services, workspace and navigation as shared instances before
 * a test creates any QML, and withdraws them before they are destroyed. One test asks that
 * rendered images have content; the other looks items up by name and checks that a click alone
 * sends nothing to the workspace.
 */
#include <gtest/gtest.h>
#include <QQuickItem>

#include <chrono>

#include "ui/foundation/app_services.h"
#include "ui/foundation/navigation.h"
#include "ui/home/home_fixture.h"
#include "ui/screenshot.h"
#include "ui/support/qml_warnings.h"
#include "ui/support/recording_workspace.h"
#include "ui/support/screen_window.h"
#include "support/byte_units.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;

const QByteArray kHomeCardsScreen = R"qml(
import QtQuick
import Tidvane
Rectangle {
    color: Theme.contentBackground
    HomeChannelView { anchors.fill: parent }
})qml";

// The defaults describe a finding that counts as safe: a candidate with a category, a complete
// measurement and an identity. Callers then change single fields to move it to another card. The
// inode is the path's length, so two paths of equal length carry the same identity.
StorageFinding cardFinding(const std::string& path, const std::string& title, std::int64_t bytes) {
    StorageFinding f;
    f.url = path;
    f.title = title;
    f.reason = "Dados recriáveis pela ferramenta.";
    f.category = JunkCategory::userCaches;
    f.measurement = {.allocatedBytes = bytes, .logicalBytes = bytes, .complete = true};
    f.disposition = StorageDisposition::candidate;
    f.identity = FileIdentity{.device = 1, .inode = static_cast<std::uint64_t>(path.size()), .stamp = 1};
    return f;
}

// Every card of an analysis at once: safe caches and an idle project, growth
// against yesterday, the Trash, a choice, open applications holding data, the
// Android emulators and a Chrome copy.
void fillAnalysis(DiskScannerService& scanner, const std::string& home) {
    StorageReport report;
    report.freeBytes = 48 * test::GiB;
    auto pip = cardFinding(home + "/.cache/pip", "Cache do pip", 2'400'000'000);
    auto gradle = cardFinding(home + "/.gradle/caches", "Caches do Gradle", 6'100'000'000);
    auto modules = cardFinding(home + "/Projetos/site/node_modules", "node_modules", 1'300'000'000);
    modules.category = JunkCategory::projectArtifacts;
    modules.disposition = StorageDisposition::review;
    auto target = cardFinding(home + "/Projetos/antigo/target", "target", 3'200'000'000);
    target.category = JunkCategory::projectArtifacts;
    target.disposition = StorageDisposition::review;
    // Both project folders have the review disposition; 120 idle days is past the default 30,
    // which makes this one an idle project while node_modules stays a choice.
    target.idleDays = 120;
    // heavyweights() matches exact paths below the home folder, so this one has to be built from
    // the scanner's own home.
    auto avd = cardFinding(home + "/.android/avd", "Emuladores Android", 14'800'000'000);
    avd.disposition = StorageDisposition::protected_;
    avd.category.reset();
    auto editor = cardFinding(home + "/.config/Code/Cache", "Cache do editor", 900'000'000);
    editor.disposition = StorageDisposition::inUse;
    // This is the command name the fixture gives to application 4242, while "firefox" below
    // belongs to no application of the workspace.
    editor.blockedBy = "code";
    auto browser = cardFinding(home + "/.cache/mozilla", "Cache do navegador", 450'000'000);
    browser.disposition = StorageDisposition::inUse;
    browser.blockedBy = "firefox";
    auto chrome = cardFinding(home + "/.config/google-chrome/Update/copy", "Cópia do Chrome", 380'000'000);
    chrome.sharedBlocks = true;
    auto videos = cardFinding(home + "/Vídeos/gravações-de-tela-de-um-nome-bem-comprido-para-ver-o-corte",
                              "Vídeos", 22'000'000'000);
    videos.category.reset();
    videos.disposition = StorageDisposition::protected_;
    // Nine findings, largest first. The list of largest locations stops at seven, so the browser
    // cache and the Chrome copy fall off it.
    report.findings = {videos, avd, gradle, target, pip, modules, editor, browser, chrome};
    scanner.setStorageReport(report);
    // Growth counts from 100 MiB (104,857,600 bytes), so pip's 90,000,000 is left out and two
    // entries remain.
    scanner.setStorageGrowth(
        {{.id = home + "/.gradle/caches",
          .title = "Caches do Gradle",
          .delta = 2'100'000'000,
          .isNew = false},
         {.id = home + "/Downloads/iso", .title = "iso", .delta = 4'700'000'000, .isNew = true},
         {.id = home + "/.cache/pip", .title = "Cache do pip", .delta = 90'000'000, .isNew = false}});
    scanner.setPreviousScanDate(platform::now() - 26h);
    scanner.setFreeSpaceDelta(-5'300'000'000);
    scanner.setTrashItems({TrashItem{.id = platform::Uuid(),
                                     .url = "/t/files/a",
                                     .name = "a",
                                     .sizeBytes = 1'700'000'000,
                                     .deletedDate = std::nullopt,
                                     .isDirectory = false}});
    // HomeModel lists a never-listed Trash when it is shown. Marking it as listed keeps the item
    // above from being replaced by the fixture's empty Trash.
    scanner.setHasScannedTrash(true);
    // A last scan date is what makes the model show the analysis cards instead of the first-run
    // region.
    scanner.setLastScanDate(platform::now());
}

class HomeCardsScreen : public ::testing::Test {
protected:
    HomeCardsScreen() {
        setAppServices({.scanner = services.scanner.get(),
                        .monitor = services.monitor,
                        .guardian = services.guardian,
                        .updater = {}});
        Workspace::setInstance(&workspace);
        Navigation::setInstance(&navigation);
        services.sampleDisk(494'384'795'648, 48 * test::GiB);
        workspace.applications = {{.id = 4242,
                                   .name = "Visual Studio Code",
                                   .identifier = "code",
                                   .icon = std::nullopt,
                                   .memoryBytes = 1,
                                   .processes = {{.pid = 4242, .startTicks = 1}}}};
        workspace.commands = {{4242, {"code"}}};
    }
    // Runs before the members go, so no shared instance outlives the object it points to.
    ~HomeCardsScreen() override {
        setAppServices({});
        Workspace::setInstance(nullptr);
        Navigation::setInstance(nullptr);
    }

    test::HomeServices services;
    test::CommandNamingWorkspace workspace;
    Navigation navigation{nullptr};
};

TEST_F(HomeCardsScreen, EveryCardInBothPalettes) {
    fillAnalysis(*services.scanner, services.scanner->homeFolder());
    QString error;
    auto images = test::renderQmlInBothPalettes(QStringLiteral("home-cards"), kHomeCardsScreen,
                                                QSize(1040, 2200), &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    images = test::renderQmlInBothPalettes(QStringLiteral("home-cards-narrow"), kHomeCardsScreen,
                                           QSize(760, 1200), &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
}

// "Fechar" on a chip asks by the application's name; cancelling sends nothing.
TEST_F(HomeCardsScreen, FecharAsksBeforeQuitting) {
    fillAnalysis(*services.scanner, services.scanner->homeFolder());
    // Created before the window so that warnings raised while the QML loads are collected too.
    test::QmlWarnings warnings;
    test::ScreenWindow screen(kHomeCardsScreen, QSize(1040, 2200));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    EXPECT_EQ(screen.findAll("blockedChip").size(), 2);
    const auto quitButtons = screen.findAll("quitOwnerButton");
    QQuickItem* fechar = nullptr;
    // Hidden buttons are found as well, so visibility picks out the chip whose owner is an open
    // application.
    for (QQuickItem* button : quitButtons)
        if (button->isVisible()) fechar = button;
    ASSERT_NE(fechar, nullptr) << "the code chip offers Fechar";
    screen.click(fechar);
    EXPECT_TRUE(workspace.calls.isEmpty()) << "nothing is sent before the confirmation";
    EXPECT_EQ(screen.findAll("largestRow").size(), 7);
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

}  // namespace
}  // namespace tidvane::ui
