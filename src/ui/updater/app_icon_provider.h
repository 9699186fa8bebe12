#pragma once

// The icons of other apps' cards: "image://appicon/<percent-encoded path>"
// gives the desktop theme's icon for that path. A card asks only for a path
// that has one (`hasIcon`): asked for one without, the engine warns, and the
// card draws the generic application icon instead.

#include <QQuickImageProvider>

namespace tidvane::ui {

class AppIconProvider final : public QQuickImageProvider {
public:
    static constexpr const char* providerName = "appicon";

    AppIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    // The source an Image asks for `path`.
    static QString sourceFor(const QString& path);
    // Whether the desktop gives an icon for `path`.
    static bool hasIcon(const QString& path);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    static QImage imageFor(const QString& path, QSize size);
};

}  // namespace tidvane::ui
