// The dendrogram script functions.
#include "analysis/clustering/dendrogram/dendrogram_functions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/clustering_strings.h"
#include "analysis/clustering/dendrogram/cluster_node.h"
#include "analysis/clustering/dendrogram/dendrogram.h"
#include "foundation/arg_string.h"
#include "foundation/progress_link.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "script/core/ref_table.h"
#include "session/layer.h"
#include "session/subset.h"

using session::CalculationSession;
using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;

namespace script {

namespace {

// Shared by CluEnumStart, for a start node that is gone, and by every later enumeration step, for
// a walker whose current node is gone. A walker that has a node but no enumeration root gets the
// next text instead.
constexpr const char* kInvalidRootText = "Invalid root node";
constexpr const char* kNotEnumeratedText = "This node is not being enumerated";
constexpr const char* kInvalidNodeText = "Invalid node";
constexpr const char* kInvalidNodesText = "Invalid node(s)";

// Gives a reference into the argument itself, not a copy. The functions below return their node
// and number outputs by writing through it, so binding an output to a plain value instead of a
// reference would lose the write.
template <class T> T& Arg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<T>::Get(arguments[i]);
}
template <class T> T& Result(KObject& result) {
    return *CheckedRef<T>::Get(result);
}

void ClusteringCategories(KFunction& f) {
    f.AddCategory(Category(kCategoryResults));
    f.AddCategory(Category(kCategoryClustering));
}

// Registers the types first because the node functions without a session, such as CluCopyNode, do
// not pass through ClusterFunction's constructor, which registers them for the others. As many
// constructors come through here, the registration has to bear being repeated.
const KType* NodeType() {
    RegisterClusteringTypes();
    return GetType<ClusterNode>();
}
// For parameters the function writes a node to. Functions that only read a node declare it with
// NodeType.
const KType* NodeRef() {
    RegisterClusteringTypes();
    return GetRefType<ClusterNode>();
}

} // namespace

// Subset and layer take argument positions 0 and 1, so a derived function's own parameters start
// at 2, and its Compute must index them that way. The signature is not built here: each derived
// constructor sets its return type, adds its parameters and calls BuildSignature last.
ClusterFunction::ClusterFunction(CalculationSession* session, std::string name, std::string help, bool rows)
    : ResultFunction(session, std::move(name), std::move(help), 0), rows_(rows) {
    RegisterClusteringTypes();
    AddParameter<KSubsetAccess>("sub");
    AddParameter<KLayerAccess>("lyr");
    ClusteringCategories(*this);
}

// The common entry of the functions that name a dendrogram by subset and layer. With `record` the
// part is registered as a result this function uses; with `requireTree` a part without a
// calculated tree raises an error. Callers that follow Root() without a null check depend on
// `requireTree`, because IsValid includes that there is a root.
Dendrogram& ClusterFunction::Lookup(ArgumentList& arguments, bool record, bool requireTree) {
    Dendrogram* part =
        GetDendrogram(Arg<KSubsetAccess>(arguments, 0), Arg<KLayerAccess>(arguments, 1), rows_);
    if (!part) ThrowUndefinedReference();
    // Registered before the tree is checked, so a part that exists but is not calculated yet is
    // recorded even though the call then ends in an error.
    if (record) RegisterResult(*part);
    if (requireTree && !part->IsValid()) ThrowResultNotCalculated(*part, GetName());
    return *part;
}

// Calculation.

KCalcDendro::KCalcDendro(CalculationSession* session) : KCalcDendro(session, "CalculateDendro", true) {}

// Serves both directions: only the name and `rows` differ, and `rows` decides in Evaluate which of
// the pairing's two dendrograms is looked up. The codes are arguments 2 and 3.
KCalcDendro::KCalcDendro(CalculationSession* session, const char* name, bool rows)
    : KResultCalcFunction(session, name,
                          "Calculates the dendrogram with 'linkage' and 'similarity' (see manual).", 0),
      rows_(rows) {
    RegisterClusteringTypes();
    SetReturnType<int>();
    AddParameter<KSubsetAccess>("s");
    AddParameter<KLayerAccess>("l");
    AddParameter<int>("linkage");
    AddParameter<int>("similarity");
    ClusteringCategories(*this);
    BuildSignature();
}

KCalcColDendro::KCalcColDendro(CalculationSession* session)
    : KCalcDendro(session, "CalculateColDendro", false) {}

// Compares the codes the script asked for with those the tree was made with, so a fresh tree is
// still recalculated when the script names another linkage or similarity. A part holding linkage 5
// that is asked for linkage 5 and an unchanged, non-custom coefficient is left alone unless it is
// stale or has no valid tree.
bool KCalcDendro::NeedsRecalc(const KResultPart& part) const {
    const auto* d = dynamic_cast<const Dendrogram*>(&part);
    // A part of another kind has no codes to compare, so staleness alone decides.
    if (!d) return part.IsStale();
    // A script-filled matrix was just filled anew by the similarity argument.
    return d->IsStale() || !d->IsValid() || d->RequestedLinkage() != d->Linkage() ||
           d->RequestedCoefficient() != d->Coefficient() || d->RequestedCoefficient() == clustering::kCustom;
}

// Places the wanted codes on the part as a request, runs the calculation and then sets the request
// back to the codes the part really holds. The request has to come before Calculate, since
// NeedsRecalc reads it to decide whether the present tree will do.
void KCalcDendro::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    Result<int>(result);
    const int linkage = Arg<int>(arguments, 2);
    const int similarity = Arg<int>(arguments, 3);
    Dendrogram* part =
        GetDendrogram(Arg<KSubsetAccess>(arguments, 0), Arg<KLayerAccess>(arguments, 1), rows_);
    if (!part) ThrowUndefinedReference();
    part->RequestCodes(linkage, similarity);
    // Whether or not the session calculates, the request ends here: a later calculation of the part
    // uses the codes of the tree it holds.
    try {
        Calculate(*part, progress);
    } catch (...) {
        // A failed run must not leave its codes requested: NeedsRecalc would go on seeing a
        // difference from the held codes, and a later calculation would use codes no longer asked
        // for. The exception itself goes on to the script.
        part->RequestCodes(part->Linkage(), part->Coefficient());
        throw;
    }
    part->RequestCodes(part->Linkage(), part->Coefficient());
}

// The path without an interface: a default progress link shows nothing and never asks for a stop,
// so the calculation runs to its end or to an error.
void KCalcDendro::Compute(KObject& result, ArgumentList& arguments) {
    Evaluate(result, arguments, ProgressLink());
}

// Ordering vectors.

KRowDendrToVec::KRowDendrToVec(CalculationSession* session)
    : KRowDendrToVec(
          session, "RowDendrogramToVec",
          "Returns a vector which has the same ordening as the row dendrogram calculated for layer 'l' "
          "and subset 's'.",
          true) {}

KRowDendrToVec::KRowDendrToVec(CalculationSession* session, const char* name, const char* help, bool rows)
    : ClusterFunction(session, name, help, rows) {
    SetReturnType<RefTable>();
    BuildSignature();
}

KColDendrToVec::KColDendrToVec(CalculationSession* session)
    : KRowDendrToVec(
          session, "ColDendrogramToVec",
          "Returns a vector which has the same ordening as the column dendrogram calculated for layer "
          "'l' and subset 's'.",
          false) {}

// Turns the leaf order inside out. EndPoints lists leaf numbers by position, while the vector
// holds the position under each leaf number. For an order of 3, 1, 2 the result has 0 at index 3,
// 1 at index 1 and 2 at index 2. Leaf numbers are session indices + 1, so the vector is indexed
// the same way, and entries outside the dendrogram are never set.
void KRowDendrToVec::Compute(KObject& result, ArgumentList& arguments) {
    RefTable& r = Result<RefTable>(result);
    const Dendrogram& part = Lookup(arguments, true, true);
    r.MakeAbsent();
    const std::vector<std::int32_t>& order = part.EndPoints();
    // Positions count from 0. A negative leaf number is passed over, as the cast to an unsigned
    // index would make it an enormous one.
    for (std::size_t p = 0; p < order.size(); ++p)
        if (order[p] >= 0) r.Set(static_cast<std::size_t>(order[p]), static_cast<float>(p), 0.0f);
}

// Collapsing.

KRowDendrCollapse::KRowDendrCollapse(CalculationSession* session)
    : KRowDendrCollapse(
          session, "RowDendrogramCollapse",
          "Collapses the branches of the dendrogram calculated for layer 'l' and subset 's' with a "
          "similarity higher than 'sim' and more than 'min' nodes, deleting the existing if needed.",
          true) {}

KRowDendrCollapse::KRowDendrCollapse(CalculationSession* session, const char* name, const char* help,
                                     bool rows)
    : ClusterFunction(session, name, help, rows) {
    SetReturnType<int>();
    AddParameter<float>("sim");
    AddParameter<int>("min");
    AddParameter<bool>("del");
    BuildSignature();
}

KColDendrCollapse::KColDendrCollapse(CalculationSession* session)
    : KRowDendrCollapse(
          session, "ColDendrogramCollapse",
          "Collapses the branches of the column dendrogram calculated for layer 'l' and subset 's' "
          "with a similarity higher than 'sim' and more than 'min' nodes, deleting the existing if "
          "needed.",
          false) {}

// Looks the part up without recording it and without demanding a tree, so a script may call this
// on a dendrogram that was never calculated and nothing happens. A missing part still raises an
// error.
void KRowDendrCollapse::Compute(KObject& result, ArgumentList& arguments) {
    Result<int>(result);
    const float sim = Arg<float>(arguments, 2);
    const int min = Arg<int>(arguments, 3);
    const bool del = Arg<bool>(arguments, 4);
    Dendrogram& part = Lookup(arguments, false, false);
    // Asks only whether there is a tree, not whether it is marked as calculated, which is what
    // `requireTree` would have tested.
    if (!part.HasTree()) return;
    part.ClipTree(sim, min, del);
}

// Analyses.

KRowDendrBootstrap::KRowDendrBootstrap(CalculationSession* session)
    : KRowDendrBootstrap(session, "RowDendrogramBootstrap", true) {}

KRowDendrBootstrap::KRowDendrBootstrap(CalculationSession* session, const char* name, bool rows)
    : ClusterFunction(
          session, name,
          "Preforms a bootstrap analysis with 'simul' simulations for dendrogram calculated for layer "
          "'l' and subset 's'.",
          rows) {
    SetReturnType<int>();
    AddParameter<int>("simul");
    BuildSignature();
}

KColDendrBootstrap::KColDendrBootstrap(CalculationSession* session)
    : KRowDendrBootstrap(session, "ColDendrogramBootstrap", false) {}

// Needs a finished tree, since the support values belong to the inner nodes of the tree that is
// already there. They can be read afterwards as `signif` through CluNodeInfo.
void KRowDendrBootstrap::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    Result<int>(result);
    const int simulations = Arg<int>(arguments, 2);
    Lookup(arguments, true, true).Bootstrap(simulations, progress);
}

void KRowDendrBootstrap::Compute(KObject& result, ArgumentList& arguments) {
    Evaluate(result, arguments, ProgressLink());
}

KRowDendrEuciddist::KRowDendrEuciddist(CalculationSession* session)
    : KRowDendrEuciddist(session, "RowDendrogramEuclid", true) {}

KRowDendrEuciddist::KRowDendrEuciddist(CalculationSession* session, const char* name, bool rows)
    : ClusterFunction(
          session, name,
          "Preforms a euclidean distance analysis with 'simul' simulations for dendrogram calculated "
          "for layer 'l' and subset 's'.",
          rows) {
    SetReturnType<int>();
    AddParameter<int>("simul");
    BuildSignature();
}

KColDendrEuciddist::KColDendrEuciddist(CalculationSession* session)
    : KRowDendrEuciddist(session, "ColDendrogramEuclid", false) {}

// Unlike the bootstrap, the engine's analysis builds a new tree by centroid clustering, and the
// result then holds that tree's codes. Nodes a script fetched earlier belong to the replaced tree
// and go stale, so they must be fetched again.
void KRowDendrEuciddist::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    Result<int>(result);
    const int simulations = Arg<int>(arguments, 2);
    Lookup(arguments, true, true).EuclideanAnalysis(simulations, progress);
}

void KRowDendrEuciddist::Compute(KObject& result, ArgumentList& arguments) {
    Evaluate(result, arguments, ProgressLink());
}

// The tree of a named dendrogram.

KClustGetRoot::KClustGetRoot(CalculationSession* session)
    : KClustGetRoot(session, "CluGetRoot", "Gives the root node of the dendrogram", true) {}

KClustGetRoot::KClustGetRoot(CalculationSession* session, const char* name, const char* help, bool rows)
    : ClusterFunction(session, name, help, rows) {
    SetReturnType<bool>();
    AddParameter(NodeRef(), "root", true, true);
    BuildSignature();
}

KClustGetColRoot::KClustGetColRoot(CalculationSession* session)
    : KClustGetRoot(session, "CluGetColRoot", "Gives the root node of the column dendrogram", false) {}

// Lets a script probe for a dendrogram: a script error from the lookup, be it a missing part or a
// missing tree, becomes the answer false. The node argument is then left as it was, so a script
// must look at the answer before using it. Exceptions of other types still pass through.
void KClustGetRoot::Compute(KObject& result, ArgumentList& arguments) {
    bool& found = Result<bool>(result);
    ClusterNode& root = Arg<ClusterNode>(arguments, 2);
    Dendrogram* part = nullptr;
    try {
        part = &Lookup(arguments, true, true);
    } catch (const KError&) {
        found = false;
        return;
    }
    // The node goes out together with its tree's token. The token is held weakly, so the script's
    // value does not keep the tree alive but can tell when it has been replaced.
    root.SetNode(part->Root(), part->TreeHandle());
    found = true;
}

KClustGetCurrent::KClustGetCurrent(CalculationSession* session)
    : KClustGetCurrent(session, "CluGetCurrent", "Gives the selected node of the dendrogram", true) {}

KClustGetCurrent::KClustGetCurrent(CalculationSession* session, const char* name, const char* help, bool rows)
    : ClusterFunction(session, name, help, rows) {
    SetReturnType<int>();
    AddParameter(NodeRef(), "root", true, true);
    BuildSignature();
}

KClustColGetCurrent::KClustColGetCurrent(CalculationSession* session)
    : KClustGetCurrent(session, "CluColGetCurrent", "Gives the selected node of the column dendrogram",
                       false) {}

// Installing a tree clears the selection, so right after a calculation this gives a null node.
// That is not an error, and the function has no answer to report it by.
void KClustGetCurrent::Compute(KObject& result, ArgumentList& arguments) {
    Result<int>(result);
    ClusterNode& root = Arg<ClusterNode>(arguments, 2);
    Dendrogram& part = Lookup(arguments, true, true);
    root.SetNode(part.Selected(), part.TreeHandle());
}

KClustSetCurrent::KClustSetCurrent(CalculationSession* session)
    : KClustSetCurrent(session, "CluSetCurrent", "Sets the selected node of the dendrogram", true) {}

KClustSetCurrent::KClustSetCurrent(CalculationSession* session, const char* name, const char* help, bool rows)
    : ClusterFunction(session, name, help, rows) {
    SetReturnType<int>();
    AddParameter(NodeType(), "root");
    BuildSignature();
}

KClustColSetCurrent::KClustColSetCurrent(CalculationSession* session)
    : KClustSetCurrent(session, "CluColSetCurrent", "Sets the selected node of the column dendrogram",
                       false) {}

// Only a live node of this very part may be selected. The row and the column dendrogram of one
// pairing are separate parts with separate tokens, so a node of one is refused by the other.
void KClustSetCurrent::Compute(KObject& result, ArgumentList& arguments) {
    Result<int>(result);
    const ClusterNode& root = Arg<ClusterNode>(arguments, 2);
    Dendrogram& part = Lookup(arguments, true, true);
    DendroNode* node = root.Live();
    // The selection must lie in this part's own tree, or it would outlive the tree it points into.
    if (node && !part.HoldsTree(root.nodeTree.lock()))
        clustering::ThrowError(LoadResString(clustering::kStrForeignNode));
    // A null node comes this far too and takes the selection away.
    part.SetSelected(node);
}

KClustGetRow::KClustGetRow(CalculationSession* session)
    : KClustGetRow(session, "CluGetRowNode",
                   "Determines the node of a dendrogram associated with a given row", true, "rownr",
                   "rownode") {}

KClustGetRow::KClustGetRow(CalculationSession* session, const char* name, const char* help, bool rows,
                           const char* number, const char* node)
    : ClusterFunction(session, name, help, rows) {
    SetReturnType<bool>();
    AddParameter<int>(number);
    AddParameter(NodeRef(), node, true, false);
    BuildSignature();
}

KClustGetCol::KClustGetCol(CalculationSession* session)
    : KClustGetRow(session, "CluGetColNode",
                   "Determines the node of a column dendrogram associated with a given column", false,
                   "colnr", "colnode") {}

// The number is the entry's session index + 1, not its position within the pairing: session row 41
// is asked for as 42, wherever it stands in the subset. Root() needs no null check here because
// Lookup has demanded a valid tree.
void KClustGetRow::Compute(KObject& result, ArgumentList& arguments) {
    bool& found = Result<bool>(result);
    const int number = Arg<int>(arguments, 2);
    ClusterNode& out = Arg<ClusterNode>(arguments, 3);
    Dendrogram& part = Lookup(arguments, true, true);
    // Leaf indices are session indices + 1; other numbers name no leaf.
    DendroNode* leaf = number >= 0 && number < INT32_MAX ? part.Root()->FindLeaf(number) : nullptr;
    // Written on a miss as well, so that the script is not left with the node of an earlier call
    // next to the answer false.
    out.SetNode(leaf, part.TreeHandle());
    found = leaf != nullptr;
}

// The matrix of a named dendrogram.

KClustGetSimil::KClustGetSimil(CalculationSession* session)
    : KClustGetSimil(session, "CluGetSimil", "Returns the similarity value between two rows", true, "row1",
                     "row2") {}

KClustGetSimil::KClustGetSimil(CalculationSession* session, const char* name, const char* help, bool rows,
                               const char* first, const char* second)
    : ClusterFunction(session, name, help, rows) {
    SetReturnType<float>();
    AddParameter<int>(first);
    AddParameter<int>(second);
    BuildSignature();
}

KClustGetColSimil::KClustGetColSimil(CalculationSession* session)
    : KClustGetSimil(session, "CluGetColSimil", "Returns the similarity value between two columns", false,
                     "col1", "col2") {}

// Here the numbers are 1-based positions among the pairing's entries, unlike the session numbers
// of CluGetRowNode. The answer is in percent: a stored cell of 3200 gives (1 - 3200 * 0.0000625) *
// 100 = 80. While a calculated tree's cells are still to be made, the engine works out just the
// asked pair, so one query does not cost the whole matrix.
void KClustGetSimil::Compute(KObject& result, ArgumentList& arguments) {
    float& similarity = Result<float>(result);
    const int first = Arg<int>(arguments, 2);
    const int second = Arg<int>(arguments, 3);
    const Dendrogram& part = Lookup(arguments, true, true);
    // Equal numbers are answered before the matrix is consulted, so they raise no range error,
    // even for a tree that has no cells.
    similarity = first == second ? 100.0f : part.SimilarityPercent(first, second);
}

KClustInitSimil::KClustInitSimil(CalculationSession* session)
    : KClustInitSimil(session, "CluInitSimil",
                      "Resets the similarity matrix of a dendrogram in order to fill it with new values.",
                      true) {}

KClustInitSimil::KClustInitSimil(CalculationSession* session, const char* name, const char* help, bool rows)
    : ClusterFunction(session, name, help, rows) {
    SetReturnType<int>();
    BuildSignature();
}

KClustInitColSimil::KClustInitColSimil(CalculationSession* session)
    : KClustInitSimil(
          session, "CluInitColSimil",
          "Resets the similarity matrix of a column dendrogram in order to fill it with new values.", false) {
}

// First step of a script-made matrix: this call, then CluSetSimil for the pairs, then
// CalculateDendro with the custom similarity code. No tree is demanded, since the cells are filled
// before there is one. Earlier cells are dropped and every cell starts as unknown, so pairs the
// script leaves out stay unknown.
void KClustInitSimil::Compute(KObject& result, ArgumentList& arguments) {
    int& r = Result<int>(result);
    Lookup(arguments, true, false).PrepareCustomSimilarity();
    r = 0;
}

KClustSetSimil::KClustSetSimil(CalculationSession* session)
    : KClustSetSimil(session, "CluSetSimil", "Sets the similarity of value of 'row1' and 'row2'.", true,
                     "row1", "row2") {}

KClustSetSimil::KClustSetSimil(CalculationSession* session, const char* name, const char* help, bool rows,
                               const char* first, const char* second)
    : ClusterFunction(session, name, help, rows) {
    SetReturnType<bool>();
    AddParameter<int>(first);
    AddParameter<int>(second);
    AddParameter<float>("simil");
    BuildSignature();
}

KClustSetColSimil::KClustSetColSimil(CalculationSession* session)
    : KClustSetSimil(session, "CluSetColSimil", "Sets the similarity of value of 'col1' and 'col2'.", false,
                     "col1", "col2") {}

// Takes a similarity from -1 to 1, whereas CluGetSimil answers in percent: 0.8 set here reads back
// as about 80. The tree does not follow the new cells until CalculateDendro is called again, which
// NeedsRecalc never skips for the custom code.
void KClustSetSimil::Compute(KObject& result, ArgumentList& arguments) {
    Result<bool>(result);
    const int first = Arg<int>(arguments, 2);
    const int second = Arg<int>(arguments, 3);
    const float similarity = Arg<float>(arguments, 4);
    // The script counts from 1 and the engine from 0. A script's 0 becomes -1, which the engine
    // compares as an unsigned number far above the matrix size, so it raises the range error.
    Lookup(arguments, true, false).SetSimilarity(first - 1, second - 1, similarity);
}

// Walks over NODE values.

KClustCopyNode::KClustCopyNode() : KFunction("CluCopyNode", "Copies one node to the other", 0) {
    SetReturnType<int>();
    AddParameter(NodeType(), "source");
    AddParameter(NodeRef(), "dest", true, true);
    BuildSignature();
}

// Assigns the node value, not the branch below it: both variables then refer to the same node of
// the same tree. Nothing checks that the source is live, so copying a stale node raises no error
// here.
void KClustCopyNode::Compute(KObject& result, ArgumentList& arguments) {
    Result<int>(result);
    const ClusterNode& source = Arg<ClusterNode>(arguments, 0);
    Arg<ClusterNode>(arguments, 1) = source;
}

KClustEnumStart::KClustEnumStart()
    : KFunction("CluEnumStart", "Begins the enumeration of a set of subnodes", 0) {
    SetReturnType<int>();
    AddParameter(NodeType(), "rootnode");
    AddParameter(NodeRef(), "enumnode", true, true);
    BuildSignature();
}

// Prepares a walk through the branch under the start node. The walker stands on the start node
// itself, so a script handles that node first and then calls CluEnumNext for the ones below it.
// The start node may be any node; the walk does not leave its branch.
void KClustEnumStart::Compute(KObject& result, ArgumentList& arguments) {
    Result<int>(result);
    const ClusterNode& start = Arg<ClusterNode>(arguments, 0);
    ClusterNode& walker = Arg<ClusterNode>(arguments, 1);
    DendroNode* root = start.Live();
    if (!root) clustering::ThrowError(kInvalidRootText);
    // The position and the enumeration root each carry a token of their own, because every later
    // step checks the two separately.
    const std::weak_ptr<const DendrogramTreeToken> tree = start.nodeTree;
    walker.node = root;
    walker.enumRoot = root;
    walker.nodeTree = tree;
    walker.rootTree = tree;
    // A skip left over from an earlier walk with the same variable would make the first
    // CluEnumNext pass over the whole branch.
    walker.skip[0] = walker.skip[1] = 0;
}

namespace {

// The two checks of every enumeration step; gives the current node and the enumeration root.
std::pair<DendroNode*, DendroNode*> EnumerationOf(const ClusterNode& walker) {
    DendroNode* current = walker.Live();
    if (!current) clustering::ThrowError(kInvalidRootText);
    // Catches a live node that was fetched, say by CluGetRoot, but never handed to CluEnumStart.
    DendroNode* root = walker.LiveEnumRoot();
    if (!root) clustering::ThrowError(kNotEnumeratedText);
    return {current, root};
}

} // namespace

KClustEnumNext::KClustEnumNext()
    : KFunction("CluEnumNext", "Begins the enumeration of a set of subnodes", 0) {
    SetReturnType<bool>();
    AddParameter(NodeRef(), "enumnode", true, true);
    BuildSignature();
}

// One step of a preorder walk that needs no stack, as the parent links show the way back. Take a
// root with an inner left child over two leaves and a leaf as right child: successive calls give
// the left child, its first leaf, its second leaf and the right child, each with true. The next
// call answers false and puts the walker back on the root, so a further call would start the walk
// anew.
void KClustEnumNext::Compute(KObject& result, ArgumentList& arguments) {
    bool& more = Result<bool>(result);
    ClusterNode& walker = Arg<ClusterNode>(arguments, 0);
    auto [current, root] = EnumerationOf(walker);
    // Read and cleared at once, so a skip holds for a single step.
    const bool skipping = walker.skip[0] && walker.skip[1];
    walker.skip[0] = walker.skip[1] = 0;
    // Down first: an inner node has both children and a leaf has neither, so testing the first
    // child is enough.
    if (current->first && !skipping) {
        walker.MoveTo(current->first.get());
        more = true;
        return;
    }
    more = false;
    // Reached when the start node is a leaf or is itself skipped. Climbing from here would leave
    // the branch: a start node that is a first child would lead on to its sibling.
    if (current == root) return;
    // Climbs until it arrives from a first child, whose sibling is the next node in order.
    // Arriving from a second child means the parent's branch is finished, so the climb goes on.
    for (DendroNode* from = current; DendroNode* parent = from->parent; from = parent) {
        // Tested before the parent is compared with the root. The other way round, the walk would
        // end after the root's first branch and never reach its second child.
        if (parent->first.get() == from) {
            walker.MoveTo(parent->second.get());
            more = true;
            return;
        }
        if (parent == root) {
            walker.MoveTo(root);
            return;
        }
    }
}

KClustEnumSkip::KClustEnumSkip()
    : KFunction("CluEnumSkip", "Causes next call to CluEnumNext to skip all subnodes of the current node",
                0) {
    SetReturnType<int>();
    AddParameter(NodeRef(), "enumnode", true, true);
    BuildSignature();
}

// The walker does not move; the mark only tells the next CluEnumNext not to go down. On a leaf it
// changes nothing, and set on the start node it ends the walk at the next step.
void KClustEnumSkip::Compute(KObject& result, ArgumentList& arguments) {
    Result<int>(result);
    ClusterNode& walker = Arg<ClusterNode>(arguments, 0);
    // Called for its two checks only, so that a stale walker is reported here rather than one step
    // later.
    EnumerationOf(walker);
    walker.skip[0] = walker.skip[1] = 1;
}

KClustNodeInfo::KClustNodeInfo() : KFunction("CluNodeInfo", "Gets information about a node", 0) {
    SetReturnType<int>();
    AddParameter(NodeType(), "node");
    AddParameter(GetRefType<float>(), "simil", true, false);
    AddParameter(GetRefType<float>(), "signif", true, false);
    AddParameter(GetRefType<int>(), "index", true, false);
    AddParameter(GetRefType<int>(), "subcount", true, false);
    AddParameter(GetRefType<bool>(), "collapsed", true, false);
    BuildSignature();
}

// The node is checked before anything is written, so after an error all five outputs keep their
// old values.
void KClustNodeInfo::Compute(KObject& result, ArgumentList& arguments) {
    Result<int>(result);
    const DendroNode* node = Arg<ClusterNode>(arguments, 0).Live();
    float& similarity = Arg<float>(arguments, 1);
    float& support = Arg<float>(arguments, 2);
    int& index = Arg<int>(arguments, 3);
    int& leaves = Arg<int>(arguments, 4);
    bool& collapsed = Arg<bool>(arguments, 5);
    if (!node) clustering::ThrowError(kInvalidNodeText);
    similarity = NodeSimilarity(*node);
    // A bootstrap leaves -1 on leaves and on the root, which means no value rather than a support
    // of zero. After a distance analysis, -1 marks a cluster for which no random one of comparable
    // size was found.
    support = static_cast<float>(node->bootstrap);
    // For a leaf this is the session index + 1, the same number that CluGetRowNode and
    // CluGetColNode take.
    index = node->leafIndex;
    leaves = node->leafCount;
    collapsed = node->collapsed;
}

KClustNodeIsEqual::KClustNodeIsEqual()
    : KFunction("CluNodeIsEqual", "Determines whether two nodes are equal", 0) {
    SetReturnType<bool>();
    AddParameter(NodeType(), "nde1");
    AddParameter(NodeType(), "nde2");
    BuildSignature();
}

// Compares identity, not content: like branches of two trees are different nodes. A node that is
// no longer live counts as null, so two such nodes compare equal; CluNodeIsValid tells that case
// apart.
void KClustNodeIsEqual::Compute(KObject& result, ArgumentList& arguments) {
    bool& equal = Result<bool>(result);
    equal = Arg<ClusterNode>(arguments, 0).Live() == Arg<ClusterNode>(arguments, 1).Live();
}

KClustGetParent::KClustGetParent()
    : KFunction("CluNodeGetParent", "Determines the parent of a node (returns 0 if already root)", 0) {
    SetReturnType<bool>();
    AddParameter(NodeType(), "nde");
    AddParameter(NodeRef(), "parentnode", true, false);
    BuildSignature();
}

// Raises nothing: both a root and a node that is no longer live give false and a null node. This
// lets a script climb in a loop until the answer is false.
void KClustGetParent::Compute(KObject& result, ArgumentList& arguments) {
    bool& found = Result<bool>(result);
    const ClusterNode& child = Arg<ClusterNode>(arguments, 0);
    ClusterNode& out = Arg<ClusterNode>(arguments, 1);
    const DendroNode* node = child.Live();
    DendroNode* parent = node ? node->parent : nullptr;
    // The parent belongs to the child's tree, so the child's token guards it as well.
    out.SetNode(parent, child.nodeTree);
    found = parent != nullptr;
}

KClustIsValid::KClustIsValid() : KFunction("CluNodeIsValid", "Return whether a node is valid.", 0) {
    SetReturnType<bool>();
    AddParameter(NodeType(), "node");
    BuildSignature();
}

void KClustIsValid::Compute(KObject& result, ArgumentList& arguments) {
    bool& valid = Result<bool>(result);
    const ClusterNode& node = Arg<ClusterNode>(arguments, 0);
    // Tells a node that was never set, or whose tree has since been replaced, from a usable one
    // without raising an error. A script that recalculates can test its kept nodes this way.
    valid = node.IsAssigned() && !node.IsStale();
}

KClustCommonNode::KClustCommonNode()
    : KFunction("CluGetCommonNode", "Determines the common root of two nodes", 0) {
    SetReturnType<bool>();
    AddParameter(NodeType(), "node1");
    AddParameter(NodeType(), "node2");
    AddParameter(NodeRef(), "commonnode", true, false);
    BuildSignature();
}

// Finds the deepest node that has both given nodes in its branch. A node counts as its own
// ancestor, so when one of the two lies above the other, the upper one is the answer, and a node
// paired with itself gives itself.
void KClustCommonNode::Compute(KObject& result, ArgumentList& arguments) {
    bool& found = Result<bool>(result);
    const ClusterNode& first = Arg<ClusterNode>(arguments, 0);
    const ClusterNode& second = Arg<ClusterNode>(arguments, 1);
    ClusterNode& out = Arg<ClusterNode>(arguments, 2);
    DendroNode* a = first.Live();
    DendroNode* b = second.Live();
    if (!a || !b) clustering::ThrowError(kInvalidNodesText);
    found = false;
    // Emptied up front, so that each way out with false leaves a null node.
    out.SetNode(nullptr, {});
    // Nodes of two trees have no common ancestor.
    if (first.nodeTree.lock() != second.nodeTree.lock()) return;
    // The ancestors of the first node by their depth below the root.
    std::vector<DendroNode*> path;
    for (DendroNode* n = a; n; n = n->parent)
        path.push_back(n);
    // Reversed so that the index is the depth: path[0] is the root and path[k] the ancestor k
    // steps below it.
    std::reverse(path.begin(), path.end());
    std::size_t depth = 0;
    // Counts the steps from the second node up to the root, to line it up with the path.
    for (const DendroNode* n = b; n->parent; n = n->parent)
        ++depth;
    // Climbs from the second node and compares it with the one path node of equal depth, so each
    // level costs one comparison. With the first node at depth 3 and the second at depth 5, depths
    // 5 and 4 lie beyond the path's four nodes and the first real comparison is at depth 3. The
    // first match on the way up is the deepest common one.
    for (DendroNode* n = b; n; n = n->parent, --depth) {
        if (depth < path.size() && path[depth] == n) {
            out.SetNode(n, first.nodeTree);
            found = true;
            return;
        }
        // The depth is unsigned, so the loop ends at the root before another step would take it
        // below 0.
        if (depth == 0) break;
    }
}

void RegisterDendrogramFunctions(FunctionTable& table, CalculationSession* session) {
    table.Add(std::make_shared<KRowDendrToVec>(session));
    table.Add(std::make_shared<KColDendrToVec>(session));
    table.Add(std::make_shared<KRowDendrCollapse>(session));
    table.Add(std::make_shared<KRowDendrBootstrap>(session));
    table.Add(std::make_shared<KRowDendrEuciddist>(session));
    table.Add(std::make_shared<KColDendrCollapse>(session));
    table.Add(std::make_shared<KColDendrBootstrap>(session));
    table.Add(std::make_shared<KColDendrEuciddist>(session));
}

void RegisterClusterTreeFunctions(FunctionTable& table, CalculationSession* session) {
    table.Add(std::make_shared<KClustGetRoot>(session));
    table.Add(std::make_shared<KClustGetColRoot>(session));
    // The functions that work on node values alone take no session: the values carry the tree's
    // token, and no part has to be looked up.
    table.Add(std::make_shared<KClustCopyNode>());
    table.Add(std::make_shared<KClustEnumStart>());
    table.Add(std::make_shared<KClustEnumNext>());
    table.Add(std::make_shared<KClustEnumSkip>());
    table.Add(std::make_shared<KClustNodeInfo>());
    table.Add(std::make_shared<KClustNodeIsEqual>());
    table.Add(std::make_shared<KClustGetParent>());
    table.Add(std::make_shared<KClustIsValid>());
    table.Add(std::make_shared<KClustGetRow>(session));
    table.Add(std::make_shared<KClustCommonNode>());
    table.Add(std::make_shared<KClustGetSimil>(session));
    table.Add(std::make_shared<KClustGetCurrent>(session));
    table.Add(std::make_shared<KClustSetCurrent>(session));
    table.Add(std::make_shared<KClustColGetCurrent>(session));
    table.Add(std::make_shared<KClustColSetCurrent>(session));
    table.Add(std::make_shared<KClustGetCol>(session));
    table.Add(std::make_shared<KClustGetColSimil>(session));
    table.Add(std::make_shared<KClustInitSimil>(session));
    table.Add(std::make_shared<KClustSetSimil>(session));
    table.Add(std::make_shared<KClustInitColSimil>(session));
    table.Add(std::make_shared<KClustSetColSimil>(session));
}

// Both directions share KCalcDendro's code, so a change to how codes are requested or compared
// there affects rows and columns alike.
void RegisterDendrogramCalculationFunctions(FunctionTable& table, CalculationSession* session) {
    table.Add(std::make_shared<KCalcDendro>(session));
    table.Add(std::make_shared<KCalcColDendro>(session));
}

} // namespace script
