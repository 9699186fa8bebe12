#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tidvane::test {
namespace {

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor& colour) {
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// `top` (possibly translucent) laid over the opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// The Theme singleton in one palette.
class ThemePalette {
public:
    explicit ThemePalette(bool dark) {
        engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine_);
        component.setData(
            "import QtQuick\nimport Tidvane\nQtObject {\n"
            "    property QtObject theme: Theme\n"
            "    function textOn(fill) { return Theme.textOn(fill) }\n"
            "    Component.onCompleted: Theme.dark = " +
                QByteArray(dark ? "true" : "false") + "\n}\n",
            QUrl(QStringLiteral("qrc:/test/theme_contrast.qml")));
        root_.reset(component.create());
        EXPECT_NE(root_, nullptr) << component.errorString().toStdString();
    }
    QColor colour(const char* role) const {
        const QVariant value = root_->property("theme").value<QObject*>()->property(role);
        EXPECT_TRUE(value.isValid()) << "Theme has no " << role;
        return value.value<QColor>();
    }
    QColor textOn(const QColor& fill) const {
        QVariant result;
        QMetaObject::invokeMethod(root_.get(), "textOn", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, fill));
        return result.value<QColor>();
    }

private:
    QQmlEngine engine_;
    std::unique_ptr<QObject> root_;
};

constexpr const char* kTextRoles[] = {"primary", "secondary", "tertiary", "blue", "green", "orange",
                                      "red",     "yellow",    "teal",     "cyan", "mint",  "indigo",
                                      "purple",  "pink",      "brown",    "gray"};

// Every text colour of the theme reads as body text (4.5:1) on every fill text
// is drawn on: the three backgrounds, and the materials, control and hover
// fills laid over the window and the content backgrounds.
TEST(ThemeContrast, EveryTextRoleReadsOnEveryBackgroundInBothPalettes) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ThemePalette theme(dark);
        std::vector<std::pair<std::string, QColor>> fills;
        for (const char* background : {"windowBackground", "contentBackground", "sidebarBackground"})
            fills.emplace_back(background, theme.colour(background));
        for (const char* under : {"windowBackground", "contentBackground"}) {
            for (const char* layer : {"materialUltraThin", "materialThin", "materialRegular", "materialThick",
                                      "controlFill", "hoverFill"}) {
                fills.emplace_back(std::string(layer) + " on " + under,
                                   over(theme.colour(layer), theme.colour(under)));
            }
        }
        for (const char* role : kTextRoles) {
            for (const auto& [name, fill] : fills) {
                EXPECT_GE(contrast(theme.colour(role), fill), 4.5) << role << " on " << name;
            }
        }
        // The focus ring is no text, but a control's edge: 3:1.
        for (const auto& [name, fill] : fills)
            EXPECT_GE(contrast(theme.colour("focusRing"), fill), 3.0) << name;
    }
}

// A label on a fill of a system colour (a prominent button, a chosen chip)
// takes textOn(fill), and reads there too.
TEST(ThemeContrast, TextOnEverySystemColourReads) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ThemePalette theme(dark);
        for (const char* role : kTextRoles) {
            const QColor fill = theme.colour(role);
            EXPECT_GE(contrast(theme.textOn(fill), fill), 4.5) << "text on " << role;
        }
    }
}

// A segmented picker's selected segment is told from the others at a glance
// (3:1 against its track, as a control's state), on the window and on the
// content backgrounds, and its label reads on it.
TEST(ThemeContrast, TheSelectedSegmentStandsOutFromItsTrack) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ThemePalette theme(dark);
        for (const char* under : {"windowBackground", "contentBackground"}) {
            const QColor track = over(theme.colour("segmentTrack"), theme.colour(under));
            const QColor selected = over(theme.colour("segmentSelected"), track);
            EXPECT_GE(contrast(selected, track), 3.0) << "on " << under;
            EXPECT_GE(contrast(theme.textOn(selected), selected), 4.5) << "label on " << under;
            EXPECT_GE(contrast(theme.colour("primary"), track), 4.5) << "other labels on " << under;
        }
    }
    // The old selected fill, a lighter grey on the dark track, fails the same check.
    EXPECT_LT(contrast(QColor("#4e4e4e"), QColor("#353535")), 3.0);
}

// The figures the check rests on, against known pairs.
TEST(ThemeContrast, RatioMatchesKnownPairs) {
    EXPECT_NEAR(contrast(QColor(Qt::black), QColor(Qt::white)), 21.0, 1e-9);
    EXPECT_NEAR(contrast(QColor("#767676"), QColor(Qt::white)), 4.54, 0.01);
    EXPECT_NEAR(contrast(QColor("#d4a300"), QColor("#ececec")), 1.96, 0.01);
}

}  // namespace
}  // namespace tidvane::test
