#include "ui/components/hold_to_confirm_controller.h"

#include <QAccessible>
#include <QKeyEvent>

#include <cmath>

namespace tidvane::ui {

HoldToConfirmController::HoldToConfirmController(QObject* parent)
    : HoldToConfirmController(std::make_unique<QtHoldTickSource>(), parent) {}

HoldToConfirmController::HoldToConfirmController(std::unique_ptr<HoldTickSource> ticks, QObject* parent)
    : QObject(parent), ticks_(std::move(ticks)) {}

HoldToConfirmController::~HoldToConfirmController() {
    stopTimer();
    stopReleaseTimer();
}

void HoldToConfirmController::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    emit titleChanged();
    if (!isPressing_) emit captionChanged();
    if (subject_.isEmpty()) emit confirmationMessageChanged();
}

void HoldToConfirmController::setSubject(const QString& subject) {
    if (subject == subject_) return;
    subject_ = subject;
    emit confirmationMessageChanged();
}

void HoldToConfirmController::setHoldDuration(double seconds) {
    if (seconds == holdDuration_) return;
    holdDuration_ = seconds;
    emit holdDurationChanged();
}

void HoldToConfirmController::setIsDisabled(bool disabled) {
    if (disabled == isDisabled_) return;
    isDisabled_ = disabled;
    emit isDisabledChanged();
    if (disabled) {
        cancelHold();
        setShowingAlert(false);
    }
}

QString HoldToConfirmController::caption() const {
    if (!isPressing_) return title_;
    // Cut, not rounded: the caption never reads 100 % before the hold completes.
    const int percent = static_cast<int>(std::trunc(progress_ * 100));
    return QStringLiteral("Segure para confirmar (%1%)...").arg(percent);
}

int HoldToConfirmController::spokenProgress() const {
    if (!isPressing_) return 0;
    return static_cast<int>(std::trunc(progress_ * 10)) * 10;
}

QString HoldToConfirmController::confirmationMessage() const {
    return (subject_.isEmpty() ? title_ : subject_) + QStringLiteral(". Esta ação não pode ser desfeita.");
}

void HoldToConfirmController::pointerChanged() {
    if (isDisabled_ || isPressing_) return;
    startHold();
}

void HoldToConfirmController::pointerReleased() {
    // Let go before the end: the button tells that it must be held.
    if (isPressing_) setNeedsHoldHint(true);
    cancelHold();
}

void HoldToConfirmController::watchKeys(QObject* item) {
    if (item) item->installEventFilter(this);
}

bool HoldToConfirmController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QObject::eventFilter(watched, event);
    // A screen reader's user meets the confirmation as its hint says: Return
    // opens the alert (Space still holds). A Return held down, or pressed
    // while a key hold runs, opens nothing.
    if (event->type() == QEvent::KeyPress && key->key() != Qt::Key_Space && QAccessible::isActive()) {
        if (!key->isAutoRepeat() && !keyDown_) accessibilityPress();
        key->accept();
        return true;
    }
    if (event->type() == QEvent::KeyRelease && key->key() != Qt::Key_Space && QAccessible::isActive() &&
        !(keyDown_ && key->key() == heldKey_)) {
        key->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress)
        keyPressed(key->key(), key->isAutoRepeat(), key->timestamp());
    else
        keyReleased(key->key(), key->isAutoRepeat(), key->timestamp());
    key->accept();
    return true;
}

void HoldToConfirmController::keyPressed(int key, bool autoRepeat, quint64 timestamp) {
    if (keyDown_) {
        // Another repeat of the key kept down, or another key meanwhile.
        if (!releaseTimer_) return;
        if (key == heldKey_ && (autoRepeat || timestamp == releaseTimestamp_)) {
            // The press of a repeat's pair: the key never went up.
            stopReleaseTimer();
            if (suspended_) {
                suspended_ = false;
                setPressing(true);
            }
            return;
        }
        // The key did go up: its hold ended, and this press is a new one.
        endKeyHold();
    }
    // A repeat of a key pressed before the focus came here starts nothing.
    if (autoRepeat) return;
    keyDown_ = true;
    heldKey_ = key;
    pointerChanged();
}

void HoldToConfirmController::keyReleased(int key, bool autoRepeat, quint64 timestamp) {
    if (!keyDown_ || autoRepeat || key != heldKey_ || releaseTimer_) return;
    releaseTimestamp_ = timestamp;
    if (isPressing_) {
        suspended_ = true;
        setPressing(false);
    }
    releaseTicks_ = 0;
    auto id = std::make_shared<HoldTickSource::TimerId>(0);
    *id = ticks_->start(kTickInterval, [this, id] {
        if (releaseTimer_ != *id) return;
        if (++releaseTicks_ >= kKeyReleaseTicks) endKeyHold();
    });
    releaseTimer_ = *id;
}

void HoldToConfirmController::keyFocusLost() {
    if (keyDown_) endKeyHold();
}

void HoldToConfirmController::endKeyHold() {
    stopReleaseTimer();
    keyDown_ = false;
    if (suspended_ || isPressing_) {
        // Let go before the end: the button tells that it must be held.
        setNeedsHoldHint(true);
        cancelHold();
    }
}

void HoldToConfirmController::stopReleaseTimer() {
    if (!releaseTimer_) return;
    ticks_->stop(*releaseTimer_);
    releaseTimer_.reset();
}

void HoldToConfirmController::accessibilityPress() {
    if (isDisabled_) return;
    setShowingAlert(true);
}

void HoldToConfirmController::confirmAlert() {
    setShowingAlert(false);
    if (!isDisabled_) emit confirmed();
}

void HoldToConfirmController::cancelAlert() { setShowingAlert(false); }

void HoldToConfirmController::disappear() {
    stopReleaseTimer();
    keyDown_ = false;
    cancelHold();
    setShowingAlert(false);
}

void HoldToConfirmController::startHold() {
    suspended_ = false;
    setNeedsHoldHint(false);
    setPressing(true);
    setProgress(0, false);
    stopTimer();
    // A duration that is not positive would never complete (or divide by
    // zero); such a hold completes on its first tick instead.
    const double step = holdDuration_ > 0 ? 0.03 / holdDuration_ : 1.0;
    const bool disabledAtStart = isDisabled_;
    auto id = std::make_shared<HoldTickSource::TimerId>(0);
    *id = ticks_->start(kTickInterval, [this, id, step, disabledAtStart] { tick(*id, step, disabledAtStart); });
    holdTimer_ = *id;
}

void HoldToConfirmController::tick(HoldTickSource::TimerId timer, double step, bool disabledAtStart) {
    // A tick of a timer already replaced or invalidated belongs to an earlier
    // hold; it must not advance the current one.
    if (holdTimer_ != timer) return;
    // A key was let go, or its repeat's press is late: wait, never complete,
    // until the release counts or the press continues the hold.
    if (suspended_) return;
    if (!isPressing_ || disabledAtStart) {
        stopTimer();
        return;
    }
    const double next = progress_ + step;
    if (next < 1) {
        setProgress(next, false);
        return;
    }
    stopTimer();
    setPressing(false);
    setProgress(0, false);
    // The completion has no haptic feedback on Linux.
    emit confirmed();
}

void HoldToConfirmController::cancelHold() {
    suspended_ = false;
    stopTimer();
    setPressing(false);
    setProgress(0, true);
}

void HoldToConfirmController::stopTimer() {
    if (!holdTimer_) return;
    ticks_->stop(*holdTimer_);
    holdTimer_.reset();
}

void HoldToConfirmController::setPressing(bool pressing) {
    if (pressing == isPressing_) return;
    const int spokenBefore = spokenProgress();
    isPressing_ = pressing;
    emit isPressingChanged();
    emit captionChanged();
    if (spokenProgress() != spokenBefore) emit spokenProgressChanged();
}

void HoldToConfirmController::setProgress(double progress, bool slidingBack) {
    // The animation is chosen before the value moves, so the bar picks the right one.
    if (slidingBack != isSlidingBack_) {
        isSlidingBack_ = slidingBack;
        emit isSlidingBackChanged();
    }
    if (progress == progress_) return;
    const int spokenBefore = spokenProgress();
    progress_ = progress;
    emit progressChanged();
    if (isPressing_) emit captionChanged();
    if (spokenProgress() != spokenBefore) emit spokenProgressChanged();
}

void HoldToConfirmController::setShowingAlert(bool showing) {
    if (showing == showingAlert_) return;
    showingAlert_ = showing;
    emit showingAccessibleConfirmationChanged();
}

void HoldToConfirmController::setNeedsHoldHint(bool needed) {
    if (needed == needsHoldHint_) return;
    needsHoldHint_ = needed;
    emit needsHoldHintChanged();
}

}  // namespace tidvane::ui
