// What all statistics functions share: their registration order and categories, the two forms of the group
// tests, the undefined-reference check and kernel errors as script errors.
#include "analysis/statistics/statistics_registration.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "analysis/statistics/test_kernel.h"
#include "analysis/statistics/vector_test_functions.h"
#include "script/core/expression_tree.h"
#include "statistics_script_support.h"

using namespace testing_support;

namespace {

// Flattens a function's category entries to their names, kept in the order GetCategories returns
// them, so a test can compare a whole path with one vector. An empty result means that the
// overload is filed nowhere, which the tests below expect of the orientation forms.
std::vector<std::string> CategoryNames(const script::KFunction& f) {
    std::vector<std::string> names;
    for (const script::CategoryEntry& e : f.GetCategories())
        names.push_back(e.name);
    return names;
}

// The statistics functions of a fresh table, by name in registration order.
struct StatisticsTable {
    script::FunctionTable table;
    // Members are constructed before the constructor body runs, so the types exist by the time the
    // functions are registered. The calculator also fills its own builtin scope with the same
    // functions, mixed with operators and constants; the tests look at table instead, which holds
    // the statistics functions alone.
    StatisticsCalculator calc; // registers the types
    StatisticsTable() {
        // The three calls stand in the same order as in the calculator's constructor. The tests
        // address overloads by position, so a change of order here could change what f[0] or f[2]
        // refers to.
        script::RegisterStatisticsSampleFunctions(table, &calc);
        script::RegisterStatisticsPairedAndResamplingFunctions(table);
        script::RegisterStatisticsCorrectionPermutationAndLayerFunctions(table, &calc);
    }
    script::FunctionList Overloads(const std::string& name) const {
        script::FunctionList list;
        table.CollectOverloads(name, list);
        return list;
    }
};

TEST(StatisticsFamily, GroupTestsComeInTwoFormsOfWhichOnlyTheGroupingFormIsFiled) {
    StatisticsTable t;
    const std::vector<std::string> vectorPath{"Mathematics", "Statistics", "Tests"};
    const std::vector<std::string> layerPath{"Statistics", "Tests"};
    const std::vector<std::string> none;
    for (const char* name : {"StatTTestIndep", "StatWelchTTestIndep", "StatErrorTTestIndep", "StatMannWitney",
                             "StatAnova", "StatKruskalWallis"}) {
        SCOPED_TRACE(name);
        // The size is asserted, not just expected: the lines after it index up to f[3], and
        // ASSERT_EQ leaves the test before a shorter list could be read past its end.
        const script::FunctionList f = t.Overloads(name);
        // Vector grouping form, vector orientation form, layer grouping form, layer orientation form.
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(CategoryNames(*f[0]), vectorPath);
        EXPECT_EQ(CategoryNames(*f[1]), none);
        EXPECT_EQ(CategoryNames(*f[2]), layerPath);
        EXPECT_EQ(CategoryNames(*f[3]), none);
        EXPECT_STREQ(f[0]->ReturnType()->TypeName(), "float");
        EXPECT_STREQ(f[2]->ReturnType()->TypeName(), "VECTOR");
        // The cast is unchecked, so it holds just as long as these overloads derive from
        // KStatGroupFunction. Even positions are grouping forms and odd ones orientation forms,
        // within the vector pair as within the layer pair.
        for (int form : {0, 2})
            EXPECT_TRUE(static_cast<const script::KStatGroupFunction&>(*f[form]).GroupingForm());
        for (int form : {1, 3})
            EXPECT_FALSE(static_cast<const script::KStatGroupFunction&>(*f[form]).GroupingForm());
    }
    // These two names have a single pair, so the filed form is at 0 and the unfiled one at 1, and
    // the filed one already has the layer path.
    for (const char* name : {"PermutPValue", "WyMaxTPValue"}) {
        SCOPED_TRACE(name);
        const script::FunctionList f = t.Overloads(name);
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(CategoryNames(*f[0]), layerPath);
        EXPECT_EQ(CategoryNames(*f[1]), none);
    }
    const std::map<std::string, std::vector<std::string>> paths = {
        {"StatMean", {"Mathematics", "Statistics"}},
        {"StatSort", {"Mathematics", "Statistics"}},
        {"SortLike", {"Statistics"}},
        {"Resample", {"Statistics"}},
        {"StatBws", layerPath},
        {"ByFdr", layerPath},
        {"PermutPValue2", layerPath},
        {"WyMaxTPValue2", layerPath},
        {"StatTTestPaired", vectorPath},
        {"StatKolmogorovNormal", vectorPath},
    };
    // front() looks at the first overload of a name. Where a later overload has another path it
    // needs a check of its own, as StatTTestPaired has below: vector path at 0, layer path at 1.
    for (const auto& [name, path] : paths)
        EXPECT_EQ(CategoryNames(*t.Overloads(name).front()), path) << name;
    EXPECT_EQ(CategoryNames(*t.Overloads("StatTTestPaired")[1]), layerPath);
    EXPECT_EQ(t.Overloads("SortLike").size(), 2u);
}

TEST(StatisticsFamily, SignaturesAsRegistered) {
    StatisticsTable t;
    // Signatures are compared character for character. The case of type names, the spacing after
    // commas and the closing semicolon differ between functions, and those differences are pinned
    // as well.
    EXPECT_EQ(t.Overloads("StatMean").front()->GetSignature(),
              "float StatMean(vector 'v', subset 's', bool 'row');");
    EXPECT_EQ(
        t.Overloads("StatTTestIndep")[0]->GetSignature(),
        "float StatTTestIndep(VECTOR 'v', SUBSET 'sub', GROUP* 'grp', integer 'group1', integer 'group2', "
        "bool 'pvalue')");
    // The two vector forms differ in their third parameter: GROUP* 'grp' in the grouping form,
    // bool 'row' in the orientation form. The other parameters are the same.
    EXPECT_EQ(
        t.Overloads("StatTTestIndep")[1]->GetSignature(),
        "float StatTTestIndep(VECTOR 'v', SUBSET 'sub', bool 'row', integer 'group1', integer 'group2', "
        "bool 'pvalue')");
    EXPECT_EQ(t.Overloads("PermutPValue2").front()->GetSignature(),
              "vector PermutPValue2(layer* 'l', subset* 's',GROUP* 'grp', functor 'test', integer 'perm', "
              "integer 'groupnr', ...);");
}

TEST(StatisticsFamily, EveryFunctionRefusesAnUnsetArgument) {
    StatisticsTable t;
    int checked = 0;
    // A function with n parameters is evaluated n + 1 times: once for each argument left empty,
    // and once with a full argument list but no result holder. With three parameters that makes
    // four calls, and each must give the same message.
    for (const script::FunctionPtr& f : t.table.Functions()) {
        // Without parameters there is no holder to empty, so such functions are passed over and do
        // not count towards the total below.
        if (f->ParameterCount() == 0) continue;
        SCOPED_TRACE(f->GetName());
        script::OwnedObject result(f->ReturnType());
        script::ArgumentList arguments(f->ParameterCount());
        for (std::size_t i = 0; i < arguments.size(); ++i)
            arguments[i] = script::OwnedObject(script::ValueTypeOf(f->ParameterAt(i).type));
        // Every holder but one holds a value; the empty one must be noticed wherever it stands.
        for (std::size_t empty = 0; empty < arguments.size(); ++empty) {
            // Each round starts from the full list again, so exactly one holder is empty at a time
            // and the error can be put down to that position.
            script::ArgumentList partial = arguments;
            partial[empty].Free();
            EXPECT_EQ(ErrorOf([&] { f->Evaluate(result, partial, ProgressLink()); }),
                      "Accessing undefined reference!\n")
                << "argument " << empty;
        }
        // A default-constructed holder has no value to write to. The arguments are complete here,
        // so the message must come from the result.
        script::OwnedObject noResult;
        EXPECT_EQ(ErrorOf([&] { f->Evaluate(noResult, arguments, ProgressLink()); }),
                  "Accessing undefined reference!\n");
        ++checked;
    }
    // The total keeps the loop from passing on an empty or shortened table. It counts overloads,
    // not names, so registering or removing one with parameters means changing this number.
    EXPECT_EQ(checked, 60);
}

TEST(StatisticsFamily, KernelFailureIsAScriptErrorAndDoesNotLinger) {
    StatisticsCalculator calc;
    // Four equal values have no spread, and a correlation divides by the spread of both vectors,
    // so the kernel has to refuse this input.
    calc.Values("constant", {2, 2, 2, 2});
    calc.Values("x", {1, 2, 3, 5});
    calc.SubsetVariable("S", {0, 1, 2, 3}, {});
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatPearson(constant, x, false, S, true, true)"); }),
              "Invalid type of source data\n");
    // Runs directly after the failure on the same calculator. An error text left over from the
    // first call would surface here as a second error, although x against itself is a valid
    // correlation.
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatPearson(x, x, false, S, true, false)"); }), "");
    EXPECT_TRUE(statistics::TestErrorText().empty());
}

} // namespace
