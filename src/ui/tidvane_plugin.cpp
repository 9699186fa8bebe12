// The QML module's plugin: every engine that imports Tidvane, in the app and
// in the tests, goes through it before it makes the module's first item.

#include <QtQml/qqmlextensionplugin.h>

#include "ui/foundation/accessible_states.h"

extern void qml_register_types_Tidvane();

class TidvanePlugin : public QQmlEngineExtensionPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlEngineExtensionInterface_iid)

public:
    explicit TidvanePlugin(QObject* parent = nullptr) : QQmlEngineExtensionPlugin(parent) {
        // Keeps the module's type registrations in a static link.
        volatile auto registration = &qml_register_types_Tidvane;
        Q_UNUSED(registration)
    }

    void initializeEngine(QQmlEngine*, const char*) override {
        tidvane::ui::AccessibleDisclosure::installStates();
    }
};

#include "tidvane_plugin.moc"
