// The Trash screen in each of its states, in both palettes, for people to
// look at (build/screenshots/trash-*.png); the QML must load and run without
// a warning in every one.
#include <QCoroTask>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uuid.h"
#include "services/support/demo_home.h"
#include "services/support/service_fixture.h"
#include "ui/foundation/app_services.h"
#include "ui/screenshot.h"
#include "ui/support/qml_warnings.h"

namespace tidvane::ui {
namespace {

const QByteArray kTrashQml = R"qml(
import QtQuick
import Tidvane
Rectangle {
    color: Theme.windowBackground
    TrashChannelView { anchors.fill: parent }
}
)qml";

const QSize kTrashSize(880, 620);

// A screen shown while its scanner reads stays so: taken at once.
void shootTrash(const char* name, DiskScannerService* scanner) {
    SCOPED_TRACE(name);
    setAppServices({.scanner = scanner, .monitor = {}, .guardian = {}, .updater = {}});
    test::QmlWarnings warnings;
    QString error;
    // The screen lists the Trash when shown with nothing listed: taken after that ends.
    const auto images =
        test::renderQmlInBothPalettes(QStringLiteral("trash-") + name, kTrashQml, kTrashSize, &error,
                                      [scanner, reading = scanner != nullptr && scanner->isScanningTrash()] {
                                          return reading || scanner == nullptr || !scanner->isScanningTrash();
                                      });
    setAppServices({});
    ASSERT_FALSE(images.light.isNull()) << error.toStdString();
    ASSERT_FALSE(images.dark.isNull()) << error.toStdString();
    EXPECT_TRUE(test::hasContent(images.light));
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

TrashItem fakeItem(const std::string& name, std::int64_t bytes) {
    return {.id = platform::Uuid(),
            .url = "/home/al/.local/share/Trash/files/" + name,
            .name = name,
            .sizeBytes = bytes,
            .deletedDate = std::nullopt,
            .isDirectory = false};
}

TEST(TrashScreenshots, EachStateInBothPalettes) {
    // Before any listing: the scanner's starting state, which a screen without
    // a scanner shows too (with one, the first show starts a listing at once).
    shootTrash("before-scan", nullptr);

    test::ServiceFixture fixture;
    test::TempDir folder;
    fixture.context.home = folder.makeDir("home");
    fixture.context.trash = std::make_shared<const platform::Trash>(folder / "home/.local/share/Trash",
                                                                   std::vector<std::string>{});
    {
        auto scanner = fixture.makeService();
        scanner->setIsScanningTrash(true);
        shootTrash("reading", scanner.get());
    }
    {
        auto scanner = fixture.makeService();
        scanner->setTrashItems({fakeItem("filme.mkv", 1'400'000'000), fakeItem("notas.txt", 12'000)});
        scanner->setTrashScanIssue(
            "Leitura parcial da Lixeira: /home/al/.local/share/Trash/files/fotos: Permissão negada");
        shootTrash("not-verified", scanner.get());
    }
    {
        auto scanner = fixture.makeService();  // an empty Trash, listed when shown
        shootTrash("empty", scanner.get());
    }

    test::DemoHome demo;
    QCoro::waitFor(demo.scanner().scanTrash(true));
    ASSERT_FALSE(demo.scanner().trashItems().empty());
    shootTrash("listed", &demo.scanner());
    demo.scanner().setIsCleaningJunk(true);
    shootTrash("emptying", &demo.scanner());
    demo.scanner().setIsCleaningJunk(false);
}

}  // namespace
}  // namespace tidvane::ui
