#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include <chrono>
#include <memory>

#include "model/finding_presentation.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/support/demo_home.h"
#include "services/support/service_fixture.h"
#include "support/scoped_env.h"
#include "ui/inventory/inventory_fixture.h"
#include "ui/inventory/inventory_model.h"
#include "ui/screenshot.h"
#include "ui/support/find_item.h"
#include "ui/support/qml_warnings.h"
#include "ui/support/recording_workspace.h"
#include "ui/support/screen_window.h"

namespace tidvane::ui {
namespace {

namespace p = test::inventory_paths;
using test::ScreenServices;
using test::ScreenWindow;

// The fixture's report as the screen shows it after an analysis that ended
// a few minutes ago.
class InventoryScreenTest : public ::testing::Test {
protected:
    InventoryScreenTest() {
        StorageReport report = test::inventoryReport();
        // The screen reads the system clock: the caches are dated from it.
        const platform::Date now = platform::now();
        report.scannedAt = now - std::chrono::minutes(5);
        report.dockerInventory->caches[0].lastUsed = now - std::chrono::hours(48);
        report.dockerInventory->caches[1].lastUsed = now - std::chrono::hours(2);
        scanner->setStorageReport(report);
        scanner->setLastScanDurationSeconds(42.0);
    }

    // The screen sorts findings by tool from the user's home folder.
    test::ScopedEnv home{"HOME", "/home/al"};
    test::InventoryPreferences preferences;
    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner = fixture.makeService();
    test::RecordingWorkspace workspace;
};

// Served for "Lixo do Sistema" too, the header reads "Inventário completo";
// ticking a card and pressing the review button publishes the review.
TEST_F(InventoryScreenTest, TickAndReview) {
    ScreenServices services(scanner.get(), &workspace);
    test::QmlWarnings warnings;
    ScreenWindow screen("import Tidvane\nDeveloperStorageChannelView { channel: Navigation.SystemJunk }",
                        QSize(960, 1200));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    auto* header = screen.find("inventoryHeader");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->property("channel").toInt(), 11);

    auto* review = screen.find("reviewButton");
    ASSERT_TRUE(review);
    EXPECT_FALSE(review->isEnabled());
    const auto boxes = screen.findAll("findingCheckBox");
    ASSERT_FALSE(boxes.isEmpty());
    QQuickItem* first = boxes.first();
    EXPECT_EQ(first->property("text").toString(), "Selecionar instalador.dmg");
    screen.click(first);
    EXPECT_TRUE(first->property("checked").toBool());
    EXPECT_EQ(screen.find("selectedCount")->property("text").toString(), "1 item selecionado");
    ASSERT_TRUE(review->isEnabled());
    screen.click(review);
    ASSERT_TRUE(scanner->cleanupRequest().has_value());
    EXPECT_EQ(scanner->cleanupRequest()->initialSelection, (std::set<std::string>{p::installer}));
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

// The Docker card's buttons open their review with nothing preselected.
TEST_F(InventoryScreenTest, DockerButtons) {
    ScreenServices services(scanner.get(), &workspace);
    ScreenWindow screen("import Tidvane\nDeveloperStorageChannelView {}", QSize(960, 1200));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    auto* images = screen.find("dockerImagesButton");
    ASSERT_TRUE(ScreenWindow::shown(images));
    EXPECT_EQ(images->property("text").toString(), "Revisar 2 imagens sem containers");
    screen.click(images);
    ASSERT_TRUE(scanner->cleanupRequest().has_value());
    EXPECT_EQ(scanner->cleanupRequest()->title, "Imagens Docker");
    EXPECT_TRUE(scanner->cleanupRequest()->initialSelection.empty());

    scanner->setCleanupRequest(std::nullopt);
    auto* cache = screen.find("dockerBuildCacheButton");
    ASSERT_TRUE(cache);
    EXPECT_FALSE(ScreenWindow::shown(screen.find("noOldCachesNote")));
    screen.click(cache);
    ASSERT_TRUE(scanner->cleanupRequest().has_value());
    EXPECT_EQ(scanner->cleanupRequest()->title, "Cache de builds Docker");
    EXPECT_TRUE(scanner->cleanupRequest()->initialSelection.empty());
}

// A disclosure opened in the list's header leaves a list that stood at its
// top standing there, the header's first line whole.
TEST_F(InventoryScreenTest, OpeningADisclosureAtTheTopKeepsTheListAtItsTop) {
    ScreenServices services(scanner.get(), &workspace);
    ScreenWindow screen("import Tidvane\nDeveloperStorageChannelView {}", QSize(900, 1500));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    QQuickItem* list = screen.find("inventoryList");
    QQuickItem* usage = screen.find("dockerUsage");
    ASSERT_TRUE(list && usage);
    const auto scrolled = [list] {
        return list->property("contentY").toReal() -
               (list->property("originY").toReal() - list->property("topMargin").toReal());
    };
    ASSERT_EQ(scrolled(), 0);
    usage->setProperty("expanded", true);
    screen.settle();
    EXPECT_EQ(scrolled(), 0) << "the list is scrolled by that many pixels";
}

// A short window folds the bottom bar into two lines, the note beside the
// count and the review button beside the selection buttons, and sets a
// card's "Ver detalhes" at the end of its status line, above what removing
// costs; the details still open below that, inside the card. A tall one
// keeps three lines and "Ver detalhes" on a line of its own.
TEST_F(InventoryScreenTest, AShortWindowFoldsTheBottomBarAndLiftsVerDetalhes) {
    ScreenServices services(scanner.get(), &workspace);
    const auto place = [](const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    struct Case {
        QSize size;
        bool folded;
    };
    for (const Case& c : {Case{QSize(660, 1200), false}, Case{QSize(660, 540), true}}) {
        SCOPED_TRACE(c.size.height());
        test::QmlWarnings warnings;
        ScreenWindow screen("import Tidvane\nDeveloperStorageChannelView {}", c.size);
        ASSERT_TRUE(screen.root()) << screen.error.toStdString();

        QQuickItem* count = screen.find("selectedCount");
        QQuickItem* note = screen.find("selectionNote");
        QQuickItem* recommended = screen.find("selectRecommendedButton");
        QQuickItem* clear = screen.find("clearSelectionButton");
        QQuickItem* review = screen.find("reviewButton");
        ASSERT_TRUE(count && note && recommended && clear && review);
        if (c.folded) {
            EXPECT_GE(place(note).left(), place(count).right()) << "the note stands beside the count";
            EXPECT_LT(place(note).top(), place(count).bottom());
            EXPECT_GE(place(review).top(), place(note).bottom()) << "the review button is on the second line";
        } else {
            EXPECT_GE(place(note).top(), place(count).bottom()) << "the note stands below the count";
            EXPECT_GE(place(recommended).top(), place(note).bottom());
        }
        const QList<QQuickItem*> bar{count, note, recommended, clear, review};
        for (qsizetype i = 0; i < bar.size(); ++i) {
            EXPECT_LE(place(bar[i]).right(), c.size.width()) << bar[i]->objectName().toStdString();
            for (qsizetype j = i + 1; j < bar.size(); ++j)
                EXPECT_FALSE(place(bar[i]).intersects(place(bar[j])))
                    << bar[i]->objectName().toStdString() << " overlaps "
                    << bar[j]->objectName().toStdString();
        }

        // The first finding's card, scrolled to the top of the list.
        QQuickItem* list = screen.find("inventoryList");
        ASSERT_TRUE(list);
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 1), Q_ARG(int, 1 /* Beginning */));
        screen.settle();
        QQuickItem* card = screen.find("findingCard");
        ASSERT_TRUE(card);
        QQuickItem* details = test::findItem(card, "findingDetails");
        QQuickItem* consequence = test::findItem(card, "findingConsequence");
        QQuickItem* reveal = test::findItem(card, "revealFindingButton");
        ASSERT_TRUE(details && consequence && reveal);
        if (c.folded) {
            EXPECT_LE(place(details).bottom(), place(consequence).top())
                << "Ver detalhes is on the status line";
            EXPECT_LE(place(details).right(), place(card).right() - 12);
        } else {
            EXPECT_GE(place(details).top(), place(consequence).bottom())
                << "Ver detalhes is on a line of its own";
        }
        EXPECT_FALSE(ScreenWindow::shown(reveal));
        screen.click(details);
        ASSERT_TRUE(ScreenWindow::shown(reveal));
        EXPECT_GE(place(reveal).top(), place(consequence).bottom())
            << "the details open below the consequence";
        EXPECT_TRUE(place(card).contains(place(reveal))) << "the details stay inside their card";
        EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
    }
}

// The main states in both palettes, for people to look at.
TEST_F(InventoryScreenTest, Screenshots) {
    ScreenServices services(scanner.get(), &workspace);
    struct Shot {
        const char* name;
        const char* setup;  // run on the screen's view model
        QSize size;
        bool firstRun = false;
        bool scanning = false;
        const char* open = nullptr;  // a disclosure to open
        bool atFirstFinding = false;  // the list scrolled to its first finding
    };
    const Shot shots[] = {
        {"inventory-before-analysis", "", QSize(900, 640), true, false},
        {"inventory-first-analysis-running", "", QSize(900, 640), true, true},
        {"inventory-all", "viewModel.setChecked('/home/al/Library/Developer/Xcode/DerivedData', true)",
         QSize(900, 1500), false, false, "dockerUsage"},
        {"inventory-xcode-runtimes", "viewModel.environment = 'Xcode'", QSize(900, 900), false, false,
         "runtimesDisclosure"},
        {"inventory-empty-filter", "viewModel.search = 'zzz'", QSize(900, 900)},
        // The screen's size in the smallest window, its first card's details open.
        {"inventory-short", "", QSize(660, 540), false, false, "findingDetails", true},
    };
    for (const Shot& shot : shots) {
        if (shot.firstRun)
            scanner->setLastScanDurationSeconds(std::nullopt);
        else
            scanner->setLastScanDurationSeconds(42.0);
        scanner->setIsScanningJunk(shot.scanning);
        const QByteArray qml =
            QByteArray(
                "import QtQuick\nimport Tidvane\nRectangle {\n color: Theme.windowBackground\n"
                " DeveloperStorageChannelView {\n anchors.fill: parent\n"
                "  Component.onCompleted: { ") +
            shot.setup + " }\n }\n}\n";
        const char* open = shot.open;
        const bool atFirstFinding = shot.atFirstFinding;
        QString error;
        const auto images = test::renderQmlInBothPalettes(
            shot.name, qml, shot.size, &error, [open, atFirstFinding](QObject* root) {
                auto* rootItem = qobject_cast<QQuickItem*>(root);
                if (atFirstFinding) {
                    QQuickItem* list = test::findItem(rootItem, QStringLiteral("inventoryList"));
                    ASSERT_TRUE(list);
                    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 0),
                                              Q_ARG(int, 1 /* Beginning */));
                    ScreenWindow::settle();
                }
                if (!open) return;
                if (QQuickItem* item = test::findItem(rootItem, QString::fromLatin1(open)))
                    item->setProperty("expanded", true);
            });
        EXPECT_TRUE(test::hasContent(images.light)) << shot.name << error.toStdString();
        EXPECT_TRUE(test::hasContent(images.dark)) << shot.name << error.toStdString();
    }
    scanner->setIsScanningJunk(false);
    EXPECT_TRUE(workspace.calls.isEmpty());
}

// Over a real analysis of the demo home, whose Chrome keeps its profile in
// ~/.config and its cache in ~/.cache: the "Chrome" filter lists exactly the
// rows whose titles name Chrome. Rendered for people to look at.
TEST(InventoryChromeFilter, ListsTheRowsThatNameChrome) {
    test::DemoHome demo;
    test::ScopedEnv home{"HOME", demo.home()};
    demo.analyze();
    QStringList namingChrome;
    for (const StorageFinding& finding : demo.scanner().storageReport().findings) {
        if (QString::fromStdString(displayTitle(finding)).contains("chrome", Qt::CaseInsensitive))
            namingChrome << QString::fromStdString(finding.url);
    }
    EXPECT_TRUE(namingChrome.contains(QString::fromStdString(demo.path(".cache/google-chrome"))));
    EXPECT_TRUE(namingChrome.contains(QString::fromStdString(demo.path(".config/google-chrome/Default/Code Cache"))));

    InventoryModel model(&demo.scanner(), {.home = demo.home(), .now = {}});
    model.setEnvironment("Chrome");
    EXPECT_EQ(model.items(), namingChrome);
    EXPECT_FALSE(model.showsEmptyFilter());

    test::RecordingWorkspace workspace;
    ScreenServices services(&demo.scanner(), &workspace);
    QString error;
    const auto images = test::renderQmlInBothPalettes(
        "inventory-chrome",
        "import QtQuick\nimport Tidvane\nRectangle {\n color: Theme.windowBackground\n"
        " DeveloperStorageChannelView {\n anchors.fill: parent\n"
        "  Component.onCompleted: viewModel.environment = 'Chrome'\n }\n}\n",
        QSize(900, 1100), &error);
    EXPECT_TRUE(test::hasContent(images.light)) << error.toStdString();
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    EXPECT_TRUE(workspace.calls.isEmpty());
}

}  // namespace
}  // namespace tidvane::ui
