// Axis ticks: round 1-2-5 steps with minor ticks and labels for linear axes, decade ticks for log axes.
//
// Non-finite ends (and NaN positions) give no ticks at all, and a step lost in rounding ends the ticks, so
// every caller's "while (Next())" loop ends.
#include "foundation/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

#include "foundation/string_stream.h"

// Widens the range by 0.01 % on both sides so that ticks lying exactly on an end are not lost to
// rounding: 0 to 10 becomes -0.001 to 10.001. The ends are also limited to 1e10 in magnitude on
// their outer side.
AxisTicks::AxisTicks(double a, double b) {
    Init(std::max(a - 0.0001 * (b - a), -1e10), std::min(b + 0.0001 * (b - a), 1e10));
}

void AxisTicks::Init(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    ChooseStep(5);
    FirstTick();
    label_.clear();
    kind_ = 0;
    position_ = 0;
}

void AxisTicks::FirstTick() {
    step_ = minorStep_;
    // The first multiple of the minor step at or above the minimum, so ticks fall on round values
    // and not on offsets from the range's start.
    current_ = std::ceil(minimum_ / step_) * step_;
    exhausted_ = false;
}

// Takes the ends as given, without the constructor's margin, and goes back to a target of five; a
// count chosen through SetTickCount has to be set again afterwards.
void AxisTicks::SetRange(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    ChooseStep(5);
    FirstTick();
}

void AxisTicks::SetTickCount(int n) {
    ChooseStep(n);
    FirstTick();
}

// Tries 1, 2 and 5 times five successive powers of ten and keeps the step whose interval count is
// closest to n. For -0.001 to 10.001 and n = 5, step 1 gives 10 intervals, 2 gives 5 and 5 gives
// 2, so 2 wins, with minor ticks every 0.5.
void AxisTicks::ChooseStep(int n) {
    const double r = std::fabs(maximum_ - minimum_);
    // The logarithm below needs a finite range above zero; otherwise a step of 1 stands in.
    if (r == 0 || !std::isfinite(r)) {
        minorsPerMajor_ = 5;
        minorStep_ = 1;
        return;
    }
    const int k0 = static_cast<int>(std::floor(std::log10(r))) - 2;
    double bestCount = 100000;
    double bestStep = 1;
    int bestKind = 1;
    for (int k = k0; k <= k0 + 4; ++k) {
        const double p = std::pow(10.0, k);
        for (int kind : {1, 2, 5}) {
            const double s = kind * p;
            const double inv = 1 / s;
            const double c = std::floor(maximum_ * inv) - std::ceil(minimum_ * inv);
            // On equal distance the later, larger step wins.
            if (c > 1 && std::fabs(c - n) <= std::fabs(bestCount - n)) {
                bestCount = c;
                bestStep = s;
                bestKind = kind;
            }
        }
    }
    // A step of the 2 kind is split into four and the others into five, which keeps minor ticks on
    // round values: 2 into 0.5, 5 into 1.
    if (bestKind == 2) {
        minorsPerMajor_ = 4;
        minorStep_ = bestStep * 0.25;
    } else {
        minorsPerMajor_ = 5;
        minorStep_ = bestStep * 0.2;
    }
}

// Hands out one tick and advances. Position is the fraction of the range from 0 to 1, and kind is
// 1 for a minor tick, 2 for a major one. The label is rewritten for major ticks and otherwise
// keeps its earlier text.
bool AxisTicks::NextTick(double& position, int& kind, std::string& label) {
    position = 0;
    kind = 0;
    if (exhausted_ || !std::isfinite(minimum_) || !std::isfinite(maximum_) || !std::isfinite(current_) ||
        !(step_ > 0))
        return false;
    const double lastIndex = std::floor(maximum_ / step_ + 0.01);
    if (lastIndex * step_ + 0.00001 < current_) return false;
    const double pos = (current_ - minimum_) / (maximum_ - minimum_);
    // Written as a negated test so that NaN, which an empty range can produce, also ends the
    // ticks.
    if (!(pos >= 0 && pos <= 1)) return false;
    position = pos;
    kind = 1;
    // The added 0.1 corrects quotients that rounding left just under a whole number. With step 0.5
    // and four minors per major, 2 has index 4 and is major, while 2.5 has index 5 and is minor.
    const double index = std::floor(current_ / step_ + 0.1);
    if (std::fmod(index, minorsPerMajor_) == 0) {
        kind = 2;
        FormatLabel(current_, label);
    }
    const double next = current_ + step_;
    // If adding the step no longer changes the value, the next call would repeat this tick without
    // end.
    if (!(next > current_)) exhausted_ = true;
    current_ = next;
    return true;
}

void AxisTicks::FormatLabel(double x, std::string& label) const {
    label.clear();
    stringstr s(label);
    const double r = maximum_ - minimum_;
    const double ax = std::fabs(x);
    if (std::isfinite(x) && (ax >= 10000 || (ax <= 0.001 && x > 0.01 * r)) && ax > 0) {
        const int b = static_cast<int>(std::floor(std::log10(minorsPerMajor_ * minorStep_)));
        const int e = static_cast<int>(std::floor(std::log10(ax)));
        // A value finer than the major step gets no digits after the point.
        s.setf(std::ios::fixed, std::ios::floatfield);
        // Digits follow the gap between the value's exponent and the major step's: 12000 with
        // major step 2000 has exponents 4 and 3, so one digit is kept and the label is 1.2e4.
        s.precision(std::max(0, e - b));
        s << x / std::pow(10.0, e) << 'e' << e;
    } else if (ax <= 0.001 && x < 0.01 * r) {
        s << "0";
    } else {
        s << x;
    }
}

// Decade ticks are used when the span is more than ten times the low end: 1 to 1000 qualifies,
// while 5 to 50 spans 45, nine times 5, and stays linear. The Init call prepares the linear ticks
// for that case.
LogAxisTicks::LogAxisTicks(double a, double b) {
    Init(std::min(a, b), std::max(a, b + 0.001 * (b - a)));
    low_ = std::min(a, b);
    high_ = std::max(a, b);
    // A low end of 0 or below has no decade; such an axis stays linear.
    if (low_ > 0 && std::isfinite(low_) && std::isfinite(high_) &&
        std::log10(high_ - low_) - std::log10(low_) > 1) {
        decade_ = std::pow(10.0, std::floor(std::log10(low_)));
        // The first tick handed out lies above low, so the first major decade must too.
        if (decade_ <= low_) decade_ *= 10;
        decadeStep_ = decade_ * 0.1;
        // Starts on a multiple of the step at or below low; Next adds a step before it hands out
        // anything.
        value_ = std::floor(low_ / decadeStep_) * decadeStep_;
    }
}

bool LogAxisTicks::Next() {
    // A negative decade_ marks the linear mode, where the base class supplies the ticks.
    if (decade_ < 0) {
        double position = 0;
        const bool more = NextTick(position, kind_, label_);
        position_ = position;
        value_ = low_ + (high_ - low_) * position;
        return more;
    }
    value_ += decadeStep_;
    if (value_ > high_) return false;
    // Repeated addition drifts, so the decade is recognised within 1 % of a step and not by
    // equality.
    if (std::fabs(value_ - decade_) < 0.01 * decadeStep_) {
        kind_ = 2;
        label_.clear();
        stringstr s(label_);
        const double r = high_ - low_;
        const bool tiny = std::fabs(value_) <= 0.001;
        if (tiny && value_ > 0.01 * r)
            s << std::scientific << std::setprecision(1) << std::setw(5);
        else
            s << std::setprecision(4);
        if (tiny && value_ < 0.01 * r)
            s << "0";
        else
            s << value_;
        // From here ticks are ten times as far apart: for an axis from 1 they run 2, 3 up to 10,
        // then 20, 30 up to 100.
        decade_ *= 10;
        decadeStep_ *= 10;
    } else {
        kind_ = 1;
    }
    return true;
}
