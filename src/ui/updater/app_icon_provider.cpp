#include "ui/updater/app_icon_provider.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QUrl>

namespace tidvane::ui {

QString AppIconProvider::sourceFor(const QString& path) {
    return QStringLiteral("image://%1/%2")
        .arg(QLatin1String(providerName), QString::fromLatin1(QUrl::toPercentEncoding(path)));
}

bool AppIconProvider::hasIcon(const QString& path) { return !imageFor(path, QSize(16, 16)).isNull(); }

QImage AppIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const QImage image = imageFor(QUrl::fromPercentEncoding(id.toLatin1()),
                                  requestedSize.isValid() ? requestedSize : QSize(64, 64));
    if (size) *size = image.size();
    return image;
}

QImage AppIconProvider::imageFor(const QString& path, QSize size) {
    // Only a path that is there: the theme's icon of a missing file would be
    // a generic one that says nothing about the app.
    if (path.isEmpty() || !QFileInfo::exists(path)) return {};
    const QIcon icon = QAbstractFileIconProvider().icon(QFileInfo(path));
    return icon.isNull() ? QImage() : icon.pixmap(size).toImage();
}

}  // namespace tidvane::ui
