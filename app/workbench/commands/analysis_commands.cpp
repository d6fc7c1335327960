// A second run of the same analysis edits the program that made the first result, so the session keeps
// one program per result and its undo step says "Edit"; in the static result mode every run is a new one.
#include "app/workbench/commands/analysis_commands.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "analysis/clustering/data_ana_program_maker.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/main_frame.h"
#include "foundation/debug_stream.h"
#include "foundation/message_box.h"
#include "foundation/string_stream.h"
#include "platform/qt/dialogs.h"
#include "session/action_manager.h"
#include "session/calculation.h"
#include "session/calculation_interface.h"
#include "session/histogram.h"
#include "session/result_part.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset_layer.h"

using session::ActionList;
using session::CalculationInterface;
using session::DoCalcAction;
using session::EditScriptAction;
using session::Histogram;
using session::ImplicitAction;
using session::KResultPart;
using session::NewScriptAction;
using session::Session;
using session::SubsetLayer;

namespace frame {

const char* const kMissingValuesQuestion =
    "The *data you want to analyse contain missing values.\nBy default they will substituted by zero. \nFor "
    "more sofistacted methods choose Layer>Impute Missing Values.\nDo you want to proceed with the analysis?";

namespace {

// As last calculated: a pairing whose histogram was never made counts none.
bool HasMissingValues(const KResultPart& result) {
    const SubsetLayer* pairing = result.Owner();
    const Histogram* histogram = pairing ? pairing->HistogramPart() : nullptr;
    if (!histogram) return false;
    const Histogram::Data data = histogram->Snapshot();
    return data.valueBins.size() > Histogram::kMissingBin && data.valueBins[Histogram::kMissingBin] > 0;
}

std::string SourceOf(const script::KProgram& program) {
    if (!program.IsDefined()) return {};
    stringstr text;
    program.Print(text);
    return text.Text();
}

} // namespace

bool RunAnalysis(CMainFrame& frame, DataAnaProgramMaker& maker) {
    Session& session = frame.GetSession();
    CalculationControl& calculations = frame.Calculations();
    if (calculations.IsBusy() || calculations.ProgressElementNow()) {
        // Refused before anything is recorded; the start says why.
        return calculations.StartCalculation(nullptr);
    }
    KResultPart* result = nullptr;
    try {
        result = maker.ExistingResult();
    } catch (const std::exception& e) {
        DebugStream() << "Analysis: " << e.what() << '\n';
        return false;
    }
    if (!result) return false;
    if (HasMissingValues(*result) &&
        platform::qt::ShowBox(&frame, kMissingValuesQuestion, message_box::YesNo) != message_box::IdYes)
        return false;

    const bool hadProgram = result->LastProgram() >= 0;
    std::optional<script::KProgram> found;
    if (session.ResultsMode() != 2 && hadProgram) found = session.FindProgramById(result->LastProgram());
    script::KProgram program = found ? *found : session.NewProgram();
    program.Info().Blocked = false;
    const std::string oldText = SourceOf(program);
    // A maker that cannot write its call must not leave the session's program for the result without one.
    const auto restore = [&] {
        if (!found || oldText.empty() || SourceOf(program) == oldText) return;
        try {
            program.SetStoredSource(oldText);
        } catch (const std::exception& e) {
            DebugStream() << "Analysis: " << e.what() << '\n';
        }
    };
    try {
        maker.MakeProgram(program);
    } catch (const std::exception& e) {
        restore();
        platform::qt::ShowBox(&frame, e.what(), message_box::Ok | message_box::IconWarning);
        return false;
    }
    if (!program.IsDefined()) {
        restore();
        return false;
    }

    const int lastBefore = result->LastProgram();
    ActionList actions;
    actions.push_back(std::make_shared<DoCalcAction>(session, *result, program, result->LastProgram()));
    bool added = false;
    // A new program (none before, the old one gone, or static results) becomes the result's program, or
    // the result would refuse to be calculated by it.
    if (!found) {
        if (!session.AddProgram(program)) {
            platform::qt::ShowBox(&frame, "The analysis could not be added to the session.",
                                  message_box::Ok | message_box::IconWarning);
            return false;
        }
        added = true;
        result->SetLastProgram(program.Counter());
        actions.push_back(std::make_shared<NewScriptAction>(session, std::vector<script::KProgram>{program}));
    } else {
        actions.push_back(std::make_shared<EditScriptAction>(session, program, oldText));
    }
    const std::size_t undoBefore = session.UndoStack().size();
    session.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
    // An interrupted run takes this step back: the result as it was, and the program too. The recorded
    // step may have joined pending side effects, so the step is whatever is on top now.
    std::shared_ptr<session::ActionImpl> step;
    if (session.UndoStack().size() > undoBefore) step = session.UndoStack().back();

    auto calculation = std::make_unique<CalculationInterface>(&session);
    calculation->AddCalculation(
        std::make_unique<thread::NotifyResultCalculation>(calculation.get(), program, result, &session));
    if (session.InvalidateResult(*result)) {
        script::ProgramStack stack;
        session.MakeProgramStack(stack);
        // The analysis's own program runs above; the stack holds only what reads its result.
        std::erase_if(stack, [&](const script::KProgram& p) { return p.Counter() == program.Counter(); });
        if (!stack.empty())
            calculation->AddCalculation(
                std::make_unique<thread::ProgramStackCalculation>(calculation.get(), &session, stack));
    }
    if (calculations.StartRecordedCalculation(std::move(calculation), step)) return true;
    // Not started: nothing of the command stays.
    while (session.UndoStack().size() > undoBefore)
        session.DiscardLast();
    restore();
    if (added) {
        session.RemoveProgram(program);
        result->SetLastProgram(lastBefore);
    }
    return false;
}

} // namespace frame
