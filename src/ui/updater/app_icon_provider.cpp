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

QImage AppIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const QString path = QUrl::fromPercentEncoding(id.toLatin1());
    const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(64, 64);
    QImage image;
    // Only a path that is there: the theme's icon of a missing file would be
    // a generic one that says nothing about the app.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        const QIcon icon = QAbstractFileIconProvider().icon(QFileInfo(path));
        if (!icon.isNull()) image = icon.pixmap(wanted).toImage();
    }
    if (size) *size = image.size();
    return image;
}

}  // namespace tidvane::ui
