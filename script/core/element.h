// A measurement: one float value with its float error; a negative (or NaN) error marks it absent.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <vector>

class XmlWriter;
class XmlReader;
class XmlWriteNode;
class XmlReadNode;
class BinaryWriter;
class BinaryReader;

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
    // Element "ExpressionValue" with the float attributes "Val" and "Err".
    void WriteXml(XmlWriter& writer) const;
    void ReadXml(XmlReader& reader);

    friend bool operator==(const KElement&, const KElement&) = default;
};

static_assert(sizeof(KElement) == 8, "KElement is two packed floats");

// Below this a logarithm, or a power with an exponent under 1, has no valid result.
inline constexpr float kElementSmallest = 1e-10f;

// The measurement payload: a 4-byte count, then value and error of each element as 4-byte floats, all
// little-endian; in XML inside the current element as base64.
void WriteMeasurements(XmlWriteNode& node, const std::vector<KElement>& elements);
// Fails with "Unable to read vector." on the reader; the destination keeps what was read.
void ReadMeasurements(XmlReadNode& node, std::vector<KElement>& elements);
void ReadMeasurements(XmlReader& reader, std::vector<KElement>& elements);
void WriteMeasurement(BinaryWriter& writer, const KElement& element);
bool ReadMeasurement(BinaryReader& reader, KElement& element);
void WriteMeasurements(BinaryWriter& writer, const std::vector<KElement>& elements);
// A count beyond what the stream holds fails the stream; the elements read so far stay.
bool ReadMeasurements(BinaryReader& reader, std::vector<KElement>& elements);
