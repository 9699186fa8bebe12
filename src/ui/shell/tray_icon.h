#pragma once

// The app in the system tray. The label's text (free space or processor) goes
// to the tooltip, whose first line trays show as its title, with its spoken
// form; since some trays show no tooltip, the icon carries it too, as a
// small badge under the label's symbol. The icon is drawn again only when the
// symbol or the badge changes. No desktop tells an app its panel's colour:
// the glyphs are light with a dark rim, legible on dark and light panels.
// A click asks for the popover; the context menu serves trays that only
// show menus.

#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

namespace tidvane::ui {

class MenuBarLabel;

class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(MenuBarLabel* label, QObject* parent = nullptr);

    QSystemTrayIcon& systemTrayIcon() { return tray_; }
    QString toolTip() const { return tray_.toolTip(); }
    QMenu& contextMenu() { return menu_; }
    // How often the icon was drawn.
    int drawCount() const { return drawCount_; }
    // The label's text as the icon's badge: "42 GB" is "42G", "12%" stays.
    static QString badgeText(const QString& labelText);

    // One symbol of the icon font, centred on a transparent square, in `color`.
    static QImage drawSymbol(const QString& symbol, int size, const QColor& color);
    // The tray's icon at `size`: the symbol light with a dark rim and, from
    // 22 px on and when `badge` is not empty, the badge under it.
    static QImage drawIcon(const QString& symbol, const QString& badge, int size);

signals:
    // A click on the icon: the popover opens, or closes when it is open.
    void popoverRequested();
    void openRequested();
    void quitRequested();

private:
    void redraw();
    void writeToolTip();

    QPointer<MenuBarLabel> label_;
    QSystemTrayIcon tray_;
    QMenu menu_;
    QString drawnSymbol_;
    QString drawnBadge_;
    int drawCount_ = 0;
};

}  // namespace tidvane::ui
