// The data-matrix window: the heat map of a layer under a subset with the row dendrogram on its left and
// the column dendrogram above it, scrolled together; clicks and keys move the current cell and select.
#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/palette.h"
#include "session/subset.h"
#include "session/updateable.h"
#include "views/matrix/array_view.h"
#include "views/matrix/dendr_frame_host.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendrogram_strip.h"
#include "views/matrix/menu_button.h"
#include "views/matrix/scroll_model.h"
#include "views/matrix/similarity_view.h"

class QMenu;
class QScrollBar;
namespace session {
class CurveList;
class Session;
} // namespace session
class Dendrogram;
class DendroNode;

class XmlReader;
class XmlWriter;

namespace script {
class VariableRecord;
}

namespace views {

class KDendrFrame;
class DendrFrameCommands;
class PrintPreviewWnd;
class PrintSource;
class KRowTextTabWnd;
class KColTextTabWnd;
struct SidePanes;

// The centre pane's current view (values, errors or range); mouse, wheel and keys go to the window.
class KHighlightView : public QWidget {
public:
    KHighlightView(KDendrFrame& owner, QWidget* parent);
    MatrixViewKind kind = MatrixViewKind::Values;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // One step of a drag at a pane point; true when the window scrolled.
    bool DragTo(QPoint p, Qt::KeyboardModifiers modifiers);

    KDendrFrame& owner_;
    QTimer autoScroll_;
    QPoint dragPoint_;
    Qt::KeyboardModifiers dragModifiers_;
    bool rowSelectedAtPress_ = false;
    bool colSelectedAtPress_ = false;
};

// A dendrogram strip: the row strip beside the rows, or the column strip above the columns.
class KDendrView : public QWidget {
public:
    KDendrView(KDendrFrame& owner, bool columns, QWidget* parent);
    StripGeometry Geometry() const;
    // The branch cursor the tree commands act on: a node and an offset back along its branch.
    DendroNode* cursor = nullptr;
    int cursorOffset = 0;
    // Moves the cursor; the tree keeps it as its current node, so it survives a refresh of the window.
    void SetCursor(Dendrogram* tree, DendroNode* node, int offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Draws the whole strip scrolled to `along`; true when it drew a tree.
    bool PaintStrip(QPaintDevice& device, int along);

    // The strip as it was last drawn with its tree, and the scroll position it was drawn at. While the
    // trees are withheld the strip shows it again, moved with the scrolling, rather than a blank: the window
    // stays whole when it is drawn meanwhile.
    QPixmap lastPicture_;
    int lastAlong_ = 0;

    KDendrFrame& owner_;
    bool columns_;
};

// The profile command that saves the values of the profiles of one axis as text.
inline constexpr int kSaveProfileValuesId = 10032;

// What a tree strip says while its axis follows another order than the tree's.
inline constexpr const char* kRowTreeHiddenText =
    "Arranged by another order than the tree's. Dendrogram > Show Dendrogram shows the tree again.";
inline constexpr const char* kColumnTreeHiddenText =
    "Arranged by another order than the tree's. Dendrogram > Column Dendrogram > Show Dendrogram shows the "
    "tree again.";

// The layer of `layer` a data-matrix window shows: null for none, one that went (a deleted layer stays
// behind for its undo under an internal name, and its handle may hold no data) or an internal one.
session::KLayerAccess* ShownLayerOf(session::Session& session, script::VariableRecord* layer);
// "Subset: Layer", the title of the subset's data-matrix window on the layer; the layer part is left out
// when the window shows no layer.
QString MatrixWindowTitle(session::Session& session, const session::KSubsetAccess& subset,
                          script::VariableRecord* layer);

class KDendrFrame : public QWidget, public session::Updateable {
public:
    // Control ids of the panes, as their object names.
    static constexpr int kValuesViewId = 150;
    static constexpr int kRowStripId = 256;
    static constexpr int kColStripId = 257;
    // Mouse-key flags of the click operation.
    static constexpr int MK_SHIFT = 4;
    static constexpr int MK_CONTROL = 8;
    static int MouseFlags(Qt::KeyboardModifiers m) {
        return (m & Qt::ShiftModifier ? MK_SHIFT : 0) | (m & Qt::ControlModifier ? MK_CONTROL : 0);
    }

    // `shared`: the main frame's graphic parameters, which every data-matrix window reads (palettes,
    // numbers, precision, zoom, orientation); without them the window keeps parameters of its own.
    KDendrFrame(session::Session& session, script::VariableRecord* layer, session::KSubsetAccess subset,
                session::MatrixRepr* shared = nullptr, QWidget* parent = nullptr);
    ~KDendrFrame() override;

    // Re-reads the layer, the subset's entries, the range and the trees, and repaints.
    void Refresh();
    // "Subset: Layer"; the layer part is left out without a layer or for an internal one.
    QString Title() const;

    // Moves the current cell to the cell at content (x, y) (-1 leaves that axis alone) and applies the
    // selection rule of the flags; true when a point lay before the first entry or something changed.
    bool SetCurrentCell(int flags, int x, int y, bool extend);
    // The tooltip id of the cell at content (x, y): column + row x columns; -1 where no tip is offered
    // (Skip 2 or more, an empty axis, outside the cells).
    int ToolHitTest(int x, int y) const;
    // The value of the cell: "(v,e)", v alone when the error is 0, or "Absent".
    QString ToolText(int id) const;
    // Scroll codes for the rows and the columns.
    void SendVScroll(int code);
    void SendHScroll(int code);
    void ScrollRows(int position);
    void ScrollColumns(int position);

    // The paint source with the layer's pairs read again: a script may have resized the layer since the
    // last refresh, and a stale pointer must never reach a paint.
    const MatrixPaintSource& Source() const;
    const SimilarityPaintSource& Similarity() const;
    // 0 values, 1 errors, 2 range, 3 the similarity matrix (only while the row tree has one, which
    // switches to the symmetric layout). False when the view does not exist.
    bool ShowView(int index);
    int ShownView() const {
        return shown_ == MatrixViewKind::Values   ? 0
               : shown_ == MatrixViewKind::Errors ? 1
                                                  : static_cast<int>(shown_);
    }
    bool HasSimilarityView() const;
    bool IsSymmetric() const { return shown_ == MatrixViewKind::Similarity; }
    session::MatrixRepr& Repr() { return repr_; }
    bool SharesRepr() const { return sharedRepr_; }
    session::Session& GetSession() { return session_; }
    const session::KSubsetAccess& ShownSubset() const { return subset_; }
    script::VariableRecord* LayerVariable() const { return layerVariable_; }
    // The shown layer while it is one of the session's with its data; null for none or one that went.
    session::KLayerAccess* ShownLayer() const;
    // Shows another layer of the subset (the caller refreshes).
    void SetLayer(script::VariableRecord* layer) {
        layerVariable_ = layer;
        ShownLayerChanged();
        setWindowTitle(Title());
    }
    // The layer whose tree serves a screen axis: the one whose view the axis' tree pane shows, else the
    // shown layer (dendr_frame_trees.cpp).
    script::VariableRecord* TreeLayer(bool rowAxis) const;
    // A tree view of an axis pane was shown: its layer's tree orders that axis from now on.
    void SetTreeLayer(bool rowAxis, const std::string& layerName);
    // The layers, not internal, whose tree on a screen axis has been calculated, in the session's order.
    std::vector<std::string> TreeLayerNames(bool rowAxis) const;
    // The trees are looked up again on every use: the result store may have replaced them since.
    Dendrogram* RowDendrogram() const { return FindTree(true); }
    // In the symmetric layout the column strip shows the row tree.
    Dendrogram* ColDendrogram() const { return FindTree(IsSymmetric()); }
    bool TreeUpToDate(bool rows) const;
    // The trees of the axis are not read now: a calculation runs on the session (also one that waits for
    // the person, behind a question or a script's print preview), or the pairing is being calculated.
    bool TreesWithheld(bool rows) const;
    // A tree has been calculated for the screen axis but is not shown, since the axis was arranged by
    // another order.
    bool TreeHiddenByOrder(bool rowAxis) const;
    int RowPos() const { return vert_.position; }
    int ColPos() const { return horz_.position; }
    bool IsEntrySelected(bool rowAxis, int displayed) const;
    KHighlightView* MatrixPane() const { return matrix_; }
    KDendrView* RowStrip() const { return rowStrip_; }
    // The branch cursor of the column strip (true) or the row strip moved: the axis's dendrogram tab follows.
    void BranchCursorMoved(bool columns);
    KDendrView* ColStrip() const { return colStrip_; }
    KMenuButton* ViewButton() const { return chooser_; }
    QScrollBar* HorzBar() const { return hbar_; }
    // The content width of the column axis and height of the row axis.
    int ContentWidth() const;
    int ContentHeight() const;

    // The widths of the row strip and the heights of the column strip, kept program-wide in section
    // "Windows" (XPane1, YPane1) when the window closes.
    int RowStripWidth() const { return rowStripWidth_; }
    int ColStripHeight() const { return colStripHeight_; }
    void SetPaneSizes(int rowStripWidth, int colStripHeight);

    // The window's commands (dendrograms, branches, view switches); the main frame routes them here
    // first while the window is active.
    void SetHost(KDendrFrameHost* host) { host_ = host; }
    KDendrFrameHost* Host() const { return host_; }
    // Hand edits of either selection become the selection's query (and its program) once the mouse is
    // released, wherever the person clicked: matrix, strips or field panes.
    void CommitHandSelections();
    DendrFrameCommands& Commands() { return *commands_; }
    session::KSubsetAccess& SubsetAccess() { return subset_; }
    // A display index (-1 for none) becomes the current row or column.
    void SetCurrentPosition(bool rowAxis, int index);
    // The information-field panes beside the rows and above the columns.
    KRowTextTabWnd* RowTextPane() const { return rowText_; }
    KColTextTabWnd* ColTextPane() const { return colText_; }
    // The panes that show the selection (groups) of the session's rows or columns repaint.
    void SelectionChanged(bool rows) override;
    void GroupsChanged(bool rows) override;
    // The current entry of the axis orders the other axis by its values, or becomes a profile over it.
    void EntryToProfileOrArrange(bool rowAxis, bool toProfile);
    // Whether the screen's row (column) axis shows the session's rows: exchanged by a flip.
    bool DataAxis(bool rowAxis) const { return rowAxis ? repr_.vertical : repr_.horizontal; }
    // The window's matrix was flipped: the axes, their trees and their field panes change places.
    void MatrixFlipped() override;
    // Elements "Options", "Row" and "Column" of the window's "Frame" element.
    void WriteState(XmlWriter& writer) const;
    bool ReadState(XmlReader& reader);
    // What of the window the session document keeps and brings back: the profiles' side, the similarity
    // view, the fields that label the axes and the trees shown. (The values or errors view is written too,
    // but always comes back as the values.)
    struct KeptChoices {
        bool profilesRight = false;
        bool symmetric = false;
        std::optional<int> rowField, columnField;
        bool rowTreeShown = false, columnTreeShown = false;
        std::string rowTree, columnTree;
        bool operator==(const KeptChoices&) const = default;
    };
    KeptChoices Choices() const;
    // The elements WriteState writes for a window of those choices, showing the errors or the values.
    static void WriteChoices(XmlWriter& writer, const KeptChoices& choices, bool errorsShown);
    // A person's choice in the window, carried out; when it changed what the document keeps, the session
    // counts as changed since its file.
    void Choose(const std::function<void()>& choice);
    script::VariableRecord* StoredRowDendrogramLayer() const { return storedRowLayer_; }
    script::VariableRecord* StoredColumnDendrogramLayer() const { return storedColLayer_; }
    // ---- The side panes, the profiles and the splitter (dendr_frame_panes.cpp).
    // The width of the splitter's bars and gaps.
    static constexpr int kSplitterBar = 5;
    const session::KSubsetAccess& SubsetShown() const { return subset_; }
    // The values (true) or the errors are shown.
    bool DataView() const { return shown_ != MatrixViewKind::Errors; }
    const session::KPalette& ValuePalette() const { return valuePalette_; }
    const session::KPalette& ErrorPalette() const { return errorPalette_; }
    SidePanes& Side() const { return *side_; }
    // The subset's profiles drawn along the row axis (true) or the column axis.
    session::CurveList* ProfileList(bool rowAxis) const;
    // The profile selected in the active list box (null when none) and whether that is the row axis's.
    session::CurveItem* GetSelectedProfile() const;
    bool SelectedProfileOnRowAxis() const;
    bool IsSelectedProfileColumnList() const;
    // Selects a profile of an axis' list box (the other list box loses its selection) and repaints.
    void SelectProfile(session::CurveItem* item, bool rowAxis);
    CurvePaintInput CurveInput(bool rowAxis) const;
    // The column profile view shows the row profiles (the similarity view).
    bool ColumnViewShowsRows() const;
    // Refills an axis' list box and recomputes its value range.
    void RefreshProfileList(bool rowAxis);
    // The first darkened default colour from the list's size on that no profile of the list uses.
    std::int32_t NextProfileColour(bool rowList) const;
    bool ProfilesRight() const;
    // Moves the row "Profiles" tab and the row profile view to the right-hand (or left-hand) panes.
    void MoveRowProfiles(bool right);
    // The screen point lies over the display area of either lower side pane.
    bool IsPointInProfilePanes(QPoint global) const;
    // Whether the session's rows (else its columns) lie along a screen axis (true: down the screen).
    bool RowsShownOn(bool screenRowAxis) const;
    // The entries shown along a screen axis that are selected in the table shown there.
    int SelectedShownCount(bool screenRowAxis) const;
    // The range chosen in the histogram, the proposal of the clip commands.
    float HistogramLower() const;
    float HistogramUpper() const;
    // Panes of other parts of the window: the row and column information fields.
    void SetRowTextPane(QWidget* pane);
    void SetColumnTextPane(QWidget* pane);
    // XPane1, XPane3, YPane1 and YSubPane into section "Windows".
    void SavePaneSizes();
    // The splitter's ideal sizes: XPane1, the middle and XPane3; YPane1 and the rest; YSubPane.
    int IdealColumn(int i) const;
    int IdealRow(int i) const;
    // A mouse press at frame point p starts dragging the bar there; true when a bar was hit.
    bool BeginSplitterDrag(QPoint p);
    void DragSplitter(QPoint p);
    void EndSplitterDrag(QPoint p);
    int SplitterHit(QPoint p) const;

    // Profile commands, by id: whether one is offered now, and carrying one out (false when the id is not a
    // profile command or it is disabled).
    bool IsProfileCommandEnabled(int id) const;
    static bool IsProfileCommand(int id);
    bool OnProfileCommand(int id);
    // Shows a profile view's context menu and carries out the chosen item.
    void TrackProfileMenu(QMenu& menu, QPoint global);
    session::CurveItem* AddProfileWithUndo(const session::CurveItem& item, bool rows);
    // Each defined program becomes a profile of the list in the next free colour (the first in
    // `firstColour` when one is given); all as one undo step.
    bool AddProfilesWithUndo(const std::vector<script::KProgram>& programs, bool rows, std::int32_t firstColour = 0);
    // The session index of the current entry of a data axis (true: rows), -1 when none.
    int CurrentEntry(bool rows) const;
    void DeleteProfileWithUndo(session::CurveItem* item, bool rows);
    bool EditProfile(session::CurveItem* item, bool rows);
    // Profiles chosen from the stored pools of both axes join the window's lists.
    bool ShowStoredProfiles();
    // Profiles > Edit Profile Set... (455): both lists in the profile editor, its changes one undo step.
    bool EditProfileSet();
    // The profile into a plot window of the subset (556, 10028), or a query made of it selecting the
    // entries of its axis (33522); `rows` names the row-profile list.
    bool ProfileToPlotView(session::CurveItem* item, bool rows);
    bool ProfileToQuery(session::CurveItem* item, bool rows);
    // Profiles > Statistics Wizard... (846): the call the wizard builds becomes a profile of the list its
    // result runs along, and the selected one, so that its values show at the pointer and in the Data tab.
    bool RunStatisticsWizard();
    // "Save Values..." (Profiles > Selected Profile to > Text File...): the entries along the selected
    // profile's axis, as shown (only the selected ones when there are), with their fields and the values of
    // every profile of that axis, into a tab-separated text file the person names.
    bool SaveProfileValues();
    // The text SaveProfileValues writes.
    std::string ProfileValuesText() const;
    // "name = value" lines of the profiles along a screen axis at its current entry; empty without one.
    std::string CurrentProfileValues(bool rowAxis) const;
    // The context menu of a "Profiles" tab's list at a point of its viewport; none beside the items.
    std::unique_ptr<QMenu> BuildProfileListMenu(bool rowAxis, QPoint local);
    void ShowProfileListMenu(bool rowAxis, QPoint local);
    // ---- The print preview (dendr_frame_print.cpp).
    // The window shows its print preview in place of its panes.
    bool InPrintPreview() const { return inPrintPreview_; }
    // Into the preview (the similarity view switched off, the layout prepared, the person asked whether to
    // keep the previous one) or back; false when the preview could not be shown.
    bool SetPrintPreview(bool on);
    PrintPreviewWnd* Preview() const { return printPreview_; }
    // What the page layout reads of the window.
    PrintSource& PrintView();
    // The frame hands the preview to its bars again whenever pages or objects may have changed.
    std::function<void()> updatePreviewBars;
    // Raised by every Refresh, so that what is derived from the window's state can tell it is stale.
    int RefreshCount() const { return refreshCount_; }

    // Updateable
    void AxisNotice(int axis, bool flag) override;
    // An order that is not a tree's takes the tree off the axes that show it: the matrix shows the order
    // asked for, and Show Dendrogram brings the tree back. A tree's order shows the tree again.
    void ArrangementChanged(bool rows, bool byDendrogram) override;
    session::CurveItem* AddProfile(const session::CurveItem& profile, bool rows) override;
    void RemoveProfile(const session::CurveItem& profile, bool rows) override;
    void Activate() override;
    void ProfilesChanged() override;
    void ResultChanged(const session::KResultPart* part) override;
    void MainColumnResultChanged(const session::KResultPart* part) override;
    void Close() override;
    bool IsValid() const override;
    void ValuesChanged(bool rows) override;
    void EntriesChanged(bool rows) override;
    void SubsetChanged(script::VariableRecord* layer) override;
    // The title, the tree panes' bars and every label follow the name.
    void VariableRenamed(const script::VariableRecord& variable, const std::string& oldName) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateScrollBars();
    // The view button's items follow the views there are; the strip's bar shows only when needed.
    void SyncChooser();
    void LayoutStrip();
    void EnsureCurrentVisible();
    // The current cell, or what lies under it, changed: the "Data" tab follows.
    void DataPointMoved();
    void CreateFieldPanes();
    void RefreshFieldPanes();
    Dendrogram* FindTree(bool rows) const;
    // The screen axes that show the data axis show its tree again.
    void ShowTreeOf(bool rows);
    // The tree panes hold one view per layer with a tree; the views of the serving trees become the strips.
    void SyncTreeViews();
    void ShownLayerChanged();
    // The palettes, numbers and precision of the parameters into the paint source (a copy of each
    // palette: the paint source must not point into a palette list that may change under it).
    void TakeDisplaySettings() const;
    // The colour range of the layer: its fixed range, else its histogram's over the subset.
    void TakeRange(const session::KLayerAccess& layer) const;
    void TakePalettes() const;
    void ApplyAxis(bool rowAxis, int position);
    void SelectAlong(bool rowAxis, int flags, bool extend, int previous, int now);

    session::Session& session_;
    script::VariableRecord* layerVariable_;
    session::KSubsetAccess subset_;
    session::MatrixRepr ownRepr_;
    session::MatrixRepr& repr_;
    bool sharedRepr_;
    // The palettes of the parameters, taken again by every refresh; the built-in ones while an index
    // names none.
    mutable session::KPalette valuePalette_;
    mutable session::KPalette errorPalette_;
    std::vector<std::uint32_t> rowEntries_;
    std::vector<std::uint32_t> colEntries_;
    std::vector<CollapsedStrip> strips_;
    mutable MatrixPaintSource source_;
    mutable SimilarityPaintSource similarity_;
    // The row tree has cells for the similarity view (a large tree's are made on first sight).
    bool similarityCells_ = false;
    std::vector<std::int32_t> similarityIndex_;
    MatrixViewKind shown_ = MatrixViewKind::Values;
    Dendrogram* rowTree_ = nullptr;
    Dendrogram* colTree_ = nullptr;
    ScrollAxis vert_;
    ScrollAxis horz_;
    KHighlightView* matrix_;
    // The tree views that the shown trees paint in; each pane holds one view per layer with a tree.
    KDendrView* rowStrip_;
    KDendrView* colStrip_;
    std::string treeLayerName_[2];
    bool syncingTrees_ = false;
    QWidget* corner_;
    QScrollBar* vbar_;
    QScrollBar* hbar_;
    KMenuButton* chooser_;
    int rowStripWidth_;
    int colStripHeight_;
    bool valid_ = true;
    bool syncing_ = false;
    KDendrFrameHost* host_ = nullptr;
    std::unique_ptr<DendrFrameCommands> commands_;
    KRowTextTabWnd* rowText_ = nullptr;
    KColTextTabWnd* colText_ = nullptr;
    script::VariableRecord* storedRowLayer_ = nullptr;
    script::VariableRecord* storedColLayer_ = nullptr;
    // The side panes, the profile lists and the splitter state (dendr_frame_panes.cpp).
    void BuildSidePanes();
    void LayoutPanes();
    void RefreshSidePanes();
    std::unique_ptr<SidePanes> side_;
    bool inPrintPreview_ = false;
    bool savedSymmetric_ = false;
    PrintPreviewWnd* printPreview_ = nullptr;
    std::unique_ptr<PrintSource> printSource_;
    int refreshCount_ = 0;
    mutable std::unique_ptr<session::MatrixRepr> tooltipRepr_;
};

} // namespace views
