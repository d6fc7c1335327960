// The self-organizing map script functions.
#include "analysis/multivariate/som_functions.h"

#include <memory>
#include <string>

#include "analysis/multivariate/multivariate_kinds.h"
#include "analysis/multivariate/self_org_map.h"
#include "foundation/progress_link.h"
#include "query/index_set_query.h"
#include "query/kquery.h"
#include "query/leaves/leaf_queries.h"
#include "query/query_type.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "script/core/ref_table.h"
#include "session/layer.h"
#include "session/program_results.h"
#include "session/subset.h"

namespace session {
// Turns script calls into work on a self-organizing map, which MapOf finds from the subset and
// layer arguments. KCalcSom stores the wanted grid size in that map and lets CalculateResult
// decide on a training. SomFunction answers from the map in place under its read lock, and the
// kind and direction given at construction decide what it reads. RegisterSomFunctions puts both
// classes into the function table with a shared session pointer. Parameter order in the
// constructors and argument positions in the evaluation code must stay in step.
void RegisterSessionTypes();
} // namespace session

using session::CalculateResult;
using session::CalculationSession;
using session::KLayerAccess;
using session::KSubsetAccess;

namespace script {

namespace {

// The position follows the order of the AddParameter calls: 0 subset, 1 layer, 2 and 3 the size or
// cell, 4 the member number.
template <class T> T& Arg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<T>::Get(arguments[i]);
}
// Gives a reference into the result object, so assigning through it delivers the answer. T has to
// agree with the type passed to SetReturnType.
template <class T> T& Result(KObject& result) {
    return *CheckedRef<T>::Get(result);
}

void SomCategories(KFunction& f) {
    f.AddCategory(Category(kCategoryResults));
    f.AddCategory(Category(kCategorySOM));
}

// A pairing for which FindSomResult gives null ends the call with an undefined reference, so
// callers can use the returned map without a test.
SelfOrgMap& MapOf(ArgumentList& arguments, bool rows) {
    SelfOrgMap* map = FindSomResult(Arg<KSubsetAccess>(arguments, 0), Arg<KLayerAccess>(arguments, 1), rows);
    if (!map) ThrowUndefinedReference();
    return *map;
}

// Cell (x, y) from 1, checked against the map.
void CheckCell(const SelfOrgMap& map, int x, int y) {
    // With a map of 5 x 4, (1,1) and (5,4) pass while (0,1) and (6,1) throw. The caller holds the
    // read lock, since the dimensions could otherwise change between the test and the cell access.
    if (x < 1 || y < 1 || static_cast<std::uint32_t>(x) > map.XDim ||
        static_cast<std::uint32_t>(y) > map.YDim)
        throw KError("Cell (" + std::to_string(x) + "," + std::to_string(y) + ") lies outside the map of " +
                     std::to_string(map.XDim) + " x " + std::to_string(map.YDim) + " cells.");
}

} // namespace

KCalcSom::KCalcSom(CalculationSession* session, bool rows)
    : KResultCalcFunction(session, rows ? "CalculateSOM" : "CalculateColSOM",
                          rows ? "Calculates the SOM with dimensions (x,y)."
                               : "Calculates the column SOM with dimensions (x,y).",
                          0),
      rows_(rows) {
    // Done before AddParameter is used with the session's subset and layer types.
    session::RegisterSessionTypes();
    SetTexts(name_,
             rows ? "CalculateSOM(subset 's',layer 'l',integer x, integer y)"
                  : "CalculateColSOM(subset 's',layer 'l',integer x, integer y)",
             help_);
    SetReturnType<int>();
    AddParameter<KSubsetAccess>("sub");
    AddParameter<KLayerAccess>("lyr");
    AddParameter<int>("x");
    AddParameter<int>("y");
    SomCategories(*this);
}

// Sets the wanted size, asks for a calculation and puts the old size back if none ran. Training
// itself happens in SelfOrgMap::Calculate.
void KCalcSom::Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) {
    Result<int>(result);
    const int x = Arg<int>(a, 2), y = Arg<int>(a, 3);
    SelfOrgMap& map = MapOf(a, rows_);
    // Tested before the casts below, where -1 would turn into 4294967295 cells.
    if (x < 1 || y < 1) throw KError("The dimensions of a self-organizing map must be at least 1.");
    std::uint32_t oldX = 0, oldY = 0;
    {
        // Both sizes are copied under one lock so they belong to the same map; the lock is
        // released before the calculation starts.
        auto lock = map.ReadLock();
        oldX = map.XDim;
        oldY = map.YDim;
    }
    // A map of another size does not answer this call.
    const auto wantedX = static_cast<std::uint32_t>(x), wantedY = static_cast<std::uint32_t>(y);
    // A stored 5 x 5 map asked for as 6 x 5 is trained again even if NeedsRecalc sees no reason
    // to.
    const bool resized = oldX != wantedX || oldY != wantedY || !map.IsValid();
    // Comes before SetDimensions, so a function made without a session leaves the map's size
    // alone.
    if (!session_) ThrowUndefinedReference();
    // Must precede CalculateResult, because SelfOrgMap::Calculate takes its size from the map and
    // not from an argument.
    map.SetDimensions(wantedX, wantedY);
    const bool ran = CalculateResult(*session_, map, NeedsRecalc(map) || resized, progress);
    // A call that trains nothing leaves the next training at the size of the map that is stored.
    if (!ran) map.SetDimensions(oldX, oldY);
}

void KCalcSom::Compute(KObject& result, ArgumentList& arguments) {
    Evaluate(result, arguments, ProgressLink());
}

SomFunction::SomFunction(CalculationSession* session, const char* name, const char* help, Kind kind,
                         bool rows)
    : ResultFunction(session, name, help, 0), kind_(kind), rows_(rows) {
    session::RegisterSessionTypes();
    // Needed before QueryType() is asked for in the Query case below.
    RegisterQueryType();
    AddParameter<KSubsetAccess>("sub");
    AddParameter<KLayerAccess>("lyr");
    switch (kind) {
    case Kind::IsPresent:
        SetReturnType<bool>();
        break;
    case Kind::DimX:
    case Kind::DimY:
        SetReturnType<int>();
        break;
    case Kind::RefVector:
        SetReturnType<RefTable>();
        break;
    case Kind::EntryCount:
        SetReturnType<int>();
        break;
    case Kind::Entry:
        SetReturnType<int>();
        break;
    case Kind::Query:
        SetReturnType(QueryType());
        break;
    }
    // Presence and size concern the whole map; the other kinds need a cell, and Entry also a
    // member number.
    if (kind != Kind::IsPresent && kind != Kind::DimX && kind != Kind::DimY) {
        AddParameter<int>("x");
        AddParameter<int>("y");
    }
    if (kind == Kind::Entry) AddParameter<int>("n");
    SomCategories(*this);
    // Comes last, once the return type and the parameters are complete.
    BuildSignature();
}

void SomFunction::Compute(KObject& result, ArgumentList& a) {
    SelfOrgMap& map = MapOf(a, rows_);
    // Placed ahead of the validity test, so a call that answers false or throws has gone through
    // it as well.
    RegisterResult(map);
    // One map for the whole answer, also when a training on another thread publishes meanwhile.
    const auto lock = map.ReadLock();
    // Answered before the validity test, since for this kind an uncalculated map is an answer and
    // not an error.
    if (kind_ == Kind::IsPresent) {
        Result<bool>(result) = map.IsValid();
        return;
    }
    if (!map.IsValid()) ThrowResultNotCalculated(map, GetName());
    // Returns before arguments 2 and 3 are read, which these two kinds do not declare.
    if (kind_ == Kind::DimX || kind_ == Kind::DimY) {
        Result<int>(result) = static_cast<int>(kind_ == Kind::DimX ? map.XDim : map.YDim);
        return;
    }
    const int x = Arg<int>(a, 2), y = Arg<int>(a, 3);
    CheckCell(map, x, y);
    // Scripts count cells from 1 and the map from 0, so (1,1) becomes (0,0).
    const auto cx = static_cast<std::size_t>(x - 1), cy = static_cast<std::size_t>(y - 1);
    switch (kind_) {
    case Kind::RefVector: {
        RefTable& r = Result<RefTable>(result);
        // Starting from an absent table leaves the positions that the map does not use absent.
        r.MakeAbsent();
        const CellInfo& info = map.GetCellInfo(cx, cy);
        // Position k in the map's list is translated to the layer's index: with characters {2, 5},
        // mean[1] and SD[1] land at 5. The second bound covers a cell whose mean is shorter than
        // the list.
        for (std::size_t k = 0; k < map.characters.size() && k < info.mean.size(); ++k)
            r.Set(static_cast<std::size_t>(map.characters[k]), info.mean[k], info.SD[k]);
        return;
    }
    case Kind::EntryCount:
        Result<int>(result) = static_cast<int>(map.GetCellMemberCount(cx, cy));
        return;
    case Kind::Entry: {
        const int n = Arg<int>(a, 4);
        const std::size_t count = map.GetCellMemberCount(cx, cy);
        // A cell with 3 entries accepts 1 to 3, and an empty cell rejects any n. Testing n < 1
        // first keeps negative numbers away from the cast.
        if (n < 1 || static_cast<std::size_t>(n) > count)
            throw KError("Entry " + std::to_string(n) + " lies outside the " + std::to_string(count) +
                         " entries of cell (" + std::to_string(x) + "," + std::to_string(y) + ").");
        Result<int>(result) = map.GetCellMember(cx, cy, static_cast<std::size_t>(n - 1));
        return;
    }
    case Kind::Query: {
        KQuery& r = Result<KQuery>(result);
        // The members are copied out under the lock, so the query does not refer back to the map
        // after a later training. An empty cell gives a query over an empty set.
        std::vector<std::int32_t> chosen;
        for (std::size_t n = 0; n < map.GetCellMemberCount(cx, cy); ++n)
            chosen.push_back(map.GetCellMember(cx, cy, n));
        r = KQuery(std::make_unique<KIndexSetQuery>(std::move(chosen)));
        return;
    }
    default:
        return;
    }
}

void RegisterSomFunctions(FunctionTable& table, CalculationSession* session) {
    RegisterMultivariateViewKinds();
    using K = SomFunction::Kind;
    struct Entry {
        const char* name;
        K kind;
        bool rows;
        const char* help;
    };
    // One row makes one script function; the flag selects the row map (true) or the column map. A
    // new reader of an existing kind needs just another row here.
    static const Entry entries[] = {
        {"GetRowSomDimX", K::DimX, true,
         "Gets the number of cells in the horizontal direction of the row SOM."},
        {"GetRowSomDimY", K::DimY, true,
         "Gets the number of cells in the vertical direction of the row SOM."},
        {"GetRowSomRefVector", K::RefVector, true, "Gets the reference vector of cell(x,y) of the row SOM."},
        {"GetRowSomIsPresent", K::IsPresent, true,
         "Returns true if the SOM of subset 's' and layer 'l' is calculated."},
        {"GetRowSomEntryCount", K::EntryCount, true,
         "Gets the number of entries present in cell(x,y) of the row SOM."},
        {"GetRowSomEntry", K::Entry, true, "Gets the entries with number 'n' in cell(x,y) of the row SOM."},
        {"GetColSomDimX", K::DimX, false,
         "Gets the number of cells in the horizontal direction of the column SOM."},
        {"GetColSomDimY", K::DimY, false,
         "Gets the number of cells in the vertical direction of the column SOM."},
        {"GetColSomRefVector", K::RefVector, false,
         "Gets the reference vector of cell(x,y) of the column SOM."},
        {"GetColSomIsPresent", K::IsPresent, false,
         "Returns 1 if the SOM of subset 's' and layer 'l' is calculated."},
        {"GetColSomEntryCount", K::EntryCount, false,
         "Gets the number of entries present in cell(x,y) of the column SOM."},
        {"GetColSomEntry", K::Entry, false,
         "Gets the entries with number 'n' in cell(x,y) of the column SOM."},
        {"GetSomQuery", K::Query, true, "Returns a query yielding the members in cell(x,y) of the SOM."},
        {"GetColSomQuery", K::Query, false,
         "Returns a query yielding the members in cell(x,y) of the transposed SOM."},
    };
    for (const Entry& e : entries)
        table.Add(std::make_shared<SomFunction>(session, e.name, e.help, e.kind, e.rows));
    table.Add(std::make_shared<KCalcSom>(session, true));
    table.Add(std::make_shared<KCalcSom>(session, false));
}

} // namespace script
