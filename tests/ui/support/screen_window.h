#pragma once

// A screen's QML made in an offscreen window, for tests that look at its
// items and press its buttons the way a user would. The item tree is searched
// by objectName, delegates of lists included.

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "services/scanner/disk_scanner_service.h"
#include "support/wait_for.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/workspace.h"

namespace tidvane::test {

// Hands the app's scanner and workspace to the screens made while it lives.
class ScreenServices {
public:
    ScreenServices(DiskScannerService* scanner, ui::Workspace* workspace) {
        ui::setAppServices({.scanner = scanner, .monitor = {}, .guardian = {}, .updater = {}});
        ui::Workspace::setInstance(workspace);
    }
    ~ScreenServices() {
        ui::setAppServices({});
        ui::Workspace::setInstance(nullptr);
    }
    ScreenServices(const ScreenServices&) = delete;
    ScreenServices& operator=(const ScreenServices&) = delete;
};

class ScreenWindow {
public:
    // `qml` is a QML text whose root is an Item of the Tidvane module.
    explicit ScreenWindow(const QByteArray& qml, QSize size = QSize(960, 700)) {
        engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine_);
        component.setData(qml, QUrl(QStringLiteral("qrc:/screen_window_test.qml")));
        root_.reset(component.create());
        item_ = qobject_cast<QQuickItem*>(root_.get());
        if (!item_) {
            error = component.errorString();
            return;
        }
        window_ = std::make_unique<QQuickWindow>();
        item_->setParentItem(window_->contentItem());
        item_->setSize(size);
        window_->resize(size);
        window_->show();
        settle();
    }

    QQuickItem* root() const { return item_; }
    QQuickWindow* window() const { return window_.get(); }

    QList<QQuickItem*> findAll(const QString& objectName) const {
        QList<QQuickItem*> found;
        if (item_) collect(item_, objectName, found);
        return found;
    }
    QQuickItem* find(const QString& objectName) const {
        const auto all = findAll(objectName);
        return all.isEmpty() ? nullptr : all.first();
    }
    // Shown means visible up the whole chain of parents.
    static bool shown(const QQuickItem* item) { return item && item->isVisible(); }
    // In sight: inside every clipping item around it (a list, a scrolled
    // pane), not scrolled out of view behind its edge.
    static bool inSight(const QQuickItem* item) {
        const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
            if (!up->clip()) continue;
            const QRectF frame = up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
            if (!frame.adjusted(-1, -1, 1, 1).contains(place)) return false;
        }
        return true;
    }
    // A left click in the middle of `item`, as the pointer makes it.
    void click(QQuickItem* item) const {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window_.get(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }

    // Lets bindings, delegates and queued work run.
    static void settle(int milliseconds = 50) { runEvents(milliseconds); }

    QString error;

private:
    static void collect(QQuickItem* item, const QString& objectName, QList<QQuickItem*>& found) {
        if (item->objectName() == objectName) found << item;
        for (QQuickItem* child : item->childItems()) collect(child, objectName, found);
    }

    QQmlEngine engine_;
    std::unique_ptr<QObject> root_;
    QQuickItem* item_ = nullptr;
    std::unique_ptr<QQuickWindow> window_;
};

}  // namespace tidvane::test
