#include <QDBusMessage>
#include <QColor>
#include <QDBusVariant>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "support/wait_for.h"
#include "ui/foundation/color_scheme.h"
#include "ui/support/private_bus.h"

namespace tidvane::ui {
namespace {

TEST(ColorScheme, ReadsThePortalValueThroughItsWrappings) {
    const QVariant wrapped = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1)))));
    // Three outcomes are told apart: true is dark, false is light, and nullopt leaves the choice
    // to the palette. Unknown numbers, other types and an invalid variant must all end in nullopt,
    // not in light.
    const std::pair<QVariant, std::optional<bool>> cases[] = {
        {uint(1), true},
        {uint(2), false},
        {uint(0), std::nullopt},  // no preference: the palette decides
        {uint(7), std::nullopt},
        {QVariant::fromValue(QDBusVariant(uint(2))), false},
        {wrapped, true},  // Read of older portals wraps it twice
        {QStringLiteral("dark"), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(darkFromColorScheme(value), expected) << value.typeName();
}

// The settings portal's side, answering ReadOne with `scheme`.
class SettingsPortalStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Stays 1 in both portal tests. A change to 2 travels only in the signal's argument, so a
    // scheme that answered the signal by reading again would stay dark and fail.
    uint scheme = 1;
public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key) {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(scheme);
        // Other keys get a normal reply holding a string, a type that decodes to no preference,
        // not a D-Bus error.
        return QDBusVariant(QString());
    }
};

TEST(ColorScheme, FollowsTheSettingsPortal) {
    test::PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "dbus-daemon could not start";
    QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
    QDBusConnection appSide = bus.connect(QStringLiteral("app"));
    SettingsPortalStandIn portal;
    // The object is exported before the name is claimed, so whoever sees the name can already call
    // ReadOne.
    ASSERT_TRUE(portalSide.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    ColorScheme scheme(appSide);
    QSignalSpy changed(&scheme, &ColorScheme::darkChanged);
    EXPECT_TRUE(
        tidvane::test::waitFor([&] { return scheme.dark(); }, 5000));  // the offscreen palette is light

    // The arguments are group, key and wrapped value. The ASSERT inside returns from the lambda
    // only; the test itself goes on.
    auto settingChanged = [&](const QString& group, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << group << QStringLiteral("color-scheme") << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(portalSide.send(signal));
    };
    settingChanged(QStringLiteral("org.other.group"), 2);  // another group's key of the same name
    settingChanged(QStringLiteral("org.freedesktop.appearance"), 2);
    EXPECT_TRUE(tidvane::test::waitFor([&] { return !scheme.dark(); }, 5000));
    settingChanged(QStringLiteral("org.freedesktop.appearance"), 1);
    EXPECT_TRUE(tidvane::test::waitFor([&] { return scheme.dark(); }, 5000));
    // One change for each flip: light to dark from the first read, to light on 2, to dark on 1.
    // The first counts only because it comes after the constructor, once the spy is attached.
    EXPECT_EQ(changed.count(), 3);
}

// The way the app starts: its scheme handed to QML before any QML is made.
// The Theme, the menu bar and its menus follow the portal, changes included.
TEST(ColorScheme, ThemeAndMenuBarFollowTheAppsSchemeFromTheStart) {
    test::PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "dbus-daemon could not start";
    QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
    SettingsPortalStandIn portal;
    ASSERT_TRUE(portalSide.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    ColorScheme scheme(bus.connect(QStringLiteral("app")));
    ColorScheme::setInstance(&scheme);
    {
        // The inner scope destroys the root, the component and the engine while the scheme they
        // use is still set and alive.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The root's properties bring the theme flag and palette colors out to where C++ can read
        // them by name.
        component.setData(R"(import QtQuick
                             import QtQuick.Controls
                             import Tidvane
                             Item {
                                 readonly property bool dark: Theme.dark
                                 readonly property color bar: menuBar.palette.button
                                 readonly property color menu: menuBar.menuAt(0).palette.window
                                 MainShell { id: shell }
                                 ShellMenuBar { id: menuBar; shell: shell }
                             })",
                          QUrl(QStringLiteral("qrc:/color_scheme_test.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        EXPECT_TRUE(tidvane::test::waitFor([&] { return root->property("dark").toBool(); }, 5000));
        // Read without another wait, so the menu colors must already be right when Theme.dark is
        // seen to flip.
        EXPECT_EQ(root->property("bar").value<QColor>(), QColor("#1e1e1e"));
        EXPECT_EQ(root->property("menu").value<QColor>(), QColor("#262626"));

        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(2u));
        ASSERT_TRUE(portalSide.send(signal));
        EXPECT_TRUE(tidvane::test::waitFor([&] { return !root->property("dark").toBool(); }, 5000));
        EXPECT_EQ(root->property("bar").value<QColor>(), QColor("#ececec"));
        EXPECT_EQ(root->property("menu").value<QColor>(), QColor("#f7f7f7"));
    }
    // The scheme is a local, so the shared pointer is cleared before it goes out of scope.
    ColorScheme::setInstance(nullptr);
}

TEST(ColorScheme, WithoutABusThePaletteDecides) {
    // No connection was opened under this name, so the object is disconnected and no portal reply
    // can arrive; the flag can be checked at once.
    ColorScheme scheme(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_FALSE(scheme.dark());  // the offscreen platform's palette is light
}

}  // namespace
}  // namespace tidvane::ui

#include "color_scheme_test.moc"
