// "Value" and "Error": the entries whose measurements over a subset lie strictly inside a range, with a
// number of mismatches allowed.
#pragma once

#include <cstdint>

#include "query/stream_function.h"
#include "query/tquery.h"

namespace script {
class VariableRecord;
}

class KRangeQuery : public quon::Tquery, public KStreamFunction {
public:
    KRangeQuery() = default;
    KRangeQuery(script::VariableRecord* subset, script::VariableRecord* layer, bool isRow, float min,
                float max, std::uint32_t mismatches);

    // Over the subset's columns (rows for a column query), in their order: a position agrees when
    // min < x < max, so a bound or a NaN is a mismatch; stops once the mismatches exceed the allowance.
    // Missing measurements are tested like any other (their stored value, or their negative error).
    bool Evaluate(std::int64_t entry) override;
    // Subset name, layer name, min, max, mismatches.
    std::ostream& PrintArgument(std::ostream& os, std::size_t index) const override;
    std::ostream& Print(std::ostream& os) const override;
    bool InPalette() const override { return true; }
    void CollectDependencies(script::VariableList& list) const override;
    std::unique_ptr<quon::GraphicComposable> Clone() const override;
    bool EditProperties(quon::BuilderContext& builder) override;
    // Element "RangeQuery": Min, Max, MisMatch, Subset, Layer, Row.
    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader, const QuerySession& session) override;

    virtual bool UsesErrors() const = 0;

    float min = 0.0f;
    float max = 0.0f;
    std::uint32_t mismatches = 0;
    script::VariableRecord* subset = nullptr;
    script::VariableRecord* layer = nullptr;
    bool isRow = true;

private:
    // The script call for this kind and axis.
    const char* CallName() const;
};

class KValueQuery : public KRangeQuery {
public:
    using KRangeQuery::KRangeQuery;
    std::string KindName() const override { return "Value"; }
    bool UsesErrors() const override { return false; }
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override;
};

class KErrorQuery : public KRangeQuery {
public:
    using KRangeQuery::KRangeQuery;
    std::string KindName() const override { return "Error"; }
    bool UsesErrors() const override { return true; }
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override;
};

// The error of an entry number outside the layer.
inline constexpr const char* kValueQueryRangeText = "Value query out of range.";
