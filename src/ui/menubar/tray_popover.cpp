#include "ui/menubar/tray_popover.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtDebug>

#include <algorithm>

namespace tidvane::ui {
namespace {

// Between the icon and the popover.
constexpr int kGap = 4;
// A click on the icon that arrives this soon after the popover lost its
// focus is the click that took it: the popover stays closed.
constexpr qint64 kClosingClickMs = 300;

QScreen* screenFor(const QRect& icon, const QPoint& pointer) {
    const QPoint where = icon.isEmpty() ? pointer : icon.center();
    if (QScreen* screen = QGuiApplication::screenAt(where)) return screen;
    return QGuiApplication::primaryScreen();
}

// `start` moved so that [start, start + length) lies in [low, high) when it fits; the low end wins otherwise.
int clampInto(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

}  // namespace

TrayPopover::TrayPopover(QQmlEngine* engine, QUrl source, QObject* parent)
    : QObject(parent),
      engine_(engine),
      source_(source.isEmpty() ? QUrl(QStringLiteral("qrc:/qt/qml/Tidvane/MenuBarPopover.qml")) : std::move(source)) {}

TrayPopover::~TrayPopover() { delete window_.data(); }

QPoint TrayPopover::placement(const QRect& icon, const QPoint& pointer, const QSize& popover,
                              const QRect& available) {
    QPoint origin;
    if (icon.isEmpty()) {
        origin = pointer;
    } else {
        // The tray lies along the edge of the available area nearest the icon.
        const int toTop = icon.top() - available.top();
        const int toBottom = available.bottom() - icon.bottom();
        const int toLeft = icon.left() - available.left();
        const int toRight = available.right() - icon.right();
        const int nearest = std::min({toTop, toBottom, toLeft, toRight});
        const int centredX = icon.x() + (icon.width() - popover.width()) / 2;
        const int centredY = icon.y() + (icon.height() - popover.height()) / 2;
        if (nearest == toTop) {
            origin = {centredX, icon.bottom() + 1 + kGap};
        } else if (nearest == toBottom) {
            origin = {centredX, icon.top() - kGap - popover.height()};
        } else if (nearest == toLeft) {
            origin = {icon.right() + 1 + kGap, centredY};
        } else {
            origin = {icon.left() - kGap - popover.width(), centredY};
        }
    }
    if (!available.isValid()) return origin;
    return {clampInto(origin.x(), popover.width(), available.left(), available.right() + 1),
            clampInto(origin.y(), popover.height(), available.top(), available.bottom() + 1)};
}

QQuickWindow* TrayPopover::ensureWindow() {
    if (window_ || !engine_) return window_;
    QQmlComponent component(engine_, source_);
    QObject* made = component.create();
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        qWarning().noquote() << "tray popover:" << component.errorString();
        delete made;
        return nullptr;
    }
    window_ = window;
    connect(window, SIGNAL(windowRequested()), this, SIGNAL(windowRequested()));
    connect(window, SIGNAL(settingsRequested()), this, SIGNAL(settingsRequested()));
    connect(window, SIGNAL(applicationQuitRequested()), this, SIGNAL(applicationQuitRequested()));
    // Its height follows its content (the memory users land after it shows):
    // placed again, so a popover above a bottom tray never covers it.
    connect(window, &QWindow::heightChanged, this, [this] {
        if (isShown()) place();
    });
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) sinceHidden_.start();
    });
    // What it asks for needs the main window or the app: the popover makes way.
    connect(this, &TrayPopover::windowRequested, this, &TrayPopover::hide);
    connect(this, &TrayPopover::settingsRequested, this, &TrayPopover::hide);
    return window;
}

void TrayPopover::toggle(const QRect& iconGeometry, const QPoint& pointer) {
    QQuickWindow* window = ensureWindow();
    if (!window) return;
    if (window->isVisible()) {
        window->hide();
        return;
    }
    if (sinceHidden_.isValid() && !sinceHidden_.hasExpired(kClosingClickMs)) return;
    iconGeometry_ = iconGeometry;
    pointer_ = pointer;
    place();
    window->show();
    window->raise();
    window->requestActivate();
}

void TrayPopover::place() {
    QScreen* screen = screenFor(iconGeometry_, pointer_);
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (screen && window_->screen() != screen) window_->setScreen(screen);
    window_->setPosition(placement(iconGeometry_, pointer_, window_->size(), available));
}

void TrayPopover::hide() {
    if (window_) window_->hide();
}

QQuickWindow* TrayPopover::window() const { return window_; }

bool TrayPopover::isShown() const { return window_ && window_->isVisible(); }

}  // namespace tidvane::ui
