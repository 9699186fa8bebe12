#pragma once

// The app's window over the demo home's services, as the app loads it.

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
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
    AppWindowTest() {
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

    DemoHome demo;
    std::unique_ptr<SelfUpdaterService> updater = quietUpdater();
    ui::Navigation navigation{nullptr};
    std::unique_ptr<QQmlApplicationEngine> engine;
};

}  // namespace tidvane::test
