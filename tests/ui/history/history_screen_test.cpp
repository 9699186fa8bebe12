/*
 * Loads CleanupHistoryView in QML over a scanner handed to it through the app services, and checks
 * it empty and filled. The empty screen is first built directly, so that named items can be looked
 * up and their visibility read, then drawn as images. `fillHistory` next puts a full history into
 * the same scanner, and the screen is drawn again with the details closed and open. The services
 * must be set before any QML is created and cleared before the scanner is destroyed.
 */
#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <chrono>
#include <memory>
#include <string>

#include "services/support/service_fixture.h"
#include "ui/foundation/app_services.h"
#include "ui/screenshot.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;

// The view is set on a rectangle in the theme's color, so the images have the background of the
// palette they are drawn in.
const QByteArray kHistoryScreen = R"qml(
import QtQuick
import Tidvane
Rectangle {
    color: Theme.contentBackground
    CleanupHistoryView { anchors.fill: parent }
})qml";

// A scanner with the state of a history screen in use: growth against an
// earlier analysis, receipts to restore the last cleanup, an older cleanup
// sent to the Trash, a permanent one that stopped partway beside tools that
// took part of what their rows offered, a restore that
// names each item by its place, and a summarized record.
void fillHistory(DiskScannerService& scanner) {
    // The times below all count back from the fixed time, so the ages of the entries relative to
    // it are the same on each run.
    scanner.setPreviousScanDate(test::fixedNow() - 72h);
    // The last entry did not grow, so the card is also drawn with a row of zero.
    scanner.setStorageGrowth(
        {{.id = "/home/al/.cache/pip", .title = "Cache do pip", .delta = 1'240'000'000},
         {.id = "/home/al/Downloads", .title = "Downloads", .delta = 380'000'000},
         {.id = "/home/al/Projetos/app/node_modules", .title = "node_modules", .delta = 0}});
    // Taken from DiskScannerService instead of written out here, because the cards reword these
    // texts according to whether the cleanup can still be undone or was restored.
    const std::string trashNote(DiskScannerService::trashNoteText);
    const std::string moved(DiskScannerService::movedToTrashText);
    // Kept in a variable because the receipts recorded at the end need its id. One row succeeded
    // and one did not, so both results are drawn in one card.
    const CleanupActivity last{
        .date = test::fixedNow() - 2h,
        .title = "Lixo do Sistema",
        .destination = "Destino: Lixeira",
        .rows =
            {{.id = "/home/al/.cache/pip", .title = "Cache do pip", .success = true, .message = moved},
             {.id = "/home/al/.cache/go", .title = "Cache do Go", .success = false, .message = "Em uso."}},
        .freeBefore = 50'000'000'000,
        .freeAfter = 51'240'000'000,
        .note = trashNote};
    // Listed from the newest, 2 hours old, to the oldest at 70. The figures agree with each other:
    // in the cleanup of 20 hours ago, 412.6 + 2.1 + 20 MB make the 434.7 MB by which free space
    // grew. The restore of 49 hours ago matches the `restoredAt` of the cleanup just before it,
    // and its rows have the paths as titles because their ids are not paths. The oldest cleanup
    // stores the same Trash note as the newest but has no receipts, so it is drawn without the
    // offer to undo.
    scanner.setCleanupActivities(
        {last,
         // A deletion that stopped at a file it could not delete: what went, and what it means for the device.
         {.date = test::fixedNow() - 5h,
          .title = "Snapshots Android · Pixel 7",
          .destination = "Exclusão direta de snapshots",
          .rows = {{.id = "/home/al/.android/avd/Pixel_7.avd/snapshots",
                    .title = "Snapshots Android · Pixel 7",
                    .success = true,
                    .message = "Removido em parte: 2 itens apagados (12 MB liberados); parou em "
                               "~/.android/avd/Pixel_7.avd/snapshots/pinned/pinned.lock: Operation not "
                               "permitted. O restante continua no lugar; o que foi apagado não pode ser "
                               "restaurado. O snapshot de boot ficou incompleto: o emulador fará cold boot na "
                               "próxima vez, com seus apps e dados preservados.",
                    .partial = PartialRemoval{.entries = 2, .bytes = 12'000'000},
                    .freedBytes = 12'000'000}},
          .freeBefore = 51'240'000'000,
          .freeAfter = 51'252'000'000,
          .note = "Os dados e apps do AVD foram preservados."},
         // Only what Podman prunes, with the picker on the Trash: Podman removed it.
         {.date = test::fixedNow() - 8h,
          .title = "Dev, IA & Projetos",
          .destination = "Removido pelo Podman",
          .rows = {{.id = "/home/al/Armazenamento/podman/storage",
                    .title = "Podman · imagens e containers",
                    .success = true,
                    .message = "Imagens sem uso removidas pelo Podman: 9 MB liberados; não passam pela Lixeira.",
                    .freedBytes = 9'000'000}},
          .freeBefore = 51'231'000'000,
          .freeAfter = 51'240'000'000,
          .note = "A variação do espaço livre também depende de outros aplicativos e de blocos compartilhados."},
         {.date = test::fixedNow() - 20h,
          .title = "Dev, IA & Projetos",
          .destination = "Exclusão permanente",
          .rows = {{.id = "/home/al/go/pkg/mod",
                    .title = "Módulos do Go",
                    .success = true,
                    .message =
                        "Removido em parte: 81 itens apagados (412,6 MB liberados); parou em "
                        "~/go/pkg/mod/golang.org/x/mod@v0.14.0/v1.8.1.info: Permission denied. O restante "
                        "continua no lugar; o que foi apagado não pode ser restaurado.",
                    .partial = PartialRemoval{.entries = 81, .bytes = 412'600'000},
                    .freedBytes = 412'600'000},
                   // The tools took part of what their rows offered: each row says what went.
                   {.id = "/home/al/.local/share/flatpak/runtime",
                    .title = "Runtimes do Flatpak sem uso · instalação do usuário",
                    .success = true,
                    .message = "Removidos pelo Flatpak: org.gnome.Platform.Locale 44 (2,1 MB liberados); não "
                               "passam pela Lixeira. Continuam instalados: org.gnome.Platform 44.",
                    .freedBytes = 2'100'000},
                   {.id = "/home/al/Armazenamento/podman/storage",
                    .title = "Podman · imagens e containers",
                    .success = true,
                    .message = "Imagens sem uso removidas pelo Podman: 20 MB liberados; não passam pela Lixeira.",
                    .freedBytes = 20'000'000}},
          .freeBefore = 40'000'000'000,
          .freeAfter = 40'434'700'000,
          .note = "Houve item removido só em parte: o que foi apagado não pode ser restaurado, e o restante "
                  "continua no lugar. Consulte o resultado de cada item."},
         {.date = test::fixedNow() - 49h,
          .title = "Restauração",
          .destination = "Pastas originais",
          .rows = {{.id = "A",
                    .title = "~/.var/app/org.mozilla.firefox/cache",
                    .success = true,
                    .message = "Restaurado para a pasta original."},
                   {.id = "B",
                    .title = "~/.config/Code/Cache",
                    .success = true,
                    .message = "Restaurado para a pasta original."}},
          .note = "Arquivos existentes nunca são sobrescritos. Consulte o resultado de cada item."},
         {.date = test::fixedNow() - 50h,
          .title = "Lixo do Sistema",
          .destination = "Destino: Lixeira",
          .rows = {{.id = "/home/al/.var/app/org.mozilla.firefox/cache",
                    .title = "Cache do Firefox",
                    .success = true,
                    .message = moved},
                   {.id = "/home/al/.config/Code/Cache",
                    .title = "Cache do VS Code",
                    .success = true,
                    .message = moved}},
          .note = trashNote,
          .restoredAt = test::fixedNow() - 49h},
         {.date = test::fixedNow() - 70h,
          .title = "Arquivos selecionados",
          .destination = "Destino: Lixeira",
          .rows =
              {{.id = "/home/al/Vídeos/2023.mkv", .title = "2023.mkv", .success = true, .message = moved}},
          .note = trashNote}});
    // Only the row that succeeded has a receipt; the one in use never left its place. The paths
    // need not exist, since the screen is drawn and nothing is restored.
    scanner.recordTrashReceipts(last.id,
                                {TrashReceipt{.originalURL = "/home/al/.cache/pip", .trashURL = "/t/pip"}});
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

// Searches the whole tree below `root` by object name. It gives null when no item has that name,
// so callers check the pointer before using it.
QQuickItem* historyItem(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

// The screen over an empty scanner and a filled one: what is shown and what
// is not, and how it looks in both palettes.
TEST(CleanupHistoryScreen, EmptyAndFilledStates) {
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    // The QML gets its scanner from here, so this comes before any component is created. It passes
    // a plain pointer, and the scanner remains owned by the test.
    setAppServices({.scanner = scanner.get(), .monitor = {}, .guardian = {}, .updater = {}});
    {
        // The inner block destroys this screen before the scanner is filled. The root is declared
        // after the engine, so it goes first, while its engine still exists.
        QQmlEngine engine;
        // Lets the engine find the Tidvane module among the resources built into the program.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The source comes from memory; the URL only gives it a name for error messages and a base
        // for relative paths.
        component.setData(kHistoryScreen, QUrl(QStringLiteral("qrc:/history_screen_test.qml")));
        std::unique_ptr<QObject> root(component.create());
        // `create` returns null when the QML does not load, and the component's error text then
        // says why.
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // Checked for null first, so that an item that was renamed or removed is not taken for one
        // that is hidden.
        auto* empty = historyItem(root.get(), "noActivitiesText");
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->isVisible());
        auto* restore = historyItem(root.get(), "restoreButton");
        ASSERT_NE(restore, nullptr);
        // The scanner has no receipts yet, so there is nothing to restore. The button exists all
        // the same and is only hidden.
        EXPECT_FALSE(restore->isVisible());
        // Shown, the screen starts nothing.
        EXPECT_FALSE(scanner->isScanningJunk());
        EXPECT_FALSE(scanner->isScanningTrash());
    }
    QString error;
    // Drawn before `fillHistory` runs, because all the images use the same scanner.
    auto images = test::renderQmlInBothPalettes(QStringLiteral("history-empty"), kHistoryScreen,
                                                QSize(900, 620), &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();

    // The services still point to this scanner, so the next screens show the new state without
    // being set up again.
    fillHistory(*scanner);
    // Much taller than the empty screen, to make room for the seven activities.
    images = test::renderQmlInBothPalettes(QStringLiteral("history-activities"), kHistoryScreen,
                                           QSize(900, 1900), &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    // Taller again for the open results. This QML opens them from a timer that fires once, 10 ms
    // after loading, when the cards have had time to be created. It walks the whole tree and opens
    // each item whose text is exactly "Ver resultado por item" and which has an `expanded`
    // property, so a new label in the view must be copied there.
    images = test::renderQmlInBothPalettes(QStringLiteral("history-details"), kScreenWithDetails,
                                           QSize(900, 2200), &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    // Clears the pointer while the scanner still exists; the services outlast this test and would
    // otherwise keep the address of a destroyed object.
    setAppServices({});
}

}  // namespace
}  // namespace tidvane::ui
