// The actions on result parts: edits in place and new calculations, undone by the saved copy.
#include <ostream>

#include "script/core/error.h"
#include "session/layer.h"
#include "session/result_part.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/updateable.h"

namespace session {

namespace {

// Saved copies of result parts are swapped back in when an action is performed, and the opposite
// action is built first from the part's present state, so undo and redo can alternate. No action
// holds the part by pointer: the layer and subset variables, the type and the row flag are kept,
// and Lookup finds the part anew. RestorePart does the shared work of copying, telling the view
// and setting the program's UpToDate. The calculation actions also exchange the part's last
// program.
script::VariableRecord& LayerVariableOf(const KResultPart& part) {
    const SubsetLayer* owner = part.Owner();
    script::VariableRecord* v = owner && owner->Layer() ? owner->Layer()->GetVariable() : nullptr;
    if (!v) script::ThrowUndefinedReference();
    return *v;
}

script::VariableRecord& SubsetVariableOf(const KResultPart& part) {
    const SubsetLayer* owner = part.Owner();
    script::VariableRecord* v = owner && owner->GetSubset() ? owner->GetSubset()->GetVariable() : nullptr;
    if (!v) script::ThrowUndefinedReference();
    return *v;
}

} // namespace

KResultPart& ResultPartKeeper::Lookup() const {
    Subset* subset = Subset::OfVariable(subset_);
    // The variable may hold a value of another type by now, so the cast is made only after the
    // type check.
    const auto* layer =
        layer_ && layer_->Type() && layer_->Type()->IsSameType(script::GetType<KLayerAccess>())
            ? static_cast<const KLayerAccess*>(layer_->content.value)
            : nullptr;
    if (!subset || !layer || layer->IsEmpty()) script::ThrowUndefinedReference();
    SubsetLayer* pairing = FindSubsetLayer(*subset, layer_);
    KResultPart* part = pairing ? pairing->GetResult(typeId_, rows_) : nullptr;
    if (!part) script::ThrowUndefinedReference();
    return *part;
}

// The copy is taken here, so the action must be built before the part changes; saved_ stays null
// when the part has no valid result.
ChangeCalcAction::ChangeCalcAction(Session& session, KResultPart& part, script::KProgram program)
    : DataAction(session),
      ResultPartKeeper(LayerVariableOf(part), SubsetVariableOf(part), part.Rows(), part.TypeId()),
      saved_(part.CloneIfValid()), program_(std::move(program)), typeName_(part.TypeName()) {}

ChangeCalcAction::~ChangeCalcAction() = default;

bool ChangeCalcAction::RestorePart() {
    KResultPart& part = Lookup();
    const bool restored = part.CopyFromCompatible(saved_.get());
    // A part that had nothing before is emptied, and its view must stop drawing it too.
    if (restored || !saved_)
        if (Subset* subset = Subset::OfVariable(subset_))
            if (Updateable* view =
                    subset->GetAccess().FindAnalysisView(static_cast<std::uint32_t>(typeId_), rows_)) {
                if (typeId_ == kMainViewKind && !rows_) {
                    view->MainColumnResultChanged(&part);
                } else {
                    view->ResultChanged(&part);
                }
            }
    // A saved copy that the part refuses gives false: the view is not told, but the program still
    // becomes out of date.
    if (program_.IsDefined()) program_.Info().UpToDate = restored;
    return restored;
}

ActionPtr ChangeCalcAction::Perform() {
    // Built before RestorePart, while the part still holds the state the inverse has to bring
    // back.
    auto inverse = std::make_shared<UnChangeCalcAction>(*session_, Lookup(), program_);
    RestorePart();
    return inverse;
}

void ChangeCalcAction::Describe(std::ostream& os) const {
    os << typeName_ << "(" << subset_->name << "," << layer_->name << ")";
}

// RestorePart reads a null saved_ as a part that had nothing before, so a released action no
// longer brings a result back.
void ChangeCalcAction::Release() {
    saved_.reset();
    size = 0;
}

ActionPtr UnChangeCalcAction::Perform() {
    auto inverse = std::make_shared<ChangeCalcAction>(*session_, Lookup(), program_);
    RestorePart();
    return inverse;
}

ActionPtr DoCalcAction::Perform() {
    KResultPart& part = Lookup();
    // LastProgram is handed to the inverse before the next line replaces it.
    auto inverse = std::make_shared<UndoCalcAction>(*session_, part, program_, part.LastProgram());
    part.SetLastProgram(stamp_);
    if (session_->GetRecalcMode() != 2) session_->InvalidateResult(part);
    RestorePart();
    return inverse;
}

ActionPtr UndoCalcAction::Perform() {
    KResultPart& part = Lookup();
    auto inverse = std::make_shared<DoCalcAction>(*session_, part, program_, part.LastProgram());
    RestorePart();
    // Set after the copy, so this stamp stands whatever the copy brought along.
    part.SetLastProgram(stamp_);
    return inverse;
}

} // namespace session
