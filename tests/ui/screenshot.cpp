/*
 * Turns a QML text into a saved PNG and a returned image. The public overloads all end in one
 * render function, which makes an engine, sets the palette, creates the root, shows it in a
 * window, lets the caller prepare it or wait for it, and then grabs the frame. That order matters:
 * the palette must precede the root, and the last wait must follow any change to the screen.
 * Two-palette requests run it twice, so no engine state passes from the light image to the dark
 * one.
 */
#include "screenshot.h"
#include "support/slowness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <memory>
#include <optional>

namespace tidvane::test {
namespace {

// The wait is a fixed 100 ms with events running, not a test that drawing has ended. Longer work
// needs a `ready` condition.
void settle() {
    // Lets bindings, images and the first frame finish.
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sets the engine's Theme singleton before the screen is made, so the first
// frame is already in the asked palette.
bool setPalette(QQmlEngine& engine, bool dark, QString* error) {
    // The object made here exists only to run its onCompleted handler. The engine owns the
    // singleton, so the value outlasts the object, which is destroyed on return.
    QQmlComponent setter(&engine);
    setter.setData(QByteArrayLiteral("import QtQml\nimport Tidvane\nQtObject { Component.onCompleted: Theme.dark = ") +
                       (dark ? "true" : "false") + " }",
                   QUrl(QStringLiteral("qrc:/screenshot/palette.qml")));
    std::unique_ptr<QObject> object(setter.create());
    if (!object && error) *error = setter.errorString();
    return object != nullptr;
}

QImage render(const QString& name, const QByteArray& qml, QSize size, std::optional<bool> dark, QString* error,
              const PrepareScreen& prepare, const ScreenReady& ready) {
    // Declared first so that it is destroyed last, after the component and the objects created
    // from it.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // An empty `dark` leaves the theme at its own default.
    if (dark && !setPalette(engine, *dark, error)) return {};
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/screenshot/%1.qml").arg(name)));
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        if (error) *error = component.errorString();
        return {};
    }

    std::unique_ptr<QQuickWindow> ownWindow;
    QQuickWindow* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        auto* item = qobject_cast<QQuickItem*>(root.get());
        if (!item) {
            if (error) *error = QStringLiteral("root is neither an Item nor a Window");
            return {};
        }
        ownWindow = std::make_unique<QQuickWindow>();
        // This sets the visual parent only. The item still belongs to `root`, so the window does
        // not delete it as well.
        item->setParentItem(ownWindow->contentItem());
        item->setSize(size);
        window = ownWindow.get();
    }
    window->resize(size);
    window->show();
    if (prepare) prepare(root.get());
    if (ready) {
        // Running out of time is not an error: the screen is captured in whatever state it has
        // reached.
        QDeadlineTimer deadline(10'000);
        while (!ready() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    settle();
    QImage image = window->grabWindow();
    QDir().mkpath(QStringLiteral(TIDVANE_SCREENSHOT_DIR));
    image.save(QStringLiteral(TIDVANE_SCREENSHOT_DIR "/%1.png").arg(name));
    return image;
}

}  // namespace

QImage renderQml(const QString& name, const QByteArray& qml, QSize size, QString* error,
                 const PrepareScreen& prepare) {
    return render(name, qml, size, std::nullopt, error, prepare, {});
}

QImage renderQml(const QString& name, const QByteArray& qml, QSize size, QString* error, const ScreenReady& ready) {
    return render(name, qml, size, std::nullopt, error, {}, ready);
}

namespace {

PaletteImages renderBoth(const QString& name, const QByteArray& qml, QSize size, QString* error,
                         const PrepareScreen& prepare, const ScreenReady& ready) {
    PaletteImages images;
    images.light = render(name + QStringLiteral("-light"), qml, size, false, error, prepare, ready);
    // Stopping here keeps the light failure's message in `error`; the dark image stays null.
    if (images.light.isNull()) return images;
    images.dark = render(name + QStringLiteral("-dark"), qml, size, true, error, prepare, ready);
    return images;
}

}  // namespace

PaletteImages renderQmlInBothPalettes(const QString& name, const QByteArray& qml, QSize size, QString* error,
                                      const PrepareScreen& prepare) {
    return renderBoth(name, qml, size, error, prepare, {});
}

PaletteImages renderQmlInBothPalettes(const QString& name, const QByteArray& qml, QSize size, QString* error,
                                      const ScreenReady& ready) {
    return renderBoth(name, qml, size, error, {}, ready);
}

bool hasContent(const QImage& image) {
    // Also guards the read of pixel (0, 0), which an empty image does not have.
    if (image.isNull() || image.width() == 0 || image.height() == 0) return false;
    // The top-left pixel is the reference, so an image filled with one colour counts as empty,
    // whatever the colour.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return true;
    return false;
}

}  // namespace tidvane::test
