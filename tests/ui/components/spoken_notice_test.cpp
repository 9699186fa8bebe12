#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "support/wait_for.h"
#include "ui/support/accessible.h"

namespace tidvane::ui {
namespace {

// A notice and an empty list's message, each bound to a stand-in model.
const char* const kNotices = R"(
    import QtQuick
    import Tidvane
    Item {
        width: 400
        height: 300
        QtObject {
            id: model
            objectName: "model"
            property string status: ""
            property bool empty: false
        }
        SpokenNotice { text: model.status }
        EmptyContentView {
            visible: model.empty
            title: "Nenhum resultado para 'projeto-38'"
        }
    })";

// What a screen reader speaks of a text that appears out of its focus: each
// new text of a notice, and an empty list's message as it shows, once each;
// an empty text is said by nobody.
TEST(SpokenNotice, EachNewTextIsShownToTheReaderOnce) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kNotices, QUrl(QStringLiteral("qrc:/test/SpokenNotices.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickWindow window;
    root->setParentItem(window.contentItem());
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, tidvane::test::scaled(5000)));
    QObject* model = root->findChild<QObject*>(QStringLiteral("model"));
    ASSERT_TRUE(model);
    const test::AccessibilityOn accessibility;
    test::StateChanges reader;

    const QString emptied = QStringLiteral("Lixeira esvaziada: 19,1 MB liberados.");
    const QString restored = QStringLiteral("39 itens restaurados; 0 restaurações não confirmadas.");
    model->setProperty("status", emptied);
    EXPECT_TRUE(test::waitFor([&] { return reader.shown(QAccessible::Notification, emptied) == 1; }, 2000));
    model->setProperty("status", restored);
    EXPECT_TRUE(test::waitFor([&] { return reader.shown(QAccessible::Notification, restored) == 1; }, 2000));
    model->setProperty("status", QString());
    model->setProperty("empty", true);
    const QString none = QStringLiteral("Nenhum resultado para 'projeto-38'");
    EXPECT_TRUE(test::waitFor([&] { return reader.shown(QAccessible::Notification, none) == 1; }, 2000));
    QTest::qWait(100);
    EXPECT_EQ(reader.shown(QAccessible::Notification, QString()), 0) << "an empty text was said";
    EXPECT_EQ(reader.shown(QAccessible::Notification, emptied), 1);
}

}  // namespace
}  // namespace tidvane::ui
