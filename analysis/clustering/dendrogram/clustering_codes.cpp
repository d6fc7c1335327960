// Linkage and similarity-coefficient codes of dendrograms, with their display names.
#include "analysis/clustering/dendrogram/clustering_codes.h"

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/clustering_strings.h"
#include "foundation/arg_string.h"

namespace clustering {

namespace {

// The names are the system's own, spelling included.
constexpr const char* kLinkageNames[kLinkageCount] = {
    "UPGMA",
    "Ward",
    "Single linkage",
    "Complete linkage",
    "Neighbor Joining",
    "UPGMA (large N)",
    "UPGMA (large N/p)",
};
// Indexed by the Coefficient code, so the order must follow that enum. One name too many fails to
// compile, but a missing one would leave a null pointer at the end.
constexpr const char* kCoefficientNames[kCoefficientCount] = {
    "Pearson correlation",
    "Cosine correlation",
    "Euclidian distance",
    "Squared Pearson correlation",
    "Jaccard",
    "Dice",
    "Simple Matching",
    "Custom Correlation",
};

} // namespace

const char* LinkageName(std::int32_t code) {
    // The range test comes before the indexing and covers negative codes too: -1 and 7 both give
    // the empty text, 6 the last name.
    return IsLinkageCode(code) ? kLinkageNames[code] : "";
}

const char* CoefficientName(std::int32_t code) {
    return IsCoefficientCode(code) ? kCoefficientNames[code] : "";
}

void CheckLinkageCode(std::int32_t code) {
    // Returns quietly for 0 to 6; any other code is put into the message, so the script's user
    // sees the rejected value.
    if (!IsLinkageCode(code)) ThrowError(ArgString(LoadResString(kStrUnknownLinkage)).Arg(code).text);
}

void CheckCoefficientCode(std::int32_t code) {
    if (!IsCoefficientCode(code)) ThrowError(ArgString(LoadResString(kStrUnknownCoefficient)).Arg(code).text);
}

} // namespace clustering
