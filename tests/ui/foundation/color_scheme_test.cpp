#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/foundation/color_scheme.h"
#include "ui/support/private_bus.h"

namespace tidvane::ui {
namespace {

TEST(ColorScheme, ReadsThePortalValueThroughItsWrappings) {
    const QVariant wrapped = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1)))));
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
    uint scheme = 1;
public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key) {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(scheme);
        return QDBusVariant(QString());
    }
};

TEST(ColorScheme, FollowsTheSettingsPortal) {
    test::PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "dbus-daemon could not start";
    QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
    QDBusConnection appSide = bus.connect(QStringLiteral("app"));
    SettingsPortalStandIn portal;
    ASSERT_TRUE(portalSide.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    ColorScheme scheme(appSide);
    QSignalSpy changed(&scheme, &ColorScheme::darkChanged);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scheme.dark(); }, 5000));  // the offscreen palette is light

    auto settingChanged = [&](const QString& group, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << group << QStringLiteral("color-scheme") << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(portalSide.send(signal));
    };
    settingChanged(QStringLiteral("org.other.group"), 2);  // another group's key of the same name
    settingChanged(QStringLiteral("org.freedesktop.appearance"), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scheme.dark(); }, 5000));
    settingChanged(QStringLiteral("org.freedesktop.appearance"), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scheme.dark(); }, 5000));
    EXPECT_EQ(changed.count(), 3);
}

TEST(ColorScheme, WithoutABusThePaletteDecides) {
    ColorScheme scheme(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_FALSE(scheme.dark());  // the offscreen platform's palette is light
}

}  // namespace
}  // namespace tidvane::ui

#include "color_scheme_test.moc"
