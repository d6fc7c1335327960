// Nothing is kept between paints: the tab always shows the view's current data point.
#include "dialogs/entries/data_point_dlg.h"

#include <algorithm>
#include <cstdio>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStyle>

#include "platform/qt/control_id.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/subset_view.h"
#include "session/table_info.h"

using session::KTableInfo;
using session::LayerData;
using session::Subset;
using session::SubsetView;
using session::TableField;

using platform::qt::SetControlId;

namespace {

// For a huge number snprintf cuts the text at 63 characters instead of writing past the buffer.
std::string Fixed2(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

// Every field's value for the entry, each line ended by CR LF.
std::string FieldLines(const KTableInfo* table, std::uint32_t entry) {
    std::string out;
    if (!table) return out;
    for (int f = 0; f < table->GetFieldCount(); ++f) {
        const TableField& field = table->GetField(f);
        // A field whose value list is too short for the entry still gives an empty line, so line n
        // stays field n: "a", missing, "c" become "a", a blank line and "c".
        out += (entry < field.values.size() ? field.values[entry] : std::string()) + "\r\n";
    }
    return out;
}

// The entry at a position of an index list, or nothing past it.
std::optional<std::uint32_t> At(std::span<const std::uint32_t> entries, int position) {
    if (position < 0 || static_cast<std::size_t>(position) >= entries.size()) return std::nullopt;
    return entries[static_cast<std::size_t>(position)];
}

} // namespace

// Turns the current view position into data entries and fills each text by itself, so the field
// lines still appear without a layer. A text that has no data stays empty.
DataPointTexts
ComputeDataPointTexts(const SubsetView& view, const Subset& subset, const LayerData* layer,
                      const std::function<std::optional<double>(std::uint32_t, std::uint32_t)>& similarity,
                      const ShownOrder& order) {
    DataPointTexts t;
    const int row = view.GetCurrentRow(), col = view.GetCurrentCol();
    // -1 in either coordinate means no current cell; all four texts then stay empty, the field
    // lines included.
    if (row == -1 || col == -1) return t;
    // Each axis falls back by itself: an order that lists rows but no columns still takes the
    // subset's columns.
    const std::span<const std::uint32_t> rows =
        order.rows.empty() ? std::span<const std::uint32_t>(subset.Rows().Entries()) : order.rows;
    const std::span<const std::uint32_t> cols =
        order.columns.empty() ? std::span<const std::uint32_t>(subset.Columns().Entries()) : order.columns;
    const bool vertical = view.IsVertical();
    if (view.IsSymmetric()) {
        // Both axes show the rows.
        const auto a = At(rows, row), b = At(rows, col);
        // A similarity of 0.8734 shows as 87.34; the error stays empty in a symmetric view.
        if (a && b && similarity)
            if (const std::optional<double> s = similarity(*a, *b)) t.value = Fixed2(*s * 100.0);
    } else if (layer) {
        // Vertical means that the view's rows are data rows; otherwise the two are swapped. At
        // current row 2 and column 5 the cell is rows[2], cols[5] in a vertical view and rows[5],
        // cols[2] in the other.
        const auto r = At(rows, vertical ? row : col);
        const auto c = At(cols, vertical ? col : row);
        // At has checked the positions; this checks the entries found there, which may lie beyond
        // the layer shown.
        if (r && c && *r < layer->Rows() && *c < layer->Columns()) {
            const KElement& e = layer->At(*r, *c);
            // A negative error marks an element without a number to show: the value becomes a
            // single dash and the error stays empty.
            if (e.error >= 0) {
                t.value = Fixed2(e.value);
                t.error = Fixed2(e.error);
            } else {
                t.value.assign(1, '-');
            }
        }
    }
    if (const auto e = At(vertical ? rows : cols, row)) t.row = FieldLines(view.GetRowTable(), *e);
    // The column axis has its own flag instead of the opposite of vertical, because both axes can
    // list rows.
    if (const auto e = At(view.IsColAxisFlag() ? rows : cols, col))
        t.column = FieldLines(view.GetColTable(), *e);
    return t;
}

// The source's view and subset are plain pointers that Refresh follows at each paint, so they must
// outlive the dialog or be replaced through SetSource.
KDataPointDlg::KDataPointDlg(Source source, QWidget* parent) : QWidget(parent), source_(std::move(source)) {
    SetControlId(this, kTemplateId);
    valueLabel_ = new QLabel("Value:", this);
    SetControlId(valueLabel_, 1086);
    errorLabel_ = new QLabel("Error:", this);
    SetControlId(errorLabel_, 1085);
    rowLabel_ = new QLabel("Row:", this);
    columnLabel_ = new QLabel("Column:", this);
    value_ = new QLineEdit(this);
    error_ = new QLineEdit(this);
    row_ = new QPlainTextEdit(this);
    column_ = new QPlainTextEdit(this);
    SetControlId(value_, kValueId);
    SetControlId(error_, kErrorId);
    SetControlId(row_, kRowId);
    SetControlId(column_, kColumnId);
    for (QLineEdit* e : {value_, error_})
        e->setReadOnly(true);
    for (QPlainTextEdit* e : {row_, column_})
        e->setReadOnly(true);
    LayOut(width());
}

namespace {

// The width a read-only line edit needs to show the whole text: the text, the frame and the edit's margins.
int EditWidthFor(const QLineEdit& edit, const QString& text) {
    const int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit);
    const QMargins m = edit.textMargins();
    return edit.fontMetrics().horizontalAdvance(text) + 2 * frame + m.left() + m.right() + 8;
}

} // namespace

void KDataPointDlg::LayOut(int w) {
    // Kept so that Refresh can lay out again for the same width, which may differ from the
    // widget's own when a caller chose it.
    laidOutWidth_ = w;
    const int L = 6, h = std::max(22, fontMetrics().height() + 8), gap = 6;
    int labelWidth = 0;
    for (const QLabel* label : {valueLabel_, errorLabel_, rowLabel_, columnLabel_})
        labelWidth = std::max(labelWidth, label->fontMetrics().horizontalAdvance(label->text()) + gap);
    // Value and error side by side, each in half the width, while both numbers fit there; else one above
    // the other, so that no number is cut.
    const int half = w / 2 - L - labelWidth;
    const int need = std::max(EditWidthFor(*value_, value_->text()), EditWidthFor(*error_, error_->text()));
    // With w = 300 and labels of 50, half is 150 - 6 - 50 = 94; a number that needs 100 pixels
    // puts the error below the value.
    stacked_ = half < need;
    valueLabel_->setGeometry(L, 6, labelWidth, h);
    int top = 6;
    if (stacked_) {
        const int edit = std::max(10, w - 2 * L - labelWidth);
        value_->setGeometry(L + labelWidth, top, edit, h);
        top += h + 4;
        errorLabel_->setGeometry(L, top, labelWidth, h);
        error_->setGeometry(L + labelWidth, top, edit, h);
    } else {
        value_->setGeometry(L + labelWidth, top, std::max(10, half), h);
        errorLabel_->setGeometry(w / 2, top, labelWidth, h);
        error_->setGeometry(labelWidth + w / 2, top, std::max(10, w - L - labelWidth - w / 2), h);
    }
    top += h + 6;
    // Both lists share the height that is left. At height 300 and top 36, rest is 258: each list
    // is 125 high and the second starts 129 below the first. The floor of 40 keeps the heights
    // positive in a very low window.
    const int rest = std::max(40, height() - top - 6);
    rowLabel_->setGeometry(L, top, labelWidth, h);
    row_->setGeometry(L + labelWidth, top, std::max(10, w - 2 * L - labelWidth), rest / 2 - 4);
    columnLabel_->setGeometry(L, top + rest / 2, labelWidth, h);
    column_->setGeometry(L + labelWidth, top + rest / 2, std::max(10, w - 2 * L - labelWidth), rest / 2 - 4);
}

void KDataPointDlg::SetSource(Source source) {
    source_ = std::move(source);
    Refresh();
    update();
}

void KDataPointDlg::Refresh() {
    DataPointTexts t;
    if (source_.view && source_.subset)
        t = ComputeDataPointTexts(*source_.view, *source_.subset, source_.layer ? source_.layer() : nullptr,
                                  source_.similarity, source_.order ? source_.order() : ShownOrder{});
    if (source_.profiles) {
        t.row += source_.profiles(true);
        t.column += source_.profiles(false);
    }
    const auto set = [](auto* edit, const std::string& text) {
        if (edit->toPlainText() != QString::fromStdString(text))
            edit->setPlainText(QString::fromStdString(text));
    };
    bool changed = false;
    // Refresh runs inside each paint, so the numbers are written and laid out again just when they
    // differ; moving the edits at every paint would ask for more painting.
    if (value_->text() != QString::fromStdString(t.value)) {
        value_->setText(QString::fromStdString(t.value));
        changed = true;
    }
    if (error_->text() != QString::fromStdString(t.error)) {
        error_->setText(QString::fromStdString(t.error));
        changed = true;
    }
    set(row_, t.row);
    set(column_, t.column);
    // Numbers of another length may need the other arrangement; both show from their first digit.
    if (changed) {
        LayOut(laidOutWidth_ >= 0 ? laidOutWidth_ : width());
        value_->setCursorPosition(0);
        error_->setCursorPosition(0);
    }
}

void KDataPointDlg::paintEvent(QPaintEvent* event) {
    // Filling comes before painting, so a caller that moved the current cell needs no more than an
    // update() of this widget.
    Refresh();
    QWidget::paintEvent(event);
}

void KDataPointDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut(width());
    update();
}
