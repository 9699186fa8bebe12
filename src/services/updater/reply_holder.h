#pragma once

#include <QNetworkReply>
#include <QPointer>

namespace tidvane {

// The network reply of one coroutine operation: disconnected and deleted
// (later) when the operation leaves its scope, unless its manager deleted it
// first. Handlers connected with references to the coroutine's locals are
// thereby never called after those locals are gone.
class ReplyHolder {
public:
    explicit ReplyHolder(QNetworkReply* reply) : reply_(reply) {}
    ~ReplyHolder() {
        if (reply_) {
            reply_->disconnect();
            reply_->deleteLater();
        }
    }
    ReplyHolder(const ReplyHolder&) = delete;
    ReplyHolder& operator=(const ReplyHolder&) = delete;

    // Aborts the reply from the event loop rather than from inside one of its
    // own signals: abort() finishes the reply at once, which would resume the
    // awaiting coroutine, and end it, while the handler is still running.
    void abortSoon() const {
        if (!reply_) return;
        QMetaObject::invokeMethod(
            reply_.data(),
            [reply = reply_] {
                if (reply && !reply->isFinished()) reply->abort();
            },
            Qt::QueuedConnection);
    }

    QNetworkReply* get() const { return reply_.data(); }
    QNetworkReply* operator->() const { return reply_.data(); }
    explicit operator bool() const { return !reply_.isNull(); }

private:
    QPointer<QNetworkReply> reply_;
};

}  // namespace tidvane
