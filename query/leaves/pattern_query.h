// "Pattern": the entries whose measurements over a subset stay within a band around a pattern profile,
// with a number of mismatches allowed.
#pragma once

#include <cstdint>

#include "query/stream_function.h"
#include "query/tquery.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"

namespace script {
class VariableRecord;
}

class PatternQuery : public quon::Tquery, public KStreamFunction {
public:
    // Two new empty programs, empty vectors, no subset or layer, mismatches -1 (rejects every entry).
    PatternQuery() = default;
    PatternQuery(script::VariableRecord* subset, script::VariableRecord* layer, bool isRow,
                 const RefTable& upper, const RefTable& lower, std::int32_t mismatches);
    PatternQuery(script::VariableRecord* subset, script::VariableRecord* layer, bool isRow,
                 script::KProgram upperProgram, script::KProgram lowerProgram, std::int32_t mismatches);

    std::string KindName() const override { return "Pattern"; }
    // Upper pattern U (value = centre, error = tolerance above), lower pattern L (error = tolerance
    // below): a position is a mismatch when x > U + U.error or x < U - L.error. Rows skip missing
    // measurements and positions that U does not cover (negative error); columns skip nothing.
    bool Evaluate(std::int64_t entry) override;
    // Runs both programs when the upper one is defined.
    void Refresh() override;
    // Subset name, layer name, lower pattern, upper pattern, mismatches.
    std::ostream& PrintArgument(std::ostream& os, std::size_t index) const override;
    std::ostream& Print(std::ostream& os) const override;
    bool InPalette() const override { return true; }
    void CollectDependencies(script::VariableList& list) const override;
    // Shares the programs and copies the vectors.
    std::unique_ptr<quon::GraphicComposable> Clone() const override;
    bool EditProperties(quon::BuilderContext& builder) override;
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override;
    // Element "PatternQuery": MisMatch, Subset, Layer, Row, Dirty; then both "Program" elements when the
    // upper program is defined, else both "VectorData" elements.
    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader, const QuerySession& session) override;

    // Whether the pattern comes from the programs rather than the vectors.
    bool UsesPrograms() const { return upperProgram.IsDefined(); }

    script::KProgram upperProgram;
    RefTable upperVector;
    script::KProgram lowerProgram;
    RefTable lowerVector;
    script::VariableRecord* subset = nullptr;
    script::VariableRecord* layer = nullptr;
    bool isRow = true;
    std::int32_t mismatches = -1;

private:
    std::ostream& PrintPattern(std::ostream& os, const script::KProgram& program,
                               const RefTable& vector) const;
};

inline constexpr const char* kPatternQueryRangeText = "Pattern query out of range.";

// The last result of a program as a VECTOR: "Accessing undefined reference!" without one, a clear error
// for another type.
const RefTable& VectorResultOf(const script::KProgram& program);
