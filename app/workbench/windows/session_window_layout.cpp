// Windows are made hidden and shown at the end, so that a session with many of them opens without
// flicker: normal ones first, then the minimized ones, then the one that had the focus. Behind a maximized
// window, many data-matrix windows open unbuilt, as a command opens them, each keeping what the file held.
#include "app/workbench/windows/session_window_layout.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>
#include <cctype>
#include <deque>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/windows/matrix_windows.h"
#include "app/workbench/windows/plot_window.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/arg_string.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "resources/string_ids.h"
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

// The stored layout is read tag by tag and handed on entry by entry: each subset's start, its profiles, each
// of its windows, its end. A window or the profiles come whole, in the bytes the writer gives them, so that
// each reads on its own and a damaged one costs only itself. The writer puts every tag on a line of its
// own; a line lost, cut or garbled must not take the windows after it along: an entry whose end tag is
// missing ends where the next entry starts, or at an end tag around it, and a window whose list lost its
// start tag still goes to the subset it stands in.
class LayoutEntries {
public:
    enum class Kind { subset, profiles, frame, plot, other, stray, subsetEnd };
    struct Entry {
        Kind kind = Kind::other;
        // A subset's start tag, else the whole element, as stored.
        std::string text;
        // The element had to be mended: an end tag was missing or out of place, a tag lost its ">", or
        // text stood where none belongs. What it reads may not be all it held.
        bool mended = false;
    };

    // Inside the section just opened, or, `headless`, in a section whose start tag is lost; `first` holds
    // the tags read already and not yet taken.
    LayoutEntries(XmlReader& reader, bool headless, const std::string& first)
        : reader_(reader), headless_(headless) {
        TakeAll(first);
    }
    bool Next(Entry& entry) {
        while (ready_.empty() && !ended_)
            Scan();
        if (ready_.empty()) return false;
        entry = std::move(ready_.front());
        ready_.pop_front();
        return true;
    }
    // Leaves the section, read to its end: the reader stands behind its end tag, or, when that is lost, on
    // the end tag of the element around it that ended it.
    void Finish() {
        if (lostEnd_)
            reader_.PendTag(*lostEnd_);
        else if (!headless_)
            reader_.PendTag({});
        if (!headless_) reader_.LeaveElement();
    }

private:
    enum class Role { subset, list, part, inner };
    struct Open {
        std::string name;
        Role role;
        Kind kind = Kind::other;
    };

    void Scan() {
        const std::string& text = reader_.ReadText();
        // Text after a start tag is that element's; any other is damage and goes.
        if (textAllowed_ && !text.empty())
            AppendXmlEncoded(part_, text);
        else if (!textAllowed_ && !std::all_of(text.begin(), text.end(), IsBlank))
            Mend();
        textAllowed_ = false;
        if (!reader_.Ok() || !reader_.Stream().good()) {
            // The file ends inside the section; its reader tells so.
            CloseTo(0);
            ended_ = true;
            return;
        }
        reader_.ReadTag();
        TakeAll(reader_.TagText());
    }

    // A "<" inside a tag starts the next one: the tag before it lost its ">".
    void TakeAll(const std::string& tag) {
        for (std::size_t from = 0; !ended_;) {
            const std::size_t lt = tag.find('<', from);
            if (from > 0) Mend();
            Take(std::string_view(tag).substr(from, lt == std::string::npos ? lt : lt - from));
            if (lt == std::string::npos) break;
            from = lt + 1;
        }
    }

    void Take(std::string_view tag) {
        textAllowed_ = false;
        while (!tag.empty() && IsBlank(tag.back()))
            tag.remove_suffix(1);
        if (tag.empty()) return;
        if (tag[0] == '/') {
            End(FirstWordOf(tag.substr(1)));
            return;
        }
        const bool empty = tag.back() == '/';
        const std::string_view name = FirstWordOf(empty ? tag.substr(0, tag.size() - 1) : tag);
        if (name.empty() || tag[0] == '?' || tag[0] == '!') {
            // Nothing this program writes.
            Mend();
            return;
        }
        Start(std::string(tag), std::string(name), empty);
    }

    void Start(const std::string& tag, const std::string& name, bool empty) {
        if (name == "Subset") {
            CloseTo(0);
            ready_.push_back({Kind::subset, StoredTag(reader_, tag)});
            if (empty)
                ready_.push_back({Kind::subsetEnd, {}});
            else
                open_.push_back({name, Role::subset});
            return;
        }
        const std::optional<std::size_t> subset = Level(Role::subset, "Subset");
        if (name == "Frame" || name == "Plot") {
            const std::string list = name + "s";
            if (const std::optional<std::size_t> at = Level(Role::list, list)) {
                CloseTo(*at + 1);
            } else if (subset) {
                // The list lost its start tag.
                CloseTo(*subset + 1);
                open_.push_back({list, Role::list});
            } else {
                CloseTo(0);
                BeginPart(Kind::stray, tag, name, empty);
                return;
            }
            BeginPart(name == "Frame" ? Kind::frame : Kind::plot, tag, name, empty);
            return;
        }
        if (name == "Frames" || name == "Plots") {
            CloseTo(subset ? *subset + 1 : 0);
            if (!subset)
                BeginPart(Kind::stray, tag, name, empty);
            else if (!empty)
                open_.push_back({name, Role::list});
            return;
        }
        if (!open_.empty() && (open_.back().role == Role::part || open_.back().role == Role::inner)) {
            part_ += '<' + StoredTag(reader_, tag) + ">\n";
            if (!empty) {
                open_.push_back({name, Role::inner});
                textAllowed_ = true;
            }
            return;
        }
        // A part of a subset; in a list, or outside any subset, what is left of an entry that lost its start.
        const bool ofSubset = !open_.empty() && open_.back().role == Role::subset;
        BeginPart(!ofSubset          ? Kind::stray
                  : name == "Curves" ? Kind::profiles
                                     : Kind::other,
                  tag, name, empty);
    }

    void End(std::string_view name) {
        if (!headless_ && name == "MdiWindows") {
            CloseTo(0);
            ended_ = true;
            return;
        }
        for (std::size_t i = open_.size(); i-- > 0;)
            if (open_[i].name == name) {
                CloseTo(i, i);
                return;
            }
        if (reader_.IsOpen(name)) {
            CloseTo(0);
            ended_ = true;
            lostEnd_ = "/" + std::string(name);
            return;
        }
        // Any other end tag ends nothing that is open and is passed over.
        Mend();
    }

    void BeginPart(Kind kind, const std::string& tag, const std::string& name, bool empty) {
        part_ = '<' + StoredTag(reader_, tag) + ">\n";
        mended_ = false;
        if (empty) {
            ready_.push_back({kind, std::move(part_), false});
            part_.clear();
            return;
        }
        open_.push_back({name, Role::part, kind});
        textAllowed_ = true;
    }

    // The element being taken had to be mended.
    void Mend() {
        if (!open_.empty() && (open_.back().role == Role::part || open_.back().role == Role::inner))
            mended_ = true;
    }

    // Closes the open elements until `depth` are left, each with its end tag; only the one at `ended` had
    // its own, the others lost theirs.
    void CloseTo(std::size_t depth, std::size_t ended = std::string::npos) {
        while (open_.size() > depth) {
            Open open = std::move(open_.back());
            open_.pop_back();
            if (open.role == Role::inner || open.role == Role::part) {
                part_ += "</" + open.name + ">\n";
                if (open_.size() != ended) mended_ = true;
            }
            if (open.role == Role::part) {
                ready_.push_back({open.kind, std::move(part_), mended_});
                part_.clear();
                mended_ = false;
            } else if (open.role == Role::subset) {
                ready_.push_back({Kind::subsetEnd, {}});
            }
        }
    }

    std::optional<std::size_t> Level(Role role, std::string_view name) const {
        for (std::size_t i = open_.size(); i-- > 0;)
            if (open_[i].role == role && open_[i].name == name) return i;
        return std::nullopt;
    }

    static bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    static std::string_view FirstWordOf(std::string_view text) {
        std::size_t end = 0;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        return text.substr(0, end);
    }

    XmlReader& reader_;
    const bool headless_;
    bool ended_ = false;
    // The end tag of an element around the section that ended it.
    std::optional<std::string> lostEnd_;
    bool textAllowed_ = false;
    bool mended_ = false;
    std::vector<Open> open_;
    std::string part_;
    std::deque<Entry> ready_;
};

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

std::string ReadWindowLayout(CMainFrame& frame, XmlReader& document) {
    std::string told;
    // A word for the person, with the reader's account of the damage where there is one.
    const auto tell = [&told](const std::string& word, const std::string& account = {}) {
        told += word + "\n" + account;
        if (!told.empty() && told.back() != '\n') told += '\n';
    };
    // The section's own start tag may be the line that was lost: its first subset then stands in its place.
    const bool headless = document.PendingName() == "Subset";
    // The tag read ahead; when it lost its ">", the tags after the section's own are in it too.
    std::string first = document.TagText();
    bool maximize = false;
    if (headless) {
        tell(LoadResString(kStrLayoutHeadUnreadable));
    } else {
        const std::size_t lt = first.find('<');
        document.PendTag(first.substr(0, lt));
        first = lt == std::string::npos ? std::string() : first.substr(lt);
        document.OpenElement("MdiWindows");
        if (document.HasAttribute("Maximized")) document.ReadAttribute("Maximized", maximize);
        if (!document.Ok()) {
            const std::string account = document.ErrorText();
            document.Recover(LoadResString(kStrLayoutHeadUnreadable));
            tell(LoadResString(kStrLayoutHeadUnreadable), account);
        } else if (document.TagText() == "/") {
            // A session without subsets has an empty layout.
            document.CloseElement();
            return told;
        }
    }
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

    const KSubsetAccess* subset = nullptr;
    std::string name;
    // A subset's windows come from its first entry; closing them for a second would pull windows from
    // under the lists below.
    std::unordered_set<const KSubsetAccess*> seen;
    const auto leftOut = [&](const std::string& account) {
        tell(ArgString(LoadResString(kStrWindowEntryLeftOut)).Arg(name).Text(), account);
    };
    // A window opened from an entry whose state did not read stands where a new one would.
    const auto placedAnew = [&](const std::string& account) {
        tell(ArgString(LoadResString(kStrWindowPlacedAnew)).Arg(name).Text(), account);
    };
    const auto readFrame = [&](const std::string& entry) {
        std::istringstream text(entry);
        XmlReader reader(text);
        XmlReadNode frameNode(reader, "Frame");
        int id = -1;
        bool row = true;
        const bool hasId = reader.ReadAttribute("Id", id);
        if (reader.HasAttribute("row") && !reader.ReadAttribute("row", row)) row = true;
        const std::string content = ElementContent(reader);
        // A subset has one window of a kind and axis; of a second entry for it, the first stands.
        if (!hasId || !reader.Ok() || subset->FindAnalysisView(static_cast<std::uint32_t>(id), row)) {
            leftOut(reader.ErrorText());
            return;
        }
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
                if (DeferredMatrixWindow* window = OpenDeferredMatrixWindow(frame, *subset, layer, content))
                    unbuilt.emplace_back(window);
                return;
            }
        }
        Updateable* view = onSubset ? (layer ? onSubset(row, *subset, layer, &session, &frame) : nullptr)
                           : kind && kind->windowFactory
                               ? kind->windowFactory(row, subset->GetVariable(), &session, &frame)
                               : nullptr;
        KToolBarFrameMessClass* window = LayoutWindowOfView(view);
        if (!window) return;
        std::string error;
        const std::optional<bool> focus = ReadStoredWindowState(*window, content, &error);
        if (!focus) placedAnew(error);
        if (subset->FindAnalysisView(static_cast<std::uint32_t>(id), row) != view)
            subset->AddAnalysisView(static_cast<std::uint32_t>(id), row, view);
        QMdiSubWindow* sub = window->SubWindow();
        if (!sub)
            sub = window->Open(frame);
        else if (focus)
            PlaceChild(*sub, GeometryOfEdges(window->NormalRect()));
        if (window->StoredMinimized()) minimized.push_back(sub);
        if (focus && *focus) toActivate = sub;
    };
    const auto readPlot = [&](const std::string& entry) {
        std::istringstream text(entry);
        XmlReader reader(text);
        bool focus = false, iconic = false;
        QMdiSubWindow* sub = ReadPlotWindow(frame, *subset, reader, focus, iconic);
        if (!sub) {
            if (!reader.Ok()) leftOut(reader.ErrorText());
            return;
        }
        // A plot's state need not hold its placement, but every one this program writes does.
        const auto* window = dynamic_cast<const KToolBarFrameMessClass*>(sub->widget());
        if (!reader.Ok() || (window && !window->HasStoredState()))
            placedAnew(reader.Ok() ? "" : reader.ErrorText());
        if (iconic) minimized.push_back(sub);
        if (focus) toActivate = sub;
    };
    const auto readProfiles = [&](const std::string& entry) {
        std::istringstream text(entry);
        XmlReader reader(text);
        {
            XmlReadNode curves(reader, "Curves");
            ReadCurves(reader, session, subset->GetCurves(true), "Row");
            ReadCurves(reader, session, subset->GetCurves(false), "Column");
        }
        if (!reader.Ok())
            tell(ArgString(LoadResString(kStrProfilesEntryLeftOut)).Arg(name).Text(), reader.ErrorText());
    };

    LayoutEntries entries(document, headless, first);
    // Entries that belong to no subset are told once for each run of them.
    bool strayTold = false;
    const auto stray = [&] {
        if (!strayTold) tell(LoadResString(kStrWindowsOfNoSubset));
        strayTold = true;
    };
    for (LayoutEntries::Entry entry; entries.Next(entry);) {
        using Kind = LayoutEntries::Kind;
        if (entry.kind != Kind::stray) strayTold = false;
        const std::size_t toldBefore = told.size();
        try {
            switch (entry.kind) {
            case Kind::subset: {
                std::istringstream text("<" + entry.text + (entry.text.ends_with('/') ? ">\n" : "/>\n"));
                XmlReader reader(text);
                name.clear();
                {
                    XmlReadNode node(reader, "Subset");
                    reader.ReadAttribute("Name", name);
                }
                const auto named = subsets.find(name);
                subset = !reader.Ok() || named == subsets.end() ? nullptr : named->second;
                if (!reader.Ok()) {
                    stray();
                } else if (!subset && session.FindVariable(name)) {
                    // A name of a variable that holds no subset.
                    tell(ArgString(LoadResString(kStrLayoutNamesNoSubset)).Arg(name).Text());
                } else if (subset && !seen.insert(subset).second) {
                    leftOut({});
                    subset = nullptr;
                }
                // A subset the session no longer has is passed over without a word.
                if (subset) subset->CloseAllViews();
                break;
            }
            case Kind::subsetEnd:
                if (subset) subset->Impl().mainViewOpened = true;
                subset = nullptr;
                break;
            case Kind::profiles:
                if (subset) readProfiles(entry.text);
                break;
            case Kind::frame:
                if (subset) readFrame(entry.text);
                break;
            case Kind::plot:
                if (subset) readPlot(entry.text);
                break;
            case Kind::stray:
                stray();
                break;
            case Kind::other:
                // What this program does not know of a subset would be lost by the next save.
                if (subset) {
                    const std::string element = entry.text.substr(1, entry.text.find_first_of(" />\n") - 1);
                    tell(ArgString(LoadResString(kStrUnknownLayoutEntry)).Arg(name).Arg(element).Text());
                }
                break;
            }
        } catch (const std::exception& e) {
            leftOut(std::string(e.what()) + "\n");
        }
        // An entry that read although it had to be mended may lack what the damage took.
        if (entry.mended && subset && told.size() == toldBefore)
            tell(ArgString(LoadResString(kStrLayoutEntryMended)).Arg(name).Text());
    }
    entries.Finish();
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
    return told;
}

} // namespace frame
