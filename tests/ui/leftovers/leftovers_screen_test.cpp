// Before any Qt header: the read journal's run has a member named like Qt's `emit` keyword.
#include "readcore/read_journal.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>
#include <QTest>

#include <algorithm>
#include <memory>

#include "services/scanner/disk_scanner_service.h"
#include "services/support/demo_home.h"
#include "services/support/service_fixture.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/workspace.h"
#include "ui/leftovers/leftovers_model.h"
#include "ui/screenshot.h"
#include "ui/support/recording_workspace.h"
#include "ui/support/screen_window.h"

namespace tidvane::ui {
namespace {

using test::ScreenServices;

// Groups as an app scan finds them on a Mac; on Linux the scan usually finds
// none, so they are set directly. One of them could be read only in part.
std::vector<OrphanedLeftoverGroup> groupsUnder(const std::string& home) {
    // Entries marked incomplete are given an issue that names the unreadable path; complete ones
    // leave the list empty. `home` is captured by reference, which holds because the lambda is
    // used up before the function returns.
    auto file = [&](const std::string& path, const std::string& location, std::int64_t size, bool complete,
                    std::vector<std::string> issues = {}) {
        return AppRelatedFile{.url = home + "/Library/" + path,
                              .locationType = location,
                              .sizeBytes = size,
                              .sizeIsComplete = complete,
                              .sizeIssues = std::move(issues)};
    };
    // Tests below count on this shape: three groups, five files (2 + 2 + 1), Gravador at index 1
    // with its saved state as second file. The group sizes add up to 508,400,000, 58,500,000 and 0
    // bytes. Sincronizador's 0 goes with an incomplete size, so it stands for a folder that could
    // not be measured, not for an empty one.
    return {
        {.inferredAppName = "Editor",
         .identifierHint = "com.example.editor",
         .files = {file("Application Support/com.example.editor", "Application Support", 412'000'000, false,
                        {"Sem permissão para ler " + home +
                         "/Library/Application Support/com.example.editor/db"}),
                   file("Caches/com.example.editor", "Caches", 96'400'000, true)}},
        {.inferredAppName = "Gravador",
         .identifierHint = "com.example.recorder",
         .files = {file("Containers/com.example.recorder", "Containers", 58'200'000, true),
                   file("Saved Application State/com.example.recorder.savedState", "Saved Application State",
                        300'000, true)}},
        {.inferredAppName = "Sincronizador",
         .identifierHint = "com.example.sync",
         .files = {file("Caches/com.example.sync", "Caches", 0, false,
                        {"Sem permissão para ler " + home + "/Library/Caches/com.example.sync"})}},
    };
}

// By keyboard alone through more groups than the list shows: each Tab stop
// scrolls into view, where its ring shows, and every group's box is reached
// in the list's order.
TEST(LeftoversScreen, TabBringsEveryGroupIntoViewInItsOrder) {
    // Order of declaration matters here: locals are destroyed in reverse, so the window goes
    // first, then the services, and last the workspace, scanner and fixture whose pointers were
    // handed on.
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    std::vector<OrphanedLeftoverGroup> groups;
    // Numbering from 100 to 129 keeps every name the same length, and sizes fall by 1,000,000 a
    // step from 90,000,000 to 61,000,000. Sorting by name or by falling size thus gives the same
    // order as insertion.
    for (int i = 0; i < 30; ++i) {
        const std::string name = "Resto " + std::to_string(100 + i);
        groups.push_back({.inferredAppName = name,
                          .identifierHint = "com.example.rest" + std::to_string(i),
                          .files = {AppRelatedFile{.url = "/home/al/.var/app/com.example.Rest" + std::to_string(i),
                                                   .locationType = "Dados do Flatpak",
                                                   .sizeBytes = 90'000'000 - i * 1'000'000,
                                                   .sizeIsComplete = true}}});
    }
    scanner->setLeftoverGroups(groups);
    test::RecordingWorkspace workspace;
    ScreenServices services(scanner.get(), &workspace);
    test::ScreenWindow screen("import Tidvane\nLeftoversChannelView {}", QSize(960, 600));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    QQuickWindow* window = screen.window();
    // Qt gives active focus to an item inside the active window, so without this wait
    // activeFocusItem() could be null and the Tab presses would prove nothing.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tidvane::test::scaled(5000)));
    // Taken to be the first group's box; the comparison at the end fails if it is another one,
    // since its text is the first entry collected.
    QQuickItem* first = screen.find(QStringLiteral("groupCheckBox"));
    ASSERT_NE(first, nullptr);
    first->forceActiveFocus(Qt::TabFocusReason);

    QStringList boxes{first->property("text").toString()};
    // The starting box is already counted, so 29 more are needed. The limit of 120 presses leaves
    // four Tab stops per group; if focus gets stuck, the loop ends with a short list and the last
    // comparison fails instead of the test hanging.
    for (int step = 0; step < 120 && boxes.size() < 30; ++step) {
        QTest::keyClick(window, Qt::Key_Tab);
        // Moving the focus may start a scroll, so the view gets time to move before the item's
        // position is judged.
        screen.settle(20);
        QQuickItem* focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        // Checked for every Tab stop, not just the group boxes. A failure here does not end the
        // loop, so one run reports each stop that stayed out of view.
        EXPECT_TRUE(test::ScreenWindow::inSight(focused))
            << "step " << step << ": " << focused->property("text").toString().toStdString();
        // Stops with another object name are passed over when collecting, but have been checked
        // for visibility above.
        if (focused->objectName() == QLatin1String("groupCheckBox")) boxes << focused->property("text").toString();
    }
    QStringList expected;
    // Built from the list given to the scanner, from "Selecionar Resto 100" to "Selecionar Resto
    // 129". Comparing whole lists catches a skipped group, one reached twice and one out of order.
    for (const auto& group : groups) expected << QStringLiteral("Selecionar ") + QString::fromStdString(group.inferredAppName);
    EXPECT_EQ(boxes, expected);
}

// The group checkbox and the two buttons, pressed as a user would, and a
// file's Finder button revealing that file.
TEST(LeftoversScreen, ButtonsTickGroupsAndRevealFiles) {
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    scanner->setLeftoverGroups(groupsUnder("/home/al"));
    test::RecordingWorkspace workspace;
    ScreenServices services(scanner.get(), &workspace);

    test::ScreenWindow screen("import Tidvane\nLeftoversChannelView {}");
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    auto* review = screen.find("reviewButton");
    ASSERT_TRUE(review);
    // Nothing is ticked yet, so there is nothing to review.
    EXPECT_FALSE(review->isEnabled());
    screen.click(screen.find("selectAllButton"));
    // The ticks are read from the scanner, not from the screen's items, which shows that the
    // button's effect reached the service.
    for (const auto& group : scanner->leftoverGroups())
        EXPECT_TRUE(group.isSelected) << group.inferredAppName;
    EXPECT_TRUE(review->isEnabled());
    screen.click(screen.find("deselectButton"));
    for (const auto& group : scanner->leftoverGroups())
        EXPECT_FALSE(group.isSelected) << group.inferredAppName;

    // These item pointers are gathered once and used across all three clicks, so ticking a group
    // must not rebuild the cards, or the later pointers would dangle.
    auto boxes = screen.findAll("groupCheckBox");
    ASSERT_EQ(boxes.size(), 3);
    for (auto* box : boxes) screen.click(box);
    // All groups were unticked just before, so one press each ticks them: 412,000,000 + 96,400,000
    // + 58,200,000 + 300,000 + 0 = 566,900,000 bytes.
    EXPECT_EQ(scanner->selectedLeftoversBytes(), scanner->totalLeftoversBytes());

    const auto finders = screen.findAll("revealButton");
    ASSERT_EQ(finders.size(), 5);
    for (auto* finder : finders) screen.click(finder);
    // Sorting a copy makes the check independent of the order in which the buttons were found. The
    // calls differ after "/Library/", where "Application Support" sorts before "Caches",
    // "Containers" and "Saved Application State".
    QStringList calls = workspace.calls;
    calls.sort();
    EXPECT_EQ(calls.first(), "reveal /home/al/Library/Application Support/com.example.editor");
    // One call for each press, and nothing else asked of the workspace along the way.
    EXPECT_EQ(calls.size(), 5);
}

// A group the review would not take: its checkbox is off and stays
// unticked when pressed, and the card says why.
TEST(LeftoversScreen, AGroupThatCannotBeTickedSaysWhy) {
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    auto groups = groupsUnder("/home/al");
    // One file of Gravador's two is held back, which is enough to hold back the whole group.
    groups[1].files[1].reviewHoldback = "Modificado na última hora; pode pertencer a uma tarefa recente.";
    scanner->setLeftoverGroups(groups);
    test::RecordingWorkspace workspace;
    ScreenServices services(scanner.get(), &workspace);

    test::ScreenWindow screen("import Tidvane\nLeftoversChannelView {}");
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    auto boxes = screen.findAll("groupCheckBox");
    ASSERT_EQ(boxes.size(), 3);
    for (auto* box : boxes) screen.click(box);
    EXPECT_TRUE(scanner->leftoverGroups()[0].isSelected);
    EXPECT_FALSE(scanner->leftoverGroups()[1].isSelected);
    // An incomplete size is no reason to refuse a tick: Editor and Sincronizador both have unread
    // folders, yet their boxes stay enabled.
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(), [](QQuickItem* box) { return !box->isEnabled(); }),
              1);
    QStringList reasons;
    for (auto* text : screen.findAll("holdbackText")) {
        // Cards without a reason may still have the text item, just hidden, so invisible ones are
        // left out.
        if (text->isVisible()) reasons << text->property("text").toString();
    }
    EXPECT_EQ(reasons,
              QStringList{"Não pode ser marcado: Modificado na última hora; pode pertencer a uma tarefa "
                          "recente."});
}

// One scanner is taken through several states, each rendered from scratch: groups set by hand, a
// scan in progress, the result of a real scan, everything ticked, and the review sheet. The steps
// build on each other, so their order matters.
TEST(LeftoversScreen, Screenshots) {
    test::DemoHome demo;
    DiskScannerService& scanner = demo.scanner();
    scanner.setLeftoverGroups(groupsUnder(demo.home()));
    // Ticks Gravador, so the picture has both a ticked card and unticked ones.
    scanner.setLeftoverGroupSelected(scanner.leftoverGroups()[1].id, true);
    test::RecordingWorkspace workspace;
    ScreenServices services(&scanner, &workspace);
    const QByteArray qml =
        "import QtQuick\nimport Tidvane\nRectangle {\n color: Theme.windowBackground\n"
        " LeftoversChannelView { anchors.fill: parent }\n}\n";
    QString error;
    auto images = test::renderQmlInBothPalettes("leftovers-partial", qml, QSize(900, 640), &error);
    EXPECT_TRUE(test::hasContent(images.light)) << error.toStdString();
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();

    // Just the flag is set; no scan runs. It is cleared after the picture so that the real scan
    // below starts from an idle state.
    scanner.setIsScanningLeftovers(true);
    images = test::renderQmlInBothPalettes("leftovers-busy", qml, QSize(900, 640), &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    scanner.setIsScanningLeftovers(false);

    // What the demo's removed apps left: two Flatpak apps' data (one named by
    // its remote's catalog, one by its id), an AppImage's launcher, two
    // launchers and an autostart entry whose program is gone, and a launcher
    // changed a moment ago that cannot be ticked. "Selecionar Tudo" ticks the others.
    QCoro::waitFor(scanner.scanAppsAndLeftovers());
    // 2 Flatpak apps + 1 AppImage launcher + 2 launchers + 1 autostart entry + 1 recent launcher =
    // 7.
    ASSERT_EQ(scanner.leftoverGroups().size(), 7u);
    // Clears any ticks first, so the next picture starts unticked and selectAll() has to set them
    // itself.
    for (const auto& group : scanner.leftoverGroups()) scanner.setLeftoverGroupSelected(group.id, false);
    images = test::renderQmlInBothPalettes("leftovers-linux", qml, QSize(900, 640), &error);
    EXPECT_TRUE(test::hasContent(images.light)) << error.toStdString();
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();

    // This model and the one inside the rendered screen meet in the scanner, so ticks made here
    // show up in the next picture.
    LeftoversModel model(&scanner);
    model.selectAll();
    images = test::renderQmlInBothPalettes("leftovers-linux-all", qml, QSize(900, 900), &error);
    EXPECT_TRUE(test::hasContent(images.light)) << error.toStdString();
    // Checks both directions: the six others must be ticked, and "Editor Beta", the launcher
    // changed a moment ago, must not be.
    for (const auto& group : scanner.leftoverGroups())
        EXPECT_EQ(group.isSelected, group.inferredAppName != "Editor Beta") << group.inferredAppName;

    // The review of those: every ticked group, ticked, each said by its kind.
    model.review();
    // The request may appear after review() has returned, so the test waits for it before reading
    // its contents.
    ASSERT_TRUE(tidvane::test::waitFor([&] { return scanner.cleanupRequest().has_value(); }, 30000));
    // Seven groups less the one that cannot be ticked.
    EXPECT_EQ(scanner.cleanupRequest()->initialSelection.size(), 6u);
    // The zero-interval timer opens the sheet from the event loop, once the component has been
    // created, not in the middle of its construction.
    images = test::renderQmlInBothPalettes(
        "leftovers-review",
        "import QtQuick\nimport Tidvane\nRectangle {\n color: Theme.contentBackground\n"
        " ReviewSheet { id: sheet }\n Timer { interval: 0; running: true; onTriggered: sheet.open() }\n}\n",
        QSize(860, 760), &error);
    EXPECT_TRUE(test::hasContent(images.light)) << error.toStdString();
    // Withdraws the request so the scanner is not left with a review pending.
    scanner.setCleanupRequest(std::nullopt);
}

}  // namespace
}  // namespace tidvane::ui
