// The correlation functions of two vectors.
#include "script/builtins/correlation_functions.h"

#include <cmath>

#include "script/builtins/builtin_arguments.h"
#include "script/core/function_category.h"

namespace script {

// Computes similarity and distance measures over two vectors and offers each to scripts as a
// function. Every measure gathers its sums or counts through ForCountedPositions, so a position
// with a missing element on either side contributes nothing. A script call reaches
// CorrelationFunction::Compute, which unwraps the two vectors and calls the measure stored at
// construction. The measures keep no state between calls.
float EuclidDistanceSquared(const RefTable& a, const RefTable& b) {
    float sum = 0.0f;
    ForCountedPositions(a, b, [&](float x, float y) { sum += (x - y) * (x - y); });
    return sum;
}

float DotProduct(const RefTable& a, const RefTable& b) {
    float sum = 0.0f;
    ForCountedPositions(a, b, [&](float x, float y) { sum += x * y; });
    return sum;
}

// Takes two passes, because deviations need the means of the counted positions first. For (1, 2,
// 3) and (2, 4, 6) the means are 2 and 4, sxy is 4, sxx 2 and syy 8, which gives 4 / (√8 · √2) =
// 1.
float PearsonCorrelation(const RefTable& a, const RefTable& b) {
    int m = 0;
    float sx = 0.0f, sy = 0.0f;
    ForCountedPositions(a, b, [&](float x, float y) {
        ++m;
        sx += x;
        sy += y;
    });
    // Without a counted position there is no mean, and the reciprocal below would divide by zero.
    if (m == 0) return 0.0f;
    const float inverse = 1.0f / static_cast<float>(m);
    const float mx = sx * inverse, my = sy * inverse;
    float sxy = 0.0f, sxx = 0.0f, syy = 0.0f;
    ForCountedPositions(a, b, [&](float x, float y) {
        const float dx = x - mx, dy = y - my;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    });
    return sxy / (std::sqrt(syy) * std::sqrt(sxx));
}

float CosineCorrelation(const RefTable& a, const RefTable& b) {
    float sxy = 0.0f, sxx = 0.0f, syy = 0.0f;
    ForCountedPositions(a, b, [&](float x, float y) {
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
    });
    // An all-zero or wholly uncounted first vector has no direction, so the result is 0 instead of
    // 0 / 0.
    if (sxx == 0.0f) return 0.0f;
    return sxy / (std::sqrt(syy) * std::sqrt(sxx));
}

namespace {

// A value above zero means present and exactly zero means absent. A negative value raises only the
// counted total, so the four other counts need not add up to it.
struct PresenceCounts {
    int a = 0, b = 0, both = 0, neither = 0, counted = 0;
};

PresenceCounts CountPresence(const RefTable& v1, const RefTable& v2) {
    PresenceCounts c;
    ForCountedPositions(v1, v2, [&](float x, float y) {
        ++c.counted;
        if (x > 0.0f) ++c.a;
        if (y > 0.0f) ++c.b;
        if (x > 0.0f && y > 0.0f) ++c.both;
        if (x == 0.0f && y == 0.0f) ++c.neither;
    });
    return c;
}

} // namespace

float JaccardSimilarity(const RefTable& a, const RefTable& b) {
    const PresenceCounts c = CountPresence(a, b);
    // Positions present in both vectors are in a and in b, so they are subtracted once. With a =
    // 3, b = 2 and both = 1 the union is 4 and the similarity 0.25.
    const int union_ = c.a + c.b - c.both;
    return union_ == 0 ? 0.0f : static_cast<float>(c.both) / static_cast<float>(union_);
}

float DiceSimilarity(const RefTable& a, const RefTable& b) {
    const PresenceCounts c = CountPresence(a, b);
    return 2.0f * static_cast<float>(c.both) / static_cast<float>(c.a + c.b);
}

float SimpleMatchSimilarity(const RefTable& a, const RefTable& b) {
    const PresenceCounts c = CountPresence(a, b);
    if (c.counted == 0) return 0.0f;
    // Shared absences count as agreement here, unlike in the Jaccard measure: with 6 counted, 1 in
    // both and 2 in neither, the result is 3 / 6 = 0.5.
    return static_cast<float>(c.both + c.neither) / static_cast<float>(c.counted);
}

namespace {

// Has the Measure signature so that it can be passed as a plain function pointer. Squaring drops
// the sign, so -0.5 and 0.5 both give 0.25.
float SquaredPearson(const RefTable& a, const RefTable& b) {
    const float r = PearsonCorrelation(a, b);
    return r * r;
}

} // namespace

CorrelationFunction::CorrelationFunction(const char* name, const char* help, Measure measure)
    : KFunction(name, help, 0), measure_(measure) {
    SetReturnType<float>();
    // The order of these two calls fixes the argument positions that Compute reads as 0 and 1.
    AddParameter(GetType<RefTable>(), "v1");
    AddParameter(GetType<RefTable>(), "v2");
    AddCategory(Category(kCategoryMathematics));
    AddCategory(Category(kCategoryVector));
    AddCategory(Category(kCategoryCorrelation));
}

void CorrelationFunction::Compute(KObject& result, ArgumentList& a) {
    const RefTable& v1 = Arg<RefTable>(a, 0);
    const RefTable& v2 = Arg<RefTable>(a, 1);
    Result<float>(result) = measure_(v1, v2);
}

// The derived classes supply just a name, a help text and a measure; signature, categories and
// evaluation come from the base.
EuclidDistFunc::EuclidDistFunc()
    : CorrelationFunction("EuclidDistance", "Calculates the euclidean distance between two vectors.",
                          EuclidDistanceSquared) {}
DotFunc::DotFunc()
    : CorrelationFunction("Dot", "Calculates the inproduct between two vectors.", DotProduct) {}
PearsonCorrFunc::PearsonCorrFunc()
    : CorrelationFunction("PearsonCorr", "Calculates the pearson correlation between two vectors.",
                          PearsonCorrelation) {}
SqPearsonCorrFunc::SqPearsonCorrFunc()
    : CorrelationFunction("SqPearsonCorr", "Calculates the squared pearson correlation between two vectors.",
                          SquaredPearson) {}
CosineCorrFunc::CosineCorrFunc()
    : CorrelationFunction("CosineCorr", "Calculates the cosine correlation between two vectors.",
                          CosineCorrelation) {}
JaccardCorrFunc::JaccardCorrFunc()
    : CorrelationFunction("JaccardSimilarity",
                          "Calculates the Jaccard similarity cooefficient between two vectors.",
                          JaccardSimilarity) {}
DiceCorrFunc::DiceCorrFunc()
    : CorrelationFunction("DiceSimilarity",
                          "Calculates the Dice similarity cooefficient between two vectors.",
                          DiceSimilarity) {}
SimpleMatchCorrFunc::SimpleMatchCorrFunc()
    : CorrelationFunction("SimpleMatchSimilarity",
                          "Calculates the simple match similarity cooefficient between two vectors.",
                          SimpleMatchSimilarity) {}

void RegisterCorrelationFunctions(FunctionTable& table) {
    table.Add(std::make_shared<EuclidDistFunc>());
    table.Add(std::make_shared<PearsonCorrFunc>());
    table.Add(std::make_shared<SqPearsonCorrFunc>());
    table.Add(std::make_shared<CosineCorrFunc>());
    table.Add(std::make_shared<JaccardCorrFunc>());
    table.Add(std::make_shared<DiceCorrFunc>());
    table.Add(std::make_shared<SimpleMatchCorrFunc>());
    table.Add(std::make_shared<DotFunc>());
}

} // namespace script
