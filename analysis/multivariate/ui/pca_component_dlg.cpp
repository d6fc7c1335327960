// The list is virtual: its texts are made when the view asks for them, so a result with a hundred
// components and many profiles costs nothing until it is looked at.
#include "analysis/multivariate/ui/pca_component_dlg.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/ui/pca_frame.h"
#include "platform/qt/dc.h"
#include "session/groups.h"
#include "session/table_info.h"
#include "session/ui/drawing_utilities.h"

using platform::qt::DC;
using platform::qt::Rect;
namespace gdi = platform::qt::gdi;

namespace {

QString ComponentFixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

ColorRef ComponentSys(int index) {
    return platform::qt::GetSysColor(index);
}

} // namespace

// ---------------------------------------------------------------- model

int PcaComponentModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children. Returning rows_ for it
    // would let the tree view find the whole list again below each row.
    return parent.isValid() ? 0 : rows_;
}

int PcaComponentModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant PcaComponentModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) return {};
    if (role == Qt::DisplayRole) return columns_[static_cast<std::size_t>(section)].title;
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>((section == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    return {};
}

// Makes one cell's text when the view asks for it. The pointer comparison comes before result_ is
// dereferenced, and the bounds are checked against the live vectors because the result may have
// changed since Rebuild counted its rows.
QString PcaComponentModel::Text(int row, int column) const {
    // A result the window no longer shows may be gone with the session's change.
    if (!frame_ || !result_ || frame_->Result() != result_) return {};
    // Held until the return, since c below refers into the result's components.
    const auto lock = result_->ReadLock();
    if (!result_->IsValid() || row < 0 || row >= rows_ || column < 0 ||
        column >= static_cast<int>(columns_.size()) || static_cast<std::size_t>(row) >= result_->components.size())
        return {};
    const PcaComponent& c = result_->components[static_cast<std::size_t>(row)];
    const Column& col = columns_[static_cast<std::size_t>(column)];
    switch (col.kind) {
    case kComponent:
        return QString::number(row + 1);
    case kRelative:
        // Shares of at most 0.1 in size show as a plain zero: 0.34 gives "0.3%", 0.08 gives "0%".
        return std::fabs(c.Relative) > 0.1 ? ComponentFixed(c.Relative, 1) + "%" : QString("0%");
    case kCumulative:
        return ComponentFixed(c.Cumulative, 1) + "%";
    // The lambdas, like the p-values below, can be fewer than the components; rows beyond their
    // end stay blank.
    case kWilks:
        return static_cast<std::size_t>(row) < result_->wilksLambdas.size()
                   ? ComponentFixed(result_->wilksLambdas[static_cast<std::size_t>(row)], 2)
                   : QString();
    case kPValue:
        return static_cast<std::size_t>(row) < result_->discrPValues.size()
                   ? ComponentFixed(result_->discrPValues[static_cast<std::size_t>(row)], 2)
                   : QString();
    // The column holds an index into the frame's projections, and the row picks the component
    // within that profile. Both are checked, as the projections may have changed since the columns
    // were made.
    case kProfile: {
        const std::vector<PCAFrame::Projection>& p = frame_->Projections();
        if (col.profile < 0 || static_cast<std::size_t>(col.profile) >= p.size()) return {};
        const std::vector<KElement>& values = p[static_cast<std::size_t>(col.profile)].values;
        if (static_cast<std::size_t>(row) >= values.size()) return {};
        std::ostringstream os;
        values[static_cast<std::size_t>(row)].Print(os);
        return QString::fromStdString(os.str());
    }
    }
    return {};
}

QVariant PcaComponentModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return Text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>((index.column() == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    // A row carries one mark. If a component is on several axes, the first match wins, x before y
    // before z.
    if (role == Qt::DecorationRole && index.column() == 0 && frame_) {
        // The axes' marks: 513 x, 514 y, 515 z.
        if (index.row() == frame_->X()) return QIcon(":/icons/513_x-component.svg");
        if (index.row() == frame_->Y()) return QIcon(":/icons/514_y-component.svg");
        if (index.row() == frame_->Z()) return QIcon(":/icons/515_z-component.svg");
    }
    return {};
}

// Lays out the columns and counts the rows; the texts come later from Text. Without a frame or a
// valid result, the three fixed columns remain over an empty list.
void PcaComponentModel::Rebuild(PCAFrame* frame, const Pca* result) {
    beginResetModel();
    frame_ = frame;
    result_ = result;
    columns_ = {{kComponent, -1, "Component"}, {kRelative, -1, "Relative"}, {kCumulative, -1, "Cumulative"}};
    rows_ = 0;
    // Held across endResetModel as well. A view that asks for texts during the reset gets to Text,
    // which locks again on the same thread; the recursive mutex allows that. Without a result the
    // lock is empty and owns nothing.
    const auto lock = result ? result->ReadLock() : std::unique_lock<std::recursive_mutex>();
    if (frame && result && result->IsValid()) {
        if (result->settings.discriminant) {
            if (!result->wilksLambdas.empty()) columns_.push_back({kWilks, -1, "Wilk's Lambda"});
            if (!result->discrPValues.empty()) columns_.push_back({kPValue, -1, "p-Value"});
        }
        int p = 0;
        // The list stops at 20 columns in total: room for 17 profiles beside the three fixed
        // columns, or 15 when both discriminant columns are there. Further profiles are not
        // listed.
        for (std::size_t i = 0; i < frame->Projections().size() && columns_.size() < 20; ++i, ++p)
            columns_.push_back({kProfile, p, "Profile " + QString::number(static_cast<int>(columns_.size()) - 1)});
        rows_ = static_cast<int>(result->components.size());
    }
    endResetModel();
}

// ---------------------------------------------------------------- list

PCAComponentWnd::PCAComponentWnd(QWidget* parent) : QTreeView(parent) {
    setObjectName(QString::number(kControlId));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setIconSize(QSize(16, 16));
    setModel(&model_);
    header()->setStretchLastSection(false);
    model_.Rebuild(nullptr, nullptr);
}

// Shows the frame's result. A different result starts with component 0 selected; for the same one
// the selection is carried over the model's reset.
void PCAComponentWnd::SetFrame(PCAFrame* frame) {
    frame_ = frame;
    const Pca* result = frame ? frame->Result() : nullptr;
    int remembered = -1;
    if (result != result_) {
        result_ = result;
        remembered = 0;
    } else {
        // Read before Rebuild, because resetting the model clears the selection.
        remembered = GetSelectedComponent();
    }
    model_.Rebuild(frame, result);
    const std::vector<PcaComponentModel::Column>& columns = model_.Columns();
    // The widths are minimums: a title wider in the desktop's font keeps its whole text.
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        setColumnWidth(c, std::max(header()->sectionSizeHint(c),
                                   c < 3 ? 65 : columns[static_cast<std::size_t>(c)].kind == PcaComponentModel::kWilks ? 80 : 60));
    // Fails for an empty list, where the remembered 0 has no row, and for a selection that was -1
    // or lies beyond the new end.
    if (remembered >= 0 && remembered < model_.rowCount()) {
        const QModelIndex index = model_.index(remembered, 0);
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        setCurrentIndex(index);
        scrollTo(index);
    }
    // The frame is told in every case, also that nothing is selected (-1), so that it does not
    // hold on to a component of the former list.
    if (frame_) frame_->SetSelectedComponent(GetSelectedComponent());
    viewport()->update();
}

// The row number is the component's index counted from 0; -1 means no selection. With single
// selection the first row is the only one.
int PCAComponentWnd::GetSelectedComponent() const {
    if (!selectionModel()) return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// The base class goes first, as it changes the selection that is read next. The frame must know
// the component before the callback redraws the chart. The focus then goes back to the frame.
void PCAComponentWnd::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    if (frame_) frame_->SetSelectedComponent(GetSelectedComponent());
    if (clicked) clicked();
    if (frame_) frame_->setFocus();
}

// The row under the pointer is selected and reported before the menu is built, so that the
// commands are enabled and carried out with that component selected. Over empty space the earlier
// selection stays.
void PCAComponentWnd::contextMenuEvent(QContextMenuEvent* event) {
    if (!frame_) return;
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid()) {
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        frame_->SetSelectedComponent(index.row());
    }
    QMenu menu(this);
    const struct {
        int id;
        const char* text;
    } items[] = {{251, "Set as X-component"}, {252, "Set as Y-component"}, {253, "Set as Z-component"}};
    for (const auto& item : items) {
        QAction* a = menu.addAction(tr(item.text));
        a->setData(item.id);
        a->setObjectName(QString::number(item.id));
        a->setEnabled(frame_->UpdateCommand(item.id).enabled);
    }
    // The menu runs its own event loop, in which the frame can be taken from this list; hence the
    // second look at frame_.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen && frame_) {
        frame_->OnCommand(chosen->data().toInt());
        // The selection is unchanged, but the axes may not be: the callback has the x, y and z
        // marks painted again.
        if (clicked) clicked();
    }
}

// ---------------------------------------------------------------- eigenvalue chart

void PcaEigenvalueChart::SetFrame(PCAFrame* frame, int selected) {
    frame_ = frame;
    selected_ = selected;
    update();
}

PcaEigenvalueChart::PcaEigenvalueChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kControlId));
    setMinimumHeight(60);
}

void PcaEigenvalueChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DC dc(painter);
    dc.FillSolidRect(Rect{0, 0, width(), height()}, ComponentSys(gdi::COLOR_BTNFACE));
    Draw(dc, width(), height());
}

// Two scales share the height. The blue bars are scaled to the first eigenvalue, matching the
// axis; the green lines show the running share of the sum, with the full height as 1. For
// eigenvalues 5 and 3 of a sum of 10 and a height of 110, h is 100: the bars are 95 and 57 pixels
// high, the lines lie at 47 and 76, and the axis ends at 50.
void PcaEigenvalueChart::Draw(DC& dc, int width, int height) const {
    const Pca* pca = frame_ ? frame_->Result() : nullptr;
    if (!pca) return;
    const auto lock = pca->ReadLock();
    if (!pca->IsValid() || pca->components.empty()) return;
    const Rect r{0, 5, width, height - 5};
    const double first = pca->components.front().EigenValue;
    // A sum of zero is replaced by 1 so that the shares below can be divided.
    const double sum = pca->EigenvalueSum != 0 ? pca->EigenvalueSum : 1.0;
    DrawVerticalAxis(Rect{r.left, r.top, r.left + 16, r.bottom}, dc, 0, first / sum * 100, ComponentSys(gdi::COLOR_BTNTEXT), 9);
    const int left = r.left + 16, h = r.Height();
    const std::size_t k = pca->components.size();
    const double slot = static_cast<double>(r.right - left) / static_cast<double>(k);
    // Rounded up, so that bars starting at truncated positions leave no gaps. With a slot of 2.5
    // the bars start at 0, 2, 5 and 7 and are 3 wide. With more components than pixels the width
    // is still 1.
    const int barWidth = std::max(1, static_cast<int>(slot + 0.99));
    double cumulative = 0;
    for (std::size_t i = 0; i < k; ++i) {
        const double e = pca->components[i].EigenValue;
        const int x = left + static_cast<int>(slot * static_cast<double>(i));
        const int bar = first != 0 ? static_cast<int>(std::trunc((h - 5) / first * e)) : 0;
        // A negative eigenvalue gives no bar instead of a rectangle turned upside down.
        dc.FillSolidRect(Rect{x, r.bottom - std::max(bar, 0), x + barWidth, r.bottom}, ColorRef(0, 0, 150));
        cumulative += e / sum;
        const int y = r.bottom - static_cast<int>((h - 5) * cumulative);
        dc.FillSolidRect(Rect{x, y, x + barWidth, y + 1}, ColorRef(0, 200, 0));
        // Strips of 5, 3 and 1 pixels form a small wedge at the top, and a faded line runs down
        // from it. It is drawn after its own bar so as to lie over it.
        if (static_cast<int>(i) == selected_) {
            const ColorRef marker(160, 0, 150);
            const int cx = x + barWidth / 2;
            dc.FillSolidRect(Rect{cx - 2, r.top, cx + 3, r.top + 1}, marker);
            dc.FillSolidRect(Rect{cx - 1, r.top + 1, cx + 2, r.top + 2}, marker);
            dc.FillSolidRect(Rect{cx, r.top + 2, cx + 1, r.top + 3}, marker);
            dc.FillSolidRect(Rect{cx, r.top + 3, cx + 1, r.bottom - 1}, FadeColor(marker, 0.7));
        }
    }
}

// ---------------------------------------------------------------- the bar's content

ComponentDlg::ComponentDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    chart_ = new PcaEigenvalueChart(this);
    list_ = new PCAComponentWnd(this);
    layout->addWidget(chart_, 1);
    layout->addWidget(list_, 3);
    list_->clicked = [this] { OnClicked(); };
}

PCAFrame* ComponentDlg::Frame() const {
    return frame_;
}

// The list goes first: it settles which component is selected, and the chart is then given that
// selection.
void ComponentDlg::SetFrame(PCAFrame* frame) {
    frame_ = frame;
    list_->SetFrame(frame);
    chart_->SetFrame(frame, list_->GetSelectedComponent());
    update();
}

// The list is repainted too, because an axis command changes the marks in its first column without
// a reset of the model.
void ComponentDlg::OnClicked() {
    chart_->SetFrame(frame_, list_->GetSelectedComponent());
    list_->viewport()->update();
}

// ---------------------------------------------------------------- histogram

PcaHistogram::PcaHistogram(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kControlId));
    setMinimumHeight(40);
}

// Counts the scores on the x component into bins, by group. Row 0 of table_ is for entries without
// a group, row g + 1 for the group at place g. Everything is cleared first, so an early return
// leaves no bins and Draw paints nothing.
void PcaHistogram::Update(PCAFrame* frame) {
    frame_ = frame;
    result_ = frame ? frame->Result() : nullptr;
    table_.clear();
    colours_.clear();
    largest_ = 0;
    bins_ = 0;
    const auto lock = result_ ? result_->ReadLock() : std::unique_lock<std::recursive_mutex>();
    // Noted before the early returns, also for an invalid result. paintEvent compares it, and with
    // an old value each paint would count again and, through update(), ask for another paint.
    if (result_) generation_ = result_->Generation();
    if (!result_ || !result_->IsValid()) {
        update();
        return;
    }
    const bool entries = frame->FirstWindowShowsRows();
    const int x = frame->X();
    if (x < 0 || static_cast<std::size_t>(x) >= result_->components.size()) {
        update();
        return;
    }
    const session::KTableInfo* table = frame->AxisTable(entries);
    const session::Groups* groups = table ? &session::CurrentGroupsOf(*table) : nullptr;
    // The square root of N, kept between 9 and 100: 50 gives 9, 400 gives 20, 20000 gives 100.
    bins_ = static_cast<int>(std::clamp(std::sqrt(static_cast<double>(result_->N)), 9.0, 100.0));
    const std::size_t groupCount = groups ? groups->order.size() : 0;
    table_.assign(groupCount + 1, std::vector<int>(static_cast<std::size_t>(bins_), 0));
    // A filler for the ungrouped row, which Draw paints black; it keeps the colours at the same
    // places as the rows of table_.
    colours_.push_back(0);
    for (std::size_t g = 0; g < groupCount; ++g) colours_.push_back(groups->order[g]->colour);
    const PcaComponent& c = result_->components[static_cast<std::size_t>(x)];
    low_ = entries ? c.EntryMin : c.CharMin;
    high_ = entries ? c.EntryMax : c.CharMax;
    const MeasurementMatrix& m = entries ? result_->entryScores : result_->charLoadings;
    const std::vector<std::uint32_t>& indices = entries ? result_->entryIndices : result_->charIndices;
    const double span = high_ - low_;
    for (std::size_t i = 0; i < m.Rows(); ++i) {
        const double v = m[i][static_cast<std::size_t>(x)].value;
        // Ranges read from a file need not hold every value: those outside fall into the end bins.
        double b = span > 0 ? (v - low_) / span * bins_ : 0.0;
        // Must come before the cast: turning NaN or infinity into an int is undefined, and the
        // clamp works on the int.
        if (!std::isfinite(b)) b = 0;
        // With a range of -2 to 2 and 20 bins, 0.5 gives 12.5 and so bin 12. The maximum 2 gives
        // 20, one past the end, and the clamp puts it into bin 19.
        const std::size_t bin = static_cast<std::size_t>(std::clamp(static_cast<int>(std::trunc(b)), 0, bins_ - 1));
        const std::uint32_t entry = i < indices.size() ? indices[i] : 0;
        const std::vector<session::Group*>* of =
            groups && entry < groups->EntryCount() ? &groups->GroupsOf(entry) : nullptr;
        if (!of || of->empty()) {
            ++table_[0][bin];
            continue;
        }
        // An entry in several groups counts once in each, so a bin's total can be larger than its
        // number of entries. A group that is not in the order has no row and is passed over.
        for (const session::Group* g : *of) {
            const auto at = std::find(groups->order.begin(), groups->order.end(), g);
            if (at != groups->order.end()) ++table_[static_cast<std::size_t>(at - groups->order.begin()) + 1][bin];
        }
    }
    // The largest is taken over the stacked totals and not over single groups, so that the highest
    // stack just fits the chart.
    for (int b = 0; b < bins_; ++b) {
        int total = 0;
        for (const std::vector<int>& row : table_) total += row[static_cast<std::size_t>(b)];
        largest_ = std::max(largest_, total);
    }
    update();
}

void PcaHistogram::paintEvent(QPaintEvent*) {
    // Counted again for a result put in place since the counts were made.
    if (frame_ && result_ && frame_->Result() == result_) {
        // Update locks the result again while this lock is held, which the recursive mutex allows.
        // Its update() brings one more paint, which finds the generations equal and counts no
        // more.
        const auto lock = result_->ReadLock();
        if (result_->Generation() != generation_) Update(frame_);
    }
    QPainter painter(this);
    DC dc(painter);
    dc.FillSolidRect(Rect{0, 0, width(), height()}, ComponentSys(gdi::COLOR_BTNFACE));
    dc.DrawEdge(Rect{0, 0, width(), height()}, gdi::EDGE_SUNKEN, gdi::BF_RECT);
    Draw(dc, width(), height());
}

// Stacks the groups upwards from the axis in their order, with the ungrouped entries in black on
// top. With a height of 122 the chart is 100 pixels high; for a largest total of 10, groups of 4
// and 3 and one ungrouped entry give 40, 30 and 10 pixels. Parts are truncated, so a stack does
// not rise above the chart.
void PcaHistogram::Draw(DC& dc, int width, int height) const {
    if (!frame_ || !result_ || frame_->Result() != result_ || !result_->IsValid() || bins_ <= 0 || table_.empty())
        return;
    const Rect r{5, 0, width - 5, height};
    DrawHorizontalAxis(Rect{r.left, r.bottom - 16, r.right, r.bottom}, dc, low_, high_, ComponentSys(gdi::COLOR_BTNTEXT), 9);
    const int top = r.top + 6, bottom = r.bottom - 16;
    const int chart = bottom - top;
    // Too low a window leaves just the axis; a largest total of zero would be a division by zero
    // below.
    if (chart <= 0 || largest_ <= 0) return;
    const double slot = static_cast<double>(r.Width()) / bins_;
    const int barWidth = std::max(1, static_cast<int>(slot + 0.99));
    for (int b = 0; b < bins_; ++b) {
        const int x = r.left + static_cast<int>(slot * b);
        int y = bottom;
        for (std::size_t g = 1; g < table_.size(); ++g) {
            const int h = static_cast<int>(std::trunc(static_cast<double>(table_[g][static_cast<std::size_t>(b)]) /
                                                      largest_ * chart));
            dc.FillSolidRect(Rect{x, y - h, x + barWidth, y}, ColorRef::FromValue(colours_[g]));
            y -= h;
        }
        const int h = static_cast<int>(std::trunc(static_cast<double>(table_[0][static_cast<std::size_t>(b)]) /
                                                  largest_ * chart));
        dc.FillSolidRect(Rect{x, y - h, x + barWidth, y}, ColorRef(0, 0, 0));
    }
}
