// Linkage and similarity-coefficient codes of dendrograms, with their display names.
#pragma once

#include <cstdint>

namespace clustering {

enum Linkage : std::int32_t {
    kUpgma = 0,
    kWard = 1,
    kSingleLinkage = 2,
    kCompleteLinkage = 3,
    kNeighbourJoining = 4,
    kUpgmaLargeN = 5,
    kUpgmaLargeNp = 6,
};
inline constexpr std::int32_t kLinkageCount = 7;

enum Coefficient : std::int32_t {
    kPearson = 0,
    kCosine = 1,
    kEuclidean = 2,
    kSquaredPearson = 3,
    kJaccard = 4,
    kDice = 5,
    kSimpleMatching = 6,
    kCustom = 7,
};
inline constexpr std::int32_t kCoefficientCount = 8;

inline bool IsLinkageCode(std::int32_t code) {
    return code >= 0 && code < kLinkageCount;
}
inline bool IsCoefficientCode(std::int32_t code) {
    return code >= 0 && code < kCoefficientCount;
}

// Display names; an unknown code gives an empty text instead of reading past the table.
const char* LinkageName(std::int32_t code);
const char* CoefficientName(std::int32_t code);

// Raise the script error for a code outside its range.
void CheckLinkageCode(std::int32_t code);
void CheckCoefficientCode(std::int32_t code);

// Codes that cluster the coded data table directly, without a similarity matrix.
inline bool IsLargeSetLinkage(std::int32_t code) {
    return code == kUpgmaLargeN || code == kUpgmaLargeNp;
}

} // namespace clustering
