#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/wait_for.h"
#include "ui/support/accessible.h"
#include "ui/support/accessible_events.h"

namespace tidvane::ui {
namespace {

// The real button in a real window, held with the mouse and the real timer.
class HoldButtonWindow : public ::testing::Test {
protected:
    void SetUp() override {
        engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine_);
        component.setData(R"(
            import QtQuick
            import Tidvane
            Item {
                property int confirmations: 0
                property bool disabled: false
                width: 400
                height: 300
                HoldToConfirmButton {
                    objectName: "button"
                    x: 70
                    y: 40
                    title: "Apagar 3 itens"
                    symbol: "trash"
                    holdDuration: 1.0
                    isDisabled: parent.disabled
                    onConfirmed: parent.confirmations += 1
                }
            })",
                          QUrl(QStringLiteral("qrc:/test/HoldButtonWindow.qml")));
        root_.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(root_) << component.errorString().toStdString();
        root_->setParentItem(window_.contentItem());
        window_.resize(400, 300);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_, tidvane::test::scaled(5000)));
        button_ = root_->findChild<QQuickItem*>(QStringLiteral("button"));
        ASSERT_TRUE(button_);
    }

    // A key event as the window system delivers it; a held key repeats as
    // release-and-press pairs marked as auto-repeated.
    void key(QEvent::Type type, int key, bool autoRepeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString(),
                        autoRepeat);
        QCoreApplication::sendEvent(&window_, &event);
    }
    // Holds the key, repeating, until `until` holds (or ten seconds pass),
    // then `thenMilliseconds` more.
    void holdKey(int keyCode, const std::function<bool()>& until, int thenMilliseconds) {
        key(QEvent::KeyPress, keyCode);
        QElapsedTimer held;
        held.start();
        while (!until() && held.elapsed() < 10'000) repeatKey(keyCode);
        held.restart();
        while (held.elapsed() < thenMilliseconds) repeatKey(keyCode);
        key(QEvent::KeyRelease, keyCode);
    }
    // A key event carrying the window system's timestamp, unmarked as a
    // repeat: X sends a held key's repeats so when the press is not yet
    // queued behind its release, the pair sharing one timestamp.
    void keyAt(QEvent::Type type, int key, quint64 timestamp) {
        QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(&window_, &event);
    }
    void holdKeyFor(int keyCode, int milliseconds) {
        holdKey(keyCode, [] { return true; }, milliseconds);
    }
    void repeatKey(int keyCode) {
        QTest::qWait(30);
        key(QEvent::KeyRelease, keyCode, true);
        key(QEvent::KeyPress, keyCode, true);
    }
    void focusByTab() {
        window_.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_, tidvane::test::scaled(5000)));
        QTest::keyClick(&window_, Qt::Key_Tab);
        ASSERT_TRUE(button_->hasActiveFocus()) << "Tab does not reach the button";
    }
    QQuickItem* focusRing() const { return button_->findChild<QQuickItem*>(QStringLiteral("focusRing")); }

    QPoint buttonCentre() const {
        return button_->mapToScene(QPointF(button_->width() / 2, button_->height() / 2)).toPoint();
    }
    int confirmations() const { return root_->property("confirmations").toInt(); }
    bool pressing() const { return button_->property("isPressing").toBool(); }
    QObject* alert() const { return root_->findChild<QObject*>(QStringLiteral("holdConfirmationAlert")); }

    QQmlEngine engine_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> root_;
    QQuickItem* button_ = nullptr;
};

TEST_F(HoldButtonWindow, HoldingWithTheMouseConfirmsOnce) {
    QTest::mousePress(&window_, Qt::LeftButton, {}, buttonCentre());
    ASSERT_TRUE(test::waitFor([&] { return pressing(); }, 1000)) << "the press starts no hold";
    EXPECT_EQ(confirmations(), 0);
    ASSERT_TRUE(test::waitFor([&] { return confirmations() > 0; }, 5000)) << "the hold never confirms";
    EXPECT_EQ(confirmations(), 1);
    EXPECT_FALSE(pressing()) << "the button returns to idle with the pointer still down";
    QTest::qWait(200);
    EXPECT_EQ(confirmations(), 1);
    // Moving while still down starts a new hold from 0 %.
    QTest::mouseMove(&window_, buttonCentre() + QPoint(4, 0));
    EXPECT_TRUE(test::waitFor([&] { return pressing(); }, 1000)) << "moving while down starts no new hold";
    QTest::mouseRelease(&window_, Qt::LeftButton, {}, buttonCentre() + QPoint(4, 0));
    EXPECT_FALSE(pressing());
    QTest::qWait(1300);
    EXPECT_EQ(confirmations(), 1);
}

// The keyboard holds the button the way the pointer does: Space, Return
// and the keypad's Enter each confirm once when held past the duration, and
// the key's repeats neither finish the hold early nor start another one.
TEST_F(HoldButtonWindow, HoldingSpaceOrEnterConfirmsOnceEach) {
    focusByTab();
    ASSERT_TRUE(focusRing());
    EXPECT_TRUE(focusRing()->isVisible()) << "no ring around the focused button";
    int expected = 0;
    for (int keyCode : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(keyCode);
        key(QEvent::KeyPress, keyCode);
        EXPECT_TRUE(pressing());
        EXPECT_TRUE(
            tidvane::test::waitFor([&] { return button_->property("progress").toDouble() > 0.2; }, 5000));
        EXPECT_EQ(confirmations(), expected) << "confirmed before the hold's duration";
        key(QEvent::KeyRelease, keyCode);
        EXPECT_FALSE(pressing()) << "letting go ends the hold";

        // Held past the confirmation for longer than another hold: the
        // repeats that follow must not start a second one.
        holdKey(keyCode, [&] { return confirmations() > expected; }, 1300);
        EXPECT_EQ(confirmations(), ++expected);
        EXPECT_FALSE(pressing());
    }
}

TEST_F(HoldButtonWindow, AKeyTapOrLosingTheFocusConfirmsNothing) {
    focusByTab();
    for (int i = 0; i < 40; ++i) {  // forty quick taps: more than one hold's worth of presses
        QTest::keyClick(&window_, Qt::Key_Space);
        QTest::qWait(30);
    }
    EXPECT_FALSE(pressing());

    key(QEvent::KeyPress, Qt::Key_Space);
    QTest::qWait(300);
    button_->setFocus(false);  // the focus leaves with the key still down
    EXPECT_FALSE(pressing());
    QTest::qWait(1200);
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(confirmations(), 0);
}

TEST_F(HoldButtonWindow, ADisabledButtonTakesNoKeyboardFocus) {
    root_->setProperty("disabled", true);
    window_.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_, tidvane::test::scaled(5000)));
    QTest::keyClick(&window_, Qt::Key_Tab);
    EXPECT_FALSE(button_->hasActiveFocus());
    holdKeyFor(Qt::Key_Space, 1300);
    EXPECT_EQ(confirmations(), 0);
}

TEST_F(HoldButtonWindow, ReleasingEarlyConfirmsNothing) {
    QTest::mousePress(&window_, Qt::LeftButton, {}, buttonCentre());
    ASSERT_TRUE(test::waitFor([&] { return pressing(); }, 1000)) << "the press starts no hold";
    QTest::qWait(150);
    // Let go outside the button: the release still ends the hold.
    QTest::mouseRelease(&window_, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(pressing());
    QTest::qWait(1300);
    EXPECT_EQ(confirmations(), 0);
    EXPECT_EQ(button_->property("progress").toDouble(), 0.0);
}

TEST_F(HoldButtonWindow, MouseDoesNothingWhileDisabled) {
    root_->setProperty("disabled", true);
    QTest::mousePress(&window_, Qt::LeftButton, {}, buttonCentre());
    QTest::qWait(1300);
    EXPECT_FALSE(pressing());
    QTest::mouseRelease(&window_, Qt::LeftButton, {}, buttonCentre());
    EXPECT_EQ(confirmations(), 0);
}

TEST_F(HoldButtonWindow, AccessibilityActionOpensTheAlertWhoseButtonConfirms) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button_);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), "Apagar 3 itens");
    EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(),
              "Abre uma confirmação de exclusão permanente");
    ASSERT_TRUE(accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    ASSERT_TRUE(test::waitFor([&] { return alert() && alert()->property("opened").toBool(); }, 2000))
        << "the action opens no alert";
    EXPECT_EQ(alert()->property("title").toString().toStdString(), "Confirmar exclusão permanente");
    EXPECT_EQ(alert()->property("message").toString().toStdString(),
              "Apagar 3 itens. Esta ação não pode ser desfeita.");
    auto* confirm = root_->findChild<QQuickItem*>(QStringLiteral("alertConfirmButton"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->property("text").toString().toStdString(), "Apagar permanentemente");
    const QPoint centre = confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2)).toPoint();
    QTest::mouseClick(&window_, Qt::LeftButton, {}, centre);

    EXPECT_TRUE(test::waitFor([&] { return confirmations() > 0; }, 2000)) << "the alert's button confirms nothing";
    EXPECT_EQ(confirmations(), 1);
    EXPECT_TRUE(test::waitFor([&] { return !alert()->property("visible").toBool(); }, 2000))
        << "the alert stays open";
}

TEST_F(HoldButtonWindow, AccessibilityActionDoesNothingWhileDisabled) {
    root_->setProperty("disabled", true);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button_);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(200);
    EXPECT_FALSE(alert()->property("visible").toBool());
    EXPECT_EQ(confirmations(), 0);
}

TEST_F(HoldButtonWindow, BecomingDisabledClosesAnOpenAlert) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button_);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(test::waitFor([&] { return alert() && alert()->property("opened").toBool(); }, 2000))
        << "the action opens no alert";
    root_->setProperty("disabled", true);
    EXPECT_TRUE(test::waitFor([&] { return !alert()->property("visible").toBool(); }, 2000))
        << "the alert stays open";
    EXPECT_EQ(confirmations(), 0);
}

// Space held for three seconds, its repeats unmarked as X sends them on a
// busy desktop: one hold that completes once, whose progress the tree tells
// as it goes; nothing more until the key is let go.
TEST_F(HoldButtonWindow, AKeyHeldWithUnmarkedRepeatsConfirmsOnce) {
    focusByTab();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button_);
    ASSERT_TRUE(accessible && accessible->valueInterface());
    QStringList heard;
    QStringList names;
    quint64 timestamp = 1000;
    keyAt(QEvent::KeyPress, Qt::Key_Space, timestamp);
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 3000) {
        QTest::qWait(30);
        timestamp += 30;
        keyAt(QEvent::KeyRelease, Qt::Key_Space, timestamp);
        keyAt(QEvent::KeyPress, Qt::Key_Space, timestamp);
        const QString value = accessible->valueInterface()->currentValue().toString();
        if (heard.isEmpty() || heard.last() != value) heard << value;
        const QString name = accessible->text(QAccessible::Name);
        if (names.isEmpty() || names.last() != name) names << name;
    }
    EXPECT_EQ(confirmations(), 1) << heard.join(QStringLiteral(", ")).toStdString();
    keyAt(QEvent::KeyRelease, Qt::Key_Space, timestamp + 500);
    QTest::qWait(300);
    EXPECT_EQ(confirmations(), 1);
    EXPECT_FALSE(pressing());
    EXPECT_TRUE(heard.contains(QStringLiteral("50"))) << heard.join(", ").toStdString();
    EXPECT_EQ(names, QStringList{QStringLiteral("Apagar 3 itens")}) << names.join(", ").toStdString();
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), "Apagar 3 itens");
    EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(),
              "Abre uma confirmação de exclusão permanente");
}

// A tap is no hold: it confirms nothing and tells, in the tree and in a
// tooltip, that the button must be held.
TEST_F(HoldButtonWindow, ATapTellsThatAHoldIsNeeded) {
    focusByTab();
    QTest::keyClick(&window_, Qt::Key_Space);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button_);
    ASSERT_TRUE(accessible);
    EXPECT_TRUE(tidvane::test::waitFor(
        [&] {
            return accessible->text(QAccessible::Description) ==
                   QStringLiteral("Mantenha pressionado até completar para confirmar");
        },
        2000))
        << accessible->text(QAccessible::Description).toStdString();
    EXPECT_FALSE(pressing());
    EXPECT_EQ(button_->property("progress").toDouble(), 0.0);
    EXPECT_EQ(confirmations(), 0);
}

// A reader reports how far a hold has come as the button's value, from 0 to
// 100 in whole tens, told at each new ten and back to 0 when let go; the
// button keeps its role and its name, the title, all along.
TEST_F(HoldButtonWindow, TheHoldIsToldAsTheButtonsValueUnderOneName) {
    test::AccessibleEvents reader;
    QAccessibleInterface* accessible = test::accessibleOf(button_);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_TRUE(value) << "the button has no value for a reader";
    EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 100.0);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 10.0);
    EXPECT_EQ(value->currentValue().toDouble(), 0.0);

    QTest::mousePress(&window_, Qt::LeftButton, {}, buttonCentre());
    ASSERT_TRUE(test::waitFor([&] { return value->currentValue().toDouble() >= 30; }, 5000))
        << "the hold's progress is not the button's value";
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), "Apagar 3 itens");
    // A reader cannot move the hold by setting the value.
    value->setCurrentValue(90);
    EXPECT_LT(value->currentValue().toDouble(), 90);
    QTest::mouseRelease(&window_, Qt::LeftButton, {}, buttonCentre());
    EXPECT_EQ(value->currentValue().toDouble(), 0.0);
    EXPECT_EQ(confirmations(), 0);

    const auto told = reader.of(button_, QAccessible::ValueChanged);
    ASSERT_GE(told.size(), 4u) << "the hold's progress was not told as it went";
    for (std::size_t i = 0; i + 1 < told.size(); ++i)
        EXPECT_EQ(told[i].value.toDouble(), 10.0 * static_cast<double>(i + 1)) << "change " << i;
    EXPECT_EQ(told.back().value.toDouble(), 0.0) << "letting go was not told";
    for (const auto& change : told) EXPECT_EQ(change.name.toStdString(), "Apagar 3 itens");
    EXPECT_TRUE(reader.of(button_, QAccessible::NameChanged).empty()) << "the hold renamed the button";
}

// A tap let go too early tells the tooltip's text on the focused button, as
// a change of its description and nothing else; each such tap tells it.
TEST_F(HoldButtonWindow, AShortTapTellsTheTooltipOnTheFocusedButton) {
    focusByTab();
    test::AccessibleEvents reader;
    const QString hint = QStringLiteral("Mantenha pressionado até completar para confirmar");
    for (int tap = 1; tap <= 2; ++tap) {
        SCOPED_TRACE(tap);
        reader.clear();
        QTest::keyClick(&window_, Qt::Key_Space);
        const auto toldHint = [&] {
            const auto described = reader.of(button_, QAccessible::DescriptionChanged);
            return !described.empty() && described.back().description == hint;
        };
        EXPECT_TRUE(test::waitFor(toldHint, 2000)) << "the short tap told no hint";
        EXPECT_TRUE(button_->hasActiveFocus());
        EXPECT_TRUE(reader.of(button_, QAccessible::NameChanged).empty()) << "the tap renamed the button";
        EXPECT_EQ(confirmations(), 0);
    }
}

// The alert of assistive technologies is read in the tree, message
// included, and takes the keyboard: the focus leaves the button behind, and a
// key held meanwhile starts no hold there.
TEST_F(HoldButtonWindow, TheAlertIsInTheTreeAndTakesTheKeyboard) {
    focusByTab();
    const test::AccessibilityOn accessibility;
    ASSERT_TRUE(test::doAccessibleAction(button_, QAccessibleActionInterface::pressAction()));
    ASSERT_TRUE(tidvane::test::waitFor([&] { return alert()->property("opened").toBool(); }, 2000));

    QStringList names;
    std::function<void(QAccessibleInterface*)> read = [&](QAccessibleInterface* face) {
        if (!face) return;
        names << face->text(QAccessible::Name);
        for (int i = 0; i < face->childCount(); ++i) read(face->child(i));
    };
    read(QAccessible::queryAccessibleInterface(&window_));
    EXPECT_TRUE(names.contains(QStringLiteral("Apagar 3 itens. Esta ação não pode ser desfeita.")))
        << names.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Confirmar exclusão permanente")));

    EXPECT_FALSE(button_->hasActiveFocus()) << "the button behind the alert kept the focus";
    holdKeyFor(Qt::Key_Space, 1300);
    EXPECT_FALSE(pressing());
    EXPECT_EQ(confirmations(), 0);
    QTest::keyClick(&window_, Qt::Key_Escape);
    EXPECT_TRUE(tidvane::test::waitFor([&] { return !alert()->property("visible").toBool(); }, 2000));
    EXPECT_EQ(confirmations(), 0);
}

// The roles and names from `face` up to the window, as a reader walks them.
std::string ancestry(QAccessibleInterface* face) {
    std::string out;
    for (int depth = 0; face && depth < 64; ++depth, face = face->parent())
        out += " < " + std::to_string(face->role()) + " \"" + face->text(QAccessible::Name).toStdString() + "\"";
    return out;
}

// The interface of `face` or of its nearest ancestor that has `role`.
QAccessibleInterface* enclosing(QAccessibleInterface* face, QAccessible::Role role) {
    for (int depth = 0; face && depth < 64; ++depth, face = face->parent())
        if (face->role() == role) return face;
    return nullptr;
}

// With a screen reader on, Return opens the confirmation a reader user
// meets: a dialog in the tree named by its title, its message read with the
// button that takes the focus, both buttons inside it; Cancelar gives the
// focus back to the hold button and confirms nothing.
TEST_F(HoldButtonWindow, ReturnWithAReaderOnOpensTheAlertAsADialog) {
    focusByTab();
    const test::AccessibilityOn accessibility;
    const test::StateChanges reader;
    QTest::keyClick(&window_, Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return alert()->property("opened").toBool(); }, 2000))
        << "Return opened no confirmation";
    EXPECT_FALSE(pressing()) << "Return started a hold instead";

    QQuickItem* focused = window_.activeFocusItem();
    QAccessibleInterface* focus = test::accessibleOf(focused);
    ASSERT_TRUE(focus) << "the focus rests on nothing a reader sees";
    EXPECT_EQ(focus->role(), QAccessible::Button);
    EXPECT_EQ(focus->text(QAccessible::Name).toStdString(), "Cancelar");
    EXPECT_EQ(focus->text(QAccessible::Description).toStdString(),
              "Apagar 3 itens. Esta ação não pode ser desfeita.");
    QAccessibleInterface* dialog = enclosing(focus, QAccessible::Dialog);
    ASSERT_TRUE(dialog) << "the focused button lies in no dialog: " << ancestry(focus);
    EXPECT_EQ(dialog->text(QAccessible::Name).toStdString(), "Confirmar exclusão permanente");
    EXPECT_EQ(dialog->text(QAccessible::Description).toStdString(),
              "Apagar 3 itens. Esta ação não pode ser desfeita.");
    auto* confirm = root_->findChild<QQuickItem*>(QStringLiteral("alertConfirmButton"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(enclosing(test::accessibleOf(confirm), QAccessible::Dialog), dialog)
        << "the destructive button lies outside the dialog";

    QTest::keyClick(&window_, Qt::Key_Return);
    EXPECT_TRUE(test::waitFor([&] { return !alert()->property("visible").toBool(); }, 2000));
    EXPECT_EQ(confirmations(), 0);
    EXPECT_TRUE(test::waitFor([&] { return button_->hasActiveFocus(); }, 2000))
        << "the focus did not come back to the hold button";
}

// Without a reader, Return is a hold key as Space is: a tap opens nothing.
TEST_F(HoldButtonWindow, ReturnWithoutAReaderOpensNoAlert) {
    focusByTab();
    QTest::keyClick(&window_, Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_FALSE(alert()->property("visible").toBool());
    EXPECT_EQ(confirmations(), 0);
}

}  // namespace
}  // namespace tidvane::ui
