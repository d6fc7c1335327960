// The data-matrix window's print preview: what its page layout reads of the window, and the switch
// between the panes and the preview.
#include <QApplication>
#include <algorithm>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "script/core/error.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/histogram.h"
#include "session/session.h"
#include "session/subset_layer.h"
#include "session/table_info.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/row_text_pane.h"
#include "views/matrix/side_panes.h"
#include "views/print/print_preview_wnd.h"
#include "views/print/print_source.h"
#include "views/print/printer_settings.h"

namespace views {

namespace {

// The window as its page layout reads it: the state the window paints from, read again on every call.
class DendrFramePrintSource : public PrintSource {
public:
    explicit DendrFramePrintSource(KDendrFrame& window) : w_(window) {}

    bool IsVertical() const override { return w_.Repr().vertical; }
    bool IsDataView() const override { return w_.DataView(); }
    bool ShowNumbers() const override { return w_.Source().showNumbers; }
    int Decimals() const override { return w_.Source().precision; }
    // Unlike the neighbouring settings, this one comes from the shared profile switches and not
    // from the window, so it has the same value for whichever window is printed.
    bool ErrorBars() const override { return SharedProfileSwitches().errorBars; }
    float MinimalSimilarity() const override { return w_.Repr().minimalSimilarity; }
    int GroupStyle(bool rowAxis) const override { return w_.Repr().GetBlock(rowAxis).group; }

    // The span does not own its entries, so use it before the window next changes its row or
    // column order.
    std::span<const std::uint32_t> Entries(bool rowAxis) const override {
        const MatrixPaintSource& s = w_.Source();
        return rowAxis ? s.rowEntries : s.colEntries;
    }
    // Only the row axis has blocks; the column axis gets an empty span. The returned span views
    // blocks_, so a later call that rebuilds the copy invalidates it.
    std::span<const PrintBlock> Blocks(bool rowAxis) const override {
        if (!rowAxis) return {};
        // The window's collapsed branches, copied once per refresh of the window.
        if (blocksAt_ != w_.RefreshCount()) {
            blocks_.clear();
            for (const CollapsedStrip& strip : w_.Source().strips)
                blocks_.push_back(PrintBlock{strip.firstEntry, strip.leafCount, strip.lastExtent, strip.means,
                                             strip.deviations});
            // Recorded after the copy is complete: if filling blocks_ throws, the next call still
            // sees a stale count and starts over.
            blocksAt_ = w_.RefreshCount();
        }
        return blocks_;
    }
    // The row axis runs down the page, so its end is the content height; the column axis ends at
    // the content width.
    int AxisEnd(bool rowAxis) const override { return rowAxis ? w_.ContentHeight() : w_.ContentWidth(); }

    KElement Cell(int row, int column) const override {
        const MatrixPaintSource& s = w_.Source();
        // Positions count from 0 in display order. With 10 row entries, row 9 is the last one
        // read, and row 10 or -1 yields an absent element, as does a source without pairs.
        if (!s.pairs || row < 0 || column < 0 || row >= static_cast<int>(s.rowEntries.size()) ||
            column >= static_cast<int>(s.colEntries.size()))
            return KElement::Absent();
        return CellValue(s, row, column);
    }
    float LayerMin() const override { return w_.Source().rangeMin; }
    float LayerMax() const override { return w_.Source().rangeMax; }
    float LargestError() const override { return w_.Source().errorMax; }
    // An empty result means there is no layer, no subset or no histogram to draw. Both kinds of
    // bins come from one snapshot, and the flag picks which of them is returned.
    std::vector<std::uint32_t> HistogramCounts(bool values) const override {
        const session::KLayerAccess* layer = w_.ShownLayer();
        if (!layer || w_.ShownSubset().IsEmpty()) return {};
        session::Histogram* histogram =
            session::GetLayerHistogramToDraw(*layer, w_.ShownSubset(), w_.GetSession().IsRunning());
        if (!histogram) return {};
        const session::Histogram::Data data = histogram->Snapshot();
        return values ? data.valueBins : data.errorBins;
    }
    const session::KPalette& Palette(bool values) const override {
        return values ? w_.ValuePalette() : w_.ErrorPalette();
    }

    // The displayed axis is translated to the data axis before the lookup. The result can be null,
    // which CurrentGroups checks for.
    const session::KTableInfo* Table(bool rowAxis) const override {
        return w_.GetSession().GetTableInfoConst(w_.DataAxis(rowAxis));
    }
    // Finds the view by its field number and then measures it by its position in the pane: width
    // for row fields, height for column fields. A missing pane or a field without a view gives 0.
    int FieldExtent(bool rowAxis, int field) const override {
        if (rowAxis) {
            const KRowTextTabWnd* pane = w_.RowTextPane();
            if (!pane) return 0;
            for (int i = 0; i < pane->ViewCount(); ++i)
                if (const KRowTextFieldsView* view = pane->FieldView(i); view && view->Field() == field)
                    return pane->FieldWidth(i);
            return 0;
        }
        const KColTextTabWnd* pane = w_.ColTextPane();
        if (!pane) return 0;
        for (int i = 0; i < pane->ViewCount(); ++i)
            if (const KColTextFieldView* view = pane->FieldView(i); view && view->Field() == field)
                return pane->FieldHeight(i);
        return 0;
    }
    const session::Groups& CurrentGroups(bool rowAxis) const override {
        const session::KTableInfo* table = Table(rowAxis);
        // A reference cannot express "no table", so this throws where the other getters return
        // something empty.
        if (!table) throw KError("Accessing undefined reference!");
        return session::CurrentGroupsOf(*table);
    }

    Dendrogram* Tree(bool rowAxis) const override { return rowAxis ? w_.RowDendrogram() : w_.ColDendrogram(); }
    // A row outside the index gives 0, which a caller cannot tell from a row whose stored index is
    // 0.
    int SimilarityIndex(int row) const override {
        const SimilarityPaintSource& s = w_.Similarity();
        return row >= 0 && row < static_cast<int>(s.matrixIndex.size()) ? s.matrixIndex[static_cast<std::size_t>(row)]
                                                                          : 0;
    }

    // Hands out pointers, not copies, so they must not be kept beyond the life of the list's
    // items. Without a list the result is empty.
    std::vector<const session::CurveItem*> Profiles(bool rowAxis) const override {
        std::vector<const session::CurveItem*> out;
        if (const session::CurveList* list = w_.ProfileList(rowAxis))
            for (const session::CurveItem& item : list->Items())
                out.push_back(&item);
        return out;
    }
    float ProfileMin(bool rowAxis) const override { return w_.CurveInput(rowAxis).min; }
    float ProfileMax(bool rowAxis) const override { return w_.CurveInput(rowAxis).max; }

    std::string SubsetName() const override {
        return w_.ShownSubset().IsEmpty() ? std::string() : w_.ShownSubset().GetName();
    }
    std::string LayerName() const override { return w_.LayerVariable() ? w_.LayerVariable()->name : std::string(); }

private:
    KDendrFrame& w_;
    mutable std::vector<PrintBlock> blocks_;
    // Starts at -1 so that a refresh count of 0 already differs and the first row-axis call fills
    // the blocks.
    mutable int blocksAt_ = -1;
};

} // namespace

// Created on first use and then kept, since the preview window holds a pointer to it across
// openings.
PrintSource& KDendrFrame::PrintView() {
    if (!printSource_) printSource_ = std::make_unique<DendrFramePrintSource>(*this);
    return *printSource_;
}

// Returns true when the requested state holds, including when nothing had to change. False comes
// only from switching on, when there are no printer settings or the preview cannot be reset;
// inPrintPreview_ then stays false.
bool KDendrFrame::SetPrintPreview(bool on) {
    if (on == inPrintPreview_) return true;
    if (on) {
        PrinterSettings* settings = ProgramPrinterSettings();
        if (!settings) return false;
        // The layout reads the window as it prints: values or errors, never the similarity view.
        savedSymmetric_ = IsSymmetric();
        if (savedSymmetric_) ShowView(0);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (!printPreview_) {
            // Created once as a child of this window, so Qt deletes it with its parent. It stays
            // hidden until a reset succeeds.
            printPreview_ = new PrintPreviewWnd(&PrintView(), *settings, this);
            printPreview_->hide();
        }
        // The handler is looked up at call time, so updatePreviewBars may be set or replaced after
        // the preview has opened.
        printPreview_->updateBars = [this] {
            if (updatePreviewBars) updatePreviewBars();
        };
        // Runs on every opening, also for a reused preview, because the window's contents may have
        // changed since the last one.
        const bool ready = printPreview_->Reset();
        // Override cursors stack, so each one set needs one restore. Doing it before testing the
        // result covers both the failing and the successful path.
        QApplication::restoreOverrideCursor();
        if (!ready) {
            if (savedSymmetric_) ShowView(3);
            return false;
        }
        inPrintPreview_ = true;
        // As a child raised above its siblings and sized to the full client area, the preview
        // covers the panes without their being hidden.
        printPreview_->setGeometry(rect());
        printPreview_->show();
        printPreview_->raise();
        printPreview_->setFocus();
        return true;
    }
    // Cleared before ShowView(3), so every view switch made here, on entry and on leaving, runs
    // with the flag false.
    inPrintPreview_ = false;
    if (printPreview_) printPreview_->hide();
    if (savedSymmetric_) ShowView(3);
    savedSymmetric_ = false;
    // Left because another window came to the front: that one keeps the keyboard.
    QWidget* focus = QApplication::focusWidget();
    // Focus goes to the matrix if no widget has it, or if it is on this window or one of its
    // descendants, such as the preview.
    if (!focus || focus == this || isAncestorOf(focus)) matrix_->setFocus();
    return true;
}

} // namespace views
