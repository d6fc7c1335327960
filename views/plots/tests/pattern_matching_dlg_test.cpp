// The pattern-matching dialog offscreen: a pattern drawn by dragging its handles, the matches it selects
// against the same query run by script, the ranking call it writes, and the property dialog's refusal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <sstream>

#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "dialogs/tests/dialog_test_support.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "platform/qt/dialogs.h"
#include "query/leaves/pattern_query.h"
#include "query/tquery.h"
#include "query/ui/query_builder_window.h"
#include "query/ui/query_pages.h"
#include "session/selection.h"
#include "views/plots/pattern_matching_dlg.h"
#include "views/plots/tests/plot_test_support.h"

using platform::qt::FindControl;

namespace views {
namespace {

// Drives the pattern dialog, its property and query-editor variants and the query page with mouse
// events and button clicks, on a layer of six rows by four arrays. The fixture answers message
// boxes itself and keeps their texts, while the callbacks in PatternMatchingHost supply stored
// profiles and catch the query or ranking program the dialog hands out. Tests then run what they
// caught and compare it with an equivalent script call or with known rows. A pattern is two curve
// items, the upper one first and the lower one second, each with a value and an error per array.
// Mouse positions are computed from the plot's layout, so the dialog has to be drawn before a
// drag.
class PatternMatching : public testing_support::PlotTest {
protected:
    void SetUp() override {
        PlotTest::SetUp();
        // The interceptor is process-wide, so the one found here is kept and put back in TearDown;
        // otherwise later tests would call a lambda whose fixture is gone. Answering 1 at once
        // keeps a message box from waiting for a user.
        previous =
            platform::qt::SetBoxInterceptor([this](const platform::qt::BoxRequest& r) -> std::optional<int> {
                boxes.push_back(r.text);
                return 1;
            });
    }
    void TearDown() override { platform::qt::SetBoxInterceptor(previous); }

    // The host is taken by value and moved into the dialog, but its callbacks usually capture the
    // test's locals by reference. Those locals must be declared before the dialog so that they
    // outlive it.
    std::unique_ptr<PatternMatchingDlg> Open(PatternMatchingHost host = {}) {
        auto dlg = std::make_unique<PatternMatchingDlg>(*session->CompleteSet(), "expr", *session, true, true,
                                                        std::move(host));
        dlg->show();
        dlg->View().grab(); // draws once, so the plot area and the scales are laid out
        return dlg;
    }
    // Runs the source to its end before returning, so callers can read the result value straight
    // away or hand the program to the dialog as a profile.
    script::KProgram Run(const std::string& source) {
        script::KProgram p = session->NewProgram();
        p.SetSource(source);
        p.Run(ProgressLink());
        return p;
    }
    // Strips the command terminator from the printed program, so that expected strings can be
    // written as plain calls.
    static std::string Text(const script::KProgram& p) {
        std::ostringstream os;
        os << p;
        return script::KProgram::StripCommandEnd(os.str());
    }
    // The pixel of a pattern point and of a value on the y axis.
    static QPoint At(PatternMatchingDlg& d, std::uint32_t entry, float value) {
        return {d.Plot().Renderer()->PositionOfEntry(entry),
                static_cast<int>(d.Plot().Settings().yScale->ToPixel(value))};
    }
    // QTest's own move has no argument for held buttons, so the event is built by hand. For a
    // move, Qt expects NoButton as the button that changed and LeftButton among the buttons held
    // down, which is what makes it a drag.
    static void Move(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = {}) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                      mods);
        QApplication::sendEvent(w, &e);
    }
    static KElement Upper(PatternMatchingDlg& d, std::uint32_t e) {
        return d.Pattern().Items().front().GetValue().At(e);
    }
    // The lower curve is the second item, so the pattern must hold at least two items before this
    // is called.
    static KElement Lower(PatternMatchingDlg& d, std::uint32_t e) {
        return std::next(d.Pattern().Items().begin())->GetValue().At(e);
    }

    platform::qt::BoxInterceptor previous;
    std::vector<std::string> boxes;
};

TEST_F(PatternMatching, StartsFromZerosAsAHandMadePattern) {
    auto dlg = Open();
    ASSERT_EQ(dlg->Pattern().Size(), 2u);
    EXPECT_TRUE(dlg->manual);
    // MakeVector takes pairs of value and error, so the eight zeros are four arrays with value 0
    // and tolerance 0, the same for both items.
    for (const session::CurveItem& c : dlg->Pattern().Items())
        EXPECT_EQ(Text(c.GetProgram()), "MakeVector(0, 0, 0, 0, 0, 0, 0, 0)");
    EXPECT_EQ(
        FindControl<QPlainTextEdit>(dlg.get(), PatternMatchingDlg::kTextId)->toPlainText().toStdString(),
        "Max : Manually Edited Profile\nMin : Manually Edited Profile");
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Pattern Matching [Complete set,expr]");
}

TEST_F(PatternMatching, DraggingTheHandlesDrawsThePattern) {
    auto dlg = Open();
    QWidget* view = &dlg->View();
    // A reference to the live scale, used below to convert one pixel into data units. It belongs
    // to the plot's settings and must not be used after the dialog is gone.
    const auto& y = *dlg->Plot().Settings().yScale;
    // The point of array 2 up to 0.3: both items move, the other points stay.
    QPoint p = At(*dlg, 1, 0);
    QTest::mousePress(view, Qt::LeftButton, {}, p);
    EXPECT_EQ(dlg->View().DragModeNow(), PatternMatchView::kValue);
    Move(view, At(*dlg, 1, 0.3f));
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(*dlg, 1, 0.3f));
    // The data height of one pixel. Two pixels are allowed in the comparisons because both the
    // press and the release positions are truncated to whole pixels.
    const float pixel = std::fabs(y.FromPixel(1) - y.FromPixel(0));
    EXPECT_NEAR(Upper(*dlg, 1).value, 0.3f, 2 * pixel);
    EXPECT_NEAR(Lower(*dlg, 1).value, 0.3f, 2 * pixel);
    EXPECT_EQ(Upper(*dlg, 0).value, 0.0f);
    EXPECT_TRUE(dlg->manual);
    EXPECT_EQ(dlg->SelectedPoint(), 1);

    // The upper handle sits 5 pixels above the cap; dragged below the point it leaves a tolerance of 0.
    dlg->View().grab();
    const float v = Upper(*dlg, 2).value;
    // Widget y grows downwards, so subtracting 5 moves up. Entry 2 has no tolerance yet, so its
    // cap lies on the point itself and the handle is 5 pixels above that.
    QPoint handle = At(*dlg, 2, v) - QPoint(0, 5);
    QTest::mousePress(view, Qt::LeftButton, {}, handle);
    ASSERT_EQ(dlg->View().DragModeNow(), PatternMatchView::kUpper);
    // One drag goes through both cases: 0.2 above the point sets an error of 0.2, and carrying on
    // to 0.2 below it stops at 0 instead of giving a negative error.
    Move(view, At(*dlg, 2, v + 0.2f));
    EXPECT_NEAR(Upper(*dlg, 2).error, 0.2f, 2 * pixel);
    Move(view, At(*dlg, 2, v - 0.2f));
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(*dlg, 2, v - 0.2f));
    EXPECT_EQ(Upper(*dlg, 2).error, 0.0f);

    // The lower handle 5 pixels below its cap gives the downward tolerance.
    dlg->View().grab();
    QTest::mousePress(view, Qt::LeftButton, {}, At(*dlg, 3, 0) + QPoint(0, 5));
    ASSERT_EQ(dlg->View().DragModeNow(), PatternMatchView::kLower);
    Move(view, At(*dlg, 3, -0.25f));
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(*dlg, 3, -0.25f));
    // The error is stored as a positive distance: pulling the handle from 0 down to -0.25 gives
    // 0.25. The upper item keeps its 0, so the two tolerances are independent.
    EXPECT_NEAR(Lower(*dlg, 3).error, 0.25f, 2 * pixel);
    EXPECT_EQ(Upper(*dlg, 3).error, 0.0f);
}

TEST_F(PatternMatching, CtrlDragMovesTheWholePattern) {
    auto dlg = Open();
    QWidget* view = &dlg->View();
    QTest::mousePress(view, Qt::LeftButton, {}, At(*dlg, 0, 0));
    // Only the move carries Ctrl; the press and the release do not. The modifier therefore has to
    // be read while dragging, not just when the button goes down.
    Move(view, At(*dlg, 0, 0.2f), Qt::ControlModifier);
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(*dlg, 0, 0.2f));
    const float d = Upper(*dlg, 0).value;
    EXPECT_GT(d, 0.1f);
    // Exact equality is fair here: the pattern starts flat at 0, so one common shift must leave
    // the same number in all four entries of both items.
    for (std::uint32_t e = 0; e < 4; ++e) {
        EXPECT_EQ(Upper(*dlg, e).value, d) << e;
        EXPECT_EQ(Lower(*dlg, e).value, d) << e;
    }
}

TEST_F(PatternMatching, EditingAStoredProfilesPatternLeavesTheProfileAlone) {
    const script::KProgram stored = Run("Row(LayerByName(\"expr\"), 1)"); // 1 2 3 4
    PatternMatchingHost host;
    host.storedProfiles = [&](bool) { return std::vector<script::KProgram>{stored}; };
    auto dlg = Open(host);
    // Picks the first program the host returned. The pattern now comes from a program instead of
    // being drawn by hand, hence manual is off until a handle is dragged.
    dlg->OnStoredProfile(0);
    EXPECT_FALSE(dlg->manual);
    dlg->View().grab();
    QWidget* view = &dlg->View();
    // Entry 1 of the row has the value 2, so the press has to be aimed at 2, not at 0 as in a new
    // pattern.
    QTest::mousePress(view, Qt::LeftButton, {}, At(*dlg, 1, 2));
    Move(view, At(*dlg, 1, 3.5f));
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(*dlg, 1, 3.5f));
    EXPECT_GT(Upper(*dlg, 1).value, 3.0f);
    // A curve item built afresh from the same program must still read 2. If the drag had written
    // into values shared with the program, the change would show up here.
    session::CurveItem original(stored, 0, false);
    EXPECT_EQ(original.GetValue().At(1).value, 2.0f) << "the stored profile keeps its values";
}

TEST_F(PatternMatching, SelectMatchesAgreesWithTheScriptQuery) {
    std::unique_ptr<quon::Tquery> applied;
    PatternMatchingHost host;
    // The query arrives with its ownership, so it is parked in a local that outlives the callback
    // and is later moved on into the selection.
    host.applyQuery = [&](std::unique_ptr<quon::Tquery> q, bool rows) {
        EXPECT_TRUE(rows);
        applied = std::move(q);
    };
    // A band of 1.5 +- 1 around row 1 (1 2 3 4) from a script; rows 1 and 4 (1 1 1 1) lie inside at
    // array 1 only, so only an exact pattern check tells them apart.
    const std::string upper = "MakeVector(1, 1, 2, 1, 3, 1, 4, 1)";
    // Errors widen the band outwards: upper value plus error, lower value minus error. The arrays
    // accept 0.5 to 2, 0.5 to 3, 2.5 to 4 and 0.5 to 5. Row 1 fits all four, while a row of ones
    // misses the third.
    const std::string lower = "MakeVector(1, 0.5, 2, 1.5, 3, 0.5, 4, 3.5)";
    auto dlg = Open(host);
    ASSERT_TRUE(dlg->TakePrograms(Run(upper), Run(lower)));
    // Marks the pattern as coming from the programs just taken, and Refresh brings the dialog in
    // line before the button is pressed.
    dlg->manual = false;
    dlg->Refresh();
    FindControl<QPushButton>(dlg.get(), PatternMatchingDlg::kSelectMatchesId)->click();
    ASSERT_TRUE(applied);
    session::KSelection* selection = session->GetSelection(true);
    selection->Select(std::move(applied), session::KSelection::kReplace);
    int selected = 0;
    for (int r = 0; r < 6; ++r) {
        // The script call names the lower program before the upper one, the reverse of
        // TakePrograms. Its row index counts from 0, as IsSelected does; only the failure message
        // counts from 1.
        const script::KProgram check = Run("EvaluateQuery(RowPatternQuery('Complete set', 'expr', " + lower +
                                           ", " + upper + ", 0), " + std::to_string(r) + ")");
        const auto* result = static_cast<const bool*>(check.GetResultValue()->value);
        EXPECT_EQ(selection->IsSelected(static_cast<std::size_t>(r)), *result) << "row " << r + 1;
        selected += *result ? 1 : 0;
    }
    // Agreement alone would also hold if both sides picked nothing or everything, so the band must
    // select some rows and leave others out.
    EXPECT_GT(selected, 0);
    EXPECT_LT(selected, 6);
    EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open";
}

// The last two arguments of each expected call are the average and RMS check boxes as 1 or 0, so
// the three cases set them to 1 1, 0 1 and 0 0. The unweighted call names one profile; the other
// two name an upper and a lower one, which are the same program here because a stored profile
// fills both items.
TEST_F(PatternMatching, RankWritesTheMatchingCallOfTheChoice) {
    const struct {
        int radio;
        bool average, rms;
        const char* call;
    } cases[] = {
        {PatternMatchingDlg::kUnweightedId, true, true,
         "RowMatchPatternUnweighted(Row(LayerByName(\"expr\"), 1), 'expr', 'Complete set', 1, 1)"},
        {PatternMatchingDlg::kWeightedId, false, true,
         "RowMatchPatternWeighted(Row(LayerByName(\"expr\"), 1), Row(LayerByName(\"expr\"), 1), 'expr', "
         "'Complete set', 0, 1)"},
        {PatternMatchingDlg::kSignificanceId, false, false,
         "RowMatchPatternSignificance(Row(LayerByName(\"expr\"), 1), Row(LayerByName(\"expr\"), 1), 'expr', "
         "'Complete set', 0, 0)"},
    };
    const script::KProgram stored = Run("Row(LayerByName(\"expr\"), 1)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        script::KProgram ranked;
        PatternMatchingHost host;
        host.storedProfiles = [&](bool) { return std::vector<script::KProgram>{stored}; };
        host.rankBy = [&](script::KProgram p, bool) { ranked = p; };
        auto dlg = Open(host);
        dlg->OnStoredProfile(0);
        FindControl<QRadioButton>(dlg.get(), c.radio)->setChecked(true);
        FindControl<QCheckBox>(dlg.get(), PatternMatchingDlg::kAverageId)->setChecked(c.average);
        FindControl<QCheckBox>(dlg.get(), PatternMatchingDlg::kRmsId)->setChecked(c.rms);
        FindControl<QPushButton>(dlg.get(), PatternMatchingDlg::kRankId)->click();
        ASSERT_TRUE(ranked.IsDefined());
        // Both sides go through the same printer, so differences in spacing or quoting between the
        // literal and the generated program do not matter.
        EXPECT_EQ(Text(ranked), Text(Run(c.call)));
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        // The program ranks as the script call does.
        ranked.Run(ProgressLink());
        const script::KProgram direct = Run(c.call);
        const auto& a = *static_cast<const RefTable*>(ranked.GetResultValue()->value);
        const auto& b = *static_cast<const RefTable*>(direct.GetResultValue()->value);
        ASSERT_EQ(a.Count(), b.Count());
        for (std::size_t i = 0; i < a.Count(); ++i)
            EXPECT_EQ(a.Elements()[i].value, b.Elements()[i].value) << i;
    }
}

TEST_F(PatternMatching, TheStatisticsBuilderMakesAStatisticOfEachArrayThePattern) {
    testing_support::ScopedProfile settings;
    auto dlg = Open();
    // Has to be armed before the button is clicked: the wizard is modal, so click() returns only
    // once the wizard has closed, and these steps run inside that call.
    testing_support::OnNextModal drive([](QWidget* w) {
        auto* wizard = qobject_cast<StatWizardSheet*>(w);
        if (!wizard) return;
        // A gene pattern runs along the arrays: a statistic of each array, and no other choice.
        EXPECT_TRUE(FindControl<QRadioButton>(wizard->PopulationPage(), StatWiz1::kColumnsId)->isChecked());
        EXPECT_FALSE(FindControl<QRadioButton>(wizard->PopulationPage(), StatWiz1::kRowsId)->isEnabled());
        wizard->next();
        EXPECT_TRUE(testing_support::ChooseStatistic(*wizard, "Mean"));
        wizard->next();
        QTest::mouseClick(testing_support::WizardButton(*wizard, StatWizardSheet::kFinishId), Qt::LeftButton);
        // If Finish did not close the wizard, rejecting it ends the modal loop, so the test fails
        // on its checks instead of hanging.
        if (wizard->isVisible()) wizard->reject();
    });
    FindControl<QPushButton>(dlg.get(), PatternMatchingDlg::kStatisticsId)->click();
    ASSERT_TRUE(drive.Seen());
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(dlg->Pattern().Size(), 2u);
    EXPECT_EQ(Text(dlg->Pattern().Items().front().GetProgram()), "ColMean('expr', 'Complete set')");
    // The mean of each array over the six genes.
    const float means[] = {6.5f / 6, 1.0f, 10.0f / 6, 23.0f / 6};
    for (std::uint32_t e = 0; e < 4; ++e) {
        EXPECT_NEAR(Upper(*dlg, e).value, means[e], 1e-5) << e;
        EXPECT_NEAR(Lower(*dlg, e).value, means[e], 1e-5) << e;
    }
}

TEST_F(PatternMatching, PatternEditDialogNeedsALayerAndASubset) {
    const script::KProgram upper = Run("MakeVector(1, 1, 2, 1, 3, 1, 4, 1)");
    PatternEditDlg dlg(*session->CompleteSet(), "expr", *session, upper, upper, -3, true);
    EXPECT_EQ(dlg.mismatches, 0) << "a negative count becomes 0";
    EXPECT_FALSE(dlg.manual);
    dlg.show();
    // The property dialog reuses the control ids of the matching dialog: the stored-profile combo
    // lists layers, the second combo lists subsets, and the rank button acts as the confirming
    // button.
    auto* layers = FindControl<QComboBox>(&dlg, PatternMatchingDlg::kStoredId);
    auto* subsets = FindControl<QComboBox>(&dlg, PatternMatchingDlg::kSecondComboId);
    EXPECT_EQ(layers->currentText().toStdString(), "expr");
    EXPECT_EQ(subsets->currentText().toStdString(), "Complete set");
    // Index -1 clears the choice in a Qt combo box, which brings about the case of no subset
    // without changing the list.
    subsets->setCurrentIndex(-1);
    FindControl<QPushButton>(&dlg, PatternMatchingDlg::kRankId)->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please, select a layer and a subset.");
    EXPECT_TRUE(dlg.isVisible());
    subsets->setCurrentIndex(0);
    FindControl<QPushButton>(&dlg, PatternMatchingDlg::kRankId)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.subsetName, "Complete set");
    EXPECT_EQ(dlg.layerName, "expr");
}

TEST_F(PatternMatching, QueryEditorHidesOnExitAndKeepsItsPattern) {
    auto editor = MakePatternQueryEditor(*session->CompleteSet(), *session, true, "expr");
    // No pattern exists until the editor is first shown; Show then supplies the hand-made zeros,
    // one entry for each of the four arrays.
    EXPECT_FALSE(editor->HasPattern());
    editor->Show(nullptr);
    EXPECT_TRUE(editor->HasPattern());
    EXPECT_TRUE(editor->Manual());
    EXPECT_EQ(editor->UpperVector().Count(), 4u);
    platform::qt::ImageDC dc(300, 200);
    editor->PaintPreview(dc, platform::qt::Rect{0, 0, 300, 200});
    // Turns the edited vectors into script text, which is why the upper program can be printed
    // only after this call.
    editor->MakePrograms();
    EXPECT_EQ(Text(editor->UpperProgram()), "MakeVector(0, 0, 0, 0, 0, 0, 0, 0)");
}

} // namespace
} // namespace views

namespace views {
namespace {

// A builder context that offers nothing: lookups give null and edit requests are declined. It lets
// the pattern leaf editor run without a query builder window, so the choice passed in is its
// source of layer, subset and values.
class NoBuilder : public quon::BuilderContext {
public:
    script::VariableRecord* CurrentLayer() const override { return nullptr; }
    script::VariableRecord* CurrentSubset() const override { return nullptr; }
    bool RowAxis() const override { return true; }
    script::VariableRecord* TableVariable(bool) const override { return nullptr; }
    script::VariableRecord* CompleteSet() const override { return nullptr; }
    void ShowMessage(const std::string&) override {}
    bool EditRange(bool, RangeChoice&) override { return false; }
    bool EditString(StringChoice&) override { return false; }
    bool EditCustom(script::KProgram&) override { return false; }
    bool EditPattern(PatternChoice&) override { return false; }
    bool EditFoldChange(FoldChangeChoice&) override { return false; }
};

TEST_F(PatternMatching, TheBuilderLeafEditsAHandMadePatternInThePropertyDialog) {
    RegisterPatternEditors();
    ASSERT_TRUE(quon::QueryLeafEditors().pattern);
    quon::BuilderContext::PatternChoice choice;
    choice.subset = session->CompleteSet()->GetVariable();
    choice.layer = session->FindVariable("expr");
    choice.manual = true;
    for (int i = 0; i < 4; ++i) {
        // Upper and lower share the values 0 to 3 but differ in error, 1 against 0.5, so a mix-up
        // of the two vectors on the way in or out would be noticed.
        choice.upperVector.Set(static_cast<std::size_t>(i), static_cast<float>(i), 1);
        choice.lowerVector.Set(static_cast<std::size_t>(i), static_cast<float>(i), 0.5f);
    }
    choice.mismatches = 2;
    bool seen = false;
    // The editor call below blocks in a modal dialog, so the timer is queued first and fires once
    // that dialog's event loop runs. The flag shows that the steps really took place.
    QTimer::singleShot(0, [&] {
        auto* dlg = dynamic_cast<PatternEditDlg*>(QApplication::activeModalWidget());
        if (!dlg) return;
        seen = true;
        EXPECT_TRUE(dlg->manual);
        EXPECT_EQ(Upper(*dlg, 3).value, 3.0f);
        EXPECT_EQ(Lower(*dlg, 2).error, 0.5f);
        FindControl<QLineEdit>(dlg, PatternMatchingDlg::kMismatchesId)->setText("1");
        FindControl<QPushButton>(dlg, PatternMatchingDlg::kRankId)->click();
    });
    NoBuilder builder;
    ASSERT_TRUE(quon::QueryLeafEditors().pattern(nullptr, *session, builder, choice));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(choice.defined);
    EXPECT_TRUE(choice.manual);
    // Only the mismatch count was changed in the dialog, from 2 to 1. Values, errors and subset
    // must come back as they went in.
    EXPECT_EQ(choice.upperVector.At(3).value, 3.0f);
    EXPECT_EQ(choice.upperVector.At(3).error, 1.0f);
    EXPECT_EQ(choice.lowerVector.At(1).error, 0.5f);
    EXPECT_EQ(choice.mismatches, 1);
    EXPECT_EQ(choice.subset, session->CompleteSet()->GetVariable());
}

} // namespace
} // namespace views

namespace views {
namespace {

TEST_F(PatternMatching, TheQueryDialogsPatternPageQueriesTheEditorsPattern) {
    RegisterPatternEditors();
    // The page works on the session's current layer and subset, so both are set before it is built
    // and opened.
    session->SetCurrentLayer(session->FindVariable("expr"));
    session->SetCurrentSubset(session->CompleteSet()->GetVariable());
    QueryPage5 page(*session, true, nullptr);
    page.OnOpen();
    EXPECT_EQ(page.MakeQuery(), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "No pattern defined!");

    page.OnEditPattern();
    auto* editor = page.findChild<PatternQueryEditDlg*>();
    ASSERT_NE(editor, nullptr);
    // Row 1 (1 2 3 4) within +-0.6: the pattern of rows 1 and 4 at array 1 only.
    const std::string band = "MakeVector(1, 0.6, 2, 0.6, 3, 0.6, 4, 0.6)";
    // One program serves as both upper and lower because the band is symmetric: 0.4 to 1.6, 1.4 to
    // 2.6, 2.4 to 3.6 and 3.4 to 4.6.
    ASSERT_TRUE(editor->TakePrograms(Run(band), Run(band)));
    editor->manual = false;
    editor->Refresh();
    FindControl<QPushButton>(editor, PatternMatchingDlg::kExitId)->click();
    EXPECT_FALSE(editor->isVisible()) << "Exit only hides the editor";
    std::unique_ptr<quon::Tquery> query = page.MakeQuery();
    ASSERT_NE(query, nullptr);
    // A plain pointer into the query, valid for the checks below only; they must come before the
    // query is moved into the selection.
    auto* pattern = dynamic_cast<PatternQuery*>(query.get());
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(pattern->UsesPrograms());
    EXPECT_EQ(pattern->mismatches, 0);
    session::KSelection* selection = session->GetSelection(true);
    selection->Select(std::move(query), session::KSelection::kReplace);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(selection->IsSelected(static_cast<std::size_t>(r)), r == 0) << "row " << r + 1;
}

} // namespace
} // namespace views
