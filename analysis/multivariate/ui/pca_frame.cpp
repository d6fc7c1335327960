// The frame keeps one projection per profile, made again whenever the result or the profiles change, so
// that the three sub-windows draw profiles without projecting them on every paint.
#include "analysis/multivariate/ui/pca_frame.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/ui/pca_3d_wnd.h"
#include "analysis/multivariate/ui/pca_entry_wnd.h"
#include "foundation/debug_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/qt/gdi.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/default_colours.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/subset_layer.h"
#include "session/table_info.h"

using session::CurveItem;

namespace {

// The view between and behind the two entry windows: it paints the gap and gives keys to the frame.
class PCAView : public QWidget {
public:
    explicit PCAView(PCAFrame& frame) : QWidget(&frame), frame_(frame) {
        setObjectName("PCAView");
        // Qt does not clear the background first, so pixels that paintEvent leaves alone keep
        // their earlier content.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int w = width(), h = height();
        const auto colour = [](int index) {
            const ColorRef c = platform::qt::GetSysColor(index);
            return QColor(c.Red(), c.Green(), c.Blue());
        };
        // The strip is five pixels wide around w / 2. For a width of 400, column 198 is light, 199
        // to 201 have the face colour and 202 is dark. Starting at -1 with h + 2 carries the strip
        // past both ends.
        painter.fillRect(QRect(w / 2 - 2, -1, 1, h + 2), colour(platform::qt::gdi::COLOR_3DLIGHT));
        painter.fillRect(QRect(w / 2 - 1, -1, 3, h + 2), colour(platform::qt::gdi::COLOR_BTNFACE));
        painter.fillRect(QRect(w / 2 + 2, -1, 1, h + 2), colour(platform::qt::gdi::COLOR_3DDKSHADOW));
    }
    // sendEvent runs the frame's handler at once and leaves the event with its caller; postEvent
    // would take ownership of an event that Qt still holds.
    void keyPressEvent(QKeyEvent* event) override { QCoreApplication::sendEvent(&frame_, event); }

private:
    PCAFrame& frame_;
};

} // namespace

// Only looks the result up. Projections and ranges are made later, by Refresh or by the first Hold
// that finds another generation. The base takes the subset by move, so the body must read subset_
// and not the parameter.
PCAFrame::PCAFrame(bool rows, session::KSubsetAccess subset, script::VariableRecord* layer,
                   session::Session& session, session::MatrixRepr& graphics, QWidget* parent)
    : MultivariateFrame("PCA ", kViewKind, rows, std::move(subset), session, graphics, parent) {
    setObjectName("PCAFrame");
    setFocusPolicy(Qt::StrongFocus);
    view_ = new PCAView(*this);
    // The entry windows are children of view_, so hiding it hides both and Qt deletes them with
    // it. They get opposite flags: one shows entries, the other characters.
    first_ = new PcaEntryWnd(*this, graphics.vertical, view_);
    second_ = new PcaEntryWnd(*this, !graphics.vertical, view_);
    threeD_ = new Pca3DWnd(*this);
    if (HoldsLayer(layer)) {
        layer_ = layer;
        layerName_ = layer->name;
        if (session::SubsetLayer* pairing =
                subset_.IsEmpty() ? nullptr : session::FindSubsetLayer(subset_.GetSubset(), layer))
            result_ = Pca::Find(*pairing, rows_);
        x_ = 0;
        // A missing component is -1. K = 1 gives 0, -1, -1; K = 2 gives 0, 1, -1; from K = 3 on it
        // is 0, 1, 2. Without a result K counts as 0.
        const std::uint32_t k = result_ ? result_->K : 0;
        y_ = k >= 2 ? 1 : -1;
        z_ = k >= 3 ? 2 : -1;
    }
    UpdateTitle();
    setMinimumSize(120, 100);
}

PCAFrame::~PCAFrame() = default;

bool PCAFrame::HasValidResult() const {
    return result_ && result_->IsValid();
}

// A layer without a pairing to the subset is still kept and named, only result_ becomes null. y_
// and z_ are fitted to the new result when Refresh reaches LayOutForResult.
void PCAFrame::ShowLayer(script::VariableRecord* layer) {
    if (!HoldsLayer(layer)) {
        layer_ = nullptr;
        layerName_.clear();
        result_ = nullptr;
    } else {
        layer_ = layer;
        layerName_ = layer->name;
        session::SubsetLayer* pairing =
            subset_.IsEmpty() ? nullptr : session::FindSubsetLayer(subset_.GetSubset(), layer);
        result_ = pairing ? Pca::Find(*pairing, rows_) : nullptr;
        if (host_) host_->FillLayerBox();
    }
    UpdateTitle();
    Refresh();
    if (host_ && layer_) host_->MakeCurrent(layer_, subset_.IsEmpty() ? nullptr : subset_.GetVariable());
}

// Stores the indices without a range check or a redraw, so the caller has to refresh. The next
// layout may replace a -1: with K = 3, the choice 0, -1, -1 becomes 0, 1, 2 in AdjustComponents.
void PCAFrame::SetComponents(int x, int y, int z) {
    x_ = x;
    y_ = y;
    z_ = z;
}

// Needs a non-null result_. When K drops from 3 to 2, z_ goes from 2 to -1; when K returns to 3,
// z_ becomes 2 again. x_ is not touched.
void PCAFrame::AdjustComponents() {
    const int k = static_cast<int>(result_->K);
    if (y_ >= k)
        y_ = -1;
    else if (y_ < 0 && k >= 2)
        y_ = 1;
    if (z_ >= k)
        z_ = -1;
    else if (z_ < 0 && k >= 3)
        z_ = 2;
}

// Each projection points at an item of profiles_, so its entry must go before that item is erased,
// as RemoveProfile does.
void PCAFrame::ProjectProfiles() {
    projections_.clear();
    if (!HasValidResult()) return;
    for (CurveItem& profile : profiles_.Items()) {
        Projection p;
        p.profile = &profile;
        // The K elements are set to the absent pair before the attempt, so a profile whose
        // GetValue throws still has one element per component.
        p.values.assign(result_->K, KElement(0.0f, -1.0f));
        try {
            result_->ProjectProfile(profile.GetValue(), p.values);
        } catch (const std::exception& e) {
            // A profile without a value stays absent on every component.
            DebugStream() << "PCA profile: " << e.what() << '\n';
        }
        // Marked even after a failure; otherwise RefreshIfProfilesChanged would find the profile
        // stale on each call and project it again.
        profile.MarkUpToDate();
        // Added after a failure too, because RefreshIfProfilesChanged compares the number of
        // projections with the number of profiles.
        projections_.push_back(std::move(p));
    }
    projectionsValid_ = true;
}

void PCAFrame::ResetRanges() {
    first_->ResetRange();
    second_->ResetRange();
}

// Does nothing while busy_ is set, so that a batch of changes ends in one refresh by whoever set
// it. The lock covers the validity test and the layout, so no calculation can replace the result
// between them. The mutex is recursive, so code called from here may take the lock again through
// Hold.
void PCAFrame::Refresh() {
    if (busy_) return;
    const auto lock = result_ ? result_->ReadLock() : std::unique_lock<std::recursive_mutex>();
    if (!HasValidResult()) return;
    LayOutForResult();
    if (host_ && host_->IsActiveWindow()) host_->SwitchViewMenu(in3D_);
    RedrawAll();
}

void PCAFrame::LayOutForResult() {
    // Recorded before anything else, even for an invalid result. A nested Hold then sees an equal
    // generation and does not start the layout again.
    generation_ = result_->Generation();
    if (!result_->IsValid()) return;
    AdjustComponents();
    // Must come before ProjectProfiles, which marks the profiles up to date again. In the other
    // order they would stay stale and cause another refresh.
    for (CurveItem& profile : profiles_.Items()) profile.Invalidate();
    ProjectProfiles();
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(this);
    // Only the mode on show is prepared; ToggleView3D refreshes after a switch, which makes the
    // other one.
    if (in3D_)
        threeD_->Rebuild();
    else
        ResetRanges();
}

// The generation is compared under the lock, since a calculation could otherwise publish between
// the test and the read. The caller must keep the returned lock in a variable for as long as it
// reads the result; a discarded one unlocks at once.
std::unique_lock<std::recursive_mutex> PCAFrame::Hold() {
    if (!result_) return {};
    auto lock = result_->ReadLock();
    if (result_->Generation() != generation_) LayOutForResult();
    return lock;
}

void PCAFrame::RedrawAll() {
    update();
    view_->update();
    first_->update();
    second_->update();
    threeD_->Draw();
}

void PCAFrame::RefreshIfProfilesChanged() {
    bool stale = !projectionsValid_ || projections_.size() != profiles_.Size();
    for (const CurveItem& profile : profiles_.Items()) stale = stale || !profile.IsUpToDate();
    // A statement of its own, so that undefined profiles are removed even when stale is already
    // true.
    if (profiles_.RemoveUndefined()) stale = true;
    if (stale) Refresh();
}

void PCAFrame::LayOut() {
    const int w = width(), h = height();
    view_->setGeometry(0, 0, w, h);
    if (in3D_) {
        threeD_->setGeometry(0, 0, w, h);
        return;
    }
    // For 400 x 300 the first window covers columns 0 to 196 and the second 202 to 398, both 298
    // high. The lower bound of 1 keeps the sizes positive in a very small frame.
    first_->setGeometry(0, 0, std::max(1, w / 2 - 3), std::max(1, h - 2));
    second_->setGeometry(w / 2 + 2, 0, std::max(1, w / 2 - 3), std::max(1, h - 2));
}

void PCAFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void PCAFrame::ToggleView3D() {
    // With in3D_ set but no window created yet, control falls through to the creating branch
    // below.
    if (in3D_ && threeD_->IsCreated()) {
        threeD_->hide();
        in3D_ = false;
        view_->show();
        first_->show();
        second_->show();
        // LayOut and Refresh both branch on in3D_, so the flag has to change before they run.
        LayOut();
        Refresh();
        if (host_) host_->SwitchViewMenu(false);
        return;
    }
    threeD_->CreateWnd();
    first_->hide();
    second_->hide();
    view_->hide();
    in3D_ = true;
    LayOut();
    threeD_->show();
    threeD_->raise();
    Refresh();
    // Called here as well because Refresh switches the menu only with a valid result and an active
    // host window.
    if (host_) host_->SwitchViewMenu(true);
}

const session::KTableInfo* PCAFrame::AxisTable(bool flag) const {
    return session_.GetTableInfoConst(flag == rows_);
}

// Here the flag names the session's axis, while in ToggleEntries and OpenEntry it is relative to
// the frame's direction. With rows_ false, ToggleEntries(false) reaches the host as true, the
// rows.
void PCAFrame::ToggleEntry(bool rows, std::uint32_t entry) {
    if (host_) host_->ToggleEntry(rows, entry);
    (rows == rows_ ? first_ : second_)->update();
    if (in3D_) threeD_->Rebuild();
}

void PCAFrame::ToggleEntries(bool flag, const std::vector<std::uint32_t>& entries) {
    if (host_ && !entries.empty()) host_->ToggleEntries(flag == rows_, entries);
    (flag ? first_ : second_)->update();
    if (in3D_) threeD_->Rebuild();
}

void PCAFrame::OpenEntry(bool flag, std::uint32_t entry) {
    if (host_) host_->OpenEntry(flag == rows_, entry);
}

bool PCAFrame::FirstWindowShowsRows() const {
    return rows_ ? graphics_.vertical : !graphics_.horizontal;
}

std::int32_t PCAFrame::NextProfileColour() const {
    // The search starts at the list's size. With colours 0 to 3 in use and profile 1 deleted, the
    // size is 3; colour 3 is still taken, so 4 is tried next.
    unsigned n = static_cast<unsigned>(profiles_.Size());
    if (n > 49) return static_cast<std::int32_t>(session::GetDefaultColourDark(session::NextDefaultColourIndex()).Value());
    const auto used = [this](ColorRef colour) {
        return std::any_of(profiles_.Items().begin(), profiles_.Items().end(), [&](const CurveItem& c) {
            return ColorRef::FromValue(static_cast<std::uint32_t>(c.Colour())) == colour;
        });
    };
    // The cycle has a fixed length, so the search ends even when every colour is taken.
    for (unsigned tries = 0; tries < session::kDefaultColourCount && used(session::GetDefaultColourDark(n)); ++tries)
        ++n;
    return static_cast<std::int32_t>(session::GetDefaultColourDark(n).Value());
}

void PCAFrame::keyPressEvent(QKeyEvent* event) {
    // The 3-D window sees the key first, and one it handles never reaches the F3 and F4 cases
    // below.
    if (in3D_ && threeD_->HandleKey(event->key())) return;
    switch (event->key()) {
    case Qt::Key_F4:
        if (host_) host_->ClearSelections();
        first_->update();
        second_->update();
        return;
    case Qt::Key_F3:
        ToggleView3D();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PCAFrame::closeEvent(QCloseEvent* event) {
    Destroy();
    QWidget::closeEvent(event);
}

// The guard lets closeEvent and other callers both come here; only the first call has an effect.
void PCAFrame::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // The window's profiles take their programs with them; these steps are not kept.
    std::vector<CurveItem*> own;
    for (CurveItem& c : profiles_.Items())
        if (!c.IsStored()) own.push_back(&c);
    session::ActionList discarded;
    if (!own.empty()) session_.DeleteCurvePrograms(own, discarded);
    // The projections hold pointers to the profiles, so they go together with the programs.
    projections_.clear();
    if (host_) host_->RefreshBars(nullptr);
    if (!subset_.IsEmpty()) {
        // The slot is cleared only if it still names this frame, so another frame registered there
        // keeps its place.
        if (subset_.FindAnalysisView(kViewKind, rows_) == this) subset_.RemoveAnalysisView(kViewKind, rows_);
        subset_.RemoveView(this);
    }
}

// ---------------------------------------------------------------- Updateable

void PCAFrame::AxisNotice(int, bool) {
    first_->update();
    second_->update();
    if (in3D_) threeD_->Rebuild();
}

// Projects just the new item and leaves the other projections as they are. Null means that the
// program is undefined or the list did not take the item. If the projection throws, the item is
// kept with absent values.
CurveItem* PCAFrame::AddProfile(const CurveItem& profile, bool) {
    if (!profile.GetProgram().IsDefined()) return nullptr;
    CurveItem* item = profiles_.Add(profile);
    if (!item) return nullptr;
    if (HasValidResult()) {
        Projection p;
        p.profile = item;
        p.values.assign(result_->K, KElement(0.0f, -1.0f));
        try {
            result_->ProjectProfile(item->GetValue(), p.values);
        } catch (const std::exception&) {
        }
        projections_.push_back(std::move(p));
    }
    // ReadState sets busy_ while it adds the stored profiles, then refreshes once at its end.
    if (!busy_) {
        if (host_ && host_->IsActiveWindow()) host_->RefreshBars(this);
        if (in3D_)
            threeD_->Rebuild();
        else
            ResetRanges();
        RedrawAll();
    }
    return item;
}

void PCAFrame::RemoveProfile(const CurveItem& profile, bool) {
    for (auto it = profiles_.Items().begin(); it != profiles_.Items().end(); ++it) {
        // Matched by program and not by address, so the caller may pass a copy. Only the first
        // match is removed.
        if (!it->SameProgram(profile)) continue;
        // The selection and the projection are compared with the item's address, so both are
        // dropped before the erase. The break is needed because the erase ends the life of the
        // iterator.
        if (selectedProfile_ == &*it) selectedProfile_ = nullptr;
        std::erase_if(projections_, [&](const Projection& p) { return p.profile == &*it; });
        profiles_.Items().erase(it);
        break;
    }
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(this);
    if (in3D_)
        threeD_->Rebuild();
    else
        ResetRanges();
    RedrawAll();
}

void PCAFrame::Activate() {
    if (host_)
        host_->ActivateWindow();
    else
        setFocus();
}

void PCAFrame::ProfilesChanged() {
    profiles_.RemoveUndefined();
    Refresh();
}

void PCAFrame::ResultChanged(const session::KResultPart* part) {
    // The pointers are compared, so a change to another pairing's or direction's result is
    // ignored.
    if (part && part == result_) Refresh();
}

void PCAFrame::SelectionChanged(bool) {
    update();
    first_->update();
    second_->update();
    if (in3D_) threeD_->Rebuild();
}

void PCAFrame::GroupsChanged(bool) {
    first_->update();
    second_->update();
    if (in3D_) threeD_->Rebuild();
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(this);
}

void PCAFrame::ValuesChanged(bool) {
    first_->update();
    second_->update();
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(this);
}

void PCAFrame::EntriesChanged(bool) {
    Refresh();
}

void PCAFrame::TextsChanged(bool rows) {
    if (rows ? rowKeys_ : columnKeys_) {
        first_->update();
        second_->update();
    }
}

// Null means that the layer stays and only its content is shown anew; it does not clear the layer,
// which takes ShowLayer(nullptr).
void PCAFrame::SubsetChanged(script::VariableRecord* layer) {
    if (!layer) {
        Refresh();
        return;
    }
    ShowLayer(layer);
}

// Both flags turn over, so the windows swap contents and stay opposite. Refresh then lays out
// again, since each range belonged to the other set of items.
void PCAFrame::MatrixFlipped() {
    first_->SetShowsEntries(!first_->ShowsEntries());
    second_->SetShowsEntries(!second_->ShowsEntries());
    Refresh();
}

// ---------------------------------------------------------------- state

void PCAFrame::WriteState(XmlWriter& writer) const {
    {
        // The braces end each node object before the next element begins. Layer goes first because
        // ReadState works in file order and needs the result to check the components and project
        // the profiles.
        XmlWriteNode layer(writer, "Layer");
        layer.WriteAttribute("Name", layerName_);
    }
    if (host_) host_->WriteWindowState(writer);
    {
        XmlWriteNode options(writer, "Options");
        options.WriteAttribute("Aspect", aspect_);
        options.WriteAttribute("RowKeys", rowKeys_);
        options.WriteAttribute("ColumnKeys", columnKeys_);
        options.WriteAttribute("Errors", errors_);
        options.WriteAttribute("Curve", curves_);
        options.WriteAttribute("Dim3", in3D_);
        options.WriteAttribute("X", x_);
        options.WriteAttribute("Y", y_);
        options.WriteAttribute("Z", z_);
    }
    {
        XmlWriteNode curves(writer, "Curves");
        curves.WriteAttribute("Shown", curves_);
        for (const CurveItem& item : profiles_.Items()) item.WriteXml(writer);
    }
    threeD_->WriteState(writer);
}

bool PCAFrame::ReadState(XmlReader& reader) {
    bool focus = false;
    // Kept apart from in3D_, which tells what is on show now; the mode changes only after all
    // elements are read.
    bool dim3 = false;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        const std::string name(reader.PendingName());
        if (name == "Layer") {
            script::VariableRecord* variable = ReadLayerElement(reader);
            SubsetChanged(variable);
            // SubsetChanged(nullptr) keeps the present layer, so a stored layer that was not found
            // has to be cleared here.
            if (!variable) ShowLayer(nullptr);
        } else if (name == "Window") {
            focus = ReadWindowElement(reader);
        } else if (name == "Options") {
            XmlReadNode node(reader, "Options");
            node.ReadAttribute("Aspect", aspect_);
            node.ReadAttribute("RowKeys", rowKeys_);
            node.ReadAttribute("ColumnKeys", columnKeys_);
            node.ReadAttribute("Errors", errors_);
            node.ReadAttribute("Curve", curves_);
            node.ReadAttribute("Dim3", dim3);
            node.ReadAttribute("X", x_);
            node.ReadAttribute("Y", y_);
            node.ReadAttribute("Z", z_);
            // Components from a file are outside input: one the result does not have is none.
            const int k = result_ ? static_cast<int>(result_->K) : 0;
            // With K = 2 a stored Z of 2 becomes -1. Without a result k is 0, and the bound of 1
            // still lets index 0 through.
            for (int* c : {&x_, &y_, &z_})
                if (*c < -1 || *c >= std::max(k, 1)) *c = -1;
            // The entry windows hold their own copy of this flag, so it has to be passed on.
            first_->SetPreserveAspect(aspect_);
            second_->SetPreserveAspect(aspect_);
        } else if (name == "Curves") {
            busy_ = true;
            ReadCurvesElement(reader, curves_, [this](const CurveItem& item) { AddProfile(item, rows_); });
            busy_ = false;
        } else if (name == "ThreeDimensional") {
            threeD_->ReadState(reader);
        } else {
            reader.SkipElement();
        }
    }
    if (dim3) {
        // Cleared first so that ToggleView3D enters the 3-D mode even if the frame is already in
        // it; it also does the closing refresh.
        in3D_ = false;
        ToggleView3D();
    } else {
        Refresh();
    }
    return focus;
}
