// The plot windows' shared docking bars follow the active plot window: each SetFrame reads the window's
// profiles, markers and x entries again, and every choice made in a bar goes to that window.
#include "app/workbench/windows/plot_docking_bars.h"

#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QVBoxLayout>

#include "app/workbench/commands/entry_scripts.h"
#include "app/workbench/frame/main_frame.h"
#include "dialogs/entry_list_ctrl.h"
#include "platform/qt/control_id.h"
#include "session/curve_list.h"
#include "session/session.h"
#include "session/subset.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_settings.h"

using session::CurveItem;

namespace frame {

namespace {

// The last bar constructed is the shared one. The QPointer turns null when that bar is deleted, so
// AttachPlotBars skips it instead of calling into a dead widget.
QPointer<ValueControlBar>& TheValueBar() {
    static QPointer<ValueControlBar> bar;
    return bar;
}
QPointer<CurveControlBar>& TheCurveBar() {
    static QPointer<CurveControlBar> bar;
    return bar;
}
QPointer<EntryControlBar>& TheEntryBar() {
    static QPointer<EntryControlBar> bar;
    return bar;
}

// The plot's x entries: the subset's columns for row profiles, its rows otherwise.
std::vector<int> PlotXEntries(const views::PlotFrame& frame) {
    std::vector<int> entries;
    // The emptiness test has to come first, because the subset is then fetched unchecked. With
    // rows {2, 5} and columns {0, 3, 4}, row profiles give 0, 3, 4 and column profiles give 2, 5.
    if (frame.Subset().IsEmpty()) return entries;
    const session::Subset& subset = frame.Subset().GetSubsetUnchecked();
    for (std::uint32_t e : frame.IsRows() ? subset.Columns().Entries() : subset.Rows().Entries())
        entries.push_back(static_cast<int>(e));
    return entries;
}

} // namespace

PlotCurveListbox::PlotCurveListbox(QWidget* parent) : CurveListBox(parent) {}

// paintEvent finds the marked rows by comparing addresses, so a marker must be dropped before the
// base class removes its item. Otherwise it would keep pointing at a profile the list no longer
// holds.
void PlotCurveListbox::RemoveItem(CurveItem* item) {
    if (item == xMarker) xMarker = nullptr;
    if (item == yMarker) yMarker = nullptr;
    CurveListBox::RemoveItem(item);
}

void PlotCurveListbox::paintEvent(QPaintEvent* event) {
    // The base class paints the rows first so that the marker boxes lie on top of them.
    CurveListBox::paintEvent(event);
    if (!xMarker && !yMarker) return;
    QPainter p(viewport());
    for (int row = 0; row < count(); ++row) {
        CurveItem* item = ItemAt(row);
        // A profile that serves as both axes gets only the "x", since that test comes first. The
        // check on item keeps a row without a profile from matching a marker that is null.
        const char* mark = item && item == xMarker ? "x" : item && item == yMarker ? "y" : nullptr;
        if (!mark) continue;
        const QRect r = visualItemRect(this->item(row));
        if (!r.intersects(event->rect())) continue;
        // A yellow box 8 x 11 at the item's top left with its letter in black.
        const QRect box(r.left(), r.top(), 8, 11);
        p.fillRect(box, QColor(255, 255, 0));
        p.setPen(Qt::black);
        QFont small = font();
        small.setPixelSize(10);
        p.setFont(small);
        p.drawText(box.adjusted(1, -3, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(mark));
    }
}

ValueControlBar::ValueControlBar(QWidget* parent) : XmlStreamControlBar("Values", parent) {
    setObjectName(QString::number(kBarId));
    list_ = new CurveValueListBox(this);
    platform::qt::SetControlId(list_, kListId);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    setWidget(list_);
    TheValueBar() = this;
}

void ValueControlBar::SetFrame(views::PlotFrame* frame) {
    const int entry = frame ? frame->Settings().currentEntry : -1;
    // This must be worked out before frame_ is overwritten below. When the same plot comes back
    // with as many profiles as the list has rows, say 5 and 5, only the current entry is taken to
    // have moved: valueIndex changes and the rows are repainted, not rebuilt.
    const bool same = frame && frame == frame_ && list_->count() == static_cast<int>(frame->Profiles().Size());
    // frame_ turns null by itself when its plot is destroyed, so a new plot that happens to get
    // the same address still counts as a different one and gets its own watch.
    if (frame != frame_) {
        // The list holds the frame's profile items: it must not paint them once the frame is gone.
        QObject::disconnect(watch_);
        if (frame) watch_ = connect(frame, &QObject::destroyed, this, [this] { list_->clear(); });
    }
    frame_ = frame;
    list_->valueIndex = entry;
    if (same) {
        list_->viewport()->update();
        return;
    }
    list_->clear();
    if (frame) list_->SetList(frame->Profiles());
}

CurveControlBar::CurveControlBar(QWidget* parent) : XmlStreamControlBar("Profiles", parent) {
    setObjectName(QString::number(kBarId));
    list_ = new PlotCurveListbox(this);
    platform::qt::SetControlId(list_, kListId);
    setWidget(list_);
    TheCurveBar() = this;
    // A pick makes the profile the plot's current one; picking the current one again lets it go.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (!frame_ || changing_ || !item) return;
        CurveItem* profile = list_->ItemAt(list_->row(item));
        if (!profile) return;
        // While changing_ is set, SetFrame returns at once. If the toggle leads back to this bar,
        // the list is therefore not cleared in the middle of handling its own click; the call
        // after the flag is reset then shows the final state.
        changing_ = true;
        frame_->ToggleCurrentProfile(profile);
        changing_ = false;
        SetFrame(frame_);
    });
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        // BuildMenu hands over a new menu, and the unique_ptr deletes it after each use; without
        // that, every right click would leave another child menu on the bar.
        std::unique_ptr<QMenu> menu(BuildMenu(at));
        if (!menu) return;
        if (QAction* chosen = menu->exec(list_->viewport()->mapToGlobal(at))) OnMenuCommand(chosen->data().toInt());
    });
    connect(list_, &CurveListBox::DeleteProfile, this, [this](CurveItem* item) {
        if (frame_ && item) frame_->RemoveProfile(*item);
    });
}

// Rebuilds the list from the plot on every call, unlike the "Values" bar, because markers and
// current profile may have changed while the number of profiles stayed the same. List and markers
// are emptied first, so with a null frame nothing of the former plot remains.
void CurveControlBar::SetFrame(views::PlotFrame* frame) {
    if (changing_) return;
    if (frame != frame_) {
        QObject::disconnect(watch_);
        if (frame)
            watch_ = connect(frame, &QObject::destroyed, this, [this] {
                // The rows, both markers and clicked_ are plain pointers to the plot's profiles,
                // so all of them have to go together with the plot.
                list_->clear();
                list_->xMarker = list_->yMarker = nullptr;
                clicked_ = nullptr;
            });
    }
    frame_ = frame;
    list_->clear();
    list_->xMarker = list_->yMarker = nullptr;
    if (frame) {
        list_->SetList(frame->Profiles());
        const views::PlotSettings& s = frame->Settings();
        list_->xMarker = s.xAxisProfile;
        list_->yMarker = s.yAxisProfile;
        if (s.currentProfile) list_->SelectItem(s.currentProfile);
    }
    list_->viewport()->update();
}

QMenu* CurveControlBar::BuildMenu(QPoint local) {
    QListWidgetItem* under = list_->itemAt(local);
    if (!under || !frame_) return nullptr;
    // This only highlights the row. itemClicked is emitted for mouse clicks alone, so the plot's
    // current profile is not toggled by opening the menu.
    list_->setCurrentItem(under);
    clicked_ = list_->ItemAt(list_->row(under));
    if (!clicked_) return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName("ProfileBarMenu");
    const std::pair<int, const char*> items[] = {
        {10013, "Delete Profile"}, {412, "Change Color..."}, {10026, "Edit Profile..."}, {0, nullptr},
        {10027, "Store Profile..."}, {33109, "Set as x-axis"}, {33108, "Set as y-axis"}};
    for (const auto& [id, text] : items) {
        if (id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(text);
        // The id travels in the action's data, from which the context menu handler reads it back
        // after exec and passes it to OnMenuCommand.
        a->setData(id);
        a->setObjectName(QString::number(id));
    }
    return menu;
}

void CurveControlBar::OnMenuCommand(int id) {
    if (!frame_) return;
    views::PlotFrame& plot = *frame_;
    CurveItem* profile = clicked_;
    // The clicked profile is good for one command only. Without one, 412 and 10026 open the editor
    // for the whole profile set, 10013 and 10027 do nothing, and the two axis commands pass null
    // on to the plot.
    clicked_ = nullptr;
    switch (id) {
    case 10013:
        if (profile) plot.RemoveProfile(*profile);
        break;
    case 412:
        if (profile) plot.ChangeProfileColour(*profile);
        else plot.EditProfileSet();
        break;
    case 10026:
        if (profile) plot.EditProfile(*profile);
        else plot.EditProfileSet();
        break;
    case 10027:
        if (profile) plot.StoreProfile(*profile);
        break;
    case 33109:
        plot.SetXAxisProfile(profile);
        break;
    case 33108:
        plot.SetYAxisProfile(profile);
        break;
    default: return;
    }
    // frame_ is tested again because a command may have ended the plot's life; if it is still
    // there, the list is read anew, as a profile may have been removed, recoloured or made an
    // axis.
    if (frame_) SetFrame(frame_);
}

EntryControlBar::EntryControlBar(QWidget* parent) : XmlStreamControlBar("Entries (x-Axis)", parent) {
    setObjectName(QString::number(kBarId));
    list_ = new EntryListCtrl(this);
    setWidget(list_);
    TheEntryBar() = this;
    // The connection belongs to the selection model the list has at this moment. Giving the list
    // another model would install a new selection model, and this handler would no longer be
    // called.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (filling_ || !frame_) return;
        const int entry = list_->GetSelectedEntry();
        if (entry >= 0) frame_->SetCurrentEntry(entry);
    });
    connect(list_, &EntryListCtrl::EntriesClicked, this, [this](const std::vector<int>& entries) {
        if (!frame_) return;
        std::vector<std::uint32_t> toggled;
        // Negative entries are left out before the cast, since -1 would become 4294967295 as an
        // unsigned entry.
        for (int e : entries)
            if (e >= 0) toggled.push_back(static_cast<std::uint32_t>(e));
        frame_->ToggleEntries(toggled);
        list_->viewport()->update();
    });
    connect(list_, &EntryListCtrl::EntryDoubleClicked, this, [this](int entry) {
        CMainFrame* main = GetMainFrame();
        if (!frame_ || !main || entry < 0) return;
        // The x entries of row profiles are columns.
        RunOpenEntryScript(*main, !frame_->IsRows(), static_cast<std::uint32_t>(entry));
        list_->viewport()->update();
    });
}

void EntryControlBar::SetFrame(views::PlotFrame* frame) {
    // The selection is read before the list is refilled, so that moving to another plot can select
    // the same entry again.
    const int selected = list_->GetSelectedEntry();
    frame_ = frame;
    // Refilling and reselecting can change the list's current row. The flag keeps the
    // currentChanged handler from passing such a change to the plot as if the user had picked an
    // entry.
    filling_ = true;
    if (frame) {
        list_->SetFieldTable(frame->GetSession().GetTableInfo(!frame->IsRows()));
        list_->SetEntries(PlotXEntries(*frame));
        if (selected >= 0) list_->SelectEntry(selected);
    } else {
        // On detaching, the entries go before the field table, the reverse of the order used on
        // attaching, so the list never holds a plot's entries without a table to describe them.
        list_->SetEntries({});
        list_->SetFieldTable(nullptr);
    }
    filling_ = false;
    list_->viewport()->update();
}

// Null detaches the plot and empties all three bars. A bar that does not exist at the time is
// skipped and is not filled later by itself, so a bar made afterwards needs another call.
void AttachPlotBars(views::PlotFrame* frame) {
    if (ValueControlBar* b = TheValueBar()) b->SetFrame(frame);
    if (CurveControlBar* b = TheCurveBar()) b->SetFrame(frame);
    if (EntryControlBar* b = TheEntryBar()) b->SetFrame(frame);
}

} // namespace frame
