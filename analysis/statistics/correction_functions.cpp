// Multiple-testing correction script functions over the adjustment cores.
#include "analysis/statistics/correction_functions.h"

#include <vector>

#include "analysis/statistics/statistics_function_support.h"
#include "script/core/ref_table.h"
#include "session/subset.h"

using session::KSubsetAccess;

namespace script {

// Seven subclasses below supply only a procedure and its script texts. The procedure is kept in
// correction_, so one Compute serves them all and passes it on to AdjustPValues.
KCorrectionFunction::KCorrectionFunction(statistics::Correction correction, const char* name,
                                         const char* signature, const char* help)
    : correction_(correction) {
    SetTexts(name, signature, help);
    SetReturnType<RefTable>();
    // Parameters are registered without names; their order must follow the signature text, because
    // Compute fetches them by position 0, 1 and 2.
    AddParameter(GetType<RefTable>(), "");
    AddParameter(GetType<KSubsetAccess>(), "");
    AddParameter(GetType<bool>(), "");
    SetStatisticsCategories(*this, kLayerTestCategories);
}

// Gathers the family's p-values, adjusts them together and writes each one back to the index it
// came from. An empty family leaves the whole result absent.
void KCorrectionFunction::Compute(KObject& result, ArgumentList& arguments) {
    RefTable& r = StatResult<RefTable>(result);
    const RefTable& pValues = StatArgument<RefTable>(arguments, 0);
    StatArgument<KSubsetAccess>(arguments, 1);
    const bool row = StatArgument<bool>(arguments, 2);
    // 'row' is the orientation of the test that made the p-values: its family is the other axis.
    const std::span<const std::uint32_t> family = SampleIndices(StatSubsetArgument(arguments, 1), !row);
    // One slot per family member, absent ones included, because the length of this list is the
    // number of tests. With four indices of which one is absent, Bonferroni multiplies by 4, so
    // 0.01 becomes 0.04.
    std::vector<statistics::FamilyPValue> values(family.size());
    // Position k ties family, values and adjusted together; AdjustPValues has to answer in the
    // order it was given, not sorted by p-value.
    for (std::size_t k = 0; k < family.size(); ++k) {
        const KElement m = pValues.At(family[k]);
        values[k] = {m.value, m.IsPresent()};
    }
    const std::vector<statistics::FamilyPValue> adjusted = statistics::AdjustPValues(correction_, values);
    // The p-values may be the result itself: everything is read before it is cleared.
    r.MakeAbsent();
    // Members without an adjusted value are skipped and keep the absence set by MakeAbsent. The
    // error of 0 marks the written ones as present.
    for (std::size_t k = 0; k < family.size(); ++k)
        if (adjusted[k].present) r.Set(family[k], adjusted[k].value, 0.0f);
}

using statistics::Correction;

KSidak::KSidak()
    : KCorrectionFunction(
          Correction::Sidak, "Sidak", "vector Sidak(vector 'pval', subset 's',bool 'row');",
          "Adjusts the p-values of the test statistic 'pval' using a single step Sidak procedure "
          "for the indices of subset 's'.") {}

KBonferroni::KBonferroni()
    : KCorrectionFunction(Correction::Bonferroni, "Bonferroni",
                          "vector Bonferroni(vector 'pval', subset 's',bool 'row');",
                          "Adjusts the p-values of the test statistic 'pval' using a single step Bonferroni "
                          "procedure for the indices of subset 's'.") {}

// For p-values 0.01, 0.03 and 0.04 the step-down procedure gives 0.03, 0.06 and 0.06: the factors
// are 3, 2 and 1, and a running maximum from the smallest upwards keeps the order.
KHolm::KHolm()
    : KCorrectionFunction(
          Correction::Holm, "Holm", "vector Holm(vector 'pval', subset 's',bool 'row');",
          "Adjusts the p-values of the test statistic 'pval' using a step down Holm procedure "
          "for the indices of subset 's'.") {}

KStepDownSidak::KStepDownSidak()
    : KCorrectionFunction(
          Correction::StepDownSidak, "StepDownSidak",
          "vector StepDownSidak(vector 'pval', subset 's',bool 'row');",
          "Adjusts the p-values of the test statistic 'pval' using a step down Sidak procedure "
          "for the indices of subset 's'.") {}

// Uses Holm's factors but takes a running minimum from the largest p-value down: 0.01, 0.03 and
// 0.04 become 0.03, 0.04 and 0.04.
KStepupHochberg::KStepupHochberg()
    : KCorrectionFunction(Correction::StepupHochberg, "StepupHochberg",
                          "vector StepupHochberg(vector 'pval', subset 's',bool 'row');",
                          "Adjusts the p-values of the test statistic 'pval' using a step up Hochberg "
                          "procedure for the indices of subset 's'.") {}

KBhFdr::KBhFdr()
    : KCorrectionFunction(
          Correction::BhFdr, "BhFdr", "vector BhFdr(vector 'pval', subset 's',bool 'row');",
          "Adjusts the p-values of the test statistic 'pval' using the Benjamini-Hochberg false "
          "discovery rate procedure for the indices of subset 's'.") {}

KByFdr::KByFdr()
    : KCorrectionFunction(Correction::ByFdr, "ByFdr", "vector ByFdr(vector 'pval', subset 's',bool 'row');",
                          "Adjusts the p-values of the test statistic 'pval' using the Benjamini-Yekutieli "
                          "false discovery rate procedure for the indices of subset 's'.") {}

} // namespace script
