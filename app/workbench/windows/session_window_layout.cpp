// Windows are made hidden and shown at the end, so that a session with many of them opens without
// flicker: normal ones first, then the minimized ones, then the one that had the focus.
#include "app/workbench/windows/session_window_layout.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <vector>

#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/plot_window.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/windows/matrix_windows.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/error.h"
#include "script/core/view_kind_registry.h"
#include "session/curve_list.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/updateable.h"
#include "views/matrix/dendr_frame.h"

using session::CurveItem;
using session::CurveList;
using session::KSubsetAccess;
using session::Session;
using session::Updateable;

namespace frame {

namespace {

void WriteCurves(XmlWriter& writer, const CurveList& curves, const char* name) {
    XmlWriteNode node(writer, name);
    for (const CurveItem& item : curves.Items()) item.WriteXml(writer);
}

void ReadCurves(XmlReader& reader, Session& session, CurveList& curves, const char* name) {
    XmlReadNode node(reader, name);
    if (!node.Found()) return;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        CurveItem item;
        item.ReadXml(reader, session.QueryView());
        if (!reader.Ok()) return;
        // A profile whose program went or broke is dropped.
        if (item.GetProgram().IsDefined()) curves.Add(item);
    }
}

const KSubsetAccess* SubsetNamed(Session& session, const std::string& name) {
    for (const KSubsetAccess& s : session.Subsets())
        if (!s.IsEmpty() && s.GetVariable() && s.GetName() == name) return &s;
    return nullptr;
}

// A kind's view is its window, or sits inside it (the partition view in its toolbar frame).
KToolBarFrameMessClass* LayoutWindowOfView(Updateable* view) {
    if (auto* window = dynamic_cast<KToolBarFrameMessClass*>(view)) return window;
    for (QWidget* w = dynamic_cast<QWidget*>(view); w; w = w->parentWidget())
        if (auto* window = dynamic_cast<KToolBarFrameMessClass*>(w)) return window;
    return nullptr;
}

} // namespace

void WriteWindowLayout(CMainFrame& frame, XmlWriter& writer) {
    XmlWriteNode root(writer, "MdiWindows");
    QMdiSubWindow* active = frame.MdiClient() ? frame.MdiClient()->activeSubWindow() : nullptr;
    root.WriteAttribute("Maximized", active ? active->isMaximized() : false);
    Session& session = frame.GetSession();
    FreshWindowChoices fresh;
    for (const KSubsetAccess& subset : session.Subsets()) {
        if (subset.IsEmpty() || !subset.GetVariable()) continue;
        XmlWriteNode node(writer, "Subset");
        node.WriteAttribute("Name", subset.GetName());
        {
            XmlWriteNode curves(writer, "Curves");
            WriteCurves(writer, subset.GetCurves(true), "Row");
            WriteCurves(writer, subset.GetCurves(false), "Column");
        }
        {
            XmlWriteNode frames(writer, "Frames");
            // The map's order is the one the format asks for: view kind, then axis.
            for (const auto& [key, view] : subset.Impl().analysisViews) {
                // A window not built yet writes what the built one would.
                auto* deferred = dynamic_cast<DeferredMatrixWindow*>(view);
                KToolBarFrameMessClass* window = deferred ? nullptr : LayoutWindowOfView(view);
                if (!deferred && !window) continue;
                XmlWriteNode f(writer, "Frame");
                f.WriteAttribute("Id", static_cast<int>(key.first));
                f.WriteAttribute("row", key.second);
                if (deferred) deferred->WriteState(writer, fresh);
                else window->WriteState(writer);
            }
        }
        WritePlotWindows(writer, subset);
    }
}

void ReadWindowLayout(CMainFrame& frame, XmlReader& reader) {
    XmlReadNode root(reader, "MdiWindows");
    if (!root.Found()) return;
    bool maximize = false;
    reader.ReadAttribute("Maximized", maximize);
    maximize = maximize || frame.IsTabbedMode();
    Session& session = frame.GetSession();
    QMdiArea* mdi = frame.MdiClient();
    // The frame follows the windows once, when they are all open, not at each one.
    const CMainFrame::ChildUpdateHold hold(frame);
    frame.setUpdatesEnabled(false);

    QMdiSubWindow* toActivate = nullptr;
    std::vector<QMdiSubWindow*> minimized;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        if (reader.PendingName() != "Subset") {
            reader.SkipElement();
            continue;
        }
        XmlReadNode node(reader, "Subset");
        std::string name;
        reader.ReadAttribute("Name", name);
        const KSubsetAccess* subset = SubsetNamed(session, name);
        if (!subset) {
            if (session.FindVariable(name)) {
                frame.setUpdatesEnabled(true);
                throw KError("Accessing undefined reference!");
            }
            continue; // closing the node skips its content
        }
        subset->CloseAllViews();
        for (XmlNodeIterator child(reader); child.More(); child.Next()) {
            const std::string part(reader.PendingName());
            if (part == "Curves") {
                XmlReadNode curves(reader, "Curves");
                ReadCurves(reader, session, subset->GetCurves(true), "Row");
                ReadCurves(reader, session, subset->GetCurves(false), "Column");
            } else if (part == "Frames") {
                XmlReadNode frames(reader, "Frames");
                for (XmlNodeIterator f(reader); f.More(); f.Next()) {
                    XmlReadNode frameNode(reader, "Frame");
                    int id = -1;
                    bool row = true;
                    reader.ReadAttribute("Id", id);
                    reader.ReadAttribute("row", row);
                    // A kind that opens on a subset and a layer (the data matrix) gets the current layer,
                    // else the newest; the others are handed the subset, as the layout names it.
                    const std::optional<ViewKindRecord> kind = ViewKindRegistry::Instance().Find(id);
                    const SubsetWindowFactory onSubset = ViewKindRegistry::Instance().FindSubsetWindowFactory(id);
                    script::VariableRecord* layer = onSubset ? LayerForNewWindow(session) : nullptr;
                    Updateable* view =
                        onSubset ? (layer ? onSubset(row, *subset, layer, &session, &frame) : nullptr)
                        : kind && kind->windowFactory ? kind->windowFactory(row, subset->GetVariable(), &session, &frame)
                                                      : nullptr;
                    KToolBarFrameMessClass* window = LayoutWindowOfView(view);
                    if (!window) continue;
                    const bool focus = window->ReadState(reader);
                    if (subset->FindAnalysisView(static_cast<std::uint32_t>(id), row) != view)
                        subset->AddAnalysisView(static_cast<std::uint32_t>(id), row, view);
                    QMdiSubWindow* sub = window->SubWindow();
                    if (!sub) sub = window->Open(frame);
                    else PlaceChild(*sub, GeometryOfEdges(window->NormalRect()));
                    if (window->StoredMinimized()) minimized.push_back(sub);
                    if (focus) toActivate = sub;
                }
            } else if (part == "Plots") {
                XmlReadNode plots(reader, "Plots");
                for (XmlNodeIterator p(reader); p.More(); p.Next()) {
                    if (reader.PendingName() != "Plot") {
                        reader.SkipElement();
                        continue;
                    }
                    bool focus = false, iconic = false;
                    QMdiSubWindow* sub = ReadPlotWindow(frame, *subset, reader, focus, iconic);
                    if (!sub) continue;
                    if (iconic) minimized.push_back(sub);
                    if (focus) toActivate = sub;
                }
            } else {
                reader.SkipElement();
            }
        }
        subset->Impl().mainViewOpened = true;
    }
    for (QMdiSubWindow* sub : minimized) sub->showMinimized();
    if (toActivate && mdi) {
        mdi->setActiveSubWindow(toActivate);
        if (maximize) toActivate->showMaximized();
        else toActivate->showNormal();
    }
    frame.setUpdatesEnabled(true);
}

} // namespace frame
