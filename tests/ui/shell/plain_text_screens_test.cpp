// Names from the disk, from apps and from processes are drawn as written on
// every screen: a "<b>" in a file name is part of the name, never bold text.
// The demo home holds such names (scripts/demo-home); each screen of the
// window and the tray popover are walked over it, text item by text item.

#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "services/support/demo_home.h"
#include "services/updater/self_updater_service.h"
#include "support/byte_units.h"
#include "support/wait_for.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/navigation.h"
#include "ui/menubar/popover_fixture.h"
#include "ui/menubar/tray_popover.h"
#include "ui/support/app_window.h"
#include "ui/support/find_item.h"
#include "ui/support/recording_workspace.h"

namespace tidvane::ui {
namespace {

// The demo home's names that read like markup, as a screen shows them.
const QString kLargeFile = QStringLiteral("<b>imagem-antiga.iso");
const QString kCopy = QStringLiteral("<b>contrato.pdf");
const QString kTrashed = QStringLiteral("<i>rascunho.txt");
const QString kProject = QStringLiteral("<i>blog");
const QStringList kHostile{kLargeFile, kCopy, kTrashed, kProject, QStringLiteral("<b>Editor</b>"),
                           QStringLiteral("<img src=")};

// What the text items under `root` show: each one that would draw markup
// (described for the failure), and every text shown as written.
struct TextWalk {
    QStringList markup;
    QStringList plain;
};

void walkTexts(QQuickItem* item, TextWalk& walk) {
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        const int format = item->property("textFormat").toInt();
        const bool asMarkup = format == Qt::RichText || format == Qt::MarkdownText || format == 4 /* StyledText */;
        const bool hostile =
            std::any_of(kHostile.begin(), kHostile.end(), [&](const QString& name) { return text.contains(name); });
        // AutoText is markup as soon as the text looks like it; markup on
        // purpose must have escaped every name it holds.
        if ((format == Qt::AutoText && Qt::mightBeRichText(text)) || (asMarkup && hostile)) {
            walk.markup << QStringLiteral("%1 (%2): %3")
                               .arg(QString::fromUtf8(item->metaObject()->className()), item->objectName(), text);
        } else if (format == Qt::PlainText) {
            walk.plain << text;
        }
    }
    for (QQuickItem* child : item->childItems()) walkTexts(child, walk);
}

TextWalk walkTexts(QQuickItem* root) {
    TextWalk walk;
    walkTexts(root, walk);
    return walk;
}

bool showsPlain(QQuickItem* root, const QString& name) {
    const TextWalk walk = walkTexts(root);
    return std::any_of(walk.plain.begin(), walk.plain.end(), [&](const QString& text) { return text.contains(name); });
}

class PlainTextScreensTest : public test::AppWindowTest {
protected:
    PlainTextScreensTest() { Workspace::setInstance(&workspace); }
    ~PlainTextScreensTest() override {
        engine.reset();
        Workspace::setInstance(nullptr);
    }

    test::RecordingWorkspace workspace;
};

TEST_F(PlainTextScreensTest, EverySectionAndTheReviewShowNamesAsWritten) {
    demo.analyze();
    QCoro::waitFor(demo.scanner().scanLargeAndOldFiles());
    QCoro::waitFor(demo.scanner().analyzeDuplicates(false));
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    // Tall enough that each section's list lays out the row of the demo's name.
    window->resize(1120, 3200);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));

    // Where the demo's names show, each section waits until it shows one.
    const std::map<SorvikChannel, QString> shows{
        {SorvikChannel::largeAndOld, kLargeFile},
        {SorvikChannel::duplicates, kCopy},
        {SorvikChannel::trash, kTrashed},
        {SorvikChannel::devAndAI, kProject},
    };
    for (const SorvikChannel channel : allSorvikChannels()) {
        SCOPED_TRACE(std::string(title(channel)));
        navigation.setChannel(channel);
        if (const auto name = shows.find(channel); name != shows.end()) {
            // Dev's list makes only the rows in view: it goes down a page at
            // a time until the name shows.
            const auto shown = [&] {
                if (showsPlain(window->contentItem(), name->second)) return true;
                QQuickItem* list = test::findItem(window->contentItem(), QStringLiteral("devList"));
                if (channel == SorvikChannel::devAndAI && list && !list->property("atYEnd").toBool())
                    list->setProperty("contentY", list->property("contentY").toReal() + list->height());
                return false;
            };
            EXPECT_TRUE(tidvane::test::waitFor(shown, 20000))
                << name->second.toStdString() << " is not shown";
        } else {
            QTest::qWait(300);
        }
        const TextWalk walk = walkTexts(window->contentItem());
        EXPECT_TRUE(walk.markup.isEmpty()) << walk.markup.join('\n').toStdString();
    }

    // The review of the large file, then its outcome, then the history.
    QCoro::waitFor(demo.scanner().prepareFileReview({demo.path("Downloads/" + kLargeFile.toStdString())},
                                                    "Arquivos selecionados", ""));
    QObject* sheet = nullptr;
    ASSERT_TRUE(tidvane::test::waitFor(
        [&] {
            QQuickItem* review = test::findItem(window->contentItem(), QStringLiteral("shellReview"));
            sheet = review ? review->property("sheet").value<QObject*>() : nullptr;
            return sheet && sheet->property("opened").toBool() && showsPlain(window->contentItem(), kLargeFile);
        },
        10000));
    TextWalk walk = walkTexts(window->contentItem());
    EXPECT_TRUE(walk.markup.isEmpty()) << walk.markup.join('\n').toStdString();

    QObject* model = sheet->property("reviewModel").value<QObject*>();
    ASSERT_NE(model, nullptr);
    if (!model->property("confirmEnabled").toBool()) QMetaObject::invokeMethod(model, "toggleAll");
    ASSERT_TRUE(model->property("confirmEnabled").toBool());
    QMetaObject::invokeMethod(model, "perform");
    ASSERT_TRUE(tidvane::test::waitFor([&] { return model->property("hasOutcome").toBool(); }, 20000));
    QTest::qWait(100);
    walk = walkTexts(window->contentItem());
    EXPECT_TRUE(walk.markup.isEmpty()) << walk.markup.join('\n').toStdString();
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !demo.scanner().cleanupRequest().has_value(); }, 2000));

    for (const SorvikChannel channel : {SorvikChannel::history, SorvikChannel::home, SorvikChannel::trash}) {
        SCOPED_TRACE(std::string(title(channel)));
        navigation.setChannel(channel);
        QTest::qWait(300);
        walk = walkTexts(window->contentItem());
        EXPECT_TRUE(walk.markup.isEmpty()) << walk.markup.join('\n').toStdString();
    }
}

// The tray popover: the running apps' names and the status line.
TEST(PlainTextTrayPopover, AppNamesAreShownAsWritten) {
    test::RecordingWorkspace workspace;
    Workspace::setInstance(&workspace);
    auto readings = test::desktopReadings();
    readings.applications = {
        test::runningApp(10, 2 * test::GiB, "<b>Editor</b>"),
        test::runningApp(20, test::GiB, "<img src=\"http://127.0.0.1:9/x.png\">Navegador")};
    test::PopoverServices services(readings);
    Navigation::setInstance(&services.navigation());
    setAppServices({.scanner = &services.scanner(),
                    .monitor = &services.monitor(),
                    .guardian = &services.guardian(),
                    .updater = &services.updater()});
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        TrayPopover popover(&engine);
        popover.toggle(QRect(), QPoint(40, 40));
        QQuickWindow* window = popover.window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(tidvane::test::waitFor(
            [&] { return showsPlain(window->contentItem(), QStringLiteral("<b>Editor</b>")); }, 5000));
        const TextWalk walk = walkTexts(window->contentItem());
        EXPECT_TRUE(walk.markup.isEmpty()) << walk.markup.join('\n').toStdString();
    }
    setAppServices({});
    Navigation::setInstance(nullptr);
    Workspace::setInstance(nullptr);
}

}  // namespace
}  // namespace tidvane::ui
