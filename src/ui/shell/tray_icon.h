#pragma once

// The app in the system tray. Trays show an icon only: the label's symbol is
// drawn from the icon font, again only when the symbol changes; the label's
// text and its spoken form go to the tooltip. A click asks for the popover;
// the context menu serves trays that only show menus.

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
    // How often the symbol was drawn.
    int drawCount() const { return drawCount_; }

    // One symbol of the icon font, centred on a transparent square.
    static QImage drawSymbol(const QString& symbol, int size, const QColor& color);

signals:
    // A click on the icon: the popover opens, or closes when it is open.
    void popoverRequested();
    void openRequested();
    void quitRequested();

private:
    void drawIcon();
    void writeToolTip();

    QPointer<MenuBarLabel> label_;
    QSystemTrayIcon tray_;
    QMenu menu_;
    int drawCount_ = 0;
};

}  // namespace tidvane::ui
