// The upper column pane: the column tree views and the column profile view.
#include "views/matrix/col_top_pane.h"

#include <algorithm>

#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame.h"

namespace views {

KColTopTabWnd::KColTopTabWnd(KDendrFrame& frame, KColCurvesView* profiles, QWidget* parent)
    : KVertMenuBtnWnd(false, false, parent), frame_(frame), profiles_(profiles) {
    setObjectName("KColTopTabWnd");
    if (profiles_) {
        profiles_->setParent(this);
        profiles_->hide();
    }
}

int KColTopTabWnd::IndexOf(const QWidget* view) const {
    const auto at = std::find(views_.begin(), views_.end(), view);
    return view && at != views_.end() ? static_cast<int>(at - views_.begin()) : -1;
}

void KColTopTabWnd::AddDendrogramView(QWidget* view, const std::string& layerName) {
    if (!view || trees_.FindView(view) >= 0) return;
    view->setParent(this);
    view->hide();
    trees_.Add(view, layerName);
    AddView(view, "Dendrogram " + layerName);
}

void KColTopTabWnd::RenameDendrogramView(int tree, const std::string& layerName) {
    const int index = IndexOf(trees_.View(tree));
    if (index < 0) return;
    trees_.SetLayer(tree, layerName);
    Button()->SetItemText(index, "Dendrogram " + layerName);
}

bool KColTopTabWnd::ShowDendrogram(const std::string& layerName) {
    const int index = IndexOf(trees_.View(trees_.Find(layerName)));
    return index >= 0 && ShowView(static_cast<unsigned>(index));
}

void KColTopTabWnd::ShowProfiles() {
    if (!profiles_) return;
    if (profilesIndex_ < 0) {
        AddView(profiles_, "Profiles");
        profilesIndex_ = ViewCount() - 1;
    }
    ShowView(static_cast<unsigned>(profilesIndex_));
}

QWidget* KColTopTabWnd::GetCurrentDendrogramView() const {
    QWidget* view = CurrentView();
    return trees_.FindView(view) >= 0 ? view : nullptr;
}

bool KColTopTabWnd::RemoveDendrogramView(int index) {
    if (trees_.FindView(GetView(index)) < 0) return false;
    return RemoveView(index, true);
}

bool KColTopTabWnd::ShowView(unsigned index) {
    if (!KVertMenuBtnWnd::ShowView(index)) return false;
    const int tree = trees_.FindView(CurrentView());
    // In the similarity view the pane shows the row tree: the column axis keeps its own choice.
    if (tree >= 0 && !frame_.IsSymmetric()) frame_.SetTreeLayer(false, trees_.Layer(tree));
    return true;
}

bool KColTopTabWnd::RemoveView(int index, bool destroy) {
    QWidget* view = GetView(index);
    // The profile view belongs to the window and is never destroyed with the pane's views.
    const bool isProfiles = view && view == profiles_;
    if (!KVertMenuBtnWnd::RemoveView(index, destroy && !isProfiles)) return false;
    trees_.EraseView(view);
    if (isProfiles) {
        profiles_->hide();
        profilesIndex_ = -1;
    } else if (profilesIndex_ > index) {
        --profilesIndex_;
    }
    return true;
}

void KColTopTabWnd::RemoveAllViews() {
    // The profile view is kept for the next time; the tree views go.
    if (profilesIndex_ >= 0) RemoveView(profilesIndex_, false);
    KVertMenuBtnWnd::RemoveAllViews();
    trees_.Clear();
}

} // namespace views
