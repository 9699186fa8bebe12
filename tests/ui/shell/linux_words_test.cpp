// A Linux home shows no words of the other system: every section is shown
// over the demo home after an analysis, and each visible text item is read
// for the names of tools, stores and places that Linux has not. The demo
// home holds none of them, so no finding of its own may bring one in.

#include <gtest/gtest.h>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/cleanup_plan.h"
#include "model/disposition_reasons.h"
#include "platform/desktop/app_item_rules.h"
#include "safety/guarded_removal.h"
#include "safety/safety_guard.h"
#include "services/support/demo_home.h"
#include "services/scanner/disk_scanner_service.h"
#include "support/wait_for.h"
#include "ui/foundation/navigation.h"
#include "ui/support/app_window.h"

namespace tidvane::ui {
namespace {

// The names of tools, stores, places and permissions of the other system,
// and the paths of its folders that the catalog probes too. A project's own
// ".local" folder may be named as a project's; ".local" alone reads as
// ~/.local here. A backtick is markup, never shown.
const QRegularExpression kOtherSystemWords(QStringLiteral(
    R"(\b(Finder|Homebrew|Sparkle|App Store|Xcode|xcrun|Darwin|Docker Desktop|launchd|LaunchAgents|iCloud|)"
    R"(Swift|Pods|CocoaPods)\b|\.app\b|~/Library|Library/|\.cocoapods|ios-simulator|code_sign_clone|)"
    R"([Ss]imulador(es)?\b|VM do Claude|disco virtual|biblioteca de Fotos|pasta pessoal e Aplicativos|)"
    R"(pastas \.local\b(?! de projetos)|, \.local\)| e \.local\b|x-apple|autorizar o Tidvane|Mais permissões|`)"));

// The visible texts under `item` that name one of those words.
void collectOtherSystemWords(QQuickItem* item, QStringList& found) {
    if (!item->isVisible() || item->opacity() <= 0) return;
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        if (kOtherSystemWords.match(text).hasMatch()) found << text;
    }
    for (QQuickItem* child : item->childItems()) collectOtherSystemWords(child, found);
}

// Every refusal and hold-back reason the Linux rules give on the demo home,
// as the review and the outcome show it: each names what it met in this
// desktop's words (the snap's folder, not the other system's list of places).
TEST(LinuxWords, EveryRefusalAndHoldBackReasonIsInThisDesktopsWords) {
    test::DemoHome demo;
    const std::string home = demo.home();
    const auto refusal = [&](const std::string& relative) -> std::string {
        try {
            SafetyGuard::validateCanMoveToTrash(home + "/" + relative, {.home = home});
        } catch (const SafetyViolationError& error) {
            return error.what();
        }
        return "accepted: " + relative;
    };
    const auto roots = platform::LinuxAppRoots::forHome(home);
    const struct {
        const char* reason;
        std::string text;
    } cases[] = {
        {"a snap's leftover", refusal("snap/firefox/5437")},
        {"a browser profile", refusal(".mozilla/firefox")},
        {"a Flatpak installation", refusal(".local/share/flatpak/app")},
        {"a personal folder", refusal("Documents")},
        {"a projects folder", refusal("Projects")},
        {"the app's own data", refusal(".local/share/Tidvane")},
        {"the Trash", refusal(".local/share/Trash/files")},
        {"another user's folder", refusal("../outro")},
        {"an installed Flatpak app's data",
         platform::flatpakDataVerdict("com.discordapp.Discord", {}, roots).reason},
        {"no Flatpak name", platform::flatpakDataVerdict("x", {}, roots).reason},
        {"a launcher that is no user's", platform::launcherVerdict(home + "/x.desktop", {}, roots).reason},
        {"changed since the analysis", std::string(SafetyGuard::changedSinceScanText)},
        {"protected content", std::string(SafetyGuard::protectedContentText)},
        {"replaced during the checks", std::string(SafetyGuard::replacedDuringChecksText)},
        {"a mounted volume", std::string(SafetyGuard::mountedVolumeText)},
        {"an unverified mount", std::string(SafetyGuard::mountUnverifiedText)},
        {"an application's data", disposition_reason::applicationData},
        {"a link", disposition_reason::symbolicLink},
        {"a partial reading", disposition_reason::partialRead},
        {"a repository or secret", disposition_reason::sensitiveContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_FALSE(c.text.starts_with("accepted")) << c.text;
        EXPECT_FALSE(kOtherSystemWords.match(QString::fromStdString(c.text)).hasMatch()) << c.text;
    }
    EXPECT_EQ(cases[0].text, "Caminho protegido (Snap, ~/snap), não será removido: " + home + "/snap/firefox/5437");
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
        {"Xcode", true},
        {"Pesos pesados · simuladores iOS, emuladores Android, VM do Claude e Docker", true},
        {"Não encontrado neste local · /home/al/Library/Developer/Xcode", true},
        {"Não encontrado neste local · /home/al/.cocoapods/repos", true},
        {"O disco virtual abaixo contém estes dados", true},
        {"Opcional: autorizar o Tidvane nos Ajustes", true},
        {"Atualização via Flatpak (`flatpak update org.gimp.GIMP`)", true},
        {"node_modules, builds, pastas .local, versões", true},
        {"Artefatos de projetos (Node, Rails, Swift, .local)", true},
        {"Profunda · toda a pasta pessoal e Aplicativos", true},
        {"As pastas .local de projetos e as pastas que você protegeu nunca entram.", false},
        {"Sandbox e SDKs locais do projeto (.local)", false},  // a finding of a project's own folder
        {"Emuladores Android que não foram iniciados", false},
        {"Verificado vazio · /home/al/.local/share/Trash", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(kOtherSystemWords.match(QString::fromUtf8(row.text)).hasMatch(), row.named) << row.text;
    }
}

class LinuxWordsScreens : public test::AppWindowTest {};

// Opens every folded group under `item` ("O que foi analisado", the
// inventory's groups), so that what they hold is read too.
void expandAll(QQuickItem* item) {
    if (QByteArray(item->metaObject()->className()).startsWith("DisclosureGroup")) {
        item->setProperty("expanded", true);
    }
    if (item->property("detailsExpanded").isValid()) item->setProperty("detailsExpanded", true);
    for (QQuickItem* child : item->childItems()) expandAll(child);
}

// The words found, with the window saved as linux-words-<name>.png for
// people to walk through what a Linux user reads.
QStringList otherSystemWordsIn(QQuickWindow* window, const QString& name) {
    expandAll(window->contentItem());
    QTest::qWait(400);  // the groups' opening animations
    QDir().mkpath(QStringLiteral(TIDVANE_SCREENSHOT_DIR));
    window->grabWindow().save(QStringLiteral(TIDVANE_SCREENSHOT_DIR "/linux-words-%1.png").arg(name));
    QStringList found;
    collectOtherSystemWords(window->contentItem(), found);
    return found;
}

// The first item under `item` that `matches`, in the order items are drawn.
QQuickItem* itemWhere(QQuickItem* item, const std::function<bool(QQuickItem*)>& matches) {
    if (matches(item)) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = itemWhere(child, matches)) return found;
    }
    return nullptr;
}

TEST_F(LinuxWordsScreens, NoSectionSheetOrSettingsTabNamesWhatLinuxHasNot) {
    demo.analyze();
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    for (const SorvikChannel channel : allSorvikChannels()) {
        SCOPED_TRACE(std::string(title(channel)));
        showSettled(channel);
        if (HasFatalFailure()) return;
        const QStringList found = otherSystemWordsIn(window, QString::number(rawValue(channel)));
        EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("\n")).toStdString();
    }

    // The review sheets the home offers: the plan's, and every item to choose.
    DiskScannerService& scanner = demo.scanner();
    const std::vector<std::pair<const char*, std::function<void()>>> sheets{
        {"recommended", [&] { scanner.reviewRecommended(); }},
        {"choose",
         [&] { scanner.review(CleanupPlan(scanner.storageReport()).choose, "Você escolhe", {}); }},
    };
    showSettled(SorvikChannel::home);
    if (HasFatalFailure()) return;
    for (const auto& [name, open] : sheets) {
        SCOPED_TRACE(name);
        open();
        ASSERT_TRUE(test::waitFor([&] { return scanner.cleanupRequest().has_value(); }, 10000))
            << "no review is asked for";
        QTest::qWait(300);
        const QStringList found = otherSystemWordsIn(window, QStringLiteral("sheet-%1").arg(name));
        EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("\n")).toStdString();
        scanner.setCleanupRequest(std::nullopt);
        QTest::qWait(200);
    }

    // Each tab of the settings window.
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "openSettings"));
    auto* settings = window->findChild<QQuickWindow*>(QStringLiteral("settingsWindow"));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return settings->isVisible(); })) << "the settings window is not shown";
    QQuickItem* view = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        return (view = itemWhere(settings->contentItem(),
                                 [](QQuickItem* i) { return i->property("currentTab").isValid(); })) != nullptr;
    })) << "the settings window shows no tabs";
    QQuickItem* tabs = itemWhere(view, [](QQuickItem* i) { return i->objectName() == "settingsTabs"; });
    ASSERT_NE(tabs, nullptr);
    const int count = tabs->property("count").toInt();
    ASSERT_EQ(count, 5);
    for (int tab = 0; tab < count; ++tab) {
        SCOPED_TRACE("aba " + std::to_string(tab));
        view->setProperty("currentTab", tab);
        QTest::qWait(200);
        const QStringList found = otherSystemWordsIn(settings, QStringLiteral("settings-%1").arg(tab));
        EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("\n")).toStdString();
    }
    settings->close();
}

}  // namespace
}  // namespace tidvane::ui
