// Names as the desktop shows them: a rename typed in the Layer Window that the session refuses says why,
// and after a rename (or its undo) every place that names the layer or the subset shows its name as it is
// now, an "&" in it too.
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/mdi_tabs.h"
#include "app/workbench/frame/session_bars.h"
#include "app/workbench/frame/toolbar_dropdowns.h"
#include "app/workbench/windows/child_windows.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/session.h"
#include "session/tests/session_script_support.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendrogram_tab.h"
#include "views/matrix/info_pane.h"
#include "views/matrix/row_text_pane.h"
#include "views/matrix/side_panes.h"
#include "views/matrix/subset_navigator.h"

namespace frame {
namespace {

using testing_support::ModalAnswers;

// What a widget that takes "&" for a mnemonic mark shows of its text: "&&" is one "&", a single "&" marks
// the next character and is not drawn.
QString Shown(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

class NamesTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        frame_->SwitchToSessionMenu();
        S().RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        Run("CreateSession(10, 4, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session');");
        // "norm" is written from "expr", so its programs name it.
        Run("CreateLayer(\"expr\"); CreateLayer(\"norm\");");
        frame_->show();
        frame_->RefreshSessionState();
        Command("TransformToRank(norm, expr)");
    }
    // A command as the frame runs it: stored, in the background, one undo step.
    void Command(const std::string& source) {
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->Calculations().RunCommand(source)) << source;
        testing_support::WaitForCalculations(*frame_);
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;
    }
    session::Session& S() { return frame_->GetSession(); }
    void Run(const std::string& source) {
        script::KProgram program = S().NewProgram();
        ASSERT_TRUE(program.SetSource(source)) << source;
        program.Run(ProgressLink());
    }
    script::VariableRecord* Var(const std::string& name) { return S().FindVariable(name); }
    QTreeWidget* LayerTree() { return FindLayerBar(*frame_)->Tree(); }
    QTreeWidgetItem* LayerItem(const std::string& name) { return FindLayerBar(*frame_)->ItemOf(Var(name)); }
    QLineEdit* Editor(QTreeWidget* tree) { return tree->findChild<QLineEdit*>(); }

    // F2 on the item, the text typed over the name and Return, as a person renames it. The boxes that come
    // up on the way are answered with OK; their texts are given.
    std::vector<std::string> TypeName(QTreeWidget* tree, QTreeWidgetItem* item, const QString& text) {
        tree->setFocus();
        tree->setCurrentItem(item);
        QTest::keyClick(tree, Qt::Key_F2);
        QTest::qWait(20);
        QLineEdit* editor = Editor(tree);
        EXPECT_NE(editor, nullptr) << "F2 starts the rename";
        if (!editor) return {};
        editor->selectAll();
        QTest::keyClicks(editor, text);
        ModalAnswers boxes({testing_support::ClickButton(message_box::IdOk)}, 3000);
        QTest::keyClick(editor, Qt::Key_Return);
        boxes.WaitUntilDone(1000);
        QTest::qWait(20);
        return boxes.Texts();
    }

    views::KDendrFrame* WindowOf(const std::string& subset) {
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (views::KDendrFrame* d = MatrixInSubWindow(w); d && d->SubsetShown().GetName() == subset)
                return d;
        return nullptr;
    }
    // `full` when `shown` is it, or its beginning and "..." where the room is too narrow.
    static QString Shortened(const QString& shown, const QString& full) {
        if (shown == full || (shown.endsWith("...") && full.startsWith(shown.chopped(3)))) return full;
        return "\"" + shown + "\" shown of \"" + full + "\"";
    }
    // The window's title as its tab shows it.
    QString TabOf(views::KDendrFrame* window) {
        CMDITabs* tabs = frame_->Tabs();
        for (int i = 0; tabs && i < tabs->count(); ++i)
            if (MatrixInSubWindow(tabs->ChildAt(i)) == window)
                return Shortened(Shown(tabs->tabText(i)), tabs->Titles().value(i));
        return "no tab";
    }
    // The menu item of a menu button that begins with the text, as shown.
    static QString Item(views::KMenuBtnWnd& pane, const QString& begin) {
        for (QAction* a : pane.Button()->Menu()->actions())
            if (Shown(a->text()).startsWith(begin)) return Shown(a->text());
        return "no item " + begin;
    }
    views::KInfoPane* InfoPane() { return dynamic_cast<views::KInfoPane*>(DataMatrixInfoBar()->Content()); }
};

TEST_F(NamesTest, ARenameTheLayerWindowRefusesSaysWhyAndANameAScriptCanWriteIsTaken) {
    const std::size_t steps = S().UndoStack().size();
    const struct {
        const char* typed;
        std::string said;
    } refused[] = {
        {"it's \"odd\"; {x} // y", "The name \"it's \"odd\"; {x} // y\" holds an apostrophe ('), which a "
                                   "script cannot write in a name."},
        {"while", "The name \"while\" is a reserved word of the script language."},
        {"layer", "The name \"layer\" is the name of a type."},
        {"RowMedian", "The name \"RowMedian\" is the name of a function."},
        {"expr", "A variable with name \"expr\" already exists."},
        {"_norm",
         "The name _norm starts with an underscore ('_'):\n such names are only allowed for internal use."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.typed);
        const std::vector<std::string> said =
            TypeName(LayerTree(), LayerItem("norm"), QString::fromUtf8(c.typed));
        ASSERT_EQ(said.size(), 1u) << "the refusal names its reason";
        EXPECT_EQ(said[0], c.said);
        EXPECT_EQ(Editor(LayerTree()), nullptr) << "the box ends the edit once";
        ASSERT_NE(Var("norm"), nullptr);
        EXPECT_EQ(LayerItem("norm")->text(0), "norm");
        EXPECT_EQ(S().UndoStack().size(), steps);
    }
    // Quotes, a semicolon, braces and slashes are a name a quoted name can hold.
    const std::string odd = "its \"odd\"; {x} // y";
    EXPECT_TRUE(TypeName(LayerTree(), LayerItem("norm"), QString::fromStdString(odd)).empty());
    ASSERT_NE(Var(odd), nullptr);
    EXPECT_EQ(LayerItem(odd)->text(0).toStdString(), odd);
    EXPECT_EQ(S().UndoStack().size(), steps + 1);
}

TEST_F(NamesTest, ASecondClickOnTheSelectedLayerStartsItsRename) {
    QTreeWidget* tree = LayerTree();
    const QPoint at = tree->visualItemRect(LayerItem("expr")).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(S().CurrentLayerVariable(), Var("expr")) << "the first click chooses the layer";
    ASSERT_EQ(Editor(tree), nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QLineEdit* editor = Editor(tree);
    ASSERT_NE(editor, nullptr) << "the second click edits the name";
    editor->selectAll();
    QTest::keyClicks(editor, "ranked");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_NE(Var("ranked"), nullptr);
}

TEST_F(NamesTest, AfterARenameAndItsUndoEveryPlaceShowsTheNameAsItIsNow) {
    {
        session::ActionList actions;
        session_script::Declare(S(), script::GetType<session::KSubsetAccess>(), "s1", actions);
    }
    Command("MakeSubset(s1, 'Complete set', SetQuery(1, 2, 3), SetQuery(1, 2))");
    Command("RowAddField(\"Probe\"); RowAddField(\"Gene & Symbol\")");
    ASSERT_TRUE(frame_->RunCommand(ID_TABBED_VIEW));
    // The complete set's window in front: the bars show its layer.
    SelectSubset(*frame_, *S().CompleteSet());
    QTest::qWait(20);
    views::KDendrFrame* complete = WindowOf("Complete set");
    ASSERT_NE(complete, nullptr);

    // `info`: the variable the Information window shows (the tree that had the focus last chose it).
    const auto expectEverywhere = [&](const std::string& layer, const std::string& subset,
                                      const std::string& info) {
        views::KDendrFrame* other = WindowOf(subset);
        ASSERT_NE(other, nullptr) << subset;
        const std::string l = layer, s = subset;
        const struct {
            const char* place;
            QString shown;
            std::string expected;
        } places[] = {
            {"the Layer Window", LayerItem(layer)->text(0), l},
            {"the subset tree", FindSubsetBar(*frame_)->Navigator().ItemOf(Var(subset))->text(0), s},
            {"the window's title", complete->windowTitle(), "Complete set: " + l},
            {"the subset window's title", other->windowTitle(), s + ": " + l},
            {"the window's tab", TabOf(complete), "Complete set: " + l},
            {"the subset window's tab", TabOf(other), s + ": " + l},
            {"the Dendrogram bar at the bottom left", complete->Side().rowAxis->Button()->text(),
             "Dendrogram " + l},
            {"the Dendrogram bar's menu", Item(*complete->Side().rowAxis, "Dendrogram"), "Dendrogram " + l},
            {"the Dendrogram tab",
             Shortened(complete->Side().rowTreeTab->LabelText(views::KDendrogramTab::kLayerId),
                       QString::fromStdString("Layer: " + l)),
             "Layer: " + l},
            {"the label chooser's menu", Item(*complete->RowTextPane(), "Gene &").section('(', 0, 0),
             "Gene & Symbol"},
            {"the Information window's title", DataMatrixInfoBar()->windowTitle(), "Information: " + info},
            {"the Information window's variable", QString::fromStdString(InfoPane()->Variable()), info},
        };
        for (const auto& p : places)
            EXPECT_EQ(p.shown.toStdString(), p.expected) << p.place;
        // Its script names the variable as the programs read it now.
        const std::string script = InfoPane()->RichEdit()->toPlainText().toStdString();
        EXPECT_TRUE(script.find("'" + info + "'") != std::string::npos ||
                    script.find("(" + info + ",") != std::string::npos)
            << script;
    };
    expectEverywhere("norm", "s1", "norm");

    const std::vector<std::string> said = TypeName(LayerTree(), LayerItem("norm"), "R&D norm");
    ASSERT_TRUE(said.empty()) << said.front();
    ASSERT_NE(Var("R&D norm"), nullptr);
    expectEverywhere("R&D norm", "s1", "R&D norm");
    QTreeWidget* subsets = FindSubsetBar(*frame_)->Navigator().Tree();
    ASSERT_TRUE(TypeName(subsets, FindSubsetBar(*frame_)->Navigator().ItemOf(Var("s1")), "A&B").empty());
    ASSERT_NE(Var("A&B"), nullptr);
    expectEverywhere("R&D norm", "A&B", "A&B");

    // Undone, each name comes back everywhere.
    ASSERT_TRUE(frame_->RunCommand(ID_UNDO));
    QTest::qWait(20);
    expectEverywhere("R&D norm", "s1", "R&D norm");
    ASSERT_TRUE(frame_->RunCommand(ID_UNDO));
    QTest::qWait(20);
    expectEverywhere("norm", "s1", "norm");
}

TEST_F(NamesTest, AGroupingNamedWithAnAmpersandShowsAsItIsInItsMenu) {
    session::ActionList actions;
    session_script::Declare(S(), script::GetType<session::Groups>(), "R&D arrays", actions);
    Run("InitializeColGroup('R&D arrays', 'Tarvex Session');");
    QStringList shown;
    const testing_support::OnNextPopup menu([&shown](QMenu& m) {
        for (QAction* a : m.actions())
            shown << Shown(a->text());
        m.close();
    });
    OnToolbarDropDown(*frame_, 32962, frame_->mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(menu.Seen());
    EXPECT_TRUE(shown.contains("R&D arrays")) << shown.join(" | ").toStdString();
}

} // namespace
} // namespace frame
