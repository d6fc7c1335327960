// "Pattern": the band test, the rebuilding call with its pattern vectors, and "PatternQuery".
#include "query/leaves/pattern_query.h"

#include <ostream>

#include "foundation/arg_string.h"
#include "foundation/progress_link.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/builder_context.h"
#include "query/leaves/query_functions.h"
#include "query/leaves/range_query.h"
#include "query/leaves/session_variable.h"
#include "query/program_xml.h"
#include "query/query_session.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/report_mode.h"
#include "script/core/type_registry.h"
#include "session/layer.h"
#include "session/subset.h"

using session::LayerData;
using session::Subset;

namespace qv = query_variables;

// Hands out the vector inside the program's result without copying it, so the reference lasts no
// longer than that result. Nothing is run here: Evaluate relies on Refresh having run the program,
// and gets the undefined reference error when there is no result.
const RefTable& VectorResultOf(const script::KProgram& program) {
    const script::KObject* result = program.GetResultValue();
    if (!result || !result->value || !result->type) script::ThrowUndefinedReference();
    const script::KType* vector = script::GetType<RefTable>();
    // The cast below is unchecked, so this test is what makes it valid. The message names the
    // expected type first, then the one found.
    if (!result->type->IsSameType(vector))
        throw KError(
            ArgString(LoadResString(kStrQueryProgramType)).Arg(vector->TypeName()).Arg(result->type->TypeName()).Text());
    return *static_cast<const RefTable*>(result->value);
}

// Fixed pattern: both vectors are copied in and the programs stay empty, so UsesPrograms is false.
// Upper comes before lower here, the reverse of the script call.
PatternQuery::PatternQuery(script::VariableRecord* subsetVariable, script::VariableRecord* layerVariable,
                           bool rows, const RefTable& upper, const RefTable& lower, std::int32_t allowed)
    : upperVector(upper), lowerVector(lower), subset(subsetVariable), layer(layerVariable), isRow(rows),
      mismatches(allowed) {}

PatternQuery::PatternQuery(script::VariableRecord* subsetVariable, script::VariableRecord* layerVariable,
                           bool rows, script::KProgram upper, script::KProgram lower, std::int32_t allowed)
    : upperProgram(std::move(upper)), lowerProgram(std::move(lower)), subset(subsetVariable),
      layer(layerVariable), isRow(rows), mismatches(allowed) {}

// Walks the subset's positions on the other axis, columns for a row entry and rows for a column
// entry, and counts those outside the band. The entry itself need not belong to the subset; only
// its range in the layer is checked. With no positions at all the answer is true, provided
// mismatches is 0 or more.
bool PatternQuery::Evaluate(std::int64_t entry) {
    const LayerData& data = qv::LayerOf(layer);
    const Subset& s = qv::SubsetOf(subset);
    const bool programs = UsesPrograms();
    const RefTable& upper = programs ? VectorResultOf(upperProgram) : upperVector;
    const RefTable& lower = programs ? VectorResultOf(lowerProgram) : lowerVector;
    const std::uint32_t count = isRow ? data.Rows() : data.Columns();
    const std::uint32_t across = isRow ? data.Columns() : data.Rows();
    if (entry < 0 || entry >= count) throw KError(isRow ? kPatternQueryRangeText : kValueQueryRangeText);
    if (mismatches < 0) return false;
    const auto n = static_cast<std::uint32_t>(entry);
    const auto& positions = isRow ? s.Columns().Entries() : s.Rows().Entries();
    std::int32_t misses = 0;
    for (std::uint32_t p : positions) {
        if (p >= across) throw KError(isRow ? kPatternQueryRangeText : kValueQueryRangeText);
        const KElement& cell = isRow ? data.At(n, p) : data.At(p, n);
        const KElement u = upper.At(p);
        // Only rows leave out what is missing or what the pattern does not cover.
        if (isRow && (!cell.IsPresent() || u.error < 0.0f)) continue;
        // Both limits are measured from the upper pattern's value; the lower pattern adds only its
        // error. With u.value 5, u.error 1 and a lower error of 2, values from 3 to 6 pass, both
        // ends included.
        const bool miss = cell.value > u.value + u.error || cell.value < u.value - lower.At(p).error;
        // Stops at the first miss beyond the allowance: with mismatches 1, the second miss
        // decides.
        if (miss && ++misses > mismatches) return false;
    }
    return true;
}

// Brings the results that Evaluate reads up to date; fixed vectors need nothing. Only the upper
// program is tested, so a lower one must be defined along with it.
void PatternQuery::Refresh() {
    if (!UsesPrograms()) return;
    upperProgram.Run(ProgressLink());
    lowerProgram.Run(ProgressLink());
}

// Writes one side of the pattern, as the program's text or as a MakeVector call. The choice is
// made from that side's own program, not through UsesPrograms.
std::ostream& PatternQuery::PrintPattern(std::ostream& os, const script::KProgram& program,
                                         const RefTable& vector) const {
    const bool report = script::IsReportMode(os);
    if (program.IsDefined()) {
        if (report) return program.Print(os);
        stringstr source;
        program.Print(source);
        // A command end inside the call would not read back.
        return os << script::KProgram::StripCommandEnd(source.Text());
    }
    if (report) return os << "<manually edited vector>";
    // Values and errors alternate: the elements (1, 0.5) and (2, 0.25) give
    // MakeVector(1,0.5,2,0.25), and an empty vector gives MakeVector().
    os << "MakeVector(";
    const char* const separator = IsQuerySourceForm(os) ? ", " : ",";
    const auto& elements = vector.Elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i) os << separator;
        os << elements[i].value << separator << elements[i].error;
    }
    return os << ')';
}

// The order must stay that of the parameters of RowPatternQuery and ColPatternQuery, lower before
// upper, or the printed call would read back with its sides swapped. An index past 4 prints
// nothing.
std::ostream& PatternQuery::PrintArgument(std::ostream& os, std::size_t index) const {
    switch (index) {
    case 0:
        return qv::PrintName(os, subset);
    case 1:
        return qv::PrintName(os, layer);
    case 2:
        return PrintPattern(os, lowerProgram, lowerVector);
    case 3:
        return PrintPattern(os, upperProgram, upperVector);
    case 4:
        return os << mismatches;
    default:
        return os;
    }
}

std::ostream& PatternQuery::Print(std::ostream& os) const {
    // These names are looked up among the script function prototypes, so they must match the ones
    // KPatternQueryFunc sets.
    return PrintStreamCall(os, isRow ? "RowPatternQuery" : "ColPatternQuery", *this);
}

void PatternQuery::CollectDependencies(script::VariableList& list) const {
    qv::AddDependency(list, subset);
    qv::AddDependency(list, layer);
    if (!UsesPrograms()) return;
    upperProgram.GetUsedVariables(list);
    lowerProgram.GetUsedVariables(list);
}

std::unique_ptr<quon::GraphicComposable> PatternQuery::Clone() const {
    auto copy = Tquery::Clone();
    // The cast needs the base clone to be a PatternQuery. The members this class adds are copied
    // one by one, so a new one has to be added here as well.
    auto& q = static_cast<PatternQuery&>(*copy);
    q.upperProgram = upperProgram;
    q.upperVector = upperVector;
    q.lowerProgram = lowerProgram;
    q.lowerVector = lowerVector;
    q.subset = subset;
    q.layer = layer;
    q.isRow = isRow;
    q.mismatches = mismatches;
    return copy;
}

// Edits a separate choice and writes it back only once the editor is accepted and a pattern is
// defined, so both false returns leave the query as it was.
bool PatternQuery::EditProperties(quon::BuilderContext& builder) {
    quon::BuilderContext::PatternChoice choice;
    if (subset) {
        // A subset variable without value fails here, as everywhere else.
        qv::SubsetOf(subset);
        choice.subset = subset;
    } else {
        choice.subset = builder.CompleteSet();
    }
    choice.layer = layer ? layer : builder.CurrentLayer();
    choice.upperProgram = upperProgram;
    choice.lowerProgram = lowerProgram;
    choice.mismatches = mismatches;
    choice.isRow = isRow;
    if (!upperProgram.IsDefined() && !upperVector.Empty()) {
        choice.manual = true;
        choice.upperVector = upperVector;
        choice.lowerVector = lowerVector;
    }
    if (!builder.EditPattern(choice)) return false;
    if (!choice.defined) {
        builder.ShowMessage("No pattern defined!");
        return false;
    }
    if (choice.manual) {
        // Clearing the programs is what makes the vectors count, since UsesPrograms looks at the
        // upper program.
        upperProgram = script::KProgram();
        lowerProgram = script::KProgram();
        upperVector = choice.upperVector;
        lowerVector = choice.lowerVector;
    } else {
        upperProgram = choice.upperProgram;
        lowerProgram = choice.lowerProgram;
    }
    subset = choice.subset;
    layer = choice.layer;
    mismatches = choice.mismatches;
    return true;
}

std::unique_ptr<quon::GraphicComposable> PatternQuery::NewInstance() const {
    return std::make_unique<PatternQuery>();
}

void PatternQuery::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "PatternQuery");
    const bool dirty = UsesPrograms();
    node.Attribute("MisMatch", mismatches)
        .Attribute("Subset", qv::NameOf(subset))
        .Attribute("Layer", qv::NameOf(layer))
        .Attribute("Row", isRow)
        .Attribute("Dirty", dirty);
    // Dirty tells ReadXml which of the two forms follows. Both elements of a pair have the same
    // name, so only their order, upper before lower, tells them apart, and it has to match the
    // reading order.
    if (dirty) {
        WriteProgramXml(upperProgram, writer);
        WriteProgramXml(lowerProgram, writer);
    } else {
        upperVector.WriteXml(writer);
        lowerVector.WriteXml(writer);
    }
}

void PatternQuery::ReadXml(XmlReader& reader, const QuerySession& session) {
    XmlReadNode node(reader, "PatternQuery");
    if (!node.Found() || !reader.Ok()) return;
    std::string subsetName, layerName;
    bool dirty = false;
    node.ReadAttribute("MisMatch", mismatches);
    reader.ReadAttribute("Subset", subsetName);
    reader.ReadAttribute("Layer", layerName);
    node.ReadAttribute("Row", isRow);
    node.ReadAttribute("Dirty", dirty);
    subset = qv::Find(session, subsetName, qv::Kind::Subset);
    layer = qv::Find(session, layerName, qv::Kind::Layer);
    if (!reader.Ok()) return;
    if (dirty) {
        upperProgram = session.NewProgram();
        ReadProgramXml(reader, upperProgram);
        lowerProgram = session.NewProgram();
        ReadProgramXml(reader, lowerProgram);
    } else {
        upperVector.ReadXml(reader);
        lowerVector.ReadXml(reader);
    }
}
