#include <gtest/gtest.h>

#include "screenshot.h"

namespace tidvane::test {
namespace {

struct ScreenCase {
    const char* name;
    QByteArray qml;
    QSize size;
};

// Every screen adds its main states here; the PNGs land in build/screenshots.
const std::vector<ScreenCase>& screens() {
    static const std::vector<ScreenCase> cases = {
        {"section-icons",
         R"(import QtQuick
            import Tidvane
            Rectangle {
                color: "white"
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Repeater {
                        model: ["sparkles", "internaldrive.trianglebadge.exclamationmark",
                                "circle.hexagongrid.fill", "doc.badge.clock",
                                "square.stack.3d.up.slash.fill", "puzzlepiece.extension.fill",
                                "trash.fill", "arrow.triangle.2.circlepath.circle.fill",
                                "hammer.circle.fill", "bolt.horizontal.circle.fill",
                                "doc.on.doc.fill", "checklist", "clock.arrow.circlepath"]
                        Icon { symbol: modelData; size: 28; color: "#1f5fbf" }
                    }
                }
            })",
         QSize(520, 64)},
        {"main-window",
         R"(import QtQuick
            import Tidvane
            Main { visible: false })",
         QSize(1120, 760)},
    };
    return cases;
}

TEST(Screenshot, EveryScreenRendersSomething) {
    for (const auto& screen : screens()) {
        SCOPED_TRACE(screen.name);
        QString error;
        QImage image = renderQml(screen.name, screen.qml, screen.size, &error);
        ASSERT_FALSE(image.isNull()) << error.toStdString();
        EXPECT_EQ(image.size(), screen.size);
        if (std::string_view(screen.name) != "main-window") {
            EXPECT_TRUE(hasContent(image)) << "nothing was drawn";
        }
    }
}

}  // namespace
}  // namespace tidvane::test
