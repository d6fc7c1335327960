// A session built by programs alone, changed step by step, then undone back to its start and redone to
// its end; in the initialisation phase (static: values come back from the undo steps) and afterwards
// (dynamic: values come back by recalculation).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/testing/document_compare.h"
#include "foundation/xml_writer.h"
#include "model_test_support.h"
#include "script/core/variable_info.h"
#include "session/curve_list.h"
#include "session/group_type.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/session_document.h"
#include "session/session_type.h"
#include "session_script_support.h"

using session::ActionList;
using session::ChangeVarNameAction;
using session::CurveItem;
using session::EditScriptAction;
using session::Groups;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::Session;
using session::SessionActionFrame;
using session::SetKeyAction;
using testing_support::FirstDifference;

using namespace session_script;

namespace {

// Runs a session through recorded steps and holds it to what it looked like at each point. The
// first test takes a fingerprint after each step and then uses that list as the reference while it
// undoes and redoes the lot. The second removes several variables in one step and compares list
// orders and the saved document, and the third follows one layer's version number. Undo and redo
// are followed by a recalculation before anything is compared, because in the dynamic phase values
// come back only through it.
struct Scenario {
    const char* name;
    // False leaves the session in recalculation mode 2, as creation left it; true ends the
    // initialisation phase and switches to mode 0.
    bool dynamic;
};

// Carries the parameter and nothing else. The version test at the end has a suite name of its own
// because googletest does not let plain TEST and TEST_P share a suite.
class SessionUndo : public testing::TestWithParam<Scenario> {};

// The session's document as a save writes it, with its histograms counted as after a command. How long each
// program and count took is left out: it is measured, not kept.
std::string Document(Session& s) {
    s.RecalculateHistograms(ProgressLink());
    std::ostringstream os;
    XmlWriter writer(os);
    {
        // The block closes before os is read, so whatever the node writes when it is destroyed is
        // already in the text.
        XmlWriteNode root(writer, "Tarvex");
        session::WriteSessionXml(s, writer);
    }
    // The leading space is part of the match, so the attribute goes without leaving a gap, and a
    // longer name that merely ends in Time is not cut in half. The pattern takes digits alone:
    // Time="12" is dropped, Time="-1" would stay. It is static so that it is compiled once.
    static const std::regex measured(" (ExecutionTime|ExecutionCounter|Time)=\"[0-9]+\"");
    return std::regex_replace(os.str(), measured, "");
}

// The session's orders: layers, subsets, the complete set's children, the pairings of a subset, the stored
// profiles.
std::string Orders(Session& s) {
    std::string text = "layers";
    for (const auto& layer : s.Layers())
        text += " " + layer->data.GetVariable()->name;
    text += "; subsets";
    for (const KSubsetAccess& subset : s.Subsets())
        text += " " + subset.GetName();
    text += "; children";
    for (const script::VariableRecord* child : s.CompleteSet()->GetSubsetUnchecked().Children())
        text += " " + child->name;
    text += "; pairings of s4";
    // The variable s4 must exist and hold a subset, since the result of the lookup is used
    // directly. The removal in the test below therefore spares s4.
    for (const auto& [layer, pairing] :
         static_cast<KSubsetAccess*>(s.FindVariable("s4")->Value())->GetSubsetUnchecked().Pairings())
        text += " " + layer->name;
    text += "; profiles";
    for (const CurveItem& item : s.NamedCurves(true).Items())
        text += " " + item.Name();
    return text;
}

// One recorded step of the scenario.
struct Step {
    std::string name;
    // Gets the session as an argument. A step that also needs the action frame captures it by
    // reference, so the frame has to be declared before the steps and outlive them.
    std::function<void(Session&)> run;
};

} // namespace

// The list of states is one longer than the list of steps: states[i] is the session before step i
// and states[i + 1] the session after it. Undoing step i must give the former, redoing it the
// latter.
TEST_P(SessionUndo, EveryStepUndoesAndRedoes) {
    testing_support::RecordingQuestions questions;
    Session s;
    AddTestFunctions(s);
    s.RecordCreation("Tarvex Session", 5, 3, "Gene", "Array", true);
    // The creation programs rebuild the session they recorded.
    std::vector<script::KProgram> all;
    s.GetAllPrograms(all);
    s.InvalidatePrograms(all);
    // The handle is const but the flag lies in the program's shared info, so clearing it here
    // makes the session's own programs due for the recalculation below.
    for (const script::KProgram& p : all)
        p.Info().UpToDate = false;
    Recalculate(s);
    ASSERT_EQ(s.RowCount(), 5);
    ASSERT_EQ(s.ColumnCount(), 3);
    ASSERT_EQ(s.CompleteSet()->GetSubsetUnchecked().Rows().Size(), 5u);
    if (GetParam().dynamic) {
        s.EndInitialisationPhase();
        s.SetRecalcMode(0);
    }
    // The static run relies on mode 2 without setting it, so the mode is checked before any step
    // depends on it.
    ASSERT_EQ(s.GetRecalcMode(), GetParam().dynamic ? 0 : 2);

    SessionActionFrame frame(s);
    // The order matters: later steps name variables that earlier ones made, such as g1, s1 and l2.
    // Each step must also leave exactly one entry on the undo stack, because the loops below call
    // Undo and Redo once per step.
    std::vector<Step> steps = {
        {"layer",
         [](Session& t) {
             // Declaration and command share this list, so making the variable and filling it
             // become one undo entry instead of two.
             ActionList actions;
             Declare(t, script::GetType<KLayerAccess>(), "l1", actions);
             Command(t, "FillLayer(l1, 1.0)", actions);
         }},
        {"subset",
         [](Session& t) {
             ActionList actions;
             Declare(t, script::GetType<KSubsetAccess>(), "s1", actions);
             Command(t, "MakeSubset(s1, 'Complete set', SetQuery(1, 3, 5), SetQuery(2, 3))", actions);
         }},
        {"grouping",
         [](Session& t) {
             ActionList actions;
             Declare(t, script::GetType<Groups>(), "g1", actions);
             Command(t, "InitializeRowGroup(g1, 'Tarvex Session')", actions);
         }},
        {"groups", [](Session& t) { Command(t, "GroupAdd(g1, \"up\", SetQuery(1, 2))"); }},
        {"overlapping group", [](Session& t) { Command(t, "GroupAdd(g1, \"down\", SetQuery(2, 5))"); }},
        // Redone, the grouping is made anew before its command fills it again.
        {"grouping filled by the command that made it",
         [](Session& t) {
             ActionList actions;
             Declare(t, script::GetType<Groups>(), "g2", actions);
             Command(t, "GroupAdd(g2, \"left\", SetQuery(1, 3))", actions);
         }},
        {"selection", [](Session& t) { Command(t, "RowSetSel(SetQuery(2, 4))"); }},
        {"field", [](Session& t) { Command(t, "AddField(Gene_fields, \"Name\", \"gene \")"); }},
        {"second layer",
         [](Session& t) {
             ActionList actions;
             Declare(t, script::GetType<KLayerAccess>(), "l2", actions);
             Command(t, "FillLayer(l2, 100.0)", actions);
         }},
        {"rename",
         [&frame](Session& t) {
             script::VariableRecord& g = *t.FindVariable("g1");
             // The action is recorded before the renaming and is given the new name first, then
             // the old one. RenameVariable is called directly here, so the step has to supply its
             // own undo entry.
             t.RecordAction(std::make_shared<ChangeVarNameAction>(frame, g, "groups", "g1"));
             ASSERT_TRUE(t.RenameVariable(g, "groups"));
         }},
        {"current entries",
         [&frame](Session& t) {
             // The action must be built before SetCurrentEntries, while the session still gives
             // the old row and column to return to.
             t.RecordAction(std::make_shared<SetKeyAction>(frame, t.CurrentRow(), t.CurrentColumn()));
             t.SetCurrentEntries(3, 1);
         }},
        {"delete subset",
         [](Session& t) {
             std::vector<std::string> names = {"s1"};
             ActionList actions;
             t.DeleteVariables(names, actions);
             // The list is passed as a variable that the call could extend; deleting s1 must not
             // pull in other names.
             ASSERT_EQ(names, std::vector<std::string>{"s1"});
             ASSERT_EQ(actions.size(), 1u);
             // DeleteVariables hands its action back and leaves the recording to the caller.
             // Without this line the deletion could not be undone.
             t.RecordAction(actions.front());
         }},
        {"delete layer",
         [](Session& t) {
             std::vector<std::string> names = {"l2"};
             ActionList actions;
             t.DeleteVariables(names, actions);
             t.RecordAction(actions.front());
         }},
    };
    if (GetParam().dynamic) {
        // Outside mode 2 a changed program recomputes what it assigns.
        steps.push_back({"edit", [](Session& t) {
                             std::optional<script::KProgram> fill;
                             std::vector<script::KProgram> programs;
                             t.GetAllPrograms(programs);
                             for (const script::KProgram& p : programs) {
                                 std::ostringstream text;
                                 p.Print(text);
                                 // The program is found by its printed form, which quotes the
                                 // variable: the source said l1, the print says 'l1'. The rfind
                                 // with position 0 tests for a prefix, and if several programs
                                 // match, the last one is taken.
                                 if (text.str().rfind("FillLayer('l1'", 0) == 0) fill = p;
                             }
                             // A failing ASSERT leaves this lambda alone, not the whole test, but
                             // that is enough to keep the empty optional from being used below.
                             ASSERT_TRUE(fill);
                             std::ostringstream old;
                             fill->Print(old);
                             // The old text is printed and recorded before SetSource replaces it,
                             // since undo needs the source as it was.
                             t.RecordAction(std::make_shared<EditScriptAction>(t, *fill, old.str()));
                             fill->SetSource("FillLayer(l1, 7.0)");
                             t.RebuildVariableIndex();
                             t.InvalidateAfter(*fill);
                             Recalculate(t);
                         }});
    }

    std::vector<std::string> states = {Fingerprint(s)};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run(s);
        Recalculate(s);
        states.push_back(Fingerprint(s));
        // A step without visible effect would make its undo and redo checks pass for nothing, so
        // neighbouring states have to differ.
        ASSERT_NE(states.back(), states[states.size() - 2]) << "the step changed nothing";
    }
    ASSERT_EQ(s.UndoStack().size(), steps.size());
    const std::string end = states.back();
    // FillLayer starts at its argument and counts up, so the unedited layer begins 1, 2 and the
    // one edited to 7.0 begins 7, 8.
    EXPECT_NE(end.find(GetParam().dynamic ? "l1:5x3 7/0.5 8/0.5" : "l1:5x3 1/0.5 2/0.5"), std::string::npos)
        << end;
    // Five rows with 2 and 4 selected give 01010: the numbers in the query count from one.
    EXPECT_NE(end.find("Gene_selection:01010 SetQuery(2,4)"), std::string::npos) << end;
    EXPECT_NE(end.find("groups: up#"), std::string::npos) << end;
    EXPECT_EQ(end.find("s1:"), std::string::npos) << end;
    EXPECT_EQ(s.CurrentRow(), 3);

    // The index is compared before it is decremented, so the body sees size - 1 down to 0 and the
    // unsigned value does not wrap inside it. With the 13 static steps the first undo has i = 12
    // and expects states[12].
    for (std::size_t i = steps.size(); i-- > 0;) {
        SCOPED_TRACE("undo " + steps[i].name);
        s.Undo();
        Recalculate(s);
        EXPECT_EQ(Fingerprint(s), states[i]);
    }
    EXPECT_FALSE(s.CanUndo());
    // Back at the start there is no current row, which shows that the action kept the values from
    // before the step.
    EXPECT_EQ(s.CurrentRow(), -1);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("redo " + steps[i].name);
        s.Redo();
        Recalculate(s);
        EXPECT_EQ(Fingerprint(s), states[i + 1]);
    }
    EXPECT_FALSE(s.CanRedo());
    // Nothing in the steps, the undos or the redos may have put a question to the user.
    EXPECT_TRUE(questions.prompted.empty());
}

// Many removed in one step come back each where it was, whatever the order of removal: in the session's
// lists, the subset tree, the pairings, the stored profiles and the saved document; redone, the removal
// takes them again.
TEST_P(SessionUndo, UndoingARemovalGivesEachBackWhereItWas) {
    testing_support::RecordingQuestions questions;
    Session s;
    AddTestFunctions(s);
    s.RecordCreation("Tarvex Session", 5, 3, "Gene", "Array", true);
    std::vector<script::KProgram> all;
    s.GetAllPrograms(all);
    for (const script::KProgram& p : all)
        p.Info().UpToDate = false;
    Recalculate(s);
    if (GetParam().dynamic) {
        s.EndInitialisationPhase();
        s.SetRecalcMode(0);
    }
    for (int k = 1; k <= 4; ++k) {
        const std::string n = std::to_string(k);
        // Layer and subset get a list each and so separate undo entries. That does no harm here,
        // as only the removal recorded last is undone.
        ActionList layer;
        Declare(s, script::GetType<KLayerAccess>(), "l" + n, layer);
        Command(s, "FillLayer(l" + n + ", " + n + "0.0)", layer);
        ActionList subset;
        Declare(s, script::GetType<KSubsetAccess>(), "s" + n, subset);
        Command(s, "MakeSubset(s" + n + ", 'Complete set', SetQuery(" + n + "), SetQuery(1, 2))", subset);
        script::KProgram profile = Compiled(s, "Profile(" + n + ", 1)");
        // The profile program is run before the curve is built from it.
        ASSERT_TRUE(s.RunProfileProgram(profile));
        CurveItem curve(profile, 0x0000FF, false);
        ASSERT_NE(s.InstallCurve("p" + n, curve, true), nullptr);
        Recalculate(s);
    }
    const std::string orders = Orders(s);
    // The starting order is pinned as literal text, so the later comparisons rest on a known order
    // and not on two strings that could be wrong alike.
    ASSERT_EQ(orders, "layers l1 l2 l3 l4; subsets Complete set s1 s2 s3 s4; children s1 s2 s3 s4; "
                      "pairings of s4 l1 l2 l3 l4; profiles p1 p2 p3 p4");
    const std::string before = Document(s);

    // The kinds are mixed, and subsets and profiles are named against their creation order. Each
    // kind loses its second and third member, so putting them back at the end would give l1 l4 l2
    // l3 and fail.
    std::vector<std::string> names = {"s3", "l2", "p3", "s2", "l3", "p2"};
    ActionList removal;
    s.DeleteVariables(names, removal);
    // One action covers all six names, which is why a single Undo below has to bring everything
    // back.
    ASSERT_EQ(removal.size(), 1u);
    s.RecordAction(removal.front());
    Recalculate(s);
    ASSERT_EQ(Orders(s), "layers l1 l4; subsets Complete set s1 s4; children s1 s4; pairings of s4 l1 l4; "
                         "profiles p1 p4");
    const std::string removed = Document(s);

    // The second round undoes a removal that was itself redone, so the action must survive being
    // used more than once.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        s.Undo();
        Recalculate(s);
        EXPECT_EQ(Orders(s), orders);
        EXPECT_EQ(FirstDifference(Document(s), before), "");
        s.Redo();
        Recalculate(s);
        EXPECT_EQ(FirstDifference(Document(s), removed), "");
    }
    EXPECT_TRUE(questions.prompted.empty());
}

INSTANTIATE_TEST_SUITE_P(Phases, SessionUndo,
                         testing::Values(Scenario{"static", false}, Scenario{"dynamic", true}),
                         [](const testing::TestParamInfo<Scenario>& instance) {
                             // The scenario's name becomes the test's suffix, so it has to be
                             // unique and made of letters, digits or underscores.
                             return instance.param.name;
                         });

// In the initialisation phase an undo that brings a layer's values back brings back the version they had,
// so that what was calculated from them is current again; a state reached afresh after the undo gets a
// version the layer never had, also none of the states undone, whose results stay out of date.
TEST(SessionUndoVersions, AnUndoneLayerHasItsVersionBackAndAFreshStateANewOne) {
    Session s;
    AddTestFunctions(s);
    s.RecordCreation("Tarvex Session", 5, 3, "Gene", "Array", true);
    std::vector<script::KProgram> all;
    s.GetAllPrograms(all);
    s.InvalidatePrograms(all);
    Recalculate(s);
    ASSERT_EQ(s.GetRecalcMode(), 2);
    ActionList actions;
    script::VariableRecord& l = Declare(s, script::GetType<KLayerAccess>(), "l", actions);
    Command(s, "FillLayer(l, 1.0)", actions);
    const script::VariableInfo& info = *s.GetVarInfo(&l);
    // Reads the counter anew on each call through the held reference. The layer's declaration is
    // never undone in this test, only the fills after the first.
    const auto version = [&info] { return info.version.load(); };
    const int one = version();
    Command(s, "FillLayer(l, 2.0)");
    const int two = version();
    ASSERT_NE(two, one);
    s.Undo();
    Recalculate(s);
    EXPECT_EQ(version(), one);
    s.Redo();
    Recalculate(s);
    EXPECT_EQ(version(), two);
    s.Undo();
    Recalculate(s);
    // The fill starts from the state of version one, with two already undone. Were one 5 and two
    // 6, simply adding one to the restored version would give 6 again, and results calculated from
    // the undone state would wrongly pass as current.
    Command(s, "FillLayer(l, 3.0)");
    EXPECT_NE(version(), one);
    EXPECT_NE(version(), two);
}
