/*
 * Plays scripted pointer, key, accessibility and timer events against a HoldToConfirmController
 * and checks the state they leave. ManualTicks stands in for the clock: the controller starts and
 * stops timers on it, while the test decides when they fire and when the queued work runs. Tables
 * pair an event string with its expected outcome, and play turns each word into a controller call
 * or a step of the ticks. Table cases get a fresh controller, so nothing carries over between
 * them. Ownership of the ticks moves into the controller, so a test takes its reference before the
 * move and uses it only while the controller lives.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ui/components/hold_to_confirm_controller.h"

namespace tidvane::ui {
namespace {

// Ticks stepped by the test. A timer "fires" by queueing its work; the work
// runs later, as the main thread gets to it, so a release can come between.
class ManualTicks final : public HoldTickSource {
public:
    // Ids count up from 1 and are not reused, and a stopped timer stays in the map. A second hold
    // therefore gets an entry of its own, and work left over from the first still calls the first
    // hold's callback.
    TimerId start(std::chrono::milliseconds interval, std::function<void()> onTick) override {
        // The expected progress values rest on this interval: 30 ms is 0.03 of a one-second hold.
        EXPECT_EQ(interval.count(), 30);
        timers_[nextId_] = {std::move(onTick), true};
        return nextId_++;
    }
    // Holds back later firings only; work already queued still runs. An id that start never
    // returned makes at() throw, which fails the test.
    void stop(TimerId timer) override { timers_.at(timer).running = false; }

    // Queues a copy of the callback for each running timer, so the work outlives a stop that comes
    // before runQueued.
    void fire() {
        for (auto& [id, timer] : timers_)
            if (timer.running) queued_.push_back(timer.onTick);
    }
    // Takes the whole queue out before running it, so anything queued by a callback would wait for
    // the next call and could not upset this loop.
    void runQueued() {
        auto work = std::move(queued_);
        // A moved-from vector is valid but not guaranteed to be empty.
        queued_.clear();
        for (auto& run : work) run();
    }
    int running() const {
        int count = 0;
        // Stopped timers are still in the map, so its size would count past holds as well.
        for (const auto& [id, timer] : timers_) count += timer.running ? 1 : 0;
        return count;
    }

private:
    struct Timer {
        std::function<void()> onTick;
        bool running;
    };
    std::map<TimerId, Timer> timers_;
    std::vector<std::function<void()>> queued_;
    TimerId nextId_ = 1;
};

// One event sequence and the state expected after its last event; nothing is checked along the
// way.
struct HoldCase {
    const char* name;
    // Space-separated events; "tick*34" repeats one 34 times. "tick" is a
    // timer firing whose work runs at once; "fire" only queues the work,
    // "run" runs what was queued.
    const char* events;
    int confirmations;
    // Also decides how many timers must be running at the end: one if true, none if false.
    bool isPressing;
    // A fraction from 0 to 1, not a percentage.
    double progress;
    bool alertShown;
    // The whole caption: the plain title when idle, the text with the percentage during a hold.
    const char* caption;
};

// A tick adds 0.03, so 33 ticks give 0.99 and the 34th reaches the end. In "fire release press
// run" the queued work belongs to the first hold's timer; it runs when the second hold is already
// on, whose progress must stay 0. In "press tick*20 press move tick*14" the 20 and 14 ticks make
// 34 only if the calls between them leave the hold alone.
const HoldCase kHoldCases[] = {
    {"releasing early confirms nothing and empties the bar", "press tick*20 release tick*40", 0, false, 0, false,
     "Apagar 3 itens"},
    {"the 33rd tick of a one-second hold still holds", "press tick*33", 0, true, 0.99, false,
     "Segure para confirmar (99%)..."},
    {"the percentage is cut, not rounded", "press tick*11", 0, true, 0.33, false, "Segure para confirmar (33%)..."},
    {"the 34th tick confirms once and returns to idle", "press tick*34", 1, false, 0, false, "Apagar 3 itens"},
    {"ticks after completion confirm nothing more", "press tick*34 tick*40 release", 1, false, 0, false,
     "Apagar 3 itens"},
    {"a second press does not restart a running hold", "press tick*20 press move tick*14", 1, false, 0, false,
     "Apagar 3 itens"},
    {"moving while still down after completion starts a new hold from 0", "press tick*34 move tick*2", 1, true,
     0.06, false, "Segure para confirmar (6%)..."},
    {"a tick already on its way when released changes nothing", "press tick*5 fire release run", 0, false, 0, false,
     "Apagar 3 itens"},
    {"a late tick of the previous hold does not advance the next one", "press tick*5 fire release press run", 0, true,
     0, false, "Segure para confirmar (0%)..."},
    {"a press while disabled changes nothing", "disable press move tick*40 release", 0, false, 0, false,
     "Apagar 3 itens"},
    {"becoming disabled mid-hold cancels it and closes the alert", "press tick*20 a11y disable tick*40", 0, false, 0,
     false, "Apagar 3 itens"},
    {"enabling again does not resume a cancelled hold", "press tick*20 disable enable tick*40", 0, false, 0, false,
     "Apagar 3 itens"},
    {"disappearing mid-hold cancels it and closes the alert", "press tick*20 a11y disappear tick*40", 0, false, 0,
     false, "Apagar 3 itens"},
    {"the accessibility action opens the alert", "a11y", 0, false, 0, true, "Apagar 3 itens"},
    {"the alert's destructive button confirms once", "a11y confirm", 1, false, 0, false, "Apagar 3 itens"},
    {"the alert's cancel button only closes it", "a11y cancel", 0, false, 0, false, "Apagar 3 itens"},
    {"the accessibility action does nothing while disabled", "disable a11y", 0, false, 0, false, "Apagar 3 itens"},
    {"the alert's destructive button does nothing while disabled", "a11y disable confirm", 0, false, 0, false,
     "Apagar 3 itens"},
};

// Nothing is reset first, so successive calls continue on the same controller. An unknown word
// records a fatal failure but returns from play only; the calling test still goes on to its own
// checks.
void play(HoldToConfirmController& hold, ManualTicks& ticks, const std::string& events) {
    std::istringstream words(events);
    std::string word;
    while (words >> word) {
        int repeat = 1;
        // For "tick*34" the star is at index 4: repeat becomes 34 and the word is cut to "tick",
        // so the comparisons below match it.
        if (auto star = word.find('*'); star != std::string::npos) {
            repeat = std::stoi(word.substr(star + 1));
            word.resize(star);
        }
        for (int i = 0; i < repeat; ++i) {
            // Both words make the same call, so the controller must judge by its own state: start
            // a hold when idle, leave a running one as it is.
            if (word == "press" || word == "move") hold.pointerChanged();
            else if (word == "release") hold.pointerReleased();
            else if (word == "tick") { ticks.fire(); ticks.runQueued(); }
            else if (word == "fire") ticks.fire();
            else if (word == "run") ticks.runQueued();
            else if (word == "disable") hold.setIsDisabled(true);
            else if (word == "enable") hold.setIsDisabled(false);
            else if (word == "a11y") hold.accessibilityPress();
            else if (word == "confirm") hold.confirmAlert();
            else if (word == "cancel") hold.cancelAlert();
            else if (word == "disappear") hold.disappear();
            else if (word == "downR") hold.keyPressed(Qt::Key_Space, true, 0);
            else if (word == "upR") hold.keyReleased(Qt::Key_Space, true, 0);
            else if (word == "blur") hold.keyFocusLost();
            else if (auto colon = word.find(':'); colon != std::string::npos) {
                // A key event unmarked as a repeat, with its timestamp.
                const std::string name = word.substr(0, colon);
                // "down:1030" gives the name "down" and the timestamp 1030. The timestamp does not
                // advance the ticks; only "tick" and "run" do that.
                const auto timestamp = static_cast<quint64>(std::stoull(word.substr(colon + 1)));
                if (name == "down") hold.keyPressed(Qt::Key_Space, false, timestamp);
                else if (name == "up") hold.keyReleased(Qt::Key_Space, false, timestamp);
                else if (name == "enterdown") hold.keyPressed(Qt::Key_Return, false, timestamp);
                else FAIL() << "unknown event " << word;
            }
            else FAIL() << "unknown event " << word;
        }
    }
}

// The events of a case on a one-second hold titled as the review's.
void playOneSecondHold(HoldToConfirmController& hold, ManualTicks& ticks, const std::string& events) {
    hold.setTitle(QStringLiteral("Apagar 3 itens"));
    // In seconds. The 33rd tick stands at 990 ms, and the 34th passes the end at 1020 ms.
    hold.setHoldDuration(1.0);
    play(hold, ticks, events);
}

TEST(HoldToConfirmController, EventSequences) {
    for (const auto& c : kHoldCases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<ManualTicks>();
        ManualTicks& ticks = *owned;
        HoldToConfirmController hold(std::move(owned));
        // Attached before the first event, so that no confirmation goes uncounted.
        QSignalSpy confirmed(&hold, &HoldToConfirmController::confirmed);
        playOneSecondHold(hold, ticks, c.events);

        EXPECT_EQ(confirmed.count(), c.confirmations);
        EXPECT_EQ(hold.isPressing(), c.isPressing);
        // Values such as 0.33 have no exact binary form, so the comparison allows a tiny
        // difference.
        EXPECT_NEAR(hold.progress(), c.progress, 1e-9);
        EXPECT_EQ(hold.showingAccessibleConfirmation(), c.alertShown);
        EXPECT_EQ(hold.caption().toStdString(), c.caption);
        // A timer runs exactly while a hold does.
        EXPECT_EQ(ticks.running(), c.isPressing ? 1 : 0);
    }
}

// One controller meets both endings in turn. The release must set the flag at once, without a
// tick, and the later completed hold must leave it cleared although the earlier cancel had set it.
TEST(HoldToConfirmController, CancelSlidesTheBarBackAndCompletionDoesNot) {
    auto owned = std::make_unique<ManualTicks>();
    ManualTicks& ticks = *owned;
    HoldToConfirmController hold(std::move(owned));
    hold.setTitle(QStringLiteral("Apagar"));

    play(hold, ticks, "press tick*10");
    EXPECT_FALSE(hold.isSlidingBack());
    play(hold, ticks, "release");
    EXPECT_TRUE(hold.isSlidingBack());
    play(hold, ticks, "press tick*34");
    EXPECT_FALSE(hold.isSlidingBack()) << "a completed hold empties the bar at the quick pace";
}

// With no subject set the title opens the message; a subject then takes its place although the
// title is still set. The closing sentence is the same for both.
TEST(HoldToConfirmController, AlertMessageNamesTheAction) {
    HoldToConfirmController hold(std::make_unique<ManualTicks>());
    hold.setTitle(QStringLiteral("Apagar 2 imagens Docker"));
    EXPECT_EQ(hold.confirmationMessage().toStdString(),
              "Apagar 2 imagens Docker. Esta ação não pode ser desfeita.");
    // A title that tells to hold gives way to what goes.
    hold.setTitle(QStringLiteral("Segure para Esvaziar (13,8 MB)"));
    hold.setSubject(QStringLiteral("Os 4 itens da Lixeira (13,8 MB) serão apagados"));
    EXPECT_EQ(hold.confirmationMessage().toStdString(),
              "Os 4 itens da Lixeira (13,8 MB) serão apagados. Esta ação não pode ser desfeita.");
}

// A key held on the button: its repeats come as release-and-press pairs every
// 30 ms or so, marked as repeats or (as X does when the press is not yet
// queued behind its release) only sharing the release's timestamp. However
// they come, a held key is one hold that completes once; a key let go, a tap
// or the focus leaving confirms nothing and tells that a hold is needed.
TEST(HoldToConfirmController, AHeldKeyIsOneHoldHoweverItsRepeatsCome) {
    // Three seconds of a held key: a pair at every tick.
    const auto heldFor3s = [](bool marked) {
        // The first pass adds " tick upR downR" or " tick up:1030 down:1030". A hundred passes are
        // 100 ticks, or 3 s, enough for nearly three holds if the key were wrongly taken up again
        // after completing.
        std::string events = "down:1000";
        for (int i = 0; i < 100; ++i) {
            const std::string t = std::to_string(1030 + 30 * i);
            events += marked ? " tick upR downR" : " tick up:" + t + " down:" + t;
        }
        // The final release has no press with its timestamp, and the five ticks after it give it
        // time to count as a real one.
        return events + " up:9000 tick*5";
    };
    // Forty taps with one tick each while down would pass the 34 ticks of a hold if they added up.
    // Each press is stamped 100 after the release before it, so it cannot be taken for that
    // release's repeat.
    std::string taps;
    for (int i = 0; i < 40; ++i) {
        const std::string t = std::to_string(100 * i);
        taps += " down:" + t + " tick up:" + t + " tick";
    }
    taps += " tick*5";
    std::string afterCompletion = "down:1 tick*34";
    // Each pair shares a timestamp and so reads as a repeat. The 60 ticks would complete another
    // hold if one were started.
    for (int i = 0; i < 60; ++i) afterCompletion += " tick up:" + std::to_string(2 + i) + " down:" + std::to_string(2 + i);
    struct Case {
        std::string name;
        std::string events;
        int confirmations;
        bool isPressing;
        double progress;
        // Whether the user should be told to hold: expected after a hold that ended early, not
        // after a completed one or while a new one runs.
        bool hint;
    };
    // Ticks between a release and its matching press add nothing: 20 ticks, a release, 3 ticks and
    // the press leave 20 × 0.03 = 0.6, and 14 more ticks complete it. Five ticks after a release
    // are enough to end the hold, so the same press then starts from 0 and 10 ticks give 0.3.
    const Case cases[] = {
        {"marked repeats over three seconds confirm once", heldFor3s(true), 1, false, 0, false},
        {"unmarked repeats over three seconds confirm once", heldFor3s(false), 1, false, 0, false},
        {"a repeat's late press pauses the hold and continues it", "down:1 tick*20 up:50 tick*3 down:50", 0, true,
         0.6, false},
        {"the paused hold completes with the ticks it still needs", "down:1 tick*20 up:50 tick*3 down:50 tick*14",
         1, false, 0, false},
        {"a key let go at 99 % confirms nothing", "down:1 tick*33 up:40 tick*10", 0, false, 0, true},
        {"quick taps never add up to a hold", taps, 0, false, 0, true},
        {"a key kept down after completion starts no second hold", afterCompletion, 1, false, 0, false},
        {"the focus leaving ends a key hold at once", "down:1 tick*20 blur tick*40", 0, false, 0, true},
        {"another key meanwhile neither ends nor restarts the hold", "down:1 tick*10 enterdown:5 tick*24", 1,
         false, 0, false},
        {"a press once the release counted starts a new hold", "down:1 tick*20 up:2 tick*5 down:2 tick*10", 0,
         true, 0.3, false},
        {"a repeat of a key pressed elsewhere starts nothing", "downR tick*40", 0, false, 0, false},
        {"a mouse hold let go early tells that a hold is needed", "press tick*5 release", 0, false, 0, true},
        {"the next hold clears the hint", "press tick*5 release press tick", 0, true, 0.03, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<ManualTicks>();
        ManualTicks& ticks = *owned;
        HoldToConfirmController hold(std::move(owned));
        QSignalSpy confirmed(&hold, &HoldToConfirmController::confirmed);
        playOneSecondHold(hold, ticks, c.events);

        EXPECT_EQ(confirmed.count(), c.confirmations);
        EXPECT_EQ(hold.isPressing(), c.isPressing);
        EXPECT_NEAR(hold.progress(), c.progress, 1e-9);
        EXPECT_EQ(hold.needsHoldHint(), c.hint);
    }
}

// What a listener hears: while held, the progress in whole tens as the
// button's value, changing at each new ten and not at each tick; 0 once the
// hold ends, whether let go or completed. The caption is not what is heard.
TEST(HoldToConfirmController, SpokenProgressFollowsTheHoldByTens) {
    struct Case {
        const char* name;
        const char* events;
        int spoken;
        int changes;  // of spokenProgress, from idle
    };
    // Eleven ticks are 33 %, heard as 10, 20 and 30: three changes, and a release to 0 makes the
    // fourth. Six ticks are 18 %, so only 10 was reached. A completed hold goes through 10 to 90
    // and then to 0, ten changes, with 100 never heard.
    const Case cases[] = {
        {"idle", "", 0, 0},
        {"just pressed", "press", 0, 0},
        {"a third of the way", "press tick*11", 30, 3},
        {"one tick short of a ten", "press tick*6", 10, 1},
        {"let go at a third", "press tick*11 release", 0, 4},
        {"completed", "press tick*34", 0, 10},
        {"a new hold after a release", "press tick*11 release press tick*4", 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<ManualTicks>();
        ManualTicks& ticks = *owned;
        HoldToConfirmController hold(std::move(owned));
        hold.setTitle(QStringLiteral("Segure para apagar 3 itens"));
        QSignalSpy spoken(&hold, &HoldToConfirmController::spokenProgressChanged);
        // No duration is set here, so these figures also depend on the default giving 0.03 a tick.
        play(hold, ticks, c.events);
        EXPECT_EQ(hold.spokenProgress(), c.spoken);
        EXPECT_EQ(spoken.count(), c.changes);
    }
    // The caption still shows the exact percentage meanwhile.
    auto owned = std::make_unique<ManualTicks>();
    ManualTicks& ticks = *owned;
    HoldToConfirmController hold(std::move(owned));
    play(hold, ticks, "press tick*11");
    EXPECT_EQ(hold.caption().toStdString(), "Segure para confirmar (33%)...");
    EXPECT_EQ(hold.spokenProgress(), 30);
}

}  // namespace
}  // namespace tidvane::ui
