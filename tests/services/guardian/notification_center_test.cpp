// The D-Bus notification center against a notification service of our own on
// a private bus started by the test, so that the real messages are checked:
// their signatures, the replacement of the previous notification, the click.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/spawn.h"
#include "services/guardian/notification_center.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace tidvane {
namespace {

// A message bus of the test's own: no service files, so nothing on the
// machine is ever started by it, and no other program can reach it. Started
// through our own spawning, not QProcess, whose vfork-style start leaves the
// starting thread's locks unseen by ThreadSanitizer for the rest of the run.
class PrivateBus {
public:
    explicit PrivateBus(const test::TempDir& dir) : dir_(dir) {}
    ~PrivateBus() {
        if (daemon_ && daemon_->signal(SIGTERM))
            daemon_->waitFor(tidvane::test::scaled(std::chrono::seconds(20)));
    }  // one still running is killed and reaped with daemon_

    // The bus's address, or why it could not be started.
    std::optional<QString> start(QString& failure) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) {
            failure = QStringLiteral("dbus-daemon is missing: install the Debian package dbus-daemon");
            return std::nullopt;
        }
        const std::string config = dir_.writeFile(
            "bus.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:path=" +
                (dir_ / "bus") +
                "</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n");
        const std::string addressFile = dir_ / "bus.address";
        const std::string errorFile = dir_ / "bus.err";
        platform::SpawnOptions options;
        options.executable = program.toStdString();
        options.arguments = {"--config-file=" + config, "--nofork", "--print-address=1"};
        options.stdoutPath = addressFile;
        options.stderrPath = errorFile;
        try {
            daemon_ = platform::ChildProcess::spawn(options);
        } catch (const platform::SpawnError& error) {
            failure = QStringLiteral("dbus-daemon did not start: ") + QString::fromStdString(error.what());
            return std::nullopt;
        }
        // The daemon prints its address, a whole line, once it listens.
        std::string printed;
        bool ended = false;
        const bool answered = tidvane::test::waitFor(
            [&] {
                printed = test::readFile(addressFile);
                if (printed.ends_with('\n')) return true;
                ended = daemon_->waitFor(std::chrono::milliseconds(0)).has_value();
                return ended;
            },
            20000);
        if (!answered || ended) {
            failure = QStringLiteral("dbus-daemon did not start: ") + QString::fromStdString(test::readFile(errorFile));
            return std::nullopt;
        }
        return QString::fromStdString(printed).trimmed();
    }

private:
    const test::TempDir& dir_;
    std::optional<platform::ChildProcess> daemon_;
};

// What a desktop's notification service answers, with every Notify call kept as received.
class FakeNotificationService final : public QDBusVirtualObject {
public:
    explicit FakeNotificationService(QDBusConnection bus) : bus_(std::move(bus)) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String(DBusNotificationCenter::interfaceName)) return false;
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant(capabilities)));
            return true;
        }
        if (message.member() == QLatin1String("Notify")) {
            received.push_back(message);
            const uint replaces = message.arguments().value(1).toUInt();
            connection.send(message.createReply(QVariant(replaces != 0 ? replaces : ++lastId)));
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return {}; }

    void emitSignal(const QDBusConnection& from, const char* member, const QVariantList& arguments) const {
        QDBusMessage signal =
            QDBusMessage::createSignal(DBusNotificationCenter::objectPath,
                                       DBusNotificationCenter::interfaceName, QString::fromLatin1(member));
        signal.setArguments(arguments);
        QDBusConnection(from).send(signal);
    }
    void invoke(uint id) const { emitSignal(bus_, "ActionInvoked", {id, QStringLiteral("default")}); }

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"),
                             QStringLiteral("body-markup")};
    std::vector<QDBusMessage> received;
    uint lastId = 40;

private:
    QDBusConnection bus_;
};

// Waits until everything the bus routed to `bus` before now has been read and delivered.
void drain(const QDBusConnection& bus) {
    QDBusConnection(bus).interface()->call(QStringLiteral("GetId"));
    QCoreApplication::processEvents();
}

class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString failure;
        const auto address = bus_.start(failure);
        ASSERT_TRUE(address) << failure.toStdString();
        address_ = *address;
    }
    void TearDown() override {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    }

    QDBusConnection connect(const QString& name) {
        names_.push_back(name);
        QDBusConnection bus = QDBusConnection::connectToBus(address_, name);
        EXPECT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
        return bus;
    }
    void serve(FakeNotificationService& service, QDBusConnection& bus) {
        ASSERT_TRUE(bus.registerService(DBusNotificationCenter::serviceName));
        ASSERT_TRUE(bus.registerVirtualObject(DBusNotificationCenter::objectPath, &service));
    }
    static std::optional<bool> authorize(DBusNotificationCenter& center) {
        std::optional<bool> answer;
        center.requestAuthorization([&answer](bool granted) { answer = granted; });
        EXPECT_TRUE(tidvane::test::waitFor([&] { return answer.has_value(); }, 20000));
        return answer;
    }

    test::TempDir dir_;
    PrivateBus bus_{dir_};
    QString address_;
    std::vector<QString> names_;
};

TEST_F(NotificationCenterTest, WithoutANotificationServiceNothingIsGrantedOrShown) {
    QDBusConnection client = connect(QStringLiteral("client"));
    DBusNotificationCenter center(client);
    EXPECT_EQ(authorize(center), false);
    center.post("Pouco espaço: 1 GB livres", "Clique para ver o que está ocupando o disco.");
    drain(client);  // no crash, no answer awaited forever
}

TEST_F(NotificationCenterTest, PostsReplaceEachOtherAndAClickOnOursActivates) {
    QDBusConnection server = connect(QStringLiteral("server"));
    FakeNotificationService service(server);
    serve(service, server);
    QDBusConnection client = connect(QStringLiteral("client"));
    DBusNotificationCenter center(client);
    QSignalSpy activated(&center, &NotificationCenter::activated);

    EXPECT_EQ(authorize(center), true);
    center.post("Pouco espaço: 10,74 GB livres", "<a href=\"x\">Filmes</a> & cia cresceu 2 GB.");
    ASSERT_TRUE(tidvane::test::waitFor([&] { return service.received.size() == 1; }, 20000));
    const QDBusMessage first = service.received.front();
    EXPECT_EQ(first.signature(), QStringLiteral("susssasa{sv}i"));
    const QVariantList arguments = first.arguments();
    EXPECT_EQ(arguments[0].toString(), QStringLiteral("Tidvane"));
    EXPECT_EQ(arguments[1].toUInt(), 0U);
    EXPECT_EQ(arguments[3].toString(), QStringLiteral("Pouco espaço: 10,74 GB livres"));
    // The service renders markup: the text must stay text, never a link.
    EXPECT_EQ(arguments[4].toString(),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;Filmes&lt;/a&gt; &amp; cia cresceu 2 GB."));
    EXPECT_TRUE(arguments[5].toStringList().contains(QStringLiteral("default")));
    EXPECT_EQ(arguments[7].toInt(), -1);

    // Once the reply with our id has been read, the next post replaces that notification.
    drain(server);
    drain(client);
    QCoreApplication::processEvents();
    center.post("Limpeza automática concluída", "1 item removido · 10,74 GB livres");
    ASSERT_TRUE(tidvane::test::waitFor([&] { return service.received.size() == 2; }, 20000));
    EXPECT_EQ(service.received.back().arguments()[1].toUInt(), 41U);
    EXPECT_EQ(service.received.back().arguments()[4].toString(),
              QStringLiteral("1 item removido · 10,74 GB livres"));

    // Another program's notification, and an imitation of the service's signal.
    service.invoke(7);
    QDBusConnection impostor = connect(QStringLiteral("impostor"));
    service.emitSignal(impostor, "ActionInvoked", {41U, QStringLiteral("default")});
    drain(impostor);
    drain(server);
    drain(client);
    EXPECT_EQ(activated.count(), 0);

    service.invoke(41);
    ASSERT_TRUE(activated.wait(20000));
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(NotificationCenterTest, PlainTextServicesGetTheBodyAsItIs) {
    QDBusConnection server = connect(QStringLiteral("server"));
    FakeNotificationService service(server);
    service.capabilities = {QStringLiteral("body")};
    serve(service, server);
    QDBusConnection client = connect(QStringLiteral("client"));
    DBusNotificationCenter center(client);
    center.post("Pouco espaço: 1 GB livres", "A & B cresceu 2 GB.");
    ASSERT_TRUE(tidvane::test::waitFor([&] { return service.received.size() == 1; }, 20000));
    EXPECT_EQ(service.received.front().arguments()[4].toString(), QStringLiteral("A & B cresceu 2 GB."));
    // The post ends once its answer arrives: the test must not end first.
    drain(server);
    drain(client);
}

}  // namespace
}  // namespace tidvane
