#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

#include "ui/support/screen_window.h"

namespace tidvane::test {
namespace {

// The tooltip a text shows whole while it is cut: the loaded HelpTooltip,
// none while the text is drawn whole.
QQuickItem* wholeTextTip(QQuickItem* text) {
    for (QQuickItem* child : text->childItems()) {
        if (child->objectName() == QLatin1String("wholeTextTip"))
            return qvariant_cast<QQuickItem*>(child->property("item"));
    }
    return nullptr;
}

// The text item a component draws with: itself, or the PlainText inside a MiddleTruncatedText.
QQuickItem* drawingText(QQuickItem* component) {
    if (component->inherits("QQuickText")) return component;
    for (QQuickItem* child : component->childItems()) {
        if (child->inherits("QQuickText")) return child;
    }
    return nullptr;
}

// Every text cut short, by its own elision or by a caller that shortens it
// (a path cut in its middle), holds its whole text in a tooltip; a text with
// room, or one that wraps, has none.
TEST(CutText, ACutTextShowsItsWholeTextInATooltip) {
    const QString whole = QStringLiteral(
        "Uma cópia escolhida será removida. O conteúdo e a existência de uma cópia preservada serão "
        "conferidos "
        "novamente antes da remoção.");
    struct Case {
        const char* component;
        int width;
        const char* extra;
        bool tip;
        const char* fault;
    };
    const Case cases[] = {
        {"PlainText", 240, "elide: Text.ElideRight", true, "a text cut at its end cannot be read whole"},
        {"PlainText", 240, "elide: Text.ElideMiddle", true, "a text cut in its middle cannot be read whole"},
        {"PlainText", 2000, "elide: Text.ElideRight", false, "a text with room gets a tooltip"},
        {"PlainText", 240, "wrapMode: Text.Wrap", false, "a wrapping text gets a tooltip"},
        {"MiddleTruncatedText", 240, "", true, "a shortened path cannot be read whole"},
        {"MiddleTruncatedText", 2000, "", false, "a whole path gets a tooltip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const QByteArray qml =
            QByteArray("import QtQuick\nimport Tidvane\nItem {\n    ") + c.component +
            " {\n        objectName: \"text\"\n        width: " + QByteArray::number(c.width) +
            "\n        text: \"" + whole.toUtf8() + "\"\n        " + c.extra + "\n    }\n}\n";
        ScreenWindow screen(qml, QSize(2100, 200));
        ASSERT_TRUE(screen.error.isEmpty()) << screen.error.toStdString();
        QQuickItem* component = screen.find(QStringLiteral("text"));
        ASSERT_NE(component, nullptr);
        QQuickItem* text = drawingText(component);
        ASSERT_NE(text, nullptr);
        QQuickItem* tip = wholeTextTip(text);
        EXPECT_EQ(tip != nullptr, c.tip);
        if (!tip) continue;
        EXPECT_EQ(tip->property("text").toString(), whole);

        // The pointer resting on the text shows it.
        QObject* toolTip = nullptr;
        for (QObject* child : tip->children()) {
            if (child->inherits("QQuickToolTip")) toolTip = child;
        }
        ASSERT_NE(toolTip, nullptr);
        EXPECT_FALSE(toolTip->property("visible").toBool());
        const QPointF centre = text->mapToScene(QPointF(text->width() / 2, text->height() / 2));
        QTest::mouseMove(screen.window(), centre.toPoint());
        EXPECT_TRUE(waitFor([&] { return toolTip->property("visible").toBool(); }, 3000));
        EXPECT_EQ(toolTip->property("text").toString(), whole);
    }
}

}  // namespace
}  // namespace tidvane::test
