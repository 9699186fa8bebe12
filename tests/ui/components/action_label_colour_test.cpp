#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tidvane::test {
namespace {

// Makes a QML item holding `children`, with Theme in the palette asked for.
std::unique_ptr<QObject> create(QQmlEngine& engine, bool dark, const QByteArray& children) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tidvane\nItem {\n"
                      "    Component.onCompleted: Theme.dark = " + QByteArray(dark ? "true" : "false") + "\n" +
                          children + "\n}\n",
                      QUrl(QStringLiteral("qrc:/test/action_label.qml")));
    std::unique_ptr<QObject> root(component.create());
    EXPECT_NE(root, nullptr) << component.errorString().toStdString();
    return root;
}

// The value of a QML expression under Theme.
QVariant evaluate(const QByteArray& expression) {
    QQmlEngine engine;
    auto root = create(engine, false, "    property var result: " + expression + "\n");
    return root ? root->property("result") : QVariant();
}

struct FillCase {
    const char* fill;
    const char* text;
};

// White stays where it reads as body text (4.5:1); other fills take dark text.
TEST(ActionLabelColour, TextOnAFillIsWhiteOnlyWhereItStandsOut) {
    const std::vector<FillCase> cases = {
        {"#66d4cf", "#000000"},  // mint, dark palette
        {"#006d66", "#ffffff"},  // mint, light palette
        {"#ffd60a", "#000000"},  // yellow, dark palette
        {"#785c00", "#ffffff"},  // yellow, light palette
        {"#66b2ff", "#000000"},  // blue, dark palette
        {"#005dc3", "#ffffff"},  // blue, light palette
        {"#e5352b", "#000000"},  // white on it is 4.31:1, just under
        {"#bc2017", "#ffffff"},  // red, light palette
        {"#ff8ba2", "#000000"},  // pink, dark palette
        {"#000000", "#ffffff"},
        {"#ffffff", "#000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fill);
        const QVariant text = evaluate("Theme.textOn(Qt.color(\"" + QByteArray(c.fill) + "\"))");
        EXPECT_EQ(text.value<QColor>(), QColor(QString::fromLatin1(c.text)));
    }
}

struct HeaderCase {
    int channel;
    bool dark;
    const char* label;
};

// The header's action button reads on the section's accent in both
// palettes: white on the deep colours of the light palette, dark on the
// bright ones of the dark palette.
TEST(ActionLabelColour, HeaderActionTitleReadsOnTheSectionAccent) {
    const std::vector<HeaderCase> cases = {
        {8, true, "#000000"},   // developer section, mint
        {8, false, "#ffffff"},
        {9, true, "#000000"},
        {6, true, "#000000"},   // trash, pink
        {6, false, "#ffffff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << (c.dark ? " dark" : " light"));
        QQmlEngine engine;
        const auto root = create(engine, c.dark,
                                 "    ChannelHeaderView { width: 700; channel: " + QByteArray::number(c.channel) +
                                     "; actionTitle: \"Analisar\"; action: function() {} }\n");
        ASSERT_NE(root, nullptr);
        auto* button = root->findChild<QObject*>(QStringLiteral("headerActionButton"));
        ASSERT_NE(button, nullptr);
        const QVariant label = button->property("labelColor");
        EXPECT_EQ(label.value<QColor>(), QColor(QString::fromLatin1(c.label)));
    }
}

}  // namespace
}  // namespace tidvane::test
