#include <QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "services/scanner/reviewed_cleanup_fixture.h"
#include "services/support/fake_engine.h"
#include "ui/foundation/app_services.h"
#include "ui/review/review_sheet_model.h"

namespace tidvane::ui {
namespace {

namespace fs = std::filesystem;

QQuickItem* findMatchingItem(QQuickItem* from, const std::function<bool(QQuickItem*)>& matches) {
    if (matches(from)) return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findMatchingItem(child, matches)) return found;
    }
    return nullptr;
}

QQuickItem* itemWithText(QQuickWindow& window, const QString& text) {
    return findMatchingItem(window.contentItem(), [&](QQuickItem* item) {
        return item->isVisible() && item->property("text").toString() == text &&
               item->inherits("QQuickAbstractButton");
    });
}

QPoint centerOf(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

class ReviewSheetQuick : public test::ReviewedCleanupTest {
protected:
    ReviewSheetQuick() { context.analysisEngine = engine.engine(); }
    test::FakeEngine engine;
};

// The whole sheet as a user meets it: a review the service prepared, one row
// unticked, permanent deletion held to the end, the outcome shown, and the
// unticked file still in place.
TEST_F(ReviewSheetQuick, UntickHoldAndSeeTheOutcome) {
    const std::string a = homeFile("Videos/a.mkv", std::string(20000, 'a'));
    const std::string b = homeFile("Videos/b.mkv", std::string(20000, 'b'));
    const std::string c = homeFile("Videos/c.mkv", std::string(20000, 'c'));
    auto scanner = makeService();
    QCoro::waitFor(scanner->prepareFileReview({a, b, c}, "Arquivos selecionados",
                                              "São arquivos pessoais. Confirme que não precisa deles antes de remover."));
    ASSERT_TRUE(scanner->cleanupRequest());
    setAppServices({.scanner = scanner.get(), .monitor = {}, .guardian = {}, .updater = {}});

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData(R"(import QtQuick
                         import Tidvane
                         Item { ReviewSheet { objectName: "sheet" } })",
                      QUrl(QStringLiteral("qrc:/review_sheet_quick_test.qml")));
    std::unique_ptr<QObject> root(component.create());
    setAppServices({});
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickWindow window;
    auto* rootItem = qobject_cast<QQuickItem*>(root.get());
    rootItem->setParentItem(window.contentItem());
    rootItem->setSize(QSizeF(860, 700));
    window.resize(860, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QObject* sheet = root->findChild<QObject*>(QStringLiteral("sheet"));
    ASSERT_TRUE(sheet);
    QMetaObject::invokeMethod(sheet, "open");
    auto* model = root->findChild<ReviewSheetModel*>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return itemWithText(window, "Apagar agora · libera o espaço"); }, 5000));

    if (model->selection().size() != 3) model->toggleAll();
    ASSERT_EQ(model->selection().size(), 3u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return itemWithText(window, "Selecionar b.mkv"); }, 5000));
    QQuickItem* boxOfB = itemWithText(window, "Selecionar b.mkv");
    ASSERT_TRUE(boxOfB);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centerOf(boxOfB));
    EXPECT_FALSE(model->isSelected(b));
    EXPECT_EQ(model->countCaption().toStdString(), "2 itens selecionados");

    QTest::mouseClick(&window, Qt::LeftButton, {}, centerOf(itemWithText(window, "Apagar agora · libera o espaço")));
    ASSERT_TRUE(model->permanent());
    QQuickItem* hold = findMatchingItem(window.contentItem(), [](QQuickItem* item) {
        return item->objectName() == QLatin1String("holdButton") && item->isVisible();
    });
    ASSERT_TRUE(hold);
    EXPECT_EQ(hold->property("holdDuration").toDouble(), 1.0);
    EXPECT_FALSE(hold->property("isDisabled").toBool());
    // The alert names what goes, as the sheet says it, never "Segure…".
    auto* controller = hold->property("controller").value<QObject*>();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->property("confirmationMessage").toString(),
              model->holdSubject() + QStringLiteral(". Esta ação não pode ser desfeita."));
    EXPECT_TRUE(model->holdSubject().startsWith(QStringLiteral("2 itens (")) &&
                model->holdSubject().endsWith(QStringLiteral(") serão apagados permanentemente")))
        << model->holdSubject().toStdString();
    EXPECT_EQ(hold->property("confirmTitle").toString(), QStringLiteral("Apagar permanentemente"));
    scanner->setIsScanningJunk(true);
    EXPECT_TRUE(hold->property("isDisabled").toBool()) << "no confirmation while an analysis runs";
    scanner->setIsScanningJunk(false);
    QTest::mousePress(&window, Qt::LeftButton, {}, centerOf(hold));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->hasOutcome(); }, 5000));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, centerOf(hold));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scanner->isScanningJunk() && !scanner->isScanningTrash(); }, 20000));

    QQuickItem* headline = findMatchingItem(window.contentItem(), [](QQuickItem* item) {
        return item->objectName() == QLatin1String("outcomeHeadline");
    });
    ASSERT_TRUE(headline);
    EXPECT_TRUE(headline->isVisible());
    EXPECT_TRUE(headline->property("text").toString().endsWith(QStringLiteral(" liberados")))
        << headline->property("text").toString().toStdString();
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_FALSE(fs::exists(c));
    EXPECT_EQ(engine.runs().size(), 1u);

    // "Concluir" closes the sheet.
    QSignalSpy closed(sheet, SIGNAL(dismissed()));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centerOf(itemWithText(window, "Concluir")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 2000));
}

}  // namespace
}  // namespace tidvane::ui
