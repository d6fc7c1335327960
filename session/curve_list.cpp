// Displayed profiles: staleness by run counter, value ranges, hidden variables and the "Curve" element.
#include "session/curve_list.h"

#include <algorithm>
#include <limits>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"
#include "script/core/session_lookup.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"

namespace session {

namespace {

// A program without a result type counts as giving no vector.
bool GivesVector(const script::KProgram& program) {
    const script::KType* t = program.ResultType();
    return t && t->IsSameType(script::GetType<RefTable>());
}

std::int32_t RunCounter(const script::KProgram& program) {
    return static_cast<std::int32_t>(program.Info().ExecutionCounter);
}

} // namespace

CurveItem::CurveItem() = default;

CurveItem::CurveItem(script::KProgram program, std::int32_t colour, bool stored)
    : colour_(colour), program_(std::move(program)), stored_(stored ? 1 : 0) {}

void CurveItem::Assign(const CurveItem& other) {
    program_ = other.program_;
    seenCounter_ = other.seenCounter_;
    colour_ = other.colour_;
    stored_ = other.stored_;
}

void CurveItem::SetProgram(script::KProgram program, bool stored) {
    program_ = std::move(program);
    stored_ = stored ? 1 : 0;
}

// The type is compared before the cast because the value is an untyped pointer. The reference
// leads to the program's own result, not to a copy.
const RefTable& CurveItem::GetValue() const {
    const script::KObject* result = program_.GetResultValue();
    if (!result || !result->value || !result->type || !result->type->IsSameType(script::GetType<RefTable>()))
        script::ThrowUndefinedReference();
    return *static_cast<const RefTable*>(result->value);
}

// Counter() is the program's number; the count of its runs, which decides staleness, comes from
// RunCounter.
bool CurveItem::SameProgram(const CurveItem& other) const {
    return program_.Counter() == other.program_.Counter();
}

bool CurveItem::IsUpToDate() const {
    return seenCounter_ == RunCounter(program_);
}

void CurveItem::MarkUpToDate() {
    seenCounter_ = RunCounter(program_);
}

// IsUpToDate tests for equality, so one less than the run counter is enough: a program run 5 times
// gets 4, and one that never ran gets -1.
script::KProgram CurveItem::Invalidate() {
    seenCounter_ = RunCounter(program_) - 1;
    return program_;
}

// Two present values 2 with error 0.5 and 5 with error 1 give [1.5, 6] with errors and [2, 5]
// without. With no present value the limits stay reversed, minimum above maximum, which a caller
// can test for.
void CurveItem::GetRange(float& minimum, float& maximum, std::span<const std::uint32_t> indices,
                         bool withErrors) const {
    minimum = std::numeric_limits<float>::max();
    maximum = -std::numeric_limits<float>::max();
    const RefTable& values = GetValue();
    for (std::uint32_t i : indices) {
        const KElement m = values.At(i);
        // Written as a negation so that a NaN error is skipped together with a negative one.
        if (!(m.error >= 0.0f)) continue;
        const float high = withErrors ? m.value + m.error : m.value;
        const float low = withErrors ? m.value - m.error : m.value;
        // The running limit must stay the first argument: std::max and std::min return it when the
        // other is NaN, so a NaN value leaves the range alone.
        maximum = std::max(maximum, high);
        minimum = std::min(minimum, low);
    }
}

// Read and assigned variables are gathered in one list, since a hidden name on either side counts.
// Entries without a variable are passed over.
bool CurveItem::UsesUndefinedVariable() const {
    script::VariableList variables;
    program_.GetUsedVariables(variables);
    program_.GetAssignedVariables(variables);
    return std::any_of(variables.begin(), variables.end(), [](const script::VariableEntry& e) {
        return e.variable && script::IsInternalName(e.variable->name);
    });
}

void CurveItem::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Curve");
    node.Attribute("Colour", colour_)
        .Attribute("Program", program_.Counter())
        .Attribute("Stored", IsStored());
}

// Everything is read into locals and taken over only while the reader is still good, so a failed
// read leaves the item unchanged. The name and the seen counter are not touched.
void CurveItem::ReadXml(XmlReader& reader, const SessionLookup& session) {
    XmlReadNode node(reader, "Curve");
    if (!node.Found() || !reader.Ok()) return;
    std::uint32_t colour = 0;
    int number = 0;
    bool stored = false;
    node.ReadAttribute("Colour", colour);
    node.ReadAttribute("Program", number);
    node.ReadAttribute("Stored", stored);
    if (!reader.Ok()) return;
    colour_ = static_cast<std::int32_t>(colour);
    script::KProgram program;
    if (session.FindProgram(number, program)) program_ = program;
    stored_ = stored ? 1 : 0;
}

// The mark is set on the copy in the list; the caller's item keeps its own counter. The returned
// pointer leads to the list node and holds until that node is erased.
CurveItem* CurveList::Add(const CurveItem& item) {
    if (!GivesVector(item.GetProgram())) return nullptr;
    items_.push_back(item);
    items_.back().MarkUpToDate();
    return &items_.back();
}

CurveItem* CurveList::AddVariable(script::KProgram program, std::int32_t colour, bool stored) {
    if (!GivesVector(program)) return nullptr;
    items_.emplace_back(std::move(program), colour, stored);
    // Out of date even for a program that never ran (run counter 0).
    items_.back().Invalidate();
    return &items_.back();
}

// Only the first match goes: with items over programs 4, 7 and 7, removing 7 leaves 4 and 7. No
// match changes nothing.
void CurveList::RemoveByProgram(const CurveItem& item) {
    const auto found =
        std::find_if(items_.begin(), items_.end(), [&](const CurveItem& c) { return c.SameProgram(item); });
    if (found != items_.end()) items_.erase(found);
}

bool CurveList::RemoveUndefined() {
    return std::erase_if(items_, [](const CurveItem& c) { return c.UsesUndefinedVariable(); }) > 0;
}

// An empty list counts as up to date.
bool CurveList::IsUpToDate() const {
    return std::all_of(items_.begin(), items_.end(), [](const CurveItem& c) { return c.IsUpToDate(); });
}

} // namespace session
