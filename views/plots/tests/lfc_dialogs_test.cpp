// The fold-change dialogs on the builder's small session: presets, "Visualize >>" and its viewer's two
// profiles against the same calls run by script, the export into a plot window as one undo step, and the
// query the builder's editor leaves, compared with the same query made by script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <sstream>

#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "query/kquery.h"
#include "query/leaves/limit_fold_change_query.h"
#include "query/ui/tests/query_builder_test_support.h"
#include "script/core/ref_table.h"
#include "script/core/variable_record.h"
#include "views/plots/lfc_dialogs.h"
#include "views/plots/plot_frame.h"
#include "views/plots/scatter_plot.h"

using platform::qt::ControlName;
using session::CurveItem;

namespace views {
namespace {

// Finds a control by the object name made from its id. The result is null when no child has that
// name and type, and the tests dereference it directly, so a wrong id or widget class crashes
// instead of failing an expectation.
template <class T> T* Control(QWidget& dialog, int id) {
    return dialog.findChild<T*>(ControlName(id));
}

// The program's text without its command end, so that it can be compared with a plain call such as
// "AbsExpressValue('L', 'S')".
std::string Printed(const CurveItem& c) {
    std::ostringstream os;
    c.GetProgram().Print(os);
    return script::KProgram::StripCommandEnd(os.str());
}

// A builder context reduced to what the fold-change leaf needs: a session, a layer, a subset and
// the real fold-change editor. The other editors report a cancelled edit. The three pointers are
// not owned and must be set before a query is edited.
class FoldChangeBuilder : public quon::BuilderContext {
public:
    script::VariableRecord* CurrentLayer() const override { return layer; }
    script::VariableRecord* CurrentSubset() const override { return subset; }
    bool RowAxis() const override { return true; }
    script::VariableRecord* TableVariable(bool) const override { return nullptr; }
    script::VariableRecord* CompleteSet() const override { return nullptr; }
    void ShowMessage(const std::string&) override {}
    bool EditRange(bool, RangeChoice&) override { return false; }
    bool EditString(StringChoice&) override { return false; }
    bool EditCustom(script::KProgram&) override { return false; }
    bool EditPattern(PatternChoice&) override { return false; }
    bool EditFoldChange(FoldChangeChoice& choice) override {
        return views::EditFoldChange(nullptr, *session, *this, choice);
    }
    session::Session* session = nullptr;
    script::VariableRecord* layer = nullptr;
    script::VariableRecord* subset = nullptr;
};

class LfcDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        session = testing_support::MakeBuilderSession();
        // Message texts are collected in `boxes` and answered here, so a test can check both what
        // was said and that nothing was said.
        previousBox = platform::qt::SetBoxInterceptor([this](const platform::qt::BoxRequest& r) {
            boxes.push_back(r.text);
            return std::optional<int>(1);
        });
    }
    void TearDown() override {
        // Both hooks are global and hold lambdas that refer to the fixture or to a test's locals,
        // so they must not outlast the test.
        platform::qt::SetBoxInterceptor(previousBox);
        LfcExportToPlot() = nullptr;
    }
    script::VariableRecord* Var(const char* name) { return session->FindVariable(name); }
    // The result of a script call as a vector.
    RefTable Run(const std::string& text) {
        script::KProgram p = session->NewProgram();
        EXPECT_TRUE(p.SetSource(text));
        p.Run(ProgressLink());
        // The cast is unchecked, so the text must be a call that yields a table. The copy is made
        // while the program that produced it still exists.
        return *static_cast<RefTable*>(p.GetResultValue()->value);
    }

    std::unique_ptr<session::Session> session;
    platform::qt::BoxInterceptor previousBox;
    std::vector<std::string> boxes;
};

TEST_F(LfcDialogs, ANewDialogShowsTenPercentFittedAndTheViewsLayerAndSubset) {
    LfcPropertiesDlg dialog(true, *session, Var("L"), Var("S"));
    dialog.show();
    EXPECT_EQ(Control<QLineEdit>(dialog, LfcPropertiesDlg::kPercentageId)->text(), "10");
    EXPECT_TRUE(Control<QCheckBox>(dialog, LfcPropertiesDlg::kFittedId)->isChecked());
    EXPECT_EQ(Control<QComboBox>(dialog, LfcPropertiesDlg::kLayerId)->currentText(), "L");
    EXPECT_EQ(Control<QComboBox>(dialog, LfcPropertiesDlg::kSubsetId)->currentText(), "S");

    // A percentage that is no number keeps the dialog open with a message.
    Control<QLineEdit>(dialog, LfcPropertiesDlg::kPercentageId)->setText("ten");
    // Calling the slot by name through the meta-object works whatever access the dialog gives its
    // override.
    QMetaObject::invokeMethod(&dialog, "accept");
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please enter a number.");
}

TEST_F(LfcDialogs, VisualizeWithoutASubsetDoesNothingAndSaysNothing) {
    LfcPropertiesDlg dialog(true, *session, Var("L"), nullptr);
    int opened = 0;
    dialog.showViewer = [&](LfcViewDlg&) { ++opened; };
    dialog.show();
    // Index -1 clears the selection, so the dialog has no subset even if it had chosen one itself
    // when none was passed.
    Control<QComboBox>(dialog, LfcPropertiesDlg::kSubsetId)->setCurrentIndex(-1);
    Control<QPushButton>(dialog, LfcPropertiesDlg::kVisualizeId)->click();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(boxes.empty());

    // A variable that holds no value is named in a message; no viewer opens.
    script::VariableRecord undefined(nullptr, "Nothing");
    // The same counter is used as above, so the zero below covers both attempts.
    VisualizeFoldChange(nullptr, *session, true, &undefined, Var("S"), [&](LfcViewDlg&) { ++opened; });
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Accessing undefined reference!");
}

TEST_F(LfcDialogs, TheViewerPlotsFoldChangeAgainstAbsoluteExpressionOfTheQueryAxis) {
    const struct {
        bool isRow;
        const char* abs;
        const char* fold;
    } cases[] = {
        {true, "AbsExpressValue('L', 'S')", "HighestFoldChange('L', 'S')"},
        {false, "AbsExpressValueCol('L', 'S')", "HighestFoldChangeCol('L', 'S')"},
    };
    // The row and column variants differ in the script functions they call and in the plot's
    // orientation, so each runs through the whole path from button to viewer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.abs);
        LfcPropertiesDlg dialog(c.isRow, *session, Var("L"), Var("S"));
        int opened = 0;
        // The checks run inside the callback, which receives the viewer by reference. A failed
        // ASSERT leaves only this lambda, and the count of `opened` after the click shows that the
        // lambda ran at all.
        dialog.showViewer = [&](LfcViewDlg& viewer) {
            ++opened;
            ASSERT_EQ(viewer.Profiles().Size(), 2u);
            const CurveItem& first = viewer.Profiles().Items().front();
            const CurveItem& second = viewer.Profiles().Items().back();
            EXPECT_EQ(Printed(first), c.abs);
            EXPECT_EQ(Printed(second), c.fold);
            EXPECT_EQ(first.Colour(), 0);
            EXPECT_EQ(second.Colour(), 51200);
            EXPECT_EQ(viewer.Settings().rows, !c.isRow) << "the profiles run over the query's axis";
            EXPECT_EQ(viewer.Settings().xAxisProfile, &first);
            // The expected values come from running the same calls as scripts, which is why exact
            // equality can be asked for below instead of a tolerance.
            const RefTable abs = Run(c.abs), fold = Run(c.fold);
            ASSERT_EQ(first.GetValue().Count(), abs.Count());
            for (std::int64_t i = 0; i < static_cast<std::int64_t>(abs.Count()); ++i) {
                EXPECT_EQ(first.GetValue().At(i), abs.At(i));
                EXPECT_EQ(second.GetValue().At(i), fold.At(i));
            }
            // The viewer must already have worked out an x range that is not empty.
            EXPECT_LT(viewer.Settings().xMin, viewer.Settings().xMax);
        };
        dialog.show();
        Control<QPushButton>(dialog, LfcPropertiesDlg::kVisualizeId)->click();
        EXPECT_EQ(opened, 1);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(LfcDialogs, ExportLeavesTheSubsetsPlotInScatterModeAsOneUndoStep) {
    const session::KSubsetAccess& subset = *static_cast<session::KSubsetAccess*>(Var("S")->Value());
    std::unique_ptr<PlotFrame> plot;
    // Stands in for the application's way of opening a plot: it makes a frame for the subset,
    // registers it as a view and adds the profiles through the action list it is given. The frame
    // is kept in `plot`, so it can be examined after the click.
    LfcExportToPlot() = [&](const session::KSubsetAccess& s, bool plotRows, const CurveItem& first,
                            const CurveItem& second, session::ActionList& actions) {
        plot = std::make_unique<PlotFrame>(s, *session, plotRows);
        s.AddView(plot.get());
        ExportLfcProfiles(*plot, first, second, actions);
        return true;
    };
    LfcViewDlg viewer(subset, "L", true, *session);
    // Taken before the click, so that the comparison below counts the steps added by the export
    // alone.
    const std::size_t undoBefore = session->UndoStack().size();
    Control<QPushButton>(viewer, LfcViewDlg::kExportId)->click();
    ASSERT_TRUE(plot);
    EXPECT_FALSE(plot->IsRows()) << "row fold changes are drawn over the rows";
    EXPECT_EQ(plot->Kind(), PlotFrame::kScatter);
    ASSERT_EQ(plot->Profiles().Size(), 2u);
    EXPECT_EQ(Printed(plot->Profiles().Items().front()), "AbsExpressValue('L', 'S')");
    EXPECT_EQ(Printed(plot->Profiles().Items().back()), "HighestFoldChange('L', 'S')");
    EXPECT_EQ(session->UndoStack().size(), undoBefore + 1);
    // Both profiles must disappear together; a single one left would mean that they had been
    // recorded as separate steps.
    session->Undo();
    EXPECT_TRUE(plot->Profiles().Empty()) << "one undo takes both profiles back out";
}

TEST_F(LfcDialogs, TheBuilderLeafEditorGivesTheQueryTheScriptCallBuilds) {
    // 40 genes whose fold changes differ at similar intensities, so that the limit selects some of them.
    script::KProgram make = session->NewProgram();
    // The factor Modulo(i * 7, 5) sets how much a gene varies over the four arrays. Gene 5 gets 0
    // and stays at 15 throughout, while gene 1 gets 2 and runs 13, 15, 17, 19. The errors are all
    // 0.
    ASSERT_TRUE(make.SetSource(R"(CreateSession(40, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("F");
layer *f = LayerByName("F");
integer i, j;
for i = 1 to 40 do {
    for j = 1 to 4 do {
        SetDataVal(f, i, j, 10 + i + j * Modulo(i * 7, 5));
        SetDataErr(f, i, j, 0);
    }
})"));
    make.Run(ProgressLink());
    FoldChangeBuilder builder;
    builder.session = session.get();
    builder.layer = Var("F");
    builder.subset = Var("Complete set");
    LimitFoldChangeQuery query;
    // EditProperties blocks in the dialog's own event loop, so the input has to be queued first.
    // The timer fires once that loop runs, when the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Control<QComboBox>(*dialog, LfcPropertiesDlg::kSubsetId)->currentText(), "Complete set")
            << "a query without a subset takes the builder's";
        Control<QLineEdit>(*dialog, LfcPropertiesDlg::kPercentageId)->setText("50");
        static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(query.EditProperties(builder));
    EXPECT_EQ(query.layer, Var("F"));
    EXPECT_EQ(query.subset, Var("Complete set"));
    // The dialog and the printed call use percent, the query a fraction: 50 typed is 0.5 here and
    // 50 again in the text below.
    EXPECT_FLOAT_EQ(query.limit, 0.5f);
    std::ostringstream printed;
    query.Print(printed);
    const std::string call = printed.str();
    EXPECT_EQ(call, "RowLfcQuery('Complete set','F',50)");

    // The edited query is refreshed before its rows are evaluated. Its counterpart is built from
    // the printed text, so the comparison also shows that printing keeps all that decides the
    // selection.
    query.Refresh();
    script::KProgram p = session->NewProgram();
    ASSERT_TRUE(p.SetSource(call));
    p.Run(ProgressLink());
    // This refers to the program's result, so `p` has to stay alive until the loop is done.
    const KQuery& byScript = *static_cast<KQuery*>(p.GetResultValue()->value);
    int selected = 0;
    for (std::int64_t row = 0; row < 40; ++row) {
        EXPECT_EQ(query.Evaluate(row), byScript.Matches(row)) << "row " << row;
        selected += query.Evaluate(row) ? 1 : 0;
    }
    // With all or none of the 40 rows selected, two queries could agree without the limit having
    // any effect.
    EXPECT_GT(selected, 5);
    EXPECT_LT(selected, 35);

    // Cancel leaves the query as it was.
    QTimer::singleShot(0, [] { static_cast<QDialog*>(QApplication::activeModalWidget())->reject(); });
    // False tells the builder that nothing was changed, and the limit must still be the 0.5 of the
    // accepted edit.
    EXPECT_FALSE(query.EditProperties(builder));
    EXPECT_FLOAT_EQ(query.limit, 0.5f);
}

} // namespace
} // namespace views
