#pragma once

// The app's window over the demo home's services, as the app loads it.

#include <gtest/gtest.h>
#include <QTest>

#include "ui/support/demo_app_window.h"

namespace tidvane::test {

class AppWindowTest : public ::testing::Test, protected DemoAppWindow {
protected:
    explicit AppWindowTest(DemoHome::Shape shape = DemoHome::Shape::standard) : DemoAppWindow(shape) {}

    // Shows `channel` and waits until the work the screen starts when it is
    // first shown (an analysis, a check, a listing) has ended.
    void showSettled(SorvikChannel channel) {
        navigation.setChannel(channel);
        QTest::qWait(300);
        QTRY_VERIFY_WITH_TIMEOUT(scannerIdle(), 30000);
        QTest::qWait(300);
    }
};

}  // namespace tidvane::test
