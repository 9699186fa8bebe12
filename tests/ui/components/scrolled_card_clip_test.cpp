#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/screenshot.h"

namespace tidvane::test {
namespace {

// Cards in a clipped, scrolled view under a section header: a card scrolled
// out above the view must leave the header as it was. The header has no fill
// of its own (it stands on the window colour), so anything drawn past the
// view's clip shows on it.
constexpr int kViewTop = 110;
const QSize kSize(640, 340);

struct ScrolledView {
    const char* name;
    const char* view;  // a clipped view named "cardView" with cards to scroll
};

const std::vector<ScrolledView>& views() {
    static const std::vector<ScrolledView> cases = {
        {"list", R"qml(
            ListView {
                objectName: "cardView"
                x: 20; y: 110; width: parent.width - 40; height: 220
                clip: true
                spacing: 12
                model: 14
                delegate: GlassCard {
                    required property int index
                    width: ListView.view.width
                    Text { text: "Cartão " + (index + 1); font: Theme.headline; color: Theme.primary }
                }
            })qml"},
        {"flickable", R"qml(
            Flickable {
                objectName: "cardView"
                x: 20; y: 110; width: parent.width - 40; height: 220
                clip: true
                contentHeight: cards.implicitHeight
                Column {
                    id: cards
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: 14
                        GlassCard {
                            required property int index
                            width: cards.width
                            Text { text: "Cartão " + (index + 1); font: Theme.headline; color: Theme.primary }
                        }
                    }
                }
            })qml"},
    };
    return cases;
}

QByteArray clipDocument(const char* view) {
    QByteArray qml = R"qml(import QtQuick
import Tidvane
Rectangle {
    color: Theme.windowBackground
    ChannelHeaderView {
        x: 20; y: 16; width: parent.width - 40
        channel: 6
        trailingBadgeText: "1,24 GB"
        actionTitle: "Atualizar Lixeira"
        action: function() {}
    }
)qml";
    qml += view;
    qml += "\n}\n";
    return qml;
}

// Scrolls in steps, letting each position render, so cards that were shown
// leave the view upwards the way a user's scrolling moves them.
void scrollDown(QObject* root) {
    auto* view = root->findChild<QQuickItem*>(QStringLiteral("cardView"));
    ASSERT_NE(view, nullptr);
    QTest::qWait(30);
    for (int y = 40; y <= 400; y += 40) {
        view->setProperty("contentY", y);
        QTest::qWait(20);
    }
}

TEST(ScrolledCardClip, CardsScrolledAboveAClippedViewLeaveTheHeaderAsItWas) {
    for (const auto& view : views()) {
        SCOPED_TRACE(view.name);
        const QString name = QStringLiteral("clipped-cards-") + QString::fromLatin1(view.name);
        QString error;
        const PaletteImages top =
            renderQmlInBothPalettes(name + QStringLiteral("-top"), clipDocument(view.view), kSize, &error);
        ASSERT_FALSE(top.dark.isNull()) << error.toStdString();
        const PaletteImages scrolled = renderQmlInBothPalettes(
            name + QStringLiteral("-scrolled"), clipDocument(view.view), kSize, &error, scrollDown);
        ASSERT_FALSE(scrolled.dark.isNull()) << error.toStdString();

        for (const auto& [palette, before, after] :
             {std::tuple{"light", top.light, scrolled.light}, std::tuple{"dark", top.dark, scrolled.dark}}) {
            SCOPED_TRACE(palette);
            const QRect header(0, 0, kSize.width(), kViewTop);
            const QRect body(0, kViewTop, kSize.width(), kSize.height() - kViewTop);
            // The view did scroll: its cards moved.
            EXPECT_NE(before.copy(body), after.copy(body));
            int changed = 0;
            for (int y = header.top(); y <= header.bottom(); ++y)
                for (int x = header.left(); x <= header.right(); ++x)
                    if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
            EXPECT_EQ(changed, 0) << "header pixels changed by the scrolled cards";
        }
    }
}

}  // namespace
}  // namespace tidvane::test
