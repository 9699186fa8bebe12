// The services run on a Qt event loop: every test gets one application object.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/program_private_root.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const tidvane::test::ProgramPrivateRoot privateRoot;
  return RUN_ALL_TESTS();
}
