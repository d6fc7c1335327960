// The main of the engine's test programs: the tests in a temporary folder of their own.
#include <gtest/gtest.h>

#include "foundation/testing/own_temp_folder.h"

int main(int argc, char** argv) {
    testing_support::UseOwnTempFolder();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
