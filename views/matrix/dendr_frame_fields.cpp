// The data-matrix window's information-field panes, its answers to selection and group notices, and its
// state in the session file.
#include <algorithm>
#include <optional>
#include <utility>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/profile.h"
#include "script/core/type.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/default_colours.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/layer_type.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/table_info.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/entry_program.h"
#include "views/matrix/row_text_pane.h"
#include "views/matrix/side_panes.h"

using session::CurveItem;
using session::Groups;
using session::KLayerAccess;
using session::KTableInfo;
using session::TableField;

namespace views {

namespace {

const char* const kNoLayer = "''";

// The information field whose texts a pane shows (-1 the internal names, -2 the times); none while it shows
// something else.
template <class Pane> std::optional<int> ShownField(const Pane* pane) {
    const auto* view = pane ? pane->FieldView(pane->GetCurrentIndex()) : nullptr;
    if (!view) return std::nullopt;
    return view->Field();
}

// Shows the view of the field when the pane has one; a field the table no longer has is passed over.
template <class Pane> void ShowField(Pane* pane, int field) {
    if (!pane) return;
    for (int i = 0; i < pane->ViewCount(); ++i)
        if (const auto* view = pane->FieldView(i); view && view->Field() == field) {
            if (i != pane->GetCurrentIndex()) pane->ShowView(static_cast<unsigned>(i));
            return;
        }
}

} // namespace

void KDendrFrame::CreateFieldPanes() {
    rowText_ = new KRowTextTabWnd(*this, this);
    colText_ = new KColTextTabWnd(*this, this);
    rowText_->entryCommand = [this](bool rowAxis, bool toProfile) {
        EntryToProfileOrArrange(rowAxis, toProfile);
    };
    colText_->entryCommand = [this](bool rowAxis, bool toProfile) {
        EntryToProfileOrArrange(rowAxis, toProfile);
    };
    // The field a person picks to label an axis is kept with the session.
    for (KMultipleViewWnd* pane :
         {static_cast<KMultipleViewWnd*>(rowText_), static_cast<KMultipleViewWnd*>(colText_)})
        pane->choosing = [this](const std::function<void()>& show) { Choose(show); };
    rowText_->InitializeViews();
    colText_->InitializeViews();
    // The splitter places them: the row fields right of the matrix, the column fields above it.
    SetRowTextPane(rowText_);
    SetColumnTextPane(colText_);
}

void KDendrFrame::RefreshFieldPanes() {
    if (rowText_) rowText_->Refresh();
    if (colText_) colText_->Refresh();
}

void KDendrFrame::EntryToProfileOrArrange(bool rowAxis, bool toProfile) {
    const auto& entries = rowAxis ? rowEntries_ : colEntries_;
    const int current = rowAxis ? source_.currentRow : source_.currentCol;
    if (current < 0 || current >= static_cast<int>(entries.size()) || !layerVariable_ || subset_.IsEmpty() ||
        !subset_.GetVariable())
        return;
    const bool entryIsRow = DataAxis(rowAxis);
    const KTableInfo* table = session_.GetTableInfoConst(entryIsRow);
    if (!table) return;
    const TableField& key = table->GetKeyField();
    const std::uint32_t entry = entries[static_cast<std::size_t>(current)];
    const std::string text = entry < key.values.size() ? key.values[entry] : std::string();
    script::KProgram program;
    if (!BuildEntryProgram(session_, program, entryIsRow, layerVariable_->name, text)) return;
    if (!toProfile) {
        // The entry's values order the other axis.
        if (session_.ArrangeSubset(*subset_.GetVariable(), program, !entryIsRow, false)) Refresh();
        return;
    }
    if (!session_.RunProgramNow(program)) return;
    // The entry's values make a profile drawn along the other axis.
    AddProfileWithUndo(CurveItem(program, NextProfileColour(!rowAxis), false), !rowAxis);
}

void KDendrFrame::SelectionChanged(bool rows) {
    // Rows on the screen's row axis unless the window is flipped; in the similarity view both axes.
    const bool onRowAxis = repr_.vertical == rows || IsSymmetric();
    const bool onColAxis = repr_.horizontal == rows || IsSymmetric();
    if (onRowAxis) {
        if (rowText_) rowText_->SelectionChanged();
        rowStrip_->update();
    }
    if (onColAxis && colText_)
        if (QWidget* v = colText_->CurrentView()) v->update();
    // The side panes' kept selection counts are counted again.
    if (side_) side_->SelectionTouched();
    matrix_->update();
}

void KDendrFrame::GroupsChanged(bool rows) {
    // The marker strip makes room for the largest number of groups an entry is in.
    if (const Groups* groups = session_.GetCurrentGroupsConst(rows)) {
        const bool vertical = repr_.vertical == rows;
        repr_.GetBlock(vertical).tab = static_cast<int>(10 * groups->GetMaxOverlap() + 20);
        if (rowText_ && vertical) rowText_->UpdateHorzScroll();
    }
    SelectionChanged(rows);
}

void KDendrFrame::MatrixFlipped() {
    // Whatever cannot be rebuilt is left as it is: a flip never fails the broadcast.
    try {
        const int rowTab = rowText_ ? rowText_->GetCurrentIndex() : 0;
        const int colTab = colText_ ? colText_->GetCurrentIndex() : 0;
        // The main frame exchanged its shared parameters' axes itself; a window of its own does it here.
        if (!sharedRepr_) repr_.Transpose();
        // Each chosen tree goes with its data axis to the other screen axis.
        std::swap(treeLayerName_[0], treeLayerName_[1]);
        std::swap(commands_->rowDendrogramsShown, commands_->columnDendrogramsShown);
        if (IsSymmetric()) ShowView(0);
        source_.currentRow = source_.currentCol = -1;
        vert_.position = horz_.position = 0;
        Refresh();
        // Each field pane shows the tab the other one showed.
        if (rowText_) {
            rowText_->RebuildViews();
            if (colTab >= 0 && colTab < rowText_->ViewCount())
                rowText_->ShowView(static_cast<unsigned>(colTab));
        }
        if (colText_) {
            colText_->RebuildViews();
            if (rowTab >= 0 && rowTab < colText_->ViewCount())
                colText_->ShowView(static_cast<unsigned>(rowTab));
        }
        setWindowTitle(Title());
    } catch (...) {
    }
}

KDendrFrame::KeptChoices KDendrFrame::Choices() const {
    KeptChoices c;
    c.profilesRight = ProfilesRight();
    c.symmetric = IsSymmetric();
    c.rowField = ShownField(rowText_);
    c.columnField = ShownField(colText_);
    c.rowTreeShown = RowDendrogram() != nullptr;
    c.columnTreeShown = FindTree(false) != nullptr;
    auto treeName = [this](bool rowAxis, bool shown) {
        const script::VariableRecord* v = shown ? TreeLayer(rowAxis) : nullptr;
        return v ? v->name : std::string(kNoLayer);
    };
    c.rowTree = treeName(true, c.rowTreeShown);
    c.columnTree = treeName(false, c.columnTreeShown);
    return c;
}

void KDendrFrame::Choose(const std::function<void()>& choice) {
    const KeptChoices before = Choices();
    choice();
    if (Choices() != before) session_.NoteChange();
}

void KDendrFrame::WriteState(XmlWriter& writer) const {
    WriteChoices(writer, Choices(), shown_ == MatrixViewKind::Errors);
}

void KDendrFrame::WriteChoices(XmlWriter& writer, const KeptChoices& c, bool errorsShown) {
    {
        XmlWriteNode options(writer, "Options");
        options.WriteAttribute("Curves", c.profilesRight ? 1 : 0);
        options.WriteAttribute("ColDendrograms", c.rowTreeShown);
        options.WriteAttribute("Symmetric", c.symmetric);
        options.WriteAttribute("DataView", errorsShown ? 0 : 1);
        // The fields that label the rows and the columns on the screen, as the person chose them.
        if (c.rowField) options.WriteAttribute("RowField", *c.rowField);
        if (c.columnField) options.WriteAttribute("ColumnField", *c.columnField);
    }
    {
        XmlWriteNode row(writer, "Row");
        row.WriteAttribute("Shown", c.rowTreeShown);
        row.WriteAttribute("Layer", c.rowTree);
    }
    {
        XmlWriteNode column(writer, "Column");
        column.WriteAttribute("Shown", c.columnTreeShown);
        column.WriteAttribute("Layer", c.columnTree);
    }
}

bool KDendrFrame::ReadState(XmlReader& reader) {
    bool symmetric = IsSymmetric();
    std::optional<int> rowField, columnField;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        const std::string name(reader.PendingName());
        if (name == "Options") {
            XmlReadNode node(reader, "Options");
            // A missing attribute leaves its value as it is.
            int curves = 0;
            if (reader.HasAttribute("Curves") && node.ReadAttribute("Curves", curves) &&
                (curves != 0) != ProfilesRight())
                MoveRowProfiles(curves != 0);
            int flag = 0;
            if (reader.HasAttribute("Symmetric"))
                symmetric = node.ReadAttribute("Symmetric", flag) && flag != 0;
            // The values view comes back whatever mode was stored.
            if (reader.HasAttribute("DataView")) ShowView(0);
            int field = 0;
            if (reader.HasAttribute("RowField") && node.ReadAttribute("RowField", field)) rowField = field;
            if (reader.HasAttribute("ColumnField") && node.ReadAttribute("ColumnField", field))
                columnField = field;
        } else if (name == "Row" || name == "Column") {
            XmlReadNode node(reader, name);
            // A tree that was not shown (the axis had been arranged otherwise) stays off.
            int shown = 1;
            if (reader.HasAttribute("Shown") && node.ReadAttribute("Shown", shown))
                (name == "Row" ? commands_->rowDendrogramsShown : commands_->columnDendrogramsShown) =
                    shown != 0;
            std::string layer;
            if (reader.HasAttribute("Layer")) reader.ReadAttribute("Layer", layer);
            if (!layer.empty() && layer != kNoLayer) {
                // A layer the session no longer has is ignored.
                script::VariableRecord* v = session_.FindVariable(layer);
                if (v && v->content.value && v->Type()->IsSameType(script::GetType<KLayerAccess>())) {
                    (name == "Row" ? storedRowLayer_ : storedColLayer_) = v;
                    // The stored tree is shown again when its layer still has it.
                    treeLayerName_[name == "Row" ? 0 : 1] = v == layerVariable_ ? std::string() : layer;
                }
            }
        } else {
            reader.SkipElement();
        }
    }
    if (symmetric != IsSymmetric()) ShowView(symmetric ? 3 : 0);
    Refresh();
    if (rowField) ShowField(rowText_, *rowField);
    if (columnField) ShowField(colText_, *columnField);
    return false;
}

} // namespace views
