// Before any Qt header: the read journal's run has a member named like Qt's `emit` keyword.
#include "readcore/read_journal.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QQuickItem>
#include <QTest>

#include <QCoroTask>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "services/scanner/disk_scanner_service.h"
#include "services/support/demo_home.h"
#include "services/support/service_fixture.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"
#include "ui/screenshot.h"
#include "ui/support/qml_warnings.h"
#include "ui/support/recording_workspace.h"
#include "ui/support/screen_window.h"

namespace tidvane::ui {
namespace {

using test::ScreenServices;

const QByteArray kDuplicatesScreen = "import Tidvane\nDuplicatesChannelView {}";

// The shown items named `objectName`, top to bottom (a header row holds a
// hidden copy line of its own).
QList<QQuickItem*> shownItems(const test::ScreenWindow& screen, const QString& objectName) {
    QList<QQuickItem*> shown;
    for (auto* item : screen.findAll(objectName))
        if (test::ScreenWindow::shown(item)) shown << item;
    std::sort(shown.begin(), shown.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
    return shown;
}

// One group of the files at `paths`, in that order, nothing marked.
// Newest first, an hour apart, as the scanner lists them.
DuplicateGroup groupOf(const std::vector<std::string>& paths) {
    DuplicateGroup group{.hashHex = std::string(64, 'c'), .eachFileSizeBytes = 2'000'000};
    const platform::Date newest = platform::now();
    for (const auto& path : paths)
        group.files.push_back(
            DuplicateFileEntry{.url = path,
                               .name = path.substr(path.rfind('/') + 1),
                               .modifiedDate = newest - std::chrono::hours(group.files.size())});
    return group;
}

// A box shows what the scanner holds: ticking the last kept copy of a group
// leaves it unticked and the scanner says why; ticking another copy ticks it.
TEST(DuplicatesScreen, TickingTheLastKeptCopyLeavesItsBoxUnticked) {
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    auto group = groupOf({"/home/al/Downloads/a.jpg", "/home/al/Pictures/a.jpg", "/home/al/Music/a.jpg"});
    group.files[1].isSelectedForRemoval = true;
    scanner->setDuplicateGroups({group});
    scanner->setHasScannedDuplicates(true);  // no search on show
    test::RecordingWorkspace workspace;
    ScreenServices services(scanner.get(), &workspace);
    test::QmlWarnings warnings;

    test::ScreenWindow screen(kDuplicatesScreen);
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    const auto boxes = shownItems(screen, "copyCheckBox");
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_FALSE(boxes[0]->property("checked").toBool());
    EXPECT_TRUE(boxes[1]->property("checked").toBool());

    screen.click(boxes[2]);
    EXPECT_TRUE(scanner->duplicateGroups()[0].files[2].isSelectedForRemoval);
    EXPECT_TRUE(boxes[2]->property("checked").toBool());
    EXPECT_FALSE(scanner->lastStatusMessage().has_value());

    screen.click(boxes[0]);
    EXPECT_FALSE(scanner->duplicateGroups()[0].files[0].isSelectedForRemoval);
    EXPECT_FALSE(boxes[0]->property("checked").toBool());
    EXPECT_EQ(scanner->lastStatusMessage(), "Mantenha pelo menos uma cópia de cada grupo.");
    // The badge of the kept first copy stays.
    const auto badges = shownItems(screen, "copyBadge");
    ASSERT_EQ(badges.size(), 3);
    EXPECT_EQ(badges[0]->property("text").toString(), "Manter (Mais recente)");
    EXPECT_EQ(badges[1]->property("text").toString(), "Remover cópia");
    EXPECT_EQ(badges[2]->property("text").toString(), "Remover cópia");
    EXPECT_EQ(warnings.all(), QStringList{});
}

// The eye opens a plain document only; a program, a desktop entry or a link
// is shown in its folder instead, never run or followed. The magnifier
// always reveals. Marked copies go to the review through the footer button.
TEST(DuplicatesScreen, TheEyeOpensOnlyPlainDocumentsAndTheReviewIsPublished) {
    test::TempDir folder;
    const std::string photo = folder / "foto.jpg";
    test::writeFile(photo, std::string(4096, 'x'), 0644);
    const std::string program = folder / "foto.run";
    test::writeFile(program, std::string(4096, 'x'), 0755);
    const std::string entry = folder / "foto.desktop.jpg";
    test::writeFile(entry, "[Desktop Entry]\nExec=rm -rf ~\n", 0644);
    const std::string link = folder / "foto-link.jpg";
    ASSERT_EQ(::symlink(photo.c_str(), link.c_str()), 0);
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    scanner->setDuplicateGroups({groupOf({photo, program, entry, link})});
    scanner->setHasScannedDuplicates(true);
    test::RecordingWorkspace workspace;
    ScreenServices services(scanner.get(), &workspace);

    test::ScreenWindow screen(kDuplicatesScreen);
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    const auto eyes = shownItems(screen, "openButton");
    ASSERT_EQ(eyes.size(), 4);
    for (auto* eye : eyes) screen.click(eye);
    QStringList calls = workspace.calls;
    calls.sort();
    QStringList expected{QString::fromStdString("launch " + photo), QString::fromStdString("reveal " + entry),
                         QString::fromStdString("reveal " + link), QString::fromStdString("reveal " + program)};
    expected.sort();
    EXPECT_EQ(calls.join('\n').toStdString(), expected.join('\n').toStdString());
    workspace.calls.clear();
    for (auto* magnifier : shownItems(screen, "revealButton")) screen.click(magnifier);
    EXPECT_EQ(workspace.calls.size(), 4);
    EXPECT_TRUE(std::all_of(workspace.calls.begin(), workspace.calls.end(),
                            [](const QString& call) { return call.startsWith("reveal "); }));

    auto* review = screen.find("reviewButton");
    ASSERT_TRUE(review);
    EXPECT_FALSE(review->isEnabled());
    auto* keepNewest = screen.find("keepNewestButton");
    ASSERT_TRUE(test::ScreenWindow::shown(keepNewest));
    screen.click(keepNewest);
    EXPECT_EQ(scanner->selectedDuplicatesReclaimableBytes(), 3 * 2'000'000);
    ASSERT_TRUE(review->isEnabled());
    EXPECT_EQ(review->property("text").toString(), "Revisar cópias (6 MB)");
    screen.click(review);
    ASSERT_TRUE(tidvane::test::waitFor([&] { return scanner->cleanupRequest().has_value(); }, 60000));
    EXPECT_EQ(scanner->cleanupRequest()->title, "Cópias selecionadas");
}

// The screen over the demo home, in its main states, in both palettes.
TEST(DuplicatesScreen, Screenshots) {
    test::DemoHome demo;
    DiskScannerService& scanner = demo.scanner();
    test::RecordingWorkspace workspace;
    ScreenServices services(&scanner, &workspace);
    const QSize size(900, 700);
    const QByteArray qml =
        "import QtQuick\nimport Tidvane\nRectangle {\n color: Theme.windowBackground\n"
        " DuplicatesChannelView { anchors.fill: parent }\n}\n";
    auto shoot = [&](const char* name, const test::PrepareScreen& prepare = {}) {
        QString error;
        const auto images = test::renderQmlInBothPalettes(name, qml, size, &error, prepare);
        EXPECT_TRUE(test::hasContent(images.light)) << name << error.toStdString();
        EXPECT_TRUE(test::hasContent(images.dark)) << name << error.toStdString();
    };

    // Never searched: a cleanup that runs holds the first visit's search back.
    scanner.setIsCleaningJunk(true);
    shoot("duplicates-never-searched");
    scanner.setIsCleaningJunk(false);
    EXPECT_FALSE(scanner.hasScannedDuplicates());

    QCoro::waitFor(scanner.analyzeDuplicates(false));
    ASSERT_GE(scanner.duplicateGroups().size(), 3U);
    scanner.autoSelectDuplicatesKeepingNewest();
    const auto& first = scanner.duplicateGroups()[0];
    scanner.setDuplicateSelection(first.id, first.files[1].id, false);
    shoot("duplicates-groups");

    scanner.setDuplicateScanIssues({"Sem permissão para ler ~/Pictures/Privado",
                                    "Comparação parcial. Grupos já verificados foram preservados; continue de onde "
                                    "parou."});
    shoot("duplicates-partial", [](QObject* root) {
        if (auto* warning = root->findChild<QObject*>("scanWarning")) warning->setProperty("expanded", true);
    });

    scanner.setIsScanningDuplicates(true);
    shoot("duplicates-busy");
    scanner.setIsScanningDuplicates(false);
    EXPECT_TRUE(workspace.calls.isEmpty());
}

}  // namespace
}  // namespace tidvane::ui
