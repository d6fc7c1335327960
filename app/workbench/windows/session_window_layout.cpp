// Windows are made hidden and shown at the end, so that a session with many of them opens without
// flicker: normal ones first, then the minimized ones, then the one that had the focus. Behind a maximized
// window, many data-matrix windows open unbuilt, as a command opens them, each keeping what the file held.
#include "app/workbench/windows/session_window_layout.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/windows/matrix_windows.h"
#include "app/workbench/windows/plot_window.h"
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

// The session's subsets by name, found once for a layout of thousands.
std::unordered_map<std::string, const KSubsetAccess*> SubsetsByName(Session& session) {
    std::unordered_map<std::string, const KSubsetAccess*> named;
    for (const KSubsetAccess& s : session.Subsets())
        if (!s.IsEmpty() && s.GetVariable()) named.emplace(s.GetName(), &s);
    return named;
}

// Nesting deeper than any window writes is a damaged or hostile file, not a window's state.
constexpr int kDeepestState = 32;

void AppendElement(XmlReader& reader, std::string& out, int depth);

// The content of the element just opened (its text, then its children) in the bytes the writer gives it:
// kept, it reads back as it was and is written back unchanged.
std::string ElementContent(XmlReader& reader, int depth = 0) {
    std::string out;
    const std::string& text = reader.ReadText();
    if (!text.empty()) AppendXmlEncoded(out, text);
    for (XmlNodeIterator it(reader); it.More(); it.Next())
        AppendElement(reader, out, depth + 1);
    return out;
}

// A start tag as this program's documents store it: as it stands, unless the document declares UTF-8 and
// the tag holds characters beyond ASCII, whose values are then stored again in ISO-8859-1.
std::string StoredTag(const XmlReader& reader, const std::string& tag) {
    if (!reader.ReadsUtf8() ||
        std::all_of(tag.begin(), tag.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return tag;
    std::string stored;
    std::size_t at = 0;
    // The name, then name="value" pairs; the '/' of an empty element stays at the end.
    while (at < tag.size() && tag[at] != ' ' && tag[at] != '/')
        stored += tag[at++];
    while (at < tag.size()) {
        const std::size_t eq = tag.find('=', at);
        if (eq == std::string::npos || eq + 1 >= tag.size() || (tag[eq + 1] != '"' && tag[eq + 1] != '\''))
            break;
        const std::size_t close = tag.find(tag[eq + 1], eq + 2);
        if (close == std::string::npos) break;
        std::string value;
        AppendXmlDecoded(value, std::string_view(tag).substr(eq + 2, close - eq - 2), true);
        stored += tag.substr(at, eq - at);
        stored += "=\"";
        AppendXmlEncoded(stored, value, true);
        stored += '"';
        at = close + 1;
    }
    stored += tag.substr(at);
    return stored;
}

void AppendElement(XmlReader& reader, std::string& out, int depth) {
    if (depth > kDeepestState) {
        reader.Error("A window's state is nested too deeply.");
        return;
    }
    // The start tag as it stands, attributes in their stored form.
    const std::string tag = reader.TagText();
    const std::string name(reader.PendingName());
    XmlReadNode node(reader, name);
    out += '<';
    out += StoredTag(reader, tag);
    out += ">\n";
    if (!tag.empty() && tag.back() == '/') return;
    out += ElementContent(reader, depth);
    out += "</";
    out += name;
    out += ">\n";
}

// The placement a window's stored state names, read from that state.
std::optional<WindowPlacement> StoredPlacement(const std::string& content) {
    std::istringstream text("<Frame>\n" + content + "</Frame>\n");
    XmlReader reader(text);
    XmlReadNode node(reader, "Frame");
    return ReadWindowPlacement(reader);
}

// The frame's updates held while windows are made, given back however the reading ends.
struct FrameUpdatesOff {
    explicit FrameUpdatesOff(CMainFrame& frame) : frame_(frame) { frame_.setUpdatesEnabled(false); }
    ~FrameUpdatesOff() { frame_.setUpdatesEnabled(true); }
    CMainFrame& frame_;
};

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
    const FrameUpdatesOff updatesOff(frame);

    QMdiSubWindow* toActivate = nullptr;
    std::vector<QMdiSubWindow*> minimized;
    // The data-matrix windows left unbuilt behind the maximized one; a few are built at the end.
    std::vector<QPointer<DeferredMatrixWindow>> unbuilt;
    const std::unordered_map<std::string, const KSubsetAccess*> subsets = SubsetsByName(session);
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        if (reader.PendingName() != "Subset") {
            reader.SkipElement();
            continue;
        }
        XmlReadNode node(reader, "Subset");
        std::string name;
        reader.ReadAttribute("Name", name);
        const auto named = subsets.find(name);
        const KSubsetAccess* subset = named == subsets.end() ? nullptr : named->second;
        if (!subset) {
            if (session.FindVariable(name)) throw KError("Accessing undefined reference!");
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
                    const std::string content = ElementContent(reader);
                    if (!reader.Ok()) break;
                    // A kind that opens on a subset and a layer (the data matrix) gets the current layer,
                    // else the newest; the others are handed the subset, as the layout names it.
                    const std::optional<ViewKindRecord> kind = ViewKindRegistry::Instance().Find(id);
                    const SubsetWindowFactory onSubset = ViewKindRegistry::Instance().FindSubsetWindowFactory(id);
                    script::VariableRecord* layer = onSubset ? LayerForNewWindow(session) : nullptr;
                    // Behind the maximized window in front, a data-matrix window would not be seen: it opens
                    // unbuilt, with what the file holds for it.
                    if (maximize && id == Dendrogram::kTypeId && layer &&
                        !subset->FindAnalysisView(Dendrogram::kTypeId, true)) {
                        const std::optional<WindowPlacement> placement = StoredPlacement(content);
                        if (placement && !placement->focus) {
                            if (DeferredMatrixWindow* window =
                                    OpenDeferredMatrixWindow(frame, *subset, layer, content))
                                unbuilt.emplace_back(window);
                            continue;
                        }
                    }
                    Updateable* view =
                        onSubset ? (layer ? onSubset(row, *subset, layer, &session, &frame) : nullptr)
                        : kind && kind->windowFactory ? kind->windowFactory(row, subset->GetVariable(), &session, &frame)
                                                      : nullptr;
                    KToolBarFrameMessClass* window = LayoutWindowOfView(view);
                    if (!window) continue;
                    std::string error;
                    const std::optional<bool> focus = ReadStoredWindowState(*window, content, &error);
                    if (!focus) {
                        // The state did not read: the file is damaged here, and the layout ends as it would
                        // have had the window read it from the file.
                        reader.Error(error);
                        break;
                    }
                    if (subset->FindAnalysisView(static_cast<std::uint32_t>(id), row) != view)
                        subset->AddAnalysisView(static_cast<std::uint32_t>(id), row, view);
                    QMdiSubWindow* sub = window->SubWindow();
                    if (!sub) sub = window->Open(frame);
                    else PlaceChild(*sub, GeometryOfEdges(window->NormalRect()));
                    if (window->StoredMinimized()) minimized.push_back(sub);
                    if (*focus) toActivate = sub;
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
    // A few are built now, as a command builds a few new windows at once.
    if (static_cast<int>(unbuilt.size()) <= kBuiltWindowsAtOnce)
        for (const QPointer<DeferredMatrixWindow>& window : unbuilt)
            if (window) window->Build(true);
    for (QMdiSubWindow* sub : minimized) sub->showMinimized();
    if (toActivate && mdi) {
        mdi->setActiveSubWindow(toActivate);
        if (maximize)
            frame.ShowChildMaximized(toActivate);
        else toActivate->showNormal();
    }
}

} // namespace frame
