#include "ui/shell/tray_host.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

namespace tidvane::ui {

namespace {

const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

}  // namespace

TrayHost::TrayHost(QDBusConnection bus, std::function<bool()> xembedProbe, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), xembedProbe_(std::move(xembedProbe)) {
    if (!bus_.isConnected()) {
        setAvailable(xembedProbe_ && xembedProbe_());
        return;
    }
    const QString service = QString::fromLatin1(watcherService);
    serviceWatcher_ = new QDBusServiceWatcher(
        service, bus_, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(serviceWatcher_, &QDBusServiceWatcher::serviceRegistered, this, &TrayHost::readWatcher);
    connect(serviceWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, &TrayHost::readWatcher);
    // Some watchers announce a host only by these signals.
    bus_.connect(service, QString::fromLatin1(watcherPath), kWatcherInterface,
                 QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    bus_.connect(service, QString::fromLatin1(watcherPath), kWatcherInterface,
                 QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(hostUnregistered()));
    readWatcher();
}

void TrayHost::hostRegistered() { setAvailable(true); }

void TrayHost::hostUnregistered() { readWatcher(); }

void TrayHost::readWatcher() {
    const quint64 read = ++reads_;
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService),
                                                      QString::fromLatin1(watcherPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get, 5000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, read] {
        call->deleteLater();
        if (read != reads_) return;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isValid()) {
            setAvailable(reply.value().variant().toBool());
            return;
        }
        // No watcher on the bus: only an XEmbed tray can be there. With a
        // watcher that failed to answer, the toolkit is not asked (see the header).
        const bool watcherPresent = bus_.interface() &&
                                    bus_.interface()->isServiceRegistered(QString::fromLatin1(watcherService)).value();
        setAvailable(!watcherPresent && xembedProbe_ && xembedProbe_());
    });
}

void TrayHost::setAvailable(bool available) {
    if (available == available_) return;
    available_ = available;
    emit availableChanged(available_);
}

}  // namespace tidvane::ui
