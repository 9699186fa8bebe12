#pragma once

// The app's window over the demo home's services, as the app loads it: for
// the screens' tests (AppWindowTest) and for programs without GoogleTest that
// drive the window the same way (bench/soak_driver.cpp). Main thread only.

#include <QApplication>
#include <QFontDatabase>
#include <QObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "services/support/demo_home.h"
#include "services/updater/self_updater_service.h"
#include "support/wait_for.h"
#include "ui/components/symbol_table.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/button_keys.h"
#include "ui/foundation/navigation.h"
#include "ui/support/find_item.h"
#include "ui/support/quiet_updater.h"

namespace tidvane::test {

// Before the QApplication: offscreen unless a platform is named, and the
// software renderer, as the screens' tests draw.
inline void prepareScreensPlatform() {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_QUICK_BACKEND", "software");
}

// After it, before any QML is loaded: what the app sets up for its windows.
inline void prepareScreensApplication(QApplication& app) {
    // Return presses the focused button in every window, as in the app.
    ui::ButtonKeys::install(&app);
    // The controls' style is chosen once per process, by the first QML that
    // imports the controls unless named before: a screen test loaded first
    // would pick its style for every later window. The app's window, loaded
    // first in its process, gets the platform's default, named here for all.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QFontDatabase::addApplicationFont(QString::fromUtf8(ui::kIconFontFile.data()));
}

class DemoAppWindow {
public:
    explicit DemoAppWindow(DemoHome::Shape shape = DemoHome::Shape::standard,
                           UpdateKey updateKey = UpdateKey::asBuilt)
        : demo(shape), updater(quietUpdater(updateKey)) {
        ui::Navigation::setInstance(&navigation);
        ui::setAppServices({.scanner = &demo.scanner(),
                            .monitor = &demo.monitor(),
                            .guardian = &demo.guardian(),
                            .updater = updater.get()});
        // The guardian's analysis at launch holds the scanner whenever the
        // window takes longer than its delay to show, as under the
        // sanitizers; only the test of that analysis turns it on.
        demo.guardian().setAutoScanOnLaunch(false);
    }
    ~DemoAppWindow() {
        engine.reset();
        ui::setAppServices({});
        ui::Navigation::setInstance(nullptr);
    }
    DemoAppWindow(const DemoAppWindow&) = delete;
    DemoAppWindow& operator=(const DemoAppWindow&) = delete;

    QQuickWindow* load() {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Tidvane/Main.qml")));
        if (engine->rootObjects().isEmpty()) return nullptr;
        return qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    }

    // Whether the scanner runs none of the work a screen starts when it is
    // first shown (an analysis, a check, a listing).
    bool scannerIdle() {
        const auto& scanner = demo.scanner();
        return !scanner.isScanningJunk() && !scanner.isScanningDiskMap() && !scanner.isScanningLargeFiles() &&
               !scanner.isScanningApps() && !scanner.isScanningLeftovers() && !scanner.isScanningTrash() &&
               !scanner.isScanningUpdates() && !scanner.isScanningStartupAgents() &&
               !scanner.isScanningDuplicates();
    }

    // The screen of the section shown in `window`.
    static QObject* screen(QQuickWindow* window) {
        auto* channelScreen = findItem(window->contentItem(), QStringLiteral("channelScreen"));
        return channelScreen ? channelScreen->property("screen").value<QObject*>() : nullptr;
    }

    // Asks for the recommended cleanup's review and waits for its sheet to
    // open in `window`; null when it does not.
    QObject* openRecommendedReview(QQuickWindow* window) {
        demo.scanner().reviewRecommended();
        if (!demo.scanner().cleanupRequest().has_value()) return nullptr;
        auto* review = findItem(window->contentItem(), QStringLiteral("shellReview"));
        if (!review) return nullptr;
        const auto sheet = [&] { return review->property("sheet").value<QObject*>(); };
        if (!tidvane::test::waitFor([&] { return sheet() && sheet()->property("opened").toBool(); }, 10000))
            return nullptr;
        return sheet();
    }

    DemoHome demo;
    std::unique_ptr<SelfUpdaterService> updater;
    ui::Navigation navigation{nullptr};
    std::unique_ptr<QQmlApplicationEngine> engine;
};

}  // namespace tidvane::test
