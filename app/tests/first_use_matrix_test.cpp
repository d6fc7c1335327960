// The data-matrix window of the demo sessions as a new user meets it: a click names the gene and array
// the cell shows in tree order, the heat map has its colours and its range after a save and a reload,
// and a reopened session brings its data-matrix window back with its plots.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <cmath>
#include <cstdio>
#include <limits>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/tests/first_use_test_support.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/windows/plot_bars.h"
#include "dialogs/entries/data_point_dlg.h"
#include "session/subset.h"
#include "session/table_info.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/right_top_view.h"
#include "views/matrix/row_text_pane.h"
#include "views/matrix/side_panes.h"

namespace first_use_matrix_test {

using first_use_support::CellColours;
using first_use_support::ExpectColouredWithItsRange;
namespace fs = std::filesystem;
using first_use_support::FirstUseTest;

std::string Fixed2(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::vector<std::int32_t> Leaves(const Dendrogram* tree) {
    std::vector<std::int32_t> leaves;
    if (tree && tree->HasTree()) tree->Root()->GetLeaves(leaves);
    return leaves;
}

std::string FirstLine(const QString& text) {
    return text.section('\n', 0, 0).trimmed().toStdString();
}

TEST_F(FirstUseTest, AClickOnATreeOrderedMatrixNamesTheGeneAndArrayOfThatCell) {
    Load(Demo("leukemia_clustered"));
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    const std::vector<std::int32_t> rows = Leaves(w->RowDendrogram());
    const std::vector<std::int32_t> columns = Leaves(w->ColDendrogram());
    ASSERT_EQ(rows.size(), 100u);
    ASSERT_EQ(columns.size(), 24u);
    // A cell whose row and column both sit elsewhere in the file than on the screen.
    std::size_t i = 0, j = 0;
    while (i < rows.size() && rows[i] == static_cast<std::int32_t>(i)) ++i;
    while (j < columns.size() && columns[j] == static_cast<std::int32_t>(j)) ++j;
    ASSERT_LT(i, rows.size());
    ASSERT_LT(j, columns.size());

    w->ScrollRows(0);
    w->ScrollColumns(0);
    const views::MatrixPaintSource& s = w->Source();
    const QPoint at(static_cast<int>(j) * s.w + s.w / 2 - w->ColPos(), static_cast<int>(i) * s.h + s.h / 2 - w->RowPos());
    ASSERT_TRUE(w->MatrixPane()->rect().contains(at));
    QTest::mouseClick(w->MatrixPane(), Qt::LeftButton, {}, at);
    KDataPointDlg* data = w->Side().rightTop->DataTab();
    ASSERT_NE(data, nullptr);
    data->Refresh();
    const session::KTableInfo& genes = *S().GetTableInfoConst(true);
    const session::KTableInfo& arrays = *S().GetTableInfoConst(false);
    const auto key = [](const session::KTableInfo& t, std::int32_t e) {
        return t.GetKeyField().values.at(static_cast<std::size_t>(e));
    };
    EXPECT_EQ(FirstLine(data->findChild<QPlainTextEdit*>("1065")->toPlainText()), key(genes, rows[i]));
    EXPECT_EQ(FirstLine(data->findChild<QPlainTextEdit*>("1008")->toPlainText()), key(arrays, columns[j]));
    const KElement& cell =
        LayerShown(*w).At(static_cast<std::uint32_t>(rows[i]), static_cast<std::uint32_t>(columns[j]));
    EXPECT_EQ(data->findChild<QLineEdit*>("1007")->text().toStdString(), Fixed2(cell.value));

    // A key press moves along the shown order too: the next row of the tree.
    ASSERT_LT(i + 1, rows.size());
    QTest::keyClick(w->MatrixPane(), Qt::Key_Down);
    data->Refresh();
    EXPECT_EQ(FirstLine(data->findChild<QPlainTextEdit*>("1065")->toPlainText()), key(genes, rows[i + 1]));
}

TEST_F(FirstUseTest, TheDemoHeatMapIsColouredWithItsRangeAfterLoadingAndAfterSavingAgain) {
    Load(Demo("leukemia"));
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->LayerVariable()->name, "standardised");
    ExpectColouredWithItsRange(*w, LayerShown(*w));

    // Saved from the desktop and loaded again: the same.
    const fs::path again = folder_ / "again.tvs";
    SaveAs(again);
    Load(again);
    w = MainView();
    ASSERT_NE(w, nullptr);
    ExpectColouredWithItsRange(*w, LayerShown(*w));
}

// The field that labels the arrays (the titles above the columns) and the one that labels the genes, each
// chosen from its pane's menu, are saved with the session and label them again once it is opened.
TEST_F(FirstUseTest, TheChosenLabelsOfTheArraysAndTheGenesComeBackWithTheSession) {
    Load(Demo("leukemia"));
    AddCommand("ColAddField(\"Patient\")");
    AddCommand("RowAddField(\"Symbol\")");
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    const auto choose = [](views::KMenuBtnWnd& pane, int view) {
        ASSERT_GT(pane.Button()->Menu()->actions().size(), view);
        pane.Button()->Menu()->actions()[view]->trigger();
        ASSERT_EQ(pane.GetCurrentIndex(), view);
    };
    const int columnViews = w->ColTextPane()->ViewCount();
    ASSERT_GE(columnViews, 2);
    choose(*w->ColTextPane(), 1);
    choose(*w->RowTextPane(), 1);
    ASSERT_EQ(w->ColTextPane()->FieldView(1)->Field(), 1);
    ASSERT_EQ(w->RowTextPane()->FieldView(1)->Field(), 1);
    const fs::path file = folder_ / "labels.tvs";
    SaveAs(file);
    {
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        ASSERT_TRUE(frame_->RunCommand(frame::ID_NEW_SESSION));
    }
    Load(file);
    ASSERT_EQ(MatrixWindows().size(), 1u);
    views::KDendrFrame* back = MatrixWindows().front();
    ASSERT_EQ(back->ColTextPane()->ViewCount(), columnViews);
    EXPECT_EQ(back->ColTextPane()->GetCurrentIndex(), 1) << "the arrays' label";
    EXPECT_EQ(back->RowTextPane()->GetCurrentIndex(), 1) << "the genes' label";
}

TEST_F(FirstUseTest, AReopenedSessionBringsBackItsDataMatrixWindowBesideItsPlots) {
    Load(Demo("leukemia_clustered"));
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    frame_->RunCommand(frame::ID_MDI_VIEW);
    QMdiSubWindow* sub = nullptr;
    for (QMdiSubWindow* c : frame_->MdiClient()->subWindowList())
        if (frame::MatrixInSubWindow(c) == w) sub = c;
    ASSERT_NE(sub, nullptr);
    sub->showNormal();
    sub->setGeometry(30, 20, 620, 430);
    ASSERT_TRUE(frame_->RunCommand(frame::ID_NEW_ROW_PLOT_VIEW));
    ASSERT_TRUE(frame_->RunCommand(frame::ID_NEW_COLUMN_PLOT_VIEW));
    const auto plots = [&] {
        int n = 0;
        for (QMdiSubWindow* c : frame_->MdiClient()->subWindowList())
            if (frame::PlotInSubWindow(c)) ++n;
        return n;
    };
    ASSERT_EQ(plots(), 2);
    const fs::path file = folder_ / "with windows.tvs";
    SaveAs(file);

    {
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        ASSERT_TRUE(frame_->RunCommand(frame::ID_NEW_SESSION));
    }
    ASSERT_TRUE(frame_->MdiClient()->subWindowList().isEmpty());
    Load(file);
    EXPECT_EQ(plots(), 2);
    ASSERT_EQ(MatrixWindows().size(), 1u);
    views::KDendrFrame* back = MatrixWindows().front();
    for (QMdiSubWindow* c : frame_->MdiClient()->subWindowList()) {
        if (frame::MatrixInSubWindow(c) == back) {
            EXPECT_EQ(c->geometry(), QRect(30, 20, 620, 430));
        }
    }
    EXPECT_TRUE(back->RowDendrogram() && back->RowDendrogram()->HasTree());

    // Closed by hand, Window > Views > Main View brings it back.
    for (QMdiSubWindow* c : frame_->MdiClient()->subWindowList())
        if (frame::MatrixInSubWindow(c) == back) c->close();
    QTest::qWait(20);
    ASSERT_TRUE(MatrixWindows().empty());
    EXPECT_NE(MainView(), nullptr);
}

// A session without any tree: Main View is the heat map all the same.
TEST_F(FirstUseTest, MainViewOpensTheDataMatrixOfASessionWithoutTrees) {
    Load(Demo("leukemia"));
    for (QMdiSubWindow* c : frame_->MdiClient()->subWindowList())
        c->close();
    QTest::qWait(20);
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ShownSubset().GetName(), "Complete set");
}

} // namespace first_use_matrix_test
