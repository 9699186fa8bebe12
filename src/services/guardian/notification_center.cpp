/*
 * Shows notifications through the desktop's D-Bus notification service and reports clicks on them.
 * Posting starts a coroutine that first learns, once, whether the service reads markup in the
 * body, then sends the text and keeps the id it gets back. That id lets the next notification
 * replace this one, and it is how incoming signals are matched to notifications sent from here.
 * Calls are asynchronous, so each coroutine checks after a wait that the object still exists
 * before it touches a member.
 */
#include "services/guardian/notification_center.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <QCoroDBusPendingCall>

namespace tidvane {

namespace {

constexpr const char* appName = "Tidvane";
// The action a click on the notification's body invokes.
constexpr const char* clickAction = "default";
constexpr const char* clickLabel = "Abrir";
// The freedesktop sound theme's name for a new message.
constexpr const char* soundName = "message-new-instant";
constexpr int serverDefaultTimeout = -1;

QDBusMessage methodCall(const char* method) {
    return QDBusMessage::createMethodCall(DBusNotificationCenter::serviceName,
                                          DBusNotificationCenter::objectPath,
                                          DBusNotificationCenter::interfaceName, QString::fromLatin1(method));
}

}  // namespace

DBusNotificationCenter::DBusNotificationCenter(QDBusConnection bus, QObject* parent)
    : NotificationCenter(parent), bus_(std::move(bus)) {
    // Subscribed through the well-known name: the bus then delivers only the
    // signals its current owner sends, never another client's imitation.
    bus_.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    // Needed so that shown_ forgets ids whose notifications are gone.
    bus_.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

// Disconnecting matches on the same service, path, interface, signal and slot, so these arguments
// must stay equal to the constructor's.
DBusNotificationCenter::~DBusNotificationCenter() {
    bus_.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
    bus_.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                    SLOT(onNotificationClosed(uint, uint)));
}

// The task is not awaited: the coroutine carries on by itself, and a failed delivery reaches no
// caller.
void DBusNotificationCenter::post(const std::string& title, const std::string& body) {
    send(QString::fromStdString(title), QString::fromStdString(body));
}

void DBusNotificationCenter::requestAuthorization(std::function<void(bool granted)> answer) {
    authorize(std::move(answer));
}

// Returns whether the service gave a usable answer, not whether it supports markup. On failure
// bodyMarkup_ keeps its earlier state, so if it was still empty the next send() asks again.
QCoro::Task<bool> DBusNotificationCenter::learnCapabilities() {
    const QPointer<DBusNotificationCenter> self(this);
    const QDBusPendingCall call = bus_.asyncCall(methodCall("GetCapabilities"));
    const QDBusMessage reply = co_await call;
    if (!self) co_return false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) co_return false;
    bodyMarkup_ = reply.arguments().front().toStringList().contains(QStringLiteral("body-markup"));
    co_return true;
}

// The answer is true when the service replied at all. If this object is destroyed during the wait,
// the callback is not called.
QCoro::Task<> DBusNotificationCenter::authorize(std::function<void(bool granted)> answer) {
    const QPointer<DBusNotificationCenter> self(this);
    const bool answered = co_await learnCapabilities();
    if (!self) co_return;
    answer(answered);
}

// The strings are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> DBusNotificationCenter::send(QString title, QString body) {
    const QPointer<DBusNotificationCenter> self(this);
    // Tests whether the answer is known, not what it is: a stored false also skips the question.
    if (!bodyMarkup_) {
        // Without the service's answer the body's form is unknown: nothing is shown.
        const bool answered = co_await learnCapabilities();
        if (!self || !answered) co_return;
    }
    QDBusMessage notify = methodCall("Notify");
    const QVariantMap hints{{QStringLiteral("sound-name"), QString::fromLatin1(soundName)}};
    // The order and types of the arguments must match the Notify method. lastId_ names the
    // notification to replace, and actions go as key and label pairs. Only the body can be markup,
    // so only it is escaped: "a < b" is sent as "a &lt; b" to a service that reads markup, and
    // unchanged to one that does not.
    notify << QString::fromLatin1(appName) << lastId_ << QString() << title
           << (*bodyMarkup_ ? body.toHtmlEscaped() : body)
           << QStringList{QString::fromLatin1(clickAction), QString::fromLatin1(clickLabel)} << hints
           << serverDefaultTimeout;
    const QDBusPendingCall call = bus_.asyncCall(notify);
    const QDBusMessage reply = co_await call;
    if (!self) co_return;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) co_return;
    bool isId = false;
    const uint id = reply.arguments().front().toUInt(&isId);
    // Zero is not a valid notification id, so lastId_ and shown_ stay as they were.
    if (!isId || id == 0) co_return;
    lastId_ = id;
    shown_.insert(id);
}

// The service can also signal about other programs' notifications; an id missing from shown_ is
// ignored.
void DBusNotificationCenter::onActionInvoked(uint id, const QString& actionKey) {
    Q_UNUSED(actionKey);  // every response to our notification leads to the main window
    if (shown_.contains(id)) Q_EMIT activated();
}

// Only shown_ changes: lastId_ keeps the closed id, and the next Notify still passes it.
void DBusNotificationCenter::onNotificationClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    shown_.erase(id);
}

}  // namespace tidvane
