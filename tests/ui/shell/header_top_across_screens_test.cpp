// The two screens whose lists keep the top of their header in view
// ("Inventário completo" and "Dev, IA & Projetos") share the piece that does
// it, in one window, one after the other, in either order: each keeps its own
// list at its top when its header grows. The piece once read the list by a
// name that the engine, in the second screen shown, looked up in the first
// one's place: the wrong object, or past the end of the second screen's
// names, which crashed the app as the list was made.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "support/wait_for.h"
#include "ui/support/app_window.h"

namespace tidvane::ui {
namespace {

struct Visit {
    SorvikChannel first;
    SorvikChannel second;
    const char* name;
};

QString listOf(SorvikChannel channel) {
    return channel == SorvikChannel::devAndAI ? QStringLiteral("devList") : QStringLiteral("inventoryList");
}

class HeaderTopAcrossScreens : public test::AppWindowTest, public ::testing::WithParamInterface<Visit> {
protected:
    // How far the list stands below the top of its header.
    static qreal scrolled(const QQuickItem* list) {
        return list->property("contentY").toReal() -
               (list->property("originY").toReal() - list->property("topMargin").toReal());
    }
    // The event loop, then a frame: the lists lay out as on screen.
    void settle() {
        QTest::qWait(50);
        (void)window->grabWindow();
    }

    QQuickWindow* window = nullptr;
};

TEST_P(HeaderTopAcrossScreens, EachListKeepsItsHeaderTopWhenTheHeaderGrows) {
    demo.analyze();
    window = load();
    ASSERT_NE(window, nullptr);
    window->resize(1120, 760);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));

    for (const SorvikChannel channel : {GetParam().first, GetParam().second}) {
        SCOPED_TRACE(std::string(title(channel)));
        showSettled(channel);
        QQuickItem* list = test::findItem(window->contentItem(), listOf(channel));
        ASSERT_NE(list, nullptr);
        auto* header = list->property("headerItem").value<QQuickItem*>();
        ASSERT_NE(header, nullptr);
        settle();
        ASSERT_EQ(scrolled(list), 0) << "the list does not stand at its top";
        ASSERT_GT(list->property("contentHeight").toReal(), list->height()) << "the list does not scroll";

        // As a disclosure opened in the header makes it.
        header->setHeight(header->height() + 120);
        settle();
        EXPECT_TRUE(test::waitFor([&] { return scrolled(list) == 0; }, 1000))
            << "the list is scrolled by " << scrolled(list) << " px";
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, HeaderTopAcrossScreens,
                         ::testing::Values(Visit{SorvikChannel::developerStorage, SorvikChannel::devAndAI,
                                                 "InventoryThenDev"},
                                           Visit{SorvikChannel::devAndAI, SorvikChannel::developerStorage,
                                                 "DevThenInventory"},
                                           Visit{SorvikChannel::systemJunk, SorvikChannel::devAndAI,
                                                 "SystemJunkThenDev"}),
                         [](const ::testing::TestParamInfo<Visit>& info) { return info.param.name; });

}  // namespace
}  // namespace tidvane::ui
