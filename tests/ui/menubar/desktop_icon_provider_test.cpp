#include <QIcon>
#include <QImage>
#include <QUrl>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <string>

#include "support/temp_dir.h"
#include "ui/menubar/desktop_icon_provider.h"

namespace tidvane::ui {
namespace {

// What an entry's Icon value gives: an image path that can be read, a theme
// name the theme has, or nothing; never a blocking open.
TEST(DesktopIconProvider, DrawsReadableImagesAndRefusesTheRest) {
    test::TempDir folder;
    const QString png = QString::fromStdString(folder.path() + "/app icon.png");
    QImage image(64, 32, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(png));
    const QString notAnImage = QString::fromStdString(folder.writeFile("text.png", "not an image"));
    const std::string fifo = folder.path() + "/fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        QString icon;
        bool drawable;
    };
    const Case cases[] = {
        {"a PNG by its path", png, true},
        {"a file that is no image", notAnImage, false},
        {"a missing file", QString::fromStdString(folder.path() + "/missing.png"), false},
        {"a folder", QString::fromStdString(folder.path()), false},
        {"a FIFO is never opened", QString::fromStdString(fifo), false},
        {"a relative path", QStringLiteral("icons/app.png"), false},
        {"a theme name no theme has", QStringLiteral("no-such-icon-in-any-theme"), false},
        {"nothing", QString(), false},
    };
    DesktopIconProvider provider;
    for (const Case& c : cases) {
        EXPECT_EQ(hasDesktopIcon(c.icon), c.drawable) << c.name;
        const QString source = DesktopIconProvider::sourceFor(c.icon);
        EXPECT_EQ(source.isEmpty(), !c.drawable) << c.name;
        if (!c.drawable) continue;
        ASSERT_TRUE(source.startsWith(QStringLiteral("image://desktopicon/"))) << c.name;
        const QString id = source.mid(QStringLiteral("image://desktopicon/").size());
        QSize size;
        const QImage drawn = provider.requestImage(id, &size, QSize(32, 32));
        EXPECT_EQ(drawn.size(), QSize(32, 16)) << c.name << ": scaled within the size asked, shape kept";
        EXPECT_EQ(size, drawn.size()) << c.name;
    }

    // Asked for directly, whatever the id: no image, no block.
    QSize size(1, 1);
    EXPECT_TRUE(provider.requestImage(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(fifo))),
                                      &size, QSize(16, 16))
                    .isNull());
    EXPECT_TRUE(size.isEmpty());
}

// Theme names resolve to the theme's files under the same rule: a FIFO in a
// theme folder anyone may write to (~/.local/share/icons) is never opened,
// and the largest drawable size is the one read, off the main thread.
TEST(DesktopIconProvider, ThemeIconsAreRegularFilesReadByTheLoaderThreads) {
    test::TempDir folder;
    const QString icons = QString::fromStdString(folder.makeDir("icons"));
    const std::string apps48 = folder.makeDir("icons/hicolor/48x48/apps");
    const std::string apps16 = folder.makeDir("icons/hicolor/16x16/apps");
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(apps48 + "/editor.png")));
    ASSERT_TRUE(image.scaled(16, 16).save(QString::fromStdString(apps16 + "/editor.png")));
    const std::string fifo = apps48 + "/armadilha.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QStringList fallbackPaths = QIcon::fallbackSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({icons});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QStringLiteral("hicolor"));

    // A check that blocks on the FIFO is let go by a writer, then fails.
    auto check = std::async(std::launch::async, [] { return hasDesktopIcon(QStringLiteral("armadilha")); });
    if (check.wait_for(std::chrono::seconds(3)) == std::future_status::timeout) {
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "the check opened the FIFO";
    }
    EXPECT_FALSE(check.get());
    EXPECT_TRUE(DesktopIconProvider::sourceFor(QStringLiteral("armadilha.png")).isEmpty());

    EXPECT_TRUE(hasDesktopIcon(QStringLiteral("editor")));
    const QString source = DesktopIconProvider::sourceFor(QStringLiteral("editor.png"));
    EXPECT_EQ(QUrl::fromPercentEncoding(source.toLatin1()).toStdString(),
              "image://desktopicon/" + apps48 + "/editor.png");
    DesktopIconProvider provider;
    EXPECT_TRUE(provider.flags().testFlag(QQmlImageProviderBase::ForceAsynchronousImageLoading));
    QSize size;
    const QImage drawn =
        provider.requestImage(source.mid(QStringLiteral("image://desktopicon/").size()), &size, QSize(32, 32));
    EXPECT_EQ(drawn.size(), QSize(32, 32));
    EXPECT_EQ(QColor(drawn.pixel(16, 16)), QColor(Qt::red));
    // A theme name handed to the loader thread directly is not looked up there.
    EXPECT_TRUE(provider.requestImage(QStringLiteral("editor"), &size, QSize(32, 32)).isNull());

    QIcon::setThemeName(theme);
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setFallbackSearchPaths(fallbackPaths);
}

}  // namespace
}  // namespace tidvane::ui
