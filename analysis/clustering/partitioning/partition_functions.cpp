// The partition script functions.
#include "analysis/clustering/partitioning/partition_functions.h"

#include <memory>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/clustering_strings.h"
#include "analysis/clustering/dendrogram/cluster_node.h"
#include "analysis/clustering/partitioning/partition_handle.h"
#include "analysis/clustering/partitioning/partitioning.h"
#include "foundation/arg_string.h"
#include "foundation/progress_link.h"
#include "query/index_set_query.h"
#include "query/kquery.h"
#include "query/query_type.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "script/core/ref_table.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::CalculationSession;
using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;
using session::SubsetLayer;

namespace script {

namespace {

// Raised for an entry position outside 1 to MemberCount in GetPartitionItemFunc, and for a child
// number outside 0 to ChildCount - 1 in MergePartitionChildFunc.
constexpr const char* kOverflowText = "Partitiong overflow: access beyond the last entry!";
constexpr const char* kSplitCountText = "Invalid integer value in function SplitPartition.";

// Positions count from 0 in the order the constructor declared the parameters, and T has to be the
// type declared there. Inserting a parameter therefore shifts the numbers used in the matching
// Compute or Evaluate.
template <class T> T& Arg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<T>::Get(arguments[i]);
}
// Functions with nothing to report, such as those of SplitPartition and DeletePartition, still
// call this first and drop the reference; they write no value into their int result.
template <class T> T& Result(KObject& result) {
    return *CheckedRef<T>::Get(result);
}

void PartitioningCategories(KFunction& f) {
    f.AddCategory(Category(kCategoryResults));
    f.AddCategory(Category(kCategoryPartitioning));
}

// The types are registered before the lookup, so a function object can be constructed without
// regard to who registered them earlier. Each cell function's constructor comes through here, so
// RegisterClusteringTypes has to bear repeated calls.
const KType* PartitionType() {
    RegisterClusteringTypes();
    return GetType<PartitionHandle>();
}

// Accepts null, which callers pass on when a dynamic_cast fails or a cell has no owner; the subset
// and layer names in the message are then empty. It does not return, so callers need no code after
// it.
[[noreturn]] void ThrowBusy(const Partitioning* part) {
    const SubsetLayer* owner = part ? part->Owner() : nullptr;
    clustering::ThrowError(ArgString(LoadResString(clustering::kStrPartitioningBusy))
                               .Arg(owner ? owner->SubsetName() : std::string())
                               .Arg(owner ? owner->LayerName() : std::string())
                               .Text());
}

// A null core passes. The cast serves only the message: a busy core that is not a Partitioning
// still raises the error, just without names.
void CheckNotBusy(const PartitioningCore* core) {
    if (core && core->IsBusy()) ThrowBusy(dynamic_cast<const Partitioning*>(core));
}

// The cell of a PARTITION argument, held while the function runs.
std::shared_ptr<PartitioningGroup> CellArg(ArgumentList& arguments, std::size_t i) {
    // Live raises for a stale handle by itself and returns null only for an unassigned one, so the
    // test below covers just that second case. The shared pointer keeps the cell's memory valid
    // even if an edit takes the cell out of its tree before the function ends.
    std::shared_ptr<PartitioningGroup> cell = Arg<PartitionHandle>(arguments, i).Live();
    if (!cell) ThrowUndefinedReference();
    // Tested once, on entry. The editing functions also look at what the owner returns, since a
    // false there is reported as busy too.
    CheckNotBusy(cell->owner);
    return cell;
}

// A cell function with the parameter "partGroup" and the partition categories.
void CellFunction(KFunction& f, const KType* result) {
    // The cell is declared first and so is argument 0 in each cell function. BuildSignature is
    // left to the caller, because some constructors still add a parameter, which becomes argument
    // 1.
    f.SetReturnType(result);
    f.AddParameter(PartitionType(), "partGroup");
    PartitioningCategories(f);
}

// Expects the subset as argument 0 and the layer as argument 1, which both the calculation and the
// root functions declare. `rows` picks the row partitioning or the transposed one; callers get a
// reference because a missing result raises here.
Partitioning& LookUp(ArgumentList& arguments, bool rows) {
    Partitioning* part =
        GetPartitioningResult(Arg<KSubsetAccess>(arguments, 0), Arg<KLayerAccess>(arguments, 1), rows);
    if (!part) ThrowUndefinedReference();
    return *part;
}

} // namespace

// Calculation.

KCalcPart::KCalcPart(CalculationSession* session)
    : KCalcPart(session, "CalculatePart",
                "Automatically calculates the partitioning for a layer and a subset.", true) {}

// Shared by the row and the transposed function, which differ only in name, help text and `rows`.
// The order of the six parameters is what LookUp (0 and 1) and Evaluate (2 to 5) rely on.
KCalcPart::KCalcPart(CalculationSession* session, const char* name, const char* help, bool rows)
    : KResultCalcFunction(session, name, help, 0), rows_(rows) {
    RegisterClusteringTypes();
    SetReturnType<int>();
    AddParameter<KSubsetAccess>("sub");
    AddParameter<KLayerAccess>("lyr");
    AddParameter<int>("maxGroups");
    AddParameter<int>("minEntries");
    AddParameter<float>("reductionFactor");
    AddParameter<float>("minSeparation");
    PartitioningCategories(*this);
    BuildSignature();
}

KCalcColPart::KCalcColPart(CalculationSession* session)
    : KCalcPart(session, "CalculateTransPart",
                "Automatically calculates the transposed partitioning for a layer and a subset.", false) {}

// Compares the part's own parameter fields with those of its last build, as the script's arguments
// are not at hand here. Evaluate therefore has to hand them to the part before it calls Calculate:
// after a build with maxGroups 5, a call with 8 must already have stored the 8 for the difference
// to show.
bool KCalcPart::NeedsRecalc(const KResultPart& part) const {
    const auto* p = dynamic_cast<const Partitioning*>(&part);
    // A result of another kind has no partitioning parameters to compare, so staleness alone
    // decides.
    if (!p) return part.IsStale();
    return p->IsStale() || !p->IsValid() ||
           !p->CalculatedWith(p->maxGroups, p->minEntries, p->reductionFactor, p->minSeparation);
}

void KCalcPart::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    Result<int>(result);
    const int groups = Arg<int>(arguments, 2);
    const int entries = Arg<int>(arguments, 3);
    const float reduction = Arg<float>(arguments, 4);
    const float separation = Arg<float>(arguments, 5);
    Partitioning& part = LookUp(arguments, rows_);
    // Comes before SetParameters, so that a calculation still running does not have its parameters
    // changed under it.
    CheckNotBusy(&part);
    part.SetParameters(groups, entries, reduction, separation);
    Calculate(part, progress);
}

// Takes the same path as Evaluate with a default ProgressLink, so the checks and their order are
// the same for both entries.
void KCalcPart::Compute(KObject& result, ArgumentList& arguments) {
    Evaluate(result, arguments, ProgressLink());
}

// The root.

GetPartitionRootFunc::GetPartitionRootFunc(CalculationSession* session)
    : GetPartitionRootFunc(session, "GetPartitionRoot", "Gets the root of a partition.", true) {}

GetPartitionRootFunc::GetPartitionRootFunc(CalculationSession* session, const char* name, const char* help,
                                           bool rows)
    : ResultFunction(session, name, help, 0), rows_(rows) {
    SetReturnType(PartitionType());
    AddParameter<KSubsetAccess>("s");
    AddParameter<KLayerAccess>("l");
    PartitioningCategories(*this);
    BuildSignature();
}

GetColPartitionRootFunc::GetColPartitionRootFunc(CalculationSession* session)
    : GetPartitionRootFunc(session, "GetTransPartitionRoot", "Gets the root of a transposed partition.",
                           false) {}

// Returns a handle on the root without starting a calculation.
void GetPartitionRootFunc::Compute(KObject& result, ArgumentList& arguments) {
    PartitionHandle& r = Result<PartitionHandle>(result);
    Partitioning& part = LookUp(arguments, rows_);
    // Registered before the busy check, so the part is registered even when the call then ends in
    // the busy error.
    RegisterResult(part);
    CheckNotBusy(&part);
    // Only reached when the part is not busy, since InitRoot changes the tree. A part with a valid
    // tree keeps it, and with it the handles scripts already hold on its cells.
    if (!part.IsValid()) part.InitRoot();
    r = PartitionHandle::Of(part.GetRoot());
}

// Cells.

CountPartitionChildrenFunc::CountPartitionChildrenFunc()
    : KFunction("CountPartitionChildren", "Counts the children of a partition-leaf.", 0) {
    CellFunction(*this, GetType<int>());
    BuildSignature();
}

void CountPartitionChildrenFunc::Compute(KObject& result, ArgumentList& arguments) {
    int& r = Result<int>(result);
    // The temporary shared pointer lives to the end of the statement, so the cell is held while it
    // is read.
    r = CellArg(arguments, 0)->ChildCount();
}

GetPartitionChildFunc::GetPartitionChildFunc()
    : KFunction("GetPartitionChild", "Get the i'th child of a partition-leaf.", 0) {
    CellFunction(*this, PartitionType());
    AddParameter<int>("i");
    BuildSignature();
}

void GetPartitionChildFunc::Compute(KObject& result, ArgumentList& arguments) {
    PartitionHandle& r = Result<PartitionHandle>(result);
    const std::shared_ptr<PartitioningGroup> cell = CellArg(arguments, 0);
    const int i = Arg<int>(arguments, 1);
    // With 3 children, i = 1 gives GetChild(0) and i = 3 gives GetChild(2), while 0 and 4 give the
    // cell itself. A script walking the children has to stop at CountPartitionChildren, as no
    // error marks the end.
    r = PartitionHandle::Of(i >= 1 && i <= cell->ChildCount() ? cell->GetChild(i - 1) : cell.get());
}

GetPartitionParentFunc::GetPartitionParentFunc()
    : KFunction("GetPartitionParent", "Get the parent of a partition-leaf.", 0) {
    CellFunction(*this, PartitionType());
    BuildSignature();
}

void GetPartitionParentFunc::Compute(KObject& result, ArgumentList& arguments) {
    PartitionHandle& r = Result<PartitionHandle>(result);
    // A cell without a parent gives an unassigned handle rather than an error here; passing that
    // handle to another cell function raises the undefined-reference error.
    r = PartitionHandle::Of(CellArg(arguments, 0)->parent);
}

CountPartitionItemFunc::CountPartitionItemFunc()
    : KFunction("CountPartitionEntry", "Count the number of entries in a partition-leaf.", 0) {
    CellFunction(*this, GetType<int>());
    BuildSignature();
}

void CountPartitionItemFunc::Compute(KObject& result, ArgumentList& arguments) {
    int& r = Result<int>(result);
    r = CellArg(arguments, 0)->MemberCount();
}

GetPartitionItemFunc::GetPartitionItemFunc()
    : KFunction("GetPartitionEntry", "Get the i'th entry in a partition-leaf.", 0) {
    CellFunction(*this, GetType<int>());
    AddParameter<int>("i");
    BuildSignature();
}

void GetPartitionItemFunc::Compute(KObject& result, ArgumentList& arguments) {
    int& r = Result<int>(result);
    const std::shared_ptr<PartitioningGroup> cell = CellArg(arguments, 0);
    const int i = Arg<int>(arguments, 1);
    // Unlike GetPartitionChild, a position out of range raises. An empty cell has no valid
    // position at all.
    if (i < 1 || i > cell->MemberCount()) clustering::ThrowError(kOverflowText);
    // Only the position is shifted: entry 1 reads members[0], and the stored index is returned as
    // it stands. With i at least 1, the unsigned subtraction cannot wrap.
    r = cell->members[static_cast<std::size_t>(i) - 1];
}

GetPartitionMeanFunc::GetPartitionMeanFunc()
    : KFunction("GetPartitionVector", "Get the mean vector of a partition-leaf.", 0) {
    CellFunction(*this, GetType<RefTable>());
    BuildSignature();
}

// Fills the table with a mean and a standard deviation for each dimension the owner uses. A cell
// without an owner leaves the table untouched, as there is nothing to tell which dimensions count.
void GetPartitionMeanFunc::Compute(KObject& result, ArgumentList& arguments) {
    RefTable& r = Result<RefTable>(result);
    const std::shared_ptr<PartitioningGroup> cell = CellArg(arguments, 0);
    const PartitioningCore* owner = cell->owner;
    if (!owner) return;
    const std::int32_t dimensions = owner->DimensionCount();
    for (std::int32_t d = 0; d < dimensions; ++d) {
        // d counts the dimensions in use, c is the position in the cell's statistics. If
        // DimensionIndex(0) is 4, the first pair comes from average[4] and stdDevs[4] and is
        // stored under 4, so the table can have gaps.
        const std::int32_t c = owner->DimensionIndex(d);
        // A cell read from a file before its statistics were computed has none.
        if (c < 0 || static_cast<std::size_t>(c) >= cell->average.size() ||
            static_cast<std::size_t>(c) >= cell->stdDevs.size())
            continue;
        r.Set(static_cast<std::size_t>(c), cell->average[static_cast<std::size_t>(c)],
              cell->stdDevs[static_cast<std::size_t>(c)]);
    }
}

IsPartitionGarbageFunc::IsPartitionGarbageFunc()
    : KFunction("IsPartitionGarbage", "Is a partition-leaf garbage?", 0) {
    CellFunction(*this, GetType<bool>());
    BuildSignature();
}

void IsPartitionGarbageFunc::Compute(KObject& result, ArgumentList& arguments) {
    bool& r = Result<bool>(result);
    r = CellArg(arguments, 0)->isGarbage;
}

GetPartitionQueryFunc::GetPartitionQueryFunc()
    : KFunction("GetPartitionQuery", "Returns a query corresponding to partition-leaf?", 0) {
    CellFunction(*this, QueryType());
    BuildSignature();
}

void GetPartitionQueryFunc::Compute(KObject& result, ArgumentList& arguments) {
    KQuery& r = Result<KQuery>(result);
    const std::shared_ptr<PartitioningGroup> cell = CellArg(arguments, 0);
    // Built from the same member indices that GetPartitionEntry hands out one at a time.
    r = KQuery(std::make_unique<KIndexSetQuery>(cell->members));
}

SplitPartitionFunc::SplitPartitionFunc()
    : KFunction("SplitPartition", "Split a partition-leaf in 'n' pieces.", 0) {
    CellFunction(*this, GetType<int>());
    AddParameter<int>("n");
    BuildSignature();
}

void SplitPartitionFunc::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    Result<int>(result);
    // Resolved before n is looked at, so a stale or busy cell is reported ahead of a bad count.
    const std::shared_ptr<PartitioningGroup> cell = CellArg(arguments, 0);
    const int n = Arg<int>(arguments, 1);
    // Has to precede the cast below, where -1 would turn into 4294967295 pieces. Zero and one pass
    // on to SplitCell.
    if (n < 0) clustering::ThrowError(kSplitCountText);
    // A cell without an owner and a split the owner turns down end in the same busy error; with no
    // owner the cast yields null and the names stay empty.
    if (!cell->owner || !cell->owner->SplitCell(cell.get(), static_cast<std::uint32_t>(n), progress))
        ThrowBusy(dynamic_cast<const Partitioning*>(cell->owner));
}

void SplitPartitionFunc::Compute(KObject& result, ArgumentList& arguments) {
    Evaluate(result, arguments, ProgressLink());
}

DeletePartitionChildFunc::DeletePartitionChildFunc()
    : KFunction("DeletePartition", "Remove the children from a partition-leaf.", 0) {
    CellFunction(*this, GetType<int>());
    BuildSignature();
}

void DeletePartitionChildFunc::Compute(KObject& result, ArgumentList& arguments) {
    Result<int>(result);
    // Only the children are removed, so the script's handle on this cell stays usable, while
    // handles on the removed children go stale.
    const std::shared_ptr<PartitioningGroup> cell = CellArg(arguments, 0);
    if (!cell->owner || !cell->owner->DeleteChildren(cell.get()))
        ThrowBusy(dynamic_cast<const Partitioning*>(cell->owner));
}

MergePartitionChildFunc::MergePartitionChildFunc()
    : KFunction("MergePartition", "Merge the enumerated children from a partition-leaf.", 0) {
    CellFunction(*this, GetType<int>());
    AddParameter<int>("child");
    // Lets a call list further child numbers after the first, which Compute reads up to
    // arguments.size(). Set before the signature is built.
    fixedArguments = false;
    BuildSignature();
}

void MergePartitionChildFunc::Compute(KObject& result, ArgumentList& arguments) {
    Result<int>(result);
    const std::shared_ptr<PartitioningGroup> cell = CellArg(arguments, 0);
    // Argument 0 is the cell, so the child numbers start at 1.
    for (std::size_t a = 1; a < arguments.size(); ++a) {
        const int j = Arg<int>(arguments, a);
        // Numbers are used as given: with 4 children, 0 to 3 are valid and 4 raises.
        if (j < 0 || j >= cell->ChildCount()) clustering::ThrowError(kOverflowText);
        // The choice travels to MergeSelected as marks on the children, not as a list, so naming a
        // child twice has the same effect as naming it once.
        cell->GetChild(j)->selected = true;
    }
    if (!cell->owner || !cell->owner->MergeSelected(cell.get()))
        ThrowBusy(dynamic_cast<const Partitioning*>(cell->owner));
}

// Only the first four need the session, since they look a result up by subset and layer; the cell
// functions reach their partitioning through the cell's owner. Entries follow the order of the
// built-in table.
void RegisterPartitionFunctions(FunctionTable& table, CalculationSession* session) {
    table.Add(std::make_shared<KCalcPart>(session));
    table.Add(std::make_shared<KCalcColPart>(session));
    table.Add(std::make_shared<GetPartitionRootFunc>(session));
    table.Add(std::make_shared<GetColPartitionRootFunc>(session));
    table.Add(std::make_shared<CountPartitionChildrenFunc>());
    table.Add(std::make_shared<GetPartitionChildFunc>());
    table.Add(std::make_shared<GetPartitionParentFunc>());
    table.Add(std::make_shared<CountPartitionItemFunc>());
    table.Add(std::make_shared<GetPartitionItemFunc>());
    table.Add(std::make_shared<GetPartitionMeanFunc>());
    table.Add(std::make_shared<IsPartitionGarbageFunc>());
    table.Add(std::make_shared<GetPartitionQueryFunc>());
    table.Add(std::make_shared<SplitPartitionFunc>());
    table.Add(std::make_shared<DeletePartitionChildFunc>());
    table.Add(std::make_shared<MergePartitionChildFunc>());
}

} // namespace script
