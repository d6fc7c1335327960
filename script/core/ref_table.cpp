// Vectors of measurements: filling, element-wise arithmetic and comparisons, and the printed form.
#include "script/core/ref_table.h"

#include <algorithm>
#include <ios>
#include <ostream>

#include "foundation/string_stream.h"

// Computes on vectors of measurements, where a lone element acts as a scalar that fits the other
// operand. The arithmetic setters hand a small operation to Binary or Unary, which take the result
// length from Length, read operands through At and swap the finished elements into the target. The
// comparisons go through Compare in the same way but write flags. Lengths are signed with -1 for
// the scalar, and the unsigned minimum here makes that the largest value: 3 and -1 give 3, 3 and 5
// give 3, 0 and -1 give 0, -1 and -1 give 1.
std::size_t ElementwiseCount(std::int32_t a, std::int32_t b) {
    const std::uint32_t n = std::min(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
    return n == 0xFFFFFFFFu ? 1 : n;
}

namespace {

// A lone element gives a lone result, so the outcome still adapts to other lengths later.
std::size_t UnaryCount(std::int32_t a) {
    return a == -1 ? 1 : static_cast<std::size_t>(a);
}

// One reserve, one pass; the result is built aside so that an operand may be the target itself.
template <class Op> void Binary(std::vector<KElement>& target, const RefTable& l, const RefTable& r, Op op) {
    const std::size_t n = ElementwiseCount(l.Length(), r.Length());
    std::vector<KElement> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        out.push_back(op(l.At(static_cast<std::int64_t>(k)), r.At(static_cast<std::int64_t>(k))));
    // Swapping only after the loop keeps l and r readable to the last element when one of them
    // owns target.
    target.swap(out);
}

template <class Op> void Unary(std::vector<KElement>& target, const RefTable& s, Op op) {
    const std::size_t n = UnaryCount(s.Length());
    std::vector<KElement> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        out.push_back(op(s.At(static_cast<std::int64_t>(k))));
    target.swap(out);
}

template <class Pred>
void Compare(const RefTable& l, const RefTable& r, std::vector<std::uint8_t>& flags, Pred pred) {
    const std::size_t n = ElementwiseCount(l.Length(), r.Length());
    // Old flags are dropped and the list takes the result's size, so callers may reuse one buffer.
    flags.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const KElement a = l.At(static_cast<std::int64_t>(k)), b = r.At(static_cast<std::int64_t>(k));
        // Presence is tested before the predicate, so an absent element gives 0 even for
        // not-equal; the flags of CompareNotEqual are therefore not the inverse of CompareEqual's.
        flags[k] = a.IsPresent() && b.IsPresent() && pred(a, b) ? 1 : 0;
    }
}

} // namespace

void RefTable::Reserve(std::int64_t n) {
    if (n == -1) n = 1;
    // Zero and other negative counts are skipped, since a negative cast to size_t would ask for a
    // huge block.
    if (n > 0) elements_.reserve(static_cast<std::size_t>(n));
}

void RefTable::MakeAbsent() {
    std::fill(elements_.begin(), elements_.end(), KElement::Absent());
}

void RefTable::Fill(const KElement* first, std::size_t stride, std::size_t count) {
    if (elements_.size() < count) elements_.resize(count, KElement::Absent());
    // With stride 3 and count 2 this reads first[0] and first[3]; the stride counts elements, not
    // bytes.
    for (std::size_t k = 0; k < count; ++k)
        elements_[k] = first[k * stride];
}

void RefTable::FillValues(const float* first, std::size_t stride, std::size_t count) {
    if (elements_.size() < count) elements_.resize(count, KElement::Absent());
    for (std::size_t k = 0; k < count; ++k)
        elements_[k] = KElement(first[k * stride], 0.0f);
}

void RefTable::SetSum(const RefTable& l, const RefTable& r) {
    Binary(elements_, l, r, [](const KElement& a, const KElement& b) { return a.Add(b); });
}
void RefTable::SetDifference(const RefTable& l, const RefTable& r) {
    Binary(elements_, l, r, [](const KElement& a, const KElement& b) { return a.Subtract(b); });
}
void RefTable::SetProduct(const RefTable& l, const RefTable& r) {
    Binary(elements_, l, r, [](const KElement& a, const KElement& b) { return a.Multiply(b); });
}
void RefTable::SetQuotient(const RefTable& l, const RefTable& r) {
    Binary(elements_, l, r, [](const KElement& a, const KElement& b) { return a.Divide(b); });
}
void RefTable::SetNegated(const RefTable& s) {
    Unary(elements_, s, [](const KElement& a) { return a.Negated(); });
}
void RefTable::SetPower(const RefTable& s, float p) {
    Unary(elements_, s, [p](const KElement& a) { return a.Power(p); });
}
void RefTable::SetLog(const RefTable& s) {
    Unary(elements_, s, [](const KElement& a) { return a.Log(); });
}
void RefTable::SetAbs(const RefTable& s) {
    Unary(elements_, s, [](const KElement& a) { return a.Abs(); });
}
void RefTable::SetExp(const RefTable& s) {
    Unary(elements_, s, [](const KElement& a) { return a.Exp(); });
}

std::ostream& RefTable::Print(std::ostream& os) const {
    // The format state is the caller's; setf and precision below would outlast this call unless
    // put back.
    const std::ios_base::fmtflags flags = os.flags();
    const std::streamsize precision = os.precision();
    os << "Vector (size: " << elements_.size() << ") :";
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.precision(1);
    // The heading keeps the full size, so a cut list can be recognised: 250 elements print as size
    // 250 with 100 entries.
    const std::size_t shown = std::min<std::size_t>(elements_.size(), 100);
    for (std::size_t k = 0; k < shown; ++k) {
        if (k) os << ',';
        const KElement& e = elements_[k];
        if (!e.IsPresent())
            os << '*';
        else if (e.error == 0.0f)
            os << SignificantDigits(e.value, 2);
        else
            os << '(' << SignificantDigits(e.value, 2) << ',' << SignificantDigits(e.error, 2) << ')';
    }
    os.flags(flags);
    os.precision(precision);
    return os;
}

void CompareEqual(const RefTable& l, const RefTable& r, std::vector<std::uint8_t>& f) {
    // Equality looks at value and error, the orderings at value only: 1 with error 0.1 and 1 with
    // error 0.2 are unequal, yet both <= and >= hold.
    Compare(l, r, f,
            [](const KElement& a, const KElement& b) { return a.value == b.value && a.error == b.error; });
}
void CompareNotEqual(const RefTable& l, const RefTable& r, std::vector<std::uint8_t>& f) {
    Compare(l, r, f,
            [](const KElement& a, const KElement& b) { return a.value != b.value || a.error != b.error; });
}
void CompareLess(const RefTable& l, const RefTable& r, std::vector<std::uint8_t>& f) {
    Compare(l, r, f, [](const KElement& a, const KElement& b) { return a.value < b.value; });
}
void CompareLessEqual(const RefTable& l, const RefTable& r, std::vector<std::uint8_t>& f) {
    Compare(l, r, f, [](const KElement& a, const KElement& b) { return !(b.value < a.value); });
}
void CompareGreater(const RefTable& l, const RefTable& r, std::vector<std::uint8_t>& f) {
    Compare(l, r, f, [](const KElement& a, const KElement& b) { return b.value < a.value; });
}
void CompareGreaterEqual(const RefTable& l, const RefTable& r, std::vector<std::uint8_t>& f) {
    Compare(l, r, f, [](const KElement& a, const KElement& b) { return !(a.value < b.value); });
}
