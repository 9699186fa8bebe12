#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "ui/components/hold_tick_source.h"

namespace tidvane::ui {

// The rules of the hold-to-confirm button: a press held for `holdDuration`
// seconds, in steps of 0.03 s, confirms once; letting go earlier cancels.
// Assistive technologies confirm through an alert instead. The QML button
// forwards the pointer and its own state changes here and binds the results.
//
// Main thread only. `confirmed` is emitted once per completed hold and once
// per confirmation in the alert, never while `isDisabled`.
class HoldToConfirmController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(double holdDuration READ holdDuration WRITE setHoldDuration NOTIFY holdDurationChanged)
    Q_PROPERTY(bool isDisabled READ isDisabled WRITE setIsDisabled NOTIFY isDisabledChanged)
    Q_PROPERTY(bool isPressing READ isPressing NOTIFY isPressingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // True while the last change of `progress` was a cancellation, which the
    // bar shows as a slower slide back to empty.
    Q_PROPERTY(bool isSlidingBack READ isSlidingBack NOTIFY isSlidingBackChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY captionChanged)
    // The hold's progress as a screen reader reports it, the button's value
    // from 0 to 100: while held, the percentage in whole tens (40 from 40 %
    // to 49 %), so a listener hears the hold advance without a word per
    // tick; 0 otherwise. The button's name stays its title throughout.
    Q_PROPERTY(int spokenProgress READ spokenProgress NOTIFY spokenProgressChanged)
    // True after a hold was let go before it completed, until the next one
    // starts: the button then tells that it must be held.
    Q_PROPERTY(bool needsHoldHint READ needsHoldHint NOTIFY needsHoldHintChanged)
    Q_PROPERTY(QString holdHint READ holdHint CONSTANT)
    Q_PROPERTY(bool showingAccessibleConfirmation READ showingAccessibleConfirmation NOTIFY
                   showingAccessibleConfirmationChanged)
    // What a confirmation removes ("Os 4 itens da Lixeira (13,8 MB) serão
    // apagados"), for the alert of assistive technologies: a title such as
    // "Segure para Esvaziar (13,8 MB)" tells a listener to hold, and names
    // nothing. Without one, the alert reads the title.
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY confirmationMessageChanged)
    Q_PROPERTY(QString confirmationMessage READ confirmationMessage NOTIFY confirmationMessageChanged)

public:
    // Each tick adds 0.03 s ÷ holdDuration to `progress`.
    static constexpr std::chrono::milliseconds kTickInterval{30};
    // A held key that the window system repeats arrives as release-and-press
    // pairs sharing one timestamp, not always marked as repeats (X marks them
    // only when the press is already queued behind the release). A release
    // counts once no press of its pair followed it for this many ticks;
    // meanwhile the hold waits, neither advancing nor completing.
    static constexpr int kKeyReleaseTicks = 5;

    // Ticks from real time (QML creates it this way).
    explicit HoldToConfirmController(QObject* parent = nullptr);
    HoldToConfirmController(std::unique_ptr<HoldTickSource> ticks, QObject* parent = nullptr);
    ~HoldToConfirmController() override;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString subject() const { return subject_; }
    void setSubject(const QString& subject);
    double holdDuration() const { return holdDuration_; }
    void setHoldDuration(double seconds);
    bool isDisabled() const { return isDisabled_; }
    // Becoming disabled cancels a hold and closes the alert.
    void setIsDisabled(bool disabled);

    bool isPressing() const { return isPressing_; }
    double progress() const { return progress_; }
    bool isSlidingBack() const { return isSlidingBack_; }
    QString caption() const;
    int spokenProgress() const;
    bool needsHoldHint() const { return needsHoldHint_; }
    static QString holdHint() { return QStringLiteral("Mantenha pressionado até completar para confirmar"); }
    bool showingAccessibleConfirmation() const { return showingAlert_; }
    QString confirmationMessage() const;

    // The pointer went down, or moved while still down: starts a hold unless
    // one runs or the button is disabled. A completed hold leaves the pointer
    // down without a hold, so the next movement starts a new one from 0 %.
    Q_INVOKABLE void pointerChanged();
    // The pointer went up (wherever it is) or the press was taken away.
    Q_INVOKABLE void pointerReleased();
    // Hands the hold keys (Space, Return, Enter) that reach `item` to
    // keyPressed and keyReleased, with their timestamps, and takes them.
    // While an assistive technology listens, Return and Enter open the alert
    // instead (its default action, which no key would reach otherwise).
    Q_INVOKABLE void watchKeys(QObject* item);
    // A hold key went down or up with the focus on the button, as its event
    // says. A key kept down is one hold, however its repeats arrive: the first
    // press starts it, a repeat (marked, or a press with its release's
    // timestamp) never starts another, and a release ends it only when no
    // press of its pair follows; the hold waits meanwhile.
    void keyPressed(int key, bool autoRepeat, quint64 timestamp);
    void keyReleased(int key, bool autoRepeat, quint64 timestamp);
    // The focus left the button: a key hold ends at once.
    Q_INVOKABLE void keyFocusLost();

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The accessibility default action: opens the alert unless disabled.
    Q_INVOKABLE void accessibilityPress();
    Q_INVOKABLE void confirmAlert();
    Q_INVOKABLE void cancelAlert();
    // The button left the screen: cancels a hold and closes the alert.
    Q_INVOKABLE void disappear();

signals:
    void titleChanged();
    void holdDurationChanged();
    void isDisabledChanged();
    void isPressingChanged();
    void progressChanged();
    void isSlidingBackChanged();
    void captionChanged();
    void spokenProgressChanged();
    void needsHoldHintChanged();
    void showingAccessibleConfirmationChanged();
    void confirmationMessageChanged();
    void confirmed();

private:
    void startHold();
    void cancelHold();
    void tick(HoldTickSource::TimerId timer, double step, bool disabledAtStart);
    void stopTimer();
    void setPressing(bool pressing);
    void setProgress(double progress, bool slidingBack);
    void setShowingAlert(bool showing);
    void setNeedsHoldHint(bool needed);
    void endKeyHold();
    void stopReleaseTimer();

    std::unique_ptr<HoldTickSource> ticks_;
    QString title_;
    QString subject_;
    double holdDuration_ = 1.0;
    bool isDisabled_ = false;
    bool isPressing_ = false;
    double progress_ = 0;
    bool isSlidingBack_ = false;
    bool showingAlert_ = false;
    std::optional<HoldTickSource::TimerId> holdTimer_;
    bool needsHoldHint_ = false;
    // A hold key is down; a release of it waits `releaseTicks_` ticks of
    // `releaseTimer_` for the press of a repeat.
    bool keyDown_ = false;
    int heldKey_ = 0;
    quint64 releaseTimestamp_ = 0;
    std::optional<HoldTickSource::TimerId> releaseTimer_;
    int releaseTicks_ = 0;
    // The hold waits for the press of a release's pair: not shown as held,
    // its progress kept.
    bool suspended_ = false;
};

}  // namespace tidvane::ui
