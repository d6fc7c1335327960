// Conventions shared by the test kernels.
#include "analysis/statistics/test_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "analysis/statistics/generator_state.h"
#include "foundation/arg_string.h"
#include "script/core/error.h"

namespace statistics {
namespace {

// NaN after every number; two NaNs compare equal.
template <class T> bool RankLess(T a, T b) {
    // Testing a first makes two NaNs unordered, which std::sort requires; a plain a < b would make
    // NaN look equal to every number and break the ordering.
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
}

template <class T> bool RankEqual(T a, T b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

template <class T>
void RankInto(std::span<const T> values, std::vector<int>& order, std::vector<int>& doubled) {
    const std::size_t n = values.size();
    order.resize(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return RankLess(values[a], values[b]); });
    doubled.resize(n);
    for (std::size_t s = 0; s < n;) {
        std::size_t e = s;
        while (e + 1 < n && RankEqual(values[order[e + 1]], values[order[s]]))
            ++e;
        // The tied run s..e covers the ranks s + 1 to e + 1, so twice the mean is their sum and
        // stays an integer. The values 5, 3, 5 get 5, 2, 5. How the sort orders ties does not
        // matter, as all of them get the same number.
        const int twiceAverage = static_cast<int>(s + 1 + e + 1);
        for (std::size_t k = s; k <= e; ++k)
            doubled[order[k]] = twiceAverage;
        s = e + 1;
    }
}

} // namespace

std::string& TestErrorText() {
    thread_local std::string text;
    return text;
}

void ThrowTestError() {
    std::string& text = TestErrorText();
    if (text.empty()) return;
    const std::string message = std::move(text);
    // A moved-from string has unspecified content, so it is cleared before the throw; otherwise
    // the next call could raise a leftover message.
    text.clear();
    throw KError(message);
}

void SetTestError(std::string& errorText, std::string_view text) {
    errorText.assign(text.substr(0, kTestErrorCapacity - 1));
}

void SetTestError(std::string& errorText, std::uint32_t id) {
    SetTestError(errorText, LoadResString(id));
}

void AverageRanks(std::span<const double> values, IndexList& doubledRanks) {
    std::vector<int> order;
    RankInto(values, order, doubledRanks);
}

IndexList AverageRanks(std::span<const double> values) {
    IndexList ranks;
    AverageRanks(values, ranks);
    return ranks;
}

// Keeps both buffers in the workspace, so repeated calls of similar size avoid new allocations;
// the other overloads create an order list per call.
void AverageRanks(std::span<const double> values, RankWorkspace& workspace) {
    RankInto(values, workspace.order, workspace.doubledRanks);
}

void AverageRanksFloat(std::span<const float> values, std::vector<int>& doubledRanks) {
    std::vector<int> order;
    RankInto(values, order, doubledRanks);
}

std::string FormatTextV(const char* format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It uses up its argument list, so it works on a copy and leaves
    // args for the second pass.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error and an empty result both give an empty string.
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    // The extra byte is the terminator, which lands on the string's own closing null.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string FormatText(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string NameValueLine(const char* stage, int width, const std::string& name, double value) {
    // The first pass turns %%%ds with width 12 into %12s and %%7.3lf into %7.3lf. Percent signs
    // meant for the second pass must therefore be doubled in stage.
    const std::string line = FormatText(stage, width);
    return FormatText(line.c_str(), name.c_str(), value);
}

std::string PValueLines(const char* format, double p) {
    // For p = 0.05 the two arguments are 0.05 and 95.
    return FormatText(format, p, 100.0 - 100.0 * p);
}
#pragma GCC diagnostic pop

int NameWidth(NameList names, int minimum) {
    int width = minimum;
    for (const std::string& name : names)
        width = std::max(width, static_cast<int>(name.size()));
    return width;
}

void FillWithNormalDeviates(std::span<double> values, GeneratorState* generator) {
    if (!generator) {
        FillGaussianRandom(values);
        return;
    }
    for (double& v : values)
        v = generator->Gaussian();
}

} // namespace statistics
