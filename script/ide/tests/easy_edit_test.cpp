// The Expression Builder composes an expression from its trees, its compile form refuses a text that does
// not compile, and "As Function..." stores a user-defined function with its help text and category path.
#include <unistd.h>

#include <filesystem>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/questions.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/custom_function.h"
#include "script/core/function_table.h"
#include "script/core/type_registry.h"
#include "script/ide/cust_func_dlg.h"
#include "script/ide/easy_edit.h"
#include "script/ide/func_tree_ctrl.h"
#include "script/ide/tests/ide_fixture.h"
#include "script/ide/variable_tree_ctrl.h"

using namespace testing_support;
using platform::qt::FindControl;

namespace {

// The warning boxes of the engine reach the recorded boxes.
struct EasyEditTest : ::testing::Test {
    // Declared ahead of the session, so it is in place while the session is made and until after
    // the session is destroyed.
    platform::qt::ScopedQtQuestions questions;
    std::unique_ptr<session::Session> session = MakeIdeSession();
};

// The first function leaf of that name.
QTreeWidgetItem* FunctionLeaf(QTreeWidget& tree, const std::string& name) {
    // Walks every item of the tree, whatever its depth. FunctionOf is null for an item that is no
    // function, so a category with the same text is passed over. Without a match the result is
    // null, which the filter test relies on.
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if (FuncClassTreeCtrl::FunctionOf(*it) && (*it)->text(0).toStdString() == name) return *it;
    return nullptr;
}

} // namespace

TEST_F(EasyEditTest, DoubleClicksReplaceTheSelectionWithTheQuotedVariableAndTheBareFunction) {
    // The null type means no filter on the result type, so sqrt must be present here, while the
    // filtered tree of the next test lacks it.
    KEasyEdit dialog(*session, nullptr);
    dialog.expression = "1 + x";
    dialog.show();
    auto* edit = FindControl<QPlainTextEdit>(&dialog, KEasyEdit::kExpressionId);
    auto* variables = FindControl<VariableTreeCtrl>(&dialog, KEasyEdit::kVariableTreeId);
    auto* functions = FindControl<FuncTreeCtrl>(&dialog, KEasyEdit::kFunctionTreeId);
    ASSERT_TRUE(edit && variables && functions);
    EXPECT_EQ(edit->toPlainText(), "1 + x");
    // Both trees were filled from the session: its variables and its built-in functions.
    ASSERT_NE(variables->FindVariable(session->FindVariable("L")), nullptr);
    QTreeWidgetItem* sqrt = FunctionLeaf(*functions, "sqrt");
    ASSERT_NE(sqrt, nullptr);

    // Select the "x" and replace it with the variable, then insert the function at the caret.
    QTextCursor cursor = edit->textCursor();
    // In "1 + x" the x lies between positions 4 and 5. The first call puts anchor and caret at 4,
    // and KeepAnchor then moves only the caret, which selects the one character.
    cursor.setPosition(4);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so moving it has no effect on the edit until it is set back.
    edit->setTextCursor(cursor);
    DoubleClickItem(*variables, variables->FindVariable(session->FindVariable("L")));
    EXPECT_EQ(edit->toPlainText(), "1 + 'L'");
    cursor = edit->textCursor();
    // Without KeepAnchor nothing is selected. Position 4 is just before the opening quote of 'L',
    // so the function name goes in front of it and no text is replaced.
    cursor.setPosition(4);
    edit->setTextCursor(cursor);
    DoubleClickItem(*functions, sqrt);
    EXPECT_EQ(edit->toPlainText(), "1 + sqrt'L'");
    // The insertions are no undo steps of the edit.
    EXPECT_FALSE(edit->document()->isUndoAvailable());

    // Button 1 is OK and button 2 is Cancel in these dialogs.
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The composed text is handed over exactly as it stands in the edit; this form raises no
    // objection to it, unlike the compile form tested below.
    EXPECT_EQ(dialog.expression, "1 + sqrt'L'");
}

TEST_F(EasyEditTest, FilterListsOnlyFunctionsOfTheResultType) {
    const script::KType* text = script::GetType<std::string>();
    KEasyEdit dialog(*session, text);
    dialog.show();
    auto* functions = FindControl<FuncTreeCtrl>(&dialog, KEasyEdit::kFunctionTreeId);
    ASSERT_NE(functions, nullptr);
    // Counted so that a tree without any function cannot pass: the loop would then check nothing.
    int leaves = 0;
    for (QTreeWidgetItemIterator it(functions); *it; ++it)
        if (const script::KFunction* f = FuncClassTreeCtrl::FunctionOf(*it)) {
            ++leaves;
            // A mismatch is reported with the function's name, and the loop goes on to list the
            // others.
            EXPECT_TRUE(f->ReturnType()->IsSameType(text)) << f->GetName();
        }
    EXPECT_GT(leaves, 0);
    EXPECT_EQ(FunctionLeaf(*functions, "sqrt"), nullptr);
}

TEST_F(EasyEditTest, CancelKeepsThePresetExpression) {
    KEasyEdit dialog(*session, nullptr);
    dialog.expression = "2";
    dialog.show();
    // Changes only the control. The expression member takes over the text on OK, so after Cancel
    // it must still be "2".
    FindControl<QPlainTextEdit>(&dialog, KEasyEdit::kExpressionId)->setPlainText("3");
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 2), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.expression, "2");
}

TEST_F(EasyEditTest, CompileFormRefusesABadTextAndCompilesAGoodOne) {
    KEasyEditCompile dialog(*session, nullptr);
    // The right operand is missing, so the text cannot compile.
    dialog.expression = "n + ";
    dialog.show();
    auto* edit = FindControl<QPlainTextEdit>(&dialog, KEasyEdit::kExpressionId);
    {
        // This recorder lives only for the inner block, so it counts the boxes of the first click
        // and leaves the second click to a fresh one.
        ScopedBoxAnswers boxes;
        QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_FALSE(boxes.Asked()[0].text.empty());
    }
    // A refusal leaves both the window and the text as they were, so that the user can correct it.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(edit->toPlainText(), "n + ");

    edit->setPlainText("n + 1");
    // Starts again from zero, so a count of 0 after the click proves that the good text raised no
    // warning.
    ScopedBoxAnswers none;
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.program.IsDefined());
    // The program prints from its compiled form: the variable is quoted and the operation put in
    // parentheses, so "n + 1" becomes "('n' + 1)".
    EXPECT_EQ(Text(dialog.program), "('n' + 1)");
}

namespace {

// Gives each test a Startup folder of its own, so that the file of kept functions is neither read
// from nor written to the user's real folder, and no test sees what another one stored.
struct StoreFunctionTest : ::testing::Test {
    platform::qt::ScopedQtQuestions questions;
    // The process id keeps test processes that run at the same time out of each other's folder.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvex-store-function-" + std::to_string(::getpid()));
    std::unique_ptr<session::Session> session = MakeIdeSession();
    void SetUp() override {
        // The directory is made before Startup points to it, so a store can write its file at
        // once.
        std::filesystem::create_directories(folder);
        platform::SetFolder(platform::Folder::Startup, folder);
    }
    void TearDown() override {
        // The empty path takes the setting back before the directory is deleted, so Startup does
        // not go on naming a folder that is gone.
        platform::SetFolder(platform::Folder::Startup, {});
        std::filesystem::remove_all(folder);
    }
    // The visible function of that name, or null.
    script::FunctionPtr Visible(const char* name) {
        // Overloads are collected from the user's scope and the last one is taken. Null means that
        // no function of that name is visible, which is how the cancel test shows that nothing was
        // registered.
        script::FunctionList list;
        session->UserScope().CollectOverloads(name, list);
        return list.empty() ? nullptr : list.back();
    }
};

const char* kDefinition = "function float Twice(float x) {\n  return 2 * x\n}";

} // namespace

TEST_F(StoreFunctionTest, OkRegistersTheFunctionWithItsHelpAndCategoryPathAndWritesTheFile) {
    const script::CategoryEntry maths = script::Category(script::kCategoryMathematics);
    // The callback takes the place of running the dialog: it receives the prepared dialog, and its
    // result tells whether the user accepted, true for OK and false for Cancel.
    const StoreFunctionOutcome outcome =
        StoreAsFunction(*session, kDefinition, nullptr, [&](CustFuncDlg3& d) {
            d.show();
            EXPECT_EQ(FindControl<QWidget>(&d, CustFuncDlg3::kSignatureId)
                          ->property("text")
                          .toString()
                          .toStdString(),
                      "float Twice(float 'x')");
            // A new function starts without categories: nothing selected.
            EXPECT_EQ(d.CategoryTree()->currentItem(), nullptr);
            FindControl<QLineEdit>(&d, CustFuncDlg3::kHelpId)->setText("Doubles a value.");
            // The current tree item at the time of OK decides the category path. Here it is the
            // mathematics node alone, so the function ends up with a path of one entry.
            d.CategoryTree()->setCurrentItem(d.CategoryTree()->CategoryNode(maths, nullptr));
            QTest::mouseClick(FindControl<QPushButton>(&d, 1), Qt::LeftButton);
            return d.result() == QDialog::Accepted;
        });
    EXPECT_EQ(outcome.result, StoreFunctionOutcome::kStored);
    script::FunctionPtr f = Visible("Twice");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetHelp(), "Doubles a value.");
    EXPECT_EQ(f->GetCategories(), (std::vector<script::CategoryEntry>{maths}));
    // Kept for all sessions (the box is ticked by default): the file holds it.
    ASSERT_EQ(session->CustomFunctions().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(session::Session::CustomFunctionsPath()));
}

TEST_F(StoreFunctionTest, AgainPresetsTheOldHelpAndOpensTheTreeAtItsInnermostCategory) {
    const script::CategoryEntry maths = script::Category(script::kCategoryMathematics);
    const script::CategoryEntry stats = script::Category(script::kCategoryStatistics);
    StoreAsFunction(*session, kDefinition, nullptr, [&](CustFuncDlg3& d) {
        // This round never shows the dialog. It sets the members directly and returns true, so the
        // values are taken from the members and not from the controls.
        d.help = "First.";
        // The path runs from the outermost category to the innermost, here mathematics and then
        // statistics below it.
        d.SetCategories({maths, stats});
        d.storeInAllSessions = 0;
        return true;
    });
    ASSERT_NE(Visible("Twice"), nullptr);
    EXPECT_EQ(Visible("Twice")->GetCategories(), (std::vector<script::CategoryEntry>{maths, stats}));

    // These are filled inside the callback because the dialog can be reached only there, and are
    // compared after the store has finished.
    std::string help;
    int selectedId = -1;
    QTreeWidgetItem* parent = nullptr;
    const StoreFunctionOutcome outcome =
        StoreAsFunction(*session, kDefinition, nullptr, [&](CustFuncDlg3& d) {
            d.show();
            help = FindControl<QLineEdit>(&d, CustFuncDlg3::kHelpId)->text().toStdString();
            // The preset path is {maths, stats}, so the tree must open at the node for stats,
            // whose parent is the node for maths.
            selectedId = FuncClassTreeCtrl::CategoryIdOf(d.CategoryTree()->currentItem());
            parent = d.CategoryTree()->currentItem() ? d.CategoryTree()->currentItem()->parent() : nullptr;
            EXPECT_EQ(FuncClassTreeCtrl::CategoryIdOf(parent), maths.id);
            // Unticked, the function is registered but not kept.
            FindControl<QCheckBox>(&d, CustFuncDlg3::kStoreAllId)->setChecked(false);
            QTest::mouseClick(FindControl<QPushButton>(&d, 1), Qt::LeftButton);
            return d.result() == QDialog::Accepted;
        });
    EXPECT_EQ(outcome.result, StoreFunctionOutcome::kStored);
    EXPECT_EQ(help, "First.");
    EXPECT_EQ(selectedId, stats.id);
    EXPECT_EQ(Visible("Twice")->GetHelp(), "First.");
    // Both rounds had the option for all sessions off, the first by member and the second by the
    // check box, so nothing was kept.
    EXPECT_TRUE(session->CustomFunctions().empty());
}

TEST_F(StoreFunctionTest, OkWithoutASelectedCategoryKeepsThePresetOnes) {
    const script::CategoryEntry maths = script::Category(script::kCategoryMathematics);
    StoreAsFunction(*session, kDefinition, nullptr, [&](CustFuncDlg3& d) {
        d.SetCategories({maths});
        d.show();
        // Clearing the selection leaves the current item in place, so the current item is reset as
        // well; otherwise OK could still find a category.
        d.CategoryTree()->clearSelection();
        d.CategoryTree()->setCurrentItem(nullptr);
        QTest::mouseClick(FindControl<QPushButton>(&d, 1), Qt::LeftButton);
        return d.result() == QDialog::Accepted;
    });
    ASSERT_NE(Visible("Twice"), nullptr);
    // No current item means that the categories stay as they were, not that the function loses
    // them.
    EXPECT_EQ(Visible("Twice")->GetCategories(), (std::vector<script::CategoryEntry>{maths}));
}

TEST_F(StoreFunctionTest, CancelRegistersNothing) {
    const StoreFunctionOutcome outcome =
        StoreAsFunction(*session, kDefinition, nullptr, [](CustFuncDlg3&) { return false; });
    EXPECT_EQ(outcome.result, StoreFunctionOutcome::kCancelled);
    EXPECT_EQ(Visible("Twice"), nullptr);
    // The folder is new for each test, so the file could only come from this store.
    EXPECT_FALSE(std::filesystem::exists(session::Session::CustomFunctionsPath()));
}

TEST_F(StoreFunctionTest, SyntaxErrorNamesTheOneBasedLineAndOpensNoDialog) {
    ScopedBoxAnswers boxes;
    // Stays false only if the store gives up before it calls back for the dialog.
    bool opened = false;
    // The expression breaks off after the "*" in the second line, and the line above it is valid.
    const std::string text = "function float Broken(float x) {\n  return 2 * \n}";
    const StoreFunctionOutcome outcome = StoreAsFunction(*session, text, nullptr, [&](CustFuncDlg3&) {
        opened = true;
        return true;
    });
    EXPECT_EQ(outcome.result, StoreFunctionOutcome::kSyntaxError);
    EXPECT_FALSE(opened);
    ASSERT_EQ(boxes.Count(), 1u);
    const std::string shown = boxes.Asked()[0].text;
    EXPECT_EQ(shown.rfind("Syntax Error in line " + std::to_string(outcome.errorLine + 1) + "\n", 0), 0u)
        << shown;
    EXPECT_GE(outcome.errorLine, 1);
    EXPECT_LE(outcome.errorStart, outcome.errorEnd);

    // A text that is no definition at all.
    const StoreFunctionOutcome plain = StoreAsFunction(*session, "1 + 2", nullptr, {});
    // The callback was empty here, which is fine since the store ends at the syntax error before
    // needing it.
    EXPECT_EQ(plain.result, StoreFunctionOutcome::kSyntaxError);
    EXPECT_EQ(plain.errorLine, 0);
}
