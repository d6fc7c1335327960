// Registration of the statistics script functions in the built-in order.
#include "analysis/statistics/statistics_registration.h"

#include <memory>

#include "analysis/statistics/correction_functions.h"
#include "analysis/statistics/descriptive_functions.h"
#include "analysis/statistics/layer_test_functions.h"
#include "analysis/statistics/permutation_functions.h"
#include "analysis/statistics/resampling_functions.h"
#include "analysis/statistics/vector_test_functions.h"
#include "script/core/function_table.h"

namespace script {
namespace {

// Creates the function objects and hands them to the caller's table, one new shared object per Add
// call with its constructor arguments forwarded. The sequence of calls is the order in which the
// table receives the functions, so moving a line changes the built-in order. The group tests are
// added twice from the same classes, with groupingForm true and then false, which yields two
// separate objects per class.
template <class F, class... Args> void Add(FunctionTable& table, Args&&... args) {
    table.Add(std::make_shared<F>(std::forward<Args>(args)...));
}

// The six group tests of one form, vector or layer, in the order each block lists them.
void AddVectorGroupTests(FunctionTable& t, SessionReader* s, bool groupingForm) {
    Add<KStatTTestIndep>(t, s, groupingForm);
    Add<KStatTestAnova>(t, s, groupingForm);
    Add<KStatTestKruskalWallis>(t, s, groupingForm);
    Add<KStatWelchTTestIndep>(t, s, groupingForm);
    Add<KStatErrorTTestIndep>(t, s, groupingForm);
    Add<KStatTestManWitney>(t, s, groupingForm);
}

// The sequence differs from AddVectorGroupTests, which starts with KStatTTestIndep where this one
// starts with the Welch test, so the two lists cannot be merged into one.
void AddLayerGroupTests(FunctionTable& t, SessionReader* s, bool groupingForm) {
    Add<KStatWelchTTestIndepP>(t, s, groupingForm);
    Add<KStatErrorTTestIndepP>(t, s, groupingForm);
    Add<KStatTTestIndepP>(t, s, groupingForm);
    Add<KStatTestManWitneyP>(t, s, groupingForm);
    Add<KStatTestAnovaP>(t, s, groupingForm);
    Add<KStatTestKruskalWallisP>(t, s, groupingForm);
}

} // namespace

void RegisterStatisticsSampleFunctions(FunctionTable& t, SessionReader* s) {
    Add<KTableMean>(t);
    Add<KTableMedian>(t);
    Add<KTableStdDev>(t);
    Add<KTableMad>(t);
    Add<KTableRank>(t);
    Add<KTableSort>(t);
    Add<KSortLike>(t);
    Add<KSortLikeVector>(t);
    // KStatTestBwsP stands between the two forms and is added once, without a form flag, so these
    // calls cannot become a plain loop over true and false.
    AddVectorGroupTests(t, s, true);
    Add<KStatTestBwsP>(t, s);
    AddVectorGroupTests(t, s, false);
}

void RegisterStatisticsPairedAndResamplingFunctions(FunctionTable& t) {
    Add<KStatTestPaired>(t);
    Add<KStatTestWilcoxonPaired>(t);
    Add<KStatTestPearson>(t);
    Add<KStatTestSpearman>(t);
    Add<KStatTestKolgomorovNormal>(t);
    Add<KResample>(t);
    Add<KResetPermutation>(t);
    Add<KNextPermutation>(t);
    Add<KSetPermutationSeed>(t);
    Add<KGetPermutationSeed>(t);
}

void RegisterStatisticsCorrectionPermutationAndLayerFunctions(FunctionTable& t, SessionReader* s) {
    Add<KBonferroni>(t);
    Add<KSidak>(t);
    Add<KHolm>(t);
    Add<KStepDownSidak>(t);
    Add<KStepupHochberg>(t);
    Add<KBhFdr>(t);
    Add<KByFdr>(t);
    Add<KPermPValue2>(t, s);
    // The two forms are grouped by flag, not by class: both classes with true, then both with
    // false. Pairing the lines by class would change the order.
    Add<KPermPValue>(t, s, true);
    Add<KWyMaxTPerm2>(t, s);
    Add<KWyMaxTPerm>(t, s, true);
    Add<KPermPValue>(t, s, false);
    Add<KWyMaxTPerm>(t, s, false);
    AddLayerGroupTests(t, s, true);
    AddLayerGroupTests(t, s, false);
    Add<KStatTestPairedP>(t);
    Add<KStatTestWilcoxonPairedP>(t);
    Add<KStatTestPearsonP>(t);
    Add<KStatTestSpearmanP>(t);
    Add<KStatTestKolgomorovNormalP>(t);
}

} // namespace script
