#pragma once

// Where the guardian's notifications go. The app posts at most one of its own
// at a time: a new notification replaces the one still shown. A click on it
// is reported through `activated()`.
//
// Threads: created, used and destroyed on the main thread; answers and
// clicks arrive there through the event loop.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include <QCoroTask>

namespace tidvane {

class NotificationCenter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~NotificationCenter() override = default;

    // Shows the notification at once, with the desktop's default sound,
    // replacing the app's previous one. Fire and forget: a notification that
    // cannot be shown is dropped without an error.
    virtual void post(const std::string& title, const std::string& body) = 0;
    // Asks whether notifications can be shown; `answer` runs later, on the
    // main thread, with the result.
    virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;

signals:
    // The user clicked one of the notifications this center posted.
    void activated();
};

// The freedesktop.org notification service (org.freedesktop.Notifications)
// on a D-Bus connection, the session bus by default.
//
// Notifications carry a "default" action, so that a click comes back as the
// service's ActionInvoked signal; only signals of the name's current owner
// about notifications this center posted count. The body is escaped as
// markup when the service renders markup, so a file name in it shows as
// text and can never become a link.
class DBusNotificationCenter final : public NotificationCenter {
    Q_OBJECT

public:
    explicit DBusNotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus(),
                                    QObject* parent = nullptr);
    ~DBusNotificationCenter() override;

    void post(const std::string& title, const std::string& body) override;
    // Granted when a notification service answers on the bus.
    void requestAuthorization(std::function<void(bool granted)> answer) override;

    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";
    static constexpr const char* interfaceName = "org.freedesktop.Notifications";

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QCoro::Task<> send(QString title, QString body);
    QCoro::Task<> authorize(std::function<void(bool granted)> answer);
    QCoro::Task<bool> learnCapabilities();

    QDBusConnection bus_;
    // Whether the service renders markup in bodies; unknown until it answered once.
    std::optional<bool> bodyMarkup_;
    // The id the service gave the last notification; a new one replaces it.
    uint lastId_ = 0;
    // Notifications of this center that the service still shows.
    std::set<uint> shown_;
};

}  // namespace tidvane
