#pragma once

// The icons that desktop entries name. sourceFor() resolves an entry's Icon
// value, a name looked up in the user's icon theme (hicolor when the desktop
// sets none) or an absolute path of an image file, to the image file it
// stands for: "image://desktopicon/<percent-encoded file>". A value that
// resolves to nothing gives no source; rows ask hasDesktopIcon() first and
// draw their own symbol instead. The files are read on the engine's loader
// threads, never on the main thread.

#include <QQuickImageProvider>
#include <QString>

class QQmlEngine;

namespace tidvane::ui {

// Whether `icon` (an Icon value of a desktop entry) names an image that can be
// drawn: a theme icon the theme has, or an absolute path of a readable file;
// either way a regular file, so the check never blocks on a FIFO or device.
bool hasDesktopIcon(const QString& icon);

class DesktopIconProvider final : public QQuickImageProvider {
public:
    static constexpr const char* providerName = "desktopicon";

    DesktopIconProvider()
        : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading) {}

    // The source an Image asks for `icon`; empty when hasDesktopIcon() says no.
    // Main thread: it consults the icon theme.
    static QString sourceFor(const QString& icon);
    // Adds the provider to `engine` unless it has one by that name.
    static void installOn(QQmlEngine* engine);

    // Thread-safe (called on the engine's image loader threads): `id` is a
    // file from sourceFor(), read only when it is still a regular image file.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace tidvane::ui
