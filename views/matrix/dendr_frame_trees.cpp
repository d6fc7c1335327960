// The data-matrix window's tree panes: the lower-left pane and the upper column pane hold one tree view
// per layer whose tree on their axis has been calculated; the view shown chooses the tree that orders the
// axis, so a scientist can compare the trees of several layers on one matrix.
#include <algorithm>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "script/core/variable_record.h"
#include "session/session.h"
#include "session/subset_layer.h"
#include "views/matrix/col_top_pane.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/side_panes.h"
#include "views/matrix/strip_input.h"

using session::FindSubsetLayer;
using session::SubsetLayer;

namespace views {

namespace {

bool IsInternal(const std::string& name) {
    return name.rfind("__", 0) == 0;
}

int IndexOfView(const KMultipleViewWnd& pane, const QWidget* view) {
    for (int i = 0; i < pane.ViewCount(); ++i)
        if (pane.GetView(i) == view) return i;
    return -1;
}

// Gives the pane one view per name, in order: the first view (the window's own strip) is kept and only
// retitled, later views are made or removed as the names need. Returns the view of `serving`.
template <class Pane>
KDendrView* SyncPane(KDendrFrame& frame, Pane& pane, bool columns, const std::vector<std::string>& names,
                     const std::string& serving) {
    TreeViewSet& trees = pane.Trees();
    const bool showedTree = trees.FindView(pane.CurrentView()) >= 0;
    while (trees.Count() > std::max<int>(1, static_cast<int>(names.size()))) {
        QWidget* view = trees.View(trees.Count() - 1);
        const int index = IndexOfView(pane, view);
        if (index < 0 || !pane.RemoveView(index, false)) break;
        // A refresh can come from inside the view's own event handler: it goes once that has returned.
        view->deleteLater();
    }
    for (int i = 0; i < trees.Count() && i < static_cast<int>(names.size()); ++i)
        if (trees.Layer(i) != names[std::size_t(i)]) pane.RenameDendrogramView(i, names[std::size_t(i)]);
    for (int i = trees.Count(); i < static_cast<int>(names.size()); ++i) {
        auto* view = new KDendrView(frame, columns, &pane);
        view->setObjectName("HorDendrView");
        view->setProperty("controlId", 256 + trees.NextId());
        InstallStripInput(frame, *view, columns);
        pane.AddDendrogramView(view, names[std::size_t(i)]);
    }
    const int at = std::max(0, trees.Find(serving));
    auto* strip = static_cast<KDendrView*>(trees.View(at));
    // A pane showing a tree shows the serving one (also when its tree went); one showing its profiles
    // keeps them.
    QWidget* shown = pane.CurrentView();
    if (showedTree && shown != strip) {
        const int index = IndexOfView(pane, strip);
        if (index >= 0) pane.ShowView(static_cast<unsigned>(index));
    }
    return strip;
}

} // namespace

script::VariableRecord* KDendrFrame::TreeLayer(bool rowAxis) const {
    const std::string& name = treeLayerName_[rowAxis ? 0 : 1];
    if (name.empty() || subset_.IsEmpty()) return layerVariable_;
    script::VariableRecord* v = session_.FindVariable(name);
    if (!v || v == layerVariable_) return layerVariable_;
    SubsetLayer* sl = FindSubsetLayer(subset_.GetSubset(), v);
    if (!sl) return layerVariable_;
    // While the worker runs the trees are not read: the choice stands until it can be checked.
    if (sl->IsBusy() || session_.IsRunning()) return v;
    auto* tree = dynamic_cast<Dendrogram*>(sl->FindResult(Dendrogram::kTypeId, DataAxis(rowAxis)));
    return tree && tree->HasTree() ? v : layerVariable_;
}

void KDendrFrame::SetTreeLayer(bool rowAxis, const std::string& layerName) {
    if (syncingTrees_) return;
    std::string& chosen = treeLayerName_[rowAxis ? 0 : 1];
    const std::string want = layerVariable_ && layerVariable_->name == layerName ? std::string() : layerName;
    const script::VariableRecord* before = TreeLayer(rowAxis);
    chosen = want;
    if (TreeLayer(rowAxis) != before) Refresh();
}

std::vector<std::string> KDendrFrame::TreeLayerNames(bool rowAxis) const {
    std::vector<std::string> names;
    if (subset_.IsEmpty()) return names;
    for (const auto& [variable, pairing] : subset_.GetSubset().Pairings()) {
        if (!variable || IsInternal(variable->name)) continue;
        SubsetLayer* sl = FindSubsetLayer(subset_.GetSubset(), variable);
        if (!sl || sl->IsBusy()) continue;
        auto* tree = dynamic_cast<Dendrogram*>(sl->FindResult(Dendrogram::kTypeId, DataAxis(rowAxis)));
        if (tree && tree->HasTree()) names.push_back(variable->name);
    }
    return names;
}

void KDendrFrame::ShownLayerChanged() {
    // A layer brought up with a tree of its own shows that tree; otherwise the tree shown stays.
    for (bool rowAxis : {true, false}) {
        treeLayerName_[rowAxis ? 0 : 1].clear();
        if (!layerVariable_ || subset_.IsEmpty() || session_.IsRunning()) continue;
        SubsetLayer* sl = FindSubsetLayer(subset_.GetSubset(), layerVariable_);
        auto* tree = sl && !sl->IsBusy()
                         ? dynamic_cast<Dendrogram*>(sl->FindResult(Dendrogram::kTypeId, DataAxis(rowAxis)))
                         : nullptr;
        if (tree && tree->HasTree()) continue;
        const KDendrView* strip = rowAxis ? rowStrip_ : colStrip_;
        const TreeViewSet* trees =
            side_ ? (rowAxis ? &side_->rowAxis->Trees() : &side_->columnTop->Trees()) : nullptr;
        if (trees) {
            const std::string& kept = trees->Layer(trees->FindView(strip));
            if (!kept.empty()) treeLayerName_[rowAxis ? 0 : 1] = kept;
        }
    }
}

void KDendrFrame::SyncTreeViews() {
    if (!side_ || !side_->rowAxis || !side_->columnTop || syncingTrees_) return;
    // While a calculation runs the trees are not read: the panes stay as they are until it ends.
    if (session_.IsRunning()) return;
    syncingTrees_ = true;
    const std::string shown = layerVariable_ ? layerVariable_->name : std::string();
    auto serving = [&](bool rowAxis) {
        script::VariableRecord* v = TreeLayer(rowAxis);
        return v ? v->name : std::string();
    };
    std::vector<std::string> rows = TreeLayerNames(true);
    if (rows.empty()) rows.push_back(shown);
    rowStrip_ = SyncPane(*this, *side_->rowAxis, false, rows, serving(true));
    // In the similarity view the column pane shows the row tree, which its own strip paints.
    std::vector<std::string> columns =
        IsSymmetric() ? std::vector<std::string>{serving(true)} : TreeLayerNames(false);
    if (columns.empty()) columns.push_back(shown);
    colStrip_ =
        SyncPane(*this, *side_->columnTop, true, columns, IsSymmetric() ? serving(true) : serving(false));
    syncingTrees_ = false;
}

} // namespace views
