// Profile pattern matching: every row (or column) of a layer under a subset scored against a pattern
// profile, as an unweighted distance, a distance weighted by the pattern's error band, or the chi-square
// probability (in percent) of that weighted distance.
//
// Per entry k over the subset positions c where x(k, c) and the pattern P(c) are present (and, for the
// weighted forms, the upper bound U(c) too): d = (x - mean(k)) / rms(k) - (P - pmean) / prms, with means
// subtracted only when 'average' is set and RMS values divided only when 'RMS' is set. Unweighted:
// D = d * scale, scale 1 / (max - min) of the layer within the subset unless 'RMS'; weighted:
// D = d / t, t = (err U + err P) / (2 prms), D = 100 for t = 0 unless d = 0. Score sqrt(ΣD² / m), or
// 100 * P(χ² <= ΣD², m). Single precision throughout.
//
// Choices where the method divides by zero: an entry (or the pattern) whose present values are all equal
// keeps the RMS value 1, so it is only centred; a layer range of 0 (or none known) gives scale 1. NaN
// values count as present and make their entry's score NaN.
#pragma once

#include <cstdint>
#include <span>

#include "script/core/function.h"
#include "script/core/function_table.h"

namespace session {
class LayerData;
} // namespace session
class RefTable;

namespace script {

enum class PatternMatchKind { Unweighted, Weighted, Significance };

struct PatternMatchInput {
    const session::LayerData* layer = nullptr;
    // Session indices: the subset's rows and columns.
    std::span<const std::uint32_t> rows;
    std::span<const std::uint32_t> columns;
    // Score rows (true) or columns.
    bool byRows = true;
    // P indexed by the session index of a position; U only for the weighted kinds.
    const RefTable* pattern = nullptr;
    const RefTable* upper = nullptr;
    bool average = false;
    bool rms = false;
    // The layer's value range within the subset, for the unweighted scale.
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
};

// Writes (score, 0) at the session index of every entry with a counted position; the rest stays absent.
void MatchPattern(PatternMatchKind kind, const PatternMatchInput& input, RefTable& result);

class PatternMatchFunction : public KFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    PatternMatchFunction(PatternMatchKind kind, bool rows);

private:
    PatternMatchKind kind_;
    bool rows_;
};

class MatchPatternUnweighted : public PatternMatchFunction {
public:
    MatchPatternUnweighted() : PatternMatchFunction(PatternMatchKind::Unweighted, true) {}
};
class ColMatchPatternUnweighted : public PatternMatchFunction {
public:
    ColMatchPatternUnweighted() : PatternMatchFunction(PatternMatchKind::Unweighted, false) {}
};
class MatchPatternWeighted : public PatternMatchFunction {
public:
    MatchPatternWeighted() : PatternMatchFunction(PatternMatchKind::Weighted, true) {}
};
class ColMatchPatternWeighted : public PatternMatchFunction {
public:
    ColMatchPatternWeighted() : PatternMatchFunction(PatternMatchKind::Weighted, false) {}
};
class MatchPatternSignificance : public PatternMatchFunction {
public:
    MatchPatternSignificance() : PatternMatchFunction(PatternMatchKind::Significance, true) {}
};
class ColMatchPatternSignificance : public PatternMatchFunction {
public:
    ColMatchPatternSignificance() : PatternMatchFunction(PatternMatchKind::Significance, false) {}
};

// "RowMatchPatternWeighted", "RowMatchPatternUnweighted", "RowMatchPatternSignificance",
// "ColMatchPatternWeighted", "ColMatchPatternUnweighted", "ColMatchPatternSignificance".
void RegisterPatternMatchFunctions(FunctionTable& table);

} // namespace script
