#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        button_ = root_->findChild<QQuickItem*>(QStringLiteral("button"));
        ASSERT_TRUE(button_);
    }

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
    QTRY_VERIFY_WITH_TIMEOUT(pressing(), 1000);
    EXPECT_EQ(confirmations(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(confirmations(), 1, 5000);
    EXPECT_FALSE(pressing()) << "the button returns to idle with the pointer still down";
    QTest::qWait(200);
    EXPECT_EQ(confirmations(), 1);
    // Moving while still down starts a new hold from 0 %.
    QTest::mouseMove(&window_, buttonCentre() + QPoint(4, 0));
    QTRY_VERIFY_WITH_TIMEOUT(pressing(), 1000);
    QTest::mouseRelease(&window_, Qt::LeftButton, {}, buttonCentre() + QPoint(4, 0));
    EXPECT_FALSE(pressing());
    QTest::qWait(1300);
    EXPECT_EQ(confirmations(), 1);
}

TEST_F(HoldButtonWindow, ReleasingEarlyConfirmsNothing) {
    QTest::mousePress(&window_, Qt::LeftButton, {}, buttonCentre());
    QTRY_VERIFY_WITH_TIMEOUT(pressing(), 1000);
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

    QTRY_VERIFY_WITH_TIMEOUT(alert()->property("opened").toBool(), 2000);
    EXPECT_EQ(alert()->property("title").toString().toStdString(), "Confirmar exclusão permanente");
    EXPECT_EQ(alert()->property("message").toString().toStdString(),
              "Apagar 3 itens. Esta ação não pode ser desfeita.");
    auto* confirm = root_->findChild<QQuickItem*>(QStringLiteral("alertConfirmButton"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->property("text").toString().toStdString(), "Apagar permanentemente");
    const QPoint centre = confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2)).toPoint();
    QTest::mouseClick(&window_, Qt::LeftButton, {}, centre);

    QTRY_COMPARE_WITH_TIMEOUT(confirmations(), 1, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!alert()->property("visible").toBool(), 2000);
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
    QTRY_VERIFY_WITH_TIMEOUT(alert()->property("opened").toBool(), 2000);
    root_->setProperty("disabled", true);
    QTRY_VERIFY_WITH_TIMEOUT(!alert()->property("visible").toBool(), 2000);
    EXPECT_EQ(confirmations(), 0);
}

}  // namespace
}  // namespace tidvane::ui
