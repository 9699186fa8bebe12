#pragma once

// The icons of other apps' cards: "image://appicon/<percent-encoded path>"
// gives the desktop theme's icon for that path, or nothing, in which case the
// card draws its own tile.

#include <QQuickImageProvider>

namespace tidvane::ui {

class AppIconProvider final : public QQuickImageProvider {
public:
    static constexpr const char* providerName = "appicon";

    AppIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    // The source an Image asks for `path`.
    static QString sourceFor(const QString& path);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace tidvane::ui
