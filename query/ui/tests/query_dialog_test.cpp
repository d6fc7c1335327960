// The query dialog: the query each page builds, the three modes, refused input and what one opening leaves
// for the next.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "dialogs/tests/dialog_test_support.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "platform/qt/questions.h"
#include "platform/qt/testing/gui_testing.h"
#include "query/additional_queries.h"
#include "query/advanced_query.h"
#include "query/kquery.h"
#include "query/tquery.h"
#include "query/ui/additional_query_dlg.h"
#include "query/ui/query_builder_window.h"
#include "query/ui/query_dialog.h"
#include "query/ui/query_pages.h"
#include "query/ui/select_advanced_dlg.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/selection.h"
#include "session/session.h"

namespace {

using platform::qt::FindControl;
using testing_support::ScopedBoxAnswers;

// Six genes over four arrays. "L" ranges over [-3, 4] with errors up to 0.5; "Z" has no error at all; "P"
// is positive everywhere, as fold changes need.
// The genes carry "Name" and "Tip".
const char* kSessionScript = R"(CreateSession(6, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("L");
CreateLayer("Z");
layer *l = LayerByName("L");
layer *z = LayerByName("Z");
SetDataVal(l, 1, 1, -2); SetDataVal(l, 1, 2, -1); SetDataVal(l, 1, 3, 0.5); SetDataVal(l, 1, 4, 1);
SetDataVal(l, 2, 1, -1); SetDataVal(l, 2, 2, 1); SetDataVal(l, 2, 3, 2); SetDataVal(l, 2, 4, 3);
SetDataVal(l, 3, 1, 3); SetDataVal(l, 3, 2, 2); SetDataVal(l, 3, 3, 1); SetDataVal(l, 3, 4, -1);
SetDataVal(l, 4, 1, 4); SetDataVal(l, 4, 2, -1); SetDataVal(l, 4, 3, 2); SetDataVal(l, 4, 4, 0);
SetDataVal(l, 5, 1, 2); SetDataVal(l, 5, 2, 2.5); SetDataVal(l, 5, 3, 1); SetDataVal(l, 5, 4, -2);
SetDataVal(l, 6, 1, 0.25); SetDataVal(l, 6, 2, 1.5); SetDataVal(l, 6, 3, -3); SetDataVal(l, 6, 4, 2);
SetDataErr(l, 1, 1, 0.1); SetDataErr(l, 2, 2, 0.5); SetDataErr(l, 3, 3, 0.2); SetDataErr(l, 6, 4, 0.4);
SetDataVal(z, 1, 1, 1); SetDataVal(z, 2, 2, 2);
CreateLayer("P");
layer *p = LayerByName("P");
SetRow(p, 1, MakeVector(8, 0, 9, 0, 10, 0, 11, 0)); SetRow(p, 2, MakeVector(7, 0, 6, 0, 5, 0, 4, 0));
SetRow(p, 3, MakeVector(12, 0, 13, 0, 14, 0, 15, 0)); SetRow(p, 4, MakeVector(3, 0, 2, 0, 1, 0, 2, 0));
SetRow(p, 5, MakeVector(9, 0, 9.5, 0, 10, 0, 10.5, 0)); SetRow(p, 6, MakeVector(5, 0, 6, 0, 7, 0, 8, 0));
RowAddField("Name"); RowAddField("Tip");
RowSetField(1, 1, "alpha"); RowSetField(2, 1, "Beta"); RowSetField(3, 1, "gamma");
RowSetField(4, 1, "beta"); RowSetField(5, 1, "xbetax"); RowSetField(6, 1, "delta");
RowSetField(1, 2, "t1"); RowSetField(4, 2, "beta");
)";

// Gives the query's printed form, which the tests compare with the text of a script call. As that
// form can often be run as script again, the same string also serves to work out the expected
// selection.
std::string Printed(const quon::Tquery& query) {
    std::ostringstream os;
    query.Print(os);
    return os.str();
}

// Owns a session made from the script above and one query dialog, created at the first Open and
// kept for later openings. A test opens the dialog, turns to a page, fills controls by id and
// presses OK or Apply; the applier then selects on the session and notes the mode and the printed
// query. The selection is checked against ScriptSelection, which runs the same query as script on
// a selection of its own. Message boxes that a test expects need their own ScopedBoxAnswers, or
// TearDown fails.
class QueryDialogTest : public ::testing::Test {
public:
    // The cases' fill functions reach the controls.
    void SetUp() override {
        // The script below calls built-in functions, so they are installed before any program gets
        // its source.
        script::InstallBuiltinFunctions();
        session_ = std::make_unique<session::Session>();
        session_->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = session_->NewProgram();
        ASSERT_TRUE(program.SetSource(kSessionScript));
        program.Run(ProgressLink());
        // The pages start from the current layer and subset; the ranges expected in the tests are
        // those of L.
        session_->SetCurrentLayer(session_->FindVariable("L"));
        session_->SetCurrentSubset(session_->FindVariable("Complete set"));
        // These lists are shared beyond one dialog, so entries from another test are removed
        // before and after each test. An entry left over would make the button for additional
        // queries visible.
        RowAdditionalQueries().clear();
        ColumnAdditionalQueries().clear();
    }
    void TearDown() override {
        // The message is put together when the check fails, so the first box is not read from an
        // empty list.
        EXPECT_EQ(unexpected_.Count(), 0u) << unexpected_.Asked()[0].text;
        // The dialog goes before the fixture's other members, because it works on the session and
        // its applier writes to the fixture.
        dialog_.reset();
        RowAdditionalQueries().clear();
        ColumnAdditionalQueries().clear();
    }

    // A dialog whose applier selects on the session as the main frame does, and notes what it was given.
    QueryDialog& Open(bool rows = true) {
        // An existing dialog is shown again with its remembered values, and the argument then has
        // no effect. A test that needs a fresh dialog or the other axis resets dialog_ first.
        if (!dialog_) {
            dialog_ =
                std::make_unique<QueryDialog>(rows, *session_, nullptr, rows ? "Gene Query" : "Array Query");
            // Receives a row query, a column query or both; at least one must be present. The text
            // is taken before the queries are moved into the selections, since the pointers are
            // empty afterwards.
            dialog_->SetApplier(
                [this](std::unique_ptr<quon::Tquery> r, std::unique_ptr<quon::Tquery> c, int mode) {
                    ++applied_;
                    lastMode_ = mode;
                    lastText_ = Printed(r ? *r : *c);
                    // Filled when both queries came; with a single query the text is in lastText_
                    // for either axis.
                    lastColumnText_ = r && c ? Printed(*c) : std::string();
                    if (r) session_->GetSelection(true)->Select(std::move(r), mode);
                    if (c) session_->GetSelection(false)->Select(std::move(c), mode);
                });
        }
        dialog_->show();
        QApplication::processEvents();
        return *dialog_;
    }

    // Turns to a page as a click on its tab would. The current page can refuse to be left, so a
    // test of that case reads the tab index afterwards.
    void Page(int index) {
        dialog_->Tabs()->setCurrentIndex(index);
        QApplication::processEvents();
    }
    // Searches within one page, because the Value and Error pages use the same control ids and a
    // search of the whole dialog could find the wrong one.
    template <class T = QWidget> T* Control(int page, int id) {
        return FindControl<T>(dialog_->Tabs()->widget(page), id);
    }
    // The band's controls sit on the sheet itself; the pages reuse some of their ids.
    template <class T = QWidget> T* Band(int id) {
        return dialog_->findChild<T*>(platform::qt::ControlName(id), Qt::FindDirectChildrenOnly);
    }
    // Presses the button with id 1, which applies the query and closes the sheet unless the input
    // is refused.
    void Ok() { QTest::mouseClick(FindControl<QPushButton>(dialog_.get(), 1), Qt::LeftButton); }
    // Presses the sheet's Apply button, which leaves the sheet open. A disabled button ignores the
    // click, so a page has to be changed first.
    void Apply() {
        QTest::mouseClick(FindControl<QPushButton>(dialog_.get(), ResizePropSheet::kApplyId), Qt::LeftButton);
    }

    // One flag for each gene, or for each array with false, as the session's selection stands now.
    std::vector<std::uint8_t> Flags(bool rows = true) {
        return session_->GetSelection(rows)->SelectedFlags();
    }

    // Runs the text as a program and returns a copy of the query it results in, so the query
    // outlives the local program.
    std::unique_ptr<quon::Tquery> ScriptQuery(const std::string& text) {
        script::KProgram program = session_->NewProgram();
        EXPECT_TRUE(program.SetSource(text)) << text;
        program.Run(ProgressLink());
        return QueryResultOf(program).Get()->CloneQuery();
    }

    // What the same query made by script selects, from an empty selection with the mode.
    std::vector<std::uint8_t> ScriptSelection(const std::string& text, bool rows = true,
                                              std::vector<std::uint8_t> start = {}, int mode = 0) {
        script::KProgram program = session_->NewProgram();
        EXPECT_TRUE(program.SetSource(text)) << text;
        program.Run(ProgressLink());
        const KQuery& result = QueryResultOf(program);
        // Separate from the session's selection, so working out an expectation does not disturb
        // what the dialog selected.
        session::KSelection selection;
        // The size is set before entries are toggled, since a new selection has no entries yet.
        selection.SetEntryCount(
            static_cast<std::uint32_t>(rows ? session_->RowCount() : session_->ColumnCount()));
        // Nothing is selected at this point, so a toggle turns the entry on.
        for (std::size_t i = 0; i < start.size(); ++i)
            if (start[i]) selection.Toggle(i);
        // Commits the starting entries first, so that the And and Or modes below combine with
        // them.
        selection.Commit();
        selection.Select(result.Get()->CloneQuery(), mode);
        return selection.SelectedFlags();
    }

    std::unique_ptr<session::Session> session_;
    std::unique_ptr<QueryDialog> dialog_;
    platform::qt::ScopedQtQuestions questions_;
    // A box that no test asked for is answered, so that it cannot wait for a person, and fails the test.
    ScopedBoxAnswers unexpected_;
    // Counts over all openings in a test and is not reset, so tests that loop compare it with its
    // earlier value.
    int applied_ = 0;
    // The value -1 means that nothing has been applied; the modes are 0 for replace, 1 for and, 2
    // for or.
    int lastMode_ = -1;
    std::string lastText_;
    std::string lastColumnText_;
};

TEST(QueryPageProposals, TheRangeLiesJustOutsideTheLayersValuesAndErrors) {
    // Each limit is moved outward by a ten-thousandth of its own size: -2 gives -2 - 0.0002 and 3
    // gives 3 + 0.0003. An upper limit of -1 moves towards zero, to -0.9999. Zero has no size and
    // stays where it is.
    struct Case {
        const char* name;
        float lo, hi, e;
        float min, max, errorMax;
    } cases[] = {
        {"mixed signs", -2.0f, 3.0f, 0.5f, -2.0002f, 3.0003f, 0.50005f},
        {"both negative", -4.0f, -1.0f, 0.0f, -4.0004f, -0.9999f, 0.0f},
        {"zero", 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 2.0002f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProposedRange v = ProposeValueRange(c.lo, c.hi);
        EXPECT_FLOAT_EQ(v.min, c.min);
        EXPECT_FLOAT_EQ(v.max, c.max);
        const ProposedRange e = ProposeErrorRange(c.e);
        // The lower limit for errors is exactly zero and is not widened; the upper one grows from
        // 0.5 to 0.50005.
        EXPECT_EQ(e.min, 0.0f);
        EXPECT_FLOAT_EQ(e.max, c.errorMax);
    }
}

TEST(QueryPageFields, NumbersAreReadWholeOrRefused) {
    // Starts with a value that no accepted text gives, so the check after parsing cannot pass by
    // chance.
    float f = 7;
    // Blanks around the number are accepted.
    EXPECT_TRUE(ParseFloatField(" -2.5 ", f));
    EXPECT_FLOAT_EQ(f, -2.5f);
    // Besides empty and plain text these cover a number with something after it, one too large for
    // a float, and a word that the C library's parsers would take as a value.
    for (const char* bad : {"", "abc", "1.5x", "1e60", "nan"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseFloatField(bad, f));
    }
    std::uint32_t u = 0;
    EXPECT_TRUE(ParseUnsignedField("12", u));
    EXPECT_EQ(u, 12u);
    // 4294967296 is 2 to the 32nd, one more than the type holds; it must be refused and not wrap
    // to 0. The same goes for -1, which would wrap to the largest value. A blank alone is no
    // number.
    for (const char* bad : {"-1", "1.5", "4294967296", " "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseUnsignedField(bad, u));
    }
}

TEST_F(QueryDialogTest, TheSheetHasItsPagesInOrderAndTheLogicBand) {
    QueryDialog& d = Open();
    EXPECT_EQ(d.windowTitle(), "Gene Query");
    // The order matters beyond looks: the other tests turn to a page by its index.
    const std::vector<QString> tabs{"Field",           "Value", "Error", "Pattern", "Limit Fold Change",
                                    "Statistics Query"};
    ASSERT_EQ(d.Tabs()->count(), static_cast<int>(tabs.size()));
    for (int i = 0; i < d.Tabs()->count(); ++i)
        EXPECT_EQ(d.Tabs()->tabText(i), tabs[static_cast<std::size_t>(i)]);
    auto* replace = Band<QRadioButton>(QueryDialog::kReplaceId);
    ASSERT_TRUE(replace && Band<QRadioButton>(QueryDialog::kAndId) && Band<QRadioButton>(QueryDialog::kOrId));
    EXPECT_TRUE(replace->isChecked());
    // The button is there but hidden, so it can appear later without the sheet being built again.
    EXPECT_FALSE(Band<QPushButton>(QueryDialog::kAdditionalId)->isVisible())
        << "no module offers a query, so there is no button for it";
    // A module loaded later offers one: the next opening shows the button.
    d.reject();
    // An entry holds a script, a name for the list and a description. The script does not return a
    // query but the text of one.
    RowAdditionalQueries().push_back({"return \"TrivialQuery()\"", "All", ""});
    // This shows the same dialog again, so the list of offered queries has to be looked at on each
    // opening and not just in the constructor.
    Open();
    EXPECT_TRUE(Band<QPushButton>(QueryDialog::kAdditionalId)->isVisible());
    EXPECT_TRUE(d.rect().contains(Band(QueryDialog::kAdditionalId)->geometry()));
    // The band sits above the tabs, inside the sheet.
    auto* logic = Band(QueryDialog::kLogicId);
    ASSERT_NE(logic, nullptr);
    // Both are direct children of the sheet, so their rectangles share one coordinate system.
    EXPECT_LT(logic->geometry().bottom(), d.Tabs()->geometry().top());
    for (int id : {QueryDialog::kReplaceId, QueryDialog::kAndId, QueryDialog::kOrId})
        EXPECT_TRUE(logic->geometry().contains(Band(id)->geometry())) << id;
    EXPECT_TRUE(d.rect().contains(Band(QueryDialog::kVisualEditId)->geometry()));
    EXPECT_TRUE(Band(QueryDialog::kVisualEditId)->isEnabled());
}

TEST_F(QueryDialogTest, TheValueAndErrorPagesProposeTheRangeOfTheCurrentLayer) {
    Open();
    // The label is fetched once and read again after the layer changes, as the page updates it in
    // place.
    auto* range = Control<QLabel>(QueryDialog::kValuePage, QueryPage1::kRangeId);
    EXPECT_EQ(range->text(), "Current Range: [-3.00,4.00] ");
    // The field holds the widened limit, -3 - 0.0003, while the label shows the range itself with
    // two decimals.
    EXPECT_EQ(Control<QLineEdit>(QueryDialog::kValuePage, QueryPage1::kMinId)->text(), "-3.0003");
    auto* errorRange = Control<QLabel>(QueryDialog::kErrorPage, QueryPage1::kRangeId);
    // The largest error set in L is 0.5. The space at the end belongs to the text.
    EXPECT_EQ(errorRange->text(), "Current Range: [0.00,0.50] ");
    EXPECT_EQ(Control<QComboBox>(QueryDialog::kValuePage, QueryPage1::kLayerId)->currentText(), "L");
    EXPECT_EQ(Control<QComboBox>(QueryDialog::kValuePage, QueryPage1::kSubsetId)->currentText(),
              "Complete set");
    // Choosing another layer proposes its range.
    auto* layer = Control<QComboBox>(QueryDialog::kValuePage, QueryPage1::kLayerId);
    layer->setCurrentIndex(layer->findText("Z"));
    // Just two cells of Z were set, to 1 and 2. The cells left unset do not count as zeros, which
    // would have made the range start at 0.
    EXPECT_EQ(range->text(), "Current Range: [1.00,2.00] ");
}

// Each page's query is the one its script call makes, and selects what that call selects.
TEST_F(QueryDialogTest, EachPageBuildsTheQueryOfItsScriptCall) {
    // One page's input and the query expected from it. The printed text has two uses: it is
    // compared with the applied query, then run as script to find the entries that should be
    // selected.
    struct Case {
        const char* name;
        int page;
        std::function<void(QueryDialogTest&)> fill;
        std::string printed;
    } cases[] = {
        {"value", QueryDialog::kValuePage,
         [](QueryDialogTest& t) {
             t.Control<QLineEdit>(QueryDialog::kValuePage, QueryPage1::kMinId)->setText("-1.5");
             t.Control<QLineEdit>(QueryDialog::kValuePage, QueryPage1::kMaxId)->setText("3.5");
             t.Control<QLineEdit>(QueryDialog::kValuePage, QueryPage1::kMismatchId)->setText("1");
         },
         "RowValueQuery('Complete set','L',-1.5,3.5,1)"},
        {"error", QueryDialog::kErrorPage,
         [](QueryDialogTest& t) {
             // Mismatches are not filled in here, so the expected 0 is the page's starting value.
             t.Control<QLineEdit>(QueryDialog::kErrorPage, QueryPage1::kMinId)->setText("-1");
             t.Control<QLineEdit>(QueryDialog::kErrorPage, QueryPage1::kMaxId)->setText("0.3");
         },
         "RowErrorQuery('Complete set','L',-1,0.3,0)"},
        {"field, all fields, case blind", QueryDialog::kFieldPage,
         [](QueryDialogTest& t) {
             // Whole-text search over all fields: the printed 0 in second place stands for all of
             // them, and the last 0 for ignoring case.
             t.Control<QLineEdit>(QueryDialog::kFieldPage, QueryPage3::kTextId)->setText("beta");
         },
         "StringQuery('Gene_fields',0,\"beta\",0)"},
        {"field, one field, regular expression", QueryDialog::kFieldPage,
         [](QueryDialogTest& t) {
             // The field entry 1 is printed as 1, since entry 0 means all fields. The last 1 says
             // that case counts.
             t.Control<QLineEdit>(QueryDialog::kFieldPage, QueryPage3::kTextId)->setText("et");
             t.Control<QComboBox>(QueryDialog::kFieldPage, QueryPage3::kFieldId)->setCurrentIndex(1);
             t.Control<QCheckBox>(QueryDialog::kFieldPage, QueryPage3::kRegexId)->setChecked(true);
             t.Control<QCheckBox>(QueryDialog::kFieldPage, QueryPage3::kCaseId)->setChecked(true);
         },
         "StringRegularQuery('Gene_fields',1,\"et\",1)"},
        {"statistics expression", QueryDialog::kStatisticsPage,
         [](QueryDialogTest& t) {
             // The expected text has blanks after its commas although none are typed: what is
             // printed comes from the compiled program, not from the typed text.
             t.Control<QPlainTextEdit>(QueryDialog::kStatisticsPage, QueryPage4::kExpressionId)
                 ->setPlainText("not(RowValueQuery('Complete set','L',0,5,1))");
         },
         "not(RowValueQuery('Complete set', 'L', 0, 5, 1))"},
        {"limit fold change", QueryDialog::kFoldChangePage,
         [](QueryDialogTest& t) {
             // P is chosen because this query needs positive data, which L does not have
             // throughout.
             auto* layer = t.Control<QComboBox>(QueryDialog::kFoldChangePage, QueryPage6::kLayerId);
             layer->setCurrentIndex(layer->findText("P"));
             t.Control<QLineEdit>(QueryDialog::kFoldChangePage, QueryPage6::kPercentageId)->setText("50");
         },
         // The row call always fits the curve, so the fitted box is left checked here.
         "RowLfcQuery('Complete set','P',50)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty selection, so the flags at the end come from its own
        // query.
        session_->GetSelection(true)->Clear();
        // The dialog is the same for all cases, so the pages keep what earlier cases typed. The
        // second Field case therefore sets the text, field and both boxes itself.
        Open();
        Page(c.page);
        c.fill(*this);
        // Taken before OK because the count runs on through the cases.
        const int before = applied_;
        // Takes boxes away from the fixture's catcher, so that a refusal is reported under the
        // case's own name.
        ScopedBoxAnswers boxes;
        Ok();
        EXPECT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;
        EXPECT_FALSE(dialog_->isVisible());
        ASSERT_EQ(applied_, before + 1);
        EXPECT_EQ(lastMode_, 0);
        EXPECT_EQ(lastText_, c.printed);
        // Text and effect are checked apart: a query could print correctly and still select
        // something else.
        EXPECT_EQ(Flags(), ScriptSelection(c.printed));
    }
}

TEST_F(QueryDialogTest, VisualizeAppliesTheFoldChangeQueryThenOpensTheViewerOnTheChosenData) {
    // What the replaced viewer was called with. The count of -1 marks that it has not been called.
    struct Seen {
        int calls = 0;
        int appliedBefore = -1;
        bool isRow = false;
        script::VariableRecord* layer = nullptr;
        script::VariableRecord* subset = nullptr;
    } seen;
    auto& hooks = quon::QueryLeafEditors();
    // Kept to be put back at the end. The replacement refers to local variables of this test and
    // must not outlive it, as the hooks are shared with other code.
    const auto previous = hooks.foldChangeViewer;
    hooks.foldChangeViewer = [&](QWidget*, session::Session&, bool isRow, script::VariableRecord* layer,
                                 script::VariableRecord* subset) {
        ++seen.calls;
        // Reads the applier's count at the moment the viewer opens, which is how the order of the
        // two steps is seen.
        seen.appliedBefore = applied_;
        seen.isRow = isRow;
        seen.layer = layer;
        seen.subset = subset;
    };
    Open();
    Page(QueryDialog::kFoldChangePage);
    auto* layer = Control<QComboBox>(QueryDialog::kFoldChangePage, QueryPage6::kLayerId);
    layer->setCurrentIndex(layer->findText("P"));
    auto* visualize = Control<QPushButton>(QueryDialog::kFoldChangePage, QueryPage6::kVisualizeId);
    ASSERT_TRUE(visualize->isEnabled());
    QTest::mouseClick(visualize, Qt::LeftButton);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.appliedBefore, 1) << "the query is applied before the viewer opens";
    // The percentage was not touched, so 10 is the page's starting value.
    EXPECT_EQ(lastText_, "RowLfcQuery('Complete set','P',10)");
    EXPECT_TRUE(seen.isRow);
    // The viewer gets the session's own variable records, compared here by address.
    EXPECT_EQ(seen.layer, session_->FindVariable("P"));
    EXPECT_EQ(seen.subset, session_->FindVariable("Complete set"));

    // Without a chosen layer nothing happens.
    layer->setCurrentIndex(-1);
    QTest::mouseClick(visualize, Qt::LeftButton);
    // Neither count moves, and no box may appear either: the fixture would report one in TearDown.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(applied_, 1);
    // Puts the earlier viewer back before the local variables used by the replacement go out of
    // scope.
    hooks.foldChangeViewer = previous;
}

TEST_F(QueryDialogTest, TheModesReplaceNarrowAndWidenTheSelection) {
    // Worked out by script alone, as the common starting point for the three modes.
    const std::vector<std::uint8_t> start = ScriptSelection("RowValueQuery('Complete set','L',-2.5,3.5,0)");
    // A radio button and the number that the applier should receive for it.
    struct Case {
        int radio;
        int mode;
    } cases[] = {{QueryDialog::kReplaceId, 0}, {QueryDialog::kAndId, 1}, {QueryDialog::kOrId, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each opening returns to Replace, so the Apply below sets the starting selection whatever
        // the case before has left.
        Open();
        Page(QueryDialog::kStatisticsPage);
        // Start from a known selection, made through the dialog itself.
        Control<QPlainTextEdit>(QueryDialog::kStatisticsPage, QueryPage4::kExpressionId)
            ->setPlainText("RowValueQuery('Complete set','L',-2.5,3.5,0)");
        // Apply leaves the sheet open, so the second query can be entered in the same opening.
        Apply();
        ASSERT_EQ(Flags(), start);
        Control<QPlainTextEdit>(QueryDialog::kStatisticsPage, QueryPage4::kExpressionId)
            ->setPlainText(QString::fromStdString("RowValueQuery('Complete set','L',0,4.5,2)"));
        // Chosen after the first query is applied; earlier, the starting selection itself would
        // have been combined with the old one.
        FindControl<QRadioButton>(dialog_.get(), c.radio)->setChecked(true);
        Ok();
        EXPECT_EQ(lastMode_, c.mode);
        // Start and mode are given to the script's selection too, so the combination is compared
        // and not just the second query.
        EXPECT_EQ(Flags(), ScriptSelection("RowValueQuery('Complete set','L',0,4.5,2)", true, start, c.mode));
    }
    // The narrowed selection holds only entries that were selected before.
    const auto narrowed = ScriptSelection("RowValueQuery('Complete set','L',0,4.5,2)", true, start, 1);
    // Tests the meaning of And apart from the dialog: comparing dialog and script alone would not
    // notice if both combined wrongly.
    for (std::size_t i = 0; i < narrowed.size(); ++i)
        if (narrowed[i]) {
            EXPECT_TRUE(start[i]) << i;
        }
}

TEST_F(QueryDialogTest, RefusedInputKeepsTheSheetOpenWithTheReason) {
    // One refused input. An empty message means that some text must be shown but its words are not
    // fixed.
    struct Case {
        const char* name;
        int page;
        std::function<void(QueryDialogTest&)> fill;
        std::string message; // the start of the message shown
    } cases[] = {
        {"minimum no number", QueryDialog::kValuePage,
         [](QueryDialogTest& t) {
             // The limit fields are checked when OK is pressed, so setting the text shows no box
             // by itself.
             t.Control<QLineEdit>(QueryDialog::kValuePage, QueryPage1::kMinId)->setText("abc");
         },
         "Please enter a number."},
        {"mismatches negative", QueryDialog::kValuePage,
         [](QueryDialogTest& t) {
             t.Control<QLineEdit>(QueryDialog::kValuePage, QueryPage1::kMismatchId)->setText("-1");
         },
         "Please enter an unsigned integer."},
        {"errors all zero", QueryDialog::kErrorPage,
         [](QueryDialogTest& t) {
             // Z has no errors, so there is no range to search and the page says so.
             auto* layer = t.Control<QComboBox>(QueryDialog::kErrorPage, QueryPage1::kLayerId);
             layer->setCurrentIndex(layer->findText("Z"));
         },
         "All errors are set to zero!"},
        {"bad regular expression", QueryDialog::kFieldPage,
         [](QueryDialogTest& t) {
             // The bracket is not closed, which makes the expression invalid.
             t.Control<QLineEdit>(QueryDialog::kFieldPage, QueryPage3::kTextId)->setText("be(ta");
             t.Control<QCheckBox>(QueryDialog::kFieldPage, QueryPage3::kRegexId)->setChecked(true);
         },
         "An error occured while processing your regular expression.\nThe following characters are to be "
         "preceded by a '' if you want them literary: '.|*?+(){}[]^$'.\nError : "},
        {"expression of another type", QueryDialog::kStatisticsPage,
         [](QueryDialogTest& t) {
             // This compiles but gives a number, not a query. The message shows it as the program
             // prints it, with brackets and blanks.
             t.Control<QPlainTextEdit>(QueryDialog::kStatisticsPage, QueryPage4::kExpressionId)
                 ->setPlainText("1+2");
         },
         "The expression: \n(1 + 2) does not have the expected return-type:QUERY"},
        {"expression that does not compile", QueryDialog::kStatisticsPage,
         [](QueryDialogTest& t) {
             t.Control<QPlainTextEdit>(QueryDialog::kStatisticsPage, QueryPage4::kExpressionId)
                 ->setPlainText("NoSuch(");
         },
         ""},
        {"percentage no number", QueryDialog::kFoldChangePage,
         [](QueryDialogTest& t) {
             t.Control<QLineEdit>(QueryDialog::kFoldChangePage, QueryPage6::kPercentageId)->setText("ten");
         },
         "Please enter a number."},
        {"no pattern", QueryDialog::kPatternPage, [](QueryDialogTest&) {}, "No pattern defined!"},
        {"no subset chosen", QueryDialog::kValuePage,
         [](QueryDialogTest& t) {
             // Index -1 leaves a combo box with nothing chosen.
             t.Control<QComboBox>(QueryDialog::kValuePage, QueryPage1::kSubsetId)->setCurrentIndex(-1);
         },
         "Please, select a layer and a subset."},
        {"no layer chosen", QueryDialog::kFoldChangePage,
         [](QueryDialogTest& t) {
             t.Control<QComboBox>(QueryDialog::kFoldChangePage, QueryPage6::kLayerId)->setCurrentIndex(-1);
         },
         "Please, select a layer and a subset."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so that a field made invalid by one case is not what the
        // next is refused for.
        dialog_.reset();
        // Empty before OK, so the count of zero below shows that a refusal selects nothing.
        session_->GetSelection(true)->Clear();
        Open();
        Page(c.page);
        c.fill(*this);
        ScopedBoxAnswers boxes;
        Ok();
        EXPECT_TRUE(dialog_->isVisible());
        EXPECT_EQ(applied_, 0);
        EXPECT_EQ(session_->GetSelection(true)->CountSelected(), 0u);
        ASSERT_EQ(boxes.Count(), 1u);
        // Compares as many characters as the expected start has; with an empty start this holds
        // for any text, and the next check does the work.
        EXPECT_EQ(boxes.Asked()[0].text.substr(0, c.message.size()), c.message);
        EXPECT_FALSE(boxes.Asked()[0].text.empty());
        // Closes the sheet without going through the page's check again.
        dialog_->reject();
    }
}

// The Field page compares the whole text. A part of an id selects nothing; the person learns why and how a
// part is found, and chooses between going back to the query and applying it as it is.
TEST_F(QueryDialogTest, APartOfATextThatSelectsNothingIsExplainedBeforeItIsApplied) {
    Open();
    Page(QueryDialog::kFieldPage);
    auto* note = Control<QLabel>(QueryDialog::kFieldPage, kStringMatchNoteId);
    // Stops here if the note is missing, since the lines after use it.
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Selects the entries whose whole text is this text. To find a part of a text, "
                            "check \"Use Regular Expressions\".");
    auto* regex = Control<QCheckBox>(QueryDialog::kFieldPage, QueryPage3::kRegexId);
    // Clicks near the left end, where the box itself is drawn. The check box can be wider than its
    // label, and a click beyond the label would not toggle it.
    QTest::mouseClick(regex, Qt::LeftButton, {}, QPoint(4, regex->height() / 2));
    EXPECT_EQ(note->text(),
              "Selects the entries in whose text the regular expression is found, anywhere in the text.");
    // Back to the search for a whole text, which the rest of the test is about.
    QTest::mouseClick(regex, Qt::LeftButton, {}, QPoint(4, regex->height() / 2));
    ASSERT_FALSE(regex->isChecked());

    // "bet" is a part of Beta, beta and xbetax in the names, and of beta in the tips (the same entry).
    struct Case {
        // The field is an entry of the list, 0 for all and 2 for the tips. The message counts
        // entries, not hits: the fourth gene has "beta" in both fields and counts once, which
        // gives 3. For a single entry the wording changes to "holds" and "its".
        const char* name;
        int field;
        std::string message;
    } cases[] = {
        {"all fields", 0,
         "No entry has the whole text \"bet\" in any field: the field query compares the whole text of each "
         "entry.\n3 entries hold \"bet\" as a part of their text. To find a part of a text, check \"Use Regular "
         "Expressions\".\n\nOK applies the query as it is; Cancel goes back to it."},
        {"the tips", 2,
         "No entry has the whole text \"bet\" in the field \"Tip\": the field query compares the whole text of "
         "each entry.\n1 entry holds \"bet\" as a part of its text. To find a part of a text, check \"Use "
         "Regular Expressions\".\n\nOK applies the query as it is; Cancel goes back to it."},
    };
    auto* text = Control<QLineEdit>(QueryDialog::kFieldPage, QueryPage3::kTextId);
    text->setText("bet");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sheet stays open after Cancel, so the next case just changes the field and presses
        // OK again.
        Control<QComboBox>(QueryDialog::kFieldPage, QueryPage3::kFieldId)->setCurrentIndex(c.field);
        ScopedBoxAnswers cancel({message_box::IdCancel});
        Ok();
        ASSERT_EQ(cancel.Count(), 1u);
        EXPECT_EQ(cancel.Asked()[0].text, c.message);
        EXPECT_TRUE(dialog_->isVisible()) << "Cancel goes back to the query";
        EXPECT_EQ(applied_, 0);
        // The typed text must still be there to be corrected.
        EXPECT_EQ(text->text(), "bet");
    }
    // OK applies the query as it stands: nothing is selected.
    session_->GetSelection(true)->Toggle(0);
    // One gene is selected beforehand, so the zero at the end shows that the query replaced the
    // selection by nothing.
    session_->GetSelection(true)->Commit();
    ScopedBoxAnswers ok({message_box::IdOk});
    Ok();
    EXPECT_EQ(ok.Count(), 1u);
    EXPECT_FALSE(dialog_->isVisible());
    ASSERT_EQ(applied_, 1);
    // The field is 2, as the last case left it.
    EXPECT_EQ(lastText_, "StringQuery('Gene_fields',2,\"bet\",0)");
    EXPECT_EQ(session_->GetSelection(true)->CountSelected(), 0u);
}

TEST_F(QueryDialogTest, ANumberFieldWithoutANumberKeepsItsPageActive) {
    Open();
    Page(QueryDialog::kValuePage);
    Control<QLineEdit>(QueryDialog::kValuePage, QueryPage1::kMaxId)->setText("x");
    // Set up before the page is turned, because it is leaving the page that brings the box.
    ScopedBoxAnswers boxes;
    Page(QueryDialog::kFieldPage);
    // The tab index is back on the Value page although another was asked for.
    EXPECT_EQ(dialog_->Tabs()->currentIndex(), QueryDialog::kValuePage);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Please enter a number.");
}

TEST_F(QueryDialogTest, ASecondOpeningKeepsTheValuesAndThePageButStartsInReplaceMode) {
    Open();
    Page(QueryDialog::kFieldPage);
    Control<QLineEdit>(QueryDialog::kFieldPage, QueryPage3::kTextId)->setText("gamma");
    Control<QComboBox>(QueryDialog::kFieldPage, QueryPage3::kFieldId)->setCurrentIndex(1);
    Control<QCheckBox>(QueryDialog::kFieldPage, QueryPage3::kCaseId)->setChecked(true);
    // A value on a second page, to see that pages other than the one in front at OK are kept too.
    Page(QueryDialog::kFoldChangePage);
    Control<QLineEdit>(QueryDialog::kFoldChangePage, QueryPage6::kPercentageId)->setText("25");
    // The page in front when OK is pressed is the one the next opening should show.
    Page(QueryDialog::kFieldPage);
    // Something other than Replace, so that the return to Replace can be seen.
    FindControl<QRadioButton>(dialog_.get(), QueryDialog::kOrId)->setChecked(true);
    // "gamma" is the whole name of a gene, so no question about a part of a text comes up.
    Ok();
    ASSERT_FALSE(dialog_->isVisible());
    EXPECT_EQ(lastMode_, 2);
    // Kept to show that the second opening uses the same object and not a new one with equal
    // values.
    QueryDialog* first = dialog_.get();

    Open();
    EXPECT_EQ(dialog_.get(), first);
    EXPECT_EQ(dialog_->Tabs()->currentIndex(), QueryDialog::kFieldPage);
    EXPECT_TRUE(FindControl<QRadioButton>(dialog_.get(), QueryDialog::kReplaceId)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(QueryDialog::kFieldPage, QueryPage3::kTextId)->text(), "gamma");
    EXPECT_EQ(Control<QComboBox>(QueryDialog::kFieldPage, QueryPage3::kFieldId)->currentIndex(), 1);
    EXPECT_TRUE(Control<QCheckBox>(QueryDialog::kFieldPage, QueryPage3::kCaseId)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(QueryDialog::kFoldChangePage, QueryPage6::kPercentageId)->text(), "25");
    dialog_->reject();
    // A remembered field beyond the table's fields selects the last one.
    dialog_->FieldPage().fieldIndex = 7;
    Open();
    // The list has three entries, all fields and the two named ones, so 7 is brought down to 2.
    EXPECT_EQ(Control<QComboBox>(QueryDialog::kFieldPage, QueryPage3::kFieldId)->currentIndex(), 2);
    // The query takes the corrected field as well, not the 7 that was remembered; text and case
    // stay as they were.
    EXPECT_EQ(Printed(*dialog_->FieldPage().MakeQuery()), "StringQuery('Gene_fields',2,\"gamma\",1)");
}

TEST_F(QueryDialogTest, TheColumnDialogSelectsColumns) {
    // The first Open of the test decides the axis, so the dialog made here is for arrays.
    Open(false);
    EXPECT_EQ(dialog_->windowTitle(), "Array Query");
    Page(QueryDialog::kValuePage);
    Control<QLineEdit>(QueryDialog::kValuePage, QueryPage1::kMinId)->setText("-2.5");
    Control<QLineEdit>(QueryDialog::kValuePage, QueryPage1::kMaxId)->setText("4.5");
    Control<QLineEdit>(QueryDialog::kValuePage, QueryPage1::kMismatchId)->setText("1");
    Ok();
    EXPECT_EQ(lastText_, "ColumnValueQuery('Complete set','L',-2.5,4.5,1)");
    // The text just applied is run as script, with false so that the selection has the size of the
    // four arrays.
    EXPECT_EQ(Flags(false), ScriptSelection(lastText_, false));
    // The gene selection must not be touched by a query on arrays.
    EXPECT_EQ(session_->GetSelection(true)->CountSelected(), 0u);
}

TEST_F(QueryDialogTest, AdditionalQueriesOfModulesApplyTheQueryTheirScriptMakes) {
    // The three entries cover a script that works, one that does not compile and one that returns
    // an empty text. They are added before Open, which decides whether the button is visible.
    RowAdditionalQueries().push_back(
        {"return \"RowValueQuery('Complete set','L',0,5,1)\"", "Positive", "Mostly positive"});
    RowAdditionalQueries().push_back({"return NoSuchFunction(", "Broken", "Does not compile"});
    RowAdditionalQueries().push_back({"return \"\"", "Empty", "Gives no text"});
    Open();
    auto* button = Band<QPushButton>(QueryDialog::kAdditionalId);
    ASSERT_NE(button, nullptr);

    // The list is first driven by itself, apart from the query dialog, so that its refusals can be
    // tried one after another.
    AddionalQueryDlg picker(true, *session_);
    picker.show();
    auto* list = FindControl<QListWidget>(&picker, AddionalQueryDlg::kListId);
    auto* description = FindControl<QLabel>(&picker, AddionalQueryDlg::kDescriptionId);
    ASSERT_EQ(list->count(), 3);
    // The first entry is chosen from the start, along with its description.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(description->text(), "Mostly positive");
    list->setCurrentRow(1);
    EXPECT_EQ(description->text(), "Does not compile");
    {
        // A script that fails keeps the dialog open, with its reason, and makes no query.
        ScopedBoxAnswers boxes;
        QTest::mouseClick(FindControl<QPushButton>(&picker, 1), Qt::LeftButton);
        EXPECT_TRUE(picker.isVisible());
        EXPECT_EQ(boxes.Count(), 1u);
        // No half-made query is handed over after a failure.
        EXPECT_EQ(picker.query, nullptr);
    }
    list->setCurrentRow(2);
    QTest::mouseClick(FindControl<QPushButton>(&picker, 1), Qt::LeftButton);
    EXPECT_TRUE(picker.isVisible()) << "an empty text keeps it open without a message";
    list->setCurrentRow(0);
    // The working entry closes the same dialog after two refusals, so these leave nothing behind
    // that blocks it.
    QTest::mouseClick(FindControl<QPushButton>(&picker, 1), Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    ASSERT_NE(picker.query, nullptr);
    // The blanks after the commas show that the query comes from compiling the returned text.
    EXPECT_EQ(Printed(*picker.query), "RowValueQuery('Complete set', 'L', 0, 5, 1)");

    // From the band, in the chosen mode.
    FindControl<QRadioButton>(dialog_.get(), QueryDialog::kOrId)->setChecked(true);
    // The button opens a second, modal list. Its first entry is already chosen, so OK is enough.
    testing_support::OnNextModal pick(
        [](QWidget* w) { QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton); });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(pick.Seen());
    // One application in all: the list used by itself above makes a query but does not apply it.
    EXPECT_EQ(applied_, 1);
    EXPECT_EQ(lastMode_, 2);
    // Nothing was selected before, so Or gives the same entries as the replacing script selection.
    EXPECT_EQ(Flags(), ScriptSelection("RowValueQuery('Complete set','L',0,5,1)"));
}

TEST_F(QueryDialogTest, SelectAdvancedKeepsABadExpressionForCorrection) {
    SelectAdvanced dialog(*session_, nullptr);
    // The text is put into the member before the dialog is shown, which is when the editor takes
    // it over.
    dialog.expression = "RowValueQuery('Complete set','L',0,5,1)";
    dialog.show();
    auto* edit = FindControl<QPlainTextEdit>(&dialog, SelectAdvanced::kExpressionId);
    EXPECT_EQ(edit->toPlainText().toStdString(), dialog.expression);
    {
        ScopedBoxAnswers boxes;
        // A number compiles but is not a query; the second attempt below does not compile at all.
        // Both must leave the dialog open.
        edit->setPlainText("3");
        QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text,
                  "The expression: \n3 does not have the expected return-type:QUERY\n");
        edit->setPlainText("RowValueQuery(");
        QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        // The same answer object sees both refusals, hence two.
        EXPECT_EQ(boxes.Count(), 2u);
    }
    // The wizard's call replaces only the selected part of the text.
    edit->setPlainText("not(XX)");
    QTextCursor cursor = edit->textCursor();
    // In "not(XX)" the first X begins at position 4, after "not(", and the closing bracket at 6.
    // Moving the cursor with the anchor kept selects the two letters between.
    cursor.setPosition(4);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    dialog.InsertStatistic("RowValueQuery('Complete set','L',0,5,1)");
    // The member follows the editor at once, before OK is pressed.
    EXPECT_EQ(dialog.expression, "not(RowValueQuery('Complete set','L',0,5,1))");
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    std::ostringstream source;
    // OK leaves the compiled program in the dialog; printing it shows what will be run.
    dialog.program.Print(source);
    // The printed command's ending is taken off, so that the bare expression can be compared.
    EXPECT_EQ(script::KProgram::StripCommandEnd(source.str()),
              "not(RowValueQuery('Complete set', 'L', 0, 5, 1))");
    const KAdvancedQuery query(dialog.program);
    session::KSelection selection;
    // Six genes, as in the session; the selection needs its size before a query is applied to it.
    selection.SetEntryCount(6);
    selection.Select(query.CloneQuery(), 0);
    EXPECT_EQ(selection.SelectedFlags(), ScriptSelection(dialog.expression));
}

} // namespace

namespace {

TEST_F(QueryDialogTest, TheCustomQuerysPropertiesEditItsProgram) {
    script::KProgram program = session_->NewProgram();
    ASSERT_TRUE(program.SetSource("RowValueQuery('Complete set','L',0,5,1)"));
    // A copy, because the function changes the program it is given.
    const script::KProgram before = program;
    {
        // Cancel keeps the program.
        testing_support::OnNextModal cancel([](QWidget* w) {
            // The editor shows the program as it prints itself, with blanks that the source did
            // not have.
            EXPECT_EQ(FindControl<QPlainTextEdit>(w, SelectAdvanced::kExpressionId)->toPlainText(),
                      "RowValueQuery('Complete set', 'L', 0, 5, 1)");
            // Control id 2 is the button that cancels.
            QTest::mouseClick(FindControl<QPushButton>(w, 2), Qt::LeftButton);
        });
        // The result says whether the program was changed.
        EXPECT_FALSE(EditCustomQueryProgram(*session_, nullptr, program));
        EXPECT_TRUE(cancel.Seen());
    }
    EXPECT_EQ(program, before);
    testing_support::OnNextModal ok([](QWidget* w) {
        FindControl<QPlainTextEdit>(w, SelectAdvanced::kExpressionId)->setPlainText("TrivialQuery()");
        QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
    });
    // On OK the new program is written into the argument; the comparison with the copy below shows
    // it.
    EXPECT_TRUE(EditCustomQueryProgram(*session_, nullptr, program));
    EXPECT_TRUE(ok.Seen());
    EXPECT_FALSE(program == before);
    // A call without arguments prints without its brackets.
    EXPECT_EQ(Printed(KAdvancedQuery(program)), "TrivialQuery");
}

} // namespace

namespace {

TEST_F(QueryDialogTest, VisualEditingStartsFromBothSelectionsAndAppliesBoth) {
    const std::string rows = "RowValueQuery('Complete set','L',-2.5,3.5,0)";
    const std::string columns = "ColumnValueQuery('Complete set','L',-3.5,4.5,2)";
    Open(true);
    Page(QueryDialog::kStatisticsPage);
    Control<QPlainTextEdit>(QueryDialog::kStatisticsPage, QueryPage4::kExpressionId)
        ->setPlainText(QString::fromStdString(rows));
    // Selects the genes through the dialog and leaves it open, which makes the first of the two
    // applications counted below.
    Apply();
    // Set on the session directly, so the applier does not count it and the noted texts stay those
    // of the genes.
    session_->GetSelection(false)->Select(ScriptQuery(columns), 0);
    // Both results are kept before the builder runs, to be compared with what it applies.
    const auto rowFlags = Flags(true);
    const auto columnFlags = Flags(false);
    // And is chosen so that applying the same queries again must give the same flags.
    Band<QRadioButton>(QueryDialog::kAndId)->setChecked(true);
    QString title;
    testing_support::OnNextModal builder([&](QWidget* w) {
        title = w->windowTitle();
        // Accepted without any edit: what comes back is what the builder started from.
        QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
    });
    QTest::mouseClick(Band<QPushButton>(QueryDialog::kVisualEditId), Qt::LeftButton);
    ASSERT_TRUE(builder.Seen());
    EXPECT_EQ(title, "Visual Query");
    // Both queries arrive in one call, so the count goes from 1 to 2 and not to 3.
    EXPECT_EQ(applied_, 2);
    EXPECT_EQ(lastMode_, 1);
    // The row selection holds the page's custom query, the column selection the value query itself.
    EXPECT_EQ(lastText_, "RowValueQuery('Complete set', 'L', -2.5, 3.5, 0)");
    EXPECT_EQ(lastColumnText_, columns);
    // The same queries again, narrowed by themselves: nothing changes.
    EXPECT_EQ(Flags(true), rowFlags);
    EXPECT_EQ(Flags(false), columnFlags);
    EXPECT_TRUE(dialog_->isVisible()) << "the query dialog stays open for more";
}

} // namespace

namespace {

TEST_F(QueryDialogTest, TheExpressionBuilderEditsTheStatisticsExpression) {
    Open();
    Page(QueryDialog::kStatisticsPage);
    auto* edit = Control<QPlainTextEdit>(QueryDialog::kStatisticsPage, QueryPage4::kExpressionId);
    edit->setPlainText("TrivialQuery()");
    auto* builderButton =
        Control<QPushButton>(QueryDialog::kStatisticsPage, QueryPage4::kExpressionBuilderId);
    // Checked before the callback is set up, since a disabled button would open nothing.
    ASSERT_TRUE(builderButton && builderButton->isEnabled());
    std::string shown;
    testing_support::OnNextModal builder([&](QWidget* w) {
        auto* text = FindControl<QPlainTextEdit>(w, 1014);
        // Read before the new text is set, to see what the builder was opened with.
        shown = text->toPlainText().toStdString();
        text->setPlainText("not(TrivialQuery())");
        QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
    });
    QTest::mouseClick(builderButton, Qt::LeftButton);
    ASSERT_TRUE(builder.Seen());
    EXPECT_EQ(shown, "TrivialQuery()");
    // The builder's text replaces the page's text as a whole.
    EXPECT_EQ(edit->toPlainText(), "not(TrivialQuery())");
    // The page's own member has to follow the editor, as the query is made from the page.
    EXPECT_EQ(dialog_->StatisticsPage().expression, "not(TrivialQuery())");
}

} // namespace

namespace {

TEST_F(QueryDialogTest, TheStatisticsBuilderComparesAStatisticOfEachGeneAndSelectsAtOnce) {
    testing_support::ScopedProfile settings;
    Open();
    Page(QueryDialog::kStatisticsPage);
    auto* builder = Control<QPushButton>(QueryDialog::kStatisticsPage, QueryPage4::kStatisticsBuilderId);
    ASSERT_TRUE(builder->isEnabled());
    testing_support::OnNextModal drive([](QWidget* w) {
        auto* wizard = qobject_cast<StatWizardSheet*>(w);
        if (!wizard) return;
        // The row dialog: a statistic of each gene, the choice of the other orientation not offered.
        EXPECT_FALSE(FindControl<QRadioButton>(wizard->PopulationPage(), StatWiz1::kColumnsId)->isEnabled());
        // The first page keeps its choice of a statistic for each gene. Three steps forward lead
        // to the comparison, and the page id checked below makes sure of that.
        wizard->next();
        EXPECT_TRUE(testing_support::ChooseStatistic(*wizard, "Mean"));
        wizard->next();
        wizard->next();
        EXPECT_EQ(wizard->currentId(), StatWizardSheet::kComparePage);
        // The operator is typed into the editable combo box, so no entry index is assumed.
        FindControl<QComboBox>(wizard->ComparePage(), StatWizComp::kOperatorId)->setEditText(">");
        // The means of the six genes in L are -0.375, 1.25, 1.25, 1.25, 0.875 and 0.1875, so 0.5
        // divides them into four above and two below.
        FindControl<QLineEdit>(wizard->ComparePage(), StatWizComp::kValueId)->setText("0.5");
        QTest::mouseClick(FindControl<QPushButton>(wizard, StatWizardSheet::kFinishId), Qt::LeftButton);
        // If finishing is refused, the wizard would stay open and block the test. Closing it lets
        // the checks that follow fail instead.
        if (wizard->isVisible()) wizard->reject();
    });
    QTest::mouseClick(builder, Qt::LeftButton);
    ASSERT_TRUE(drive.Seen());
    EXPECT_EQ(Control<QPlainTextEdit>(QueryDialog::kStatisticsPage, QueryPage4::kExpressionId)->toPlainText(),
              "RowMean('L','Complete set')>0.5");
    // Finishing the wizard applies the query without a press of OK or Apply.
    EXPECT_EQ(applied_, 1);
    // Genes 2 to 5 have a mean above 0.5.
    EXPECT_EQ(Flags(), (std::vector<std::uint8_t>{0, 1, 1, 1, 1, 0}));
    // The same comparison with layer and subset looked up by name, which must select the same
    // genes as the quoted names the wizard writes.
    EXPECT_EQ(Flags(), ScriptSelection("RowMean(LayerByName(\"L\"),SubsetByName(\"Complete set\"))>0.5"));
}

TEST_F(QueryDialogTest, SelectAdvancedsStatisticsBuilderPutsTheComparisonAtTheCaret) {
    testing_support::ScopedProfile settings;
    SelectAdvanced dialog(*session_, nullptr);
    dialog.expression = "not()";
    dialog.show();
    auto* edit = FindControl<QPlainTextEdit>(&dialog, SelectAdvanced::kExpressionId);
    QTextCursor cursor = edit->textCursor();
    // Position 4 lies between the two brackets of "not()".
    cursor.setPosition(4);
    edit->setTextCursor(cursor);
    testing_support::OnNextModal drive([](QWidget* w) {
        auto* wizard = qobject_cast<StatWizardSheet*>(w);
        if (!wizard) return;
        // Either orientation may be chosen here; the query selects genes, so a statistic of each gene.
        EXPECT_TRUE(FindControl<QRadioButton>(wizard->PopulationPage(), StatWiz1::kColumnsId)->isEnabled());
        // Chosen outright, because this dialog leaves the orientation open and a statistic of each
        // array would not fit a query on genes.
        FindControl<QRadioButton>(wizard->PopulationPage(), StatWiz1::kRowsId)->setChecked(true);
        wizard->next();
        EXPECT_TRUE(testing_support::ChooseStatistic(*wizard, "Mean"));
        wizard->next();
        wizard->next();
        EXPECT_EQ(wizard->currentId(), StatWizardSheet::kComparePage);
        FindControl<QComboBox>(wizard->ComparePage(), StatWizComp::kOperatorId)->setEditText(">");
        FindControl<QLineEdit>(wizard->ComparePage(), StatWizComp::kValueId)->setText("0.5");
        QTest::mouseClick(FindControl<QPushButton>(wizard, StatWizardSheet::kFinishId), Qt::LeftButton);
        // Ends the modal loop if the wizard did not accept its input, so that the test can go on
        // and fail.
        if (wizard->isVisible()) wizard->reject();
    });
    QTest::mouseClick(FindControl<QPushButton>(&dialog, SelectAdvanced::kStatisticsBuilderId), Qt::LeftButton);
    ASSERT_TRUE(drive.Seen());
    // Inserted at the caret: the text around it stays, unlike on the Statistics page, where the
    // whole expression is replaced.
    EXPECT_EQ(edit->toPlainText(), "not(RowMean('L','Complete set')>0.5)");
    // The wizard just fills in text here; OK is still needed to compile it.
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    const KAdvancedQuery query(dialog.program);
    session::KSelection selection;
    selection.SetEntryCount(6);
    selection.Select(query.CloneQuery(), 0);
    // Genes 1 and 6 have a mean of 0.5 or less.
    EXPECT_EQ(selection.SelectedFlags(), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 1}));
    // The not turns the result round: genes 2 to 5, with means above 0.5, drop out.
    EXPECT_EQ(selection.SelectedFlags(), ScriptSelection(dialog.expression));

    // Cancel leaves the text as it stands.
    testing_support::OnNextModal cancel([](QWidget* w) {
        if (auto* wizard = qobject_cast<StatWizardSheet*>(w)) wizard->reject();
    });
    // Shown again after OK had closed it, still with the text from before.
    dialog.show();
    QTest::mouseClick(FindControl<QPushButton>(&dialog, SelectAdvanced::kStatisticsBuilderId), Qt::LeftButton);
    ASSERT_TRUE(cancel.Seen());
    EXPECT_EQ(edit->toPlainText(), "not(RowMean('L','Complete set')>0.5)");
}

TEST_F(QueryDialogTest, AFinishedStatisticReplacesTheExpressionAndIsAppliedAtOnce) {
    Open();
    Page(QueryDialog::kStatisticsPage);
    auto* edit = Control<QPlainTextEdit>(QueryDialog::kStatisticsPage, QueryPage4::kExpressionId);
    edit->setPlainText("something else");
    // The mode in the band applies to a finished statistic as well, which the noted mode shows.
    Band<QRadioButton>(QueryDialog::kOrId)->setChecked(true);
    // Calls the page directly with a finished text, so this path is tested without going through
    // the wizard.
    dialog_->StatisticsPage().TakeStatistic("RowValueQuery('Complete set','L',0,5,1)");
    EXPECT_EQ(edit->toPlainText(), "RowValueQuery('Complete set','L',0,5,1)");
    EXPECT_EQ(applied_, 1);
    EXPECT_EQ(lastMode_, 2);
    // Or on an empty selection gives the query's own entries.
    EXPECT_EQ(Flags(), ScriptSelection("RowValueQuery('Complete set','L',0,5,1)"));
    EXPECT_TRUE(dialog_->isVisible()) << "applying from the page leaves the sheet open";
}

} // namespace

namespace {

TEST_F(QueryDialogTest, ApplyIsOfferedOnceAPageIsChangedAndAppliesWithoutClosing) {
    Open();
    Page(QueryDialog::kValuePage);
    auto* apply = FindControl<QPushButton>(dialog_.get(), ResizePropSheet::kApplyId);
    // Filling in the proposed range on opening must not count as a change.
    EXPECT_FALSE(apply->isEnabled()) << "nothing changed yet";
    auto* max = Control<QLineEdit>(QueryDialog::kValuePage, QueryPage1::kMaxId);
    // The proposed maximum is selected so that the first key replaces it and the rest follow.
    max->selectAll();
    // Typed key by key, as a person would, and not set by the program.
    QTest::keyClicks(max, "2.5");
    ASSERT_TRUE(apply->isEnabled());
    Apply();
    EXPECT_EQ(applied_, 1);
    EXPECT_TRUE(dialog_->isVisible());
    // Once applied there is nothing new to apply, so the button is disabled until the next change.
    EXPECT_FALSE(apply->isEnabled());
    // The minimum is still the proposed -3.0003 and the mismatches the starting 0; just the
    // maximum was typed.
    EXPECT_EQ(lastText_, "RowValueQuery('Complete set','L',-3.0003,2.5,0)");
    EXPECT_EQ(Flags(), ScriptSelection(lastText_));
}

} // namespace
