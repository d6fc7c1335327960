/*
 * Registers the main frame's handlers for calculation results and brings the windows that show
 * them up to date. The bootstrap, distance and dendrogram handlers get names in the payload, which
 * FromNotice resolves, while the program-result handler gets an address in the message's subject,
 * which OwnerOf searches for. Both lookups give a Target or nothing, and with nothing the handler
 * writes a debug line and stops before it touches a view. A handler looks up its Target when it
 * runs, so no pointer into the session is carried from one message to the next.
 */
#include "app/workbench/frame/result_messages.h"

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/dendrogram/dendrogram_calculations.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/debug_stream.h"
#include "script/core/view_kind_registry.h"
#include "session/calc_gui_element.h"
#include "session/layer.h"
#include "session/result_part.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/updateable.h"

using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;
using session::Session;
using session::SubsetLayer;
using session::Updateable;

namespace frame {
namespace {

// Borrowed pointers into the session, meant to last for one handler call. FromNotice returns a
// Target only with all three set.
struct Target {
    KSubsetAccess* subset = nullptr;
    script::VariableRecord* layer = nullptr;
    SubsetLayer* pairing = nullptr;
};

// The pairing a dendrogram job named, looked up by the names it carried.
std::optional<Target> FromNotice(Session& session, const platform::Message& message) {
    // The cast gives null for a missing payload as well as for one of another type, so both end
    // here.
    const auto* notice = dynamic_cast<const clustering::PairingNotice*>(message.payload.get());
    if (!notice) return std::nullopt;
    Target t;
    for (const KSubsetAccess& s : session.Subsets())
        if (s.GetName() == notice->subset) {
            // The loop sees the subsets as const, but the handlers change them. If two subsets
            // share the name, the first one wins.
            t.subset = const_cast<KSubsetAccess*>(&s);
            break;
        }
    script::VariableRecord* layer = session.FindVariable(notice->layer);
    // The name may now belong to a variable of another type, so finding it is not enough.
    if (!t.subset || !layer || layer->Type() != script::GetType<KLayerAccess>()) return std::nullopt;
    t.layer = layer;
    t.pairing = dynamic_cast<SubsetLayer*>(t.subset->GetSubset().FindPairing(layer));
    if (!t.pairing) return std::nullopt;
    return t;
}

// The pairing that holds the part; the pointer is only compared, never followed, until it is found.
std::optional<Target> OwnerOf(Session& session, const void* part) {
    // Without this check a null subject would match a pairing entry that holds no part.
    if (!part) return std::nullopt;
    for (const KSubsetAccess& s : session.Subsets())
        for (const auto& [variable, p] : s.GetSubset().Pairings()) {
            auto* pairing = dynamic_cast<SubsetLayer*>(p.get());
            if (!pairing) continue;
            for (const auto& [key, held] : pairing->Parts())
                if (held.get() == part) return Target{const_cast<KSubsetAccess*>(&s), variable, pairing};
        }
    return std::nullopt;
}

// The subset and the layer of the result become the frame's current ones.
void MakeCurrent(Session& session, const Target& t) {
    // Each setter is called only on a real change, so a result for the current pairing does not
    // select it again.
    if (session.CurrentSubsetVariable() != t.subset->GetVariable()) session.SetCurrentSubset(t.subset->GetVariable());
    if (session.CurrentLayerVariable() != t.layer) session.SetCurrentLayer(t.layer);
}

void Dropped(const platform::Message& message) {
    DebugStream() << "Main frame: result notice " << message.id << " for a subset or layer that is gone.\n";
}

} // namespace

void InstallResultMessageHandlers(CMainFrame& frame) {
    // The handlers copy this pointer and run after this function has returned, so the frame must
    // outlive them.
    CMainFrame* f = &frame;
    // Bootstrap and distance analyses: the data-matrix window shows their marks with the profiles.
    for (std::uint32_t id : {calc_message::kBootstrapReady, calc_message::kDistanceReady})
        frame.SetMessageHandler(id, [f](platform::Message& m) {
            Session& session = f->GetSession();
            const std::optional<Target> t = FromNotice(session, m);
            if (!t) return Dropped(m);
            MakeCurrent(session, *t);
            // An existing view is told of the change, but none is opened here if there is none.
            if (Updateable* view = t->subset->FindAnalysisView(Dendrogram::kTypeId, true)) view->ProfilesChanged();
        });
    for (std::uint32_t id : {calc_message::kRowDendrogramReady, calc_message::kColumnDendrogramReady})
        frame.SetMessageHandler(id, [f, id](platform::Message& m) {
            Session& session = f->GetSession();
            const std::optional<Target> t = FromNotice(session, m);
            if (!t) return Dropped(m);
            MakeCurrent(session, *t);
            const bool rows = id == calc_message::kRowDendrogramReady;
            t->subset->TreeChanged(t->pairing->FindResult(Dendrogram::kTypeId, rows), rows);
        });
    // A program's result: its window is refreshed, or opened when there is none; the current subset and
    // layer stay.
    frame.SetMessageHandler(calc_message::kProgramResultReady, [f](platform::Message& m) {
        Session& session = f->GetSession();
        const std::optional<Target> t = OwnerOf(session, m.subject);
        if (!t) return Dropped(m);
        // The cast waits until OwnerOf has found the address among the parts held now; before that
        // it could point to a deleted result.
        const auto* part = static_cast<const KResultPart*>(m.subject);
        const int kind = part->TypeId();
        const std::optional<ViewKindRecord> record = ViewKindRegistry::Instance().Find(kind);
        // Only a kind recorded as transposed has a separate column view. A column result gives
        // false for such a kind, but true for a kind without that mark or without a record.
        const bool rows = record && record->transposed ? part->Rows() : true;
        Updateable* view = t->subset->FindAnalysisView(static_cast<std::uint32_t>(kind), rows);
        if (!view) {
            OpenView(*f, kind, *t->subset, t->layer, rows);
            return;
        }
        // This asks the part and not `rows`, which is true even for a column result when the kind
        // is not transposed.
        if (kind == Dendrogram::kTypeId && !part->Rows()) view->MainColumnResultChanged(part);
        else view->ResultChanged(part);
        // The window moves to the result's layer and comes to the front.
        ActivateView(*f, *t->subset, kind, rows);
    });
}

} // namespace frame
