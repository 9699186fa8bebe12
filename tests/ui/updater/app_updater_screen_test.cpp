#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/screenshot.h"
#include "platform/system_tools.h"
#include "services/support/service_fixture.h"
#include "support/fake_tool.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/foundation/app_services.h"
#include "ui/support/qml_warnings.h"
#include "ui/support/screen_window.h"

namespace tidvane::ui {
namespace {

const QByteArray kUpdaterScreen = R"qml(
import QtQuick
import Tidvane
Rectangle {
    color: Theme.contentBackground
    AppUpdaterChannelView { anchors.fill: parent }
})qml";

UpdatableApp listedUpdate(const std::string& name, UpdateSource source, const std::string& notes,
                          bool skipped = false) {
    return {.id = platform::Uuid(), .name = name, .currentVersion = "128.0.2", .latestVersion = "129.0",
            .source = source, .releaseNotes = notes, .isSkipped = skipped};
}

// An app without a bundle gets the tile, not an image.
TEST(AppUpdaterScreen, AnAppWithoutABundleShowsTheTile) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"qml(
        import QtQuick
        import Tidvane
        AppUpdateCard {
            width: 640
            updater: AppUpdaterModel {}
            appId: "x"; name: "Notas"; isSkipped: false; sourceText: "App Store"
            versionsText: "1 → 2"; releaseNotes: ""; iconSource: ""; skipTitle: "Ignorar versão"
            updating: false; updateTitle: "Atualizar"; updateEnabled: true
        })qml",
                      QUrl(QStringLiteral("qrc:/app_update_card_test.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* tile = root->findChild<QQuickItem*>(QStringLiteral("fallbackTile"));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->isVisible());
}

// A Flatpak that exports no icon (its deployment is there, the desktop has
// no icon for it): the card draws the generic application icon, or the tile
// where the theme has none, and no image is asked for that cannot be given,
// which the engine reported as a warning for every such app.
TEST(AppUpdaterScreen, AnAppWithoutAnIconShowsTheGenericOneWithoutAWarning) {
    test::ServiceFixture fixture;
    test::TempDir home;
    auto scanner = fixture.makeService();
    UpdatableApp discord = listedUpdate("Discord", UpdateSource::flatpak, "");
    discord.bundleURL = home.makeDir("flatpak/app/com.discordapp.Discord");
    scanner->setUpdatableApps({discord});
    test::ScreenServices services(scanner.get(), nullptr);
    const test::QmlWarnings warnings;
    test::ScreenWindow screen(kUpdaterScreen, QSize(900, 560));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    // One of the three is drawn: the folder's own icon where a desktop
    // theme gives folders one, else the generic icon or the tile.
    int drawn = 0;
    for (const char* name : {"appIcon", "genericAppIcon", "fallbackTile"}) {
        QQuickItem* item = screen.find(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        drawn += item->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join(QLatin1Char('\n')).toStdString();
}

// Busy, a list with an ignored app and one updating, and the empty view,
// in both palettes. Shown with a known list, the screen starts no check.
TEST(AppUpdaterScreen, BusyListAndEmptyStates) {
    // A home without apps and no Homebrew: a check started by showing the
    // screen ends at once with nothing found.
    test::ServiceFixture fixture;
    test::TempDir home;
    platform::SystemTools tools;
    tools.brew = home.path() + "/missing/brew";
    tools.brewFallback = home.path() + "/missing/brew2";
    tools.flatpak = home.path() + "/missing/flatpak";
    // One empty user installation of Flatpak, none of the machine's.
    tools.flatpakSystemInstallation = home.path() + "/missing/system-flatpak";
    tools.flatpakInstallationsConfig = home.path() + "/missing/installations.d";
    test::ScopedEnv flatpakUser("FLATPAK_USER_DIR", home.makeDir("flatpak-user"));
    platform::ScopedSystemTools scopedTools(tools);
    fixture.context.home = home.makeDir("home");
    fixture.context.applicationFolders = {home.makeDir("home/Applications")};
    auto scanner = fixture.makeService();
    setAppServices({.scanner = scanner.get(), .monitor = {}, .guardian = {}, .updater = {}});
    QString error;

    scanner->setIsScanningUpdates(true);
    auto images = test::renderQmlInBothPalettes(QStringLiteral("updater-busy"), kUpdaterScreen,
                                                QSize(900, 560), &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    scanner->setIsScanningUpdates(false);

    const UpdatableApp firefox =
        listedUpdate("Firefox", UpdateSource::flatpak, "Melhorias de desempenho e correções de segurança.");
    scanner->setUpdatableApps(
        {firefox, listedUpdate("Notas Rápidas", UpdateSource::flatpak, "", true),
         listedUpdate("Editor Pro", UpdateSource::flatpak,
                      "Nova barra lateral, suporte a temas escuros e dezenas de correções pequenas que "
                      "tornam o editor mais estável em arquivos grandes e projetos com muitas pastas."),
         listedUpdate("GIMP", UpdateSource::flatpak,
                      "Atualização via Flatpak (flatpak update org.gimp.GIMP) do repositório flathub.")});
    scanner->setUpdatingAppIDs({firefox.id});
    images = test::renderQmlInBothPalettes(QStringLiteral("updater-list"), kUpdaterScreen, QSize(900, 560),
                                           &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    EXPECT_FALSE(scanner->isScanningUpdates());
    scanner->setUpdatingAppIDs({});

    // An empty list starts a check on showing: the views are first checked
    // with the flag raised and lowered around the loading, then drawn after
    // a real check against a flatpak that answers as the state needs. With
    // nothing to ask at all (no Flatpak, no Homebrew, no app with a feed)
    // the screen says so instead of "Tudo em dia!", and a check that failed
    // says so in Flatpak's words.
    scanner->setUpdatableApps({});
    const std::string offline =
        "Unable to load summary from remote flathub: Could not resolve hostname dl.flathub.org";
    const struct {
        std::optional<test::FakeToolBehaviour> flatpak;  // none: not installed
        std::string failure;
        const char* shown;
        const char* hidden;
        const char* picture;
    } emptyStates[] = {
        {test::FakeToolBehaviour{}, "", "emptyView", "busyView", "updater-empty"},
        {std::nullopt, "", "noSourcesView", "emptyView", "updater-no-sources"},
        {test::failing("error: " + offline + "\n"), "O Flatpak não listou as atualizações: " + offline,
         "checkFailedView", "emptyView", "updater-check-failed"},
    };
    int round = 0;
    for (const auto& state : emptyStates) {
        SCOPED_TRACE(state.picture);
        platform::SystemTools stateTools = tools;
        if (state.flatpak)
            stateTools.flatpak = test::writeFakeTool(home.makeDir("tools" + std::to_string(++round)), "flatpak",
                                                     *state.flatpak);
        platform::ScopedSystemTools scopedState(stateTools);
        scanner->setHasAppUpdateSources(state.flatpak.has_value());
        scanner->setAppUpdateCheckFailure(state.failure);
        {
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            component.setData(kUpdaterScreen, QUrl(QStringLiteral("qrc:/app_updater_screen_test.qml")));
            scanner->setIsScanningUpdates(true);
            std::unique_ptr<QObject> root(component.create());
            ASSERT_TRUE(root) << component.errorString().toStdString();
            scanner->setIsScanningUpdates(false);
            auto* shown = root->findChild<QQuickItem*>(QString::fromLatin1(state.shown));
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->isVisible());
            EXPECT_FALSE(root->findChild<QQuickItem*>(QString::fromLatin1(state.hidden))->isVisible());
        }
        images = test::renderQmlInBothPalettes(QString::fromLatin1(state.picture), kUpdaterScreen,
                                               QSize(900, 560), &error,
                                               test::ScreenReady([&] { return !scanner->isScanningUpdates(); }));
        EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
        EXPECT_EQ(scanner->appUpdateCheckFailure(), state.failure) << "the check the screen started";
    }
    setAppServices({});
}

}  // namespace
}  // namespace tidvane::ui
