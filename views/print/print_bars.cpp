// The contents of the preview's bars: the page overview and the two lists of the layout's objects.
#include "views/print/print_preview_wnd.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/qt/image_list.h"

namespace views {

using platform::qt::DC;

// ---------------------------------------------------------------- page overview

PrintPagesWnd::PrintPagesWnd(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QString::number(kId));
    setAccessibleName("PrintPagesWnd");
    setFrameShape(QFrame::StyledPanel);
    // The viewport paints no background of its own, so paintEvent has to fill the whole area
    // before drawing.
    viewport()->setAutoFillBackground(false);
}

// Refits at once, because the size the overview needs depends on the layout of the preview just
// set. A null preview leaves a blank window.
void PrintPagesWnd::SetPreview(PrintPreviewWnd* preview) {
    preview_ = preview;
    Fit();
}

// Fits the overview into the viewport less a margin of 8 on each side, then adds the margin back,
// so fitted_ includes it. Each scroll range is the part that does not fit: a fitted height of 500
// in a viewport of 300 gives 0 to 200, and a smaller overview gives 0 to 0.
void PrintPagesWnd::Fit() {
    const QSize client = viewport()->size();
    fitted_ = Rect{0, 0, client.width(), client.height()}.Inflate(-8, -8);
    if (preview_) preview_->Layout().FitOverview(fitted_);
    fitted_ = fitted_.Inflate(8, 8);
    horizontalScrollBar()->setRange(0, std::max(0, fitted_.Width() - client.width()));
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    verticalScrollBar()->setRange(0, std::max(0, fitted_.Height() - client.height()));
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
    viewport()->update();
}

// Removes the margin from fitted_ and shifts the rectangle by the scroll positions.
// mousePressEvent must derive the same rectangle, or clicks would hit a different page from the
// one drawn there.
void PrintPagesWnd::paintEvent(QPaintEvent*) {
    DC dc(viewport());
    dc.FillSolidRect(Rect{0, 0, viewport()->width(), viewport()->height()},
                     platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW));
    if (!preview_) return;
    const Rect r = fitted_.Inflate(-8, -8).Offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    preview_->Layout().DrawOverview(dc, r);
}

void PrintPagesWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Setting the scroll ranges in Fit can show or hide a scroll bar, which resizes the viewport
    // and re-enters this handler. The flag stops that recursion.
    if (sizing_) return;
    sizing_ = true;
    Fit();
    sizing_ = false;
}

void PrintPagesWnd::mousePressEvent(QMouseEvent* event) {
    if (preview_ && event->button() == Qt::LeftButton) {
        const Rect r = fitted_.Offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value()).Inflate(-8, -8);
        const QPoint at = event->position().toPoint();
        const int page = preview_->Layout().PageAtOverviewPoint(r, Point{at.x(), at.y()});
        // A negative result means that the point lies on no page; the current page then stays as
        // it is.
        if (page >= 0) {
            preview_->Layout().SetCurrentPageIndex(page);
            preview_->Redraw();
            if (preview_->updateBars) preview_->updateBars();
        }
    }
    viewport()->update();
}

// ---------------------------------------------------------------- object lists

namespace {

constexpr int kIndent = 16;
constexpr int kSectionRole = Qt::UserRole + 1;
constexpr int kIndentRole = Qt::UserRole + 2;

// Section rows are raised bars with bold text; sub-item rows are indented by one level.
class ObjectRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.data(kSectionRole).toBool()) {
            QStyleOptionViewItem o = option;
            // Moving only the left edge shifts icon and text together and keeps the right edge.
            // IconRect applies the same shift for the hit test.
            o.rect.adjust(index.data(kIndentRole).toInt() * kIndent, 0, 0, 0);
            QStyledItemDelegate::paint(painter, o, index);
            return;
        }
        DC dc(*painter);
        const QRect q = option.rect;
        // QRect's right and bottom are inclusive, while Rect's are exclusive: a row with left 0
        // and width 100 has right() 99 and needs 100 here.
        const Rect r{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
        namespace gdi = platform::qt::gdi;
        dc.FillSolidRect(r, platform::qt::GetSysColor(gdi::COLOR_BTNFACE));
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        const int iconSize = 16;
        icon.paint(painter, QRect(q.left() + 2, q.top() + (q.height() - iconSize) / 2, iconSize, iconSize));
        platform::qt::LogFont font;
        font.face = "arial";
        // A negative height asks for the character height, as in GDI. A row 24 high gives -16;
        // rows lower than 17 stay at -9.
        font.height = -std::max(9, q.height() - 8);
        font.weight = 900;
        const platform::qt::LogFont old = dc.SelectFont(font);
        dc.SetTextColor(platform::qt::GetSysColor(gdi::COLOR_BTNTEXT));
        dc.SetBkColor(platform::qt::GetSysColor(gdi::COLOR_BTNFACE));
        dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
        dc.ExtTextOut(r.left + iconSize + 6, r.top + 2, gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &r,
                      index.data(Qt::DisplayRole).toString().toStdString());
        // The painter belongs to the view and goes on to draw other rows, so the previous font is
        // put back.
        dc.SelectFont(old);
        // Two nested frames, light above and to the left, dark below and to the right, make the
        // bar look raised.
        dc.Draw3dRect(r, platform::qt::GetSysColor(gdi::COLOR_3DLIGHT), platform::qt::GetSysColor(gdi::COLOR_3DDKSHADOW));
        dc.Draw3dRect(r.Inflate(-1, -1), platform::qt::GetSysColor(gdi::COLOR_BTNHIGHLIGHT),
                      platform::qt::GetSysColor(gdi::COLOR_BTNSHADOW));
    }
};

} // namespace

PrintObjectControl::PrintObjectControl(bool orientation, QWidget* parent)
    : DragDropListCtrl(parent), orientation_(orientation) {
    setObjectName(QString::number(kId));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    // Without tracking, move events arrive only while a button is held, and the cursor could not
    // change on hovering over an icon.
    setMouseTracking(true);
    // The view does not take ownership of a delegate; the parent passed here deletes it.
    setItemDelegate(new ObjectRowDelegate(this));
    // The order matters: Fill uses its image numbers as indices into icons_, so 634 has to stay
    // before 633.
    for (int id : {629, 630, 631, 632, 634, 633})
        icons_.push_back(platform::qt::ResourceIcon(id));
}

// Needs a preview: preview_ is dereferenced unchecked, so callers test it first. The list is the
// layout's own, not a copy.
PageLayout::ObjectList& PrintObjectControl::List() const {
    PageLayout& layout = preview_->Layout();
    return orientation_ ? layout.VerticalList() : layout.HorizontalList();
}

// 0 is the left or top header, 1 the main part, 2 the right or bottom header. inMain wins;
// firstSide counts only outside the main part.
int PrintObjectControl::SectionOf(const PrintObjectImpl& object) const {
    if (object.inMain) return 1;
    return object.firstSide ? 0 : 2;
}

// Rows are sorted but records_ is not, so the item carries its record's index. With a single
// object without fields in Main, the rows show records 0, 1, 3, 2. A missing row gives an empty
// record. The reference is valid only until the next Fill.
const PrintObjectControl::Record& PrintObjectControl::RecordOfRow(int row) const {
    static const Record none;
    QListWidgetItem* it = item(row);
    if (!it) return none;
    const int k = it->data(Qt::UserRole).toInt();
    return k >= 0 && k < static_cast<int>(records_.size()) ? records_[static_cast<std::size_t>(k)] : none;
}

int PrintObjectControl::ImageOfRow(int row) const {
    QListWidgetItem* it = item(row);
    if (!it) return -1;
    const int k = it->data(Qt::UserRole).toInt();
    return k >= 0 && k < static_cast<int>(images_.size()) ? images_[static_cast<std::size_t>(k)] : -1;
}

// Rebuilds everything from the layout. records_, rows and images_ are filled in parallel, so one
// index k means the same entry in all three; only the order of the list items is sorted.
void PrintObjectControl::Fill(PrintPreviewWnd* preview) {
    preview_ = preview;
    records_.clear();
    images_.clear();
    clear();
    if (!preview_) return;
    struct Row {
        std::string text;
        int image;
        int indent;
    };
    std::vector<Row> rows;
    const char* first = orientation_ ? "Left Header" : "Top Header";
    const char* second = orientation_ ? "Right Header" : "Bottom Header";
    const char* sectionNames[3] = {first, "Main", second};
    for (int s = 0; s < 3; ++s) {
        // A null object marks a section row. These three records exist even when their sections
        // are empty, so there is always a bar to drop on.
        records_.push_back(Record{nullptr, 0, s});
        rows.push_back({sectionNames[s], kFirstSection + s, 0});
    }
    const PageLayout::ObjectList& list = List();
    for (const PrintObject& o : list) {
        const bool available = o->Refresh();
        const int section = SectionOf(*o);
        // Sub-item -1 stands for the object itself and sorts it before its fields, which count
        // from 0.
        records_.push_back(Record{o, -1, section});
        rows.push_back({o->Name(), !available ? kUnavailable : o->enabled ? kShown : kHidden, 0});
        for (unsigned j = 0; j < o->SubItemCount(); ++j) {
            const bool ok = o->Refresh();
            // A field appears as shown only if its object is enabled, its rectangle is not empty
            // and its own flag is set.
            const bool shown = o->enabled && !o->SubItemRect(j).IsEmpty() && o->IsSubItemShown(j);
            records_.push_back(Record{o, static_cast<int>(j), section});
            rows.push_back({o->SubItemName(j), !ok ? kUnavailable : shown ? kShown : kHidden, 1});
        }
    }
    images_.reserve(rows.size());
    for (const Row& r : rows)
        images_.push_back(r.image);
    // By section; a section's own row first, then its objects in list order, each followed by its fields.
    std::vector<int> order(records_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Section rows get -1 and so come before the objects of their section, whose positions start
    // at 0.
    auto position = [&list](const Record& r) {
        if (!r.object) return -1;
        return static_cast<int>(std::find(list.begin(), list.end(), r.object) - list.begin());
    };
    // Sorts indices instead of the records, which keeps records_, rows and images_ aligned.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Record& x = records_[static_cast<std::size_t>(a)];
        const Record& y = records_[static_cast<std::size_t>(b)];
        if (x.section != y.section) return x.section < y.section;
        const int px = position(x), py = position(y);
        if (px != py) return px < py;
        return x.sub < y.sub;
    });
    for (int k : order) {
        const Row& r = rows[static_cast<std::size_t>(k)];
        auto* it = new QListWidgetItem(icons_[static_cast<std::size_t>(r.image)], QString::fromStdString(r.text));
        // This index leads from a row back to its record and image; RecordOfRow and ImageOfRow
        // depend on it.
        it->setData(Qt::UserRole, k);
        it->setData(kSectionRole, !records_[static_cast<std::size_t>(k)].object);
        it->setData(kIndentRole, r.indent);
        addItem(it);
    }
}

QRect PrintObjectControl::IconRect(int row) const {
    QListWidgetItem* it = item(row);
    if (!it) return {};
    const QRect r = visualItemRect(it);
    const int indent = it->data(kIndentRole).toInt() * kIndent;
    // The item delegate draws the decoration at the row's left, after the indentation and the frame margin.
    return QRect(r.left() + indent, r.top(), 16 + 6, r.height());
}

bool PrintObjectControl::CanDrag(int row) {
    return RecordOfRow(row).object != nullptr;
}

// Carries out the move itself instead of only testing it, so a call can change the layout and
// rebuild the list.
bool PrintObjectControl::CanDrop(int from, int to) {
    MoveItem(from, to);
    return false;
}

// Fill comes last because it replaces records and items: row numbers and references from
// RecordOfRow taken before this call no longer hold afterwards.
void PrintObjectControl::Changed() {
    if (!preview_) return;
    preview_->Layout().Layout();
    preview_->Redraw();
    if (changed) changed();
    if (preview_->updateBars) preview_->updateBars();
    Fill(preview_);
}

// Moves the object or field of row `from` to row `to`; a negative `to` means the end of the list.
// The result is false on every path, so it does not tell whether anything moved.
bool PrintObjectControl::MoveItem(int from, int to) {
    if (!preview_) return false;
    const Record dragged = RecordOfRow(from);
    if (!dragged.object) return false;
    PageLayout::ObjectList& list = List();
    // The target: an object (none for the end of the list) and a section.
    PrintObject target;
    int section = 2;
    const bool toEnd = to < 0;
    Record targetRow;
    if (!toEnd) {
        targetRow = RecordOfRow(to);
        if (targetRow.object) {
            target = targetRow.object;
            section = targetRow.section;
        } else if (targetRow.section == 0) {
            target = list.empty() ? nullptr : list.front();
            section = 0;
        } else {
            // Dropping on a bar means the place just above it, the end of the preceding section:
            // the Main bar gives section 0, the last bar section 1. The target stays null, which
            // becomes kEndOfList below. The first bar has nothing above it and so stands for the
            // front of the list.
            section = targetRow.section == 1 ? 0 : 1;
        }
    }
    if (dragged.sub >= 0) {
        // A field moves only among its object's fields, or to their end when dropped on an object row.
        if (toEnd || !targetRow.object || section != dragged.section) return false;
        if (!list.empty() && targetRow.object == list.front() && targetRow.sub < 0 && dragged.object != list.front())
            return false;
        if (targetRow.sub >= 0) {
            if (targetRow.object != dragged.object) return false;
            // Here the target is the dragged field's own object, so the object keeps its place in
            // the list below.
            dragged.object->MoveSubItem(static_cast<unsigned>(dragged.sub), static_cast<unsigned>(targetRow.sub));
        } else {
            dragged.object->MoveSubItem(static_cast<unsigned>(dragged.sub), dragged.object->SubItemCount());
        }
    }
    PrintObjectImpl& object = *dragged.object;
    if (section != SectionOf(object)) {
        // Refused before any flag changes, so the object stays as it was.
        if (!object.CanBeHeader()) return false;
        object.inMain = section == 1;
        // An object moved to the main part keeps its firstSide value.
        if (section != 1) object.firstSide = section == 0;
    }
    const int fromIndex = static_cast<int>(std::find(list.begin(), list.end(), dragged.object) - list.begin());
    if (target != dragged.object) {
        // Both indices are positions in the list before the move.
        const int toIndex = target ? static_cast<int>(std::find(list.begin(), list.end(), target) - list.begin())
                                   : PageLayout::kEndOfList;
        if (orientation_) preview_->Layout().MoveInVerticalList(fromIndex, toIndex);
        else preview_->Layout().MoveInHorizontalList(fromIndex, toIndex);
    }
    Changed();
    return false;
}

void PrintObjectControl::ClickIcon(int row) {
    const Record r = RecordOfRow(row);
    if (!r.object || !preview_) return;
    if (r.sub < 0) {
        r.object->enabled = !r.object->enabled;
        r.object->Refresh();
    } else {
        const unsigned j = static_cast<unsigned>(r.sub);
        // Flips the field's own flag even while its object is disabled; the icon then does not
        // turn to shown until the object is enabled.
        r.object->ShowSubItem(j, !r.object->IsSubItemShown(j));
    }
    Changed();
}

void PrintObjectControl::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (event->button() == Qt::LeftButton && index.isValid() && RecordOfRow(index.row()).object &&
        IconRect(index.row()).contains(at)) {
        // A click on an icon ends here: the base class does not see it, so it neither selects the
        // row nor begins a drag.
        ClickIcon(index.row());
        return;
    }
    DragDropListCtrl::mousePressEvent(event);
}

void PrintObjectControl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // The same test as in mousePressEvent, so the hand appears exactly where a left click toggles
    // something.
    const bool overIcon = index.isValid() && RecordOfRow(index.row()).object && IconRect(index.row()).contains(at);
    viewport()->setCursor(overIcon ? Qt::PointingHandCursor : Qt::ArrowCursor);
    DragDropListCtrl::mouseMoveEvent(event);
}

} // namespace views
