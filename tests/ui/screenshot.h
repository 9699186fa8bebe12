#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QObject;

namespace tidvane::test {

// Renders a QML item (a QML text whose root is an Item, or a Window) offscreen
// with the software backend, saves it as <screenshot dir>/<name>.png for people
// to look at, and returns the image (null when loading failed; `error` says why).
// `prepare`, when given, runs on the created root once it is shown and before
// the frame settles: it may drive the screen into the state to capture.
// `ready`, when given, is waited for (up to 10 seconds) once the item is
// shown: a screen that starts a scan when shown is taken after it ended.
using PrepareScreen = std::function<void(QObject* root)>;
using ScreenReady = std::function<bool()>;
QImage renderQml(const QString& name, const QByteArray& qml, QSize size, QString* error,
                 const PrepareScreen& prepare = {});
QImage renderQml(const QString& name, const QByteArray& qml, QSize size, QString* error, const ScreenReady& ready);

// A screen state in both palettes: renders `qml` with Theme.dark false, then
// true (each in a fresh engine), saving <name>-light.png and <name>-dark.png.
// An image is null when loading failed; `error` says why.
struct PaletteImages {
    QImage light;
    QImage dark;
};
PaletteImages renderQmlInBothPalettes(const QString& name, const QByteArray& qml, QSize size, QString* error,
                                      const PrepareScreen& prepare = {});
PaletteImages renderQmlInBothPalettes(const QString& name, const QByteArray& qml, QSize size, QString* error,
                                      const ScreenReady& ready);

// True when the image holds more than one colour: something was drawn.
bool hasContent(const QImage& image);

}  // namespace tidvane::test
