// Test helpers of the second half of the built-in library: a script environment with these functions.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "script/core/ref_table.h"
#include "script/core/tests/script_test_support.h"
#include "session/layer.h"
#include "session/layer_type.h"
#include "session/subset.h"

namespace testing_support {

using testing_support::ErrorOf;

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

// The result value of a program of the given type, copied out after a run.
template <class T> T ResultOf(testing_support::ScriptEnvironment& env, const std::string& text) {
    script::KProgram p = env.Compile(text);
    p.Run(ProgressLink());
    const script::KObject* r = p.GetResultValue();
    EXPECT_TRUE(r && r->value && r->type && r->type->IsSameType(script::GetType<T>())) << text;
    if (!r || !r->value || !r->type || !r->type->IsSameType(script::GetType<T>())) return T();
    return *static_cast<const T*>(r->value);
}

// Elements compared with a relative tolerance; absent ones only by their absence.
inline void ExpectElements(const RefTable& actual, const std::vector<KElement>& expected,
                           float tolerance = 1e-5f) {
    ASSERT_EQ(actual.Count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("element " + std::to_string(i));
        const KElement& a = actual.Elements()[i];
        const KElement& e = expected[i];
        ASSERT_EQ(a.IsPresent(), e.IsPresent());
        if (!e.IsPresent()) continue;
        EXPECT_NEAR(a.value, e.value, tolerance * std::max(1.0f, std::fabs(e.value)));
        EXPECT_NEAR(a.error, e.error, tolerance * std::max(1.0f, std::fabs(e.error)));
    }
}

// A script environment that also holds layers and subsets as variables of its scope (no session).
struct DataEnvironment : testing_support::ScriptEnvironment {
    DataEnvironment() { session::RegisterSessionTypes(); }

    // A LAYER of rows x columns holding values[r][c] (error 0); NaN stands for a missing pair.
    session::LayerData& DeclareLayer(const std::string& name, const std::vector<std::vector<float>>& values) {
        script::VariableRecord* v = variables.DeclareVariable(script::GetType<session::KLayerAccess>(), name);
        session::LayerData& data = static_cast<session::KLayerAccess*>(v->Value())->GetData();
        data.SetVariable(v);
        const auto rows = static_cast<std::uint32_t>(values.size());
        const auto columns = rows ? static_cast<std::uint32_t>(values[0].size()) : 0u;
        data.Resize(rows, columns);
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < columns; ++c)
                data.At(r, c) = std::isnan(values[r][c]) ? KElement::Absent() : KElement(values[r][c], 0.0f);
        return data;
    }

    // An initialised SUBSET of the given session rows and columns, in that order.
    session::Subset& DeclareSubset(const std::string& name, std::vector<std::uint32_t> rows,
                                   std::vector<std::uint32_t> columns) {
        script::VariableRecord* v =
            variables.DeclareVariable(script::GetType<session::KSubsetAccess>(), name);
        session::Subset& s = static_cast<session::KSubsetAccess*>(v->Value())->GetSubsetUnchecked();
        s.SetVariable(v);
        s.Rows().Entries() = std::move(rows);
        s.Columns().Entries() = std::move(columns);
        return s;
    }

    RefTable& DeclareVector(const std::string& name, const RefTable& value) {
        script::VariableRecord* v = variables.DeclareVariable(script::GetType<RefTable>(), name);
        auto& t = *static_cast<RefTable*>(v->Value());
        t = value;
        return t;
    }
};

} // namespace testing_support
