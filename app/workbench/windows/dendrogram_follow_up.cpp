// Each operation records one step that restores what it changes, before it changes anything; a start
// that is refused takes its step back again.
#include "app/workbench/windows/dendrogram_follow_up.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/dendrogram/dendrogram_calculations.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/main_frame.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "platform/qt/dialogs.h"
#include "query/index_set_query.h"
#include "query/trivial_query.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "session/calculation.h"
#include "session/calculation_interface.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/selection_type.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/updateable.h"
#include "views/matrix/dendr_frame_commands.h"

using session::CalculationInterface;
using session::ChangeCalcAction;
using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;
using session::Session;
using session::Subset;
using session::UnRemoveVarAction;
using session::Updateable;

namespace frame {

namespace {

// The type test is what makes the static_cast valid, so it must come first. Null covers a null
// variable, one without a value and one of another type, which lets callers use this as their test
// for a usable layer before they read layer->name.
KLayerAccess* LayerOf(script::VariableRecord* v) {
    if (!v || !v->content.value || v->Type() != script::GetType<KLayerAccess>()) return nullptr;
    return static_cast<KLayerAccess*>(v->Value());
}

// A list that shows one name and cannot be changed.
QComboBox* Fixed(QWidget* parent, const char* id, const std::string& name) {
    // The box is a child of the dialog and is deleted with it. Disabling it leaves the name
    // readable while the choice stays with the caller.
    auto* box = new QComboBox(parent);
    box->setObjectName(id);
    box->addItem(QString::fromStdString(name));
    box->setEnabled(false);
    return box;
}

// The validator is parented to the edit, so it lives as long as the field, and Buttons reads the
// range back from it. It restricts typing but still lets unfinished text stand, such as an empty
// field or "0" where the minimum is 1, so the final check happens on OK.
QLineEdit* Number(QWidget* parent, const char* id, int value, int low, int high) {
    auto* edit = new QLineEdit(QString::number(value), parent);
    edit->setObjectName(id);
    edit->setValidator(new QIntValidator(low, high, edit));
    return edit;
}

// OK and Cancel; OK closes only when every number field holds an integer of its range, and otherwise says
// which range and goes back to the field.
QDialogButtonBox* Buttons(QDialog& dlg, std::vector<QLineEdit*> numbers) {
    // The box belongs to the dialog. Its accepted signal goes to the check below instead of
    // straight to QDialog::accept, so a bad number keeps the dialog open.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    box->button(QDialogButtonBox::Ok)->setObjectName("1");
    box->button(QDialogButtonBox::Cancel)->setObjectName("2");
    // The list of fields is moved into the lambda because the slot runs long after this function
    // has returned. The dialog is captured by reference, which holds because it is also the
    // connection's context and outlives its own buttons.
    QObject::connect(box, &QDialogButtonBox::accepted, &dlg, [&dlg, numbers = std::move(numbers)] {
        // Fields are checked in list order and the first bad one ends the pass, so one message
        // appears per press of OK. Empty text fails toInt. "0" in a field of 1 to 1000000 parses
        // but fails the range, and the message names 1 and 1000000.
        for (QLineEdit* edit : numbers) {
            const auto* range = qobject_cast<const QIntValidator*>(edit->validator());
            bool ok = false;
            const int value = edit->text().trimmed().toInt(&ok);
            if (ok && (!range || (value >= range->bottom() && value <= range->top()))) continue;
            platform::qt::ShowBox(&dlg,
                                  ArgString("Please enter an integer between %1 and %2.")
                                      .Arg(std::to_string(range ? range->bottom() : 0))
                                      .Arg(std::to_string(range ? range->top() : 0))
                                      .Text(),
                                  message_box::Ok | message_box::IconWarning);
            edit->setFocus();
            edit->selectAll();
            return;
        }
        dlg.accept();
    });
    QObject::connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    return box;
}

// The tree of the pairing, or null after string 274 has been shown.
Dendrogram* CalculatedTree(CMainFrame& frame, KSubsetAccess& subset, script::VariableRecord* layer,
                           bool rows) {
    // A missing layer or an empty subset gives null without a message; the box is kept for a valid
    // pairing whose tree is absent or still empty. Once LayerOf has succeeded, layer is known to
    // be non-null for the message text.
    KLayerAccess* access = LayerOf(layer);
    if (!access || subset.IsEmpty()) return nullptr;
    Dendrogram* tree = GetDendrogram(subset, *access, rows);
    if (tree && tree->HasTree()) return tree;
    platform::qt::ShowBox(&frame, views::NotCalculatedText("Dendrogram", subset.GetName(), layer->name),
                          message_box::Ok | message_box::IconWarning);
    return nullptr;
}

// Records the tree's state, then starts; a refused start leaves no step behind.
bool RecordAndStart(CMainFrame& frame, Dendrogram& tree, std::unique_ptr<CalculationInterface> calculation) {
    // The order matters: the depth of the undo stack is noted, the step is recorded while the tree
    // is still unchanged, and the calculation is then started together with that step.
    Session& session = frame.GetSession();
    const std::size_t before = session.UndoStack().size();
    auto step = std::make_shared<ChangeCalcAction>(session, tree, script::KProgram());
    session.RecordAction(step);
    // The recorded step may have joined pending side effects: the step is whatever is on top now.
    std::shared_ptr<session::ActionImpl> top = session.UndoStack().empty() ? nullptr : session.UndoStack().back();
    if (frame.Calculations().StartRecordedCalculation(std::move(calculation), top)) return true;
    // The step is discarded just when recording made the stack deeper. With 4 steps before and 5
    // after, the fifth goes; if the depth is still 4, discarding would take away a step that was
    // there before this call.
    if (session.UndoStack().size() > before) session.DiscardLast();
    return false;
}

// The name is free at the moment of the call but is not reserved, so the caller creates the
// variable right away.
std::string UniqueSubsetName(CMainFrame& frame) {
    Session& session = frame.GetSession();
    // The counter is shared with Selection to Subset; a loaded session may hold the next names already.
    std::string name;
    // The counter itself is advanced, and it keeps its value even if the subset is never made. If
    // it stands at 3 and BranchSubset_4 exists, the loop tries 4, then returns BranchSubset_5 and
    // leaves the counter at 5.
    do
        name = "BranchSubset_" + std::to_string(++frame.SubsetCounter());
    while (session.FindVariable(name));
    return name;
}

// "MakeSubset(new, parent, row query, column query)" with the queries as constants.
script::KProgram MakeSubsetProgram(Session& session, script::VariableRecord& target,
                                   script::VariableRecord& parent, const quon::Tquery& rowQuery,
                                   const quon::Tquery& columnQuery) {
    // The pushes follow the argument order of the call: target, parent, row query, column query.
    // Swapping the last two would select along the wrong direction.
    script::KProgram program = session.NewProgram();
    script::ProgramBuilder b(program);
    b.PushFunction("MakeSubset");
    b.PushVariableExpr(&target);
    b.PushVariableExpr(&parent);
    b.PushNode(script::Expression::Make<script::QueryExpression>(&rowQuery));
    b.PushNode(script::Expression::Make<script::QueryExpression>(&columnQuery));
    b.Finish();
    return program;
}

// The match is by the identity of the variable record, not by name. Null means that no subset of
// the session is held by this variable. The const_cast is needed because the list is walked as
// const while the caller changes the subset it finds.
KSubsetAccess* AccessOf(Session& session, script::VariableRecord* variable) {
    for (const KSubsetAccess& s : session.Subsets())
        if (s.GetVariable() == variable) return const_cast<KSubsetAccess*>(&s);
    return nullptr;
}

// Makes a subset of the parent from the leaves below a branch: it creates the variable, builds and
// runs a MakeSubset program, then gives the new subset the branch as its tree. Null is returned
// when the parent has no variable or the building throws.
script::VariableRecord* BranchToSubset(CMainFrame& frame, bool rows, const DendroNode& branch,
                                       KSubsetAccess& parent, script::VariableRecord* layer) {
    Session& session = frame.GetSession();
    script::VariableRecord* parentVariable = parent.GetVariable();
    if (!parentVariable) return nullptr;
    script::VariableRecord* variable = nullptr;
    script::KProgram program;
    // Both variables are declared outside the try because the handler needs to know whether a
    // variable was already created, and the program is run and recorded after it.
    try {
        variable = session.CreateVariable(script::GetType<KSubsetAccess>(), UniqueSubsetName(frame));
        session.InstallSubset(*variable);
        std::vector<std::int32_t> leaves;
        const Subset& p = parent.GetSubset();
        // A parent without entries in this direction leaves the list empty, so the branch query
        // then names no index at all.
        if (!(rows ? p.Rows() : p.Columns()).Entries().empty()) branch.GetLeaves(leaves);
        const KIndexSetQuery branchQuery(std::move(leaves));
        const KTrivialQuery all;
        // The branch limits one direction and the trivial query takes the other whole. For rows
        // the leaves go in the row place and all columns are kept; for columns it is the reverse.
        program = rows ? MakeSubsetProgram(session, *variable, *parentVariable, branchQuery, all)
                       : MakeSubsetProgram(session, *variable, *parentVariable, all, branchQuery);
        session.AddProgram(program);
    } catch (const std::exception& e) {
        // Nothing of a half-made subset stays behind.
        if (variable) session.HideVariable(variable->name);
        platform::qt::ShowBox(&frame, e.what(), message_box::Ok | message_box::IconWarning);
        return nullptr;
    }
    // Rows record the creation first, columns after the run; either way it is one step.
    if (rows) session.RecordAction(std::make_shared<UnRemoveVarAction>(session, *variable, program));
    // The run has to come before the lookup below, which hands the branch to the new subset. The
    // session state is refreshed in between.
    session.RunProgramNow(program);
    frame.RefreshSessionState();
    if (KSubsetAccess* created = AccessOf(session, variable); created && LayerOf(layer)) {
        // The tree is taken over from the branch rather than calculated anew. This needs a valid
        // layer, since a tree belongs to a subset, a layer and a direction; without one the subset
        // is still made and returned.
        if (Dendrogram* tree = GetDendrogram(*created, *LayerOf(layer), rows)) tree->SetTree(branch);
        created->TreeChanged(GetDendrogram(*created, *LayerOf(layer), rows), rows);
    }
    if (!rows) session.RecordAction(std::make_shared<UnRemoveVarAction>(session, *variable, program));
    // The commands are updated last, when the undo step has been recorded in either direction.
    frame.UpdateCommandUI();
    return variable;
}

} // namespace

// Returns nothing when the dialog is cancelled, so callers can stop before any step is recorded.
std::optional<ClipDendrogramChoice> AskClipDendrogram(CMainFrame& frame, const std::string& layer,
                                                      const std::string& subset) {
    QDialog dlg(&frame);
    dlg.setObjectName("445");
    dlg.setWindowTitle("Clip Dendrogram");
    auto* form = new QFormLayout;
    form->addRow("Layer:", Fixed(&dlg, "layer", layer));
    form->addRow("Subset:", Fixed(&dlg, "subset", subset));
    // The fields start from the default values of the choice, which is then overwritten with what
    // was entered.
    ClipDendrogramChoice c;
    QLineEdit* value = Number(&dlg, "1007", c.maximumSimilarity, 0, 100);
    QLineEdit* minimum = Number(&dlg, "1008", c.minimumEntries, 1, 1 << 30);
    form->addRow("Maximum similarity value (0-100):", value);
    form->addRow("Minimum number of entries in bridge:", minimum);
    auto* remove = new QCheckBox("Delete existing bridges", &dlg);
    remove->setObjectName("1074");
    // The form layout has no parent until addLayout takes it in. The fields were already created
    // as children of the dialog, which is what keeps them valid until they are read below.
    auto* layout = new QVBoxLayout(&dlg);
    layout->addLayout(form);
    layout->addWidget(remove);
    layout->addWidget(Buttons(dlg, {value, minimum}));
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    // These conversions need no check of their own: Buttons accepts the dialog only after the same
    // trimmed text has parsed within its range.
    c.maximumSimilarity = value->text().trimmed().toInt();
    c.minimumEntries = minimum->text().trimmed().toInt();
    c.deleteExisting = remove->isChecked();
    return c;
}

// Serves both the bootstrap and the Euclidean analysis; the flag changes nothing but the title.
// The passed direction merely preselects a button, so the direction in the result can differ from
// it.
std::optional<SimulationChoice> AskSimulations(CMainFrame& frame, bool euclidean, bool rows,
                                               const std::string& layer, const std::string& subset) {
    QDialog dlg(&frame);
    dlg.setObjectName("444");
    dlg.setWindowTitle(euclidean ? "Euclidean distance" : "Bootstrap Analysis");
    // Radio buttons with the same parent exclude each other by default, so reading one of them
    // after the dialog is enough to know the direction.
    auto* genes = new QRadioButton(QString::fromStdString(RowWord(true)), &dlg);
    genes->setObjectName("1060");
    auto* chars = new QRadioButton(QString::fromStdString(ColumnWord(true)), &dlg);
    chars->setObjectName("1032");
    (rows ? genes : chars)->setChecked(true);
    auto* form = new QFormLayout;
    form->addRow("Layer:", Fixed(&dlg, "layer", layer));
    form->addRow("Subset:", Fixed(&dlg, "subset", subset));
    SimulationChoice c;
    QLineEdit* count = Number(&dlg, "1007", c.simulations, 1, 1000000);
    form->addRow("Enter number of simulations:", count);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(genes);
    layout->addWidget(chars);
    layout->addLayout(form);
    layout->addWidget(Buttons(dlg, {count}));
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    c.rows = genes->isChecked();
    c.simulations = count->text().trimmed().toInt();
    return c;
}

// The layer and subset are checked before the dialog opens, because it shows their names. False
// means that nothing was started, whether through missing input, a cancelled dialog, a missing
// tree or a refused start.
bool ClipDendrogram(CMainFrame& frame, script::VariableRecord* layer, KSubsetAccess& subset) {
    if (!LayerOf(layer) || subset.IsEmpty()) return false;
    const std::optional<ClipDendrogramChoice> c = AskClipDendrogram(frame, layer->name, subset.GetName());
    if (!c) return false;
    // The tree of the entries along the vertical axis.
    Dendrogram* tree = CalculatedTree(frame, subset, layer, frame.Graphics().vertical);
    if (!tree) return false;
    // The calculation receives a plain pointer to the interface that holds it. Moving the
    // unique_ptr later does not move the object, so that pointer stays correct when ownership
    // passes on.
    auto calculation = std::make_unique<CalculationInterface>(&frame.GetSession());
    calculation->AddCalculation(
        std::make_unique<thread::RowClipCalc>(static_cast<double>(c->maximumSimilarity), c->minimumEntries,
                                              c->deleteExisting ? 1 : 0, calculation.get(), tree));
    return RecordAndStart(frame, *tree, std::move(calculation));
}

// The rows argument is only a suggestion to the dialog. From there on the chosen c->rows decides
// both the tree and the calculation class, and mixing the two would pair a row calculation with a
// column tree.
bool BootstrapAnalysis(CMainFrame& frame, bool rows, script::VariableRecord* layer, KSubsetAccess& subset) {
    if (!LayerOf(layer) || subset.IsEmpty()) return false;
    const std::optional<SimulationChoice> c =
        AskSimulations(frame, false, rows, layer->name, subset.GetName());
    if (!c) return false;
    // The tree is looked up after the dialog since the direction is settled there. If the user
    // switches from rows to columns, it is the column tree that must exist.
    Dendrogram* tree = CalculatedTree(frame, subset, layer, c->rows);
    if (!tree) return false;
    auto calculation = std::make_unique<CalculationInterface>(&frame.GetSession());
    if (c->rows)
        calculation->AddCalculation(
            std::make_unique<thread::RowBootstrapCalc>(c->simulations, calculation.get(), tree));
    else
        calculation->AddCalculation(
            std::make_unique<thread::ColBootstrapCalc>(c->simulations, calculation.get(), tree));
    return RecordAndStart(frame, *tree, std::move(calculation));
}

// Follows the course of BootstrapAnalysis up to the calculation, then queues the programs that
// depend on the tree behind it, so that one start covers both.
bool EuclideanAnalysis(CMainFrame& frame, bool rows, script::VariableRecord* layer, KSubsetAccess& subset) {
    if (!LayerOf(layer) || subset.IsEmpty()) return false;
    const std::optional<SimulationChoice> c =
        AskSimulations(frame, true, rows, layer->name, subset.GetName());
    if (!c) return false;
    Dendrogram* tree = CalculatedTree(frame, subset, layer, c->rows);
    if (!tree) return false;
    Session& session = frame.GetSession();
    auto calculation = std::make_unique<CalculationInterface>(&session);
    if (c->rows)
        calculation->AddCalculation(
            std::make_unique<thread::RowEuclidCalc>(c->simulations, calculation.get(), tree));
    else
        calculation->AddCalculation(
            std::make_unique<thread::ColEuclidCalc>(c->simulations, calculation.get(), tree));
    // The analysis builds a new tree: what was computed from the old one is computed again after it.
    // The programs that made the old tree are not among them, or they would replace the new one.
    const std::vector<int> producers = session.GetProgramResults().ProgramsHolding(tree);
    if (session.InvalidateResult(*tree)) {
        // Marking the producers as up to date keeps them out of the stack built next, so this must
        // happen after the invalidation and before MakeProgramStack.
        for (int id : producers)
            if (std::optional<script::KProgram> p = session.FindProgramById(id)) p->Info().UpToDate = true;
        script::ProgramStack stack;
        session.MakeProgramStack(stack);
        // The stack is added after the Euclidean calculation, so its programs come later in the
        // queue and work from the new tree. With nothing outdated, the analysis runs alone.
        if (!stack.empty())
            calculation->AddCalculation(
                std::make_unique<thread::ProgramStackCalculation>(calculation.get(), &session, stack));
    }
    return RecordAndStart(frame, *tree, std::move(calculation));
}

script::VariableRecord* BranchToRowSubset(CMainFrame& frame, const DendroNode& branch, KSubsetAccess& parent,
                                          script::VariableRecord* layer) {
    // True places the leaves of the branch in the row query, so the new subset keeps all columns
    // of the parent.
    return BranchToSubset(frame, true, branch, parent, layer);
}

script::VariableRecord* BranchToColumnSubset(CMainFrame& frame, const DendroNode& branch,
                                             KSubsetAccess& parent, script::VariableRecord* layer) {
    return BranchToSubset(frame, false, branch, parent, layer);
}

// Differs from the branch subsets in that the caller supplies the name and a finished query
// program, and no tree is handed to the new subset. The name is used as given, without a search
// for a free one.
script::VariableRecord* MakeSubsetFromQuery(CMainFrame& frame, bool rows, const std::string& name,
                                            const script::KProgram& query, KSubsetAccess& parent) {
    Session& session = frame.GetSession();
    script::VariableRecord* parentVariable = parent.GetVariable();
    if (!parentVariable) return nullptr;
    script::VariableRecord* variable = nullptr;
    script::KProgram program;
    try {
        variable = session.CreateVariable(script::GetType<KSubsetAccess>(), name);
        session.InstallSubset(*variable);
        program = session.NewProgram();
        script::ProgramBuilder b(program);
        const KTrivialQuery all;
        b.PushFunction("MakeSubset");
        b.PushVariableExpr(variable);
        b.PushVariableExpr(parentVariable);
        // The trivial query goes before the caller's query for columns and after it for rows, so
        // that the arguments always read row query, then column query. Exactly one of the two
        // conditions holds, which keeps the call at four arguments.
        if (!rows) b.PushNode(script::Expression::Make<script::QueryExpression>(&all));
        b.PushProgram(query);
        if (rows) b.PushNode(script::Expression::Make<script::QueryExpression>(&all));
        b.Finish();
        session.AddProgram(program);
    } catch (const std::exception& e) {
        // The variable is still null if CreateVariable itself threw, and then there is nothing to
        // hide.
        if (variable) session.HideVariable(variable->name);
        platform::qt::ShowBox(&frame, e.what(), message_box::Ok | message_box::IconWarning);
        return nullptr;
    }
    session.RunProgramNow(program);
    frame.RefreshSessionState();
    // Here the creation is recorded after the run for rows and columns alike, with the program
    // kept in the step beside the variable.
    session.RecordAction(std::make_shared<UnRemoveVarAction>(session, *variable, program));
    frame.UpdateCommandUI();
    return variable;
}

} // namespace frame
