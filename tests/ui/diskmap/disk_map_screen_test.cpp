// The Disk Map screen's QML over real maps of a small home, used as a user
// would: the first show maps the home, rows and crumbs press through to the
// scanner, the pointer on an arc and on a row marks the same item, and a map
// that runs takes the map away and disables the navigation.
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "services/scanner/disk_scanner_service.h"
#include "services/support/service_fixture.h"
#include "services/support/user_home.h"
#include "support/wait_for.h"
#include "ui/diskmap/disk_map_channel_view_model.h"
#include "ui/support/qml_warnings.h"
#include "ui/support/recording_workspace.h"
#include "ui/support/screen_window.h"

namespace tidvane::ui {
namespace {

using test::ScreenWindow;

QQuickItem* findIn(QQuickItem* item, const QString& objectName) {
    if (item->objectName() == objectName) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findIn(child, objectName)) return found;
    return nullptr;
}

class DiskMapScreenQmlTest : public ::testing::Test {
protected:
    DiskMapScreenQmlTest() {
        home.writeFile("Documentos/relatorio.odt", std::string(20'000, 'r'));
        home.writeFile("Fotos/praia.jpg", std::string(40'000, 'f'));
        home.writeFile("lista.txt", "l");
        scanner = fixture.makeService();
    }

    void waitForMap() {
        ASSERT_TRUE(tidvane::test::waitFor([&] { return !scanner->isScanningDiskMap(); }, 20000));
        ScreenWindow::settle();
    }
    QQuickItem* rowNamed(const ScreenWindow& screen, const QString& name) {
        for (QQuickItem* row : screen.findAll(QStringLiteral("diskMapItemRow")))
            if (row->property("name").toString() == name) return row;
        ADD_FAILURE() << "no row " << name.toStdString();
        return nullptr;
    }
    // The middle of `name`'s inner arc, in the window.
    QPoint arcMiddle(const ScreenWindow& screen, DiskMapChannelViewModel* viewModel, const std::string& name) {
        QQuickItem* chart = screen.find(QStringLiteral("diskMapRingChart"));
        for (const RingSegment& segment : viewModel->ring()->segments()) {
            if (segment.node.name != name) continue;
            const double middle = (segment.startAngle + segment.endAngle) / 2;
            const QPointF local(165 + 105 * std::cos(middle), 165 + 105 * std::sin(middle));
            return chart->mapToScene(local).toPoint();
        }
        ADD_FAILURE() << "no arc " << name;
        return {};
    }

    test::UserHome home;
    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner;
    test::RecordingWorkspace workspace;
};

TEST_F(DiskMapScreenQmlTest, RowsCrumbsAndArcsReachTheScanner) {
    test::ScreenServices services(scanner.get(), &workspace);
    test::QmlWarnings warnings;
    ScreenWindow screen("import Tidvane\nDiskMapChannelView {}", QSize(1000, 760));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    auto* viewModel = qobject_cast<DiskMapChannelViewModel*>(screen.root()->property("viewModel").value<QObject*>());
    ASSERT_TRUE(viewModel);
    // Shown with no map: the home folder is mapped.
    waitForMap();
    ASSERT_TRUE(scanner->diskMapRoot());
    // The line under the header tells of the map just made, its text beside
    // its symbol, not under it.
    QQuickItem* symbol = screen.find(QStringLiteral("scanSummarySymbol"));
    QQuickItem* summary = screen.find(QStringLiteral("scanSummaryText"));
    ASSERT_TRUE(ScreenWindow::shown(symbol) && ScreenWindow::shown(summary));
    EXPECT_GE(summary->mapToScene(QPointF(0, 0)).x(), symbol->mapToScene(QPointF(symbol->width(), 0)).x())
        << "the summary starts under its symbol";
    // One row per item of the home (the QML engine may have added its cache folder).
    const auto shownRows = screen.findAll(QStringLiteral("diskMapItemRow")).size();
    ASSERT_EQ(shownRows, static_cast<qsizetype>(scanner->diskMapRoot()->children.size()));
    ASSERT_GE(shownRows, 3);
    ASSERT_EQ(screen.findAll(QStringLiteral("diskMapCrumb")).size(), 1);

    // A file's row has no open button; a folder's opens it as the next crumb.
    EXPECT_FALSE(ScreenWindow::shown(findIn(rowNamed(screen, "lista.txt"), QStringLiteral("openFolderButton"))));
    screen.click(findIn(rowNamed(screen, "Documentos"), QStringLiteral("openFolderButton")));
    waitForMap();
    EXPECT_EQ(screen.findAll(QStringLiteral("diskMapCrumb")).size(), 2);
    EXPECT_EQ(screen.findAll(QStringLiteral("diskMapItemRow")).size(), 1);

    // The magnifier reveals; the first crumb goes back without a map.
    screen.click(findIn(rowNamed(screen, "relatorio.odt"), QStringLiteral("revealButton")));
    EXPECT_EQ(workspace.calls,
              QStringList{QString::fromStdString("reveal " + home.path("Documentos/relatorio.odt"))});
    QSignalSpy maps(scanner.get(), &DiskScannerService::isScanningDiskMapChanged);
    screen.click(screen.findAll(QStringLiteral("diskMapCrumb")).first());
    EXPECT_EQ(maps.count(), 0);
    EXPECT_EQ(screen.findAll(QStringLiteral("diskMapCrumb")).size(), 1);
    ASSERT_EQ(screen.findAll(QStringLiteral("diskMapItemRow")).size(), shownRows);

    // The pointer on an arc marks its row and names it in the centre; on a
    // row, it names the row's item.
    QTest::mouseMove(screen.window(), arcMiddle(screen, viewModel, "Fotos"));
    ScreenWindow::settle();
    EXPECT_TRUE(rowNamed(screen, "Fotos")->property("hovered").toBool());
    QQuickItem* centreName = screen.find(QStringLiteral("ringHoveredName"));
    EXPECT_TRUE(ScreenWindow::shown(centreName));
    EXPECT_EQ(centreName->property("text").toString(), "Fotos");
    QQuickItem* listRow = rowNamed(screen, "lista.txt");
    QTest::mouseMove(screen.window(), listRow->mapToScene(QPointF(40, listRow->height() / 2)).toPoint());
    ScreenWindow::settle();
    EXPECT_EQ(centreName->property("text").toString(), "lista.txt");
    EXPECT_TRUE(listRow->property("hovered").toBool());
    EXPECT_FALSE(rowNamed(screen, "Fotos")->property("hovered").toBool());

    // A click on a folder's arc maps it.
    QTest::mouseClick(screen.window(), Qt::LeftButton, {}, arcMiddle(screen, viewModel, "Fotos"));
    waitForMap();
    EXPECT_EQ(scanner->diskMapBreadcrumbs().back().url, home.path("Fotos"));

    // While a map runs: the progress instead of the map, nothing to press.
    scanner->setIsScanningDiskMap(true);
    ScreenWindow::settle();
    EXPECT_TRUE(ScreenWindow::shown(screen.find(QStringLiteral("diskMapMapping"))));
    EXPECT_EQ(screen.find(QStringLiteral("diskMapMap")), nullptr);
    EXPECT_FALSE(screen.find(QStringLiteral("chooseFolderButton"))->isEnabled());
    for (QQuickItem* crumb : screen.findAll(QStringLiteral("diskMapCrumb"))) EXPECT_FALSE(crumb->isEnabled());
    EXPECT_EQ(screen.find(QStringLiteral("headerActionButton"))->property("text").toString(), "Mapeando...");
    scanner->setIsScanningDiskMap(false);
    ScreenWindow::settle();
    EXPECT_TRUE(screen.find(QStringLiteral("chooseFolderButton"))->isEnabled());
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

// With no map and none running: the header without its figure, no crumb,
// the folder button, and no map region.
TEST_F(DiskMapScreenQmlTest, BeforeAnyMap) {
    test::ScreenServices services(nullptr, &workspace);
    test::QmlWarnings warnings;
    ScreenWindow screen("import Tidvane\nDiskMapChannelView {}");
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    EXPECT_FALSE(ScreenWindow::shown(screen.find(QStringLiteral("measurementBadge"))));
    EXPECT_TRUE(screen.findAll(QStringLiteral("diskMapCrumb")).isEmpty());
    EXPECT_TRUE(ScreenWindow::shown(screen.find(QStringLiteral("chooseFolderButton"))));
    EXPECT_EQ(screen.find(QStringLiteral("diskMapMap")), nullptr);
    EXPECT_EQ(screen.find(QStringLiteral("diskMapMapping")), nullptr);
    EXPECT_FALSE(ScreenWindow::shown(screen.find(QStringLiteral("diskMapPartialNotice"))));
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

}  // namespace
}  // namespace tidvane::ui
