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
#include <string>
#include <vector>

#include "services/scanner/reviewed_cleanup_fixture.h"
#include "services/support/fake_engine.h"
#include "support/wait_for.h"
#include "ui/foundation/app_services.h"
#include "ui/review/review_sheet_model.h"
#include "ui/support/accessible.h"
#include "ui/support/accessible_events.h"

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

QPoint centerOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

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
    QCoro::waitFor(scanner->prepareFileReview(
        {a, b, c}, "Arquivos selecionados",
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, tidvane::test::scaled(5000)));
    QObject* sheet = root->findChild<QObject*>(QStringLiteral("sheet"));
    ASSERT_TRUE(sheet);
    QMetaObject::invokeMethod(sheet, "open");
    auto* model = root->findChild<ReviewSheetModel*>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(
        tidvane::test::waitFor([&] { return itemWithText(window, "Apagar agora · libera o espaço"); }, 5000));

    if (model->selection().size() != 3) model->toggleAll();
    ASSERT_EQ(model->selection().size(), 3u);
    ASSERT_TRUE(tidvane::test::waitFor([&] { return itemWithText(window, "Selecionar b.mkv"); }, 5000));
    QQuickItem* boxOfB = itemWithText(window, "Selecionar b.mkv");
    ASSERT_TRUE(boxOfB);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centerOf(boxOfB));
    EXPECT_FALSE(model->isSelected(b));
    EXPECT_EQ(model->countCaption().toStdString(), "2 itens selecionados");
    // The group's box shows a choice made in part, a click on it chooses the
    // group whole, and it keeps following the rows after that click.
    QQuickItem* groupBox = itemWithText(window, "Selecionar Você escolhe");
    ASSERT_TRUE(groupBox);
    EXPECT_EQ(groupBox->property("checkState").toInt(), Qt::PartiallyChecked);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centerOf(groupBox));
    EXPECT_TRUE(model->isSelected(b));
    EXPECT_EQ(groupBox->property("checkState").toInt(), Qt::Checked);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centerOf(boxOfB));
    EXPECT_FALSE(model->isSelected(b));
    EXPECT_EQ(groupBox->property("checkState").toInt(), Qt::PartiallyChecked);

    QTest::mouseClick(&window, Qt::LeftButton, {},
                      centerOf(itemWithText(window, "Apagar agora · libera o espaço")));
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
    ASSERT_TRUE(tidvane::test::waitFor([&] { return model->hasOutcome(); }, 5000));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, centerOf(hold));
    ASSERT_TRUE(tidvane::test::waitFor(
        [&] { return !scanner->isScanningJunk() && !scanner->isScanningTrash(); }, 20000));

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
    EXPECT_TRUE(tidvane::test::waitFor([&] { return closed.count() == 1; }, 2000));
}

// The first shown control of Qt Quick's buttons titled `text` (its accessible
// title for a checkbox or an icon-only button).
QQuickItem* buttonTitled(QQuickWindow& window, const QString& text) {
    return findMatchingItem(window.contentItem(), [&](QQuickItem* item) {
        return item->isVisible() && item->property("text").toString() == text &&
               item->inherits("QQuickAbstractButton");
    });
}

QQuickItem* itemNamed(QQuickWindow& window, const char* name) {
    return findMatchingItem(window.contentItem(), [&](QQuickItem* item) {
        return item->isVisible() && item->objectName() == QLatin1String(name);
    });
}

// One review sheet in a window of its own over the scanner's open request.
class SheetWindow {
public:
    explicit SheetWindow(DiskScannerService* scanner) {
        setAppServices({.scanner = scanner, .monitor = {}, .guardian = {}, .updater = {}});
        qml_.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&qml_);
        component.setData(R"(import QtQuick
                             import Tidvane
                             Item { ReviewSheet { objectName: "sheet" } })",
                          QUrl(QStringLiteral("qrc:/review_sheet_keys_test.qml")));
        root_.reset(component.create());
        setAppServices({});
        error = component.errorString();
        auto* rootItem = qobject_cast<QQuickItem*>(root_.get());
        if (!rootItem) return;
        rootItem->setParentItem(window.contentItem());
        rootItem->setSize(QSizeF(860, 700));
        window.resize(860, 700);
        window.show();
        window.requestActivate();
        sheet = root_->findChild<QObject*>(QStringLiteral("sheet"));
        model = root_->findChild<ReviewSheetModel*>();
    }

    bool open() {
        if (!QTest::qWaitForWindowActive(&window, tidvane::test::scaled(5000)) || !sheet || !model)
            return false;
        QMetaObject::invokeMethod(sheet, "open");
        return tidvane::test::waitFor([&] { return sheet->property("opened").toBool(); }, 5000);
    }

    // Every item ticked, bound for the Trash.
    void tickAllForTrash() const {
        model->setPermanent(false);
        if (model->selectAllTitle() != QStringLiteral("Desmarcar tudo")) model->toggleAll();
    }

    // The sheet's content, where the focus rests when it is on no control.
    QQuickItem* content() const { return sheet->property("contentItem").value<QQuickItem*>(); }

    QQuickWindow window;
    QObject* sheet = nullptr;
    ReviewSheetModel* model = nullptr;
    QString error;

private:
    QQmlEngine qml_;
    std::unique_ptr<QObject> root_;
};

class ReviewSheetKeys : public test::ReviewedCleanupTest {
protected:
    ReviewSheetKeys() { context.analysisEngine = engine.engine(); }

    // Three files of `folder` under review, all ticked, bound for the Trash.
    std::vector<std::string> prepareReview(DiskScannerService& scanner, const std::string& folder) {
        std::vector<std::string> files;
        for (const char* name : {"a.mkv", "b.mkv", "c.mkv"})
            files.push_back(homeFile(folder + "/" + name, std::string(20000, name[0])));
        QCoro::waitFor(scanner.prepareFileReview(files, "Arquivos selecionados",
                                                 "São arquivos pessoais. Confirme antes de remover."));
        return files;
    }

    test::FakeEngine engine;
};

enum class Key { returnKey, keypadEnter, space };

void press(QQuickWindow& window, Key key) {
    switch (key) {
        case Key::returnKey:
            QTest::keyClick(&window, Qt::Key_Return);
            break;
        case Key::keypadEnter:
            QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case Key::space:
            QTest::keyClick(&window, Qt::Key_Space);
            break;
    }
}

// Return and Enter press the focused control of the review; only with the
// focus on no button do they run the default action, "Mover … para a
// Lixeira". Each row names the focused control, the key and what must run.
TEST_F(ReviewSheetKeys, ReturnPressesTheFocusedControlOfTheReview) {
    enum class Ran { unticksAll, unticksB, showsDetails, choosesPermanent, closes, movesToTrash };
    struct Case {
        const char* focus;  // a control's title; empty: no control
        Key key;
        Ran ran;
    };
    const Case cases[] = {
        {"Desmarcar tudo", Key::returnKey, Ran::unticksAll},
        {"Desmarcar tudo", Key::keypadEnter, Ran::unticksAll},
        {"Desmarcar tudo", Key::space, Ran::unticksAll},
        {"Selecionar b.mkv", Key::returnKey, Ran::unticksB},
        {"Ver detalhes", Key::returnKey, Ran::showsDetails},
        {"Apagar agora · libera o espaço", Key::returnKey, Ran::choosesPermanent},
        {"Cancelar", Key::returnKey, Ran::closes},
        {"moveButton", Key::returnKey, Ran::movesToTrash},
        {"", Key::returnKey, Ran::movesToTrash},
        {"", Key::keypadEnter, Ran::movesToTrash},
    };
    auto scanner = makeService();
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "focus on \"" << c.focus << "\", key " << static_cast<int>(c.key));
        const std::vector<std::string> files = prepareReview(*scanner, "Keys" + std::to_string(++number));
        ASSERT_TRUE(scanner->cleanupRequest());
        SheetWindow sheet(scanner.get());
        ASSERT_TRUE(sheet.model) << sheet.error.toStdString();
        ASSERT_TRUE(sheet.open());
        ReviewSheetModel& model = *sheet.model;
        sheet.tickAllForTrash();
        ASSERT_EQ(model.selection().size(), 3u);
        ASSERT_FALSE(model.usesHoldButton());
        QSignalSpy closed(sheet.sheet, SIGNAL(dismissed()));

        const QString focus = QString::fromUtf8(c.focus);
        const auto find = [&] {
            return focus.isEmpty()                        ? sheet.content()
                   : focus == QLatin1String("moveButton") ? itemNamed(sheet.window, "moveButton")
                                                          : buttonTitled(sheet.window, focus);
        };
        ASSERT_TRUE(tidvane::test::waitFor([&] { return find() != nullptr; }, 5000));
        QQuickItem* control = find();
        control->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasActiveFocus());
        press(sheet.window, c.key);
        QTest::qWait(50);

        if (c.ran == Ran::movesToTrash) {
            ASSERT_TRUE(tidvane::test::waitFor([&] { return model.hasOutcome(); }, 10000));
            ASSERT_TRUE(tidvane::test::waitFor(
                [&] { return !scanner->isScanningJunk() && !scanner->isScanningTrash(); }, 20000));
            for (const std::string& file : files) EXPECT_FALSE(fs::exists(file)) << file;
            continue;
        }
        EXPECT_FALSE(model.hasOutcome()) << "the default action ran in the focused control's place";
        for (const std::string& file : files) EXPECT_TRUE(fs::exists(file)) << file;
        switch (c.ran) {
            case Ran::unticksAll:
                EXPECT_TRUE(model.selection().empty());
                break;
            case Ran::unticksB:
                EXPECT_FALSE(model.isSelected(files[1]));
                EXPECT_EQ(model.selection().size(), 2u);
                break;
            case Ran::showsDetails:
                EXPECT_TRUE(buttonTitled(sheet.window, "Ocultar detalhes"));
                break;
            case Ran::choosesPermanent:
                EXPECT_TRUE(model.permanent());
                break;
            case Ran::closes:
                EXPECT_TRUE(tidvane::test::waitFor([&] { return closed.count() == 1; }, 2000));
                break;
            case Ran::movesToTrash:
                break;
        }
        if (c.ran != Ran::closes) {
            EXPECT_EQ(closed.count(), 0);
        }
        scanner->setCleanupRequest(std::nullopt);
    }
}

// In the outcome, Return on "Desfazer" undoes (and then closes); on
// "Concluir", or with the focus on no button, it only closes.
TEST_F(ReviewSheetKeys, ReturnPressesTheFocusedControlOfTheOutcome) {
    struct Case {
        const char* focus;  // an objectName; empty: no control
        Key key;
        bool undoes;
    };
    const Case cases[] = {
        {"undoButton", Key::returnKey, true},
        {"undoButton", Key::keypadEnter, true},
        {"doneButton", Key::returnKey, false},
        {"", Key::returnKey, false},
    };
    auto scanner = makeService();
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "focus on \"" << c.focus << "\", key " << static_cast<int>(c.key));
        const std::vector<std::string> files = prepareReview(*scanner, "Outcome" + std::to_string(++number));
        SheetWindow sheet(scanner.get());
        ASSERT_TRUE(sheet.model) << sheet.error.toStdString();
        ASSERT_TRUE(sheet.open());
        ReviewSheetModel& model = *sheet.model;
        sheet.tickAllForTrash();
        model.perform();
        ASSERT_TRUE(tidvane::test::waitFor([&] { return model.hasOutcome(); }, 10000));
        ASSERT_TRUE(tidvane::test::waitFor(
            [&] { return !scanner->isScanningJunk() && !scanner->isScanningTrash(); }, 20000));
        for (const std::string& file : files) ASSERT_FALSE(fs::exists(file)) << file;
        ASSERT_TRUE(model.showsUndo());
        QSignalSpy closed(sheet.sheet, SIGNAL(dismissed()));
        // The outcome shows with the keyboard on "Concluir", a moment after
        // it appears; the user moves on from there. Moving first would have
        // the keyboard taken back between the key's press and its release.
        QQuickItem* done = itemNamed(sheet.window, "doneButton");
        ASSERT_TRUE(done);
        ASSERT_TRUE(tidvane::test::waitFor([&] { return done->hasActiveFocus(); }, 5000));

        QQuickItem* control = *c.focus ? itemNamed(sheet.window, c.focus) : sheet.content();
        ASSERT_TRUE(control);
        control->forceActiveFocus(Qt::TabFocusReason);
        press(sheet.window, c.key);

        EXPECT_TRUE(tidvane::test::waitFor([&] { return closed.count() == 1; }, 10000));
        ASSERT_TRUE(tidvane::test::waitFor([&] { return !scanner->isRestoring(); }, 10000));
        for (const std::string& file : files) EXPECT_EQ(fs::exists(file), c.undoes) << file;
        // A restore is followed by a fresh analysis; the next case starts once it ended.
        ASSERT_TRUE(tidvane::test::waitFor(
            [&] { return !scanner->isScanningJunk() && !scanner->isScanningTrash(); }, 20000));
        scanner->setCleanupRequest(std::nullopt);
    }
}

// Return and Enter in the search field never confirm: whatever the field
// holds (nothing, a filter that hides ticked items, one that hides none),
// the review stays open with every item in place and every tick kept, and
// the button still moves them once pressed.
TEST_F(ReviewSheetKeys, ReturnInTheSearchFieldNeverConfirms) {
    struct Case {
        const char* typed;  // what the user typed before the key
        Key key;
    };
    const Case cases[] = {
        {"", Key::returnKey},
        {"f0", Key::returnKey},
        {"f0", Key::keypadEnter},
        {"f1", Key::returnKey},
        {"nada", Key::keypadEnter},
    };
    auto scanner = makeService();
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed \"" << c.typed << "\", key " << static_cast<int>(c.key));
        std::vector<std::string> files;
        const std::string folder = "Search" + std::to_string(++number);
        for (const char* name : {"f0a.mkv", "f0b.mkv", "f0c.mkv", "f1a.mkv", "f1b.mkv", "f1c.mkv", "f2a.mkv",
                                 "f2b.mkv", "f2c.mkv"})
            files.push_back(homeFile(folder + "/" + name, std::string(20000, name[1])));
        QCoro::waitFor(scanner->prepareFileReview(files, "Arquivos selecionados", "Confirme antes de remover."));
        ASSERT_TRUE(scanner->cleanupRequest());
        SheetWindow sheet(scanner.get());
        ASSERT_TRUE(sheet.model) << sheet.error.toStdString();
        ASSERT_TRUE(sheet.open());
        ReviewSheetModel& model = *sheet.model;
        ASSERT_TRUE(model.showsSearch());
        sheet.tickAllForTrash();
        ASSERT_EQ(model.selection().size(), files.size());

        QQuickItem* field = findMatchingItem(sheet.window.contentItem(), [](QQuickItem* item) {
            return item->isVisible() && item->inherits("QQuickTextInput") &&
                   item->property("placeholderText").toString() == QStringLiteral("Buscar por nome ou pasta");
        });
        ASSERT_TRUE(field);
        field->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(field->hasActiveFocus());
        for (const char* key = c.typed; *key; ++key) QTest::keyClick(&sheet.window, *key);
        ASSERT_EQ(model.search(), QString::fromUtf8(c.typed));
        press(sheet.window, c.key);
        QTest::qWait(100);

        EXPECT_FALSE(model.hasOutcome()) << "Return in the search field confirmed the review";
        EXPECT_FALSE(scanner->isCleaningJunk());
        for (const std::string& file : files) EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(model.selection().size(), files.size());
        EXPECT_TRUE(sheet.sheet->property("opened").toBool());

        // Only the button confirms, and it still does.
        QQuickItem* move = itemNamed(sheet.window, "moveButton");
        ASSERT_TRUE(move);
        QTest::mouseClick(&sheet.window, Qt::LeftButton, {}, centerOf(move));
        ASSERT_TRUE(tidvane::test::waitFor([&] { return model.hasOutcome(); }, 10000));
        ASSERT_TRUE(tidvane::test::waitFor(
            [&] { return !scanner->isScanningJunk() && !scanner->isScanningTrash(); }, 20000));
        for (const std::string& file : files) EXPECT_FALSE(fs::exists(file)) << file;
        scanner->setCleanupRequest(std::nullopt);
    }
}

// Tab walks a review with more rows than the sheet shows in reading order:
// the selection bar, the group's checkbox, then each row's checkbox and
// details button from top to bottom (the list scrolling them into view), the
// destination, "Cancelar" and the confirm button; nothing twice.
TEST_F(ReviewSheetKeys, TabReachesEveryControlInReadingOrder) {
    auto scanner = makeService();
    std::vector<std::string> files;
    for (int i = 0; i < 14; ++i) {
        const std::string name = std::string(i < 10 ? "f0" : "f") + std::to_string(i) + ".mkv";
        files.push_back(homeFile("Tab/" + name, std::string(20000, 'x')));
    }
    QCoro::waitFor(scanner->prepareFileReview(files, "Arquivos selecionados", "Confirme antes de remover."));
    ASSERT_TRUE(scanner->cleanupRequest());
    SheetWindow sheet(scanner.get());
    ASSERT_TRUE(sheet.model) << sheet.error.toStdString();
    ASSERT_TRUE(sheet.open());
    sheet.model->setPermanent(false);
    QTest::qWait(100);

    QQuickItem* first = buttonTitled(sheet.window, sheet.model->selectAllTitle());
    ASSERT_TRUE(first);
    first->forceActiveFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int step = 0; step < 80; ++step) {
        QQuickItem* focused = sheet.window.activeFocusItem();
        ASSERT_TRUE(focused);
        const QString text = focused->property("text").toString();
        const QString name = focused->inherits("QQuickTextInput") || focused->inherits("QQuickTextField")
                                 ? QStringLiteral("<busca>")
                             : text.isEmpty() ? focused->objectName()
                                              : text;
        if (!reached.isEmpty() && name == reached.first()) break;  // round again
        reached << name;
        QTest::keyClick(&sheet.window, Qt::Key_Tab);
        QTest::qWait(20);
    }

    QStringList expected{sheet.model->selectAllTitle(), QStringLiteral("<busca>"),
                         QStringLiteral("Selecionar Você escolhe")};
    QStringList names;
    for (const std::string& file : files) names << QString::fromStdString(fs::path(file).filename().string());
    names.sort();
    for (const QString& name : names)
        expected << QStringLiteral("Selecionar ") + name << QStringLiteral("Ver detalhes");
    expected << QStringLiteral("Apagar agora · libera o espaço")
             << QStringLiteral("Mover para a Lixeira · dá para desfazer") << QStringLiteral("Cancelar")
             << sheet.model->moveTitle();
    EXPECT_EQ(reached, expected);
}

// A removal that needs the hold is confirmed by the hold alone: Return or
// Enter, with the focus on no control or tapped on the hold button, removes
// nothing and leaves the review open with every tick in place.
TEST_F(ReviewSheetKeys, ReturnNeverConfirmsARemovalThatNeedsTheHold) {
    struct Case {
        const char* focus;  // "holdButton", or empty: no control
        Key key;
    };
    const Case cases[] = {
        {"", Key::returnKey},
        {"", Key::keypadEnter},
        {"holdButton", Key::returnKey},
        {"holdButton", Key::keypadEnter},
    };
    auto scanner = makeService();
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "focus on \"" << c.focus << "\", key " << static_cast<int>(c.key));
        const std::vector<std::string> files = prepareReview(*scanner, "Hold" + std::to_string(++number));
        SheetWindow sheet(scanner.get());
        ASSERT_TRUE(sheet.model) << sheet.error.toStdString();
        ASSERT_TRUE(sheet.open());
        ReviewSheetModel& model = *sheet.model;
        sheet.tickAllForTrash();
        model.setPermanent(true);
        ASSERT_TRUE(model.usesHoldButton());
        ASSERT_TRUE(model.confirmEnabled());
        ASSERT_TRUE(tidvane::test::waitFor([&] { return itemNamed(sheet.window, "holdButton"); }, 5000));
        QQuickItem* control = *c.focus ? itemNamed(sheet.window, c.focus) : sheet.content();
        ASSERT_TRUE(control);
        control->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasActiveFocus());

        press(sheet.window, c.key);
        QTest::qWait(1500);  // longer than the hold

        EXPECT_FALSE(model.hasOutcome()) << "a key confirmed a removal that needs the hold";
        EXPECT_FALSE(scanner->isCleaningJunk());
        for (const std::string& file : files) EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(model.selection().size(), files.size());
        EXPECT_TRUE(sheet.sheet->property("opened").toBool());
        scanner->setCleanupRequest(std::nullopt);
    }
}

// A screen reader's Toggle and Press change the review exactly as a click
// does: the row's box, the group's box and the destination write the sheet's
// selection and mode, and the tree reports what the model holds (the group's
// partial choice as mixed, the destination as a selected choice, a row's
// details as expanded while open). Each action is compared with the click it
// stands for.
TEST_F(ReviewSheetKeys, AccessibleActionsChangeTheReviewAsAClickDoes) {
    auto scanner = makeService();
    const std::vector<std::string> files = prepareReview(*scanner, "Accessible");
    const QString b = QString::fromStdString(files[1]);
    SheetWindow sheet(scanner.get());
    ASSERT_TRUE(sheet.model) << sheet.error.toStdString();
    ASSERT_TRUE(sheet.open());
    ReviewSheetModel& model = *sheet.model;
    sheet.tickAllForTrash();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return buttonTitled(sheet.window, "Selecionar b.mkv"); }, 5000));
    const test::AccessibilityOn accessibility;
    QQuickItem* boxOfB = buttonTitled(sheet.window, "Selecionar b.mkv");
    QQuickItem* groupBox = buttonTitled(sheet.window, "Selecionar Você escolhe");
    ASSERT_TRUE(boxOfB && groupBox);
    const QString allTitle = model.moveTitle();

    // The click, for comparison: what the sheet says with b unticked.
    sheet.window.requestActivate();
    QTest::mouseClick(&sheet.window, Qt::LeftButton, {}, centerOf(boxOfB));
    ASSERT_FALSE(model.isSelected(b));
    const QString withoutB = model.moveTitle();
    ASSERT_NE(withoutB, allTitle);
    QTest::mouseClick(&sheet.window, Qt::LeftButton, {}, centerOf(boxOfB));
    ASSERT_TRUE(model.isSelected(b));

    for (const QString& action :
         {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        SCOPED_TRACE(action.toStdString());
        EXPECT_TRUE(test::accessibleState(boxOfB).checked);
        ASSERT_TRUE(test::doAccessibleAction(boxOfB, action));
        EXPECT_FALSE(model.isSelected(b)) << "the tick changed, the selection did not";
        EXPECT_EQ(model.selection().size(), 2u);
        EXPECT_EQ(model.moveTitle(), withoutB);
        EXPECT_FALSE(boxOfB->property("checked").toBool());
        EXPECT_FALSE(test::accessibleState(boxOfB).checked);
        // The group is chosen in part.
        EXPECT_TRUE(test::accessibleState(groupBox).checkStateMixed);
        EXPECT_FALSE(test::accessibleState(groupBox).checked);

        // The group's box chooses the group whole, then nothing.
        ASSERT_TRUE(test::doAccessibleAction(groupBox, action));
        EXPECT_EQ(model.selection().size(), 3u);
        EXPECT_EQ(model.moveTitle(), allTitle);
        EXPECT_TRUE(test::accessibleState(groupBox).checked);
        EXPECT_FALSE(test::accessibleState(groupBox).checkStateMixed);
        EXPECT_TRUE(boxOfB->property("checked").toBool()) << "the row's box stopped following the model";
        ASSERT_TRUE(test::doAccessibleAction(groupBox, action));
        EXPECT_TRUE(model.selection().empty());
        EXPECT_FALSE(test::accessibleState(groupBox).checked);
        EXPECT_FALSE(test::accessibleState(groupBox).checkStateMixed);
        EXPECT_FALSE(test::accessibleState(boxOfB).checked);
        ASSERT_TRUE(test::doAccessibleAction(groupBox, action));
        ASSERT_EQ(model.selection().size(), 3u);
    }

    // The destination: a choice whose selected segment is the model's mode.
    QQuickItem* permanent = buttonTitled(sheet.window, "Apagar agora · libera o espaço");
    QQuickItem* trash = buttonTitled(sheet.window, "Mover para a Lixeira · dá para desfazer");
    ASSERT_TRUE(permanent && trash);
    EXPECT_TRUE(test::accessibleState(trash).selected);
    EXPECT_FALSE(test::accessibleState(permanent).selected);
    ASSERT_TRUE(test::doAccessibleAction(permanent, QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(model.permanent());
    EXPECT_TRUE(model.usesHoldButton());
    EXPECT_TRUE(test::accessibleState(permanent).selected);
    EXPECT_FALSE(test::accessibleState(trash).selected);
    ASSERT_TRUE(test::doAccessibleAction(trash, QAccessibleActionInterface::pressAction()));
    EXPECT_FALSE(model.permanent());
    EXPECT_TRUE(test::accessibleState(trash).selected);

    // A row's details open and close, and the tree says which.
    QQuickItem* details = buttonTitled(sheet.window, "Ver detalhes");
    ASSERT_TRUE(details);
    EXPECT_TRUE(test::accessibleState(details).expandable);
    EXPECT_FALSE(test::accessibleState(details).expanded);
    ASSERT_TRUE(test::doAccessibleAction(details, QAccessibleActionInterface::pressAction()));
    ASSERT_TRUE(tidvane::test::waitFor([&] { return buttonTitled(sheet.window, "Ocultar detalhes"); }, 2000));
    EXPECT_TRUE(test::accessibleState(buttonTitled(sheet.window, "Ocultar detalhes")).expanded)
        << "the open row is not told";

    // The sheet itself, announced as it opens, says what is reviewed.
    auto* content = sheet.sheet->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content && content->parentItem());
    EXPECT_EQ(test::accessibleName(content->parentItem()), QStringLiteral("Revisão: ") + model.title());

    // Nothing was removed on the way.
    EXPECT_FALSE(model.hasOutcome());
    for (const std::string& file : files) EXPECT_TRUE(fs::exists(file)) << file;
}

// The review opens with the focus on its first control, read with the
// sheet's name and the total; the arrows move from checkbox to checkbox with
// the ring a Tab shows, and each tick says the new total where the focus is.
TEST_F(ReviewSheetKeys, OpensOnTheTotalAndTheArrowsMoveFromRowToRow) {
    auto scanner = makeService();
    prepareReview(*scanner, "Arrows");
    ASSERT_TRUE(scanner->cleanupRequest());
    SheetWindow sheet(scanner.get());
    ASSERT_TRUE(sheet.model) << sheet.error.toStdString();
    ASSERT_TRUE(sheet.open());
    ReviewSheetModel& model = *sheet.model;
    sheet.tickAllForTrash();
    const QString total = model.totalText() + QStringLiteral(", 3 itens selecionados");

    QQuickItem* selectAll = itemNamed(sheet.window, "selectAllButton");
    ASSERT_TRUE(selectAll);
    ASSERT_TRUE(tidvane::test::waitFor([&] { return selectAll->hasActiveFocus(); }, 2000))
        << "the review opened with the focus elsewhere";
    EXPECT_EQ(test::accessibleName(selectAll).toStdString(), "Desmarcar tudo");
    EXPECT_EQ(test::accessibleOf(selectAll)->text(QAccessible::Description), total);
    QAccessibleInterface* frame = test::accessibleOf(sheet.content()->parentItem());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->text(QAccessible::Name).toStdString(), "Revisão: Arquivos selecionados");
    EXPECT_EQ(frame->text(QAccessible::Description), total);

    QQuickItem* a = buttonTitled(sheet.window, QStringLiteral("Selecionar a.mkv"));
    ASSERT_TRUE(a);
    a->forceActiveFocus(Qt::TabFocusReason);
    const auto focusedTitle = [&] {
        QQuickItem* focused = sheet.window.activeFocusItem();
        return focused ? focused->property("text").toString().toStdString() : std::string("(nothing)");
    };
    const auto ringShown = [&] {
        QQuickItem* focused = sheet.window.activeFocusItem();
        auto* ring = focused ? focused->findChild<QQuickItem*>(QStringLiteral("focusRing")) : nullptr;
        return ring && ring->isVisible();
    };
    QTest::keyClick(&sheet.window, Qt::Key_Down);
    EXPECT_EQ(focusedTitle(), "Selecionar b.mkv");
    EXPECT_TRUE(ringShown()) << "the arrow left no focus ring";
    QTest::keyClick(&sheet.window, Qt::Key_Down);
    EXPECT_EQ(focusedTitle(), "Selecionar c.mkv");
    QTest::keyClick(&sheet.window, Qt::Key_Down);
    EXPECT_EQ(focusedTitle(), "Selecionar c.mkv") << "Down past the last row moved the focus";
    QTest::keyClick(&sheet.window, Qt::Key_Up);
    EXPECT_EQ(focusedTitle(), "Selecionar b.mkv");
    EXPECT_TRUE(ringShown());

    QTest::keyClick(&sheet.window, Qt::Key_Space);
    ASSERT_EQ(model.selection().size(), 2u);
    QQuickItem* b = sheet.window.activeFocusItem();
    EXPECT_EQ(test::accessibleOf(b)->text(QAccessible::Description),
              model.totalText() + QStringLiteral(", 2 itens selecionados"))
        << "the untick did not say the new total where the focus is";
    EXPECT_NE(model.totalText() + QStringLiteral(", 2 itens selecionados"), total);

    // A group's box keeps the focus through its tick and says the total,
    // with the group's figure, as one change of its description: its name
    // stays put, since a reader speaks each change of the focused box as it
    // comes, each cutting the one before.
    QQuickItem* group = buttonTitled(sheet.window, QStringLiteral("Selecionar Você escolhe"));
    ASSERT_TRUE(group);
    group->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_EQ(test::accessibleName(group).toStdString(), "Selecionar Você escolhe");
    const QString totalBefore = model.spokenTotal();
    test::AccessibleEvents reader;
    QTest::keyClick(&sheet.window, Qt::Key_Space);
    QTest::qWait(50);
    QQuickItem* focused = sheet.window.activeFocusItem();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused, group) << "the group's tick lost the focus";
    ASSERT_EQ(model.selection().size(), 3u);
    const QString told = QStringLiteral("3 de 3 · ") + model.totalText() + QStringLiteral(", ") +
                         model.totalText() + QStringLiteral(", 3 itens selecionados");
    EXPECT_NE(model.spokenTotal(), totalBefore);
    EXPECT_EQ(test::accessibleOf(group)->text(QAccessible::Description), told);
    const auto described = reader.of(group, QAccessible::DescriptionChanged);
    ASSERT_FALSE(described.empty()) << "the group's tick told the reader no new total";
    EXPECT_EQ(described.back().description, told);
    EXPECT_EQ(described.back().name.toStdString(), "Selecionar Você escolhe");
    EXPECT_TRUE(reader.of(group, QAccessible::NameChanged).empty()) << "the group's tick renamed its box";
}

// The outcome takes the focus on Concluir, read with the headline.
TEST_F(ReviewSheetKeys, TheOutcomeIsReadWhereTheFocusRests) {
    auto scanner = makeService();
    prepareReview(*scanner, "Outcome");
    ASSERT_TRUE(scanner->cleanupRequest());
    SheetWindow sheet(scanner.get());
    ASSERT_TRUE(sheet.model) << sheet.error.toStdString();
    ASSERT_TRUE(sheet.open());
    ReviewSheetModel& model = *sheet.model;
    sheet.tickAllForTrash();
    model.perform();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return model.hasOutcome(); }, 10000));
    QQuickItem* done = itemNamed(sheet.window, "doneButton");
    ASSERT_TRUE(done);
    ASSERT_TRUE(tidvane::test::waitFor([&] { return done->hasActiveFocus(); }, 2000))
        << "the outcome showed with the focus elsewhere";
    const QString description = test::accessibleOf(done)->text(QAccessible::Description);
    EXPECT_TRUE(description.startsWith(QStringLiteral("3 itens movidos para a Lixeira")))
        << description.toStdString();
    ASSERT_TRUE(tidvane::test::waitFor(
        [&] { return !scanner->isScanningJunk() && !scanner->isScanningTrash(); }, 20000));
}

}  // namespace
}  // namespace tidvane::ui
