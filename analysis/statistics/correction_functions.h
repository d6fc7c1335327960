// Multiple-testing corrections of a vector of p-values over the family of tests a subset names: single-step
// Sidak and Bonferroni, step-down Holm and Sidak, step-up Hochberg, and the Benjamini-Hochberg and
// Benjamini-Yekutieli false discovery rates.
//
// The family is the subset's column index set when 'row' is true (a layer-form test over rows gives one
// p-value per column) and its row index set otherwise. Every member counts in m, also one whose p-value is
// absent; the result is absent there and at every index outside the family.
#pragma once

#include "analysis/statistics/multiple_testing.h"
#include "script/core/function.h"

namespace script {

// The common body: "Name"(vector 'pval', subset 's', bool 'row') -> VECTOR.
class KCorrectionFunction : public KFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KCorrectionFunction(statistics::Correction correction, const char* name, const char* signature,
                        const char* help);

private:
    statistics::Correction correction_;
};

class KSidak : public KCorrectionFunction {
public:
    KSidak();
};
class KBonferroni : public KCorrectionFunction {
public:
    KBonferroni();
};
class KHolm : public KCorrectionFunction {
public:
    KHolm();
};
class KStepDownSidak : public KCorrectionFunction {
public:
    KStepDownSidak();
};
class KStepupHochberg : public KCorrectionFunction {
public:
    KStepupHochberg();
};
class KBhFdr : public KCorrectionFunction {
public:
    KBhFdr();
};
class KByFdr : public KCorrectionFunction {
public:
    KByFdr();
};

} // namespace script
