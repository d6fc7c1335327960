// A measurement: one float value with its float error; a negative (or NaN) error marks it absent.
#pragma once

#include <iosfwd>

// Plain value of two floats, laid out as value then error (the stored payloads rely on that order).
// Every invalid arithmetic case yields the canonical absent measurement (0, -1) instead of failing.
struct KElement {
    float value = 0.0f;
    float error =
        -1.0f; // default-constructed measurements are absent, so grown sequences hold missing values

    constexpr KElement() = default;
    constexpr KElement(float v, float e) : value(v), error(e) {}

    static constexpr KElement Absent() { return KElement(0.0f, -1.0f); }

    // True when the error is not negative; a NaN error counts as absent.
    bool IsPresent() const { return error >= 0.0f; }

    // Error propagation, computed in double precision and stored as float.
    KElement Add(const KElement& other) const;
    KElement Subtract(const KElement& other) const;
    KElement Multiply(const KElement& other) const;
    KElement Divide(const KElement& other) const;
    KElement Power(float exponent) const;
    KElement Log() const;
    KElement Abs() const;
    KElement Exp() const;
    // A present measurement with its value negated; an absent one unchanged.
    KElement Negated() const { return IsPresent() ? KElement(-value, error) : *this; }

    // "Absent", or "(value,error)" with two significant digits each.
    std::ostream& Print(std::ostream& os) const;

    friend bool operator==(const KElement&, const KElement&) = default;
};

static_assert(sizeof(KElement) == 8, "KElement is two packed floats");

// Below this a logarithm, or a power with an exponent under 1, has no valid result.
inline constexpr float kElementSmallest = 1e-10f;
