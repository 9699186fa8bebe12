#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "ui/screenshot.h"
#include "services/support/service_fixture.h"
#include "ui/foundation/app_services.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;

const QByteArray kHistoryScreen = R"qml(
import QtQuick
import Tidvane
Rectangle {
    color: Theme.contentBackground
    CleanupHistoryView { anchors.fill: parent }
})qml";

// A scanner with the state of a history screen in use: growth against an
// earlier analysis, receipts to restore, two cleanups and a summarized record.
void fillHistory(DiskScannerService& scanner) {
    scanner.setPreviousScanDate(test::fixedNow() - 72h);
    scanner.setStorageGrowth({{.id = "/home/al/.cache/pip", .title = "Cache do pip", .delta = 1'240'000'000},
                              {.id = "/home/al/Downloads", .title = "Downloads", .delta = 380'000'000},
                              {.id = "/home/al/Projetos/app/node_modules", .title = "node_modules", .delta = 0}});
    scanner.setLastTrashReceipts({TrashReceipt{.originalURL = "/home/al/a", .trashURL = "/t/a"},
                                  TrashReceipt{.originalURL = "/home/al/b", .trashURL = "/t/b"}});
    scanner.setCleanupActivities(
        {{.date = test::fixedNow() - 2h,
          .title = "Lixo do Sistema",
          .destination = "Destino: Lixeira",
          .rows = {{.id = "/home/al/.cache/pip", .title = "Cache do pip", .success = true, .message = "Movido."},
                   {.id = "/home/al/.cache/go", .title = "Cache do Go", .success = false, .message = "Em uso."}},
          .freeBefore = 50'000'000'000,
          .freeAfter = 51'240'000'000,
          .note = "Itens na Lixeira continuam ocupando espaço até ela ser esvaziada."},
         {.date = test::fixedNow() - 50h,
          .title = "Restauração",
          .destination = "Pastas originais",
          .note = "Arquivos existentes nunca são sobrescritos. Consulte o resultado de cada item.",
          .restoredAt = test::fixedNow() - 49h}});
    scanner.setCleanupHistory({{.channelTitle = "Lixeira", .freedBytes = 3'200'000'000, .itemsCount = 41}});
}

// The same screen with every "Ver resultado por item" open.
const QByteArray kScreenWithDetails = R"qml(
import QtQuick
import Tidvane
Rectangle {
    color: Theme.contentBackground
    CleanupHistoryView { id: view; anchors.fill: parent }
    function open(item) {
        for (var i = 0; i < item.children.length; ++i) {
            var child = item.children[i];
            if (child.text === "Ver resultado por item" && child.expanded !== undefined) child.expanded = true;
            open(child);
        }
    }
    Timer { interval: 10; running: true; onTriggered: open(view) }
})qml";

QQuickItem* historyItem(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

// The screen over an empty scanner and a filled one: what is shown and what
// is not, and how it looks in both palettes.
TEST(CleanupHistoryScreen, EmptyAndFilledStates) {
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    setAppServices({.scanner = scanner.get(), .monitor = {}, .guardian = {}, .updater = {}});
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kHistoryScreen, QUrl(QStringLiteral("qrc:/history_screen_test.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto* empty = historyItem(root.get(), "noActivitiesText");
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->isVisible());
        auto* restore = historyItem(root.get(), "restoreButton");
        ASSERT_NE(restore, nullptr);
        EXPECT_FALSE(restore->isVisible());
        // Shown, the screen starts nothing.
        EXPECT_FALSE(scanner->isScanningJunk());
        EXPECT_FALSE(scanner->isScanningTrash());
    }
    QString error;
    auto images = test::renderQmlInBothPalettes(QStringLiteral("history-empty"), kHistoryScreen,
                                                QSize(900, 620), &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();

    fillHistory(*scanner);
    images = test::renderQmlInBothPalettes(QStringLiteral("history-activities"), kHistoryScreen,
                                           QSize(900, 1100), &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    images = test::renderQmlInBothPalettes(QStringLiteral("history-details"), kScreenWithDetails, QSize(900, 1200),
                                           &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    setAppServices({});
}

}  // namespace
}  // namespace tidvane::ui
