// Clipping functions: a layer copied into a destination with its values or errors limited to fixed
// bounds, or to bounds that keep a percentage of the cells of a subset, found by walking the bins of the
// pairing's histogram inward from one or both ends.
#pragma once

#include <cstdint>
#include <vector>

#include "script/core/function.h"

namespace script {

// What the percentage walks read of a histogram: N value bins and N error bins (index N of the value
// bins counts the missing cells), the value range, the largest error and the number of subset cells.
struct ClipHistogram {
    static constexpr int kBins = 500;
    std::vector<std::uint32_t> valueBins; // kBins + 1 entries
    std::vector<std::uint32_t> errorBins; // kBins + 1 entries
    float min = 0.0f;
    float max = 0.0f;
    float errorMax = 0.0f;
    double cells = 0.0;
};

struct ClipBounds {
    float lower = 0.0f;
    float upper = 0.0f;
};

// The bounds that keep about p percent of the cells: trimming the top, the bottom, both ends (the sparser
// first, the low end on ties), or the top of the errors. The bound of bin b is min + (max - min) b / 499.
// A subset without cells gives bounds that clip nothing.
ClipBounds TopWalk(const ClipHistogram& h, float p);
ClipBounds BottomWalk(const ClipHistogram& h, float p);
ClipBounds TwoSidedWalk(const ClipHistogram& h, float p);
ClipBounds ErrorWalk(const ClipHistogram& h, float p);

class KValueClip : public KFunction {
public:
    KValueClip();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KErrorClip : public KFunction {
public:
    KErrorClip();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The percentage forms: one class per walk.
class PercentClipFunction : public KFunction {
public:
    using Walk = ClipBounds (*)(const ClipHistogram&, float);
    PercentClipFunction(const char* name, const char* help, Walk walk, bool errors);
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    Walk walk_;
    bool errors_;
};

class KValueClipPercentTop : public PercentClipFunction {
public:
    KValueClipPercentTop();
};
class KValueClipPercentBottom : public PercentClipFunction {
public:
    KValueClipPercentBottom();
};
class KValueClipPercentBoth : public PercentClipFunction {
public:
    KValueClipPercentBoth();
};
class KErrorClipPercent : public PercentClipFunction {
public:
    KErrorClipPercent();
};

} // namespace script
