#include "ui/shell/tray_icon.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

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
    if (label_) {
        connect(label_, &MenuBarLabel::symbolChanged, this, &TrayIcon::drawIcon);
        connect(label_, &MenuBarLabel::textChanged, this, &TrayIcon::writeToolTip);
    }
    drawIcon();
    writeToolTip();
}

QImage TrayIcon::drawSymbol(const QString& symbol, int size, const QColor& color) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto glyph = glyphForSymbol(symbol.toStdString());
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

void TrayIcon::drawIcon() {
    const QString symbol = label_ ? label_->symbol() : QStringLiteral("sparkles");
    // Template-like: the panel's text colour, so it reads on light and dark panels.
    const QColor color = QApplication::palette().color(QPalette::WindowText);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(drawSymbol(symbol, size, color)));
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
