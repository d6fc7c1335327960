// The input filters of the neural-network classifier: each turns one kind of raw observation into a fixed
// slice of the network's inputs and keeps the statistics by which that slice is scaled. A negative value
// marks a missing one throughout.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SpeciesClassifier;
class XmlReader;
class XmlWriter;

class InputFilter {
public:
    InputFilter(std::string name, int width, bool replaceAvg, bool subtractAvg, bool divideRms);
    virtual ~InputFilter();
    InputFilter(const InputFilter&) = delete;
    InputFilter& operator=(const InputFilter&) = delete;

    // "InputFilter" with its statistics; a kind with more to store wraps it in its own element.
    virtual void Read(XmlReader& reader);
    virtual void Write(XmlWriter& writer) const;
    virtual bool Equals(const InputFilter& other) const;
    virtual int TypeId() const = 0;
    // After reading: what in the stored statistics does not cover the width, or empty when all fits.
    virtual std::string CheckStored() const;

    // membership: one byte per class, non-zero for the classes the example belongs to. Missing values are
    // accumulated like any other.
    void AccumulateExample(const std::vector<unsigned char>& membership, const double* values);
    // The transformations work on the first `width` values.
    void ReplaceMissing(double* values) const;
    void ReplaceMissingForClass(std::size_t cls, double* values) const;
    void ScaleByMaximum(double* values) const;
    // Centres (subtractAvg) and scales to a root mean square of 1 (divideRms); an example of all zeros
    // stays as it is.
    void NormaliseExample(double* values) const;
    void SetAllMaxima(double x);

    int width;
    std::string name;
    std::vector<double> sums;
    // Starts at 0, so never below it.
    std::vector<double> maxima;
    std::vector<std::int32_t> examples;
    // One row more than the classes of the accumulated examples; the last row stays zero.
    std::vector<std::vector<double>> sumsPerClass;
    std::vector<std::vector<std::int32_t>> examplesPerClass;
    std::string errorText;
    SpeciesClassifier* owner = nullptr;
    bool subtractAvg;
    bool divideRms;
    bool replaceAvg;
    bool scaleAll = false;

protected:
    // Hands the slice to the owner; false when there is none or it refuses.
    bool Deliver(std::vector<double> slice);
};

// A fixed-length vector of values.
class ClosedCharSetFilter : public InputFilter {
public:
    static constexpr int kTypeId = 2;
    ClosedCharSetFilter(std::string name, int width);
    int TypeId() const override { return kTypeId; }
    bool SetInput(const double* values, int count);
};

// A profile of which a byte mask selects the positions used.
class FingerPrintFilter : public InputFilter {
public:
    static constexpr int kTypeId = 3;
    FingerPrintFilter(std::string name, int width);
    FingerPrintFilter(std::string name, const unsigned char* mask, std::size_t length);
    int TypeId() const override { return kTypeId; }
    void Read(XmlReader& reader) override;
    void Write(XmlWriter& writer) const override;
    bool Equals(const InputFilter& other) const override;

    // Without a mask the first `width` values; positions beyond the profile count as missing.
    bool SetInput(const double* profile, std::size_t count);
    void SetMask(const unsigned char* bytes, std::size_t length);

    std::vector<unsigned char> mask;
};

// Values of named characters; a name not seen before adds an input at the end of the slice.
class OpenCharSetFilter : public InputFilter {
public:
    static constexpr int kTypeId = 1;
    explicit OpenCharSetFilter(std::string name);
    int TypeId() const override { return kTypeId; }
    void Read(XmlReader& reader) override;
    void Write(XmlWriter& writer) const override;
    bool Equals(const InputFilter& other) const override;

    bool SetInput(const std::vector<std::string>& names, const double* values, std::size_t count);

    std::map<std::string, int> indices;
};

// The filter stored in an "InputFilterType" element; none for a type number that names no kind. Damage
// is recorded on the reader.
std::unique_ptr<InputFilter> CreateFilterFromXml(XmlReader& reader, int classCount);
void WriteFilterWithType(const InputFilter& filter, XmlWriter& writer);
