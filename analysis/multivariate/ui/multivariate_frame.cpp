// The PCA and SOM windows keep their subset by value, so that the subset's views can be told apart from a
// window that outlives its subset.
#include "analysis/multivariate/ui/multivariate_frame.h"

#include "foundation/message_box.h"
#include "foundation/xml_reader.h"
#include "script/core/error.h"
#include "script/core/type.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/layer.h"
#include "session/session.h"

// Keeps what a multivariate result window shares with its main frame: the subset held by value,
// the shown layer with a copy of its name, and the direction. Calls that need the main frame go
// through FrameHost(), which may be null, so each use checks it first. Once destroyed_ is set,
// IsValid turns false and the destructor leaves the subset's views alone. HasContent moves the
// window to another layer through SubsetChanged, and the Read helpers restore stored state.
MultivariateFrame::MultivariateFrame(std::string kindName, int viewKind, bool rows, session::KSubsetAccess subset,
                                     session::Session& session, session::MatrixRepr& graphics, QWidget* parent)
    : QWidget(parent), session_(session), graphics_(graphics), subset_(std::move(subset)), rows_(rows),
      kindName_(std::move(kindName)), viewKind_(viewKind) {}

MultivariateFrame::~MultivariateFrame() {
    if (destroyed_ || subset_.IsEmpty()) return;
    // A window deleted with its MDI child (the frame going, a session put away) leaves no registration
    // that would be read after it.
    if (subset_.FindAnalysisView(static_cast<std::uint32_t>(viewKind_), rows_) == this)
        subset_.RemoveAnalysisView(static_cast<std::uint32_t>(viewKind_), rows_);
    subset_.RemoveView(this);
}

std::string MultivariateFrame::SubsetName() const {
    return subset_.IsEmpty() ? std::string() : subset_.GetName();
}

std::string MultivariateFrame::Title() const {
    std::string title = kindName_ + SubsetName();
    // With kind "PCA ", subset "A" and layer "L", the columns' title reads "PCA A: L(Transposed)".
    if (layer_) title += ": " + layerName_;
    if (!rows_) title += "(Transposed)";
    return title;
}

void MultivariateFrame::UpdateTitle() {
    setWindowTitle(QString::fromStdString(Title()));
}

bool MultivariateFrame::HoldsLayer(const script::VariableRecord* v) {
    return v && v->content.value && v->Type() && v->Type()->IsSameType(script::GetType<session::KLayerAccess>());
}

void MultivariateFrame::Close() {
    Destroy();
    if (MultivariateFrameHost* host = FrameHost())
        host->CloseWindow();
    else
        close();
}

bool MultivariateFrame::IsValid() const {
    return !destroyed_;
}

void MultivariateFrame::VariableRenamed(const script::VariableRecord& variable, const std::string&) {
    // The layer is matched by address, and the copied name must change before the title is rebuilt
    // from it. The title is rebuilt for other variables too, as the subset's name is part of it.
    if (&variable == layer_) layerName_ = variable.name;
    UpdateTitle();
    // The toolbar's layer box is the active window's.
    if (MultivariateFrameHost* host = FrameHost(); host && host->IsActiveWindow()) host->FillLayerBox();
}

bool MultivariateFrame::HasContent() {
    if (MultivariateFrameHost* host = FrameHost()) host->FillLayerBox();
    // A layer whose name starts with "__" does not count as content even with a valid result, so
    // the search below goes on.
    const bool internal = layerName_.rfind("__", 0) == 0;
    if (layer_ && !internal && HasValidResult()) return true;
    if (subset_.IsEmpty()) return false;
    auto found = session_.FindLayerWithResult(subset_.GetSubset(), viewKind_, rows_);
    if (!found) return false;
    script::VariableRecord* variable = found->data.GetVariable();
    if (!variable) return false;
    SubsetChanged(variable);
    return true;
}

void MultivariateFrame::WarnBox(const std::string& text) {
    session_.ShowMessage(ArgMessageBox(text, message_box::Ok | message_box::IconWarning));
}

script::VariableRecord* MultivariateFrame::ReadLayerElement(XmlReader& reader) {
    XmlReadNode node(reader, "Layer");
    const std::string layer = reader.ReadAttribute("Name");
    // An empty or unknown name gives null, while a variable found without a value throws.
    script::VariableRecord* variable = layer.empty() ? nullptr : session_.FindVariable(layer);
    if (variable && !variable->content.value) throw KError("Accessing undefined reference!");
    return variable;
}

bool MultivariateFrame::ReadWindowElement(XmlReader& reader) {
    MultivariateFrameHost* host = FrameHost();
    if (!host) {
        // The element is consumed even without a host, so that the reader stands at the next one.
        reader.SkipElement();
        return false;
    }
    return host->ReadWindowState(reader);
}

void MultivariateFrame::ReadCurvesElement(XmlReader& reader, bool& shown,
                                          const std::function<void(const session::CurveItem&)>& take) {
    XmlReadNode node(reader, "Curves");
    node.ReadAttribute("Shown", shown);
    for (XmlNodeIterator c(reader); c.More(); c.Next()) {
        if (reader.PendingName() != "Curve") {
            reader.SkipElement();
            continue;
        }
        session::CurveItem item;
        item.ReadXml(reader, session_.QueryView());
        // A failed read ends the loop before the half-read item can reach take.
        if (!reader.Ok()) break;
        if (item.GetProgram().IsDefined()) take(item);
    }
}
