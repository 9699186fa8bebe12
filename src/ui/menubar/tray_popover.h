#pragma once

// The tray popover's window: a frameless tool window made on the first click
// of the tray icon, shown next to the icon (or at the pointer when the tray
// says nothing of where the icon is), kept inside the screen's available
// area, and hidden by the next click, by Escape or when it loses focus (the
// window does these two itself). Under Wayland the compositor places it.
// What the popover asks of the rest of the app comes out as signals.

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QUrl>

class QQmlEngine;
class QQuickWindow;

namespace tidvane::ui {

class TrayPopover : public QObject {
    Q_OBJECT

public:
    // The window is made from `source` (the module's MenuBarPopover.qml when
    // empty) in `engine`, on first use.
    explicit TrayPopover(QQmlEngine* engine, QUrl source = {}, QObject* parent = nullptr);
    ~TrayPopover() override;

    // Where the popover's top-left corner goes: beside the icon's rectangle
    // `icon` on the side away from the screen edge the tray sits on, centred
    // on it along that edge; at `pointer` when `icon` is empty; always moved
    // back inside `available` as far as it fits (top-left kept when it cannot).
    static QPoint placement(const QRect& icon, const QPoint& pointer, const QSize& popover, const QRect& available);

    // A click on the tray icon: shows the popover when hidden, hides it when shown.
    void toggle(const QRect& iconGeometry, const QPoint& pointer);
    void hide();
    bool isShown() const;
    // Null until the first toggle, or when the QML could not be loaded.
    QQuickWindow* window() const;

signals:
    void windowRequested();
    void settingsRequested();
    void applicationQuitRequested();

private:
    QQuickWindow* ensureWindow();
    void place();

    QPointer<QQmlEngine> engine_;
    QUrl source_;
    QPointer<QQuickWindow> window_;
    QRect iconGeometry_;
    QPoint pointer_;
    // Since the popover last went away: a click on the icon takes its focus
    // first, so the popover is already hidden when that click arrives.
    QElapsedTimer sinceHidden_;
};

}  // namespace tidvane::ui
