#include <QUrl>
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "ui/updater/app_icon_provider.h"

namespace tidvane::ui {
namespace {

// A bundle path with characters that mean something in a URL stays one
// path: nothing of it becomes a query or a fragment.
TEST(AppIconProvider, SourcesKeepTheWholePath) {
    const QString path = QStringLiteral("/home/al/Applications/Editor #2?.app");
    const QUrl source(AppIconProvider::sourceFor(path));
    EXPECT_EQ(source.scheme().toStdString(), "image");
    EXPECT_EQ(source.host().toStdString(), "appicon");
    EXPECT_FALSE(source.hasQuery());
    EXPECT_FALSE(source.hasFragment());
    EXPECT_EQ(AppIconProvider::sourceFor(QStringLiteral("/home/al/Applications/Editor Pro.app")).toStdString(),
              "image://appicon/%2Fhome%2Fal%2FApplications%2FEditor%20Pro.app");
}

// A bundle that is gone gives no image, so the card draws its tile.
TEST(AppIconProvider, AMissingBundleGivesNoImage) {
    test::TempDir dir;
    AppIconProvider provider;
    QSize size(1, 1);
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(dir.path() + "/Gone.app")));
    EXPECT_TRUE(provider.requestImage(id, &size, QSize(40, 40)).isNull());
    EXPECT_TRUE(size.isEmpty());
    EXPECT_FALSE(AppIconProvider::hasIcon(QString::fromStdString(dir.path() + "/Gone.app")));
}

}  // namespace
}  // namespace tidvane::ui
