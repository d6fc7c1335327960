// Tests of the vector functions: element-wise rules, Average, Max, Min, constructors and ranking queries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtins_test_support.h"
#include "query/index_set_query.h"
#include "query/kquery.h"
#include "query/leaves/leaf_queries.h"
#include "query/query_type.h"
#include "script/builtins/vector_functions.h"

namespace {

using testing_support::ErrorOf;
using testing_support::ExpectElements;
using testing_support::kAbsent;
using testing_support::ResultOf;

// Supplies the type QUERY and the three groups of functions. The query type is registered first,
// as the ranking functions return values of it.
struct VectorEnvironment : testing_support::ScriptEnvironment {
    VectorEnvironment() {
        RegisterQueryType();
        script::RegisterVectorConstructionFunctions(builtins);
        script::RegisterVectorCombiningFunctions(builtins);
        script::RegisterErrorVectorFunction(builtins);
    }
    RefTable Vec(const std::string& text) { return ResultOf<RefTable>(*this, text); }
    // The entries (from 0) a QUERY result selects.
    std::vector<std::int32_t> Selected(const std::string& text) {
        // The query is held in a local variable because set points into it; the indices are copied
        // out before it goes away.
        KQuery q = ResultOf<KQuery>(*this, text);
        const auto* set = dynamic_cast<const KIndexSetQuery*>(q.Get());
        // Reports another kind of query as a failure and then returns an empty list instead of
        // reading through null. A case that expects an empty selection therefore still fails when
        // the query is of the wrong kind.
        EXPECT_TRUE(set) << text;
        return set ? set->Indices() : std::vector<std::int32_t>{};
    }
};

// One script and the elements it must give, as (value, error). Where a script has several
// statements, the last one supplies the result.
struct VectorCase {
    const char* name;
    const char* script;
    std::vector<KElement> expected;
};

void RunVectorCases(const std::vector<VectorCase>& cases) {
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new environment for each case, so that several scripts can declare a variable v
        // without meeting the one of an earlier case.
        VectorEnvironment env;
        ExpectElements(env.Vec(c.script), c.expected);
    }
}

// Rounded to float once, so that the expected values of exp and log start from the same number.
const float kE = static_cast<float>(std::exp(1.0));

TEST(VectorFunctionsTest, ElementRules) {
    RunVectorCases({
        {"ErrorVector", "ErrorVector(MakeVector(1, 0.5, 2, -1))", {{0.5f, 0}, kAbsent}},
        {"ErrorVector of one element", "ErrorVector(MakeVector(1, 0.5))", {{0.5f, 0}}},
        {"abs", "abs(MakeVector(-2, 0.1, 3, 0.2, 1, -1))", {{2, 0.1f}, {3, 0.2f}, kAbsent}},
        {"abs of one element", "abs(MakeVector(-4, 1))", {{4, 1}}},
        {"minus keeps absent", "VECTOR v = MakeVector(1, 0.2, 3, -1); -v", {{-1, 0.2f}, {3, -1}}},
        {"minus of one element", "VECTOR v = MakeVector(5, 0); -v", {{-5, 0}}},
        {"plus copies", "VECTOR v = MakeVector(1, 0.2, 3, -1); +v", {{1, 0.2f}, {3, -1}}},
        {"log",
         "log(MakeVector(0, 0, -1, 0, 1, 0.5, 2.718281828, 1))",
         {kAbsent, kAbsent, {0, 0.5f}, {1, 1 / kE}}},
        {"exp", "exp(MakeVector(1, 0.1, 0, -1))", {{kE, 0.1f * kE}, kAbsent}},
        {"power half", "MakeVector(2, 0.1) ^ 0.5", {{1.41421356f, 0.0353553f}}},
        {"power of small values", "MakeVector(0, 1, 0, 1, -8, 1) ^ 0.5", {kAbsent, kAbsent, kAbsent}},
        {"whole power of negatives", "MakeVector(-2, 0.1) ^ 3", {{-8, 1.2f}}},
        {"sign", "sign(MakeVector(-2, 0.1, 0, 0, 3, 1, 1, -1))", {{-1, 0}, {0, 0}, {1, 0}, kAbsent}},
    });
}

// The expected error is the root of the summed squared deviations and squared errors, divided by
// the number of present values. For (1, 0.3) and (3, 0.4) the mean is 2 and the error sqrt(1 + 1 +
// 0.09 + 0.16) / 2 = 0.75. A value left alone at its position, such as 7, keeps error 0. Vectors
// of 3 and 5 elements give 3, but a vector of one element is repeated along the longer one. Absent
// positions at the end are dropped, while one between present values stays.
TEST(VectorFunctionsTest, AverageOfPresentValuesWithSpreadInTheError) {
    RunVectorCases({
        {"one position", "Average(MakeVector(1, 0.3), MakeVector(3, 0.4))", {{2, 0.75f}}},
        {"shortest length",
         "Average(MakeVector(1, 0, 2, 0, 3, 0), MakeVector(1, 0, 2, 0, 3, 0, 4, 0, 5, 0))",
         {{1, 0}, {2, 0}, {3, 0}}},
        {"one element repeats",
         "Average(MakeVector(2, 0), MakeVector(0, 0, 4, 0, 6, 0, 8, 0))",
         {{1, std::sqrt(2.0f) / 2},
          {3, std::sqrt(2.0f) / 2},
          {4, std::sqrt(8.0f) / 2},
          {5, std::sqrt(18.0f) / 2}}},
        {"absent values left out",
         "Average(MakeVector(1, 0, 5, -1), MakeVector(3, 0, 7, 0))",
         {{2, std::sqrt(2.0f) / 2}, {7, 0}}},
        {"trailing position without values",
         "Average(MakeVector(1, 0, 2, 0, 3, -1), MakeVector(1, 0, 2, 0, 3, -1))",
         {{1, 0}, {2, 0}}},
        {"hole keeps its place", "Average(MakeVector(1, 0, 2, -1, 3, 0))", {{1, 0}, kAbsent, {3, 0}}},
    });
}

// The result has error 0 whatever the operands carry. At the second position 8 is absent, so 5
// wins for Max and Min alike. The third position has no present value and stays as an absent
// element, unlike the end of an Average. The negative case would fail if the search for the
// maximum started from 0.
TEST(VectorFunctionsTest, MaxAndMinOfPresentValues) {
    RunVectorCases({
        {"max",
         "Max(MakeVector(1, 0.1, 5, 0.2, 9, -1), MakeVector(4, 0.3, 8, -1, 9, -1))",
         {{4, 0}, {5, 0}, kAbsent}},
        {"min",
         "Min(MakeVector(1, 0.1, 5, 0.2, 9, -1), MakeVector(4, 0.3, 8, -1, 9, -1))",
         {{1, 0}, {5, 0}, kAbsent}},
        {"negative values", "Max(MakeVector(-7, 0, -3, 0), MakeVector(-5, 0, -4, 0))", {{-5, 0}, {-3, 0}}},
        {"single operand", "Min(MakeVector(2, 0.5, 1, -1))", {{2, 0}, kAbsent}},
    });
}

// An odd number of arguments leaves the last value without an error, which then is 0.
// SetVectorValue counts from one: index 5 on two elements writes the fifth and fills the third and
// fourth with absent ones, and index 1 overwrites the first.
TEST(VectorFunctionsTest, MakeVectorAndSetVectorValue) {
    RunVectorCases({
        {"pairs and a last value", "MakeVector(1.0, 0.1, 5.0)", {{1, 0.1f}, {5, 0}}},
        {"negative error absent", "MakeVector(1, -1)", {kAbsent}},
        {"grows with absent elements",
         "VECTOR v = MakeVector(1, 0, 2, 0); SetVectorValue(v, 5, 2.0, 0.1); v",
         {{1, 0}, {2, 0}, kAbsent, kAbsent, {2, 0.1f}}},
        {"overwrites",
         "VECTOR v = MakeVector(1, 0, 2, 0); SetVectorValue(v, 1, 7, 0.5); v",
         {{7, 0.5f}, {2, 0}}},
    });
    VectorEnvironment env;
    // SetVectorValue itself yields 0; the changed vector is seen only when the script names it
    // afterwards, as the cases above do.
    EXPECT_EQ(env.Run("VECTOR v = MakeVector(1, 0); SetVectorValue(v, 3, 1, 0)"), "0");
    EXPECT_EQ(ErrorOf([&] { env.Run("VECTOR v = MakeVector(1, 0); SetVectorValue(v, 0, 1, 0)"); }),
              "Negative indices or a zero index are not supported: indices start at one!\n");
}

// Selected positions count from 0, unlike the indices of SetVectorValue, and are expected in
// rising order and not by rank. In (3, 7, 7, 1) the two greatest are the equal sevens at 1 and 2.
// A count above the length selects every present position, and zero or a negative count selects
// none. An absent 0 must not beat -3 for the maximum, nor 1 for the minimum.
TEST(VectorFunctionsTest, RankingQueriesKeepPresentPositions) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::int32_t> selected;
    } cases[] = {
        {"two greatest", "Max_Elements(MakeVector(3, 0, 7, 0, 7, 0, 1, 0), 2)", {1, 2}},
        {"all of fewer", "Min_Elements(MakeVector(3, 0, 7, 0, 7, 0, 1, 0), 10)", {0, 1, 2, 3}},
        {"smallest", "Min_Elements(MakeVector(3, 0, 7, 0, 7, 0, 1, 0), 1)", {3}},
        {"none", "Max_Elements(MakeVector(3, 0, 7, 0), 0)", {}},
        {"negative count", "Max_Elements(MakeVector(3, 0, 7, 0), -2)", {}},
        {"absent left out of min", "Min_Elements(MakeVector(3, 0, 0, -1, 1, 0, 0, -1), 2)", {0, 2}},
        {"absent left out of max", "Max_Elements(MakeVector(-3, 0, 0, -1), 2)", {0}},
        {"filtered", "Max_Elements(MakeVector(3, 0, 7, 0, 7, 0, 1, 0), q, 1)", {0}},
        {"filtered min", "Min_Elements(MakeVector(3, 0, 7, 0, 7, 0, 1, 0), q, 5)", {0, 3}},
        {"empty filter", "Min_Elements(MakeVector(3, 0, 7, 0), none, 5)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter q selects positions 0 and 3, where the values are 3 and 1. The greatest one
        // under it is thus 3 at position 0, although the sevens outside the filter are greater.
        VectorEnvironment env;
        *static_cast<KQuery*>(env.Declare(QueryType(), "q")->Value()) =
            KQuery(std::make_unique<KIndexSetQuery>(std::vector<std::int32_t>{0, 3}));
        // Declared without a value, so it serves as a filter that lets nothing through.
        env.Declare(QueryType(), "none");
        EXPECT_EQ(env.Selected(c.script), c.selected) << c.script;
    }
}

// Max_Elements and Min_Elements have the query category alone; the other functions have
// mathematics first and vector second.
TEST(VectorFunctionsTest, DeclarationsAsTheBrowserShowsThem) {
    script::FunctionTable table;
    RegisterQueryType();
    script::RegisterVectorConstructionFunctions(table);
    script::RegisterVectorCombiningFunctions(table);
    script::RegisterErrorVectorFunction(table);
    std::vector<std::string> signatures;
    for (const auto& f : table.Functions()) {
        signatures.push_back(f->GetSignature());
        const bool query = f->GetName() == "Max_Elements" || f->GetName() == "Min_Elements";
        const auto categories = f->GetCategories();
        // Stops the test on a wrong number, because the checks below index the list.
        ASSERT_EQ(categories.size(), query ? 1u : 2u) << f->GetName();
        EXPECT_EQ(categories[0].id, query ? script::kCategoryQuery : script::kCategoryMathematics);
        if (!query) {
            EXPECT_EQ(categories[1].id, script::kCategoryVector);
        }
    }
    // Only these signatures are compared, character by character and punctuation included; the
    // rest are covered by the total.
    for (const char* s : {"VECTOR Max(VECTOR 'v', ...)", "VECTOR Min(VECTOR 'v', ...)",
                          "VECTOR Average(VECTOR v1, VECTOR v2, ...)", "vector a ^ float b",
                          "QUERY Min_Elements(vector 't',query 'b',integer 'n');",
                          "vector MakeVector(float 'val', float 'error,...);"})
        EXPECT_NE(std::find(signatures.begin(), signatures.end(), s), signatures.end()) << s;
    // The total over all three registration calls, so a function added to or taken from one of
    // them has to be matched here.
    EXPECT_EQ(signatures.size(), 17u);
}

} // namespace
