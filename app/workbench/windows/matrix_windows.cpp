#include "app/workbench/windows/matrix_windows.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <map>
#include <sstream>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/workbench/frame/accessibility_records.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset_layer.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/row_text_pane.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::Session;

namespace frame {

MatrixToolbarFrame* MakeMatrixWindow(CMainFrame& frame, const KSubsetAccess& subset,
                                     script::VariableRecord* layer) {
    if (!layer || subset.IsEmpty() || !subset.GetVariable()) return nullptr;
    // The window reads the variable as a layer: a stored window layout may hand any variable here.
    if (!layer->content.type || !layer->content.type->IsSameType(script::GetType<KLayerAccess>()))
        return nullptr;
    // Every data-matrix window paints from the frame's one set of graphic parameters.
    auto* window = new views::KDendrFrame(frame.GetSession(), layer, subset, &frame.Graphics());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->SetHost(&MatrixWindowHost(frame));
    // The selection and group commands of the field panes' menus are the frame's.
    QPointer<CMainFrame> owner(&frame);
    const auto send = [owner](int id) {
        if (owner) owner->RunCommand(id);
    };
    window->RowTextPane()->sendCommand = send;
    window->ColTextPane()->sendCommand = send;
    return new MatrixToolbarFrame(window);
}

DeferredMatrixWindow::DeferredMatrixWindow(CMainFrame& frame, const KSubsetAccess& subset,
                                           script::VariableRecord* layer, std::string storedState,
                                           bool behindMaximized)
    : QObject(&frame), frame_(frame), subset_(subset), layer_(layer), stored_(std::move(storedState)),
      behindMaximized_(behindMaximized) {
    ++count_;
    if (behindMaximized_) ++behindMaximizedCount_;
    // Its tab goes with it.
    connect(this, &QObject::destroyed, &frame, &CMainFrame::PostFrameTitleUpdate);
    // It is the subset's window until it is built: nothing opens a second one meanwhile.
    if (!subset_.IsEmpty() && !subset_.FindAnalysisView(Dendrogram::kTypeId, true))
        subset_.AddAnalysisView(Dendrogram::kTypeId, true, this);
}

DeferredMatrixWindow::~DeferredMatrixWindow() {
    --count_;
    if (behindMaximized_) --behindMaximizedCount_;
    Unregister();
}

void DeferredMatrixWindow::Unregister() {
    if (!subset_.IsEmpty() && subset_.FindAnalysisView(Dendrogram::kTypeId, true) == this)
        subset_.RemoveAnalysisView(Dendrogram::kTypeId, true);
}

QString DeferredMatrixWindow::TabTitle() const {
    return views::MatrixWindowTitle(frame_.GetSession(), subset_, layer_);
}

QIcon DeferredMatrixWindow::TabIcon() const {
    // A data-matrix window brings no icon of its own: its MDI child shows the program's, else the frame's.
    const QIcon program = QApplication::windowIcon();
    return program.isNull() ? frame_.windowIcon() : program;
}

void DeferredMatrixWindow::SetLayer(script::VariableRecord* layer) {
    if (layer) layer_ = layer;
}

void DeferredMatrixWindow::Follow(script::VariableRecord* layer) {
    if (layer && !views::ShownLayerOf(frame_.GetSession(), layer_)) layer_ = layer;
}

views::KDendrFrame* DeferredMatrixWindow::Build(bool behind) {
    if (built_ || !valid_) return built_;
    Session& session = frame_.GetSession();
    script::VariableRecord* layer =
        views::ShownLayerOf(session, layer_) ? layer_ : LayerForNewWindow(session);
    // The frame follows the new child once it stands in this window's tab.
    const CMainFrame::ChildUpdateHold hold(frame_);
    Unregister();
    // As a window opened now, it takes the pane sizes the open ones have.
    StorePaneSizes(frame_);
    WindowAccessibilityRecords records;
    MatrixToolbarFrame* window = MakeMatrixWindow(frame_, subset_, layer);
    if (!window) {
        // Without a layer there is nothing to show: the window goes as the built one would.
        Close();
        return nullptr;
    }
    built_ = &window->Matrix();
    QMdiSubWindow* sub = window->Open(frame_);
    if (behind) frame_.KeepFront();
    if (frame_.Tabs()) frame_.Tabs()->Replace(this, sub);
    built_->show();
    records.SetWindow(sub);
    // What the session file held for it, as a window made at the load would have read it.
    if (!stored_.empty() && ReadStoredWindowState(*window, stored_))
        PlaceChild(*sub, GeometryOfEdges(window->NormalRect()));
    deleteLater();
    return built_;
}

std::optional<bool> ReadStoredWindowState(KToolBarFrameMessClass& window, const std::string& storedState,
                                          std::string* error) {
    std::istringstream text("<Frame>\n" + storedState + "</Frame>\n");
    XmlReader reader(text);
    XmlReadNode node(reader, "Frame");
    bool focus = false;
    try {
        focus = window.ReadState(reader);
    } catch (const std::exception& e) {
        reader.Error(e.what());
    }
    if (!reader.Ok()) {
        if (error) *error = reader.ErrorText();
        return std::nullopt;
    }
    return focus;
}

void DeferredMatrixWindow::VariableRenamed(const script::VariableRecord& variable,
                                           const std::string& oldName) {
    if (stored_.empty()) return;
    // The stored elements are the writer's: the name stands there in its stored form.
    std::string from = " Layer=\"", to = from;
    AppendXmlEncoded(from, oldName, true);
    AppendXmlEncoded(to, variable.name, true);
    from += '"';
    to += '"';
    ReplaceAll(stored_, from, to);
}

struct FreshWindowChoices::Kept {
    std::map<const script::VariableRecord*, views::KDendrFrame::KeptChoices> ofLayer;
};

FreshWindowChoices::FreshWindowChoices() : kept_(std::make_unique<Kept>()) {}
FreshWindowChoices::~FreshWindowChoices() = default;

namespace {

// Whether the subset has a tree of the layer on either axis, which a new window on it would show.
bool HasTreeOf(const KSubsetAccess& subset, const script::VariableRecord* layer) {
    const session::SubsetLayer* pairing =
        subset.IsEmpty() ? nullptr : FindSubsetLayer(subset.GetSubset(), layer);
    return pairing && (pairing->FindResult(Dendrogram::kTypeId, true) ||
                       pairing->FindResult(Dendrogram::kTypeId, false));
}

} // namespace

void DeferredMatrixWindow::WriteState(XmlWriter& writer, FreshWindowChoices& fresh) const {
    if (!stored_.empty()) {
        // As the file held it: the content of an element the writer made, which reads back as it was.
        writer.EndStartTag();
        writer.Stream().write(stored_.data(), static_cast<std::streamsize>(stored_.size()));
        return;
    }
    const QSize size = frame_.NewChildSize();
    WriteWindowPlacement(writer, nullptr, QRect(QPoint(0, 0), QPoint(size.width(), size.height())),
                         frame_.MdiClient());
    // A new window's view of the subset, made for the moment and never shown: it finds this one registered
    // as the subset's window and leaves that alone.
    const auto made = [this] {
        return views::KDendrFrame(frame_.GetSession(), layer_, subset_, &frame_.Graphics()).Choices();
    };
    if (HasTreeOf(subset_, layer_)) {
        views::KDendrFrame::WriteChoices(writer, made(), false);
        return;
    }
    auto& kept = fresh.kept_->ofLayer;
    auto known = kept.find(layer_);
    if (known == kept.end()) known = kept.emplace(layer_, made()).first;
    views::KDendrFrame::WriteChoices(writer, known->second, false);
}

session::CurveItem* DeferredMatrixWindow::AddProfile(const session::CurveItem& profile, bool rows) {
    views::KDendrFrame* window = Build();
    return window ? window->AddProfile(profile, rows) : nullptr;
}

void DeferredMatrixWindow::RemoveProfile(const session::CurveItem& profile, bool rows) {
    if (views::KDendrFrame* window = Build()) window->RemoveProfile(profile, rows);
}

void DeferredMatrixWindow::Activate() {
    // The frame brings the built window to the front when its hold ends.
    Build();
}

void DeferredMatrixWindow::Close() {
    valid_ = false;
    Unregister();
    // Its subset may go before it does (a session replaced): nothing asks it for a title meanwhile.
    if (frame_.Tabs()) frame_.Tabs()->Remove(this);
    deleteLater();
}

bool DeferredMatrixWindow::IsValid() const {
    // As the built window: a subset without rows or columns has nothing to show.
    if (!valid_ || subset_.IsEmpty()) return false;
    const session::Subset& subset = subset_.GetSubsetUnchecked();
    return subset.Rows().Size() != 0 && subset.Columns().Size() != 0;
}

DeferredMatrixWindow* OpenDeferredMatrixWindow(CMainFrame& frame, const KSubsetAccess& subset,
                                               script::VariableRecord* layer, std::string storedState,
                                               bool behindMaximized) {
    if (!layer || subset.IsEmpty() || !subset.GetVariable()) return nullptr;
    auto* window = new DeferredMatrixWindow(frame, subset, layer, std::move(storedState), behindMaximized);
    if (frame.Tabs()) frame.Tabs()->Append(window);
    frame.PostFrameTitleUpdate();
    return window;
}

void BuildMatrixWindowOf(const KSubsetAccess& subset) {
    if (subset.IsEmpty()) return;
    if (auto* deferred =
            dynamic_cast<DeferredMatrixWindow*>(subset.FindAnalysisView(Dendrogram::kTypeId, true)))
        deferred->Build();
}

void ForEachDeferredWindow(CMainFrame& frame, const std::function<void(DeferredMatrixWindow&)>& operation) {
    if (DeferredMatrixWindow::Count() == 0) return;
    const std::vector<KSubsetAccess> subsets = frame.GetSession().Subsets();
    for (const KSubsetAccess& s : subsets) {
        if (s.IsEmpty()) continue;
        if (auto* window = dynamic_cast<DeferredMatrixWindow*>(s.FindAnalysisView(Dendrogram::kTypeId, true)))
            operation(*window);
    }
}

void BuildDeferredWindows(CMainFrame& frame) {
    if (DeferredMatrixWindow::CountBehindMaximized() == 0) return;
    std::vector<QPointer<DeferredMatrixWindow>> unbuilt;
    ForEachDeferredWindow(frame, [&unbuilt](DeferredMatrixWindow& window) {
        if (window.BehindMaximized()) unbuilt.emplace_back(&window);
    });
    if (unbuilt.empty()) return;
    const CMainFrame::ChildUpdateHold hold(frame);
    // A window built posts its widgets' polish, layout and paint requests. Thousands waiting at once make
    // each one posted search them all, and leave Qt's queue at that size for good: they are delivered
    // every few windows, and what they relabel is given back to the accessibility layer as a window's own.
    constexpr int kBuildsBetweenDeliveries = 32;
    int built = 0;
    for (const QPointer<DeferredMatrixWindow>& window : unbuilt) {
        if (window) window->Build(true);
        if (++built % kBuildsBetweenDeliveries == 0) {
            const WindowAccessibilityRecords delivered(frame.MdiClient());
            QCoreApplication::sendPostedEvents();
        }
    }
}

} // namespace frame
