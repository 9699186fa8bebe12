// The startup items screen in each of its states, in both palettes, for
// people to look at (build/screenshots/startup-*.png); the QML must load and
// run without a warning in every one.
#include <QCoroTask>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/system_tools.h"
#include "platform/uuid.h"
#include "services/support/demo_home.h"
#include "services/support/service_fixture.h"
#include "services/support/startup_fixture.h"
#include "ui/foundation/app_services.h"
#include "ui/screenshot.h"
#include "ui/support/qml_warnings.h"

namespace tidvane::ui {
namespace {

QByteArray startupQml(int scope) {
    return QByteArrayLiteral("import QtQuick\nimport Tidvane\nRectangle {\n"
                             "    color: Theme.windowBackground\n"
                             "    StartupItemsChannelView {\n"
                             "        anchors.fill: parent\n"
                             "        Component.onCompleted: viewModel.selectScope(") +
           QByteArray::number(scope) + ")\n    }\n}\n";
}

const QSize kStartupSize(880, 620);

void shootStartup(const char* name, DiskScannerService& scanner, int scope = -1) {
    SCOPED_TRACE(name);
    setAppServices({.scanner = &scanner, .monitor = {}, .guardian = {}, .updater = {}});
    test::QmlWarnings warnings;
    QString error;
    // With no job listed the screen lists them when shown: taken after that ends.
    const auto images =
        test::renderQmlInBothPalettes(QStringLiteral("startup-") + name, startupQml(scope), kStartupSize,
                                      &error, [&scanner, reading = scanner.isScanningStartupAgents()] {
                                          return reading || !scanner.isScanningStartupAgents();
                                      });
    setAppServices({});
    ASSERT_FALSE(images.light.isNull()) << error.toStdString();
    ASSERT_FALSE(images.dark.isNull()) << error.toStdString();
    EXPECT_TRUE(test::hasContent(images.light));
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

StartupAgentItem shownAgent(const std::string& label, StartupAgentScope scope, bool loaded) {
    return {.id = platform::Uuid(),
            .plistURL = "/home/al/.config/autostart/" + label + ".desktop",
            .label = label,
            .programPath = "/usr/bin/" + label,
            .scope = scope,
            .runAtLoad = true,
            .sizeBytes = 612,
            .state = loaded ? StartupState::starts : StartupState::paused};
}

TEST(StartupScreenshots, EachStateInBothPalettes) {
    // No systemctl here: only the files are read.
    platform::ScopedSystemTools tools(platform::SystemTools{.systemctl = "/nonexistent/systemctl"});
    {
        // The demo home's entries and units, and the machine's of its .demo-system.
        test::DemoHome demo;
        QCoro::waitFor(demo.scanner().scanStartupAgents());
        shootStartup("all-scopes", demo.scanner());
        shootStartup("user-agents", demo.scanner(), 0);
        shootStartup("global-agents", demo.scanner(), 1);
    }
    test::ServiceFixture fixture;
    test::TempDir folder;
    fixture.context.home = folder.makeDir("home");
    // Empty startup folders: what is listed when shown is nothing of this machine's.
    fixture.context.startupFolders = std::make_shared<const platform::StartupFolders>(
        test::startupFoldersIn(folder / "home", folder / "machine"));
    {
        auto scanner = fixture.makeService();
        scanner->setIsScanningStartupAgents(true);
        shootStartup("reading", *scanner);
    }
    {
        auto scanner = fixture.makeService();
        scanner->setStartupAgents({shownAgent("sincronizador", StartupAgentScope::userAgent, true),
                                   shownAgent("avisos", StartupAgentScope::globalAgent, false)});
        shootStartup("empty-chip", *scanner, 2);
    }
    {
        // What does not simply start or pause: a service its timer starts, a
        // masked unit, a name systemd rejects, an entry without Exec and one
        // that could not be read whole.
        auto scanner = fixture.makeService();
        const auto unit = [](const std::string& name, StartupState state) {
            StartupAgentItem item = shownAgent(name, StartupAgentScope::userAgent, state == StartupState::starts);
            item.plistURL = "/home/al/.config/systemd/user/" + name;
            item.unitName = name;
            item.state = state;
            return item;
        };
        StartupAgentItem report = unit("relatorio-semanal.service", StartupState::starts);
        report.triggeredBy = {"relatorio-semanal.timer"};
        report.moveRefusal = "relatorio-semanal.timer o inicia";
        StartupAgentItem masked = unit("indexador-arquivos.service", StartupState::masked);
        masked.moveRefusal = "ele mascara a unidade";
        StartupAgentItem noExec = shownAgent("anotacoes", StartupAgentScope::userAgent, false);
        noExec.state = StartupState::invalid;
        StartupAgentItem unread = shownAgent("enorme", StartupAgentScope::userAgent, false);
        unread.state = StartupState::unknown;
        scanner->setStartupAgents({report, unit("relatorio-semanal.timer", StartupState::starts), masked,
                                   unit("copia de fotos.service", StartupState::invalid), noExec, unread});
        shootStartup("states", *scanner);
    }
    {
        auto scanner = fixture.makeService();  // nothing anywhere, listed when shown
        shootStartup("none", *scanner);
    }
}

}  // namespace
}  // namespace tidvane::ui
