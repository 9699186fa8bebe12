#pragma once

// The app's window over the demo home's services, as the app loads it.

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "services/support/demo_home.h"
#include "services/updater/self_updater_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/navigation.h"
#include "ui/support/find_item.h"
#include "ui/support/quiet_updater.h"

namespace tidvane::test {

class AppWindowTest : public ::testing::Test {
protected:
    explicit AppWindowTest(DemoHome::Shape shape = DemoHome::Shape::standard) : demo(shape) {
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
    ~AppWindowTest() override {
        engine.reset();
        ui::setAppServices({});
        ui::Navigation::setInstance(nullptr);
    }

    QQuickWindow* load() {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Tidvane/Main.qml")));
        if (engine->rootObjects().isEmpty()) return nullptr;
        return qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    }

    // Shows `channel` and waits until the work the screen starts when it is
    // first shown (an analysis, a check, a listing) has ended.
    void showSettled(SorvikChannel channel) {
        navigation.setChannel(channel);
        QTest::qWait(300);
        const auto& scanner = demo.scanner();
        QTRY_VERIFY_WITH_TIMEOUT(!scanner.isScanningJunk() && !scanner.isScanningDiskMap() &&
                                     !scanner.isScanningLargeFiles() && !scanner.isScanningApps() &&
                                     !scanner.isScanningLeftovers() && !scanner.isScanningTrash() &&
                                     !scanner.isScanningUpdates() && !scanner.isScanningStartupAgents() &&
                                     !scanner.isScanningDuplicates(),
                                 30000);
        QTest::qWait(300);
    }

    DemoHome demo;
    std::unique_ptr<SelfUpdaterService> updater = quietUpdater();
    ui::Navigation navigation{nullptr};
    std::unique_ptr<QQmlApplicationEngine> engine;
};

}  // namespace tidvane::test
