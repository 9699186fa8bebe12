#pragma once

// Return and Enter press the focused button, as Space does: what GTK and KDE
// applications do, and what Qt Quick 6.4's buttons do not (they take Space
// only). A window's default action (a Shortcut on Return) then runs only
// while the focus is on no button: on a list, a text field or nothing, never
// in place of the button the focus ring shows.
//
// One application-wide event filter, installed once by the app (and by the
// test programs) before any window: main thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QCoreApplication;
class QEvent;
class QQuickItem;

namespace tidvane::ui {

class ButtonKeys : public QObject {
    Q_OBJECT

public:
    // Installs the filter on `app` once; later calls do nothing.
    static void install(QCoreApplication* app);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

// Tab moves through a window's controls in the order of their items among
// their parents' children. A list makes its rows as they scroll into view,
// in any order: `keepOrder` puts the children of `parent` that have a
// numeric "tabOrder" property back in that order (lowest first), the others
// where they are. Main thread.
class TabOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static void keepOrder(QQuickItem* parent);
};

}  // namespace tidvane::ui
