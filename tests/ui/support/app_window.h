#pragma once

// The app's window over the demo home's services, as the app loads it.

#include <gtest/gtest.h>
#include <QTest>

#include "support/wait_for.h"
#include "ui/support/demo_app_window.h"

namespace tidvane::test {

class AppWindowTest : public ::testing::Test, protected DemoAppWindow {
protected:
    explicit AppWindowTest(DemoHome::Shape shape = DemoHome::Shape::standard) : DemoAppWindow(shape) {}

    // Shows `channel` and waits until the work the screen starts when it is
    // first shown (an analysis, a check, a listing) has ended; a fatal failure
    // when it has not.
    void showSettled(SorvikChannel channel) {
        navigation.setChannel(channel);
        QTest::qWait(300);
        ASSERT_TRUE(waitFor([this] { return scannerIdle(); }, 30000))
            << "the work of section " << rawValue(channel) << " goes on after " << scaled(30000) / 1000
            << " s (this machine's slowness " << slowness() << ")";
        QTest::qWait(300);
    }
};

}  // namespace tidvane::test
