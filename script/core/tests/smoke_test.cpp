/*
 * Checks one expression's printed form, then runs two programs in one environment, where 3 * 2 + 1
 * gives 7.
 */
#include "script_test_support.h"
using namespace script;
using namespace script::testing;
TEST(Smoke, Basics) {
    ScriptEnvironment env;
    env.Declare<int>("x", 3);
    EXPECT_EQ(Printed(env.Parse("x + 1")), "('x' + 1)");
    EXPECT_EQ(env.Run("x = x * 2 + 1; x"), "7");
    EXPECT_EQ(env.Run("integer i; integer s = 0; for i = 1 to 10 do { s = s + i }; s"), "55");
}
