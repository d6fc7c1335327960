// Measurement arithmetic: value and error propagation with the absent rules.
#include "script/core/element.h"

#include <cmath>
#include <ostream>

#include "foundation/string_stream.h"

namespace {
// Computes new measurements from present operands and yields the absent one where an operand is
// absent or the result is not valid. Results are worked out in double and narrowed to float at the
// end, apart from Abs, which needs no widening. Sums and differences combine errors as the root of
// the summed squares, while products and quotients add the absolute contributions.
KElement Make(double value, double error) {
    return KElement(static_cast<float>(value), static_cast<float>(error));
}
} // namespace

KElement KElement::Add(const KElement& o) const {
    if (!IsPresent() || !o.IsPresent()) return Absent();
    const double el = error, er = o.error;
    // Errors of 3 and 4 combine to 5, not 7.
    return Make(double(value) + o.value, std::sqrt(el * el + er * er));
}

KElement KElement::Subtract(const KElement& o) const {
    if (!IsPresent() || !o.IsPresent()) return Absent();
    const double el = error, er = o.error;
    return Make(double(value) - o.value, std::sqrt(el * el + er * er));
}

KElement KElement::Multiply(const KElement& o) const {
    if (!IsPresent() || !o.IsPresent()) return Absent();
    const double vl = value, vr = o.value;
    // (2, 0.1) times (3, 0.2) gives the value 6 and the error 0.2*2 + 0.1*3 = 0.7.
    return Make(vl * vr, std::fabs(o.error * vl) + std::fabs(error * vr));
}

KElement KElement::Divide(const KElement& o) const {
    if (!IsPresent() || !o.IsPresent() || o.value == 0.0f) return Absent();
    const double vl = value, vr = o.value;
    // The reciprocal is rounded to float first; results depend on that rounding.
    const double q = static_cast<float>(1.0 / vr);
    // The rounded reciprocal enters the value and the second error term; the first error term
    // divides by the unrounded square.
    return Make(vl * q, std::fabs(o.error * vl / (vr * vr)) + std::fabs(error * q));
}

KElement KElement::Power(float p) const {
    if (!IsPresent()) return Absent();
    // Exponents of 0 and below fall under this rule too, so 0 to the power 0 is absent.
    if (p < 1.0f && value < kElementSmallest) return Absent();
    // Negative values get this far only with exponents of at least 1, and those must be whole: -2
    // to the power 3 is -8, to the power 1.5 absent.
    if (value < 0.0f && std::floor(p) != p) return Absent();
    const double v = value, dp = p;
    // The error is scaled by the size of the slope, with absolute values keeping it from turning
    // negative: (-2, 0.1) to the power 3 has the error 3*4*0.1 = 1.2.
    return Make(std::pow(v, dp), std::fabs(dp) * std::pow(std::fabs(v), dp - 1.0) * error);
}

KElement KElement::Log() const {
    if (!IsPresent() || value < kElementSmallest) return Absent();
    const double v = value;
    return Make(std::log(v), error / v);
}

KElement KElement::Abs() const {
    if (!IsPresent()) return Absent();
    return KElement(std::fabs(value), error);
}

KElement KElement::Exp() const {
    if (!IsPresent()) return Absent();
    const double ev = std::exp(double(value));
    return Make(ev, error * ev);
}

std::ostream& KElement::Print(std::ostream& os) const {
    if (!IsPresent()) return os << "Absent";
    return os << '(' << SignificantDigits(value, 2) << ',' << SignificantDigits(error, 2) << ')';
}
