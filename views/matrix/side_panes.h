// The panes around the matrix that hold the profiles and the order and selection texts: the two top tab
// panes, the stacks below them that take the row profile view, and the column stack above the matrix.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "views/matrix/array_view.h"
#include "views/matrix/menu_button.h"
#include "views/matrix/tree_view_set.h"
#include "views/matrix/view_stack.h"

class KDataPointDlg;
class QLabel;
class QPlainTextEdit;
namespace session {
class SubsetView;
} // namespace session

namespace views {

class KDendrogramTab;

class KDendrFrame;
class KRightTopView;
class KRowCurvesView;

// The top tab panes: they can take in and give up the row "Profiles" tab.
class KCurveInfoTab : public KTabWnd {
public:
    KCurveInfoTab(KDendrFrame& frame, QWidget* parent);
    void AttachProfilesTab(QWidget* tab);
    // Gives up the tab without destroying it; null when this pane holds none.
    QWidget* DetachProfilesTab();
    QWidget* ProfilesTab() const { return profilesTab_; }
    int ProfilesTabIndex() const { return profilesTabIndex_; }

protected:
    KDendrFrame& frame_;
    QWidget* profilesTab_ = nullptr;
    int profilesTabIndex_ = -1;
};

// The lower side stacks: they can create, take in and give up the row profile view.
class KCurvesTabWnd : public KHorMenuBtnWnd {
public:
    KCurvesTabWnd(KDendrFrame& frame, QWidget* parent);
    // A pane with its own horizontal bar (the row information fields).
    KCurvesTabWnd(KDendrFrame& frame, bool hasHorzBar, QWidget* parent);
    void AttachCurvesView(KRowCurvesView* view);
    KRowCurvesView* DetachCurvesView();
    // Shows the profile view this pane holds.
    void ShowCurvesView();
    KRowCurvesView* CurvesView() const { return curvesView_; }
    int CurvesViewIndex() const { return curvesViewIndex_; }
    bool RemoveView(int index, bool destroy) override;
    void RemoveAllViews() override;

protected:
    KDendrFrame& frame_;
    KRowCurvesView* curvesView_ = nullptr;
    int curvesViewIndex_ = -1;
};

// The row-axis stack beside the matrix: one tree view per layer whose row tree has been calculated, and
// the row profile view. Showing a tree view lets its layer's tree order the rows.
class KLeftTabWnd : public KCurvesTabWnd {
public:
    KLeftTabWnd(KDendrFrame& frame, QWidget* parent);
    // Adds a tree view under the title "Dendrogram <layer>"; it is not shown.
    void AddDendrogramView(QWidget* view, const std::string& layerName);
    // The view shows another layer's tree from now on.
    void RenameDendrogramView(int tree, const std::string& layerName);
    // Shows the view of a layer's tree; false when the pane has none for it.
    bool ShowDendrogram(const std::string& layerName);
    // The shown view when it is a tree view, else null.
    QWidget* CurrentDendrogramView() const;
    // The index of the view whose tree orders the rows, -1 when there is none.
    int DendrogramIndex() const;
    const TreeViewSet& Trees() const { return trees_; }
    TreeViewSet& Trees() { return trees_; }
    bool ShowView(unsigned index) override;
    bool RemoveView(int index, bool destroy) override;
    void RemoveAllViews() override;

private:
    TreeViewSet trees_;
};

// Two labelled read-only texts, one per axis, that share the pane's height.
class RowColInfoView : public QWidget {
public:
    static constexpr int kRowLabelId = 1076;
    static constexpr int kRowTextId = 1071;
    static constexpr int kColLabelId = 1077;
    static constexpr int kColTextId = 1072;
    RowColInfoView(KDendrFrame& frame, QWidget* parent);
    QLabel* RowLabel() const { return rowLabel_; }
    QLabel* ColLabel() const { return colLabel_; }
    QPlainTextEdit* RowText() const { return rowText_; }
    QPlainTextEdit* ColText() const { return colText_; }
    // Recomputes the texts from the session (every paint does).
    virtual void Fill() = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    static void SetText(QPlainTextEdit* edit, const QString& text);

    KDendrFrame& frame_;
    QLabel* rowLabel_;
    QLabel* colLabel_;
    QPlainTextEdit* rowText_;
    QPlainTextEdit* colText_;
    int leftMargin_ = 10;
    int topMargin_ = 21;
};

// "Order": the order program of each axis, or "File order".
class SortView : public RowColInfoView {
public:
    SortView(KDendrFrame& frame, QWidget* parent);
    void Fill() override;
};

// "Selection": the selection query of each axis and the count of selected entries shown.
class KSelectionView : public RowColInfoView {
public:
    KSelectionView(KDendrFrame& frame, QWidget* parent);
    void Fill() override;
};

// The top-left pane: "Selection", "Dendrogram", "Order" and, while the row profiles are on the left,
// "Profiles".
class KLeftTopTab : public KCurveInfoTab {
public:
    KLeftTopTab(KDendrFrame& frame, QWidget* dendrogramTab, QWidget* profilesTab, QWidget* parent);
    KSelectionView* Selection() const { return selection_; }
    SortView* Order() const { return order_; }

private:
    KSelectionView* selection_;
    SortView* order_;
};

// The top-right pane: "Histogram", "Data", "Dendrogram", the row "Profiles" while they are on the right,
// and the column "Profiles".
class KRightTopTab : public KCurveInfoTab {
public:
    KRightTopTab(KDendrFrame& frame, QWidget* rowProfilesTab, QWidget* columnProfilesTab, QWidget* parent);
    ~KRightTopTab() override;
    KRightTopView* Histogram() const { return histogram_; }
    KDataPointDlg* DataTab() const { return data_; }
    // The window's current cell, layer, subset or view changed: the "Data" tab reads them again.
    void RefreshDataTab();
    KDendrogramTab* DendrogramTab() const { return dendrogramTab_; }
    void ShowColumnProfilesTab();
    int ColumnProfilesTabIndex() const { return columnProfilesTabIndex_; }

private:
    KRightTopView* histogram_;
    // The view state the "Data" tab reads, kept in step with the window's current cell.
    std::unique_ptr<class FrameViewGeometry> geometry_;
    std::unique_ptr<session::SubsetView> view_;
    KDataPointDlg* data_ = nullptr;
    KDendrogramTab* dendrogramTab_ = nullptr;
    int columnProfilesTabIndex_ = -1;
};

} // namespace views

class CurveListBox;

namespace views {

class KColCurvesView;
class KColTopTabWnd;

// What the data-matrix window keeps of its side panes, its profile lists and its splitter.
struct SidePanes {
    // The "Dendrogram" tabs of the row axis (top left) and the column axis (right top).
    KDendrogramTab* rowTreeTab = nullptr;
    KDendrogramTab* colTreeTab = nullptr;
    KLeftTopTab* topLeft = nullptr;
    KRightTopTab* rightTop = nullptr;
    KLeftTabWnd* rowAxis = nullptr;
    KCurvesTabWnd* rightLower = nullptr;
    KColTopTabWnd* columnTop = nullptr;
    KRowCurvesView* rowCurves = nullptr;
    KColCurvesView* colCurves = nullptr;
    CurveListBox* rowList = nullptr; // the row "Profiles" tab
    CurveListBox* colList = nullptr; // the column "Profiles" tab
    QWidget* rowText = nullptr;
    QWidget* columnText = nullptr;
    bool rowListSelected = true;
    bool profilesRight = false;
    // The lists were refilled once: the profile views were brought to the front if they had profiles.
    bool rowsShownOnce = false;
    bool colsShownOnce = false;
    // The value ranges of the two profile lists over the entries shown.
    float rowMin = 0.0f, rowMax = 0.0f, colMin = 0.0f, colMax = 0.0f;
    // The splitter: columns XPane1, the matrix and XPane3; rows YPane1 and the rest; the column panes'
    // rows YSubPane and the rest.
    int xPane3 = 185;
    int ySubPane = 39;
    int middleIdeal = 0;
    bool namesFitted = false; // the name column was fitted to the names once
    int rowIdeal = 0;
    int dragHit = 0;
    int dragOffsetX = 0;
    int dragOffsetY = 0;
    // The column view's entries in the similarity view (the rows, at the similarity matrix's widths).
    MatrixPaintSource symmetricColumns;
    void SelectionTouched();
    void Scrolled(bool rowAxis);
};

} // namespace views
