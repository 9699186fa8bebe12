#include "ui/menubar/desktop_icon_provider.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QQmlEngine>
#include <QUrl>

#include <limits>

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

// Only a regular file is ever opened: an entry, or a theme folder anyone may
// write to (~/.local/share/icons), naming a FIFO or a device would block the
// reader or never end.
bool isReadableImage(const QString& path) { return QFileInfo(path).isFile() && QImageReader(path).canRead(); }

// The size a theme's folder holds ("48x48", "48x48@2", "apps/48"), from
// either of its two levels; "scalable" ranks above every bitmap.
int folderSize(const QString& first, const QString& second) {
    for (const QString& part : {first, second}) {
        if (part == QLatin1String("scalable")) return std::numeric_limits<int>::max();
        int digits = 0;
        while (digits < part.size() && part[digits].isDigit()) ++digits;
        if (digits > 0) return part.left(digits).toInt();
    }
    return 0;
}

// The image file a theme name stands for, looked up as icon themes lay their
// files out (<base>/<theme>/<size>/<context>/<name>.<ext>, the contexts and
// sizes in either order; the unthemed pixmaps as <base>/<name>.<ext>): the
// largest readable one of the first theme that has any. Stats and reads no
// more than image headers, so it is cheap enough for the main thread.
QString themeIconFile(const QString& name) {
    static const QStringList extensions{QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".xpm")};
    QStringList themes;
    for (const QString& theme : {QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("hicolor")}) {
        if (!theme.isEmpty() && !themes.contains(theme)) themes << theme;
    }
    const QStringList bases = QIcon::themeSearchPaths();
    for (const QString& theme : themes) {
        QString best;
        int bestSize = -1;
        for (const QString& base : bases) {
            const QDir root(base + QLatin1Char('/') + theme);
            for (const QString& first : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QDir level(root.filePath(first));
                for (const QString& second : level.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    const int size = folderSize(first, second);
                    if (size <= bestSize) continue;
                    for (const QString& extension : extensions) {
                        const QString file = level.filePath(second) + QLatin1Char('/') + name + extension;
                        if (isReadableImage(file)) {
                            best = file;
                            bestSize = size;
                            break;
                        }
                    }
                }
            }
        }
        if (!best.isEmpty()) return best;
    }
    for (const QString& base : QIcon::fallbackSearchPaths()) {
        for (const QString& extension : extensions) {
            const QString file = base + QLatin1Char('/') + name + extension;
            if (isReadableImage(file)) return file;
        }
    }
    return {};
}

// The file to draw for an entry's Icon value; empty when there is none.
QString iconFile(const QString& icon) {
    if (icon.isEmpty()) return {};
    if (isImagePath(icon)) return isReadableImage(icon) ? icon : QString();
    if (icon.contains(QLatin1Char('/'))) return {};
    return themeIconFile(themeName(icon));
}

}  // namespace

bool hasDesktopIcon(const QString& icon) { return !iconFile(icon).isEmpty(); }

QString DesktopIconProvider::sourceFor(const QString& icon) {
    // The theme is looked up here, on the main thread; the loader threads
    // only read the file found.
    const QString file = iconFile(icon);
    if (file.isEmpty()) return {};
    return QStringLiteral("image://%1/%2")
        .arg(QLatin1String(providerName), QString::fromLatin1(QUrl::toPercentEncoding(file)));
}

void DesktopIconProvider::installOn(QQmlEngine* engine) {
    if (engine && !engine->imageProvider(QLatin1String(providerName))) {
        engine->addImageProvider(QLatin1String(providerName), new DesktopIconProvider);
    }
}

QImage DesktopIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const QString file = QUrl::fromPercentEncoding(id.toLatin1());
    const QSize wanted = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(32, 32);
    QImage image;
    if (isImagePath(file) && isReadableImage(file)) {
        QImageReader reader(file);
        // A large bitmap is scaled while it is read, never loaded whole.
        const QSize full = reader.size();
        if (full.isValid()) reader.setScaledSize(full.scaled(wanted, Qt::KeepAspectRatio));
        image = reader.read();
    }
    if (size) *size = image.size();
    return image;
}

}  // namespace tidvane::ui
