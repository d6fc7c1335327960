// The upper column pane above the information fields: one column tree view per layer whose column tree
// has been calculated, and the column profile view, chosen with the upright menu button.
#pragma once

#include <string>

#include "views/matrix/menu_button.h"
#include "views/matrix/tree_view_set.h"

namespace views {

class KDendrFrame;
class KColCurvesView;

class KColTopTabWnd : public KVertMenuBtnWnd {
public:
    KColTopTabWnd(KDendrFrame& frame, KColCurvesView* profiles, QWidget* parent);

    // Adds a tree view under the title "Dendrogram <layer>"; it is not shown.
    void AddDendrogramView(QWidget* view, const std::string& layerName);
    void RenameDendrogramView(int tree, const std::string& layerName);
    // Shows the view of a layer's tree; false when the pane has none for it.
    bool ShowDendrogram(const std::string& layerName);
    // Adds the profile view the first time and shows it.
    void ShowProfiles();
    KColCurvesView* Profiles() const { return profiles_; }
    int ProfilesIndex() const { return profilesIndex_; }
    // The shown view when it is a tree view, else null.
    QWidget* GetCurrentDendrogramView() const;
    // Removes a tree view (destroyed) and its entry.
    bool RemoveDendrogramView(int index);
    const TreeViewSet& Trees() const { return trees_; }
    TreeViewSet& Trees() { return trees_; }

    bool ShowView(unsigned index) override;
    bool RemoveView(int index, bool destroy) override;
    void RemoveAllViews() override;

private:
    int IndexOf(const QWidget* view) const;
    KDendrFrame& frame_;
    KColCurvesView* profiles_;
    int profilesIndex_ = -1;
    TreeViewSet trees_;
};

} // namespace views
