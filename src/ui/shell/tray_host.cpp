#include "ui/shell/tray_host.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

namespace tidvane::ui {

namespace {

const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

}  // namespace

TrayHost::TrayHost(QDBusConnection bus, std::function<bool()> xembedProbe,
                   std::chrono::milliseconds xembedPollInterval, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), xembedProbe_(std::move(xembedProbe)) {
    xembedPoll_ = new QTimer(this);
    xembedPoll_->setInterval(xembedPollInterval);
    connect(xembedPoll_, &QTimer::timeout, this, [this] { setAvailable(xembedProbe_()); });
    if (!bus_.isConnected()) {
        followXembed(true);
        return;
    }
    const QString service = QString::fromLatin1(watcherService);
    serviceWatcher_ = new QDBusServiceWatcher(
        service, bus_, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    // A watcher that comes ends the toolkit's asking at once, before its
    // answer: the toolkit is never asked while a watcher is on the bus.
    connect(serviceWatcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        followXembed(false);
        readWatcher();
    });
    connect(serviceWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, &TrayHost::readWatcher);
    // Some watchers announce a host only by these signals.
    bus_.connect(service, QString::fromLatin1(watcherPath), kWatcherInterface,
                 QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    bus_.connect(service, QString::fromLatin1(watcherPath), kWatcherInterface,
                 QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(hostUnregistered()));
    readWatcher();
}

// A host announced is a watcher on the bus: the XEmbed asking ends with it,
// whichever comes first of this signal and the watcher's answer.
void TrayHost::hostRegistered() {
    followXembed(false);
    setAvailable(true);
}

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
            followXembed(false);
            setAvailable(reply.value().variant().toBool());
            return;
        }
        // No watcher on the bus: only an XEmbed tray can be there. With a
        // watcher that failed to answer, the toolkit is not asked (see the header).
        const bool watcherPresent = bus_.interface() &&
                                    bus_.interface()->isServiceRegistered(QString::fromLatin1(watcherService)).value();
        followXembed(!watcherPresent);
        if (watcherPresent) setAvailable(false);
    });
}

void TrayHost::followXembed(bool follow) {
    if (follow && xembedProbe_) {
        setAvailable(xembedProbe_());
        xembedPoll_->start();
        return;
    }
    xembedPoll_->stop();
    if (follow) setAvailable(false);
}

void TrayHost::setAvailable(bool available) {
    if (available == available_) return;
    available_ = available;
    emit availableChanged(available_);
}

}  // namespace tidvane::ui
