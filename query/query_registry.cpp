// The query registry, the application registry of row and column queries, and the reader of one "Query"
// element in both its forms.
#include "query/query_registry.h"

#include <algorithm>
#include <exception>

#include "foundation/arg_string.h"
#include "foundation/progress_link.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/advanced_query.h"
#include "query/composite_query.h"
#include "query/index_set_query.h"
#include "query/kquery.h"
#include "query/query_session.h"
#include "query/query_type.h"
#include "query/trivial_query.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/type_registry.h"

void QueryRegistry::Register(std::unique_ptr<quon::GraphicComposable> prototype) {
    if (!prototype) return;
    std::string name = prototype->KindName();
    prototypes_.insert_or_assign(std::move(name), std::move(prototype));
}

std::unique_ptr<quon::GraphicComposable> QueryRegistry::Instantiate(std::string_view kindName) const {
    const auto at = prototypes_.find(kindName);
    return at == prototypes_.end() ? nullptr : at->second->NewInstance();
}

const quon::GraphicComposable* QueryRegistry::GetAt(std::size_t i) const {
    if (i >= prototypes_.size()) return nullptr;
    return std::next(prototypes_.begin(), static_cast<std::ptrdiff_t>(i))->second.get();
}

void QueryRegistry::WriteQuery(const quon::GraphicComposable* query, XmlWriter& writer) const {
    XmlWriteNode node(writer, elementName_);
    if (!query) {
        node.WriteAttribute("Name", "");
        return;
    }
    node.WriteAttribute("Name", query->KindName());
    query->WriteXml(writer);
}

std::unique_ptr<quon::GraphicComposable> QueryRegistry::ReadQuery(XmlReader& reader,
                                                                  const QuerySession& session) const {
    XmlReadNode node(reader, elementName_);
    if (!node.Found() || !reader.Ok() || !reader.HasAttribute("Name")) return nullptr;
    std::string name;
    reader.ReadAttribute("Name", name);
    std::unique_ptr<quon::GraphicComposable> query = Instantiate(name);
    if (query) query->ReadXml(reader, session);
    return query;
}

QueryRegistry& ApplicationQueryRegistry() {
    // The prototypes use the registered types until they are destroyed: the type registry is built
    // first, so that at exit it is destroyed after the registry.
    static const bool typesFirst = (script::TypeRegistry::Root(), true);
    (void)typesFirst;
    static QueryRegistry registry("Query");
    static const bool filled = [] {
        RegisterQueryValueType();
        registry.Register(std::make_unique<quon::Tquery_and>());
        registry.Register(std::make_unique<quon::Tquery_or>());
        registry.Register(std::make_unique<quon::Tquery_not>());
        registry.Register(std::make_unique<quon::Tquery_xor>());
        // The kinds that read layers and subsets live above the session and are added by
        // RegisterQueryType (query/leaves/leaf_queries.h).
        registry.Register(std::make_unique<KTrivialQuery>());
        registry.Register(std::make_unique<KIndexSetQuery>());
        registry.Register(std::make_unique<KAdvancedQuery>());
        return true;
    }();
    (void)filled;
    return registry;
}

namespace {

// Depth of the query elements being read on this thread: a damaged document must not exhaust the stack.
thread_local int t_depth = 0;

struct DepthScope {
    DepthScope() { ++t_depth; }
    ~DepthScope() { --t_depth; }
};

// A stored size hint only reserves room; a damaged one must not reserve gigabytes.
constexpr std::size_t kMaxSizeHint = std::size_t{1} << 20;

// The older form: script text that evaluates to a QUERY value.
std::unique_ptr<quon::Tquery> EvaluateQueryText(XmlReader& reader, const QuerySession& session) {
    int hint = 0;
    if (reader.HasAttribute("SizeHint")) reader.ReadAttribute("SizeHint", hint);
    const std::string text =
        reader.ReadText(static_cast<std::size_t>(std::clamp<long>(hint, 0, kMaxSizeHint)));
    if (!reader.Ok()) return nullptr;
    try {
        script::KProgram program = session.NewProgram();
        program.SetSource(text);
        // Text that cannot give a query is not run at all.
        const script::KType* type = program.ResultType();
        if (!type || !type->IsSameType(QueryType()))
            throw KError(ArgString(LoadResString(kStrQueryProgramType))
                             .Arg(QueryType()->TypeName())
                             .Arg(type ? type->TypeName() : "")
                             .Text());
        program.Run(ProgressLink());
        const quon::Tquery* query = QueryResultOf(program).Get();
        return query ? query->CloneQuery() : nullptr;
    } catch (const std::exception& e) {
        std::string message = e.what();
        if (!message.empty() && message.back() == '\n') message.pop_back();
        reader.Error(message);
    }
    return nullptr;
}

} // namespace

std::unique_ptr<quon::Tquery> ReadQueryElement(XmlReader& reader, const QuerySession& session) {
    XmlReadNode node(reader, "Query");
    if (!node.Found() || !reader.Ok()) return nullptr;
    const DepthScope depth;
    if (t_depth > kMaxQueryDepth) {
        reader.Error(ArgString(LoadResString(kStrQueriesTooDeep)).Arg(kMaxQueryDepth).Text());
        return nullptr;
    }
    if (!reader.HasAttribute("Name")) return EvaluateQueryText(reader, session);
    std::string name;
    reader.ReadAttribute("Name", name);
    std::unique_ptr<quon::Tquery> query = quon::AsQuery(ApplicationQueryRegistry().Instantiate(name));
    if (query) query->ReadXml(reader, session);
    return query;
}
