// Time courses at the desktop: Analysis > Time Course Analysis... and Pattern Matching's "Time Analysis..."
// run the analysis in the background and open the time analysis window, whose two profiles are the script
// functions' correlations and shifts; "Rank rows" arranges the rows and shows the ranking in the data view
// in one undo step; the window comes back with the session on its layer.
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "analysis/multivariate/time_analysis.h"
#include "analysis/multivariate/ui/time_ana_calc_dlg.h"
#include "analysis/multivariate/ui/time_ana_frame.h"
#include "app/tests/held_calculation.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/commands/selection_commands.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/windows/time_window.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/ref_table.h"
#include "session/curve_list.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/table_info.h"
#include "views/matrix/dendr_frame.h"
#include "views/plots/pattern_matching_dlg.h"

using platform::qt::FindControl;
using session::KLayerAccess;
using session::Session;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

namespace time_commands_test {

namespace fs = std::filesystem;

// The two sizes differ on purpose: a vector of 12 values must belong to the genes and one of 8 to
// the arrays, so a mixed-up axis shows in the length checks. CreateSession in SetUp repeats both
// numbers as text and has to change with them.
constexpr int kRows = 12;
constexpr int kColumns = 8;

// Fixture for a real main frame holding a small session whose shifts can be worked out by hand.
// SetUp builds the data, SelectPatternGene picks the pattern, RunFromDialog drives the modal
// dialogs and waits, and OpenTime finds the resulting window. Vector then asks the script
// functions for the same numbers, so the window is checked against an independent evaluation. A
// fatal assertion inside one of the void helpers ends only that helper, not the test that called
// it.
class TimeCommandsTest : public testing_support::WorkbenchTest {
protected:
    // The base set-up creates frame_, so a fatal failure there has to end this one before the
    // frame is used.
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        frame_->show();
        frame_->FileCommands().NewSession();
        // The order matters: the session's size comes first, then the complete set that the
        // analyses name, then the layer whose data is filled in below.
        for (const char* text : {"CreateSession(12, 8, \"Gene\", \"Array\")",
                                 "MakeCompleteSet('Complete set', 'Tarvex Session')", "CreateLayer(\"expr\")"})
            Command(text);
        session::LayerData& data = static_cast<KLayerAccess*>(S().FindVariable("expr")->Value())->GetData();
        // Arrays an hour apart; every gene peaks once, at hour 2, 3 or 4 by its family.
        session::KTableInfo& arrays = *S().GetTableInfo(false);
        arrays.SetHasTimes(true);
        // Times are given in seconds, while the shifts are checked in hours: array 3 gets 10800
        // and lies three hours after array 0.
        for (int c = 0; c < kColumns; ++c) arrays.SetTime(static_cast<std::size_t>(c), 3600 * c);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const double centre = 2.0 + r % 3;
                // The factor gives each gene its own height without moving its peak. Gene 4 has 4
                // % 3 = 1, so its centre is 3 and its height 1.20; one hour to either side the
                // value falls to 1.20 * exp(-1 / 1.5), about 0.62.
                const double v = (1.0 + 0.05 * r) * std::exp(-(c - centre) * (c - centre) / 1.5);
                data.At(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)) =
                    KElement(static_cast<float>(v), 0.0f);
            }
        // Subset and layer are set directly on the session rather than through a command, so the
        // command states are refreshed by hand afterwards.
        S().SetCurrentSubset(S().FindVariable("Complete set"));
        S().SetCurrentLayer(S().FindVariable("expr"));
        frame_->UpdateCommandUI();
    }
    // The file dialog answer is dropped first so that it cannot reach the next test. Boxes raised
    // while the base class closes down are answered with No, and the folder goes last; removing it
    // is no error for tests that never saved.
    void TearDown() override {
        frame::SessionFileCommands::SetDialogAnswer({});
        ScopedBoxAnswers no({}, message_box::IdNo);
        WorkbenchTest::TearDown();
        fs::remove_all(platform::ConfigFolder() / "time sessions");
    }
    Session& S() { return frame_->GetSession(); }
    // Runs one script command as the desktop does and returns only after the calculations it
    // started have ended, so the next command finds its results in place.
    void Command(const std::string& text) {
        script::KProgram p = S().NewProgram();
        ASSERT_TRUE(p.SetSource(text)) << text;
        ASSERT_TRUE(frame::RunCommandProgram(*frame_, p)) << text;
        testing_support::WaitForCalculations(*frame_);
    }
    // Evaluates a script expression and returns a copy of its elements, which therefore outlives
    // the local program. The result is cast unchecked, so the text must yield a table. Text that
    // does not parse, or a run without a value, gives an empty vector; callers check the size
    // before they index.
    std::vector<KElement> Vector(const std::string& text) {
        script::KProgram p = S().NewProgram();
        if (!p.SetSource(text)) return {};
        p.Run(ProgressLink());
        const script::KObject* r = p.GetResultValue();
        if (!r || !r->value) return {};
        const auto& table = *static_cast<const RefTable*>(r->value);
        return table.Elements();
    }
    // Returns the first time analysis window among the open subwindows, or null. Tests use the
    // null both to show that none was opened and that one has gone.
    TimeAnaFrame* OpenTime() {
        for (QMdiSubWindow* sub : frame_->MdiClient()->subWindowList())
            if (TimeAnaFrame* t = frame::TimeInSubWindow(sub)) return t;
        return nullptr;
    }
    // Gene 1 (peak at hour 3) as the pattern through the editor's "Selection to pattern".
    void SelectPatternGene() {
        const std::uint32_t gene = 1;
        // The span points at a local variable and is good only for the duration of this call.
        frame::ToggleEntries(*frame_, true, std::span<const std::uint32_t>(&gene, 1));
    }
    // Finds the button by its control id and sends a real mouse click, so the handler runs as it
    // would for a user. A missing button is reported with its id and nothing is clicked.
    static void Click(QWidget* parent, int id) {
        auto* b = FindControl<QPushButton>(parent, id);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The program's text as it streams itself out, which lets the tests recognise a profile by the
    // function or layer it names.
    static std::string Source(const script::KProgram& p) {
        std::ostringstream os;
        os << p;
        return os.str();
    }
    // Runs the analysis from the dialog with gene 1 as the pattern; `columns` picks the arrays' analysis.
    void RunFromDialog(bool columns = false, const char* layer = nullptr) {
        // Both the box answers and the modal callback must be in place before the command runs,
        // because the command stays inside the dialog until the callback has closed it.
        ScopedBoxAnswers yes({}, message_box::IdYes);
        OnNextModal answer([&](QWidget* d) {
            if (columns) {
                auto* b = FindControl<QRadioButton>(d, TimeAnaCalcDlg::kColumnsId);
                // The click lands near the left edge, on the round indicator. A radio button
                // reacts only over its indicator and label, so the middle of a wide one could
                // miss.
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            }
            if (layer) {
                auto* box = FindControl<QComboBox>(d, TimeAnaCalcDlg::kLayerId);
                // The layer has to be in the list: findText gives -1 for an unknown name, which
                // would clear the choice instead of failing here.
                box->setCurrentIndex(box->findText(layer));
            }
            // The edit button comes after the axis choice, since each axis has its own pattern
            // editor. Inside the editor the selection becomes the pattern, and the editor is
            // closed before button 1 accepts the dialog.
            Click(d, TimeAnaCalcDlg::kEditId);
            auto* editor = d->findChild<views::PatternQueryEditDlg*>();
            ASSERT_NE(editor, nullptr);
            Click(editor, views::PatternMatchingDlg::kSelectionId);
            Click(editor, views::PatternMatchingDlg::kExitId);
            Click(d, 1);
        });
        frame_->RunCommand(698);
        // If no dialog came up, the checks inside the callback never ran; this is what turns that
        // into a failure.
        EXPECT_TRUE(answer.Seen());
        testing_support::WaitForCalculations(*frame_);
    }
    // The analysis of the rows of "expr" under the complete set; null when there is none.
    TimeAnalysis* RowAnalysis() {
        // FindPairing may return null, and the dynamic cast passes that on, so a layer without a
        // pairing and a pairing without this result both end as null.
        auto* pairing = dynamic_cast<session::SubsetLayer*>(
            S().CompleteSet()->GetSubset().FindPairing(S().FindVariable("expr")));
        return pairing ? dynamic_cast<TimeAnalysis*>(pairing->FindResult(TimeAnalysis::kTypeId, true)) : nullptr;
    }
    // Counts programs, not occurrences: one that contains the name twice still adds one. "RowTime"
    // matches both RowTimeCorr and RowTimeShift, so one open window accounts for two.
    int ProgramsNaming(const std::string& name) {
        std::vector<script::KProgram> programs;
        S().GetAllPrograms(programs);
        int n = 0;
        for (const script::KProgram& p : programs)
            if (Source(p).find(name) != std::string::npos) ++n;
        return n;
    }
    // The window's two profiles equal the script functions' vectors, in dark red and black.
    void ExpectScriptProfiles(TimeAnaFrame& time) {
        ASSERT_EQ(time.Profiles().Size(), 2u);
        auto it = time.Profiles().Items().begin();
        const session::CurveItem& corr = *it++;
        const session::CurveItem& shift = *it;
        EXPECT_EQ(corr.Colour(), static_cast<std::int32_t>(ColorRef(150, 0, 0).Value()));
        EXPECT_EQ(shift.Colour(), 0);
        EXPECT_NE(Source(corr.GetProgram()).find("RowTimeCorr"), std::string::npos);
        EXPECT_NE(Source(shift.GetProgram()).find("RowTimeShift"), std::string::npos);
        const std::vector<KElement> c = Vector("RowTimeCorr('Complete set', expr)");
        const std::vector<KElement> s = Vector("RowTimeShift('Complete set', expr)");
        ASSERT_EQ(c.size(), static_cast<std::size_t>(kRows));
        ASSERT_EQ(s.size(), static_cast<std::size_t>(kRows));
        const RefTable& shown = shift.GetValue();
        const RefTable& shownCorr = corr.GetValue();
        for (int r = 0; r < kRows; ++r) {
            SCOPED_TRACE(r);
            // Exact comparison is intended: the window and the script evaluate the same functions
            // on the same result, so even the last bit has to agree.
            EXPECT_EQ(shown.At(static_cast<std::uint32_t>(r)).value, s[static_cast<std::size_t>(r)].value);
            EXPECT_EQ(shownCorr.At(static_cast<std::uint32_t>(r)).value, c[static_cast<std::size_t>(r)].value);
            // A gene peaking an hour before the pattern runs earlier: +1 hour; after it, -1.
            const double expected = 1.0 - r % 3;
            // Gene 0 peaks at hour 2 and should give +1, gene 1 gives 0 and gene 2, at hour 4,
            // gives -1. The tolerance of a quarter hour still keeps the three families apart.
            EXPECT_NEAR(s[static_cast<std::size_t>(r)].value, expected, 0.25);
            // Genes 1, 4, 7 and 10 are scaled copies of the pattern, and a correlation does not
            // depend on scale, so theirs must be close to 1.
            if (r % 3 == 1) EXPECT_GT(c[static_cast<std::size_t>(r)].value, 0.99f);
        }
    }
};

TEST_F(TimeCommandsTest, TheDialogRunsTheAnalysisAndTheWindowShowsTheScriptsShiftsAndCorrelations) {
    SelectPatternGene();
    // Taken after the selection, so that only what the analysis adds is counted.
    const std::size_t undoBefore = S().UndoStack().size();
    bool seen = false;
    {
        ScopedBoxAnswers yes({}, message_box::IdYes);
        OnNextModal answer([&](QWidget* d) {
            seen = true;
            EXPECT_EQ(d->windowTitle(), "Time Analysis");
            EXPECT_TRUE(FindControl<QRadioButton>(d, TimeAnaCalcDlg::kRowsId)->isChecked());
            Click(d, TimeAnaCalcDlg::kEditId);
            auto* editor = d->findChild<views::PatternQueryEditDlg*>();
            ASSERT_NE(editor, nullptr);
            ASSERT_TRUE(editor->isVisible());
            Click(editor, views::PatternMatchingDlg::kSelectionId);
            Click(editor, views::PatternMatchingDlg::kExitId);
            EXPECT_FALSE(editor->isVisible());
            Click(d, 1);
        });
        frame_->RunCommand(698);
    }
    EXPECT_TRUE(seen);
    // The command returns once the dialog closes, while the analysis may still be running; the
    // window is looked for only after that work has ended.
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    TimeAnaFrame* time = OpenTime();
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->AnalysisRows());
    EXPECT_EQ(time->LayerVariable(), S().FindVariable("expr"));
    EXPECT_EQ(time->windowTitle().toStdString(), "Time Analysis - Complete set: expr");
    ExpectScriptProfiles(*time);
    // The analysis is one step to undo; the window's profiles are none.
    EXPECT_EQ(S().UndoStack().size(), undoBefore + 1);
}

TEST_F(TimeCommandsTest, WithoutACurrentLayerTheDialogOpensAndTheLayerIsChosenThere) {
    S().SetCurrentLayer(nullptr);
    // The layer was cleared behind the commands' back, so their state is refreshed before the
    // command is run.
    frame_->UpdateCommandUI();
    SelectPatternGene();
    RunFromDialog(false, "expr");
    TimeAnaFrame* time = OpenTime();
    ASSERT_NE(time, nullptr) << "the dialog opens without a current layer and its choice runs";
    EXPECT_EQ(time->windowTitle().toStdString(), "Time Analysis - Complete set: expr");
}

TEST_F(TimeCommandsTest, OkWithoutAPatternSaysSoAndKeepsTheDialogOpen) {
    // Declared outside the inner block so that the recorded box can still be examined after the
    // dialog has gone.
    ScopedBoxAnswers boxes;
    bool stillOpen = false;
    {
        OnNextModal answer([&](QWidget* d) {
            Click(d, 1);
            stillOpen = d->isVisible();
            // Button 2 cancels. Without it the dialog would stay open and RunCommand would not
            // return.
            Click(d, 2);
        });
        frame_->RunCommand(698);
    }
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "No pattern defined!");
    EXPECT_EQ(OpenTime(), nullptr);
}

TEST_F(TimeCommandsTest, TheColumnAnalysisNeedsTimesOnTheRowsAndTheAxisChoosesItsEditor) {
    {
        // Built before the genes get their times. A dialog made afterwards is needed for the other
        // half of the test.
        TimeAnaCalcDlg dialog(true, S(), "Complete set", "expr", frame_);
        // Only the arrays have times.
        EXPECT_FALSE(FindControl<QRadioButton>(&dialog, TimeAnaCalcDlg::kColumnsId)->isEnabled());
        EXPECT_TRUE(FindControl<QRadioButton>(&dialog, TimeAnaCalcDlg::kRowsId)->isEnabled());
        // Even a column analysis asked for starts on the rows then.
        TimeAnaCalcDlg columns(false, S(), "Complete set", "expr", frame_);
        EXPECT_TRUE(columns.rows);
    }
    session::KTableInfo& genes = *S().GetTableInfo(true);
    genes.SetHasTimes(true);
    for (int r = 0; r < kRows; ++r) genes.SetTime(static_cast<std::size_t>(r), 600 * r);
    TimeAnaCalcDlg dialog(true, S(), "Complete set", "expr", frame_);
    auto* columns = FindControl<QRadioButton>(&dialog, TimeAnaCalcDlg::kColumnsId);
    ASSERT_TRUE(columns->isEnabled());
    dialog.show();
    // The row editor is remembered before the axis changes, because ChosenEditor answers for the
    // axis selected at the time of the call.
    quon::PatternEditor* rowEditor = dialog.ChosenEditor();
    ASSERT_NE(rowEditor, nullptr);
    QTest::mouseClick(columns, Qt::LeftButton, {}, QPoint(6, columns->height() / 2));
    EXPECT_FALSE(dialog.rows);
    EXPECT_NE(dialog.ChosenEditor(), rowEditor);
    // The column pattern has a point per gene: its editor's zeros differ in length from the row one's.
    dialog.ChosenEditor()->Show(&dialog);
    rowEditor->Show(&dialog);
    EXPECT_EQ(dialog.ChosenEditor()->UpperVector().Count(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(rowEditor->UpperVector().Count(), static_cast<std::size_t>(kColumns));
}

TEST_F(TimeCommandsTest, PatternMatchingsTimeAnalysisRunsWithItsPattern) {
    SelectPatternGene();
    bool seen = false;
    {
        ScopedBoxAnswers yes({}, message_box::IdYes);
        OnNextModal answer([&](QWidget* d) {
            seen = true;
            auto* button = FindControl<QPushButton>(d, views::PatternMatchingDlg::kTimeAnalysisId);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isEnabled());
            Click(d, views::PatternMatchingDlg::kSelectionId);
            // Nothing else is clicked: the button itself has to end the modal dialog and start the
            // analysis with the pattern just taken from the selection.
            Click(d, views::PatternMatchingDlg::kTimeAnalysisId);
        });
        frame_->RunCommand(439);
    }
    EXPECT_TRUE(seen);
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    TimeAnaFrame* time = OpenTime();
    ASSERT_NE(time, nullptr);
    ExpectScriptProfiles(*time);
}

TEST_F(TimeCommandsTest, RankRowsArrangesTheRowsAndShowsTheRankingInTheDataViewInOneUndoStep) {
    SelectPatternGene();
    // A copy of the row order, not a reference, since ranking rearranges the subset itself.
    const std::vector<std::uint32_t> before = S().CompleteSet()->GetSubset().Rows().Entries();
    {
        ScopedBoxAnswers boxes({}, message_box::IdYes);
        OnNextModal answer([&](QWidget* d) {
            Click(d, views::PatternMatchingDlg::kSelectionId);
            Click(d, views::PatternMatchingDlg::kRankId);
        });
        frame_->RunCommand(439);
    }
    testing_support::WaitForCalculations(*frame_);
    const std::vector<std::uint32_t> after = S().CompleteSet()->GetSubset().Rows().Entries();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    // The pattern's own gene matches best.
    EXPECT_EQ(after.front(), 1u);
    auto* main = dynamic_cast<views::KDendrFrame*>(
        S().CompleteSet()->FindAnalysisView(session::kMainViewKind, true));
    ASSERT_NE(main, nullptr);
    const session::CurveList* profiles = main->ProfileList(true);
    ASSERT_NE(profiles, nullptr);
    int rankings = 0;
    for (const session::CurveItem& c : profiles->Items())
        if (Source(c.GetProgram()).find("RowMatchPatternUnweighted(") != std::string::npos) ++rankings;
    // Exactly one: none would mean the ranking is not shown, and two that it was added twice.
    EXPECT_EQ(rankings, 1);

    // A single undo has to bring back the row order and also remove the ranking profile. If they
    // were two steps, one of the two checks below would fail.
    frame_->RunCommand(frame::ID_UNDO);
    testing_support::WaitForCalculations(*frame_);
    EXPECT_EQ(S().CompleteSet()->GetSubset().Rows().Entries(), before);
    rankings = 0;
    for (const session::CurveItem& c : main->ProfileList(true)->Items())
        if (Source(c.GetProgram()).find("RowMatchPatternUnweighted(") != std::string::npos) ++rankings;
    EXPECT_EQ(rankings, 0);
}

TEST_F(TimeCommandsTest, TheWindowComesBackWithTheSessionAndAGoneLayerLeavesItEmpty) {
    SelectPatternGene();
    {
        ScopedBoxAnswers yes({}, message_box::IdYes);
        OnNextModal answer([&](QWidget* d) {
            Click(d, views::PatternMatchingDlg::kSelectionId);
            Click(d, views::PatternMatchingDlg::kTimeAnalysisId);
        });
        frame_->RunCommand(439);
    }
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    ASSERT_NE(OpenTime(), nullptr);
    // Read while the first session is still alive; these numbers are the reference for the
    // reloaded window.
    const std::vector<KElement> shifts = Vector("RowTimeShift('Complete set', expr)");

    const fs::path folder = platform::ConfigFolder() / "time sessions";
    fs::create_directories(folder);
    const fs::path file = folder / "timed.tvs";
    // The same answer serves both saving and loading. The path is captured by value, so the
    // callback stays valid until TearDown removes it.
    frame::SessionFileCommands::SetDialogAnswer(
        [file](const platform::qt::FileDialogRequest&) -> std::optional<std::string> { return file.string(); });
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_SAVE));
    }
    {
        ScopedBoxAnswers boxes;
        frame_->RunCommand(frame::ID_NEW_SESSION);
    }
    // With the window gone here, the one found after loading can only come from the file.
    EXPECT_EQ(OpenTime(), nullptr);
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_LOAD_SESSION));
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : "");
    }
    // The profiles are compared only once the calculations started by loading have ended.
    testing_support::WaitForCalculations(*frame_);
    TimeAnaFrame* back = OpenTime();
    ASSERT_NE(back, nullptr);
    // The variable is looked up again, as loading has replaced the session's contents and earlier
    // pointers into it no longer count.
    EXPECT_EQ(back->LayerVariable(), S().FindVariable("expr"));
    EXPECT_EQ(S().CompleteSet()->FindAnalysisView(TimeAnaFrame::kViewKind, true), back);
    ASSERT_EQ(back->Profiles().Size(), 2u);
    const RefTable& shown = std::next(back->Profiles().Items().begin())->GetValue();
    ASSERT_EQ(shifts.size(), static_cast<std::size_t>(kRows));
    for (int r = 0; r < kRows; ++r)
        EXPECT_EQ(shown.At(static_cast<std::uint32_t>(r)).value, shifts[static_cast<std::size_t>(r)].value) << r;
    // Exactly the window's two programs came back, not a copy of them beside new ones.
    int timePrograms = 0;
    std::vector<script::KProgram> programs;
    S().GetAllPrograms(programs);
    for (const script::KProgram& p : programs)
        if (Source(p).find("RowTime") != std::string::npos) ++timePrograms;
    EXPECT_EQ(timePrograms, 2);

    // A state whose layer is gone: the window keeps no profiles.
    std::ostringstream text;
    {
        // The writer goes out of scope before the text is taken, so anything it writes on
        // destruction is included.
        XmlWriter writer(text);
        back->WriteState(writer);
    }
    std::string state = text.str();
    const std::string name = "Name=\"expr\"";
    // The last mention of the layer is the one replaced. The assertion stops the test if the name
    // is not written at all, since the check of the missing layer would then prove nothing.
    const std::size_t at = state.rfind(name);
    ASSERT_NE(at, std::string::npos) << state;
    state.replace(at, name.size(), "Name=\"gone\"");
    std::istringstream in(state);
    XmlReader reader(in);
    back->ReadState(reader);
    EXPECT_EQ(back->Profiles().Size(), 0u);
    EXPECT_EQ(back->LayerVariable(), nullptr);
}

TEST_F(TimeCommandsTest, AColumnAnalysisRunsOverTheGenesTimesAndShowsTheColumnFunctions) {
    session::KTableInfo& genes = *S().GetTableInfo(true);
    genes.SetHasTimes(true);
    // Half an hour between genes, now the time axis: each array is a course of 12 points, and the
    // result holds one shift for each of the 8 arrays.
    for (int r = 0; r < kRows; ++r) genes.SetTime(static_cast<std::size_t>(r), 1800 * r);
    // The column pattern comes from a selected array: array 3.
    const std::uint32_t array = 3;
    frame::ToggleEntries(*frame_, false, std::span<const std::uint32_t>(&array, 1));
    RunFromDialog(true);
    TimeAnaFrame* time = OpenTime();
    ASSERT_NE(time, nullptr);
    // The two flags answer different questions: the analysis ran over the columns, yet IsRows
    // stays true for the window.
    EXPECT_FALSE(time->AnalysisRows());
    EXPECT_TRUE(time->IsRows());
    ASSERT_EQ(time->Profiles().Size(), 2u);
    const session::CurveItem& shift = *std::next(time->Profiles().Items().begin());
    EXPECT_NE(Source(shift.GetProgram()).find("ColTimeShift"), std::string::npos);
    const std::vector<KElement> s = Vector("ColTimeShift('Complete set', expr)");
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kColumns));
    for (int c = 0; c < kColumns; ++c)
        EXPECT_EQ(shift.GetValue().At(static_cast<std::uint32_t>(c)).value, s[static_cast<std::size_t>(c)].value) << c;
    // The pattern's own array matches itself at no shift.
    EXPECT_NEAR(s[array].value, 0.0f, 1e-3f);
}

TEST_F(TimeCommandsTest, AnotherLayersResultMovesTheWindowAndClosingItTakesItsProgramsAlong) {
    Command("CreateLayer(\"twice\")");
    session::LayerData& expr = static_cast<KLayerAccess*>(S().FindVariable("expr")->Value())->GetData();
    session::LayerData& twice = static_cast<KLayerAccess*>(S().FindVariable("twice")->Value())->GetData();
    // Doubling every value leaves the correlations as they were, so the numbers could not tell the
    // two layers apart. The test therefore goes by the layer variable and the program text.
    for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(kRows); ++r)
        for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(kColumns); ++c)
            twice.At(r, c) = KElement(2 * expr.At(r, c).value, 0.0f);
    SelectPatternGene();
    RunFromDialog(false, "expr");
    TimeAnaFrame* time = OpenTime();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->LayerVariable(), S().FindVariable("expr"));
    RunFromDialog(false, "twice");
    // Still the one window of the subset's genes, now on the other layer with its programs.
    ASSERT_EQ(OpenTime(), time);
    EXPECT_EQ(time->LayerVariable(), S().FindVariable("twice"));
    ASSERT_EQ(time->Profiles().Size(), 2u);
    EXPECT_NE(Source(time->Profiles().Items().front().GetProgram()).find("twice"), std::string::npos);
    // Two and not four: the programs for "expr" must have gone when the window moved to "twice".
    EXPECT_EQ(ProgramsNaming("RowTime"), 2);

    QMdiSubWindow* sub = nullptr;
    for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
        if (frame::TimeInSubWindow(w) == time) sub = w;
    ASSERT_NE(sub, nullptr);
    // Closing may delete the window, so from here on the tests look it up again and no longer use
    // the old pointer.
    sub->close();
    // The plot bars showed the window's profiles: they paint none of them once it is gone.
    QTest::qWait(50);
    EXPECT_EQ(OpenTime(), nullptr);
    EXPECT_EQ(S().CompleteSet()->FindAnalysisView(TimeAnaFrame::kViewKind, true), nullptr);
    EXPECT_EQ(ProgramsNaming("RowTime"), 0);
}

// A new analysis runs on the worker while the scripts (the window's profiles among them) read the result on
// the main thread: until it is complete they read the old result, whole.
TEST_F(TimeCommandsTest, WhileTheAnalysisIsRecalculatedTheScriptsReadTheOldResultWhole) {
    SelectPatternGene();
    RunFromDialog();
    TimeAnalysis* part = RowAnalysis();
    ASSERT_TRUE(part && part->IsValid());
    // Exceptions are swallowed and leave the list empty, which then fails the comparison. Letting
    // one escape while the worker is unjoined would destroy a running std::thread and end the
    // whole process.
    const auto shifts = [&] {
        std::vector<float> values;
        try {
            for (const KElement& e : Vector("RowTimeShift('Complete set', expr)")) values.push_back(e.value);
        } catch (const std::exception&) {
        }
        return values;
    };
    const std::vector<float> before = shifts();
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kRows));
    // The pattern run backwards: another peak, other shifts.
    RefTable pattern = part->Pattern();
    // The elements are copied out first, because writing backwards in place would overwrite values
    // still to be read. Of 8 points, index 3 moves to 7 - 3 = 4, so the peak goes from hour 3 to
    // hour 4.
    std::vector<KElement> reversed(pattern.Elements().rbegin(), pattern.Elements().rend());
    for (std::uint32_t i = 0; i < reversed.size(); ++i) pattern.Element(i) = reversed[i];
    part->SetPattern(pattern);
    testing_support::HeldCalculation held;
    std::thread worker([&] { part->Calculate(ProgressLink(&held)); });
    // Without this wait the read below could happen before the calculation has begun and would
    // prove nothing.
    held.WaitUntilHeld();
    const std::vector<float> read = shifts();
    // The release has to come before the join, or the worker would stay held and the join would
    // never return. The comparisons follow the join, so a failure cannot leave the thread running.
    held.Release();
    worker.join();
    EXPECT_EQ(read, before);
    ASSERT_TRUE(part->IsValid());
    // The new result must differ, otherwise the equality above would hold even if the script had
    // read the new values.
    EXPECT_NE(shifts(), before);
}

// An analysis asked for while another calculation holds the pairing runs once the pairing is free, instead
// of leaving the part as it was.
TEST_F(TimeCommandsTest, AnAnalysisAskedForWhileThePairingIsBusyRunsOnceItIsFree) {
    SelectPatternGene();
    RunFromDialog();
    TimeAnalysis* part = RowAnalysis();
    ASSERT_TRUE(part && part->IsValid());
    // Drops the result of the first run, which would otherwise satisfy the final check by itself.
    part->Clear();
    // The calculation is asked for from inside the busy period, and its result is checked only
    // after the helper has returned.
    testing_support::RunWhilePairingBusy(*part->Owner(), [&](const ProgressLink& link) { part->Calculate(link); });
    EXPECT_TRUE(part->IsValid());
}

} // namespace time_commands_test
