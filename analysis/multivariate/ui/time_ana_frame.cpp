// The profiles are programs of the session while the window is open; a new layer replaces them, and the
// window takes its programs along when it closes. It is its subset's analysis view of kind 4 in its
// direction, never one of the subset's plain plot windows, so the layout stores it once, as a frame.
#include "analysis/multivariate/ui/time_ana_frame.h"

#include <QCloseEvent>

#include "foundation/progress_link.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "script/core/type.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/result_part.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset_layer.h"

using session::CurveItem;

TimeAnaFrame::TimeAnaFrame(bool rows, session::KSubsetAccess subset, script::VariableRecord* layer,
                           session::Session& session, QWidget* parent)
    // The profiles are vectors over the analysed entries: a row analysis plots over the rows.
    : views::PlotFrame(std::move(subset), session, !rows, parent), analysisRows_(rows), layer_(layer) {
    setWindowTitle(QString::fromStdString(Title()));
}

TimeAnaFrame::~TimeAnaFrame() {
    Unregister();
}

std::string TimeAnaFrame::Title() const {
    std::string title = "Time Analysis - ";
    if (!Subset().IsEmpty() && Subset().GetVariable()) title += Subset().GetName();
    if (layer_) title += ": " + layer_->name;
    return title;
}

void TimeAnaFrame::Unregister() {
    const session::KSubsetAccess& subset = Subset();
    if (subset.IsEmpty()) return;
    if (subset.FindAnalysisView(kViewKind, analysisRows_) == this) subset.RemoveAnalysisView(kViewKind, analysisRows_);
}

void TimeAnaFrame::closeEvent(QCloseEvent* event) {
    views::PlotFrame::closeEvent(event);
    if (event->isAccepted()) Unregister();
}

void TimeAnaFrame::SetLayer(script::VariableRecord* layer, session::ActionList& actions) {
    layer_ = layer;
    session::Session& session = GetSession();
    script::VariableRecord* subsetVariable = Subset().IsEmpty() ? nullptr : Subset().GetVariable();
    while (!Profiles().Items().empty()) {
        CurveItem copy = Profiles().Items().front();
        actions.push_back(std::make_shared<session::DeleteViewCurveAction>(copy, IsRows(), this, subsetVariable));
        session.DeleteCurveProgram(copy, actions);
        RemoveProfile(copy, IsRows());
    }
    if (layer_ && subsetVariable) {
        const std::string side = analysisRows_ ? "Row" : "Col";
        const struct {
            const char* what;
            ColorRef colour;
        } profiles[] = {{"TimeCorr", ColorRef(150, 0, 0)}, {"TimeShift", ColorRef(0, 0, 0)}};
        for (const auto& p : profiles) {
            script::KProgram program = session.NewProgram();
            script::ProgramBuilder builder(program);
            builder.PushFunction(side + p.what);
            builder.PushVariable(subsetVariable->name);
            builder.PushVariable(layer_->name);
            if (!builder.Finish()) continue;
            // A layer whose pairing holds no analysis yet gives no profile, and no message either: the
            // window also opens for a stored layout before anything was calculated.
            try {
                program.Run(ProgressLink());
            } catch (const std::exception&) {
                continue;
            }
            AddProfile(CurveItem(program, static_cast<std::int32_t>(p.colour.Value()), false), actions);
        }
    }
    Settings().currentProfile = Profiles().Items().empty() ? nullptr : &Profiles().Items().front();
    setWindowTitle(QString::fromStdString(Title()));
    Refresh();
}

void TimeAnaFrame::WriteState(XmlWriter& writer) const {
    views::PlotFrame::WriteState(writer);
    XmlWriteNode node(writer, "Layer");
    node.WriteAttribute("Name", layer_ ? layer_->name : std::string());
}

bool TimeAnaFrame::ReadStateElement(const std::string& part, XmlReader& reader) {
    if (part != "Layer") return false;
    XmlReadNode node(reader, "Layer");
    storedLayer_.clear();
    reader.ReadAttribute("Name", storedLayer_);
    layerRead_ = true;
    return true;
}

bool TimeAnaFrame::ReadState(XmlReader& reader) {
    layerRead_ = false;
    const bool focus = views::PlotFrame::ReadState(reader);
    script::VariableRecord* layer = nullptr;
    if (layerRead_ && !storedLayer_.empty()) {
        layer = GetSession().FindVariable(storedLayer_);
        if (layer && !layer->content.value) script::ThrowUndefinedReference();
        if (layer && !(layer->Type() && layer->Type()->IsSameType(script::GetType<session::KLayerAccess>())))
            layer = nullptr;
    }
    // The profiles read with the plot's state are made again for the layer, or dropped without one.
    session::ActionList dropped;
    SetLayer(layer, dropped);
    return focus;
}

void TimeAnaFrame::ResultChanged(const session::KResultPart* part) {
    if (!part || part->TypeId() != kViewKind || part->Rows() != analysisRows_ || Subset().IsEmpty()) return;
    script::VariableRecord* layer = nullptr;
    for (const auto& [variable, pairing] : Subset().GetSubset().Pairings())
        if (pairing.get() == part->Owner()) layer = variable;
    if (!layer) return;
    if (layer != layer_) {
        session::ActionList dropped;
        SetLayer(layer, dropped);
        return;
    }
    for (CurveItem& c : Profiles().Items())
        c.Invalidate();
    Refresh();
}

void TimeAnaFrame::VariableRenamed(const script::VariableRecord&, const std::string&) {
    setWindowTitle(QString::fromStdString(Title()));
}

void TimeAnaFrame::SubsetChanged(script::VariableRecord* layer) {
    if (!layer || layer == layer_ || Subset().IsEmpty()) return;
    for (const auto& [variable, pairing] : Subset().GetSubset().Pairings()) {
        if (variable != layer) continue;
        auto* p = dynamic_cast<session::SubsetLayer*>(pairing.get());
        if (!p || !p->HasResult(kViewKind, analysisRows_)) return;
        session::ActionList dropped;
        SetLayer(layer, dropped);
        return;
    }
}
