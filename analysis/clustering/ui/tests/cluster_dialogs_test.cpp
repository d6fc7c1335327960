// The cluster analysis dialog, its custom similarity dialog, the partitioning dialog and the split
// dialogs, driven as a person drives them: the buttons the stored codes check, the coefficients a linkage
// allows, the question before a large matrix, and the call each answer becomes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/partitioning/partitioning.h"
#include "analysis/clustering/ui/calc_part_dlg.h"
#include "analysis/clustering/ui/custom_simil_dlg.h"
#include "analysis/clustering/ui/dendro_calc_dlg.h"
#include "analysis/clustering/ui/part_split_dlg.h"
#include "analysis/clustering/ui/tests/cluster_ui_fixture.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/function.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "script/core/type_registry.h"
#include "script/ide/func_tree_ctrl.h"
#include "session/layer.h"
#include "session/subset.h"

using platform::qt::FindControl;
using session::KLayerAccess;
using session::KSubsetAccess;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

namespace cluster_dialogs_test {

// Shown and laid out, so that clicks land on the controls.
void Show(QWidget& w) {
    // An ASSERT in a void helper leaves only the helper: a window that is never exposed marks the
    // test as failed, but the calling test runs on.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
}

// A radio button takes clicks on its mark and text only; a stretched button's middle may lie beyond them.
void Press(QAbstractButton* b) {
    ASSERT_NE(b, nullptr);
    // Six pixels from the left edge at half height lands on the mark, however wide the layout has
    // made the button.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// Prints the program and drops newlines and semicolons from its end, so that the expected text can
// be written as the bare call.
std::string Text(const script::KProgram& p) {
    std::ostringstream os;
    p.Print(os);
    std::string s = os.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == ';')) s.pop_back();
    return s;
}

// A function of the given parameter types answering the custom code.
class Similarity : public script::KFunction {
public:
    // The flag changes nothing but the order of the two parameters, which is the one thing the
    // custom similarity dialog can tell these functions apart by. The signature is built last,
    // once the return type and both parameters are in place.
    Similarity(const char* name, bool subsetFirst) : KFunction(name, "Fills the matrix.", 0) {
        SetReturnType<int>();
        AddCategory(script::Category(script::kCategoryClustering));
        if (subsetFirst) {
            AddParameter<KSubsetAccess>("sub");
            AddParameter<KLayerAccess>("lyr");
        } else {
            AddParameter<KLayerAccess>("lyr");
            AddParameter<KSubsetAccess>("sub");
        }
        BuildSignature();
    }
    // The result is written as an int because SetReturnType declared int. The arguments are
    // ignored: the tests care about the signature, not the number.
    void Compute(script::KObject& result, script::ArgumentList&) override { *script::CheckedRef<int>::Get(result) = 7; }
};

class ClusterDialogTest : public ::testing::Test {
protected:
    // Both functions go into the user scope under the same clustering category. MySim takes the
    // subset first and is acceptable; BackwardSim takes the layer first and must be refused.
    void SetUp() override {
        session_ = testing_support::MakeClusterSession();
        session_->UserScope().Add(std::make_shared<Similarity>("MySim", true));
        session_->UserScope().Add(std::make_shared<Similarity>("BackwardSim", false));
    }
    // Reaches the dendrogram stored for subset, layer and direction: true for genes, false for
    // arrays. Repeated calls give the same stored object, so a test can set codes through one
    // call, let a dialog or a script work, and read the outcome through another.
    Dendrogram* Tree(bool rows) {
        const auto& s = *static_cast<KSubsetAccess*>(session_->FindVariable("Complete set")->Value());
        const auto& l = *static_cast<KLayerAccess*>(session_->FindVariable("expr")->Value());
        return GetDendrogram(s, l, rows);
    }
    // Controls are found by number. Linkage buttons are 101 plus the linkage code and coefficient
    // buttons 201 plus the coefficient code, so linkage 6 is button 107 and coefficient 1 is
    // button 202.
    QRadioButton* Button(QWidget& d, int id) { return FindControl<QRadioButton>(&d, id); }
    std::unique_ptr<session::Session> session_;
};

TEST_F(ClusterDialogTest, OpensOnTheStoredCodesWithTheDirectionAndTheWords) {
    // The codes are stored for the arrays direction, the one the dialog is then opened with.
    // Defaults would check 101 and 201, so 107 and 202 can only come from the stored dendrogram.
    Tree(false)->SetLinkage(6);
    Tree(false)->SetCoefficient(1);
    DendroCalcDlg dialog(*session_, "Complete set", "expr", nullptr, false);
    EXPECT_EQ(dialog.windowTitle(), "Matrix-based Cluster Analysis");
    EXPECT_TRUE(Button(dialog, 1032)->isChecked());
    EXPECT_FALSE(Button(dialog, 1060)->isChecked());
    EXPECT_EQ(Button(dialog, 1060)->text(), "Genes");
    EXPECT_EQ(Button(dialog, 1032)->text(), "Arrays");
    EXPECT_EQ(FindControl<QComboBox>(&dialog, 1069)->currentText(), "expr");
    EXPECT_EQ(FindControl<QComboBox>(&dialog, 1070)->currentText(), "Complete set");
    EXPECT_TRUE(Button(dialog, 107)->isChecked());
    EXPECT_TRUE(Button(dialog, 202)->isChecked());
    // Linkage button 107 allows just the first two coefficients: 201 and 202 are enabled, 203 to
    // 208 are not.
    for (int id = 201; id <= 208; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Button(dialog, id)->isEnabled(), id <= 202);
    }
    EXPECT_TRUE(FindControl<QPushButton>(&dialog, 1006)->isEnabled());
    // An unknown subset name makes the constructor throw, so no half-filled dialog ever comes into
    // being.
    EXPECT_THROW(DendroCalcDlg(*session_, "No such subset", "expr", nullptr, true), std::exception);
}

TEST_F(ClusterDialogTest, ALinkageClickHoldsTheCoefficientToThoseItAllows) {
    // Each case presses a linkage, then a coefficient that linkage permits, then the second
    // linkage. The first press matters, because a disabled coefficient button would ignore the
    // click. kept tells whether the coefficient survives the change.
    const struct {
        int from, coefficient, to;
        bool kept;
    } cases[] = {
        {102, 206, 106, false}, // Ward with Dice, then UPGMA (large N)
        {101, 204, 107, false}, // squared Pearson under UPGMA (large N/p)
        {101, 204, 106, true},  // squared Pearson stays under UPGMA (large N)
        {106, 201, 103, true},  // back to a matrix linkage: everything is open again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // A fresh dialog for each case, never accepted, so no choice carries over into the next
        // one.
        DendroCalcDlg dialog(*session_, "Complete set", "expr", nullptr, true);
        Press(Button(dialog, c.from));
        Press(Button(dialog, c.coefficient));
        Press(Button(dialog, c.to));
        EXPECT_EQ(Button(dialog, c.coefficient)->isChecked(), c.kept);
        // A coefficient that is no longer allowed gives way to 201. In the first case 206 is
        // chosen, 106 rules it out, and 201 ends up checked with 206 disabled. The last case has
        // 201 as its own coefficient, hence the second half of the condition.
        EXPECT_EQ(Button(dialog, 201)->isChecked(), !c.kept || c.coefficient == 201);
        EXPECT_EQ(Button(dialog, c.coefficient)->isEnabled(), c.kept);
        if (c.to == 103)
            for (int id = 201; id <= 208; ++id) EXPECT_TRUE(Button(dialog, id)->isEnabled());
    }
}

TEST_F(ClusterDialogTest, OkWritesTheCallAndLeavesTheStoredCodesToIt) {
    // Opened for genes and switched to arrays by button 1032, so that the direction in the call
    // comes from the click and not from the constructor's argument.
    DendroCalcDlg dialog(*session_, "Complete set", "expr", nullptr, true);
    Show(dialog);
    Press(Button(dialog, 1032));
    Press(Button(dialog, 102));
    Press(Button(dialog, 205));
    // Control 1 is OK and control 2 is Cancel in these dialogs.
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // The dialog wrote nothing into the stored dendrogram: the call does, once it runs.
    EXPECT_EQ(Tree(false)->Linkage(), 0);
    EXPECT_EQ(Tree(false)->Coefficient(), 0);
    script::KProgram program = session_->NewProgram();
    dialog.Maker().MakeProgram(program);
    // Each click shows up in the call: 1032 gives the Col form, 102 gives clustAlgoFunc_1 (102 -
    // 101) and 205 gives clustMetricFunc_4 (205 - 201).
    EXPECT_EQ(Text(program), "CalculateColDendro('Complete set', 'expr', clustAlgoFunc_1, clustMetricFunc_4)");
    // Running the call is what stores codes 1 and 4 and builds the tree. The same getters answered
    // 0 after OK and before this line.
    program.Run(ProgressLink());
    EXPECT_EQ(Tree(false)->Linkage(), 1);
    EXPECT_EQ(Tree(false)->Coefficient(), 4);
    EXPECT_TRUE(Tree(false)->HasTree());

    // Cancel changes nothing either.
    DendroCalcDlg again(*session_, "Complete set", "expr", nullptr, false);
    Show(again);
    // Button 103 would be linkage code 2. The stored code must still be the 1 left by the run
    // above.
    Press(Button(again, 103));
    QTest::mouseClick(FindControl<QPushButton>(&again, 2), Qt::LeftButton);
    EXPECT_EQ(again.result(), QDialog::Rejected);
    EXPECT_EQ(Tree(false)->Linkage(), 1);
}

TEST_F(ClusterDialogTest, AnEmptyChooserKeepsTheDialogOpen) {
    DendroCalcDlg dialog(*session_, "Complete set", "expr", nullptr, true);
    Show(dialog);
    // Index -1 leaves the layer chooser without a choice. OK must then neither accept nor close
    // the dialog; the same is tried below with the subset chooser, 1070, of the partitioning
    // dialog.
    FindControl<QComboBox>(&dialog, 1069)->setCurrentIndex(-1);
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    CalcPartDlg partitioning(*session_, "Complete set", "expr", nullptr, true);
    Show(partitioning);
    FindControl<QComboBox>(&partitioning, 1070)->setCurrentIndex(-1);
    QTest::mouseClick(FindControl<QPushButton>(&partitioning, 1), Qt::LeftButton);
    EXPECT_TRUE(partitioning.isVisible());
}

TEST(ClusterDialogLargeMatrix, AskesBeforeAMatrixOfMoreThan2000EntriesUnlessTheLinkageNeedsNone) {
    // This test builds its own session because the fixture's has only 36 rows. The built-in
    // functions have to be installed before the script below can use them.
    script::InstallBuiltinFunctions();
    session::Session session;
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    // 2001 genes is one more than the limit of 2000, the smallest size that brings up the
    // question. Two arrays keep the session small.
    testing_support::RunClusterScript(
        session, "CreateSession(2001, 2, \"Gene\", \"Array\");\nMakeCompleteSet('Complete set', 'Tarvex Session');\n"
                 "CreateLayer(\"expr\");\n");
    ASSERT_EQ(session.RowCount(), 2001);
    ASSERT_NE(session.FindVariable("expr"), nullptr);
    const struct {
        const char* subset;
        int linkage;
        bool asked;
    } cases[] = {{"Complete set", 101, true}, {"Complete set", 106, false}, {"Complete set", 107, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linkage);
        // Answers No to the question. For linkages 106 and 107 the answer must stay unused, which
        // the count below checks.
        ScopedBoxAnswers no({message_box::IdNo});
        DendroCalcDlg dialog(session, c.subset, "expr", nullptr, true);
        Show(dialog);
        Press(FindControl<QRadioButton>(&dialog, c.linkage));
        QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
        ASSERT_EQ(no.Count(), c.asked ? 1u : 0u);
        if (c.asked) {
            const std::string text = no.Asked()[0].text;
            EXPECT_NE(text.find("similarity matrix of rank 2001"), std::string::npos) << text;
            EXPECT_NE(text.find("aproximately 11 Mb"), std::string::npos) << text;
            EXPECT_NE(text.find("UPGMA (large N) and UPGMA (large N/p)"), std::string::npos) << text;
            // Only the bits under 0xF0, which hold the icon, are compared, so the choice of
            // buttons in the box does not matter here.
            EXPECT_EQ(no.Asked()[0].style & 0xF0u, static_cast<unsigned>(message_box::IconInformation));
            // No keeps the dialog open; Yes goes on.
            EXPECT_TRUE(dialog.isVisible());
            ScopedBoxAnswers yes({message_box::IdYes});
            QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
        }
        // Reached in two ways: by the second OK answered with Yes for linkage 101, and by the
        // first OK without any question for 106 and 107.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(ClusterDialogTest, TheCustomFunctionComesFromItsDialogAndEndsTheCall) {
    DendroCalcDlg dialog(*session_, "Complete set", "expr", nullptr, true);
    Show(dialog);
    bool seen = false;
    {
        // Must be set up before the click on 208: that click opens a modal dialog and returns only
        // once it is closed, so the filling and the OK have to happen from inside the callback.
        OnNextModal fill([&](QWidget* w) {
            // The object name is the dialog's number. It is noted here and checked after the
            // dialog has closed, so that a different modal does not pass for this one.
            seen = w->objectName() == "859";
            FindControl<QLineEdit>(w, 1007)->setText("MySim");
            FindControl<QLineEdit>(w, 1061)->setText("3, 0.5");
            QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
        });
        Press(FindControl<QRadioButton>(&dialog, 208));
    }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(FindControl<QRadioButton>(&dialog, 208)->isChecked());
    // The function name and the argument text reach the maker exactly as typed, as two separate
    // strings.
    EXPECT_EQ(dialog.Maker().customFunction, "MySim");
    EXPECT_EQ(dialog.Maker().customArguments, "3, 0.5");
    // Cancel in the custom dialog keeps the texts; the custom coefficient stays chosen.
    Press(FindControl<QRadioButton>(&dialog, 201));
    {
        OnNextModal cancel([](QWidget* w) {
            FindControl<QLineEdit>(w, 1007)->setText("Other");
            QTest::mouseClick(FindControl<QPushButton>(w, 2), Qt::LeftButton);
        });
        // Button 1006 opens the same custom dialog as choosing 208. The callback types another
        // name and cancels, and that name must not reach the maker.
        QTest::mouseClick(FindControl<QPushButton>(&dialog, 1006), Qt::LeftButton);
    }
    EXPECT_EQ(dialog.Maker().customFunction, "MySim");
    // 201 was pressed just before, so it is the use of button 1006 that brings the choice back to
    // 208, even though its dialog was cancelled.
    EXPECT_TRUE(FindControl<QRadioButton>(&dialog, 208)->isChecked());
}

TEST_F(ClusterDialogTest, TheTreeOffersOnlyFunctionsOfASubsetAndThenALayer) {
    CustomSimilDlg dialog(*session_);
    Show(dialog);
    QApplication::processEvents();
    auto* edit = FindControl<QLineEdit>(&dialog, 1007);
    auto* syntax = FindControl<QLabel>(&dialog, 1102);
    EXPECT_EQ(syntax->text(), "No function selected");
    // A double click on the function's leaf in the tree.
    QTreeWidgetItem* leaf = nullptr;
    for (QTreeWidgetItemIterator it(dialog.Tree()); *it; ++it)
        if (FuncClassTreeCtrl::FunctionOf(*it) && FuncClassTreeCtrl::FunctionOf(*it)->GetName() == "MySim") leaf = *it;
    // Items that stand for no function give null from FunctionOf and are passed over in the
    // search. Stopping here keeps a missing leaf from being used in the clicks below.
    ASSERT_NE(leaf, nullptr);
    // visualItemRect answers in viewport coordinates, so the leaf is scrolled into view first;
    // otherwise the double click could fall outside the visible part.
    dialog.Tree()->scrollToItem(leaf);
    const QRect r = dialog.Tree()->visualItemRect(leaf);
    // Item views take the mouse on their viewport, not on the widget itself. The 30 pixels move
    // the click from the left edge of the item onto its text.
    QTest::mouseDClick(dialog.Tree()->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 30, r.center().y()));
    EXPECT_EQ(edit->text(), "MySim");
    EXPECT_NE(syntax->text().indexOf("MySim"), -1) << syntax->text().toStdString();
    EXPECT_NE(syntax->text().indexOf("Fills the matrix."), -1);

    // No answers are prepared; the object is here to catch the message box and keep its text,
    // instead of letting the box wait for a person.
    ScopedBoxAnswers boxes;
    // BackwardSim exists but takes the layer before the subset. The refusal also clears the name
    // and the syntax text left by MySim, so no earlier choice remains behind the message.
    dialog.OnInsertText("BackwardSim");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "The function BackwardSim does not match the requierements");
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(syntax->text().isEmpty());
}

TEST_F(ClusterDialogTest, TheSplitDialogsShowThePartAndWriteItsCall) {
    const auto& s = *static_cast<KSubsetAccess*>(session_->FindVariable("Complete set")->Value());
    const auto& l = *static_cast<KLayerAccess*>(session_->FindVariable("expr")->Value());
    Partitioning* part = GetPartitioningResult(s, l, false);
    ASSERT_NE(part, nullptr);
    // The four values appear in fields 1129 to 1132 in this order. The second one is minEntries,
    // read again after OK.
    part->SetParameters(5, 4, 0.7f, 0.1f);
    PartSplitDlg dialog(part);
    EXPECT_EQ(dialog.windowTitle(), "Automatically Split in Partitions");
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, 1129)->text(), "5");
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, 1130)->text(), "4");
    // The stored value is a float, so the field must show the short form and not the digits that
    // 0.7f has when widened to double.
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, 1131)->text(), "0.7");
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, 1132)->text(), "0.1");
    Show(dialog);
    {
        ScopedBoxAnswers boxes;
        // A minus sign is refused in a whole-number field, and the dialog stays open for another
        // try.
        FindControl<QLineEdit>(&dialog, 1130)->setText("-4");
        QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "Please enter an unsigned integer.");
        EXPECT_TRUE(dialog.isVisible());
        // The whole number is put right first, so that the second OK gets as far as field 1132.
        // The box count runs on from the first refusal, hence 2.
        FindControl<QLineEdit>(&dialog, 1130)->setText("6");
        FindControl<QLineEdit>(&dialog, 1132)->setText("small");
        QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
        ASSERT_EQ(boxes.Count(), 2u);
        EXPECT_EQ(boxes.Asked()[1].text, "Please enter a number.");
    }
    FindControl<QLineEdit>(&dialog, 1132)->setText("0.25");
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // The dialog never changes the part; the call does.
    EXPECT_EQ(part->minEntries, 4);
    script::KProgram program = session_->NewProgram();
    dialog.Maker().MakeProgram(program);
    // The edited fields 6 and 0.25 are in the call, next to the untouched 5 and 0.7. The Trans
    // form comes from the part, which was fetched with false, the arrays direction.
    EXPECT_EQ(Text(program), "CalculateTransPart('Complete set', 'expr', 5, 6, 0.7, 0.25)");
    // Compared by address: the maker leads back to the very partitioning the dialog was opened on,
    // not to an equal one.
    EXPECT_EQ(dialog.Maker().ExistingResult(), part);

    // The manual dialog takes no part. It merely asks for the number of pieces, which starts at 2.
    PartManSplitDlg manual;
    EXPECT_EQ(manual.windowTitle(), "Manually Split in Partitions");
    EXPECT_EQ(FindControl<QLineEdit>(&manual, 1007)->text(), "2");
}

} // namespace cluster_dialogs_test
