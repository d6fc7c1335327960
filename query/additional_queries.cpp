// Additional queries of extension modules and the custom query their scripts build.
#include "query/additional_queries.h"

#include "foundation/progress_link.h"
#include "query/advanced_query.h"
#include "query/query_session.h"
#include "script/core/error.h"
#include "script/core/program.h"
#include "script/core/type_registry.h"

// Built on the first call and returned by reference, so callers add to and read the same list.
std::vector<AdditionalQueryScript>& RowAdditionalQueries() {
    static std::vector<AdditionalQueryScript> list;
    return list;
}

std::vector<AdditionalQueryScript>& ColumnAdditionalQueries() {
    static std::vector<AdditionalQueryScript> list;
    return list;
}

// Two programs are involved: the entry's script is compiled and run to make a text, and that text
// is then compiled as the query's own program, which is not run here.
std::unique_ptr<KAdvancedQuery> RunAdditionalQuery(const AdditionalQueryScript& entry,
                                                   const QuerySession& session) {
    script::KProgram maker = session.NewProgram();
    if (!maker.SetSource(entry.script))
        throw KError("The script of the query \"" + entry.name + "\" could not be compiled.");
    maker.Run(ProgressLink());
    const script::KType* stringType = script::GetType<std::string>();
    // This check has to come before the cast below, which trusts the holder to contain a string.
    if (!maker.ResultType() || !maker.ResultType()->IsSameType(stringType)) return nullptr;
    const script::KObject* value = maker.GetResultValue();
    if (!value || !value->value) return nullptr;
    // Refers into the result held by maker, which therefore has to outlive the use of the text.
    const std::string& text = *static_cast<const std::string*>(value->value);
    if (text.empty()) return nullptr;
    script::KProgram query = session.NewProgram();
    if (!query.SetSource(text))
        throw KError("The query made by \"" + entry.name + "\" could not be compiled.");
    return std::make_unique<KAdvancedQuery>(std::move(query));
}
