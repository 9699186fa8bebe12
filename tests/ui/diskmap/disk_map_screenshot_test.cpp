// The Disk Map screen in each of its states, in both palettes, for people to
// look at (build/screenshots/diskmap-*.png); the QML must load and run
// without a warning in every one. The maps are set on the scanner as a map
// of a lived-in home would leave them.
#include <QQuickItem>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/uuid.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/support/service_fixture.h"
#include "ui/diskmap/disk_map_channel_view_model.h"
#include "ui/foundation/app_services.h"
#include "ui/screenshot.h"
#include "ui/support/disk_node_key.h"
#include "ui/support/qml_warnings.h"
#include "support/byte_units.h"

namespace tidvane::ui {
namespace {

// Renders the Disk Map screen once per state and fails on a blank light image or a QML warning.
// Each state is put straight on a scanner, with no real scan, from node trees made by mapItem and
// home. shootDiskMap then publishes that scanner through the global app services, renders this QML
// in both palettes, lets a callback adjust the view model, and clears the services again. The
// states after "mapping" share one scanner, so each shot depends on the root and breadcrumbs set
// last before it.
const QByteArray kDiskMapQml = R"qml(
import QtQuick
import Tidvane
Rectangle {
    color: Theme.windowBackground
    DiskMapChannelView { anchors.fill: parent }
}
)qml";

const QSize kDiskMapSize(900, 720);

// The path is made from parent and name, so an item inside a folder needs that folder's full path
// as parent.
DiskNode mapItem(const std::string& parent, const std::string& name, std::int64_t bytes, bool folder = true,
                 std::vector<DiskNode> children = {}) {
    return {.id = platform::Uuid(),
            .url = parent + "/" + name,
            .name = name,
            .sizeBytes = bytes,
            .isDirectory = folder,
            .itemCount = 1,
            .children = std::move(children),
            .isComplete = true};
}

// The children add up to about 135.6 GB of the root's 142, so the ring keeps an empty stretch at
// its end. Their order matters to the test below, which picks items by index: 1 is "Projetos" and
// 7 is the .iso file.
DiskNode home(bool grandchildren = false) {
    const std::string at = "/home/al";
    // Gives an empty list unless grandchildren is set, so the same home can be drawn with one ring
    // or with two.
    auto nested = [&](const std::string& name, std::vector<std::pair<std::string, std::int64_t>> inside) {
        std::vector<DiskNode> nodes;
        if (grandchildren)
            for (const auto& [child, bytes] : inside) nodes.push_back(mapItem(at + "/" + name, child, bytes));
        return nodes;
    };
    std::vector<DiskNode> children{
        mapItem(at, ".cache", 38 * test::GB, true,
                nested(".cache", {{"JetBrains", 14 * test::GB},
                                  {"pip", 9 * test::GB},
                                  {"mozilla", 6 * test::GB},
                                  {"thumbnails", 2 * test::GB}})),
        mapItem(
            at, "Projetos", 31 * test::GB, true,
            nested("Projetos",
                   {{"loja-web", 12 * test::GB}, {"app-movel", 8 * test::GB}, {"scripts", 1 * test::GB}})),
        mapItem(at, "Vídeos", 24 * test::GB, true,
                nested("Vídeos", {{"viagem-2026", 15 * test::GB}, {"aulas", 7 * test::GB}})),
        mapItem(at, "Downloads", 17 * test::GB),
        mapItem(at, ".local", 9 * test::GB),
        mapItem(at, "Imagens", 6 * test::GB),
        mapItem(at, "Documentos", 4 * test::GB),
        mapItem(at, "debian-12.8.0-amd64-DVD-1.iso", 3700 * test::MB, false),
        mapItem(at, "Música", 2 * test::GB),
        mapItem(at, ".var", 900 * test::MB),
        mapItem(at, "notas.txt", 12'000, false),
        mapItem(at, ".bashrc", 4'000, false),
    };
    return mapItem("/home", "al", 142 * test::GB, true, std::move(children));
}

// prepare gets the loaded root and its view model, to bring the screen into a state that the
// scanner alone can't give, such as a hovered item.
template <typename Prepare>
void shootDiskMap(const char* name, DiskScannerService* scanner, Prepare prepare, QSize at = kDiskMapSize) {
    SCOPED_TRACE(name);
    setAppServices({.scanner = scanner, .monitor = {}, .guardian = {}, .updater = {}});
    // Made before the render, so that it also catches warnings given while the QML loads.
    test::QmlWarnings warnings;
    QString error;
    const auto images = test::renderQmlInBothPalettes(
        QStringLiteral("diskmap-") + name, kDiskMapQml, at, &error, [&](QObject* root) {
            auto* viewModel = root->findChild<DiskMapChannelViewModel*>();
            // Inside the callback a fatal assertion leaves only the callback, so prepare is
            // skipped while the function goes on and still clears the services.
            ASSERT_TRUE(viewModel);
            prepare(root, viewModel);
        });
    // Cleared before the assertions below, which return early on failure and would otherwise leave
    // the global services pointing at a scanner that its owner later destroys.
    setAppServices({});
    ASSERT_FALSE(images.light.isNull()) << error.toStdString();
    ASSERT_FALSE(images.dark.isNull()) << error.toStdString();
    EXPECT_TRUE(test::hasContent(images.light));
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

void shootDiskMap(const char* name, DiskScannerService* scanner) {
    shootDiskMap(name, scanner, [](QObject*, DiskMapChannelViewModel*) {});
}

TEST(DiskMapScreenshots, EachStateInBothPalettes) {
    // No map and none running (with a scanner the first show would start one).
    shootDiskMap("no-map", nullptr);

    test::ServiceFixture fixture;
    {
        // This scanner lives only in this block, so its running flag and progress don't carry over
        // into the later shots.
        auto scanner = fixture.makeService();
        scanner->setIsScanningDiskMap(true);
        scanner->setMapProgress(ScanProgress{.path = "/home/al/.cache/JetBrains/IntelliJIdea2026.3/caches",
                                             .entries = 48'210,
                                             .completedRoots = 3,
                                             .totalRoots = 12,
                                             .phase = std::nullopt});
        shootDiskMap("mapping", scanner.get());
    }

    auto scanner = fixture.makeService();
    const DiskNode root = home();
    scanner->setDiskMapRoot(root);
    // The breadcrumbs are set together with the root; their last entry is the folder on show, here
    // the root itself.
    scanner->setDiskMapBreadcrumbs({root});
    shootDiskMap("map", scanner.get());
    // The section's share of the smallest main window: the chart drawn smaller.
    shootDiskMap(
        "map-small-window", scanner.get(), [](QObject*, DiskMapChannelViewModel*) {}, QSize(740, 600));
    // The pointer on the second arc: its row is marked too.
    shootDiskMap("map-hovered-arc", scanner.get(), [](QObject*, DiskMapChannelViewModel* viewModel) {
        // Index 1 is the second child only because this home has no grandchildren. With them, a
        // child's own grandchildren come straight after it in the list.
        const RingSegment& arc = viewModel->ring()->segments().at(1);
        const double middle = (arc.startAngle + arc.endAngle) / 2;
        // Centre 165 and radius 105 put the pointer in the middle of the inner band. "Projetos"
        // runs from about 6.3 to 83.1 degrees, so its middle, near 44.7, is at about (240, 239).
        viewModel->ring()->pointerMoved(165 + 105 * std::cos(middle), 165 + 105 * std::sin(middle));
    });
    // The pointer on a file's row: the centre shows it, without the hint.
    shootDiskMap("map-hovered-row", scanner.get(), [&](QObject*, DiskMapChannelViewModel* viewModel) {
        // The .iso file, which isn't a folder. The key matches because the scanner was given this
        // same root.
        viewModel->hoverItem(test::keyOf(root.children[7]));
    });

    // Inside a folder that could be read only in part, its notice opened.
    DiskNode partial = mapItem("/home/al", "Projetos", 31 * test::GB, true,
                               {mapItem("/home/al/Projetos", "loja-web", 12 * test::GB),
                                mapItem("/home/al/Projetos", "app-movel", 8 * test::GB),
                                mapItem("/home/al/Projetos", "README.md", 6'000, false)});
    partial.isComplete = false;
    // The first child is the folder that the first issue names, so the row is marked incomplete as
    // well as the folder that holds it.
    partial.children[0].isComplete = false;
    partial.issues = {"Sem permissão de leitura: /home/al/Projetos/loja-web/.docker-data",
                      "Tempo esgotado ao medir /home/al/Projetos/app-movel/node_modules"};
    scanner->setDiskMapBreadcrumbs({root, partial});
    shootDiskMap("partial-notice", scanner.get(), [](QObject* root, DiskMapChannelViewModel*) {
        // The notice is found by objectName, and setProperty takes the property by name too. If
        // "expanded" were renamed in the QML, Qt would just add a dynamic property and the notice
        // would stay closed without an error.
        for (auto* item : root->findChildren<QQuickItem*>())
            if (item->objectName() == QStringLiteral("diskMapPartialNotice"))
                item->setProperty("expanded", true);
    });

    DiskNode emptied = mapItem("/home/al", "Modelos", 0);
    scanner->setDiskMapBreadcrumbs({root, emptied});
    shootDiskMap("empty-complete", scanner.get());
    DiskNode unread = mapItem("/home/al", ".gnupg", 0);
    // Size 0 as in the shot before; only this flag and the issue tell a folder that couldn't be
    // read from one that is really empty.
    unread.isComplete = false;
    unread.issues = {"Sem permissão de leitura: /home/al/.gnupg"};
    scanner->setDiskMapBreadcrumbs({root, unread});
    shootDiskMap("empty-unread", scanner.get());

    // A node whose items have items of their own: the outer ring is drawn too.
    const DiskNode nested = home(true);
    scanner->setDiskMapRoot(nested);
    // Both are replaced, since the breadcrumbs still end in the unread folder from the shot
    // before.
    scanner->setDiskMapBreadcrumbs({nested});
    shootDiskMap("grandchildren", scanner.get(), [&](QObject*, DiskMapChannelViewModel* viewModel) {
        viewModel->hoverItem(test::keyOf(nested.children[0]));
    });
}

}  // namespace
}  // namespace tidvane::ui
