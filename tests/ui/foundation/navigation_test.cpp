/*
 * Checks that QML and C++ work on one shared navigation object. The instance is set before any QML
 * is created, a component then writes the section, and the effects are read back from C++.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

#include "ui/foundation/navigation.h"

namespace tidvane::ui {
namespace {

TEST(Navigation, QmlWritesTheSharedSectionOnce) {
    Navigation navigation(nullptr);
    Navigation::setInstance(&navigation);
    QSignalSpy changed(&navigation, &Navigation::sectionChanged);
    {
        // The engine and the objects it created are destroyed at the end of this block, before the
        // shared instance is cleared.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(import QtQuick
                             import Tidvane
                             QtObject {
                                 Component.onCompleted: {
                                     Navigation.section = Navigation.Duplicates
                                     Navigation.section = Navigation.Duplicates
                                     Navigation.section = 99
                                 }
                                 property string shown: Navigation.title
                             })",
                          QUrl(QStringLiteral("qrc:/navigation_test.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        EXPECT_EQ(root->property("shown").toString(), navigation.title());
    }
    Navigation::setInstance(nullptr);
    // Three writes give one signal: the second repeats the value, and 99 is not taken as a
    // section, so Duplicates stays.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(navigation.channel(), SorvikChannel::duplicates);
    EXPECT_EQ(navigation.symbol().toStdString(), "doc.on.doc.fill");
    // The other direction: setting the channel from C++ moves the section with it.
    navigation.setChannel(SorvikChannel::history);
    EXPECT_EQ(navigation.section(), Navigation::History);
}

}  // namespace
}  // namespace tidvane::ui
