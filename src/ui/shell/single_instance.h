#pragma once

// One app per user: the first start owns a well-known name on the user's
// session bus; a later start asks it to show its main window and ends. Also
// the way back to the window on a desktop without a tray.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tidvane::ui {

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tidvane.Tidvane")

public:
    static constexpr const char* kServiceName = "com.tidvane.Tidvane";
    static constexpr const char* kObjectPath = "/com/tidvane/Tidvane";

    explicit SingleInstance(QDBusConnection bus, QObject* parent = nullptr);

    enum class Claim {
        first,      // this process owns the name now
        running,    // another process owns it
        unavailable // no bus: the app runs without the guard
    };
    Claim claim();
    // Asks the running app to show its main window; false when none answered.
    static bool askRunningToShow(QDBusConnection bus);

public slots:
    Q_SCRIPTABLE void ShowMainWindow();

signals:
    void showRequested();

private:
    QDBusConnection bus_;
};

}  // namespace tidvane::ui
