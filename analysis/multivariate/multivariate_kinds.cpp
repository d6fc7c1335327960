// Registration of the multivariate view kinds.
#include "analysis/multivariate/multivariate_kinds.h"

#include <mutex>

#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/self_org_map.h"
#include "analysis/multivariate/som_classifier.h"
#include "analysis/multivariate/time_analysis.h"
#include "script/core/view_kind_registry.h"

// Puts three result kinds into the shared ViewKindRegistry, each with a factory that makes an
// ownerless part for rows, after the classifier has registered its own kind. The once_flag covers
// the whole sequence: concurrent callers wait for the first, later ones do nothing, and a call
// that throws lets the next one try again.
void RegisterMultivariateViewKinds() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterSomClassifierKind();
        ViewKindRegistry& registry = ViewKindRegistry::Instance();
        registry.Register(Pca::kTypeId,
                          ViewKindRecord{{}, [] { return Pca::Create(true, nullptr); }, true, true, "PCA"});
        registry.Register(
            SelfOrgMap::kTypeId,
            ViewKindRecord{{}, [] { return SelfOrgMap::Create(true, nullptr); }, true, true, "SOM"});
        registry.Register(
            TimeAnalysis::kTypeId,
            ViewKindRecord{
                {}, [] { return TimeAnalysis::Create(true, nullptr); }, true, true, "Time Analysis"});
    });
}
