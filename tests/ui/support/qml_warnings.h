#pragma once

// Collects the warnings QML reports while it lives (a binding that failed, a
// required property left unset, a type error), so that a test can insist on
// none. Other messages pass on to the handler that was there before.
// Main thread only; one at a time.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tidvane::test {

class QmlWarnings {
public:
    // With `engineMessages`, also the QML engine's warning, given without a
    // place in a QML file, that a component was made in a context already
    // destroyed: a delegate or binding that outlived its object.
    explicit QmlWarnings(bool engineMessages = false) {
        engineWanted() = engineMessages;
        collected() = {};
        previous() = qInstallMessageHandler(&QmlWarnings::handle);
    }
    ~QmlWarnings() { qInstallMessageHandler(previous()); }
    QmlWarnings(const QmlWarnings&) = delete;
    QmlWarnings& operator=(const QmlWarnings&) = delete;

    QStringList all() const { return collected(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        const QString file = QString::fromUtf8(context.file ? context.file : "");
        const bool deadContext =
            engineWanted() && message.startsWith(QStringLiteral("QQmlComponent: Cannot create"));
        const bool fromQml =
            file.endsWith(QStringLiteral(".qml")) || message.contains(QStringLiteral(".qml:")) || deadContext;
        if (type != QtDebugMsg && type != QtInfoMsg && fromQml) {
            collected() << message;
            return;
        }
        if (previous()) previous()(type, context, message);
    }
    static QStringList& collected() {
        static QStringList messages;
        return messages;
    }
    static bool& engineWanted() {
        static bool wanted = false;
        return wanted;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

}  // namespace tidvane::test
