/*
 * Keeps a system tray icon, its tooltip and its two-entry menu in step with a `MenuBarLabel`. The
 * label's signals lead to `redraw`, which builds one pixmap per size through `drawIcon`, and to
 * `writeToolTip`. `drawIcon` layers images from `drawSymbol`; both are static, like `badgeText`,
 * and touch no instance state. Clicks and menu entries leave as signals, so what opens or quits is
 * up to whoever connects to them.
 */
#include "ui/shell/tray_icon.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <utility>

#include "ui/components/symbol_table.h"
#include "ui/shell/menu_bar_label.h"

namespace tidvane::ui {

TrayIcon::TrayIcon(MenuBarLabel* label, QObject* parent) : QObject(parent), label_(label) {
    menu_.addAction(QStringLiteral("Abrir Tidvane"), this, &TrayIcon::openRequested);
    menu_.addSeparator();
    menu_.addAction(QStringLiteral("Sair"), this, &TrayIcon::quitRequested);
    tray_.setContextMenu(&menu_);
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click arrives after the click that opened the popover;
        // taken as a second toggle, it would close it again at once.
        if (reason == QSystemTrayIcon::Trigger) emit popoverRequested();
    });
    // Without a label nothing is connected: the two calls below then set the fallback icon and the
    // plain app name once.
    if (label_) {
        connect(label_, &MenuBarLabel::symbolChanged, this, &TrayIcon::redraw);
        connect(label_, &MenuBarLabel::textChanged, this, &TrayIcon::redraw);
        connect(label_, &MenuBarLabel::textChanged, this, &TrayIcon::writeToolTip);
    }
    redraw();
    writeToolTip();
}

QImage TrayIcon::drawSymbol(const QString& symbol, int size, const QColor& color) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto glyph = glyphForSymbol(symbol.toStdString());
    // A symbol with no glyph gives a fully transparent square, so `drawIcon` then shows only the
    // badge, if there is one.
    if (!glyph) return image;
    QFont font(QString::fromLatin1(kIconFontFamily.data(), static_cast<qsizetype>(kIconFontFamily.size())));
    font.setPixelSize(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(*glyph)));
    return image;
}

QString TrayIcon::badgeText(const QString& labelText) {
    QString badge = labelText;
    badge.remove(QLatin1Char(' '));
    // One trailing B goes and nothing else: "512 MB" becomes "512M", "500 B" becomes "500".
    if (badge.endsWith(QLatin1String("B"))) badge.chop(1);
    return badge;
}

QImage TrayIcon::drawIcon(const QString& symbol, const QString& badge, int size) {
    const bool withBadge = size >= 22 && !badge.isEmpty();
    // With a badge, a 22 px icon leaves 22 * 5 / 8 = 13 px for the glyph and a 64 px icon 40;
    // without one the glyph fills the square.
    const int glyphSize = withBadge ? size * 5 / 8 : size;
    const QColor light(0xf5, 0xf5, 0xf7);
    const QColor rim(0, 0, 0, 200);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The rim: the glyph in the dark colour, one pixel out in each direction.
    const QImage dark = drawSymbol(symbol, glyphSize, rim);
    const int x = (size - glyphSize) / 2;
    for (const auto& [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
        painter.drawImage(x + dx, dy, dark);
    // Painted after the four dark copies: drawn earlier, the light glyph would be covered by them.
    painter.drawImage(x, 0, drawSymbol(symbol, glyphSize, light));
    if (withBadge) {
        QFont font = QApplication::font();
        font.setBold(true);
        font.setPixelSize(std::max(8, size * 3 / 8));
        font.setStretch(QFont::Condensed);
        painter.setFont(font);
        painter.setRenderHint(QPainter::Antialiasing);
        // The band overlaps the glyph's square by one pixel and ends at the icon's bottom edge: at
        // 22 px it starts at y = 12 and is 10 px high.
        const QRect band(0, glyphSize - 1, size, size - glyphSize + 1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(rim);
        painter.drawRoundedRect(band, 2, 2);
        painter.setPen(light);
        painter.drawText(band, Qt::AlignCenter, badge);
    }
    painter.end();
    return image;
}

void TrayIcon::redraw() {
    const QString symbol = label_ ? label_->symbol() : QStringLiteral("sparkles");
    const QString badge = label_ ? badgeText(label_->text()) : QString();
    // The count lets the first call through even if symbol and badge are both empty and so equal
    // the fields' initial values.
    if (drawCount_ > 0 && symbol == drawnSymbol_ && badge == drawnBadge_) return;
    drawnSymbol_ = symbol;
    drawnBadge_ = badge;
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(drawIcon(symbol, badge, size)));
    tray_.setIcon(icon);
    ++drawCount_;
}

void TrayIcon::writeToolTip() {
    if (!label_) {
        tray_.setToolTip(QStringLiteral("Tidvane"));
        return;
    }
    tray_.setToolTip(label_->text() + QLatin1Char('\n') + label_->accessibleName());
}

}  // namespace tidvane::ui
