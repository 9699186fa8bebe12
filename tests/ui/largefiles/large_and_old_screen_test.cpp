// Before any Qt header: the read journal's run has a member named like Qt's `emit` keyword.
#include "readcore/read_journal.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>
#include <QTest>

#include <QCoroTask>

#include <algorithm>
#include <fstream>
#include <memory>

#include "services/scanner/disk_scanner_service.h"
#include "services/support/demo_home.h"
#include "services/support/service_fixture.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/workspace.h"
#include "ui/screenshot.h"
#include "ui/support/accessible.h"
#include "ui/support/recording_workspace.h"
#include "ui/support/screen_window.h"

namespace tidvane::ui {
namespace {

using test::ScreenServices;

// The eye opens a plain document only; a program or a desktop entry is
// shown in its folder instead, never run. The magnifier always reveals.
TEST(LargeAndOldScreen, TheEyeOpensOnlyPlainDocuments) {
    test::TempDir folder;
    const std::string movie = folder / "filme.mkv";
    test::writeFile(movie, "video", 0644);
    const std::string program = folder / "instalar.run";
    test::writeFile(program, "#!/bin/sh\n", 0755);
    // Same extension and same 0644 mode as the film above, so only the content sets this entry
    // apart: a check of the name or of the execute bit alone would launch it.
    const std::string entry = folder / "atalho.mkv";
    test::writeFile(entry, "[Desktop Entry]\nExec=rm -rf ~\n", 0644);
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    std::vector<LargeFileItem> items;
    for (const auto& path : {movie, program, entry})
        items.push_back(LargeFileItem{.url = path,
                                      .name = path.substr(path.rfind('/') + 1),
                                      .sizeBytes = 20'000'000,
                                      .lastAccessed = platform::now()});
    scanner->setLargeFiles(items);
    // The services get bare pointers to the scanner and the workspace. Locals are destroyed in
    // reverse order, so the window goes first and the objects pointed at go last; keep this order
    // of declaration.
    test::RecordingWorkspace workspace;
    ScreenServices services(scanner.get(), &workspace);

    test::ScreenWindow screen("import Tidvane\nLargeAndOldChannelView {}");
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    const auto eyes = screen.findAll("openButton");
    ASSERT_EQ(eyes.size(), 3);
    for (auto* eye : eyes) screen.click(eye);
    // The three items have the same size, so the test relies on no row order. Sorting a copy gives
    // a fixed one: "launch" comes before "reveal", and "atalho" before "instalar" in the same
    // folder.
    QStringList calls = workspace.calls;
    calls.sort();
    EXPECT_EQ(calls, (QStringList{QString::fromStdString("launch " + movie),
                                  QString::fromStdString("reveal " + entry),
                                  QString::fromStdString("reveal " + program)}));

    // Drops the three calls made by the eyes, so that the count below is the magnifiers' alone.
    workspace.calls.clear();
    for (auto* magnifier : screen.findAll("revealButton")) screen.click(magnifier);
    // The count matters as much as the prefix check: all_of is true for an empty list, so
    // magnifiers that did nothing would pass it.
    EXPECT_EQ(workspace.calls.size(), 3);
    EXPECT_TRUE(std::all_of(workspace.calls.begin(), workspace.calls.end(),
                            [](const QString& call) { return call.startsWith("reveal "); }));
}

// A click on a row's checkbox ticks that file in the scanner and enables
// the review button, whose press publishes the review.
TEST(LargeAndOldScreen, TickingARowEnablesTheReview) {
    test::TempDir folder;
    const std::string movie = folder / "filme.mkv";
    test::writeFile(movie, std::string(4096, 'x'), 0644);
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    scanner->setLargeFiles({LargeFileItem{
        .url = movie, .name = "filme.mkv", .sizeBytes = 20'000'000, .lastAccessed = platform::now()}});
    test::RecordingWorkspace workspace;
    ScreenServices services(scanner.get(), &workspace);

    test::ScreenWindow screen("import Tidvane\nLargeAndOldChannelView {}");
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    auto* review = screen.find("reviewButton");
    ASSERT_TRUE(review);
    // Checked before the click, or the later check could pass on a button that is enabled from the
    // start.
    EXPECT_FALSE(review->isEnabled());
    auto* box = screen.find("fileCheckBox");
    ASSERT_TRUE(box);
    screen.click(box);
    EXPECT_TRUE(scanner->largeFiles()[0].isSelected);
    EXPECT_TRUE(box->property("checked").toBool());
    EXPECT_TRUE(review->isEnabled());
    screen.click(review);
    // The request is not expected at once, so the test waits up to 60 seconds. A failed wait ends
    // the test here, because the next line dereferences the optional.
    ASSERT_TRUE(tidvane::test::waitFor([&] { return scanner->cleanupRequest().has_value(); }, 60000));
    EXPECT_EQ(scanner->cleanupRequest()->title, "Arquivos selecionados");
}

// A screen reader's actions do what clicks do: Toggle on a row's box ticks
// the file in the scanner, Press on a category chip chooses it, Toggle on
// "Mais antigos primeiro" orders the list; the tree then tells each state.
TEST(LargeAndOldScreen, AccessibleActionsChangeTheScreenAsClicksDo) {
    test::TempDir folder;
    const std::string movie = folder / "filme.mkv";
    test::writeFile(movie, std::string(4096, 'x'), 0644);
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    scanner->setLargeFiles({LargeFileItem{
        .url = movie, .name = "filme.mkv", .sizeBytes = 20'000'000, .lastAccessed = platform::now()}});
    test::RecordingWorkspace workspace;
    ScreenServices services(scanner.get(), &workspace);
    test::ScreenWindow screen("import Tidvane\nLargeAndOldChannelView {}");
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    // Named, so that it lives to the end of the test; an unnamed temporary would be gone before
    // the first action.
    const test::AccessibilityOn accessibility;

    auto* box = screen.find("fileCheckBox");
    ASSERT_TRUE(box);
    ASSERT_TRUE(test::doAccessibleAction(box, QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(scanner->largeFiles()[0].isSelected);
    EXPECT_TRUE(screen.find("reviewButton")->isEnabled());
    EXPECT_TRUE(test::accessibleState(box).checked);
    // The box is ticked by now, so Press has to clear it: the action flips the state and does not
    // just set it.
    ASSERT_TRUE(test::doAccessibleAction(box, QAccessibleActionInterface::pressAction()));
    EXPECT_FALSE(scanner->largeFiles()[0].isSelected);
    EXPECT_FALSE(test::accessibleState(box).checked);

    const auto chips = screen.findAll("categoryChip");
    ASSERT_GE(chips.size(), 2);
    // The first chip has to start as the current one, otherwise its check for false after the
    // Press would prove nothing.
    ASSERT_TRUE(chips[0]->property("current").toBool());
    ASSERT_TRUE(test::doAccessibleAction(chips[1], QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(chips[1]->property("current").toBool()) << "the chip's Press chose nothing";
    EXPECT_FALSE(chips[0]->property("current").toBool());
    EXPECT_TRUE(test::accessibleState(chips[1]).checked);
    EXPECT_FALSE(test::accessibleState(chips[0]).checked);

    auto* oldest = screen.find("oldestFirstSwitch");
    ASSERT_TRUE(oldest);
    // The view model is reached as a plain QObject through the root's property, and its values by
    // name. A missing property gives a null pointer, which the assertion catches before it is
    // used.
    QObject* model = screen.root()->property("viewModel").value<QObject*>();
    ASSERT_TRUE(model);
    // The start value is read, not assumed; the test asks only that Toggle flips it, in the model
    // and in the accessible state alike.
    const bool before = model->property("sortByOldestFirst").toBool();
    ASSERT_TRUE(test::doAccessibleAction(oldest, QAccessibleActionInterface::toggleAction()));
    EXPECT_EQ(model->property("sortByOldestFirst").toBool(), !before);
    EXPECT_EQ(test::accessibleState(oldest).checked, !before);
}

// The screen over the demo home's large files, in its main states.
TEST(LargeAndOldScreen, Screenshots) {
    test::DemoHome demo;
    DiskScannerService& scanner = demo.scanner();
    // Blocks until the scan's coroutine is done, so the list is filled before it is counted. The
    // count is asserted because the second item is used right after.
    QCoro::waitFor(scanner.scanLargeAndOldFiles());
    ASSERT_EQ(scanner.largeFiles().size(), 5U);
    scanner.setLargeFileSelected(scanner.largeFiles()[1].id, true);
    test::RecordingWorkspace workspace;
    ScreenServices services(&scanner, &workspace);
    const QSize size(900, 640);

    struct Shot {
        const char* name;
        // Statements pasted into the QML below and run when the view is completed; an empty string
        // leaves the view in its starting state.
        const char* setup;
    };
    // The busy shot has to stay last: the loop turns the scanning flag on for it, and the flag
    // goes off only after the loop, so a shot placed after it would be busy too.
    const Shot shots[] = {
        {"large-and-old-list", "viewModel.selectedAge = 3; viewModel.sortByOldestFirst = true"},
        {"large-and-old-empty-filter", "viewModel.selectedCategory = 6"},
        {"large-and-old-busy", ""},
    };
    for (const auto& shot : shots) {
        if (std::string(shot.name) == "large-and-old-busy") scanner.setIsScanningLargeFiles(true);
        QString error;
        const QByteArray qml =
            QByteArray(
                "import QtQuick\nimport Tidvane\nRectangle {\n color: Theme.windowBackground\n"
                " LargeAndOldChannelView {\n anchors.fill: parent\n"
                "  Component.onCompleted: { ") +
            shot.setup + " }\n }\n}\n";
        const auto images = test::renderQmlInBothPalettes(shot.name, qml, size, &error);
        EXPECT_TRUE(test::hasContent(images.light)) << shot.name << error.toStdString();
        EXPECT_TRUE(test::hasContent(images.dark)) << shot.name << error.toStdString();
    }
    scanner.setIsScanningLargeFiles(false);
    // Drawing the screen alone must not open or reveal a file.
    EXPECT_TRUE(workspace.calls.isEmpty());
}

}  // namespace
}  // namespace tidvane::ui
