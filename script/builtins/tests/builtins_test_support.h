// Test helpers of the second half of the built-in library: a script environment with these functions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/core/ref_table.h"
#include "script/core/tests/script_test_support.h"

namespace builtins_testing {

using script::testing::ErrorOf;

// A vector from (value, error) pairs.
inline RefTable Vector(std::initializer_list<KElement> elements) {
    RefTable t;
    std::size_t i = 0;
    for (const KElement& e : elements)
        t.Element(i++) = e;
    return t;
}

// Plain values with error 0.
inline RefTable Values(std::initializer_list<float> values) {
    RefTable t;
    std::size_t i = 0;
    for (float v : values)
        t.Set(i++, v, 0.0f);
    return t;
}

inline constexpr KElement kAbsent = KElement::Absent();

} // namespace builtins_testing
