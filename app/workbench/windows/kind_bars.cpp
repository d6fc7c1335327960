// One routine makes and places the bars of every window kind from what the kind states of them.
#include "app/workbench/windows/kind_bars.h"

#include <algorithm>

#include <QAction>
#include <QDockWidget>
#include <QIcon>
#include <QMainWindow>
#include <QToolBar>

#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/startup_registrations.h"
#include "app/workbench/frame/toolbar_set.h"
#include "views/matrix/subset_navigator.h"

namespace frame {

namespace {

XmlStreamControlBar* DockingBarOf(KToolBarSet& set, int i) {
    if (i < 0 || i >= static_cast<int>(set.Entries().size())) return nullptr;
    return qobject_cast<XmlStreamControlBar*>(set.Entries().at(static_cast<std::size_t>(i)).bar.data());
}

} // namespace

QWidget* MakeKindBar(QMainWindow& frame, int index, const KindBars& bars) {
    const std::vector<std::string>& names = ToolBarNames(bars.toolBarKind);
    if (index < 0 || index >= bars.count || index >= static_cast<int>(names.size())) return nullptr;
    const std::string& name = names[static_cast<std::size_t>(index)];
    auto* main = dynamic_cast<CMainFrame*>(&frame);
    if (main && bars.prepare) bars.prepare(*main, index);
    for (const KindButtonBar& def : bars.buttons) {
        if (def.index != index) continue;
        QToolBar* bar = MakeCommandBar(frame, name, def.buttons, def.dropDowns);
        if (bars.fit) bars.fit(*bar, index);
        return bar;
    }
    for (const KindDockingBar& def : bars.docking)
        if (def.index == index) {
            // The docking bar's caption is the kind's; the set's name is the one of the Toolbars menu.
            QWidget* bar = def.make(frame, main);
            if (bar) bar->setWindowTitle(def.caption);
            return bar;
        }
    // Bar 0 of every set is its Custom bar, which takes the person's buttons.
    return index == 0 ? MakeEmptyBar(frame, name) : nullptr;
}

void ResetKindBars(KToolBarSet& set, const KindBars& bars, const KindBarLayout& layout) {
    set.Define(bars.count, ToolBarNames(bars.toolBarKind),
               [&bars](QMainWindow& frame, int index) { return MakeKindBar(frame, index, bars); });
    if (bars.keys) bars.keys(set);
    for (const KindBarLayout::Band& band : layout.bands) set.AddToRebar(band.bar, false, band.visible);
    if (!layout.column.empty()) set.DockBar(layout.column.front(), 0x1000);
    const int clientHeight = set.Frame() ? set.Frame()->rect().height() : 0;
    for (const KindBarLayout::Size& s : layout.sizes) {
        const int height = s.belowClient > 0 ? std::max(clientHeight - s.belowClient, s.least) : s.height;
        if (XmlStreamControlBar* bar = DockingBarOf(set, s.bar)) bar->SetDockSize(s.width, height);
    }
    for (std::size_t i = 1; i < layout.column.size(); ++i) {
        set.DockBar(layout.column[i], 0x1000);
        auto* above = qobject_cast<QDockWidget*>(DockingBarOf(set, layout.column[i - 1]));
        auto* below = qobject_cast<QDockWidget*>(DockingBarOf(set, layout.column[i]));
        if (set.Frame() && above && below) set.Frame()->splitDockWidget(above, below, Qt::Vertical);
    }
    set.RebuildMenu();
}

QWidget* MakeContentBar(QMainWindow& frame, const char* caption, int id,
                        const std::function<QWidget*(QWidget* parent)>& content, QPointer<ContentControlBar>& slot) {
    auto* bar = new ContentControlBar(caption, id, &frame);
    bar->SetContent(content(bar));
    slot = bar;
    return bar;
}

KindDockingBar SubsetsBar(int index, QPointer<SubsetNavControlBar>& slot, int viewKind) {
    return {index, "Subsets", [&slot, viewKind](QMainWindow& frame, CMainFrame* main) -> QWidget* {
                auto* bar = new SubsetNavControlBar(main, &frame);
                if (viewKind >= 0) bar->Navigator().SetKind(viewKind);
                slot = bar;
                return bar;
            }};
}

std::vector<KindButtonBar> WithSessionButtonBars(std::vector<KindButtonBar> own, int profiles, int file,
                                                 int undo) {
    own.push_back({profiles, {774, 0, 206, 205, 846, 0, 33072, 33071}, {}});
    own.push_back({file, {32991, 57603, 32799, 0, 370, 0, 32931, 32930}, {32931, 32930}});
    own.push_back({file + 1, {390, 391, 421, 428, 584, 439}, {}});
    own.push_back({file + 2, {32954, 805, 32903, 0, 32911}, {}});
    own.push_back({file + 3, {32961, 33040, 0, 32962, 620}, {32961, 33040, 32962, 620}});
    own.push_back({file + 4, {32913, 0, 32915, 32916, 0, 646, 32938}, {}});
    own.push_back({undo, {32931, 32930}, {}});
    std::stable_sort(own.begin(), own.end(),
                     [](const KindButtonBar& a, const KindButtonBar& b) { return a.index < b.index; });
    return own;
}

void GiveKindPictures(CMainFrame& main, const std::vector<KindPicture>& pictures) {
    for (const KindPicture& p : pictures)
        for (QAction* a : main.ActionsOf(p.id))
            if (a->icon().isNull()) a->setIcon(QIcon(QString(":/icons/%1.svg").arg(p.icon)));
}

KindButtonBar ThreeDButtonBar(int index) {
    return {index, {33100, 33101, 0, 33102, 33094, 0, 33096, 33097, 33098, 33099, 0, 483, 569}, {}};
}

} // namespace frame
