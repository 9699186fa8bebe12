/*
 * Uses ownership of a bus name to tell the first running process from later ones. claim() exports
 * this object and then requests the name; a process that gets Claim::running can call
 * askRunningToShow(), which addresses ShowMainWindow on the name's owner, where it becomes
 * showRequested().
 */
#include "ui/shell/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tidvane::ui {

SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

SingleInstance::Claim SingleInstance::claim() {
    if (!bus_.isConnected() || bus_.interface() == nullptr) return Claim::unavailable;
    // The object first, so a second start that sees the name finds it.
    if (!bus_.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
        return Claim::unavailable;
    }
    // Without queueing, a taken name is refused at once instead of being handed over when its
    // owner exits; refusing replacement keeps later processes from taking it.
    const auto reply = bus_.interface()->registerService(QString::fromLatin1(kServiceName),
                                                         QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) return Claim::first;
    // Withdraws the export made above, which also leaves the path free for another claim() on this
    // connection.
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    return reply.isValid() ? Claim::running : Claim::unavailable;
}

bool SingleInstance::askRunningToShow(QDBusConnection bus) {
    if (!bus.isConnected()) return false;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
                                       QString::fromLatin1(kServiceName), QStringLiteral("ShowMainWindow"));
    // Blocks the caller for up to 5000 ms; a timeout or an error reply gives false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::ShowMainWindow() { emit showRequested(); }

}  // namespace tidvane::ui
