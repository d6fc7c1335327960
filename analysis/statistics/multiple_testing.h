// Multiple-testing corrections of a family of p-values: single-step Sidak and Bonferroni, step-down Holm and
// Sidak, step-up Hochberg, and the Benjamini-Hochberg and Benjamini-Yekutieli false discovery rates.
//
// The family is m p-values in the subset's order; every one counts in m, also an absent one, which keeps its
// place in the sorted order by its stored value but gets no adjusted value. A NaN p-value is treated as
// absent. All arithmetic is single precision, as the stored p-values are floats. Step-wise procedures sort
// stably by p-value; raw adjusted values of 1 or more become 1.
#pragma once

#include <span>
#include <vector>

namespace statistics {

struct FamilyPValue {
    float value = 0.0f;
    bool present = false;
};

enum class Correction { Sidak, Bonferroni, Holm, StepDownSidak, StepupHochberg, BhFdr, ByFdr };

// One adjusted value per member of the family, in the family's order; absent where the p-value is absent.
std::vector<FamilyPValue> AdjustPValues(Correction correction, std::span<const FamilyPValue> family);

} // namespace statistics
