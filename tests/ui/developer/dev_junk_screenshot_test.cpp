#include <gtest/gtest.h>

#include <memory>

#include "services/guardian/storage_guardian.h"
#include "services/support/service_fixture.h"
#include "support/scoped_env.h"
#include "ui/developer/dev_junk_fixture.h"
#include "ui/foundation/app_services.h"
#include "ui/screenshot.h"

namespace tidvane::test {
namespace {

// The developer list over the small report, with the blocked findings shown
// so every badge kind appears: a closed header, open groups, marked rows,
// partial and unknown sizes, and the last row of each group.
class DevJunkScreenshot : public ::testing::Test {
protected:
    DevJunkScreenshot() {
        scanner->setStorageReport(devReport());
        StorageGuardian::Seams seams;
        seams.defaults = preferences.store();
        guardian = std::make_unique<StorageGuardian>(scanner.get(), nullptr, seams);
        ui::setAppServices(
            {.scanner = scanner.get(), .monitor = {}, .guardian = guardian.get(), .updater = {}});
    }
    ~DevJunkScreenshot() override { ui::setAppServices({}); }

    ScopedEnv home{"HOME", "/home/al"};
    DevPreferences preferences;
    ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner = fixture.makeService();
    std::unique_ptr<StorageGuardian> guardian;
};

TEST_F(DevJunkScreenshot, GroupHeadersAndRows) {
    const QByteArray qml = R"qml(
        import QtQuick
        import Tidvane
        Rectangle {
            id: root
            // The groups are drawn once the state is set, so the closed
            // header's chevron shows at rest rather than mid-animation.
            property bool ready: false
            color: Theme.windowBackground
            DevJunkModel {
                id: devModel
                showBlocked: true
                Component.onCompleted: {
                    setGroupOpen("Claude Code e Desktop", false)
                    setRowChecked("/home/al/code/app/node_modules", true)
                    setRowChecked("/home/al/Library/Developer/Xcode/DerivedData", true)
                    root.ready = true
                }
            }
            Column {
                anchors.fill: parent
                anchors.margins: 24
                spacing: 12
                Repeater {
                    model: root.ready ? devModel.groups : null
                    delegate: DevJunkGroupSection {
                        width: parent.width
                        viewModel: devModel
                    }
                }
            }
        })qml";
    QString error;
    const PaletteImages images =
        renderQmlInBothPalettes(QStringLiteral("developer-groups"), qml, QSize(860, 1380), &error);
    ASSERT_FALSE(images.light.isNull()) << error.toStdString();
    EXPECT_TRUE(hasContent(images.light));
    EXPECT_TRUE(hasContent(images.dark));
}

TEST_F(DevJunkScreenshot, SectionScreenLoads) {
    const QByteArray qml = R"qml(
        import QtQuick
        import Tidvane
        Rectangle {
            color: Theme.windowBackground
            DevJunkChannelView { anchors.fill: parent }
        })qml";
    QString error;
    const PaletteImages images =
        renderQmlInBothPalettes(QStringLiteral("developer-screen"), qml, QSize(900, 700), &error);
    ASSERT_FALSE(images.light.isNull()) << error.toStdString();
    EXPECT_TRUE(hasContent(images.light));
}

}  // namespace
}  // namespace tidvane::test
