// The new-layer formula, the new subset's name and parent, the key choices, the calculation-time list and
// the two small editing dialogs.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <fstream>

#include "dialogs/layer/annotation_dlgs.h"
#include "dialogs/layer/calc_time_dlg.h"
#include "dialogs/layer/session_object_dlgs.h"
#include "dialogs/layer/tests/layer_dialog_fixture.h"
#include "dialogs/tests/dialog_test_support.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/type_registry.h"
#include "session/layer.h"
#include "script/ide/easy_edit.h"
#include "script/ide/variable_tree_ctrl.h"
#include "session/table_info.h"

using session::KTableInfo;

using namespace testing_support;
using platform::qt::FindControl;
using testing_support::ScopedBoxAnswers;

namespace {

// Replaces the whole text of the field, as setText does, rather than sending single keys. A wrong
// id is printed with the failure, and the ASSERT ends this helper only, not the test that called
// it.
void Type(QWidget* dlg, int id, const QString& text) {
    auto* edit = FindControl<QLineEdit>(dlg, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(text);
}

} // namespace

// Follows one formula from the field to the session: the program's text carries the target and the
// quoted layer names, while the comment is kept on the new variable and not in the program.
TEST(KNewLayerDlg, WritesTheAssignmentAndDeclaresTheLayerWithItsComment) {
    const std::pair<const char*, const char*> cases[] = {
        {"L - M", "'Layer_3' = ('L' - 'M')"},
    };
    for (const auto& [formula, text] : cases) {
        SCOPED_TRACE(formula);
        auto session = MakeSession();
        ScopedBoxAnswers boxes;
        KNewLayerDlg dlg(*session);
        dlg.targetName = "Layer_3";
        dlg.show();
        Type(&dlg, KNewLayerDlg::kIdExpression, formula);
        Type(&dlg, KNewLayerDlg::kIdComment, "difference");
        ClickOk(&dlg);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // No box is expected here, so each one that did appear is reported with its text, which
        // tells why the formula was refused.
        for (const auto& box : boxes.Asked())
            ADD_FAILURE() << box.text;
        EXPECT_EQ(Text(dlg.program), text);
        script::VariableRecord* layer = session->FindVariable("Layer_3");
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->comment, "difference");
        EXPECT_EQ(dlg.targetLayer, layer);
    }
}

// Opens the builder twice from the same button. The first round accepts and must change the
// formula; the second changes the text but rejects, and the formula must stay as the first round
// left it.
TEST(KNewLayerDlg, ExpressionBuilderEditsTheFormulaAndCancelKeepsIt) {
    auto session = MakeSession();
    KNewLayerDlg dlg(*session);
    dlg.show();
    Type(&dlg, KNewLayerDlg::kIdExpression, "L * ");
    auto* button = FindControl<QPushButton>(&dlg, KNewLayerDlg::kIdBuilder);
    ASSERT_NE(button, nullptr);
    // The builder opens on the formula; a double click on a variable puts its quoted name at the caret.
    std::string shown;
    // The handler must be in place before the click: the click opens the modal builder and comes
    // back only once the handler has closed it.
    OnNextModal ok([&](QWidget* w) {
        auto* edit = FindControl<QPlainTextEdit>(w, KEasyEdit::kExpressionId);
        auto* variables = FindControl<VariableTreeCtrl>(w, KEasyEdit::kVariableTreeId);
        ASSERT_TRUE(edit && variables);
        shown = edit->toPlainText().toStdString();
        // With the caret at the end, the inserted name follows the existing text, so "L * "
        // becomes "L * 'M'".
        edit->moveCursor(QTextCursor::End);
        // The tree must list layer M, but the insertion itself is driven through the notify
        // interface instead of a real double click.
        ASSERT_NE(variables->FindVariable(session->FindVariable("M")), nullptr);
        static_cast<TreeNotifyTarget*>(qobject_cast<KEasyEdit*>(w))->OnInsertText("'M'");
        qobject_cast<QDialog*>(w)->accept();
    });
    button->click();
    ASSERT_TRUE(ok.Seen());
    EXPECT_EQ(shown, "L * ");
    EXPECT_EQ(FindControl<QLineEdit>(&dlg, KNewLayerDlg::kIdExpression)->text(), "L * 'M'");

    // The text is changed before the rejection, so a builder that wrote its text back on Cancel
    // would turn the formula into "changed" and fail the check below.
    OnNextModal cancel([](QWidget* w) {
        FindControl<QPlainTextEdit>(w, KEasyEdit::kExpressionId)->setPlainText("changed");
        qobject_cast<QDialog*>(w)->reject();
    });
    button->click();
    ASSERT_TRUE(cancel.Seen());
    EXPECT_EQ(FindControl<QLineEdit>(&dlg, KNewLayerDlg::kIdExpression)->text(), "L * 'M'");
}

TEST(KNewLayerDlg, RefusesFormulasThatCannotFillALayerAndLeavesNothingBehind) {
    const std::pair<const char*, const char*> cases[] = {
        {"'Complete set'", " does not have the expected return-type:"},
        {"L - ", ""},
        {"NoSuchFunction(L)", "NoSuchFunction"},
        // A number passes the check, but a layer cannot take it: the declared layer goes again.
        {"2.5", "Cannot cast"},
    };
    // Each refusal must leave the same state: the dialog still open, exactly one message, no
    // variable "Layer_3", and the typed formula still in its field for correction.
    for (const auto& [formula, part] : cases) {
        SCOPED_TRACE(formula);
        auto session = MakeSession();
        ScopedBoxAnswers boxes;
        KNewLayerDlg dlg(*session);
        dlg.targetName = "Layer_3";
        dlg.show();
        Type(&dlg, KNewLayerDlg::kIdExpression, formula);
        ClickOk(&dlg);
        EXPECT_TRUE(dlg.isVisible());
        ASSERT_EQ(boxes.Count(), 1u);
        // The unfinished formula "L - " has an empty expected part, which find() locates at
        // position 0 in every text, so for that case the count of boxes is the real check.
        EXPECT_NE(boxes.Asked()[0].text.find(part), std::string::npos) << boxes.Asked()[0].text;
        EXPECT_EQ(session->FindVariable("Layer_3"), nullptr);
        EXPECT_EQ(FindControl<QLineEdit>(&dlg, KNewLayerDlg::kIdExpression)->text(), formula);
    }
    // The return-type message quotes the program between its two halves.
    auto session = MakeSession();
    // The check can be called without a dialog. It returns the message as a string, so the wording
    // is compared whole here, where the loop above looks only for a part.
    script::KProgram compiled;
    EXPECT_EQ(KNewLayerDlg::CheckExpression(*session, "'Complete set'", compiled),
              "The expression: \n'Complete set' does not have the expected return-type: LAYER or MEASUREMENT, not SUBSET");
}

// With the formula left empty, OK asks first: Cancel closes the dialog as rejected, No goes back
// to it, and Yes creates the layer.
TEST(KNewLayerDlg, AnEmptyFormulaAsksYesNoOrCancel) {
    struct Case {
        int answer;
        bool open;
        bool created;
    } const cases[] = {{message_box::IdCancel, false, false},
                       {message_box::IdNo, true, false},
                       {message_box::IdYes, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        auto session = MakeSession();
        ScopedBoxAnswers boxes({c.answer});
        KNewLayerDlg dlg(*session);
        dlg.targetName = "Layer_3";
        dlg.show();
        ClickOk(&dlg);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "You did not enter an expression for the new layer.\nAll values "
                                         "will be undefined.\nWas this the intent?");
        EXPECT_EQ(dlg.isVisible(), c.open);
        EXPECT_EQ(session->FindVariable("Layer_3") != nullptr, c.created);
        // Holds for Yes as well: the layer is then created without an assignment, so there is no
        // program to go with it.
        EXPECT_FALSE(dlg.program.IsDefined());
        if (c.answer == message_box::IdCancel) {
            EXPECT_EQ(dlg.result(), QDialog::Rejected);
        }
    }
}

// The parent choice outlives the dialog that made it, so it is watched through three dialogs: one
// that is refused and then accepted, one opened between the two, and one opened afterwards. The
// scoped profile is set up before the first of them.
TEST(KSubsetDialog, RefusesATakenNameAndRemembersTheParentAfterOk) {
    testing_support::ScopedProfile profile;
    auto session = MakeSession();
    {
        ScopedBoxAnswers boxes;
        KSubsetDialog dlg(*session);
        EXPECT_EQ(dlg.parentChoice, 1);
        dlg.name = "L";
        dlg.show();
        auto* current = FindControl<QRadioButton>(&dlg, KSubsetDialog::kIdCurrentParent);
        // The click is aimed at the left end, where the round indicator is. A radio button reacts
        // only over its indicator and label, so the middle of a wide one could miss.
        QTest::mouseClick(current, Qt::LeftButton, {}, QPoint(6, current->height() / 2));
        ClickOk(&dlg);
        EXPECT_TRUE(dlg.isVisible());
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "A variable with name \"L\" already exists.");
        // Refused: nothing stored.
        KSubsetDialog next(*session);
        // The first dialog is still open with the current subset ticked, but its OK was refused,
        // so a new dialog still starts with 1.
        EXPECT_EQ(next.parentChoice, 1);
        Type(&dlg, KSubsetDialog::kIdName, "Subset_1");
        FindControl<QPlainTextEdit>(&dlg, KSubsetDialog::kIdComment)->setPlainText("picked");
        ClickOk(&dlg);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        ASSERT_NE(dlg.subsetVariable, nullptr);
        EXPECT_EQ(dlg.subsetVariable->name, "Subset_1");
        EXPECT_EQ(dlg.subsetVariable->comment, "picked");
    }
    KSubsetDialog after(*session);
    // The accepted OK stored the choice of the current subset, and a new dialog now starts with 0.
    EXPECT_EQ(after.parentChoice, 0);
}

// The combo boxes hold one entry more than there are fields, with the internal number in front, so
// field f stands at index f + 1. Key field 1 is therefore selected at index 2.
TEST(KSetKeyDlg, OffersTheFieldsAfterTheInternalNumberWithTheKeySelected) {
    auto session = MakeSession();
    for (std::size_t r = 0; r < 6; ++r)
        session->GetTableInfo(true)->SetValue(1, r, "tip" + std::to_string(r));
    session->GetTableInfo(true)->SetKeyField(1);
    KSetKeyDlg dlg(*session);
    auto* rows = FindControl<QComboBox>(&dlg, KSetKeyDlg::kIdRows);
    auto* columns = FindControl<QComboBox>(&dlg, KSetKeyDlg::kIdColumns);
    ASSERT_EQ(rows->count(), 3);
    EXPECT_EQ(rows->itemText(0), "Internal number");
    EXPECT_EQ(rows->itemText(2), "Tip");
    EXPECT_EQ(rows->currentIndex(), 2);
    EXPECT_EQ(columns->currentIndex(), 0);
    dlg.show();
    rows->setCurrentIndex(0);
    ClickOk(&dlg);
    // Index 0 is the internal number and comes back as 0 - 1 = -1. The columns stood at 0 from the
    // start and give -1 too.
    EXPECT_EQ(dlg.rowKey, -1);
    EXPECT_EQ(dlg.columnKey, -1);
}

// 123456 is 1.23456e5 and is cut down to "1.2e5", while 100000 stays written out. 9990000 has the
// exponent 6 and the mantissa 9.99, which rounds to 10.0 without the exponent moving on, hence
// "10.0e6" and not "1.0e7".
TEST(CalcTimeDlg, WritesTimesInTwoDigits) {
    const std::pair<long long, const char*> cases[] = {{0, "0.000"},        {12, "12"},
                                                       {100000, "100000"},  {123456, "1.2e5"},
                                                       {-250000, "-2.5e5"}, {9990000, "10.0e6"}};
    for (const auto& [v, text] : cases)
        EXPECT_EQ(TwoDigitText(v), text) << v;
}

// The five commands form a small graph: b and e read a, c reads b, and d stands alone. Unticking a
// must therefore reach c by way of b, and leave d ticked.
TEST(CalcTimeDlg, UntickingACommandUnticksWhatDependsOnItAndOkGivesTheUnticked) {
    auto session = MakeSession();
    std::vector<script::KProgram> programs;
    // The commands assign without declaring a type, so their variables have to exist before the
    // programs are added.
    for (const char* name : {"a", "b", "c", "d", "e"})
        session->CreateVariable(script::GetType<float>(), name);
    for (const char* text : {"a = 1;", "b = a + 1;", "c = b * 2;", "d = 5;", "e = a;"}) {
        script::KProgram p = session->NewProgram();
        p.SetSource(text);
        ASSERT_TRUE(session->AddProgram(p));
        programs.push_back(p);
    }
    // The times are in milliseconds. 12000 shows as "12s", and 400 is less than one whole second
    // and shows as "0.000s". The total 1500 + 12000 + 400 + 3000 = 16900 shows as "16", so the
    // part below a second is dropped, not rounded.
    programs[0].Info().ExecutionTime = 1500;
    programs[1].Info().ExecutionTime = 12000;
    programs[2].Info().ExecutionTime = 400;
    programs[3].Info().ExecutionTime = 3000;
    programs[4].Info().ExecutionTime = 2000;
    programs[4].Info().Blocked = true;
    std::vector<script::KProgram> list = programs;
    CalcTimeDlg dlg(list, *session);
    auto* view = FindControl<QTreeWidget>(&dlg, CalcTimeDlg::kIdList);
    ASSERT_EQ(view->topLevelItemCount(), 5);
    EXPECT_EQ(view->topLevelItem(1)->text(1), "12s");
    EXPECT_EQ(view->topLevelItem(2)->text(1), "0.000s");
    EXPECT_EQ(view->topLevelItem(4)->checkState(0), Qt::Unchecked) << "blocked";
    // 1.5 + 12 + 0.4 + 3 seconds; the blocked one does not count.
    EXPECT_EQ(dlg.TotalText(), "16");
    // Takes b and c with it; e was unticked from the start because it is blocked. Only d is left,
    // and its 3000 ms make the total "3".
    view->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(dlg.ExecuteFlags(), (std::vector<std::uint8_t>{0, 0, 0, 1, 0}));
    EXPECT_EQ(dlg.TotalText(), "3");
    // Ticking again sets only that row.
    view->topLevelItem(1)->setCheckState(0, Qt::Checked);
    // Command b is ticked although a, which it reads, is not: ticking does not travel up or down
    // the dependencies as unticking does.
    EXPECT_EQ(dlg.ExecuteFlags(), (std::vector<std::uint8_t>{0, 1, 0, 1, 0}));
    dlg.show();
    ClickOk(&dlg);
    // After OK the list holds the rows left unticked, a, c and e, in their old order. The dialog
    // works on the caller's own vector, so the expected programs are taken from the separate copy.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], programs[0]);
    EXPECT_EQ(list[1], programs[2]);
    EXPECT_EQ(list[2], programs[4]);
}

// The dialog hands back what was left unticked, so an empty list after OK means that nothing is
// held back. Cancel must not touch the list.
TEST(CalcTimeDlg, OkWithEveryRowTickedGivesNothingAndCancelKeepsTheList) {
    auto session = MakeSession();
    script::KProgram p = session->NewProgram();
    p.SetSource("float x = 1;");
    std::vector<script::KProgram> list{p};
    {
        CalcTimeDlg dlg(list, *session);
        dlg.show();
        dlg.reject();
        EXPECT_EQ(list.size(), 1u);
    }
    // The first dialog has been destroyed at the end of its block, so this one starts on the same,
    // still unchanged list of one program.
    CalcTimeDlg dlg(list, *session);
    dlg.show();
    ClickOk(&dlg);
    EXPECT_TRUE(list.empty());
}

// Goes from the header line of a file to the lists of the dialog and back into the design, then
// once more with a path that cannot be read.
TEST(TafDlg, OffersTheHeaderColumnsAndStoresTheChoice) {
    QTemporaryDir folder;
    const std::string file = folder.filePath("genes.taf").toStdString();
    // Two tabs in a row make a column without a name, which must keep its place so that "Gene"
    // remains the third. The carriage return is not part of the last name. The temporary stream is
    // closed at the end of the statement, so the text is on disk before it is read.
    std::ofstream(file) << "Spot\t\tGene\r\nS1\tx\tG1\n";
    std::vector<std::string> columns;
    ASSERT_TRUE(ReadAnnotationHeader(file, columns));
    EXPECT_EQ(columns, (std::vector<std::string>{"Spot", "", "Gene"}));
    // A header with neither a tab nor a line end is still one column.
    std::ofstream(folder.filePath("one.taf").toStdString()) << "Only";
    ASSERT_TRUE(ReadAnnotationHeader(folder.filePath("one.taf").toStdString(), columns));
    EXPECT_EQ(columns, (std::vector<std::string>{"Only"}));
    EXPECT_FALSE(ReadAnnotationHeader(folder.filePath("missing.taf").toStdString(), columns));

    import::ExperimentDesign design;
    // The stored gene key differs from the header in case only, and the stored spot key is not in
    // the header at all.
    design.GeneAnnotFile = file;
    design.GeneKey = "gene";
    design.SpotKey = "Gone";
    import::Format format;
    TafDlg dlg(design, &format, nullptr);
    dlg.show();
    auto* spot = FindControl<QComboBox>(&dlg, TafDlg::kIdSpot);
    auto* gene = FindControl<QComboBox>(&dlg, TafDlg::kIdGene);
    // "None" and the three columns of the file, the nameless one included.
    ASSERT_EQ(gene->count(), 4);
    EXPECT_EQ(gene->itemText(0), "None");
    EXPECT_EQ(gene->currentText(), "Gene") << "matched without case";
    EXPECT_EQ(spot->currentIndex(), 0) << "a column the file no longer has selects None";
    FindControl<QLineEdit>(&dlg, TafDlg::kIdSkip)->setText("G7|G9");
    ClickOk(&dlg);
    // The key is stored as the file spells it, "Gene" for the former "gene", and the choice "None"
    // is stored as an empty key.
    EXPECT_EQ(design.GeneKey, "Gene");
    EXPECT_EQ(design.SpotKey, "");
    EXPECT_EQ(design.SkipGeneID, "G7|G9");

    // An unreadable path keeps the lists and is stored all the same.
    TafDlg again(design, &format, nullptr);
    again.show();
    auto* path = FindControl<QLineEdit>(&again, TafDlg::kIdPath);
    path->setText(folder.filePath("missing.taf"));
    // The missing file must not empty the lists: they keep the four entries read from the earlier
    // path.
    again.ReadHeader();
    EXPECT_EQ(FindControl<QComboBox>(&again, TafDlg::kIdGene)->count(), 4);
    ClickOk(&again);
    EXPECT_EQ(design.GeneAnnotFile, folder.filePath("missing.taf").toStdString());
}

// The label is built from the key field of the given row, and the numbers are checked on OK: one
// bad entry keeps the dialog open with one message, and after it is corrected OK goes through.
TEST(EditPatternDlg, NamesTheEntryAndReadsTheThreeNumbers) {
    auto session = MakeSession();
    KTableInfo& rows = *session->GetTableInfo(true);
    // Rows count from 0, so index 2 passed to the dialog is the third gene, the one that gets the
    // telling name.
    for (std::size_t r = 0; r < 6; ++r)
        rows.SetValue(0, r, r == 2 ? "BRCA1" : "g" + std::to_string(r));
    rows.SetKeyField(0);
    ScopedBoxAnswers boxes;
    EditPatternDlg dlg(rows, 2, 1.5f, 2.0f, 1.0f);
    dlg.show();
    EXPECT_EQ(FindControl<QLabel>(&dlg, EditPatternDlg::kIdLabel)->text(), "Values for Gene BRCA1");
    Type(&dlg, EditPatternDlg::kIdUpper, "x");
    ClickOk(&dlg);
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(boxes.Count(), 1u);
    Type(&dlg, EditPatternDlg::kIdUpper, "3");
    ClickOk(&dlg);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The arguments after the row are the value, the upper and the lower bound. Only the upper one
    // was retyped, from 2 to 3; the other two must come back as they were given.
    EXPECT_FLOAT_EQ(dlg.value, 1.5f);
    EXPECT_FLOAT_EQ(dlg.upper, 3.0f);
    EXPECT_FLOAT_EQ(dlg.lower, 1.0f);
}
