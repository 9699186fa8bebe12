// A Linux home shows no words of the other system: every section is shown
// over the demo home after an analysis, and each visible text item is read
// for the names of tools, stores and places that Linux has not. The demo
// home holds none of them, so no finding of its own may bring one in.

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "ui/foundation/navigation.h"
#include "ui/support/app_window.h"

namespace tidvane::ui {
namespace {

const QRegularExpression kOtherSystemWords(
    QStringLiteral(R"(\b(Finder|Homebrew|Sparkle|App Store|Xcode|Darwin|Docker Desktop|launchd|LaunchAgents|)"
                   R"(iCloud)\b|\.app\b|~/Library)"));

// The inventory's environment picker offers every environment the analysis
// tells apart, Xcode's among them, whether the home holds any or not: the
// name of a filter, not of a finding.
bool isEnvironmentOption(QQuickItem* item, const QString& text) {
    if (text != QStringLiteral("Xcode")) return false;
    for (QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (parent->objectName() == QStringLiteral("environmentPicker")) return true;
    }
    return false;
}

// The visible texts under `item` that name one of those words.
void collectOtherSystemWords(QQuickItem* item, QStringList& found) {
    if (!item->isVisible() || item->opacity() <= 0) return;
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        if (kOtherSystemWords.match(text).hasMatch() && !isEnvironmentOption(item, text)) found << text;
    }
    for (QQuickItem* child : item->childItems()) collectOtherSystemWords(child, found);
}

TEST(LinuxWords, TheWordListFindsEachWordAndOnlyThem) {
    const struct {
        const char* text;
        bool named;
    } cases[] = {
        {"Atualizações via Homebrew", true},
        {"abre atualizadores Sparkle/App Store.", true},
        {"Arraste um .app para cá", true},
        {"Confira se o Docker Desktop está aberto", true},
        {"restos na ~/Library", true},
        {"Arraste um AppImage ou um atalho .desktop", false},  // ".app" only as a whole name ending
        {"Removido pelo Docker", false},                       // Docker itself runs on Linux
        {"Atualizações em 1 clique via Flatpak", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(kOtherSystemWords.match(QString::fromUtf8(row.text)).hasMatch(), row.named) << row.text;
    }
}

class LinuxWordsScreens : public test::AppWindowTest {};

TEST_F(LinuxWordsScreens, NoSectionNamesWhatLinuxHasNot) {
    demo.analyze();
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (const SorvikChannel channel : allSorvikChannels()) {
        SCOPED_TRACE(std::string(title(channel)));
        showSettled(channel);
        QStringList found;
        collectOtherSystemWords(window->contentItem(), found);
        EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("\n")).toStdString();
    }
}

}  // namespace
}  // namespace tidvane::ui
