// "Custom": the QUERY result of a program, printed as its source and stored with its last result.
#include "query/advanced_query.h"

#include <ostream>

#include "foundation/arg_string.h"
#include "foundation/debug_stream.h"
#include "foundation/progress_link.h"
#include "foundation/string_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/builder_context.h"
#include "query/kquery.h"
#include "query/program_xml.h"
#include "query/query_registry.h"
#include "query/query_session.h"
#include "query/query_type.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/report_mode.h"

namespace {

// The program's result holder as a QUERY value; none when the program has no result.
KQuery* QueryCell(const script::KProgram& program) {
    const script::KObject* result = program.GetResultValue();
    // A missing result is told apart from one of the wrong type: the first gives null and leaves
    // the decision to the caller, the second throws with both type names.
    if (!result || !result->value || !result->type) return nullptr;
    const script::KType* query = QueryType();
    if (!result->type->IsSameType(query))
        throw KError(
            ArgString(LoadResString(kStrQueryProgramType)).Arg(query->TypeName()).Arg(result->type->TypeName()).Text());
    return static_cast<KQuery*>(result->value);
}

} // namespace

// Turns the null of QueryCell into an undefined reference error. The reference leads into the
// program's own result, so copy it before the program runs again.
const KQuery& QueryResultOf(const script::KProgram& program) {
    const KQuery* q = QueryCell(program);
    if (!q) script::ThrowUndefinedReference();
    return *q;
}

// Answers from the kept result and never runs the program, so a refresh must have succeeded
// before.
bool KAdvancedQuery::Evaluate(std::int64_t entry) {
    if (!kept_->present) script::ThrowUndefinedReference();
    return kept_->query.Matches(entry);
}

void KAdvancedQuery::Refresh() {
    RefreshInCalculation(ProgressLink());
}

void KAdvancedQuery::RefreshInCalculation(const ProgressLink& progress) {
    program_.Run(progress);
    // After a cancelled run the program's result is not looked at, and the previous kept result
    // stays in use.
    if (!progress.KeepGoing()) return;
    // The copy is made before anything is changed: if the result is missing or no query, the throw
    // leaves the kept one as it was.
    KQuery copy = QueryResultOf(program_);
    kept_->query = std::move(copy);
    kept_->present = true;
}

void KAdvancedQuery::SetProgram(script::KProgram program) {
    program_ = std::move(program);
    // A new holder instead of a cleared one, because clones may share the old one and must keep
    // their result.
    kept_ = std::make_shared<Kept>();
}

std::ostream& KAdvancedQuery::Print(std::ostream& os) const {
    // Outside a report the query is printed as bare source, without the command end.
    if (script::IsReportMode(os)) return program_.Print(os);
    stringstr source;
    program_.Print(source);
    return os << script::KProgram::StripCommandEnd(source.Text());
}

void KAdvancedQuery::CollectDependencies(script::VariableList& list) const {
    program_.GetUsedVariables(list);
}

std::unique_ptr<quon::GraphicComposable> KAdvancedQuery::Clone() const {
    auto copy = Tquery::Clone();
    auto& q = static_cast<KAdvancedQuery&>(*copy);
    q.program_ = program_;
    // The holder itself is shared, not its content: a later refresh of either query is seen by
    // both, until SetProgram gives one of them its own.
    q.kept_ = kept_;
    return copy;
}

bool KAdvancedQuery::EditProperties(quon::BuilderContext& builder) {
    script::KProgram edited = program_;
    if (!builder.EditCustom(edited)) return false;
    // An unchanged program is not set again, as that would throw away its result.
    if (!(edited == program_)) SetProgram(std::move(edited));
    return true;
}

std::unique_ptr<quon::GraphicComposable> KAdvancedQuery::NewInstance() const {
    return std::make_unique<KAdvancedQuery>();
}

void KAdvancedQuery::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "CustomQuery");
    WriteProgramXml(program_, writer);
    // A program that never ran has no result to keep; reading such an element runs the program instead,
    // so the document can still be saved.
    if (kept_->present) {
        XmlWriteNode kept(writer, "Result");
        kept_->query.Write(writer);
    }
}

void KAdvancedQuery::ReadXml(XmlReader& reader, const QuerySession& session) {
    XmlReadNode node(reader, "CustomQuery");
    if (!node.Found() || !reader.Ok()) return;
    // Also starts with an empty holder, so no result of an earlier program survives a failed read.
    SetProgram(session.NewProgram());
    ReadProgramXml(reader, program_);
    if (!reader.Ok()) return;
    if (reader.NextChild()) {
        XmlReadNode kept(reader, "Result");
        std::unique_ptr<quon::Tquery> query = ReadQueryElement(reader, session);
        if (!reader.Ok()) return;
        kept_->query.Reset(std::move(query));
        // Set only once the stored query was read without error, so Evaluate never sees half a
        // result.
        kept_->present = true;
        return;
    }
    // A stored program without a result is run now. If that fails, the error goes to the debug
    // output and loading continues; Evaluate then throws until a refresh succeeds.
    try {
        Refresh();
    } catch (const std::exception& e) {
        DebugStream() << e.what() << std::endl;
    }
}
