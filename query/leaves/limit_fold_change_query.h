// "Limit Fold Change": the entries whose fold change is among the highest of entries of similar
// intensity, per intensity bin or above a curve a + b/x fitted through the bins.
#pragma once

#include <cstdint>
#include <vector>

#include "query/stream_function.h"
#include "query/tquery.h"

namespace script {
class VariableRecord;
}

class LimitFoldChangeQuery : public quon::Tquery, public KStreamFunction {
public:
    LimitFoldChangeQuery() = default;
    LimitFoldChangeQuery(script::VariableRecord* subset, script::VariableRecord* layer, bool isRow,
                         float limit, bool fitted);

    std::string KindName() const override { return "Limit Fold Change"; }
    // The entry's computed flag; computed first when there are none yet.
    bool Evaluate(std::int64_t entry) override;
    void Refresh() override { Compute(); }
    // Subset name, layer name, the limit in the unit its script call reads: a percentage for rows
    // (RowLfcQuery), a fraction for columns (ColLfcQuery).
    std::ostream& PrintArgument(std::ostream& os, std::size_t index) const override;
    std::ostream& Print(std::ostream& os) const override;
    bool InPalette() const override { return true; }
    void CollectDependencies(script::VariableList& list) const override;
    // Copies everything but the computed flags.
    std::unique_ptr<quon::GraphicComposable> Clone() const override;
    bool EditProperties(quon::BuilderContext& builder) override;
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override;
    // Element "PatternQuery": Subset, Layer, Fitted, Row, Limit, then the flags as a base64 byte block.
    void WriteXml(XmlWriter& writer) const override;
    // "Limit" is 0.1 when absent (files written before it was stored).
    void ReadXml(XmlReader& reader, const QuerySession& session) override;

    // Recomputes the flags from the layer and subset; KError "LHC not well defined: ..." when a bin's
    // intensity falls below 0.002 of the subset's mean intensity (flags then keep what was set before).
    void Compute();
    const std::vector<std::uint8_t>& Flags() const { return flags_; }

    float limit = 0.1f;
    script::VariableRecord* subset = nullptr;
    script::VariableRecord* layer = nullptr;
    bool isRow = true;
    bool fitted = true;

private:
    std::vector<std::uint8_t> flags_;
};

inline constexpr const char* kLfcUndefinedText = "LHC not well defined: please clip values around zero.";
// The fit y = a + b x through the bins stops after this many rounds if it has not settled by then.
inline constexpr int kLfcMaxFitIterations = 1000;
// Convergence of the fit: both coefficients move by at most this much.
inline constexpr double kLfcFitTolerance = 0.001;
