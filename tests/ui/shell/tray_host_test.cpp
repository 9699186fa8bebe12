// The tray as the desktop offers it: a StatusNotifier watcher on a private
// session bus, with and without a host, seen by TrayHost and by the real app
// under a virtual X server of the test's own.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/shell/tray_host.h"
#include "ui/support/app_environment.h"
#include "ui/support/private_bus.h"
#include "ui/support/x_windows.h"

namespace tidvane::ui {
namespace {

// The smallest StatusNotifier watcher: a host can be there or not; the
// items that register are recorded.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit FakeWatcher(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                QDBusConnection::ExportAllSignals);
        bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~FakeWatcher() override { leave(); }

    bool hostRegistered() const { return host_; }
    QStringList items() const { return items_; }
    int protocolVersion() const { return 0; }

    void setHost(bool present) {
        host_ = present;
        emit present ? StatusNotifierHostRegistered() : StatusNotifierHostUnregistered();
    }
    void leave() {
        bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

public slots:
    void RegisterStatusNotifierItem(const QString& item, const QDBusMessage& message) {
        items_ << (item.startsWith(QLatin1Char('/')) ? message.service() + item : item);
        emit StatusNotifierItemRegistered(items_.last());
    }
    void RegisterStatusNotifierHost(const QString&) { setHost(true); }

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QDBusConnection bus_;
    bool host_ = false;
    QStringList items_;
};

TEST(TrayHost, FollowsTheWatchersHostAndAsksTheToolkitOnlyWithoutAWatcher) {
    test::PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon";
    int xembedAsked = 0;
    bool xembed = false;
    // No second look at the XEmbed tray here: the counts are the bus's own asks.
    TrayHost host(
        bus.connect(QStringLiteral("app")),
        [&] {
            ++xembedAsked;
            return xembed;
        },
        std::chrono::hours(1));
    QSignalSpy changed(&host, &TrayHost::availableChanged);
    // No watcher on the bus, no XEmbed tray (stock GNOME).
    ASSERT_TRUE(test::waitFor([&] { return xembedAsked > 0; }, 3000)) << "the toolkit is never asked";
    EXPECT_EQ(xembedAsked, 1);
    EXPECT_FALSE(host.available());

    // A watcher without a host: still nothing, and the toolkit is not asked.
    auto watcher = std::make_unique<FakeWatcher>(bus.connect(QStringLiteral("watcher")));
    QTest::qWait(300);
    EXPECT_FALSE(host.available());
    EXPECT_EQ(xembedAsked, 1);

    // The panel starts its host later: the tray is there.
    watcher->setHost(true);
    ASSERT_TRUE(test::waitFor([&] { return host.available(); }, 3000)) << "the host is not seen";
    EXPECT_EQ(changed.count(), 1);

    // The host goes away, then the watcher with it.
    watcher->setHost(false);
    ASSERT_TRUE(test::waitFor([&] { return !host.available(); }, 3000)) << "the host is not seen gone";
    watcher.reset();
    xembed = true;  // an X11 panel with an XEmbed tray
    ASSERT_TRUE(test::waitFor([&] { return host.available(); }, 3000)) << "the XEmbed tray is not seen";
    EXPECT_EQ(xembedAsked, 2);

    // With no bus at all only the toolkit can tell.
    TrayHost busless(QDBusConnection(QStringLiteral("none")), [] { return true; });
    EXPECT_TRUE(busless.available());
}

// An XEmbed tray says nothing when its panel quits: without a watcher on
// the bus (or without a bus) the toolkit is asked again until it goes, and
// again until one comes back; a watcher that appears ends the asking.
TEST(TrayHost, AnXEmbedTrayThatGoesAwayIsSeenGone) {
    test::PrivateBus bus;
    struct Case {
        const char* name;
        bool withBus;
    };
    for (const Case c : {Case{"no session bus", false}, Case{"a bus without a watcher", true}}) {
        SCOPED_TRACE(c.name);
        if (c.withBus && !bus.running()) continue;
        bool xembed = true;
        TrayHost host(
            c.withBus ? bus.connect(QStringLiteral("xembed-app")) : QDBusConnection(QStringLiteral("none")),
            [&] { return xembed; }, std::chrono::milliseconds(20));
        ASSERT_TRUE(test::waitFor([&] { return host.available(); }, 3000)) << "the tray is not seen";
        QSignalSpy changed(&host, &TrayHost::availableChanged);
        xembed = false;  // the panel quits
        ASSERT_TRUE(test::waitFor([&] { return !host.available(); }, 3000)) << "the tray is not seen gone";
        xembed = true;  // and starts again
        ASSERT_TRUE(test::waitFor([&] { return host.available(); }, 3000)) << "the tray is not seen back";
        EXPECT_EQ(changed.count(), 2);
    }
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon";
    int asked = 0;
    TrayHost host(
        bus.connect(QStringLiteral("xembed-then-watcher")),
        [&] {
            ++asked;
            return false;
        },
        std::chrono::milliseconds(20));
    ASSERT_TRUE(test::waitFor([&] { return asked >= 2; }, 3000)) << "the toolkit is not asked again";
    FakeWatcher watcher(bus.connect(QStringLiteral("late-watcher")));
    watcher.setHost(true);
    ASSERT_TRUE(test::waitFor([&] { return host.available(); }, 3000)) << "the late watcher is not seen";
    const int askedWithWatcher = asked;
    QTest::qWait(200);
    EXPECT_EQ(asked, askedWithWatcher);
}

// A virtual X server of the test's own; display() is empty when Xvfb is missing.
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) return;
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x900x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server_.waitForStarted(tidvane::test::scaled(3000))) return;
        QDeadlineTimer deadline(tidvane::test::scaled(10000));
        while (!server_.canReadLine() && !deadline.hasExpired()) server_.waitForReadyRead(100);
        const QString number = QString::fromUtf8(server_.readLine()).trimmed();
        if (!number.isEmpty()) display_ = QLatin1Char(':') + number;
    }
    ~VirtualDisplay() {
        server_.terminate();
        server_.waitForFinished(tidvane::test::scaled(3000));
    }
    QString display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

// The real app in a home of its own, on `display` and the session bus at `bus`.
class RunningApp {
public:
    RunningApp(const QString& display, const QString& bus) {
        const QString root = QString::fromStdString(home_.path());
        QProcessEnvironment environment = test::appEnvironmentIn(root);
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TIDVANE_APP_BINARY), {});
    }
    ~RunningApp() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(tidvane::test::scaled(10000))) {
            process.kill();
            process.waitForFinished(tidvane::test::scaled(3000));
        }
    }

    QProcess process;

private:
    test::TempDir home_;
};

// A desktop without a tray (no watcher on the bus, no XEmbed tray): the
// window carries the app's icon, and closing it ends the app instead of
// leaving a process nobody can reach.
TEST(TrayHost, WithoutATrayClosingTheWindowQuitsTheApp) {
    test::PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon";
    VirtualDisplay x;
    if (x.display().isEmpty()) GTEST_SKIP() << "no Xvfb";
    test::XWindows windows(x.display().toStdString());
    ASSERT_TRUE(windows.connected());
    RunningApp app(x.display(), bus.address());
    ASSERT_TRUE(app.process.waitForStarted(tidvane::test::scaled(5000)));

    xcb_window_t window = 0;
    ASSERT_TRUE(test::waitFor([&] { return (window = windows.mappedWindow("Tidvane")) != 0; }, 30000))
        << "the app shows no window";
    // _NET_WM_ICON: width, height, then the pixels, 32 bits each.
    const std::string icon = windows.property(window, "_NET_WM_ICON");
    ASSERT_GE(icon.size(), 8u);
    std::uint32_t width = 0;
    std::memcpy(&width, icon.data(), 4);
    EXPECT_GE(width, 16u);

    windows.askToClose(window);
    EXPECT_TRUE(app.process.waitForFinished(tidvane::test::scaled(15000)));
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process.exitCode(), 0);
}

// A panel whose StatusNotifier host starts after the app: the icon registers
// then, without a restart, and from then on closing the window leaves the app
// running in the tray.
TEST(TrayHost, TheAppsIconRegistersWhenAHostAppearsLater) {
    test::PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon";
    VirtualDisplay x;
    if (x.display().isEmpty()) GTEST_SKIP() << "no Xvfb";
    test::XWindows windows(x.display().toStdString());
    ASSERT_TRUE(windows.connected());
    FakeWatcher watcher(bus.connect(QStringLiteral("panel")));
    QSignalSpy registered(&watcher, &FakeWatcher::StatusNotifierItemRegistered);
    RunningApp app(x.display(), bus.address());
    ASSERT_TRUE(app.process.waitForStarted(tidvane::test::scaled(5000)));

    xcb_window_t window = 0;
    ASSERT_TRUE(test::waitFor([&] { return (window = windows.mappedWindow("Tidvane")) != 0; }, 30000))
        << "the app shows no window";
    QTest::qWait(1000);
    EXPECT_EQ(registered.count(), 0);

    watcher.setHost(true);
    ASSERT_TRUE(test::waitFor([&] { return registered.count() > 0; }, 15000)) << "the icon never registers";
    EXPECT_EQ(registered.count(), 1);

    windows.askToClose(window);
    ASSERT_TRUE(test::waitFor([&] { return windows.mappedWindow("Tidvane") == 0; }, 10000))
        << "the window stays after the close";
    QTest::qWait(1500);
    EXPECT_EQ(app.process.state(), QProcess::Running);
}

// Closing the window leaves the app in the tray; when that tray goes away
// (the panel quits), the window comes back, for each kind of tray: nothing
// else on screen would lead back to the app.
TEST(TrayHost, WhenTheTrayGoesAwayTheClosedWindowComesBack) {
    test::PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon";
    struct Case {
        const char* name;
        bool statusNotifier;  // else an X11 panel's XEmbed tray
    };
    for (const Case c : {Case{"StatusNotifier host", true}, Case{"XEmbed tray", false}}) {
        SCOPED_TRACE(c.name);
        VirtualDisplay x;
        if (x.display().isEmpty()) GTEST_SKIP() << "no Xvfb";
        test::XWindows windows(x.display().toStdString());
        ASSERT_TRUE(windows.connected());
        std::unique_ptr<FakeWatcher> watcher;
        std::unique_ptr<QSignalSpy> registered;
        if (c.statusNotifier) {
            watcher = std::make_unique<FakeWatcher>(bus.connect(QStringLiteral("panel")));
            registered = std::make_unique<QSignalSpy>(watcher.get(), &FakeWatcher::StatusNotifierItemRegistered);
            watcher->setHost(true);
        } else {
            ASSERT_TRUE(windows.openTray());
        }
        RunningApp app(x.display(), bus.address());
        ASSERT_TRUE(app.process.waitForStarted(tidvane::test::scaled(5000)));

        xcb_window_t window = 0;
        ASSERT_TRUE(test::waitFor([&] { return (window = windows.mappedWindow("Tidvane")) != 0; }, 30000))
            << "the app shows no window";
        // The app has seen the tray once its icon is there.
        ASSERT_TRUE(test::waitFor(
            [&] { return c.statusNotifier ? registered->count() > 0 : windows.dockRequested(); }, 30000))
            << "the app's icon never reaches the tray";
        windows.askToClose(window);
        ASSERT_TRUE(test::waitFor([&] { return windows.mappedWindow("Tidvane") == 0; }, 10000))
            << "the window stays after the close";
        QTest::qWait(1500);
        ASSERT_EQ(app.process.state(), QProcess::Running);

        if (c.statusNotifier) {
            watcher->setHost(false);
        } else {
            windows.closeTray();
        }
        EXPECT_TRUE(test::waitFor([&] { return windows.mappedWindow("Tidvane") != 0; }, 15000))
            << "the window does not come back when the tray goes";
        EXPECT_EQ(app.process.state(), QProcess::Running);
    }
}

}  // namespace
}  // namespace tidvane::ui

#include "tray_host_test.moc"
