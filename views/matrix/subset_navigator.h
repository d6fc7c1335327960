// The subset navigator: the tree of the session's subsets from the complete set down, each marked by
// whether it holds a result of the window's analysis kind, with buttons that open the subset's windows.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "session/subset.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace script {
class VariableRecord;
}

namespace views {

// What the navigator asks of the main window.
class SubsetNavigatorOwner {
public:
    virtual ~SubsetNavigatorOwner() = default;
    virtual bool IsBusy() const = 0;
    virtual int LayerCount() const = 0;
    // Opens or activates the subset's window of a view kind for rows (true) or columns.
    virtual void ActivateView(const session::KSubsetAccess& subset, int kind, bool direction) = 0;
    virtual void SetCurrentVariable(script::VariableRecord* variable) = 0;
    // Activates or opens the subset's data-matrix window.
    virtual void SelectSubset(const session::KSubsetAccess& subset) = 0;
    virtual void ShowInInfoPane(script::VariableRecord* variable) = 0;
    // The tree lost its selection outside a refresh; `previous` was the subset of the item selected before
    // (compare it, do not read it: its variable may be gone).
    virtual void SelectionCleared(script::VariableRecord* previous) { (void)previous; }
    // A name typed over an item. The tree never keeps the text itself: the owner renames the subset and
    // refreshes the tree, which then shows the session's name.
    virtual void EndLabelEdit(script::VariableRecord& subset, const std::string& text) {
        (void)subset;
        (void)text;
    }
};

// The kind names and the number of kinds the buttons offer (kinds 1 to count - 1).
struct NavigatorKinds {
    int count = 5;
    // The name of kind k ("Dendrogram" for kind 0); empty for a kind that is not registered.
    std::string (*name)(int kind) = nullptr;
};

class SubsetNavigateDlg : public QWidget {
public:
    // The frame's one subset tree.
    static constexpr int kTreeId = 61217;
    static constexpr int kMatrixButtonId = 1142;
    static constexpr int kFirstKindButtonId = 5000;
    // Item images: a result is present, or none is.
    static constexpr int kImageResult = 1;
    static constexpr int kImageNone = 2;

    explicit SubsetNavigateDlg(NavigatorKinds kinds, QWidget* parent = nullptr);

    void SetKind(int kind) { kind_ = kind; }
    int Kind() const { return kind_; }
    // The subset and direction of the last refresh (empty before the first).
    const session::KSubsetAccess& Current() const { return current_; }
    bool Direction() const { return direction_; }
    // Synchronises the tree with the session's subsets under the subset's root; nothing without a subset
    // or an owner, or while the owner is busy. A failure empties the tree.
    void Refresh(const session::KSubsetAccess* subset, SubsetNavigatorOwner* owner, bool direction);
    void ClearTree();
    // A valid result of the navigator's kind for its direction in any layer of the subset.
    bool HasResult(const session::KSubsetAccess& subset) const;
    bool HasResultOfKind(const session::KSubsetAccess& subset, int kind, bool direction) const;
    // The tooltip of an item: the variable's comment, then the layers holding a result.
    std::string TipText(QTreeWidgetItem* item) const;

    QTreeWidget* Tree() const { return tree_; }
    QPushButton* MatrixButton() const { return matrixButton_; }
    // The button of kind k for rows (even command ids) or columns.
    QPushButton* KindButton(int kind, bool rows) const;
    // The item of a subset variable; null when the tree has none.
    QTreeWidgetItem* ItemOf(script::VariableRecord* variable) const;

    // Room for the whole button column.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ButtonColumn {
        int width, buttonHeight, height;
    };
    ButtonColumn Column() const;
    // The item of a subset variable: every variable that holds a subset has one, named by it.
    void Fill(QTreeWidgetItem* item, script::VariableRecord* variable);
    void SetItem(QTreeWidgetItem* item, script::VariableRecord* variable);
    void OnSelectionChanged(QTreeWidgetItem* now, QTreeWidgetItem* previous);
    void OnEndLabelEdit(QTreeWidgetItem* item, const QString& text);
    void OnCommand(int id);
    const session::KSubsetAccess* SubsetOf(QTreeWidgetItem* item) const;

    NavigatorKinds kinds_;
    int kind_ = -1;
    SubsetNavigatorOwner* owner_ = nullptr;
    bool direction_ = true;
    session::KSubsetAccess current_ = session::KSubsetAccess::Empty();
    std::vector<session::KSubsetAccess> subsets_; // the session's subsets at the last refresh
    bool refreshing_ = false;
    // The newest item a refresh added, which the tree scrolls to at its end.
    QTreeWidgetItem* lastAdded_ = nullptr;
    QTreeWidget* tree_;
    QPushButton* matrixButton_;
    std::vector<QPushButton*> buttons_;
};

} // namespace views
