/*
 * Runs the statistics wizard and turns the expression it produces into a profile of a plot or of a
 * map. Both functions compile the expression into a new program of the session, hand it to the
 * frame's detached run and leave the rest to a callback. The window may be closed before that
 * callback comes, so it holds a guarded pointer and does nothing when the window is gone or the
 * run failed. A plot gains a further profile, while a map has its profile replaced.
 */
#include "app/workbench/commands/stat_wizard_runs.h"

#include <QPointer>
#include <memory>

#include "analysis/multivariate/ui/som_frame.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/main_frame.h"
#include "foundation/debug_stream.h"
#include "foundation/text_streams.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/default_colours.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "views/plots/plot_frame.h"

namespace frame {

bool RunPlotStatisticsWizard(CMainFrame& frame, views::PlotFrame& plot) {
    session::Session& session = frame.GetSession();
    // The layer shown in the graphics goes before the session's current one; with neither, the
    // wizard gets an empty layer name.
    const script::VariableRecord* layer = frame.Graphics().LayerRecord();
    if (!layer) layer = session.CurrentLayerVariable();
    const std::string subset = plot.Subset().IsEmpty() ? std::string() : plot.Subset().GetName();
    StatWizardSheet wizard(session, layer ? layer->name : std::string(), subset, &plot, plot.IsRows() ? 1 : 0,
                           false, false);
    if (wizard.exec() != QDialog::Accepted) return false;
    DebugStream() << wizard.Expression() << std::endl;
    script::KProgram program = session.NewProgram();
    try {
        program.SetSource(wizard.Expression());
    } catch (const std::exception& e) {
        // The lock stays in scope until the return, so it covers the whole write to the shared
        // stream.
        auto lock = SyntaxStreamLock();
        SyntaxStream() << e.what() << std::endl;
        return false;
    }
    QPointer<views::PlotFrame> target(&plot);
    // The callback captures the program by value, because the local one is gone once this function
    // returns. The session is captured by reference and has to outlive the run.
    return frame.Calculations().RunDetachedProgram(program, [target, program, &session](bool ran) {
        if (!ran || !target) return;
        session::ActionList actions;
        const ColorRef colour = target->NextProfileColour();
        target->AddProfile(session::CurveItem(program, static_cast<std::int32_t>(colour.Value()), false),
                           actions);
        // AddProfile fills the list with what it did; an empty list is not recorded, so undo gets
        // no step without content.
        if (!actions.empty())
            session.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
    });
}

bool RunSomStatisticsWizard(CMainFrame& frame, SOMFrame& som) {
    // The session is taken from the map window, where the plot command takes the frame's.
    session::Session& session = som.GetSession();
    // A map of genes takes a statistic of each array as its profile, and the other way round.
    StatWizardSheet wizard(session, som.LayerName(), som.SubsetName(), &frame, som.Rows() ? 1 : 0, false, false);
    if (wizard.exec() != QDialog::Accepted) return false;
    DebugStream() << wizard.Expression() << std::endl;
    script::KProgram program = session.NewProgram();
    try {
        program.SetSource(wizard.Expression());
    } catch (const std::exception& e) {
        auto lock = SyntaxStreamLock();
        SyntaxStream() << e.what() << std::endl;
        return false;
    }
    QPointer<SOMFrame> target(&som);
    return frame.Calculations().RunDetachedProgram(program, [target, program](bool ran) {
        if (!ran || !target) return;
        // The colour index is fixed, as the new profile takes the place of the old one and need
        // not differ from it.
        target->ReplaceProfile(
            session::CurveItem(program, static_cast<std::int32_t>(session::GetDefaultColourDark(1).Value()), false));
    });
}

} // namespace frame
