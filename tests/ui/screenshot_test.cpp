/*
 * Renders a table of QML screens in the light and dark palettes and checks that each one loads,
 * has the requested size and changes with the palette. The saved images are for people to look at;
 * no reference picture is compared, so a changed layout does not fail here. A separate test uses a
 * plain rectangle to show that the preparation step takes effect before the frame is grabbed.
 */
#include <gtest/gtest.h>

#include <QQuickItem>

#include "screenshot.h"

namespace tidvane::test {
namespace {

// The name serves both as the stem of the saved files and as the trace shown on a failure, so two
// entries with the same name would overwrite each other's images.
struct ScreenCase {
    const char* name;
    QByteArray qml;
    QSize size;
};

// Every screen adds its main states here; each is rendered in both palettes
// to build/screenshots/<name>-light.png and <name>-dark.png.
const std::vector<ScreenCase>& screens() {
    // Built once on the first call and kept until the program ends, which is why a reference can
    // be returned.
    static const std::vector<ScreenCase> cases = {
        {"section-icons",
         R"(import QtQuick
            import Tidvane
            Rectangle {
                color: Theme.windowBackground
                Row {
                    anchors.centerIn: parent
                    spacing: Theme.spacingMedium
                    Repeater {
                        model: ["sparkles", "internaldrive.trianglebadge.exclamationmark",
                                "circle.hexagongrid.fill", "doc.badge.clock",
                                "square.stack.3d.up.slash.fill", "puzzlepiece.extension.fill",
                                "trash.fill", "arrow.triangle.2.circlepath.circle.fill",
                                "hammer.circle.fill", "bolt.horizontal.circle.fill",
                                "doc.on.doc.fill", "checklist", "clock.arrow.circlepath"]
                        Icon { symbol: modelData; size: 28; color: Theme.blue }
                    }
                }
            })",
         QSize(520, 64)},
        // The foundation's pieces together: the shadow under a surface, the
        // foreground levels, an icon and the texts helpers.
        {"foundation",
         R"(import QtQuick
            import Tidvane
            Rectangle {
                color: Theme.windowBackground
                Rectangle {
                    x: 24; y: 24; width: 392; height: 132
                    radius: Theme.radiusCard
                    color: Theme.contentBackground
                    Shadow {}
                    Row {
                        x: Theme.spacingXLarge; y: Theme.spacingXLarge
                        spacing: Theme.spacingLarge
                        Icon { symbol: "trash.fill"; size: 32; color: Theme.red }
                        Column {
                            spacing: Theme.spacingSmall
                            Text { text: "Lixeira"; font: Theme.title3; color: Theme.primary }
                            Text { text: Texts.integer(1234567) + " itens · " + Texts.bytes(1500000000) + " · memória " + Texts.memory(7784628224)
                                   font: Theme.body; color: Theme.secondary }
                            Text { text: Texts.path("/home/al/.cache/pip") + " · " + Texts.date(new Date(2026, 11, 14, 19, 45))
                                   font: Theme.caption; color: Theme.tertiary }
                            Text { text: Texts.relative(new Date(Date.now() - 5 * 60 * 1000)); font: Theme.caption; color: Theme.blue }
                        }
                    }
                }
            })",
         QSize(440, 180)},
        {"main-window",
         R"(import QtQuick
            import Tidvane
            Main { visible: false })",
         QSize(1120, 760)},
    };
    return cases;
}

TEST(Screenshot, EveryScreenRendersInBothPalettes) {
    for (const auto& screen : screens()) {
        // Adds the screen's name to any failure in this pass of the loop, as the messages below do
        // not give it.
        SCOPED_TRACE(screen.name);
        QString error;
        const PaletteImages images = renderQmlInBothPalettes(screen.name, screen.qml, screen.size, &error);
        // A screen that fails to load ends the whole test, so the entries after it are not
        // rendered in that run.
        ASSERT_FALSE(images.light.isNull()) << error.toStdString();
        ASSERT_FALSE(images.dark.isNull()) << error.toStdString();
        // The grabbed image is measured in device pixels, so this equality expects a scale factor
        // of 1.
        EXPECT_EQ(images.light.size(), screen.size);
        // Catches a screen with fixed colours, or a palette that was never applied.
        EXPECT_NE(images.light, images.dark) << "the dark palette changed nothing";
        // The main window is excused from the content check alone; loading, size and palette
        // difference still apply to it. The string_view makes this a comparison of text, not of
        // pointers.
        if (std::string_view(screen.name) != "main-window") {
            EXPECT_TRUE(hasContent(images.light)) << "nothing was drawn";
        }
    }
}

// A screen driven into its state before the frame: what `prepare` changes
// is what is captured.
TEST(Screenshot, PrepareRunsBeforeTheCapture) {
    QString error;
    bool prepared = false;
    // The lambda's QObject* parameter selects the overload that prepares the screen; one without
    // parameters would be taken as a readiness check.
    const QImage image = renderQml(
        "prepare-check", "import QtQuick\nRectangle { color: \"white\" }", QSize(8, 8), &error, [&](QObject* root) {
            // Recorded separately, so a callback that never ran can be told from a colour change
            // that came too late.
            prepared = true;
            root->setProperty("color", QColor(Qt::black));
        });
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_TRUE(prepared);
    // The rectangle starts white, so a black pixel in the middle of the 8 by 8 image proves that
    // the change was drawn before the capture.
    EXPECT_EQ(QColor(image.pixel(4, 4)), QColor(Qt::black));
}

}  // namespace
}  // namespace tidvane::test
