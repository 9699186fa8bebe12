#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tidvane::ui {

// QML access to the symbol table: `Symbols.glyph("trash.fill")`.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    using QObject::QObject;
    QString fontFamily() const;
    // The glyph of a symbol, or an empty text for an unknown name.
    Q_INVOKABLE QString glyph(const QString& symbol) const;
};

}  // namespace tidvane::ui
