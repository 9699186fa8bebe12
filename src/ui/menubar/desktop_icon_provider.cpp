#include "ui/menubar/desktop_icon_provider.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QQmlEngine>
#include <QUrl>

namespace tidvane::ui {
namespace {

// Desktop entries may name an image by its absolute path; anything else is a
// theme name. A relative path or a name with a slash is neither.
bool isImagePath(const QString& icon) { return icon.startsWith(QLatin1Char('/')); }

// Some entries still give a theme name with its extension ("app.png").
QString themeName(const QString& icon) {
    for (const char* suffix : {".png", ".svg", ".xpm"}) {
        if (icon.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return icon.chopped(4);
    }
    return icon;
}

}  // namespace

bool hasDesktopIcon(const QString& icon) {
    if (icon.isEmpty()) return false;
    // Drawable, not only present: a format without its image plugin counts
    // as none. Only a regular file is opened: an entry naming a FIFO or a
    // device would block the reader or never end.
    if (isImagePath(icon)) return QFileInfo(icon).isFile() && QImageReader(icon).canRead();
    if (icon.contains(QLatin1Char('/'))) return false;
    return !QIcon::fromTheme(themeName(icon)).pixmap(QSize(16, 16)).isNull();
}

QString DesktopIconProvider::sourceFor(const QString& icon) {
    if (!hasDesktopIcon(icon)) return {};
    return QStringLiteral("image://%1/%2")
        .arg(QLatin1String(providerName), QString::fromLatin1(QUrl::toPercentEncoding(icon)));
}

void DesktopIconProvider::installOn(QQmlEngine* engine) {
    if (engine && !engine->imageProvider(QLatin1String(providerName))) {
        engine->addImageProvider(QLatin1String(providerName), new DesktopIconProvider);
    }
}

QImage DesktopIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const QString icon = QUrl::fromPercentEncoding(id.toLatin1());
    const QSize wanted = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(32, 32);
    QImage image;
    if (hasDesktopIcon(icon)) {
        if (isImagePath(icon)) {
            QImageReader reader(icon);
            // A large bitmap is scaled while it is read, never loaded whole.
            const QSize full = reader.size();
            if (full.isValid()) reader.setScaledSize(full.scaled(wanted, Qt::KeepAspectRatio));
            image = reader.read();
        } else {
            image = QIcon::fromTheme(themeName(icon)).pixmap(wanted).toImage();
        }
    }
    if (size) *size = image.size();
    return image;
}

}  // namespace tidvane::ui
