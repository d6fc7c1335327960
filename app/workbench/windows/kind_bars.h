// What a window kind states of its toolbar set (its button bars, its docking bars and how a reset places
// them) and the one routine that makes and places the bars from that statement, for every kind.
#pragma once

#include <QPointer>

#include <climits>
#include <functional>
#include <vector>

class QMainWindow;
class QToolBar;
class QWidget;

namespace frame {

class CMainFrame;
class ContentControlBar;
class KToolBarSet;
class SubsetNavControlBar;

struct KindButtonBar {
    int index;
    std::vector<int> buttons; // 0: a separator
    std::vector<int> dropDowns;
};
// The kind's own button bars with those every result window shares with the data-matrix window: the
// profiles bar at `profiles`, the file, analysis, selection, subset and layer bars from `file` on, and the
// undo bar at `undo`; in the order of their indexes.
std::vector<KindButtonBar> WithSessionButtonBars(std::vector<KindButtonBar> own, int profiles, int file,
                                                 int undo);
// The "3D Toolbar" of the PCA windows and the 3-D plot at `index`.
KindButtonBar ThreeDButtonBar(int index);

// A command's picture on the bars: the name of its icon file, without folder and ending.
struct KindPicture {
    int id;
    const char* icon;
};
// The frame's items of each command take its picture, unless they have one already.
void GiveKindPictures(CMainFrame& main, const std::vector<KindPicture>& pictures);

struct KindDockingBar {
    int index;
    // Its caption as a docking window (the Toolbars menu lists it under the set's name).
    const char* caption;
    std::function<QWidget*(QMainWindow& frame, CMainFrame* main)> make;
};

struct KindBars {
    int toolBarKind = 0;
    int count = 0;
    std::vector<KindButtonBar> buttons;
    std::vector<KindDockingBar> docking;
    // Before bar `index` is made: what its buttons need of the frame (pictures, commands).
    std::function<void(CMainFrame& main, int index)> prepare;
    // A button bar just made: what stands in it besides its buttons (a layer box).
    std::function<void(QToolBar& bar, int index)> fit;
    // The set just defined: its keys.
    std::function<void(KToolBarSet& set)> keys;
};

// The arrangement a reset gives the set.
struct KindBarLayout {
    struct Band {
        int bar;
        bool visible;
    };
    struct Size {
        int bar, width, height;
        // Above zero: the height is what the frame's client area leaves below this many pixels, at least `least`.
        int belowClient = 0;
        int least = INT_MIN;
    };
    std::vector<Band> bands;
    std::vector<Size> sizes;
    // Docked at the left, each below the one before.
    std::vector<int> column;
};

// Bar `index` of the kind, or null where the kind has none.
QWidget* MakeKindBar(QMainWindow& frame, int index, const KindBars& bars);
// Defines the set from the kind's bars and gives it the arrangement.
void ResetKindBars(KToolBarSet& set, const KindBars& bars, const KindBarLayout& layout);

// A docking bar of class Bar made on the frame, kept in `slot`.
template <class Bar, class Slot> KindDockingBar DockedBar(int index, const char* caption, QPointer<Slot>& slot) {
    return {index, caption, [&slot](QMainWindow& frame, CMainFrame*) -> QWidget* {
                auto* bar = new Bar(&frame);
                slot = bar;
                return bar;
            }};
}

// A docking bar that holds the one widget `content` makes, kept in `slot`.
QWidget* MakeContentBar(QMainWindow& frame, const char* caption, int id,
                        const std::function<QWidget*(QWidget* parent)>& content, QPointer<ContentControlBar>& slot);
// A docking bar that holds one Content widget, kept in `slot`.
template <class Content> KindDockingBar ContentBar(int index, const char* caption, int id, QPointer<ContentControlBar>& slot) {
    return {index, caption, [&slot, caption, id](QMainWindow& frame, CMainFrame*) {
                return MakeContentBar(frame, caption, id, [](QWidget* parent) -> QWidget* { return new Content(parent); },
                                      slot);
            }};
}

// The "Subsets" bar, its navigator set to the view kind (below zero: left as it is).
KindDockingBar SubsetsBar(int index, QPointer<SubsetNavControlBar>& slot, int viewKind = -1);

} // namespace frame
