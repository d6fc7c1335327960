// A vector of measurements: the value of the script type VECTOR, a row or column of a layer, a profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "script/core/element.h"

// Exactly one element stands for a scalar that adapts to the length of any vector it is combined with;
// Length reports it as -1.
class RefTable {
public:
    RefTable() = default;
    explicit RefTable(const KElement& single) : elements_(1, single) {}

    // 0 for no elements, -1 for exactly one (the adapting scalar), else the element count.
    std::int32_t Length() const {
        const std::size_t n = elements_.size();
        return n == 1 ? -1 : static_cast<std::int32_t>(n);
    }
    std::size_t Count() const { return elements_.size(); }
    bool Empty() const { return elements_.empty(); }

    // Reading never changes the vector: one element answers for every index, an index outside gives absent.
    KElement At(std::int64_t i) const {
        const std::size_t n = elements_.size();
        if (n == 1) return elements_[0];
        if (i >= 0 && static_cast<std::uint64_t>(i) < n) return elements_[static_cast<std::size_t>(i)];
        return KElement::Absent();
    }

    // Writable element i, growing the vector with absent measurements first when needed.
    KElement& Element(std::size_t i) {
        if (i >= elements_.size()) elements_.resize(i + 1, KElement::Absent());
        return elements_[i];
    }
    void Set(std::size_t i, float value, float error) { Element(i) = KElement(value, error); }
    void SetFirst(const KElement& m) { Element(0) = m; }
    void Resize(std::size_t n) { elements_.resize(n, KElement::Absent()); }
    // Room for n elements; -1 stands for 1.
    void Reserve(std::int64_t n);
    void MakeAbsent();
    // Copies the elements only; the entry index stays.
    void AssignElements(const RefTable& other) { elements_ = other.elements_; }
    void Clear() { elements_.clear(); }

    // Copies count measurements, every stride-th one from first; grows to count (absent fill) when shorter,
    // keeps further elements when longer.
    void Fill(const KElement* first, std::size_t stride, std::size_t count);
    // As Fill from bare floats (stride counts floats); the copied elements get error 0.
    void FillValues(const float* first, std::size_t stride, std::size_t count);

    // Element-wise results written into this vector, which is replaced; the operands may be this vector.
    void SetSum(const RefTable& left, const RefTable& right);
    void SetDifference(const RefTable& left, const RefTable& right);
    void SetProduct(const RefTable& left, const RefTable& right);
    void SetQuotient(const RefTable& left, const RefTable& right);
    void SetNegated(const RefTable& source);
    void SetPower(const RefTable& source, float exponent);
    void SetLog(const RefTable& source);
    void SetAbs(const RefTable& source);
    void SetExp(const RefTable& source);

    // "Vector (size: n) :" and at most the first 100 elements; the stream's format state is kept.
    std::ostream& Print(std::ostream& os) const;
    // Element "VectorData" holding the measurement payload; the entry index is not stored.
    void WriteXml(XmlWriter& writer) const;
    // True when the element's end tag was found.
    bool ReadXml(XmlReader& reader);

    const std::vector<KElement>& Elements() const { return elements_; }
    std::vector<KElement>& Elements() { return elements_; }

    // The layer row or column the vector was last filled from; -1 when none. Never printed or stored.
    std::int32_t entryIndex = -1;

private:
    std::vector<KElement> elements_;
};

// The number of elements of an element-wise result of two operands with the reported lengths a and b:
// the smaller taken as unsigned (so -1 loses to any real length and 0 wins), -1 then becoming 1.
std::size_t ElementwiseCount(std::int32_t a, std::int32_t b);

// Element-wise comparisons into one flag per position (1 true, 0 false); absent elements compare false.
void CompareEqual(const RefTable& left, const RefTable& right, std::vector<std::uint8_t>& flags);
void CompareNotEqual(const RefTable& left, const RefTable& right, std::vector<std::uint8_t>& flags);
void CompareLess(const RefTable& left, const RefTable& right, std::vector<std::uint8_t>& flags);
void CompareLessEqual(const RefTable& left, const RefTable& right, std::vector<std::uint8_t>& flags);
void CompareGreater(const RefTable& left, const RefTable& right, std::vector<std::uint8_t>& flags);
void CompareGreaterEqual(const RefTable& left, const RefTable& right, std::vector<std::uint8_t>& flags);
