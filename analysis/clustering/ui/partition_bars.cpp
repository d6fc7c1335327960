// The partition window's bar contents.
#include "analysis/clustering/ui/partition_bars.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include <QEvent>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QVBoxLayout>

#include "analysis/clustering/partitioning/partitioning.h"
#include "analysis/clustering/ui/partition_frame.h"
#include "dialogs/entry_list_ctrl.h"
#include "platform/qt/control_id.h"
#include "platform/qt/gdi.h"
#include "session/session.h"
#include "session/table_info.h"

using platform::qt::SetControlId;

namespace {

// Fills three panels from whichever partition window is handed to them: the path from the root to
// the one selected cell, the window's profile with its colour, and that cell's members. On a
// refresh the data flows from the window's tree or profile into the widgets. Clicks in the entry
// list travel the other way: the window toggles the selection, and a double click goes on to the
// window's host. Handlers that run later test the remembered window first, since it may be gone by
// then.
QString Fixed2(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return QString::fromLatin1(text);
}

} // namespace

PartInfoList::PartInfoList(QWidget* parent) : QTreeWidget(parent) {
    SetControlId(this, kId);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    header()->setSectionsMovable(true);
    setHeaderLabels({tr("Level"), tr("Members"), tr("Compact. ratio"), tr("Stdev")});
    // The widths were set for a smaller system font: a header never shows cut.
    const int widths[4] = {42, 65, 70, 70};
    // The header text is measured in the header's own font and given 16 pixels of padding; the
    // fixed width wins only when it is larger. A 60-pixel text in the first column gives max(42,
    // 76) = 76, while a 20-pixel one keeps 42.
    const QFontMetrics metrics(header()->font());
    for (int i = 0; i < 4; ++i)
        setColumnWidth(i, std::max(widths[i], metrics.horizontalAdvance(headerItem()->text(i)) + 16));
}

// Rebuilds the list from nothing, so a null window leaves it empty. The cell is asked for with
// false so that a mere refresh never opens the warning box.
void PartInfoList::Fill(PartitionFrame* frame) {
    frame_ = frame;
    setUpdatesEnabled(false);
    clear();
    if (PartitioningGroup* cell = frame ? frame->SingleSelectedCell(false) : nullptr) {
        std::vector<const PartitioningGroup*> path;
        path.reserve(20);
        for (const PartitioningGroup* c = cell; c; c = c->parent)
            path.push_back(c);
        // Parent links lead upwards, so the path was collected from the cell to the root and is
        // read from its end. With three cells, i = 0 takes path[2], the root, and i = 2 takes
        // path[0], the selected cell.
        for (std::size_t i = 0; i < path.size(); ++i) {
            const PartitioningGroup* c = path[path.size() - 1 - i];
            auto* item = new QTreeWidgetItem(this);
            item->setText(0, QString::number(i));
            item->setText(1, QString::number(c->MemberCount()));
            // A cell of 0.6 under a parent of 1.2 shows 0.50. Row 0 is the root, which has no
            // parent to divide by, so its ratio stays blank.
            if (i > 0) item->setText(2, Fixed2(static_cast<double>(c->stdDev) / c->parent->stdDev));
            item->setText(3, Fixed2(c->stdDev));
        }
    }
    setUpdatesEnabled(true);
}

PartCurveDlg::PartCurveDlg(QWidget* parent) : ResizeDialog(parent) {
    SetControlId(this, kTemplateId);
    // A dialog is a window of its own by default; this flag makes it a plain child that can sit
    // inside the bar.
    setWindowFlags(Qt::Widget);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    swatch_ = new QPushButton(this);
    SetControlId(swatch_, kSwatchId);
    swatch_->setFixedWidth(18);
    swatch_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    swatch_->setFocusPolicy(Qt::NoFocus);
    swatch_->installEventFilter(this);
    layout->addWidget(swatch_);
    program_ = new QPlainTextEdit(this);
    SetControlId(program_, kProgramId);
    program_->setReadOnly(true);
    program_->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(program_, 1);
    GetAnchor(kSwatchId, anchor::Left | anchor::Top | anchor::Bottom);
    GetAnchor(kProgramId, anchor::Left | anchor::Right | anchor::Top | anchor::Bottom);
}

void PartCurveDlg::OnInitDialog() {
    ResizeDialog::OnInitDialog();
    // Inside its bar the dialog has no grip of its own.
    if (Grip()) Grip()->hide();
}

// Without a shown profile, or with one whose program is undefined, the text is emptied. The swatch
// looks up the profile again when it paints, so here it only needs a repaint.
void PartCurveDlg::Refresh(PartitionFrame* frame) {
    frame_ = frame;
    const session::CurveItem* profile = frame ? frame->ShownProfile() : nullptr;
    if (profile && profile->GetProgram().IsDefined()) {
        std::ostringstream text;
        profile->GetProgram().PrintReport(text);
        program_->setPlainText(QString::fromStdString(text.str()));
    } else {
        program_->clear();
    }
    swatch_->update();
    update();
}

// Paints the swatch in place of the button, in the button face colour when there is no profile.
// Returning true swallows the paint event; otherwise the button would draw itself over the colour.
bool PartCurveDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == swatch_ && event->type() == QEvent::Paint) {
        QPainter painter(swatch_);
        const session::CurveItem* profile = frame_ ? frame_->ShownProfile() : nullptr;
        const ColorRef c = profile ? ColorRef::FromValue(static_cast<std::uint32_t>(profile->Colour()))
                                   : platform::qt::GetSysColor(platform::qt::gdi::COLOR_BTNFACE);
        painter.fillRect(swatch_->rect(), QColor(c.Red(), c.Green(), c.Blue()));
        painter.setPen(QColor(128, 128, 128));
        // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
        // height, so both are reduced by one: 18 pixels then cover columns 0 to 17 and the right
        // and bottom edges stay visible.
        painter.drawRect(swatch_->rect().adjusted(0, 0, -1, -1));
        return true;
    }
    return ResizeDialog::eventFilter(watched, event);
}

PartEntryList::PartEntryList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new EntryListCtrl(this);
    SetControlId(list_, EntryListCtrl::kId);
    layout->addWidget(list_);
    connect(list_, &EntryListCtrl::EntriesClicked, this, [this](const std::vector<int>& entries) {
        if (!frame_) return;
        // Negative entries are dropped before the cast, which would turn -1 into 4294967295.
        std::vector<std::uint32_t> toggled;
        for (int e : entries)
            if (e >= 0) toggled.push_back(static_cast<std::uint32_t>(e));
        frame_->ToggleEntries(toggled);
        list_->viewport()->update();
    });
    connect(list_, &EntryListCtrl::EntryDoubleClicked, this, [this](int entry) {
        if (!frame_ || entry < 0) return;
        if (PartitionFrameHost* host = frame_->Host()) host->RunOpenEntryScript(frame_->Rows(), static_cast<std::uint32_t>(entry));
        list_->viewport()->update();
    });
}

void PartEntryList::SetFrame(PartitionFrame* frame) {
    frame_ = frame;
    list_->SetFieldTable(frame ? frame->GetSession().GetTableInfo(frame->Rows()) : nullptr);
    FillEntries();
}

// No window, an invalid result, no selected cell or several of them all end in SetEntries with an
// empty vector, which replaces the previous members.
void PartEntryList::FillEntries() {
    std::vector<int> entries;
    if (frame_ && frame_->Result() && frame_->Result()->IsValid()) {
        std::vector<PartitioningGroup*> cells;
        frame_->Result()->GetSelectedGroups(cells);
        if (cells.size() == 1) entries.assign(cells.front()->members.begin(), cells.front()->members.end());
    }
    list_->SetEntries(entries);
}
