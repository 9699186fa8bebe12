// The startup items screen in each of its states, in both palettes, for
// people to look at (build/screenshots/startup-*.png); the QML must load and
// run without a warning in every one.
#include <QtGlobal>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/system_tools.h"
#include "platform/uuid.h"
#include "services/support/service_fixture.h"
#include "ui/foundation/app_services.h"
#include "ui/screenshot.h"
#include "ui/support/qml_warnings.h"

namespace tidvane::ui {
namespace {

QByteArray screen(int scope) {
    return QByteArrayLiteral("import QtQuick\nimport Tidvane\nRectangle {\n"
                             "    color: Theme.windowBackground\n"
                             "    StartupItemsChannelView {\n"
                             "        anchors.fill: parent\n"
                             "        Component.onCompleted: viewModel.selectScope(") +
           QByteArray::number(scope) + ")\n    }\n}\n";
}

const QSize size(880, 620);

void shoot(const char* name, DiskScannerService& scanner, int scope = -1) {
    SCOPED_TRACE(name);
    setAppServices({.scanner = &scanner, .monitor = {}, .guardian = {}, .updater = {}});
    test::QmlWarnings warnings;
    QString error;
    // With no job listed the screen lists them when shown: taken after that ends.
    const auto images = test::renderQmlInBothPalettes(QStringLiteral("startup-") + name, screen(scope), size, &error,
                                                      [&scanner, reading = scanner.isScanningStartupAgents()] {
                                                          return reading || !scanner.isScanningStartupAgents();
                                                      });
    setAppServices({});
    ASSERT_FALSE(images.light.isNull()) << error.toStdString();
    ASSERT_FALSE(images.dark.isNull()) << error.toStdString();
    EXPECT_TRUE(test::hasContent(images.light));
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

StartupAgentItem agent(const std::string& label, StartupAgentScope scope, bool loaded, bool keepAlive,
                       const std::string& program) {
    return {.id = platform::Uuid(),
            .plistURL = "/home/al/Library/LaunchAgents/" + label + ".plist",
            .label = label,
            .programPath = program,
            .scope = scope,
            .runAtLoad = true,
            .keepAlive = keepAlive,
            .sizeBytes = 612,
            .isLoadedInLaunchd = loaded};
}

std::vector<StartupAgentItem> jobs(bool withDaemons) {
    std::vector<StartupAgentItem> list{
        agent("com.example.sync.agent", StartupAgentScope::userAgent, true, true,
              "/home/al/.local/share/example-sync/versions/2026.12/bin/example-sync-agent --background"),
        agent("org.vendor.helper", StartupAgentScope::globalAgent, true, false, "/opt/vendor/bin/helper"),
        agent("Sincronizador", StartupAgentScope::userAgent, false, false, "/usr/local/bin/sincronizador"),
    };
    if (withDaemons) {
        list.push_back(agent("com.docker.vmnetd", StartupAgentScope::systemDaemon, false, true,
                             "/Library/PrivilegedHelperTools/com.docker.vmnetd"));
    }
    return list;
}

TEST(StartupScreenshots, EachStateInBothPalettes) {
    test::ServiceFixture fixture;
    test::TempDir folder;
    fixture.context.home = folder.makeDir("home");
    // No launchctl here: a listing finds no job loaded, as on Linux.
    platform::ScopedSystemTools tools(platform::SystemTools{.launchctl = "/nonexistent/launchctl"});
    {
        auto scanner = fixture.makeService();
        scanner->setIsScanningStartupAgents(true);
        shoot("reading", *scanner);
    }
    {
        auto scanner = fixture.makeService();
        scanner->setStartupAgents(jobs(true));
        shoot("all-scopes", *scanner);
        shoot("user-agents", *scanner, 0);
    }
    {
        auto scanner = fixture.makeService();
        scanner->setStartupAgents(jobs(false));
        shoot("empty-chip", *scanner, 2);
    }
    {
        auto scanner = fixture.makeService();  // no job anywhere, listed when shown
        shoot("none", *scanner);
    }
}

}  // namespace
}  // namespace tidvane::ui
