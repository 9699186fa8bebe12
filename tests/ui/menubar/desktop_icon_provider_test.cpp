#include <QImage>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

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

}  // namespace
}  // namespace tidvane::ui
