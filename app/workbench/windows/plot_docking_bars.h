// The three docking bars that every plot window shares: "Values" (each profile's value at the current
// entry), "Profiles" (the plot's profiles with the x- and y-axis markers and their menu) and
// "Entries (x-Axis)" (the plot's x entries). They belong to no window: the active plot window attaches them.
#pragma once

#include <QPointer>

#include "app/workbench/frame/control_bars.h"
#include "dialogs/curve_list_box.h"

class EntryListCtrl;
namespace views {
class PlotFrame;
}
namespace session {
class CurveItem;
}

namespace frame {

// The profile list of the "Profiles" bar: a profile list with a yellow "x" or "y" box on the item of the
// plot's x-axis or y-axis profile.
class PlotCurveListbox : public CurveListBox {
    Q_OBJECT
public:
    explicit PlotCurveListbox(QWidget* parent = nullptr);
    session::CurveItem* xMarker = nullptr;
    session::CurveItem* yMarker = nullptr;
    void RemoveItem(session::CurveItem* item) override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ValueControlBar : public XmlStreamControlBar {
    Q_OBJECT
public:
    static constexpr int kBarId = 265;
    static constexpr int kListId = 1034;
    explicit ValueControlBar(QWidget* parent = nullptr);
    void SetFrame(views::PlotFrame* frame);
    CurveValueListBox* List() const { return list_; }

private:
    QPointer<views::PlotFrame> frame_;
    CurveValueListBox* list_;
    // Empties the list when the frame whose profiles it shows goes.
    QMetaObject::Connection watch_;
};

class CurveControlBar : public XmlStreamControlBar {
    Q_OBJECT
public:
    static constexpr int kBarId = 258;
    static constexpr int kListId = 1034;
    explicit CurveControlBar(QWidget* parent = nullptr);
    void SetFrame(views::PlotFrame* frame);
    PlotCurveListbox* List() const { return list_; }
    // The popup of a right click at a point of the list; null outside every item.
    QMenu* BuildMenu(QPoint local);
    // One of the popup's commands on the profile the right click chose.
    void OnMenuCommand(int id);

private:
    QPointer<views::PlotFrame> frame_;
    PlotCurveListbox* list_;
    QMetaObject::Connection watch_;
    session::CurveItem* clicked_ = nullptr;
    bool changing_ = false;
};

class EntryControlBar : public XmlStreamControlBar {
    Q_OBJECT
public:
    static constexpr int kBarId = 258;
    explicit EntryControlBar(QWidget* parent = nullptr);
    void SetFrame(views::PlotFrame* frame);
    EntryListCtrl* List() const { return list_; }

private:
    QPointer<views::PlotFrame> frame_;
    EntryListCtrl* list_;
    bool filling_ = false;
};

// The shared bars, attached to the plot window that is active now (or to none).
void AttachPlotBars(views::PlotFrame* frame);

} // namespace frame
