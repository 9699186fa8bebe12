// The main of every GoogleTest program without a main of its own.
#include <gtest/gtest.h>

#include "support/program_private_root.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const tidvane::test::ProgramPrivateRoot privateRoot;
    return RUN_ALL_TESTS();
}
