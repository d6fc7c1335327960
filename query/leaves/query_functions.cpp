// The query script functions: the leaf builders, the manual selections, the operators and EvaluateQuery.
#include "query/leaves/query_functions.h"

#include <cassert>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "query/composite_query.h"
#include "query/index_set_query.h"
#include "query/kquery.h"
#include "query/leaves/leaf_queries.h"
#include "query/leaves/limit_fold_change_query.h"
#include "query/leaves/pattern_query.h"
#include "query/leaves/range_query.h"
#include "query/leaves/session_variable.h"
#include "query/leaves/string_query.h"
#include "query/query_type.h"
#include "query/trivial_query.h"
#include "script/core/array_type.h"
#include "script/core/ref_table.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;

namespace script {

namespace {

namespace qv = query_variables;

// The report templates: the value and pattern forms differ only in their words.
std::string RangeTemplate(bool rows, const char* what, const char* range) {
    // Slots [a0] to [a4] are argument positions: subset, layer, low bound, high bound, mismatches.
    // They follow the order in which the constructors add their parameters, so the two have to
    // change together.
    return std::string("[b][c;green]Selects [b][c;]the ") + (rows ? "[h+]" : "[v+]") +
           " in the subset [a0] of layer [a1] whose [c;red] " + what + " [c;]are in the " + range +
           " [[a2],[a3]], with [a4] mismatches allowed.";
}

std::string StringTemplate(bool regex) {
    return std::string(
               "[b][c;green]Selects [b][c;]the items in the texttable [a0] whose entries in field [a1]") +
           (regex ? " match the regular expression " : " match the whole text ") +
           "[a2]; case-sensitive: [a3].";
}

// An axis of 0 means the function belongs to neither rows nor columns and gets the query category
// alone.
void QueryCategories(KFunction& f, int axis) {
    f.AddCategory(Category(kCategoryQuery));
    if (axis) f.AddCategory(Category(axis));
}

// The Compute methods that build a query get their target here and replace the tree in it with
// Reset; the KQuery object itself stays.
KQuery& ResultQuery(KObject& result) {
    return *CheckedRef<KQuery>::Get(result);
}

// An empty query throws, just as an undefined reference does, so the operators get a tree for each
// operand.
const KQuery& ArgumentQuery(const KObject& argument) {
    const KQuery& q = *CheckedRef<KQuery>::Get(argument);
    if (q.IsEmpty()) ThrowUndefinedReference();
    return q;
}

const KType* TableParameter() {
    // By reference, so that the function sees the table itself and with it the variable that holds it.
    return GetRefType<KTableInfo>();
}

const KType* IntArrayType() {
    return TypeRegistry::Root().EntryOf(GetType<int>())->TypeOfDimension(1);
}

// Script numbers count from 1; the wrap keeps the smallest integer harmless (it matches no entry).
std::int32_t EntryFromScript(int n) {
    // Subtracting as unsigned avoids signed overflow, which is undefined. 1 gives 0, 0 gives -1,
    // and -2147483648 gives 2147483647.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) - 1u);
}

} // namespace

// One class covers four script functions; the two flags choose the name, such as RowValueQuery or
// ColumnErrorQuery, and the wording. The name is also the key for QueryFunctionPrototype. It
// starts with Column here, but with Col in the pattern and fold change functions.
KRangeQueryFunc::KRangeQueryFunc(bool rows, bool errors) : rows_(rows), errors_(errors) {
    const char* axis = rows ? "rows" : "columns";
    const std::string name = std::string(rows ? "Row" : "Column") + (errors ? "ErrorQuery" : "ValueQuery");
    SetTexts(name, "query " + name + "(subset 's',layer 'l',float 'min',float 'max',integer 'mis')",
             std::string("Selects the ") + axis + " in the subset 's' of layer 'l' whose " +
                 (errors ? "errors" : "values") +
                 " lie between 'min' and 'max' with 'mis' mismatches allowed.");
    SetReturnType(QueryType());
    AddParameter<KSubsetAccess>("s");
    AddParameter<KLayerAccess>("l");
    AddParameter<float>("min");
    AddParameter<float>("max");
    AddParameter<int>("mis");
    QueryCategories(*this, rows ? kCategoryRow : kCategoryColumn);
    SetTemplate(RangeTemplate(rows, errors ? "errors" : "values", "range"));
}

// The arguments are read by position, so the indexes must follow the AddParameter calls above.
// Subset and layer go into the query as their variables, not as the data they hold now.
void KRangeQueryFunc::Compute(KObject& result, ArgumentList& a) {
    KQuery& r = ResultQuery(result);
    auto* subset = qv::VariableOf(*CheckedRef<KSubsetAccess>::Get(a[0]));
    auto* layer = qv::VariableOf(*CheckedRef<KLayerAccess>::Get(a[1]));
    const float min = *CheckedRef<float>::Get(a[2]);
    const float max = *CheckedRef<float>::Get(a[3]);
    const auto mis = static_cast<std::uint32_t>(*CheckedRef<int>::Get(a[4]));
    if (errors_)
        r.Reset(std::make_unique<KErrorQuery>(subset, layer, rows_, min, max, mis));
    else
        r.Reset(std::make_unique<KValueQuery>(subset, layer, rows_, min, max, mis));
}

// The printed form of PatternQuery uses these names and this parameter order. Changing either here
// without PatternQuery::Print and PrintArgument leaves calls that cannot be read back.
KPatternQueryFunc::KPatternQueryFunc(bool rows) : rows_(rows) {
    const std::string name = rows ? "RowPatternQuery" : "ColPatternQuery";
    SetTexts(name, "query " + name + "(subset 's',layer 'l',vector 'lower',vector 'upper',integer 'mis')",
             std::string("Selects the ") + (rows ? "rows" : "columns") +
                 " in the subset 's' of layer 'l' whose values lie within the pattern ('lower','upper') with "
                 "'mis' mismatches allowed.");
    SetReturnType(QueryType());
    AddParameter<KSubsetAccess>("s");
    AddParameter<KLayerAccess>("l");
    AddParameter<RefTable>("lower");
    AddParameter<RefTable>("upper");
    AddParameter<int>("mis");
    QueryCategories(*this, rows ? kCategoryRow : kCategoryColumn);
    SetTemplate(RangeTemplate(rows, "values", "pattern"));
}

void KPatternQueryFunc::Compute(KObject& result, ArgumentList& a) {
    KQuery& r = ResultQuery(result);
    auto* subset = qv::VariableOf(*CheckedRef<KSubsetAccess>::Get(a[0]));
    auto* layer = qv::VariableOf(*CheckedRef<KLayerAccess>::Get(a[1]));
    const RefTable& lower = *CheckedRef<RefTable>::Get(a[2]);
    const RefTable& upper = *CheckedRef<RefTable>::Get(a[3]);
    const int mis = *CheckedRef<int>::Get(a[4]);
    // The script call gives lower before upper, while the constructor takes upper first. Both are
    // RefTable, so the compiler would not notice a swap. The vectors are copied, so the query does
    // not depend on the arguments afterwards.
    r.Reset(std::make_unique<PatternQuery>(subset, layer, rows_, upper, lower, mis));
}

KLfcQueryFunc::KLfcQueryFunc(bool rows) : rows_(rows) {
    const std::string name = rows ? "RowLfcQuery" : "ColLfcQuery";
    SetTexts(name, "query " + name + "(subset 's',layer 'l',float 'limit')",
             std::string("Selects the ") + (rows ? "rows" : "columns") +
                 " in the subset 's' of layer 'l' that conform a limit fold change query.");
    SetReturnType(QueryType());
    AddParameter<KSubsetAccess>("s");
    AddParameter<KLayerAccess>("l");
    AddParameter<float>("limit");
    QueryCategories(*this, rows ? kCategoryRow : kCategoryColumn);
    SetTemplate(
        std::string("[b][c;green]Selects [b][c;]the ") + (rows ? "[h+]" : "[v+]") +
        " in the subset [a0] of layer [a1] that conform a [c;red] Fold Change [c;]limit to the top [a2].");
}

// RowLfcQuery with 10 and ColLfcQuery with 0.1 both end up storing the fraction 0.1.
void KLfcQueryFunc::Compute(KObject& result, ArgumentList& a) {
    KQuery& r = ResultQuery(result);
    auto* subset = qv::VariableOf(*CheckedRef<KSubsetAccess>::Get(a[0]));
    auto* layer = qv::VariableOf(*CheckedRef<KLayerAccess>::Get(a[1]));
    const float limit = *CheckedRef<float>::Get(a[2]);
    // Rows take a percentage; in double, so that 10 gives exactly the fraction 0.1 does.
    const float fraction = rows_ ? static_cast<float>(static_cast<double>(limit) * 0.01) : limit;
    // The call has no argument for the fitted flag, so a query built from script uses the fitted
    // curve rather than the separate bins.
    r.Reset(std::make_unique<LimitFoldChangeQuery>(subset, layer, rows_, fraction, true));
}

KStringQueryFunc::KStringQueryFunc(bool regex) : regex_(regex) {
    const std::string name = regex ? "StringRegularQuery" : "StringQuery";
    SetTexts(name, "query " + name + "(textfields 't',integer 'table',string 'expr',bool 'case')",
             std::string("Selects the items in the textfields 't' whose entries in field 'table' ") +
                 (regex ? "match regular expression 'expr'"
                       : "match the whole text 'expr' (StringRegularQuery finds a part of a text)") +
                 ", case-sensitive or not 'case'.");
    SetReturnType(QueryType());
    AddParameter(TableParameter(), "t");
    AddParameter<int>("table");
    AddParameter<std::string>("expr");
    AddParameter<bool>("case");
    QueryCategories(*this, 0);
    SetTemplate(StringTemplate(regex));
}

void KStringQueryFunc::Compute(KObject& result, ArgumentList& a) {
    KQuery& r = ResultQuery(result);
    auto* table = qv::VariableOf(*CheckedRef<KTableInfo>::Get(a[0]));
    const int field = *CheckedRef<int>::Get(a[1]);
    const std::string& pattern = *CheckedRef<std::string>::Get(a[2]);
    const bool caseSensitive = *CheckedRef<bool>::Get(a[3]);
    // The leading :: is needed: inside namespace script, KStringQuery is the function class, not
    // the query node. Fields count from 1 in script, so field 1 becomes index 0.
    r.Reset(std::make_unique<::KStringQuery>(table, pattern, EntryFromScript(field), caseSensitive, regex_));
}

KSetQuery::KSetQuery(SessionReader* session) : SessionReaderFunction(session) {
    SetTexts("SetQuery", "query SetQuery(integer rownr, ...)",
             "Selects the entries who were explicitely listed as an argument.");
    SetReturnType(QueryType());
    AddParameter<int>("rownr");
    // Turns off the fixed argument count, so that the one declared parameter stands for a whole
    // list; Compute reads each argument as an integer.
    fixedArguments = false;
    QueryCategories(*this, 0);
    SetTemplate("[b][c;green]Selects [b][c;]the entries with number: [p0;, ]");
}

// SetQuery(3, 1, 3) passes on 2, 0, 2: order and duplicates are left to KIndexSetQuery. A number
// of 0 becomes -1.
void KSetQuery::Compute(KObject& result, ArgumentList& a) {
    KQuery& r = ResultQuery(result);
    std::vector<std::int32_t> entries;
    entries.reserve(a.size());
    for (const auto& argument : a)
        entries.push_back(EntryFromScript(*CheckedRef<int>::Get(argument)));
    r.Reset(std::make_unique<KIndexSetQuery>(std::move(entries)));
}

// Shares the name SetQuery with the function above, so the two are told apart by their parameters
// alone: an integer array here, loose integers there.
KArraySetQuery::KArraySetQuery(SessionReader* session) : SessionReaderFunction(session) {
    SetTexts("SetQuery", "query SetQuery(integer rows[])",
             "Selects the entries who were explicitely listed in the array.");
    SetReturnType(QueryType());
    AddParameter(IntArrayType(), "rows");
    QueryCategories(*this, 0);
}

void KArraySetQuery::Compute(KObject& result, ArgumentList& a) {
    KQuery& r = ResultQuery(result);
    const auto& array = *CheckedRef<ArrayValue>::Get(a[0]);
    const KType* element = GetType<int>();
    std::vector<std::int32_t> entries;
    entries.reserve(array.count);
    // The element type works out where item i lies, which is why the pointer has to be cast back
    // to int. An empty array gives a query with an empty list.
    for (std::uint32_t i = 0; i < array.count; ++i)
        entries.push_back(
            EntryFromScript(*static_cast<const int*>(element->ArrayElement(array.elements, i))));
    r.Reset(std::make_unique<KIndexSetQuery>(std::move(entries)));
}

// The switch sets the texts; after it, and, or and xor take two queries while not takes one.
KQueryOperator::KQueryOperator(Op op) : op_(op) {
    switch (op) {
    case Op::And:
        SetTexts("and", "query and query", "Preforms logical and-function.");
        break;
    case Op::Or:
        SetTexts("or", "query or query", "Preforms logical or-function.");
        break;
    case Op::Xor:
        SetTexts("xor", "query xor query", "Preforms logical xor-function.");
        break;
    case Op::Not:
        SetTexts("not", "not(query)", "Preforms logical not-function.");
        break;
    }
    SetReturnType(QueryType());
    AddParameter(QueryType(), "");
    if (op != Op::Not) AddParameter(QueryType(), "");
    QueryCategories(*this, 0);
}

// Builds a new node with copies of the operands below it, so the result owns its tree, and putting
// another query into an operand variable later does not affect it.
void KQueryOperator::Compute(KObject& result, ArgumentList& a) {
    KQuery& r = ResultQuery(result);
    std::unique_ptr<quon::Tquery> node;
    switch (op_) {
    case Op::And:
        node = std::make_unique<quon::Tquery_and>();
        break;
    case Op::Or:
        node = std::make_unique<quon::Tquery_or>();
        break;
    case Op::Xor:
        node = std::make_unique<quon::Tquery_xor>();
        break;
    case Op::Not:
        node = std::make_unique<quon::Tquery_not>();
        break;
    }
    // Every operand is checked before the result changes, so a failed call leaves it as it was.
    std::vector<const quon::Tquery*> operands;
    for (const auto& argument : a)
        operands.push_back(ArgumentQuery(argument).Get());
    // The copies are made before Reset: should the result also be one of the operands, its old
    // tree is still there to copy.
    for (const quon::Tquery* operand : operands)
        node->AddChild(operand->CloneQuery());
    r.Reset(std::move(node));
}

// Unlike the builders above, this gives a bool and leaves the query as it is, so a script can test
// a single entry.
KQuery2Bool::KQuery2Bool() {
    SetTexts("EvaluateQuery", "bool EvaluateQuery(query 'q',entry 'n')", "Evaluates entry 'n' of query 'q'.");
    SetReturnType<bool>();
    AddParameter(QueryType(), "q");
    AddParameter<int>("n");
    QueryCategories(*this, 0);
}

void KQuery2Bool::Compute(KObject& result, ArgumentList& a) {
    bool& r = *CheckedRef<bool>::Get(result);
    const KQuery& q = *CheckedRef<KQuery>::Get(a[0]);
    const int n = *CheckedRef<int>::Get(a[1]);
    r = q.Matches(n);
}

void RegisterQueryFunctions(FunctionTable& table, SessionReader* session) {
    // The type comes first, because the constructors below ask for QueryType() as return or
    // parameter type.
    RegisterQueryType();
    table.Add(std::make_shared<KTrivialQueryFunc>());
    table.Add(std::make_shared<KRowValueQuery>());
    table.Add(std::make_shared<KColValueQuery>());
    table.Add(std::make_shared<KRowErrorQuery>());
    table.Add(std::make_shared<KColErrorQuery>());
    table.Add(std::make_shared<KRowPatternQuery>());
    table.Add(std::make_shared<KColPatternQuery>());
    table.Add(std::make_shared<KRowLfcQuery>());
    table.Add(std::make_shared<KColLfcQuery>());
    table.Add(std::make_shared<KStringQuery>());
    table.Add(std::make_shared<KStringRegularQuery>());
    // Both SetQuery forms are added under one name, so the table has to keep functions of equal
    // name side by side.
    table.Add(std::make_shared<KSetQuery>(session));
    table.Add(std::make_shared<KArraySetQuery>(session));
    table.Add(std::make_shared<KQueryAnd>());
    table.Add(std::make_shared<KQueryOr>());
    table.Add(std::make_shared<KQueryXor>());
    table.Add(std::make_shared<KQueryNot>());
    table.Add(std::make_shared<KQuery2Bool>());
}

// Gives the printing code a function's description without a session or function table. The list
// is built at the first call and kept until the program ends, so the returned reference stays
// valid. Only the eleven functions listed can be asked for; SetQuery, the operators and
// EvaluateQuery are not among them.
const KFunction& QueryFunctionPrototype(std::string_view name) {
    static const auto prototypes = [] {
        // Printing may come before RegisterQueryFunctions, and the constructors need the type. As
        // both places call it, the registration has to stand being repeated.
        RegisterQueryType();
        std::map<std::string, std::shared_ptr<KFunction>, std::less<>> m;
        const std::shared_ptr<KFunction> all[] = {
            std::make_shared<KTrivialQueryFunc>(),  std::make_shared<KRowValueQuery>(),
            std::make_shared<KColValueQuery>(),     std::make_shared<KRowErrorQuery>(),
            std::make_shared<KColErrorQuery>(),     std::make_shared<KRowPatternQuery>(),
            std::make_shared<KColPatternQuery>(),   std::make_shared<KRowLfcQuery>(),
            std::make_shared<KColLfcQuery>(),       std::make_shared<KStringQuery>(),
            std::make_shared<KStringRegularQuery>()};
        for (const auto& f : all)
            m.emplace(f->GetName(), f);
        return m;
    }();
    // With std::less<> as the comparison, find takes the string_view without building a string
    // first.
    const auto at = prototypes.find(name);
    // A leaf query that prints itself by function name needs that function in the list above.
    assert(at != prototypes.end());
    return *at->second;
}

} // namespace script

// Resolves the name and leaves the printing to the overload that takes a KFunction.
std::ostream& PrintStreamCall(std::ostream& os, std::string_view functionName, const KStreamFunction& args) {
    return PrintStreamCall(os, script::QueryFunctionPrototype(functionName), args);
}
