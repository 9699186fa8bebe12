// Return and Enter in a text field of the app's window never confirm,
// remove, uninstall or open a review: the keys belong to the field.
#include <QCoroTask>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "support/wait_for.h"
#include "ui/support/app_window.h"

namespace tidvane::ui {
namespace {

QQuickItem* visibleTextField(QQuickItem* from) {
    if (from->isVisible() && from->inherits("QQuickTextInput") && from->isEnabled()) return from;
    for (QQuickItem* child : from->childItems()) {
        if (!child->isVisible()) continue;
        if (QQuickItem* found = visibleTextField(child)) return found;
    }
    return nullptr;
}

class TextFields : public test::AppWindowTest {};

// Each screen with a text field, over the demo home after an analysis (so
// that every screen shows its list, its selection and its buttons): the
// field takes the focus and some text, then Return and the keypad's Enter.
TEST_F(TextFields, ReturnAndEnterInAnyScreensTextFieldStartNothing) {
    struct Case {
        const char* name;
        SorvikChannel channel;
        const char* placeholder;
    };
    const Case cases[] = {
        {"Dev, IA & Projetos", SorvikChannel::devAndAI, "Buscar projeto ou pasta"},
        {"Armazenamento de desenvolvimento", SorvikChannel::developerStorage, "Buscar item"},
        {"Lixo do sistema", SorvikChannel::systemJunk, "Buscar item"},
        {"Desinstalador", SorvikChannel::uninstaller, "Buscar app por nome ou identificador..."},
    };
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    DiskScannerService& scanner = demo.scanner();
    QCoro::waitFor(scanner.analyzeStorage(false));
    ASSERT_TRUE(scanner.lastScanDate().has_value());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showSettled(c.channel);
        QQuickItem* field = nullptr;
        ASSERT_TRUE(tidvane::test::waitFor(
            [&] { return (field = visibleTextField(window->contentItem())) != nullptr; }, 5000));
        EXPECT_EQ(field->property("placeholderText").toString(), QString::fromUtf8(c.placeholder));
        const std::size_t activities = scanner.cleanupActivities().size();
        const std::size_t apps = scanner.installedApps().size();

        window->requestActivate();
        field->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(field->hasActiveFocus());
        QTest::keyClick(window, 'a');
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::qWait(200);

        EXPECT_FALSE(scanner.cleanupRequest().has_value()) << "a review was opened from the text field";
        EXPECT_FALSE(scanner.isCleaningJunk());
        EXPECT_EQ(scanner.cleanupActivities().size(), activities);
        EXPECT_EQ(scanner.installedApps().size(), apps);
        EXPECT_TRUE(field->hasActiveFocus());
        scanner.setCleanupRequest(std::nullopt);
    }
}

}  // namespace
}  // namespace tidvane::ui
