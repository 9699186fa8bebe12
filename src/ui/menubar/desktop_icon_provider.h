#pragma once

// The icons that desktop entries name: "image://desktopicon/<percent-encoded
// Icon value>" draws the value of an entry's Icon key, a name looked up in
// the user's icon theme (hicolor when the desktop sets none) or an absolute
// path of an image file. A value that resolves to nothing gives an empty
// image; rows ask hasDesktopIcon() first and draw their own symbol instead.

#include <QQuickImageProvider>
#include <QString>

class QQmlEngine;

namespace tidvane::ui {

// Whether `icon` (an Icon value of a desktop entry) names an image that can be
// drawn: a theme icon the theme has, or an absolute path of a readable file.
bool hasDesktopIcon(const QString& icon);

class DesktopIconProvider final : public QQuickImageProvider {
public:
    static constexpr const char* providerName = "desktopicon";

    DesktopIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    // The source an Image asks for `icon`; empty when hasDesktopIcon() says no.
    static QString sourceFor(const QString& icon);
    // Adds the provider to `engine` unless it has one by that name.
    static void installOn(QQmlEngine* engine);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace tidvane::ui
