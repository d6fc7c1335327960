// What a new user reads off the data-matrix window: an order asked for shows even beside a tree, and the
// way back to the tree is told where the tree was.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "app/tests/first_use_test_support.h"
#include "dialogs/curve_list_box.h"
#include "dialogs/entries/arrange_sheet.h"
#include "dialogs/entries/data_point_dlg.h"
#include "dialogs/entries/group_dlg.h"
#include "dialogs/entries/vector_sheet.h"
#include "foundation/ui/tsx_subwin.h"
#include "platform/qt/control_id.h"
#include "query/ui/profile_to_query_dlg.h"
#include "script/core/ref_table.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/subset.h"
#include "session/table_info.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame_commands.h"
#include "views/matrix/row_text_pane.h"
#include "views/matrix/side_panes.h"

namespace first_use_views_test {

using first_use_support::FirstUseTest;
using platform::qt::FindControl;
using testing_support::OnNextModal;

// The menu item of the frame's menu bar with command `id` under the top menu `top`, brought up to date as
// opening the menu does; null when there is none.
QAction* MenuItem(frame::CMainFrame& frame, const QString& top, int id) {
    std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
        emit menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->menu())
                if (QAction* inner = find(a->menu())) return inner;
            if (a->objectName() == QString::number(id)) return a;
        }
        return nullptr;
    };
    for (QAction* a : frame.menuBar()->actions())
        if (a->menu() && a->text() == top) return find(a->menu());
    return nullptr;
}

// Chooses the menu item, which must be enabled.
void Choose(frame::CMainFrame& frame, const QString& top, int id) {
    QAction* item = MenuItem(frame, top, id);
    ASSERT_NE(item, nullptr) << top.toStdString() << " " << id;
    ASSERT_TRUE(item->isEnabled()) << top.toStdString() << " " << id
                                   << " is disabled: " << item->statusTip().toStdString();
    item->trigger();
}

class ViewsTest : public FirstUseTest {
protected:
    // 30 genes whose tree order differs from both their file order and the order of their third array.
    views::KDendrFrame* ClusteredWindow() {
        Generate(30, 6, [](std::uint32_t r, std::uint32_t c) {
            return static_cast<float>((r * 7) % 5) * 3.0f + static_cast<float>(c % 3) +
                   (c == 2 ? static_cast<float>((r * 11) % 13) * 0.01f : 0.0f);
        });
        views::KDendrFrame* w = MainView();
        if (!w) return nullptr;
        // Analysis > Cluster Analysis..., the dialog answered with its OK button.
        OnNextModal ok([](QWidget* d) { QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton); });
        Choose(*frame_, "&Analysis", 390);
        EXPECT_TRUE(ok.Seen());
        Idle();
        return w;
    }
    std::vector<std::uint32_t> Leaves(views::KDendrFrame& w) {
        std::vector<std::int32_t> leaves;
        if (w.RowDendrogram() && w.RowDendrogram()->HasTree()) w.RowDendrogram()->Root()->GetLeaves(leaves);
        return {leaves.begin(), leaves.end()};
    }
    std::vector<std::uint32_t> Shown(views::KDendrFrame& w) {
        return {w.Source().rowEntries.begin(), w.Source().rowEntries.end()};
    }
    // The rows in the order of their values in array 3, as a sort by "Column(L, 3)" leaves them.
    std::vector<std::uint32_t> ByThirdArray() {
        const session::LayerData& data =
            static_cast<session::KLayerAccess*>(S().FindVariable("L")->Value())->GetData();
        std::vector<std::uint32_t> order(30);
        for (std::uint32_t i = 0; i < 30; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return data.At(a, 2).value < data.At(b, 2).value;
        });
        return order;
    }
};

// The two roads of a sort by a result: the arrange sheet's "By Function" page, and a profile's "Sort Subset".
enum class SortRoad { ArrangeByFunction, ProfileSortSubset };

class SortBesideATreeTest : public ViewsTest, public testing::WithParamInterface<SortRoad> {};

TEST_P(SortBesideATreeTest, TheOrderShowsTheStripSaysWhyAndUndoOrShowDendrogramBringsTheTreeBack) {
    views::KDendrFrame* w = ClusteredWindow();
    ASSERT_NE(w, nullptr);
    const std::vector<std::uint32_t> tree = Leaves(*w);
    ASSERT_EQ(tree.size(), 30u);
    ASSERT_EQ(Shown(*w), tree) << "the matrix follows the tree";
    const std::vector<std::uint32_t> wanted = ByThirdArray();
    ASSERT_NE(wanted, tree);
    const QImage withTree = w->RowStrip()->grab().toImage();

    const std::size_t steps = S().UndoStack().size();
    if (GetParam() == SortRoad::ArrangeByFunction) {
        // View > Arrange Row..., "By Function", the program typed, OK.
        OnNextModal sheet([](QWidget* d) {
            auto* arrange = qobject_cast<Arrangesheet*>(d);
            ASSERT_NE(arrange, nullptr);
            arrange->SetActivePage(2);
            auto* text = FindControl<QPlainTextEdit>(arrange->PageAt(2), ArrangePage3::kTextId);
            text->setFocus();
            QTest::keyClicks(text, "Column(L, 3)");
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
        Choose(*frame_, "&View", 32942);
        ASSERT_TRUE(sheet.Seen());
    } else {
        // Profiles > Add New Array Profile..., "By Function" with the values of array 3, OK; then the
        // profile clicked in the Profiles tab and Profiles > Selected Profile to > Sort Subset.
        OnNextModal sheet([](QWidget* d) {
            auto* vectors = qobject_cast<VectorSheet*>(d);
            ASSERT_NE(vectors, nullptr);
            vectors->SetActivePage(1);
            auto* text = FindControl<QPlainTextEdit>(vectors->PageAt(1), ArrangePage3::kTextId);
            text->setFocus();
            QTest::keyClicks(text, "Column(L, 3)");
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
        Choose(*frame_, "&Profiles", 436);
        ASSERT_TRUE(sheet.Seen());
        Idle();
        QListWidget* list = w->Side().rowList;
        ASSERT_EQ(list->count(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        ASSERT_NE(w->GetSelectedProfile(), nullptr);
        Choose(*frame_, "&Profiles", 557);
    }
    Idle();
    EXPECT_EQ(S().UndoStack().size(), steps + (GetParam() == SortRoad::ArrangeByFunction ? 1u : 2u));
    EXPECT_EQ(Shown(*w), wanted) << "the matrix shows the order asked for";
    EXPECT_EQ(w->RowDendrogram(), nullptr) << "the tree is off the rows it no longer orders";
    EXPECT_TRUE(w->TreeHiddenByOrder(true));
    EXPECT_FALSE(w->RowStrip()->grab().toImage() == withTree) << "the strip no longer draws the tree";

    // Edit > Undo: the tree and its order come back.
    Choose(*frame_, "&Edit", frame::ID_UNDO);
    Idle();
    EXPECT_EQ(Shown(*w), tree);
    ASSERT_NE(w->RowDendrogram(), nullptr);
    EXPECT_FALSE(w->TreeHiddenByOrder(true));

    // Redo, then Dendrogram > Show Dendrogram: the rows follow the tree again, as one step of its own.
    Choose(*frame_, "&Edit", frame::ID_REDO);
    Idle();
    ASSERT_EQ(Shown(*w), wanted);
    Choose(*frame_, "Dendrogram", views::ID_SHOW_DENDROGRAM);
    Idle();
    EXPECT_EQ(Shown(*w), tree);
    EXPECT_NE(w->RowDendrogram(), nullptr);
    EXPECT_TRUE(w->RowStrip()->grab().toImage() == withTree);
}

INSTANTIATE_TEST_SUITE_P(Roads, SortBesideATreeTest,
                         testing::Values(SortRoad::ArrangeByFunction, SortRoad::ProfileSortSubset),
                         [](const testing::TestParamInfo<SortRoad>& info) {
                             return info.param == SortRoad::ArrangeByFunction
                                        ? std::string("ArrangeByFunction")
                                        : std::string("ProfileSortSubset");
                         });

TEST_F(ViewsTest, ASortedOrderStaysAfterTheSessionIsSavedAndLoadedAgain) {
    views::KDendrFrame* w = ClusteredWindow();
    ASSERT_NE(w, nullptr);
    OnNextModal sheet([](QWidget* d) {
        auto* arrange = qobject_cast<Arrangesheet*>(d);
        ASSERT_NE(arrange, nullptr);
        arrange->SetActivePage(2);
        FindControl<QPlainTextEdit>(arrange->PageAt(2), ArrangePage3::kTextId)->setPlainText("Column(L, 3)");
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
    });
    Choose(*frame_, "&View", 32942);
    ASSERT_TRUE(sheet.Seen());
    Idle();
    const std::vector<std::uint32_t> wanted = ByThirdArray();
    ASSERT_EQ(Shown(*w), wanted);
    const std::filesystem::path file = folder_ / "sorted.tvs";
    SaveAs(file);
    Load(file);
    views::KDendrFrame* again = frame::ActiveMatrixWindow(*frame_);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Shown(*again), wanted);
    EXPECT_TRUE(again->TreeHiddenByOrder(true));
}

// A window stored while its axes had no tree shows the trees a person's command calculates once the file
// is opened again: nothing had arranged the axes otherwise.
TEST_F(ViewsTest, TreesCalculatedByACommandAfterTheFileIsOpenedAreShown) {
    Generate(300, 12, [](std::uint32_t r, std::uint32_t c) {
        return static_cast<float>((r * 13 + c * 7) % 11) + static_cast<float>(r % 5 * c);
    });
    ASSERT_NE(MainView(), nullptr);
    const std::filesystem::path file = folder_ / "plain.tvs";
    SaveAs(file);
    Load(file);
    for (const bool rows : {false, true}) {
        SCOPED_TRACE(rows ? "genes" : "arrays");
        AddCommand(std::string(rows ? "CalculateDendro" : "CalculateColDendro") +
                   "('Complete set', LayerByName(\"L\"), clustAlgoFunc_0, clustMetricFunc_0);");
        views::KDendrFrame* w = MainView();
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->TreeHiddenByOrder(rows));
        EXPECT_NE(rows ? w->RowDendrogram() : w->ColDendrogram(), nullptr) << "the tree is drawn beside the matrix";
    }
}

// Control-clicks the titles of the displayed columns in the window's column field pane.
void CtrlClickColumnTitles(views::KDendrFrame& w, std::initializer_list<int> columns) {
    QWidget* titles = w.ColTextPane()->CurrentView();
    ASSERT_NE(titles, nullptr);
    const int cell = w.Source().w;
    for (int c : columns) {
        const QPoint at(c * cell + cell / 2 - w.ColPos(), titles->height() / 3);
        QTest::mousePress(titles, Qt::LeftButton, Qt::ControlModifier, at);
        QTest::mouseRelease(titles, Qt::LeftButton, Qt::ControlModifier, at);
    }
}

std::vector<std::uint32_t> Selected(const session::KSelection& selection) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t e = 0; e < selection.Size(); ++e)
        if (selection.IsSelected(e)) out.push_back(e);
    return out;
}

TEST_F(ViewsTest, UndoAfterClearingTheSelectionOfAReopenedSessionBringsTheSelectionBack) {
    Generate(20, 8, [](std::uint32_t r, std::uint32_t c) { return static_cast<float>(r + c); });
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    CtrlClickColumnTitles(*w, {1, 4, 6});
    Idle();
    const std::vector<std::uint32_t> picked = Selected(*S().GetSelectionConst(false));
    ASSERT_EQ(picked.size(), 3u);
    const std::filesystem::path file = folder_ / "selected.tvs";
    SaveAs(file);
    Load(file);
    ASSERT_EQ(Selected(*S().GetSelectionConst(false)), picked) << "the selection is read back";

    // Edit > Clear Selection (F4), then Edit > Undo (Ctrl+Z).
    Choose(*frame_, "&Edit", 32903);
    Idle();
    EXPECT_TRUE(Selected(*S().GetSelectionConst(false)).empty());
    Choose(*frame_, "&Edit", frame::ID_UNDO);
    Idle();
    EXPECT_EQ(Selected(*S().GetSelectionConst(false)), picked) << "undo brings the cleared selection back";
    views::KDendrFrame* shown = frame::ActiveMatrixWindow(*frame_);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->IsEntrySelected(false, 4)) << "and the window shows it";
    Choose(*frame_, "&Edit", frame::ID_REDO);
    Idle();
    EXPECT_TRUE(Selected(*S().GetSelectionConst(false)).empty());
}

// A plain click on the title of the gene shown at `first`, then a Shift+click on the one at `last`: the genes
// shown between them are selected. The window scrolls down as a person would to reach the second.
void SelectRowTitles(views::KDendrFrame& w, int first, int last) {
    QWidget* titles = w.RowTextPane()->CurrentView();
    ASSERT_NE(titles, nullptr);
    const int cell = w.Source().h;
    auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        for (int i = 0; i < 100 && row * cell - w.RowPos() + cell > titles->height(); ++i)
            w.SendVScroll(sb::SB_LINEDOWN);
        const QPoint at(titles->width() / 2, row * cell + cell / 2 - w.RowPos());
        QTest::mousePress(titles, Qt::LeftButton, modifiers, at);
        QTest::mouseRelease(titles, Qt::LeftButton, modifiers, at);
    };
    click(first, {});
    click(last, Qt::ShiftModifier);
}

// The "Selection" and "Order" tabs as they are drawn now: both labels and both texts of each.
std::vector<std::string> InfoTabs(views::KDendrFrame& w) {
    std::vector<std::string> shown;
    for (views::RowColInfoView* tab : std::initializer_list<views::RowColInfoView*>{
             w.Side().topLeft->Selection(), w.Side().topLeft->Order()}) {
        (void)tab->grab();
        for (const QString& text : {tab->RowLabel()->text(), tab->RowText()->toPlainText(),
                                    tab->ColLabel()->text(), tab->ColText()->toPlainText()})
            shown.push_back(text.toStdString());
    }
    return shown;
}

// The selection and order tabs read the screen's axes with the table shown along each: a flipped window
// counts the arrays down the screen and the genes across, and gives each axis its own order, as a window
// opened anew on the flipped session does.
TEST_F(ViewsTest, TheSelectionAndOrderTabsFollowAFlippedMatrix) {
    Generate(30, 6, [](std::uint32_t r, std::uint32_t c) { return static_cast<float>((r * 7) % 30 + c); });
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    // View > Arrange Row..., "By Function": the genes get an order of their own.
    OnNextModal sheet([](QWidget* d) {
        auto* arrange = qobject_cast<Arrangesheet*>(d);
        ASSERT_NE(arrange, nullptr);
        arrange->SetActivePage(2);
        auto* text = FindControl<QPlainTextEdit>(arrange->PageAt(2), ArrangePage3::kTextId);
        text->setFocus();
        QTest::keyClicks(text, "Column(L, 3)");
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
    });
    Choose(*frame_, "&View", 32942);
    ASSERT_TRUE(sheet.Seen());
    Idle();
    SelectRowTitles(*w, 0, 11);
    CtrlClickColumnTitles(*w, {1, 4});
    Idle();
    ASSERT_EQ(Selected(*S().GetSelectionConst(true)).size(), 12u);
    ASSERT_EQ(Selected(*S().GetSelectionConst(false)).size(), 2u);
    std::vector<std::string> shown = InfoTabs(*w);
    EXPECT_EQ(shown[0], "Selection Rows: 12 selected");
    EXPECT_EQ(shown[2], "Selection Columns: 2 selected");
    const std::string geneOrder = shown[5];
    EXPECT_EQ(geneOrder.rfind("Column('L', 3)", 0), 0u) << geneOrder;
    EXPECT_EQ(shown[7], "File order");

    ASSERT_TRUE(frame_->RunCommand(frame::ID_FLIP_MATRIX));
    Idle();
    shown = InfoTabs(*w);
    EXPECT_EQ(shown[0], "Selection Rows: 2 selected") << "the arrays are down the screen";
    EXPECT_EQ(shown[2], "Selection Columns: 12 selected");
    EXPECT_EQ(shown[5], "File order");
    EXPECT_EQ(shown[7], geneOrder);

    // A window opened anew shows the same. The old one is gone (its address may serve the new one).
    const QPointer<views::KDendrFrame> old(w);
    frame_->MdiClient()->closeAllSubWindows();
    QTest::qWait(20);
    views::KDendrFrame* fresh = MainView();
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(old.isNull());
    EXPECT_EQ(InfoTabs(*fresh), shown);
}

TEST_F(ViewsTest, EveryToolbarButtonNamesItsCommandInItsTipAndStatusText) {
    Generate(10, 4, [](std::uint32_t r, std::uint32_t c) { return static_cast<float>(r * c); });
    ASSERT_NE(MainView(), nullptr);
    int buttons = 0;
    for (QToolBar* bar : frame_->findChildren<QToolBar*>())
        for (QAction* a : bar->actions()) {
            if (a->isSeparator() || a->data().toInt() == 0) continue;
            ++buttons;
            const QString id = QString::number(a->data().toInt());
            for (const QString& text : {a->toolTip(), a->statusTip()}) {
                SCOPED_TRACE(bar->windowTitle().toStdString() + " " + id.toStdString());
                EXPECT_FALSE(text.trimmed().isEmpty());
                EXPECT_FALSE(text.contains(id)) << text.toStdString();
            }
        }
    EXPECT_GT(buttons, 20);
    // The four zoom buttons by name.
    for (const auto& [id, text] :
         std::initializer_list<std::pair<int, const char*>>{{32786, "Zoom in (X)"},
                                                            {32789, "Zoom in (Y)"},
                                                            {32793, "Zoom out (Y)"},
                                                            {32794, "Zoom out (X)"}}) {
        bool found = false;
        for (QAction* a : frame_->ActionsOf(id))
            if (a->property("button").toBool()) {
                found = true;
                EXPECT_EQ(a->toolTip().toStdString(), text);
                EXPECT_EQ(a->statusTip().toStdString(), text);
            }
        EXPECT_TRUE(found) << id;
    }
}

// The share of dark pixels in a square of `image` at (x, y), side `side`, and at its corners.
struct Ink {
    int centre = 0;
    int corners = 0;
};
Ink InkOf(const QImage& image, int x, int y, int side) {
    Ink ink;
    auto dark = [&](int px, int py) {
        return qAlpha(image.pixel(px, py)) > 128 && qGray(image.pixel(px, py)) < 128;
    };
    ink.centre = dark(x + side / 2, y + side / 2) ? 1 : 0;
    ink.corners = (dark(x, y) ? 1 : 0) + (dark(x + side - 1, y) ? 1 : 0) + (dark(x, y + side - 1) ? 1 : 0) +
                  (dark(x + side - 1, y + side - 1) ? 1 : 0);
    return ink;
}

TEST_F(ViewsTest, TheGroupListShowsEachGroupsSymbolAsItsShapeBesideItsPlainName) {
    Generate(10, 4, [](std::uint32_t r, std::uint32_t c) { return static_cast<float>(r * c); });
    ASSERT_NE(MainView(), nullptr);
    AddCommand("ColGroupAdd(\"RCC\"); ColGroupAdd(\"normal\");");
    const session::Groups* groups = S().GetCurrentGroups(false);
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->GetCount(), 2u);
    // The first two symbols every new grouping hands out: a filled circle and a shadowed one.
    EXPECT_EQ(static_cast<unsigned char>(groups->order[0]->symbol), 0x6C);
    bool seen = false;
    OnNextModal editor([&](QWidget* d) {
        seen = true;
        auto* list = FindControl<QTreeWidget>(d, GroupDlg::kListId);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "RCC") << "no stray letter before the name";
        EXPECT_EQ(list->topLevelItem(1)->text(0).toStdString(), "normal");
        // The icon: the colour swatch, then the symbol; the filled circle is dark in its middle and not at
        // its corners.
        const QSize size = list->iconSize();
        const QImage icon = list->topLevelItem(0)->icon(0).pixmap(size).toImage();
        const int side = icon.height();
        const Ink disc = InkOf(icon, icon.width() - side, 0, side);
        EXPECT_EQ(disc.centre, 1);
        EXPECT_EQ(disc.corners, 0);
        static_cast<QDialog*>(d)->reject();
    });
    Choose(*frame_, "Groups", 32962);
    EXPECT_TRUE(seen);
}

TEST_F(ViewsTest, TheDataTabShowsTheWholeValueOfTheCellClicked) {
    Generate(10, 4, [](std::uint32_t r, std::uint32_t c) { return r == 2 && c == 1 ? 67447.5f : 1.0f; });
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    w->resize(900, 700);
    QTest::qWait(20);
    const int cw = w->Source().w, ch = w->Source().h;
    QTest::mouseClick(w->MatrixPane(), Qt::LeftButton, {},
                      QPoint(cw + cw / 2 - w->ColPos(), 2 * ch + ch / 2 - w->RowPos()));
    QTest::qWait(20);
    KDataPointDlg* data = w->Side().rightTop->DataTab();
    ASSERT_NE(data, nullptr);
    data->show();
    data->repaint();
    auto* value = FindControl<QLineEdit>(data, KDataPointDlg::kValueId);
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->text().toStdString(), "67447.50");
    // The edit shows the number from its first digit to its last: with the cursor at the end, the first
    // digit still stands at the edit's left edge, so nothing was scrolled away.
    value->setCursorPosition(static_cast<int>(value->text().size()));
    EXPECT_EQ(value->cursorPositionAt(QPoint(4, value->height() / 2)), 0);
    EXPECT_EQ(value->cursorPositionAt(QPoint(value->width() - 4, value->height() / 2)),
              static_cast<int>(value->text().size()));
}

// Triggers the item `id` of the next popup menu once it shows (a context menu runs a loop of its own).
testing_support::OnNextPopup ChooseOnNextPopup(int id) {
    return testing_support::OnNextPopup([id](QMenu& menu) {
        QAction* item = nullptr;
        for (QAction* a : menu.actions())
            if (a->data().toInt() == id) item = a;
        testing_support::ChooseMenuItem(menu, item);
    });
}

TEST_F(ViewsTest, AWelchTestsPValuesAreReadAtThePointerInTheDataTabAsNumbersAndSavedAsAList) {
    // 40 genes over two groups of three arrays; the first ten differ between the groups.
    Generate(40, 6, [](std::uint32_t r, std::uint32_t c) {
        const float shift = r < 10 && c >= 3 ? 4.0f + static_cast<float>(r) * 0.1f : 0.0f;
        return static_cast<float>((r * 7 + c * 3) % 5) * 0.3f + shift;
    });
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    w->resize(1000, 800);
    AddCommand("ColGroupAdd(\"A\"); ColGroupAdd(\"B\"); ColGroupSetIdx(0, \"A\"); ColGroupSetIdx(1, \"A\"); "
               "ColGroupSetIdx(2, \"A\"); ColGroupSetIdx(3, \"B\"); ColGroupSetIdx(4, \"B\"); "
               "ColGroupSetIdx(5, \"B\")");

    // Profiles > Statistics Wizard...: a statistic for each gene, Welch's t-test, Benjamini & Hochberg.
    OnNextModal wizard([](QWidget* d) {
        auto* sheet = qobject_cast<StatWizardSheet*>(d);
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(FindControl<QRadioButton>(sheet->PopulationPage(), StatWiz1::kRowsId),
                          Qt::LeftButton);
        sheet->next();
        ASSERT_TRUE(testing_support::ChooseStatistic(*sheet, "Independent Welch t-test"));
        sheet->next();
        sheet->next();
        FindControl<QListWidget>(sheet->MultipleTestingPage(), StatWizMultiple::kProcedureListId)
            ->setCurrentRow(6);
        QTest::mouseClick(FindControl<QPushButton>(d, StatWizardSheet::kFinishId), Qt::LeftButton);
    });
    Choose(*frame_, "&Profiles", 846);
    ASSERT_TRUE(wizard.Seen());
    Idle();
    session::CurveItem* profile = w->GetSelectedProfile();
    ASSERT_NE(profile, nullptr) << "the wizard's result is the profile the pointer reads";
    ASSERT_EQ(profile->GetValue().Count(), 40u);
    const float p3 = profile->GetValue().At(3).value;
    ASSERT_LT(p3, 0.05f);

    // The row profiles' view: a tooltip over gene 3 gives its p-value.
    views::KRowCurvesView* curves = nullptr;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (auto* v = dynamic_cast<views::KRowCurvesView*>(c); v && v->isVisible()) curves = v;
    ASSERT_NE(curves, nullptr) << "the profile pane shows";
    const int h = w->Source().h;
    QRect tool;
    int found = -1;
    for (int x = 0; x < curves->width() && found < 0; ++x) {
        const int entry = curves->ToolHitTest(QPoint(x, 3 * h + h / 2 - w->RowPos()), &tool);
        if (entry == 3) found = x;
    }
    ASSERT_GE(found, 0) << "a tool over gene 3";
    QHelpEvent help(QEvent::ToolTip, tool.center(), curves->mapToGlobal(tool.center()));
    QApplication::sendEvent(curves, &help);
    EXPECT_EQ(QToolTip::text().toStdString(), views::CurveTipText(profile->GetValue().At(3)));

    // A click on gene 3: the Data tab names the profile's value there.
    const int cw = w->Source().w;
    QTest::mouseClick(w->MatrixPane(), Qt::LeftButton, {},
                      QPoint(cw / 2 - w->ColPos(), 3 * h + h / 2 - w->RowPos()));
    KDataPointDlg* data = w->Side().rightTop->DataTab();
    data->show();
    data->repaint();
    const QString rowText = FindControl<QPlainTextEdit>(data, KDataPointDlg::kRowId)->toPlainText();
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.6g", static_cast<double>(p3));
    EXPECT_TRUE(rowText.contains(QString(" = ") + expected)) << rowText.toStdString();

    // The pane's context menu switches the numbers on.
    views::SharedProfileSwitches().numbers = false;
    {
        const testing_support::OnNextPopup numbers = ChooseOnNextPopup(33470);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), curves->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(curves, &menu);
        EXPECT_TRUE(numbers.Seen());
    }
    EXPECT_TRUE(views::SharedProfileSwitches().numbers);

    // Profiles > Selected Profile to > Text File...: every gene with its p-value, in a file.
    const std::filesystem::path all = folder_ / "p-values.txt";
    OnNextModal save(
        [&](QWidget* d) { testing_support::AcceptFileDialog(d, QString::fromStdString(all.string())); });
    Choose(*frame_, "&Profiles", views::kSaveProfileValuesId);
    ASSERT_TRUE(save.Seen());
    std::ifstream in(all);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(line.find("BhFdr("), std::string::npos) << "the title names the test: " << line;
    const session::KTableInfo& genes = *S().GetTableInfoConst(true);
    const session::TableField& key = genes.GetFieldCount() ? genes.GetField(0) : genes.InternalField();
    std::map<std::string, double> read;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t tab = line.rfind('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        read[line.substr(0, line.find('\t'))] = std::stod(line.substr(tab + 1));
    }
    ASSERT_EQ(read.size(), 40u);
    for (std::uint32_t r = 0; r < 40; ++r)
        EXPECT_NEAR(read[key.values[r]], profile->GetValue().At(r).value,
                    1e-6 + 1e-5 * profile->GetValue().At(r).value)
            << key.values[r];

    // Profiles > Selected Profile to > Query: the genes under 0.05; saved again, the file lists only them.
    OnNextModal query([](QWidget* d) {
        FindControl<QComboBox>(d, ProfileToQueryDlg::kComparisonId)->setEditText("<");
        FindControl<QLineEdit>(d, ProfileToQueryDlg::kValueId)->setText("0.05");
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
    });
    Choose(*frame_, "&Profiles", 33522);
    ASSERT_TRUE(query.Seen());
    Idle();
    std::size_t significant = 0;
    for (std::uint32_t r = 0; r < 40; ++r)
        significant += profile->GetValue().At(r).value < 0.05f ? 1 : 0;
    ASSERT_EQ(Selected(*S().GetSelectionConst(true)).size(), significant);
    const std::filesystem::path chosen = folder_ / "significant.txt";
    OnNextModal again(
        [&](QWidget* d) { testing_support::AcceptFileDialog(d, QString::fromStdString(chosen.string())); });
    Choose(*frame_, "&Profiles", views::kSaveProfileValuesId);
    ASSERT_TRUE(again.Seen());
    std::ifstream in2(chosen);
    std::size_t lines = 0;
    while (std::getline(in2, line))
        ++lines;
    EXPECT_EQ(lines, significant + 1) << "the title line and the selected genes";
}

} // namespace first_use_views_test
