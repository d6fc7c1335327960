// The side panes: the top tab panes, the lower stacks and the order and selection texts. The texts are
// recomputed from the session whenever they paint; the panes keep no copy of it.
#include "views/matrix/side_panes.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>
#include <optional>
#include <sstream>

#include "views/matrix/dendrogram_tab.h"

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "dialogs/entries/data_point_dlg.h"
#include "foundation/format_stream.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_view.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/right_top_view.h"

using session::AxisBlockSize;
using session::KLayerAccess;
using session::KSelection;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::Subset;
using session::SubsetIndexSet;
using session::SubsetView;
using session::SubsetViewGeometry;

namespace views {

// ---- top tab panes ----

KCurveInfoTab::KCurveInfoTab(KDendrFrame& frame, QWidget* parent) : KTabWnd(false, parent), frame_(frame) {}

// Null is ignored, so a caller can pass on whatever another pane's DetachProfilesTab returned. The
// pane becomes the tab's parent and brings it to the front at once.
void KCurveInfoTab::AttachProfilesTab(QWidget* tab) {
    if (!tab) return;
    profilesTab_ = tab;
    tab->setParent(this);
    AddTab(tab, "Profiles");
    // The index is read straight after AddTab because the new tab is taken to be the last one:
    // with three tabs already there, ViewCount() is now 4 and the index 3. Adding another tab in
    // between would make it name the wrong one.
    profilesTabIndex_ = ViewCount() - 1;
    // The tab gets its rectangle from the pane's present size before it is shown, without waiting
    // for a resize of the pane.
    tab->setGeometry(AdjustRect(rect()));
    ShowView(static_cast<unsigned>(profilesTabIndex_));
    update();
}

// The members are cleared before RemoveTab runs, so the pane already counts as having no profiles
// tab while the removal is under way; the index is copied first for that reason. The tab's parent
// is not changed here; AttachProfilesTab of the receiving pane does that.
QWidget* KCurveInfoTab::DetachProfilesTab() {
    QWidget* tab = profilesTab_;
    if (!tab) return nullptr;
    const int index = profilesTabIndex_;
    profilesTab_ = nullptr;
    profilesTabIndex_ = -1;
    RemoveTab(index, false);
    return tab;
}

// ---- lower stacks ----

KCurvesTabWnd::KCurvesTabWnd(KDendrFrame& frame, QWidget* parent)
    : KHorMenuBtnWnd(false, false, parent), frame_(frame) {}
KCurvesTabWnd::KCurvesTabWnd(KDendrFrame& frame, bool hasHorzBar, QWidget* parent)
    : KHorMenuBtnWnd(hasHorzBar, false, parent), frame_(frame) {}

// Like the tab of the top panes, the view is taken to be the last one after AddView, so its index
// is read before anything else is added.
void KCurvesTabWnd::AttachCurvesView(KRowCurvesView* view) {
    if (!view) return;
    curvesView_ = view;
    view->setParent(this);
    AddView(view, "Profiles");
    curvesViewIndex_ = ViewCount() - 1;
    // ShowView is virtual: in KLeftTabWnd it also checks whether the shown view is a tree view.
    // The profile view is not in its set of trees, so attaching it leaves the order of the rows
    // alone.
    ShowView(static_cast<unsigned>(curvesViewIndex_));
    update();
}

// The view stays alive and passes to the caller, or null comes back when the stack holds none. The
// index is set to -1 before the removal, so that RemoveView has nothing to shift.
KRowCurvesView* KCurvesTabWnd::DetachCurvesView() {
    KRowCurvesView* view = curvesView_;
    if (!view) return nullptr;
    const int index = curvesViewIndex_;
    curvesView_ = nullptr;
    curvesViewIndex_ = -1;
    // The qualified call skips the override of KLeftTabWnd, whose extra work is to drop a tree
    // entry; the profile view has none.
    KCurvesTabWnd::RemoveView(index, false);
    return view;
}

// Without the test an index of -1 would turn into the largest unsigned number in the cast.
void KCurvesTabWnd::ShowCurvesView() {
    if (curvesViewIndex_ >= 0) ShowView(static_cast<unsigned>(curvesViewIndex_));
}

// Keeps the stored index in step with the stack: with the profile view at 3, removing view 1 moves
// it to 2, while removing view 4 changes nothing. A removal that the base refuses leaves the index
// untouched.
bool KCurvesTabWnd::RemoveView(int index, bool destroy) {
    if (!KHorMenuBtnWnd::RemoveView(index, destroy)) return false;
    if (curvesViewIndex_ > index) --curvesViewIndex_;
    return true;
}

void KCurvesTabWnd::RemoveAllViews() {
    KHorMenuBtnWnd::RemoveAllViews();
    curvesView_ = nullptr;
    curvesViewIndex_ = -1;
}

KLeftTabWnd::KLeftTabWnd(KDendrFrame& frame, QWidget* parent) : KCurvesTabWnd(frame, parent) {
    setObjectName("KLeftTabWnd");
}

// A view that is already in the set is ignored, so the menu gets no second item for it. The view
// is hidden first because a tree view is shown only on request, by ShowView or ShowDendrogram.
void KLeftTabWnd::AddDendrogramView(QWidget* view, const std::string& layerName) {
    if (!view || trees_.FindView(view) >= 0) return;
    view->setParent(this);
    view->hide();
    trees_.Add(view, layerName);
    AddView(view, "Dendrogram " + layerName);
}

// Two numberings meet here: `tree` counts the entries of trees_, while the menu button counts the
// views of the whole stack. With the profile view at 0 and the only tree view at 1, tree 0 is menu
// item 1. Both look-ups are checked before anything changes, so the layer and the title change
// together or not at all.
void KLeftTabWnd::RenameDendrogramView(int tree, const std::string& layerName) {
    QWidget* view = trees_.View(tree);
    const int index = static_cast<int>(std::find(views_.begin(), views_.end(), view) - views_.begin());
    if (!view || index >= ViewCount()) return;
    trees_.SetLayer(tree, layerName);
    Button()->SetItemText(index, "Dendrogram " + layerName);
}

// Goes from the layer to its view and from there to the place in the stack. The virtual ShowView
// does the rest, so a successful call also makes the layer's tree order the rows.
bool KLeftTabWnd::ShowDendrogram(const std::string& layerName) {
    QWidget* view = trees_.View(trees_.Find(layerName));
    const auto at = std::find(views_.begin(), views_.end(), view);
    return view && at != views_.end() && ShowView(static_cast<unsigned>(at - views_.begin()));
}

QWidget* KLeftTabWnd::CurrentDendrogramView() const {
    QWidget* view = CurrentView();
    return trees_.FindView(view) >= 0 ? view : nullptr;
}

// The place is searched for by pointer at each call and not stored, so adding or removing views
// needs no upkeep. The cast gives the search the widget type that the stack holds.
int KLeftTabWnd::DendrogramIndex() const {
    const auto at = std::find(views_.begin(), views_.end(), static_cast<QWidget*>(frame_.RowStrip()));
    return at == views_.end() ? -1 : static_cast<int>(at - views_.begin());
}

// The base call comes first, since CurrentView() must already be the new view when its layer is
// looked up. Showing the profile view finds no tree and keeps the frame's tree layer as it was.
bool KLeftTabWnd::ShowView(unsigned index) {
    if (!KCurvesTabWnd::ShowView(index)) return false;
    const int tree = trees_.FindView(CurrentView());
    if (tree >= 0) frame_.SetTreeLayer(true, trees_.Layer(tree));
    return true;
}

// The pointer is read before the base call, because afterwards the index names another view or
// none. When the base refuses, trees_ keeps its entry and still matches the stack.
bool KLeftTabWnd::RemoveView(int index, bool destroy) {
    QWidget* view = GetView(index);
    if (!KCurvesTabWnd::RemoveView(index, destroy)) return false;
    trees_.EraseView(view);
    return true;
}

// The set is emptied together with the stack, so it holds no entry for a view that is gone.
void KLeftTabWnd::RemoveAllViews() {
    KCurvesTabWnd::RemoveAllViews();
    trees_.Clear();
}

// ---- order and selection texts ----

RowColInfoView::RowColInfoView(KDendrFrame& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    // The dialog font of the panes is an 8-point one, so the counts fit the default pane width.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    rowLabel_ = new QLabel(this);
    rowLabel_->setObjectName(QString::number(kRowLabelId));
    // The row label can be placed once because it sits at the top; the column label depends on the
    // height and is placed in resizeEvent.
    rowLabel_->setGeometry(10, 4, 200, 14);
    colLabel_ = new QLabel(this);
    colLabel_->setObjectName(QString::number(kColLabelId));
    rowText_ = new QPlainTextEdit(this);
    rowText_->setObjectName(QString::number(kRowTextId));
    colText_ = new QPlainTextEdit(this);
    colText_->setObjectName(QString::number(kColTextId));
    // The texts are for display only: without focus, a click on them does not take the keyboard
    // from the rest of the window.
    for (QPlainTextEdit* e : {rowText_, colText_}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
}

// The two texts get equal heights. A pane of 220 by 172 gives w = 200 and h = (172 - 42 - 10) / 2
// = 60: the row text covers y 21 to 81, the column label 84 to 101 and the column text 102 to 162.
void RowColInfoView::resizeEvent(QResizeEvent*) {
    const int w = width() - 2 * leftMargin_;
    const int h = (height() - 2 * topMargin_ - 10) / 2;
    // Below this size the texts are hidden and keep their old geometry; the labels stay. The
    // show() calls at the end bring the texts back once the pane has grown.
    if (w < 20 || h < 12) {
        rowText_->hide();
        colText_->hide();
        return;
    }
    rowText_->setGeometry(leftMargin_, topMargin_, w, h);
    colText_->setGeometry(leftMargin_, h + 2 * topMargin_, w, h);
    colLabel_->setGeometry(leftMargin_, topMargin_ + h + 3, w, topMargin_ - 4);
    rowText_->show();
    colText_->show();
}

void RowColInfoView::paintEvent(QPaintEvent*) {
    Fill();
}

// setPlainText drops the scroll position and the text selection and causes a repaint. As Fill runs
// at every paint, an unchanged text must be left alone.
void RowColInfoView::SetText(QPlainTextEdit* edit, const QString& text) {
    if (edit->toPlainText() != text) edit->setPlainText(text);
}

namespace {

// The order text of an axis: its order program when it has a defined one, else "File order".
QString OrderText(const SubsetIndexSet& set) {
    const script::KProgram& order = set.OrderProgram();
    if (!order.IsDefined()) return "File order";
    std::ostringstream os;
    order.Print(os);
    return QString::fromStdString(os.str());
}

} // namespace

SortView::SortView(KDendrFrame& frame, QWidget* parent) : RowColInfoView(frame, parent) {
    setObjectName("SortView");
    rowLabel_->setText("Row Order");
    colLabel_->setText("Column Order");
}

// An empty subset leaves the texts as they were. So does an exception from the subset or from
// printing its order, which must not leave a Qt paint event.
void SortView::Fill() {
    const KSubsetAccess& subset = frame_.SubsetShown();
    if (subset.IsEmpty()) return;
    try {
        const Subset& s = subset.GetSubset();
        // The axes of the screen: a flipped window shows the columns' order first.
        for (bool screenRows : {true, false})
            SetText(screenRows ? rowText_ : colText_,
                    OrderText(frame_.RowsShownOn(screenRows) ? s.Rows() : s.Columns()));
    } catch (...) {
    }
}

KSelectionView::KSelectionView(KDendrFrame& frame, QWidget* parent) : RowColInfoView(frame, parent) {
    setObjectName("KSelectionView");
}

void KSelectionView::Fill() {
    // The axes of the screen, each with the table shown along it.
    for (bool rows : {true, false}) {
        // RowsShownOn turns the screen axis into the session's table, so a flipped window reads
        // the other selection. Without a selection or a query the text becomes empty, which also
        // clears an earlier query.
        const KSelection* selection = frame_.GetSession().GetSelectionConst(frame_.RowsShownOn(rows));
        QString query;
        if (selection && selection->Query()) {
            std::ostringstream os;
            selection->Query()->Print(os);
            query = QString::fromStdString(os.str());
        }
        SetText(rows ? rowText_ : colText_, query);
        // The count comes from the frame and not from the query, so the label is set even when the
        // query text is empty.
        const int n = frame_.SelectedShownCount(rows);
        (rows ? rowLabel_ : colLabel_)
            ->setText(
                QString(rows ? "Selection Rows: %1 selected" : "Selection Columns: %1 selected").arg(n));
    }
}

// The tabs get fixed places: "Selection" 0, "Dendrogram" 1, "Order" 2 and, if given, "Profiles" 3.
// The profiles tab may be null and attached later, but the dendrogram tab must exist. The profiles
// tab is added by hand, as AttachProfilesTab would also bring it to the front.
KLeftTopTab::KLeftTopTab(KDendrFrame& frame, QWidget* dendrogramTab, QWidget* profilesTab, QWidget* parent)
    : KCurveInfoTab(frame, parent) {
    setObjectName("KLeftTopTab");
    selection_ = new KSelectionView(frame, this);
    order_ = new SortView(frame, this);
    AddTab(selection_, "Selection");
    dendrogramTab->setParent(this);
    AddTab(dendrogramTab, "Dendrogram");
    AddTab(order_, "Order");
    if (profilesTab) {
        profilesTab->setParent(this);
        AddTab(profilesTab, "Profiles");
        profilesTab_ = profilesTab;
        profilesTabIndex_ = ViewCount() - 1;
    }
    ShowView(0);
}

// The window's matrix layout as the view state reads it.
class FrameViewGeometry : public SubsetViewGeometry {
public:
    // Layout and tables are read from the frame at each call, so a change of its layout needs no
    // update here; the frame must outlive this object.
    explicit FrameViewGeometry(KDendrFrame& frame) : frame_(frame) {}
    bool IsVertical() const override { return frame_.Repr().vertical; }
    bool IsHorizontal() const override { return frame_.Repr().horizontal; }
    bool ShowNumbers() const override { return false; }
    AxisBlockSize RowBlock() const override { return {}; }
    AxisBlockSize ColumnBlock() const override { return {}; }
    // A layout not yet attached to the tables still names the session's tables by its axis flags.
    const KTableInfo* RowTable() const override {
        const KTableInfo* t = frame_.Repr().GetRowTable();
        return t ? t : frame_.GetSession().GetTableInfo(frame_.Repr().vertical);
    }
    const KTableInfo* ColumnTable() const override {
        const KTableInfo* t = frame_.Repr().GetColTable();
        return t ? t : frame_.GetSession().GetTableInfo(frame_.Repr().horizontal);
    }

private:
    KDendrFrame& frame_;
};

KRightTopTab::KRightTopTab(KDendrFrame& frame, QWidget* rowProfilesTab, QWidget* columnProfilesTab,
                           QWidget* parent)
    : KCurveInfoTab(frame, parent) {
    setObjectName("KRightTopTab");
    histogram_ = new KRightTopView(frame, this);
    AddTab(histogram_, "Histogram");
    // The order matters: the view state is built on a reference to the geometry. The header
    // declares geometry_ before view_, so it is also destroyed after it.
    geometry_ = std::make_unique<FrameViewGeometry>(frame);
    view_ = std::make_unique<SubsetView>(*geometry_, frame.ShownSubset());
    // The tab starts with an empty source; RefreshDataTab supplies the real one.
    data_ = new KDataPointDlg({}, this);
    data_->setObjectName("324");
    AddTab(data_, "Data");
    dendrogramTab_ = new KDendrogramTab(frame, false, nullptr, this);
    AddTab(dendrogramTab_, "Dendrogram");
    if (rowProfilesTab) {
        rowProfilesTab->setParent(this);
        AddTab(rowProfilesTab, "Profiles");
        profilesTab_ = rowProfilesTab;
        profilesTabIndex_ = ViewCount() - 1;
    }
    columnProfilesTab->setParent(this);
    AddTab(columnProfilesTab, "Profiles");
    // With a row profiles tab the column tab lands at 4, without one at 3. The row tab can move
    // between the panes later, so ShowColumnProfilesTab searches again and does not rely on this
    // number.
    columnProfilesTabIndex_ = ViewCount() - 1;
    ShowView(0);
}

// Defined here and not in the header because the unique_ptr members need the full types to delete
// them.
KRightTopTab::~KRightTopTab() = default;

// Works in two ways: the flags and the current cell are copied into view_ now, while the functions
// given to the tab ask the frame each time they are called. A new current cell therefore needs
// another call of this method.
void KRightTopTab::RefreshDataTab() {
    // The functions below outlive this call. They are bound to the frame itself through this
    // reference, so they need the frame to exist but nothing of this method.
    KDendrFrame& f = frame_;
    const bool symmetric = f.IsSymmetric();
    view_->SetSymmetric(symmetric);
    view_->SetDataView(f.DataView());
    // The similarity view keeps a current cell of its own, apart from that of the data matrix.
    view_->SetCurrentRow(symmetric ? f.Similarity().currentRow : f.Source().currentRow);
    view_->SetCurrentCol(symmetric ? f.Similarity().currentCol : f.Source().currentCol);
    KDataPointDlg::Source source;
    source.view = view_.get();
    // The subset and the layer are looked up at every paint: a script may have replaced either since.
    if (!f.ShownSubset().IsEmpty()) source.subset = &f.ShownSubset().GetSubset();
    source.layer = [&f]() -> const LayerData* {
        const KLayerAccess* layer = f.ShownLayer();
        return layer ? &layer->GetData() : nullptr;
    };
    // Turns two entry numbers into positions in the subset. With the rows 7, 3, 9, entries 3 and 9
    // become 2 and 3, and 85 percent comes back as 0.85. A missing layer variable or tree, an
    // empty subset, an entry outside it or an exception from the tree gives no value.
    source.similarity = [&f](std::uint32_t a, std::uint32_t b) -> std::optional<double> {
        Dendrogram* tree = f.LayerVariable() ? f.RowDendrogram() : nullptr;
        if (!tree || f.ShownSubset().IsEmpty()) return std::nullopt;
        // The tree's matrix is over the subset's rows in their order, counted from 1.
        const std::vector<std::uint32_t>& rows = f.ShownSubset().GetSubset().Rows().Entries();
        const auto ia = std::find(rows.begin(), rows.end(), a), ib = std::find(rows.begin(), rows.end(), b);
        if (ia == rows.end() || ib == rows.end()) return std::nullopt;
        try {
            return tree->SimilarityPercent(static_cast<std::int32_t>(ia - rows.begin()) + 1,
                                           static_cast<std::int32_t>(ib - rows.begin()) + 1) /
                   100.0;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    // The current cell is a screen position: the entries are looked up in the order the window shows.
    source.order = [&f]() -> ShownOrder {
        const MatrixPaintSource& s = f.Source();
        // DataAxis(true) decides whether the two lists are passed on as they are or change places.
        const bool vertical = f.DataAxis(true);
        return ShownOrder{vertical ? s.rowEntries : s.colEntries, vertical ? s.colEntries : s.rowEntries};
    };
    source.profiles = [&f](bool rowEdit) { return f.CurrentProfileValues(rowEdit); };
    data_->SetSource(std::move(source));
}

// The tab is found by its object name, as both profile tabs carry the title "Profiles". If the row
// tab leaves place 3, the column tab drops from 4 to 3, and the stored index is corrected here.
// Without such a tab nothing changes.
void KRightTopTab::ShowColumnProfilesTab() {
    // The row tab may have come or gone since: the column tab is the one that is not the row tab.
    for (int i = 0; i < ViewCount(); ++i)
        if (GetView(i)->objectName() == "ColumnProfiles") {
            columnProfilesTabIndex_ = i;
            ShowView(static_cast<unsigned>(i));
            return;
        }
}

} // namespace views
