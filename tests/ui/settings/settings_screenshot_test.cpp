// Each tab of the settings window in its main states, in both palettes, for
// people to look at (build/screenshots/settings-*.png); the QML must load and
// run without a warning in every one.
#include <gtest/gtest.h>

#include <functional>

#include "model/cleanup_records.h"
#include "platform/paths.h"
#include "platform/uuid.h"
#include "ui/screenshot.h"
#include "ui/settings/settings_fixture.h"
#include "ui/support/qml_warnings.h"

namespace tidvane::ui {
namespace {

// The tab number is spliced between two raw strings, so for tab 2 the line ends in "currentTab: 2
// }". The view is thus created on its tab and no switch has to be waited for.
QByteArray settingsQml(int tab) {
    return QByteArrayLiteral(R"qml(
import QtQuick
import Tidvane
Rectangle {
    color: Theme.windowBackground
    SettingsView { anchors.fill: parent; currentTab: )qml") +
           QByteArray::number(tab) + QByteArrayLiteral(R"qml( }
}
)qml");
}

// Renders one state under its own services, so nothing leaks from one picture to the next. The
// order matters: `prepare` runs before share(), which makes whatever service `prepare` has not
// used yet, so flags and stored defaults set there are still read. A failed assertion leaves this
// function but not the test, and the remaining pictures are still taken.
void shootSettings(const char* name, int tab, const std::function<void(test::SettingsServices&)>& prepare) {
    SCOPED_TRACE(name);
    test::SettingsServices services;
    prepare(services);
    services.share();
    // Made before the rendering, because warnings raised while the QML loads must be caught too.
    test::QmlWarnings warnings;
    QString error;
    const auto images = test::renderQmlInBothPalettes(QStringLiteral("settings-") + name, settingsQml(tab),
                                                      QSize(560, 520), &error);
    ASSERT_FALSE(images.light.isNull()) << error.toStdString();
    ASSERT_FALSE(images.dark.isNull()) << error.toStdString();
    EXPECT_TRUE(test::hasContent(images.light));
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

// `seconds` counts from the platform's reference instant. Every call gives the record a new id, so
// records with equal titles remain separate rows.
CleanupHistoryRecord record(const char* title, std::int64_t bytes, std::int64_t items, double seconds) {
    CleanupHistoryRecord made;
    made.id = platform::Uuid();
    made.date = platform::fromReferenceSeconds(seconds);
    made.channelTitle = title;
    made.freedBytes = bytes;
    made.itemsCount = items;
    return made;
}

// An update with every optional part filled in, notes of several lines and a size included, so the
// card is drawn at its fullest.
AppUpdateInfo settingsUpdate() {
    AppUpdateInfo info;
    info.tagName = "v1.12.0";
    info.version = "1.12.0";
    info.title = "Tidvane 1.12 — análise mais rápida";
    info.releaseNotes = "- Análise até 30% mais rápida em pastas grandes\n- Histórico com as limpezas da Lixeira\n"
                        "- Correções no mapa do disco\n- Menos memória durante a leitura";
    info.htmlURL = "https://updates.example.org/tidvane/1.12.0";
    info.assetSizeBytes = 48'200'000;
    return info;
}

TEST(SettingsScreenshots, EachTabInItsMainStates) {
    shootSettings("monitoring", 0, [](test::SettingsServices& s) {
        // Automatic cleanup on, notifications denied and a last action together bring up the
        // optional parts of this tab in one picture.
        s.guardian().setAutoCleanSafe(true);
        s.guardian().setNotificationsDenied(true);
        s.guardian().setLastAutomaticAction("09:41 · 12 itens removidos · 22,4 GB livres");
    });
    shootSettings("monitoring-off", 0, [](test::SettingsServices& s) {
        s.guardian().setMonitoringEnabled(false);
        s.guardian().setLaunchAtLogin(true);  // not installed: the message under the switch
    });
    shootSettings("cleanup-empty", 1, [](test::SettingsServices&) {});
    shootSettings("cleanup-folders", 1, [](test::SettingsServices& s) {
        const std::string home = platform::homeDirectory();
        // Three kinds of path: one too long for its row, one short path under the home folder, and
        // one outside it that has no "~" form.
        s.guardian().protect(home + "/Projetos/cliente-grande/um-nome-de-pasta-bem-comprido-para-ver-o-corte/src");
        s.guardian().protect(home + "/Documentos");
        s.guardian().protect("/mnt/backup/fotos");
    });
    shootSettings("general", 2, [](test::SettingsServices&) {});
    shootSettings("general-watcher-off", 2,
                  [](test::SettingsServices& s) { s.scanner().setTrashWatcherEnabled(false); });
    shootSettings("history-empty", 3, [](test::SettingsServices&) {});
    shootSettings("history-records", 3, [](test::SettingsServices& s) {
        // Given newest first, as the falling seconds show. The freed bytes add up to 4,232,500,000
        // for the total at the top.
        s.scanner().setCleanupHistory({record("Lixeira", 3'400'000'000, 41, 819622800.0),
                                       record("Lixeira", 820'000'000, 7, 819000000.0),
                                       record("Lixeira", 12'500'000, 1, 818000000.0)});
    });
    shootSettings("updates-status", 4, [](test::SettingsServices& s) {
        // Stored before the next line makes the updater, which reads its settings at that moment;
        // the other way round, the date of the last check would be missed.
        s.defaults().set("Tidvane.LastUpdateCheckDate", platform::fromReferenceSeconds(819622800.0));
        s.updater().setStatusMessage(QStringLiteral("O Tidvane v1.0.0 está atualizado!"));
    });
    // Just the flag is set here; the updater is made afterwards, in share(), and so finds no key.
    shootSettings("updates-no-key", 4, [](test::SettingsServices& s) { s.updateKey = false; });
    shootSettings("updates-checking", 4, [](test::SettingsServices& s) {
        s.updater().setChecking(true);
        s.updater().setStatusMessage(QStringLiteral("Verificando se há atualizações do Tidvane..."));
    });
    shootSettings("updates-downloading", 4, [](test::SettingsServices& s) {
        // The card appears because an update is available. The downloading flag and its progress
        // only change what the card says, so the update has to be set as well.
        s.updater().setAvailableUpdate(settingsUpdate());
        s.updater().setDownloading(true);
        s.updater().setDownloadProgress(0.42);
    });
}

}  // namespace
}  // namespace tidvane::ui
