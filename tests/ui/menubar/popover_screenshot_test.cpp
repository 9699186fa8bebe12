/*
 * Renders the popover in a light and a dark palette for a series of states set by hand. Each block
 * builds fresh services, puts the scanner, guardian or updater in the wanted state without running
 * real work, and calls shootPopover. That helper publishes the services globally, measures the
 * view, renders it at the measured height and withdraws the services again. The checks made here
 * are that both images have content and that QML gave no warnings.
 */
#include <QImage>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "support/temp_dir.h"
#include "ui/foundation/app_services.h"
#include "ui/menubar/popover_fixture.h"
#include "ui/screenshot.h"
#include "ui/support/qml_warnings.h"
#include "ui/support/screen_window.h"
#include "support/byte_units.h"

namespace tidvane::ui {
namespace {

using test::PopoverServices;
using test::SetReadings;

// A laptop on its charger, a processor sample taken, two apps in memory.
SetReadings::State laptop() {
    auto readings = test::desktopReadings();
    // The ticks add up to 100: 23 user and 11 system make 34 busy against 66 idle.
    readings.ticks = std::vector<platform::ProcessorTicks>{{.user = 23, .system = 11, .idle = 66, .nice = 0}};
    readings.memory = platform::MemoryReading{.totalBytes = 16 * test::GiB, .usedBytes = 11 * test::GiB};
    // The free space is the 187,65 GB that the guardian's text quotes in the
    // "popover-ready-and-choice" state.
    readings.disk = platform::DiskReading{.totalBytes = 494'384'795'648, .availableBytes = 187'654'321'000};
    readings.battery = platform::BatteryReading{.percent = 82, .onExternalPower = true};
    readings.applications = {test::runningApp(10, 2 * test::GiB + 300 * test::MiB, "Navegador Firefox"),
                             test::runningApp(20, 900 * test::MiB, "Editor de Texto")};
    return readings;
}

// No scan runs. An empty list with a scan date is "nothing to clean"; without this call there is
// neither report nor date, which is the state before an analysis.
void analysed(PopoverServices& services, std::vector<StorageFinding> findings) {
    StorageReport report;
    report.findings = std::move(findings);
    services.scanner().setStorageReport(report);
    services.scanner().setLastScanDate(test::fixedNow());
}

// The popover's content in a window of its own height, as the tray shows it.
void shootPopover(const char* name, PopoverServices& services, const test::PrepareScreen& prepare = {}) {
    // The view finds its services through these globals, so they are set before the first window
    // loads the QML, the measuring one included.
    Navigation::setInstance(&services.navigation());
    setAppServices({.scanner = &services.scanner(),
                    .monitor = &services.monitor(),
                    .guardian = &services.guardian(),
                    .updater = &services.updater()});
    // The implicit size goes up from the view to the rectangle and the real size comes back down
    // through the anchors, so the root can be asked how tall the content wants to be.
    const QByteArray qml =
        "import QtQuick\nimport Tidvane\n"
        "Rectangle {\n"
        "    color: Theme.windowBackground\n"
        "    border.color: Theme.separator\n"
        "    implicitWidth: view.implicitWidth\n"
        "    implicitHeight: view.implicitHeight\n"
        "    MenuBarPopoverView { id: view; anchors.fill: parent }\n"
        "}\n";
    int height = 0;
    {
        // Uses the final width of 320, since wrapped text changes the height with the width; the
        // 900 is only room to measure in. The scope closes this window before the real render
        // starts.
        test::ScreenWindow measure(qml, QSize(320, 900));
        ASSERT_NE(measure.root(), nullptr) << measure.error.toStdString();
        // Rounded up so that a fraction does not cut the last pixel row: 412.5 gives 413, where
        // the cast alone would give 412.
        height = static_cast<int>(std::ceil(measure.root()->implicitHeight()));
    }
    QString error;
    // Made after the measuring window is gone, so it collects from the render alone.
    test::QmlWarnings warnings;
    const auto images = test::renderQmlInBothPalettes(QString::fromLatin1(name), qml, QSize(320, height), &error, prepare);
    // EXPECT rather than ASSERT, so a failed check still reaches the clearing of the globals
    // below.
    EXPECT_TRUE(test::hasContent(images.light)) << name << ": " << error.toStdString();
    EXPECT_TRUE(test::hasContent(images.dark)) << name << ": " << error.toStdString();
    EXPECT_TRUE(warnings.all().isEmpty()) << name << ": " << warnings.all().join('\n').toStdString();
    // The globals point into the caller's services, which die at the end of its block.
    setAppServices({});
    Navigation::setInstance(nullptr);
}

TEST(MenuBarPopoverScreenshots, MainStates) {
    const StorageFinding caches = test::safeFinding("/h/.cache/thumbnails", 3'400'000'000);
    const StorageFinding download = test::choiceFinding("/h/Downloads/ubuntu.iso", 5'100'000'000);
    {
        PopoverServices services(laptop());
        shootPopover("popover-before-analysis", services);
    }
    {
        PopoverServices services(laptop());
        analysed(services, {});
        services.guardian().setMonitoringEnabled(false);
        shootPopover("popover-nothing-to-clean", services);
    }
    {
        PopoverServices services(laptop());
        // With only a finding for the user to choose, the safe tier stays empty.
        analysed(services, {download});
        shootPopover("popover-choice-only", services);
    }
    {
        PopoverServices services(laptop());
        analysed(services, {caches, download});
        services.guardian().setLastAutomaticAction("09:12 · 3 itens removidos · 187,65 GB livres");
        shootPopover("popover-ready-and-choice", services);
    }
    {
        PopoverServices services(laptop());
        analysed(services, {caches});
        AppUpdateInfo update;
        update.version = "1.4.0";
        services.updater().setAvailableUpdate(update);
        shootPopover("popover-update-available", services);
    }
    {
        auto readings = laptop();
        // 6.2 of 494.4 GB is about 1.25 % free, with the battery at 14 % and unplugged.
        readings.disk = platform::DiskReading{.totalBytes = 494'384'795'648, .availableBytes = 6'200'000'000};
        readings.battery = platform::BatteryReading{.percent = 14, .onExternalPower = false};
        PopoverServices services(readings);
        analysed(services, {caches});
        // Switched on after the report is set, so the popover shows a scan in progress over
        // earlier results.
        services.scanner().setIsScanningJunk(true);
        shootPopover("popover-low-space", services);
    }
    {
        auto readings = laptop();
        readings.battery = std::nullopt;
        readings.ticks = std::nullopt;
        PopoverServices services(readings);
        analysed(services, {caches});
        shootPopover("popover-no-battery", services);
    }
    {
        // Declared before the services, so the icon file is still on disk for both shots below.
        test::TempDir folder;
        const std::string icon = folder.path() + "/chat.png";
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(QColor(0x35, 0x7a, 0xe6));
        ASSERT_TRUE(image.save(QString::fromStdString(icon)));
        auto readings = laptop();
        // Listed from largest to smallest, 1536 MiB being 1.5 GiB. Only the second has an icon
        // file, and its long name tests the row's width.
        readings.applications = {
            test::runningApp(10, 3 * test::GiB, "Navegador Firefox"),
            test::runningApp(20, 2 * test::GiB, "Chat da Equipe com um nome bem comprido", icon),
            test::runningApp(30, 1536 * test::MiB, "Editor de Texto"),
            test::runningApp(40, 800 * test::MiB, "Música"),
            test::runningApp(50, 400 * test::MiB, "Terminal"),
            test::runningApp(60, 100 * test::MiB, "Calculadora")};
        PopoverServices services(readings);
        analysed(services, {caches, download});
        shootPopover("popover-six-memory-users", services);
        // "Encerrar" asks inside the popover, narrower than the app's alerts.
        shootPopover("popover-quit-confirmation", services, [](QObject* root) {
            // The model is created inside the QML, so it has to be looked up from the root. Id 20
            // is the app with the icon and the long name, which puts that name in the question.
            auto* model = root->findChild<MenuBarPopoverModel*>();
            ASSERT_NE(model, nullptr);
            model->askToQuit(20);
        });
    }
}

}  // namespace
}  // namespace tidvane::ui
