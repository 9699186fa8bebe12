#include "ui/components/hold_to_confirm_controller.h"

#include <cmath>

namespace tidvane::ui {

HoldToConfirmController::HoldToConfirmController(QObject* parent)
    : HoldToConfirmController(std::make_unique<QtHoldTickSource>(), parent) {}

HoldToConfirmController::HoldToConfirmController(std::unique_ptr<HoldTickSource> ticks, QObject* parent)
    : QObject(parent), ticks_(std::move(ticks)) {}

HoldToConfirmController::~HoldToConfirmController() { stopTimer(); }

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

QString HoldToConfirmController::confirmationMessage() const {
    return (subject_.isEmpty() ? title_ : subject_) + QStringLiteral(". Esta ação não pode ser desfeita.");
}

void HoldToConfirmController::pointerChanged() {
    if (isDisabled_ || isPressing_) return;
    startHold();
}

void HoldToConfirmController::pointerReleased() { cancelHold(); }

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
    cancelHold();
    setShowingAlert(false);
}

void HoldToConfirmController::startHold() {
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
    isPressing_ = pressing;
    emit isPressingChanged();
    emit captionChanged();
}

void HoldToConfirmController::setProgress(double progress, bool slidingBack) {
    // The animation is chosen before the value moves, so the bar picks the right one.
    if (slidingBack != isSlidingBack_) {
        isSlidingBack_ = slidingBack;
        emit isSlidingBackChanged();
    }
    if (progress == progress_) return;
    progress_ = progress;
    emit progressChanged();
    if (isPressing_) emit captionChanged();
}

void HoldToConfirmController::setShowingAlert(bool showing) {
    if (showing == showingAlert_) return;
    showingAlert_ = showing;
    emit showingAccessibleConfirmationChanged();
}

}  // namespace tidvane::ui
