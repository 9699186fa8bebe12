#pragma once

// Whether the desktop asks for dark windows. Qt 6.4 has no colour-scheme
// API: this reads `org.freedesktop.appearance color-scheme` from the settings
// portal (1 = dark, 2 = light, 0 = no preference) and follows its
// SettingChanged signal; without a portal or a preference, a dark window
// colour in the application palette means dark. Theme.dark follows
// `ColorScheme.dark`: the app hands its instance over with setInstance()
// before the first QML is made.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tidvane::ui {

class ColorScheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)

public:
    // Asks the portal on `bus` (answers arrive later; until then, and without
    // a portal, the palette decides).
    explicit ColorScheme(QDBusConnection bus, QObject* parent = nullptr);
    // On the session bus. No default constructor: QML makes its singleton
    // through create(), so that it is the instance the app set.
    explicit ColorScheme(QObject* parent);

    bool dark() const;

    // The instance QML's singleton is, set by the app before its engine makes
    // any QML (main thread). Without one, QML gets one that follows the
    // palette only and asks no bus.
    static void setInstance(ColorScheme* scheme);
    static ColorScheme* create(QQmlEngine* engine, QJSEngine* scriptEngine);

signals:
    void darkChanged();

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read(bool older);
    void setPreference(std::optional<bool> dark);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QDBusConnection bus_;
    std::optional<bool> portalDark_;  // nothing: no portal answer, or no preference
    bool paletteDark_ = false;
};

// The portal's colour-scheme value, unwrapped from as many variant layers as
// the portal version adds: true dark, false light, nothing for no preference.
std::optional<bool> darkFromColorScheme(const QVariant& value);

}  // namespace tidvane::ui
