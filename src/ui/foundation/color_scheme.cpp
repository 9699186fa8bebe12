/*
 * Two sources decide between dark and light: the settings portal's answer, which wins when it
 * holds a preference, and the lightness of the application palette's window colour. The
 * constructor subscribes to the portal's signal and then asks for the current value; both paths
 * unwrap what arrives with darkFromColorScheme and end in setPreference. Palette changes come in
 * through an event filter on the application object. From either source, darkChanged is emitted
 * only when the combined answer flips.
 */
#include "ui/foundation/color_scheme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>

namespace tidvane::ui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// A plain pointer that does not notice deletion: the instance must outlive its use by create(), or
// be replaced through setInstance().
ColorScheme* g_colorScheme = nullptr;

bool paletteIsDark() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

}  // namespace

std::optional<bool> darkFromColorScheme(const QVariant& value) {
    QVariant current = value;
    // Each pass takes off one layer, four at most. A 1 inside two QDBusVariants is bare after two
    // passes, the third breaks, and the result is true.
    for (int depth = 0; depth < 4; ++depth) {
        if (current.canConvert<QDBusVariant>() && current.userType() == qMetaTypeId<QDBusVariant>()) {
            current = current.value<QDBusVariant>().variant();
            continue;
        }
        if (current.userType() == qMetaTypeId<QDBusArgument>()) {
            QDBusVariant inner;
            current.value<QDBusArgument>() >> inner;
            current = inner.variant();
            continue;
        }
        break;
    }
    bool ok = false;
    const uint scheme = current.toUInt(&ok);
    if (!ok) return std::nullopt;
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

ColorScheme::ColorScheme(QObject* parent) : ColorScheme(QDBusConnection::sessionBus(), parent) {}

ColorScheme::ColorScheme(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), paletteDark_(paletteIsDark()) {
    // Installed before the bus is checked, so that the palette is followed without a bus too.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->installEventFilter(this);
    if (!bus_.isConnected()) return;
    // The slot's parameter types are looked up by name: QDBusVariant must
    // be known before the first use of it elsewhere.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the first read, so that a change made while the read is under way still
    // reaches the slot.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(false);
}

bool ColorScheme::dark() const { return portalDark_.value_or(paletteDark_); }

void ColorScheme::setInstance(ColorScheme* scheme) { g_colorScheme = scheme; }

ColorScheme* ColorScheme::create(QQmlEngine* engine, QJSEngine*) {
    if (g_colorScheme) {
        // Without this the engine would own the app's object and delete it.
        QJSEngine::setObjectOwnership(g_colorScheme, QJSEngine::CppOwnership);
        return g_colorScheme;
    }
    return new ColorScheme(QDBusConnection(QStringLiteral("tidvane-no-bus")), engine);
}

void ColorScheme::read(bool older) {
    // ReadOne came with version 2 of the interface; Read answers on older
    // portals with the value wrapped once more.
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, older ? QStringLiteral("Read") : QStringLiteral("ReadOne"));
    call << kGroup << kKey;
    // The watcher is a child of this object, which is also the connection's context, so no reply
    // reaches a deleted ColorScheme.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, older](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Only a missing ReadOne leads to a second call; with `older` set the same error ends
            // here. After an error portalDark_ keeps its value.
            if (!older && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) read(true);
            return;
        }
        if (!reply.arguments().isEmpty()) setPreference(darkFromColorScheme(reply.arguments().first()));
    });
}

void ColorScheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group == kGroup && key == kKey) setPreference(darkFromColorScheme(value.variant()));
}

void ColorScheme::setPreference(std::optional<bool> dark) {
    // Compares the combined answer, not the portal's alone: with a dark palette, going from no
    // preference to dark emits nothing.
    const bool before = this->dark();
    portalDark_ = dark;
    if (this->dark() != before) emit darkChanged();
}

bool ColorScheme::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application sees other objects' events as well, hence the test of `watched`.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()) {
        const bool before = dark();
        paletteDark_ = paletteIsDark();
        if (dark() != before) emit darkChanged();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tidvane::ui
