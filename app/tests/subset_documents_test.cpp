// Subsets a script makes, as the person saves and opens them: made through one reference by the runner and
// by Script > Run Script, saved and opened with File > Load; an older file that lists a subset of no name;
// the undo and redo of a script that made many subsets, layers and groupings at once, of the removal of
// many, and of the script that made the session, with the windows and the stored results they leave.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "app/tests/person_road.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/session_bars.h"
#include "foundation/question.h"
#include "foundation/testing/document_compare.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/ide/var_dialogs.h"
#include "script/ide/var_list_dialogs.h"
#include "script/ide/variable_tree_ctrl.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "views/matrix/subset_navigator.h"

namespace frame {
namespace {

namespace fs = std::filesystem;
using session::KSubsetAccess;
using session::Session;
using testing_support::AcceptFile;
using testing_support::ClickButton;
using testing_support::FirstDifference;
using testing_support::ModalAnswers;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Three subsets of one row each fetched into one reference: the second fetch stores m2's subset in m1, the
// third m3's, so that m1 ends up sharing m3's subset.
constexpr const char* kThroughOnePointer = "CreateSession(5, 2, \"Gene\", \"Array\");\n"
                                           "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
                                           "subset *s;\n"
                                           "CreateVar(\"m1\", \"SUBSET\");\n"
                                           "s = SubsetByName(\"m1\");\n"
                                           "MakeSubset(s, 'Complete set', SetQuery(1), TrivialQuery());\n"
                                           "CreateVar(\"m2\", \"SUBSET\");\n"
                                           "s = SubsetByName(\"m2\");\n"
                                           "MakeSubset(s, 'Complete set', SetQuery(2), TrivialQuery());\n"
                                           "CreateVar(\"m3\", \"SUBSET\");\n"
                                           "s = SubsetByName(\"m3\");\n"
                                           "MakeSubset(s, 'Complete set', SetQuery(3), TrivialQuery());\n";

// The subsets in the session's order with their rows, by the names of their variables.
std::string SubsetsOf(Session& s) {
    std::string text;
    for (const KSubsetAccess& a : s.Subsets()) {
        if (a.IsEmpty() || !a.GetVariable()) continue;
        text += a.GetName() + ":";
        for (std::uint32_t r : a.GetSubsetUnchecked().Rows().Entries())
            text += " " + std::to_string(r);
        text += "\n";
    }
    return text;
}

// The subset tree as the Subset Window shows it: every item's text, its children in brackets.
std::string ItemText(const QTreeWidgetItem* item) {
    std::string text = item->text(0).toStdString();
    if (item->childCount() == 0) return text;
    text += " (";
    for (int i = 0; i < item->childCount(); ++i)
        text += (i ? ", " : "") + ItemText(item->child(i));
    return text + ")";
}

class SubsetDocumentsTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = fs::path(scratch_.path().toStdString());
        frame_->show();
    }
    void TearDown() override {
        // What a test left unsaved goes without asking.
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        WorkbenchTest::TearDown();
    }

    Session& S() { return frame_->GetSession(); }

    // A command of the menus that asks for a file, answered in its file dialog; the message boxes that
    // come after it are answered with their first button and kept.
    std::vector<std::string> WithFile(int command, const fs::path& file) {
        ModalAnswers answers({AcceptFile(file.string()), ClickButton(message_box::IdOk)});
        EXPECT_TRUE(frame_->RunCommand(command)) << command;
        EXPECT_TRUE(testing_support::WaitForCalculations(*frame_));
        std::vector<std::string> boxes(answers.Texts().begin() + (answers.Answered() ? 1 : 0),
                                       answers.Texts().end());
        EXPECT_GE(answers.Answered(), 1u) << "no file dialog for " << command;
        return boxes;
    }

    // The layers as the layer tree lists them.
    std::string LayerTree() {
        LayerBar* bar = FindLayerBar(*frame_);
        if (!bar) return "no layer tree";
        std::string text;
        for (int i = 0; i < bar->Tree()->topLevelItemCount(); ++i)
            text += bar->Tree()->topLevelItem(i)->text(0).toStdString() + " ";
        return text;
    }

    // The desktop: the windows in the order they were opened (else by their titles), and the one in front.
    std::string Windows(bool inOrder = true) {
        QMdiArea* area = frame_->MdiClient();
        std::vector<std::string> titles;
        for (QMdiSubWindow* w : area->subWindowList())
            titles.push_back(w->windowTitle().toStdString());
        if (!inOrder) std::sort(titles.begin(), titles.end());
        std::string text;
        for (const std::string& title : titles)
            text += title + "; ";
        QMdiSubWindow* front = area->activeSubWindow();
        return text + "in front: " + (front ? front->windowTitle().toStdString() : "none");
    }

    // Chooses a menu item as the person does, and waits for what it started.
    void Choose(const QStringList& path) {
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, path)) << path.join(" > ").toStdString();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    }

    std::string SubsetTree() {
        SubsetNavControlBar* bar = FindSubsetBar(*frame_);
        if (!bar || !bar->Navigator().Tree()) return "no subset tree";
        QTreeWidget* tree = bar->Navigator().Tree();
        std::string text;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            text += ItemText(tree->topLevelItem(i)) + "\n";
        return text;
    }

    QTemporaryDir scratch_;
    fs::path folder_;
};

// Made by the runner (--save) and by Script > Run Script with File > Save As, the session opens with File >
// Load without a word, every subset under its name with its rows: m1 with the rows of m3, which it shared.
TEST_F(SubsetDocumentsTest, SubsetsMadeThroughOneReferenceOpenWithFileLoad) {
    const fs::path script = folder_ / "through one pointer.tqs";
    WriteFile(script, kThroughOnePointer);
    const std::string expected = "Complete set: 0 1 2 3 4\nm2: 1\nm3: 2\nm1: 2\n";
    for (const bool runner : {true, false}) {
        SCOPED_TRACE(runner ? "saved by the runner" : "saved at the desktop");
        const fs::path saved = folder_ / (runner ? "runner.tvs" : "desktop.tvs");
        if (runner) {
            const fs::path program =
                fs::path(QCoreApplication::applicationDirPath().toStdString()) / "tarvex-script";
            const std::string command = "\"" + program.string() + "\" \"" + script.string() + "\" --save \"" +
                                        saved.string() + "\" > \"" + (folder_ / "runner.out").string() +
                                        "\" 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(folder_ / "runner.out");
        } else {
            ASSERT_TRUE(frame_->RunCommand(ID_NEW_SESSION));
            EXPECT_TRUE(WithFile(ID_RUN_SCRIPT, script).empty());
            ASSERT_EQ(S().RowCount(), 5);
            // The tree shows before the save what it shows after the open: m1 under the name it holds.
            EXPECT_NE(SubsetTree().find("Complete set (m2, m3, m1)"), std::string::npos) << SubsetTree();
            EXPECT_TRUE(WithFile(ID_SAVE_AS, saved).empty());
        }
        EXPECT_EQ(ReadAll(saved).find("<Subset Name=\"\""), std::string::npos);

        const std::vector<std::string> told = WithFile(ID_LOAD_SESSION, saved);
        EXPECT_TRUE(told.empty()) << told.front();
        EXPECT_EQ(SubsetsOf(S()), expected);
        EXPECT_FALSE(session::IsSessionModified(S()));
        EXPECT_NE(SubsetTree().find("Complete set (m2, m3, m1)"), std::string::npos) << SubsetTree();
    }
}

// A script that gives m1 the subset of m5 through a reference and clears layer a, as the person runs it with
// Script > Run Script, saves it with File > Save Session As and opens it with File > Load Session, every
// file dialog answered: the desktop shows after the open what it showed before the save. The subset tree
// has m1 under its name; m1, which only shares m5's subset, has no window of its own, since a subset has
// one data-matrix window and m5's is it; the layer tree still lists the cleared layer.
TEST_F(SubsetDocumentsTest, AVariableThatSharesASubsetAndAClearedLayerShowAfterTheOpenAsBeforeTheSave) {
    const fs::path script = folder_ / "shared.tqs";
    WriteFile(script, "CreateSession(5, 2, \"Gene\", \"Array\");\n"
                      "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
                      "CreateLayer(\"a\");\nCreateLayer(\"b\");\nSetDataVal(LayerByName(\"a\"), 1, 1, 1);\n"
                      "CreateVar(\"m1\", \"SUBSET\");\n"
                      "MakeSubset(SubsetByName(\"m1\"), 'Complete set', SetQuery(1), TrivialQuery());\n"
                      "CreateVar(\"m5\", \"SUBSET\");\n"
                      "MakeSubset(SubsetByName(\"m5\"), 'Complete set', SetQuery(1, 2), TrivialQuery());\n"
                      "subset *p = SubsetByName(\"m1\");\np = SubsetByName(\"m5\");\n"
                      "clear(LayerByName(\"a\"));\n");
    // The menu item, its file dialog answered; a window that comes after it fails the test and is closed.
    const auto chooseFile = [this](const QStringList& path, const fs::path& file) {
        testing_support::Walk walk;
        walk.On("FileDialog", [file](QWidget* w) {
            testing_support::AcceptFileDialog(w, QString::fromStdString(file.string()));
        });
        std::string unexpected;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!w || !walk.Done()) return;
            unexpected += w->windowTitle().toStdString() + ": ";
            for (const QLabel* label : w->findChildren<QLabel*>())
                unexpected += label->text().toStdString() + " ";
            w->reject();
        });
        watch.start(20);
        walk.Start();
        ASSERT_NO_FATAL_FAILURE(Choose(path));
        ASSERT_TRUE(QTest::qWaitFor([&walk] { return walk.Done(); }, 20000))
            << "waiting for " << walk.Waiting();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        EXPECT_EQ(unexpected, "");
    };
    ASSERT_TRUE(frame_->RunCommand(ID_NEW_SESSION));
    ASSERT_NO_FATAL_FAILURE(chooseFile({"&Script", "Run Script..."}, script));
    ASSERT_EQ(S().RowCount(), 5);
    const std::string windows = Windows(false), subsets = SubsetTree(), layers = LayerTree();
    EXPECT_NE(subsets.find("Complete set (m5, m1)"), std::string::npos) << subsets;
    EXPECT_EQ(windows, "Complete set: b; m5: b; in front: m5: b");
    EXPECT_EQ(layers, "a b ");

    const fs::path saved = folder_ / "shared.tvs";
    ASSERT_NO_FATAL_FAILURE(chooseFile({"&File", "Save Session As..."}, saved));
    ASSERT_NO_FATAL_FAILURE(chooseFile({"&File", "Load Session..."}, saved));
    EXPECT_FALSE(session::IsSessionModified(S()));
    EXPECT_EQ(Windows(false), windows);
    EXPECT_EQ(SubsetTree(), subsets);
    EXPECT_EQ(LayerTree(), layers);
}

// A file an older save wrote lists the subset that m1 had given up under no name: File > Load opens
// everything else, says which entry it left out, and the session counts as changed.
TEST_F(SubsetDocumentsTest, AnOlderFileListingASubsetOfNoNameOpensWithTheRestAndSaysSo) {
    const fs::path script = folder_ / "through one pointer.tqs";
    WriteFile(script, kThroughOnePointer);
    const fs::path saved = folder_ / "older.tvs";
    ASSERT_TRUE(frame_->RunCommand(ID_NEW_SESSION));
    EXPECT_TRUE(WithFile(ID_RUN_SCRIPT, script).empty());
    EXPECT_TRUE(WithFile(ID_SAVE_AS, saved).empty());
    std::string older = ReadAll(saved);
    const std::string first = "<Subset Name=\"Complete set\"/>";
    const std::size_t at = older.find(first);
    ASSERT_NE(at, std::string::npos);
    // The older writer listed the subsets as the session kept them: the given-up one second, m1 nowhere.
    older.insert(at + first.size(), "\n<Subset Name=\"\"/>");
    older = std::regex_replace(older, std::regex("\n<Subset Name=\"m1\"/>"), "");
    WriteFile(saved, older);
    ASSERT_TRUE(frame_->RunCommand(ID_NEW_SESSION));

    const std::vector<std::string> told = WithFile(ID_LOAD_SESSION, saved);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(
                  "The list of subsets names '', which is no variable of the file: that entry was left out."),
              std::string::npos)
        << told[0];
    EXPECT_EQ(SubsetsOf(S()), "Complete set: 0 1 2 3 4\nm2: 1\nm3: 2\n");
    EXPECT_TRUE(session::IsSessionModified(S()));
}

// One script that makes u1 ... u20 (subsets of one row each), v1 ... v20 (layers) and, when asked,
// w1 ... w20 (groupings of one group each), in that order of creation, which is not the order of their
// names.
std::string ManyAtOnce(bool groupings) {
    std::string text = "CreateSession(20, 2, \"Gene\", \"Array\");\n"
                       "MakeCompleteSet('Complete set', 'Tarvex Session');\n";
    for (int k = 1; k <= 20; ++k) {
        const std::string n = std::to_string(k);
        text += "CreateVar(\"u" + n + "\", \"SUBSET\");\n";
        text += "MakeSubset(SubsetByName(\"u" + n + "\"), 'Complete set', SetQuery(" + n +
                "), TrivialQuery());\n";
        text += "CreateLayer(\"v" + n + "\");\nSetDataVal(LayerByName(\"v" + n + "\"), 1, 1, " + n + ");\n";
        if (!groupings) continue;
        text += "CreateVar(\"w" + n + "\", \"GROUP\");\n";
        text += "GroupAdd(GroupByName(\"w" + n + "\"), \"x\", SetQuery(" + n + "));\n";
    }
    return text;
}

// The document without what differs from run to run (how long and how often each program ran, and how long
// each histogram took to count), its lines ended by line feeds alone.
std::string Measureless(const fs::path& file) {
    static const std::regex runs(" (ExecutionTime|ExecutionCounter|Time)=\"[0-9]+\"|\r");
    return std::regex_replace(ReadAll(file), runs, "");
}

// The part of the document from `from` to the end of the element `to` closes.
std::string Section(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t begin = text.find(from);
    const std::size_t end = begin == std::string::npos ? begin : text.find(to, begin);
    if (end == std::string::npos) return "no " + from;
    return text.substr(begin, end + to.size() - begin);
}

// The session of the document, its stored results included; its windows left aside.
std::string Comparable(const fs::path& file) {
    return Section(Measureless(file), "<Session ", "</Session>");
}

// Undone and redone, the script's subsets and layers come back in the order it made them: the saved file
// and the subset tree are those of a new session that ran the script once.
TEST_F(SubsetDocumentsTest, UndoAndRedoOfAScriptThatMadeManyGiveBackTheOrderItMadeThemIn) {
    for (const bool groupings : {false, true}) {
        SCOPED_TRACE(groupings ? "with groupings" : "subsets and layers");
        const fs::path script = folder_ / "many.tqs";
        WriteFile(script, ManyAtOnce(groupings));
        ASSERT_TRUE(frame_->RunCommand(ID_NEW_SESSION));
        EXPECT_TRUE(WithFile(ID_RUN_SCRIPT, script).empty());
        ASSERT_EQ(S().Subsets().size(), 21u);
        for (const int step : {ID_UNDO, ID_REDO}) {
            std::string reason;
            ModalAnswers boxes({[&reason](QWidget* w) {
                                   for (auto* e : w->findChildren<QPlainTextEdit*>())
                                       reason += e->toPlainText().toStdString();
                                   for (auto* e : w->findChildren<QTextEdit*>())
                                       reason += e->toPlainText().toStdString();
                                   w->close();
                               }},
                               5000);
            ASSERT_TRUE(frame_->RunCommand(step));
            ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
            for (const std::string& text : boxes.Texts())
                ADD_FAILURE() << step << " " << text << ": " << reason;
            if (step == ID_UNDO) ASSERT_EQ(S().Subsets().size(), 1u) << SubsetsOf(S());
        }
        const std::string tree = SubsetTree();
        const std::string kind = groupings ? " with groupings" : "";
        const fs::path redone = folder_ / ("redone" + kind + ".tvs");
        EXPECT_TRUE(WithFile(ID_SAVE_AS, redone).empty());

        ASSERT_TRUE(frame_->RunCommand(ID_NEW_SESSION));
        EXPECT_TRUE(WithFile(ID_RUN_SCRIPT, script).empty());
        const fs::path once = folder_ / ("once" + kind + ".tvs");
        EXPECT_TRUE(WithFile(ID_SAVE_AS, once).empty());
        EXPECT_EQ(tree, SubsetTree());
        EXPECT_NE(tree.find("(u1, u2, u3,"), std::string::npos) << tree;
        EXPECT_EQ(FirstDifference(Comparable(redone), Comparable(once)), "");
    }
}

// Writes the scripts of a session made in three steps: "a" makes the session and the subset a, "b" makes
// u1 ... u12 inside a with the layers v1 ... v12, "c" the subset z inside a and the layer last.
void WriteThreeSteps(const fs::path& folder) {
    WriteFile(folder / "a.tqs",
              "CreateSession(20, 2, \"Gene\", \"Array\");\n"
              "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
              "CreateVar(\"a\", \"SUBSET\");\n"
              "MakeSubset(SubsetByName(\"a\"), 'Complete set', SetQuery(1, 2, 3), TrivialQuery());\n"
              "CreateLayer(\"first\");\nSetDataVal(LayerByName(\"first\"), 1, 1, 0.5);\n");
    std::string b;
    for (int k = 1; k <= 12; ++k) {
        const std::string n = std::to_string(k);
        b += "CreateVar(\"u" + n + "\", \"SUBSET\");\n";
        b += "MakeSubset(SubsetByName(\"u" + n + "\"), 'a', SetQuery(" + std::to_string(k % 3 + 1) +
             "), TrivialQuery());\n";
        b += "CreateLayer(\"v" + n + "\");\nSetDataVal(LayerByName(\"v" + n + "\"), 1, 1, " + n + ");\n";
    }
    WriteFile(folder / "b.tqs", b);
    WriteFile(folder / "c.tqs", "CreateVar(\"z\", \"SUBSET\");\n"
                                "MakeSubset(SubsetByName(\"z\"), 'a', SetQuery(2), TrivialQuery());\n"
                                "CreateLayer(\"last\");\nSetDataVal(LayerByName(\"last\"), 2, 2, 7);\n");
}

// Script > Delete Variable... on u5 takes everything its script made, between what came before and after;
// Edit > Undo gives every subset and layer back where it was, in the session, the subset tree, the layer
// tree and the saved file, and Edit > Redo takes them again. Before and after the phase of static
// calculations.
TEST_F(SubsetDocumentsTest, UndoOfARemovalGivesEverySubsetAndLayerBackWhereItWas) {
    WriteThreeSteps(folder_);
    for (const bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic ? "recalculated" : "static");
        const std::string kind = dynamic ? " recalculated" : "";
        ASSERT_TRUE(frame_->RunCommand(ID_NEW_SESSION));
        EXPECT_TRUE(WithFile(ID_RUN_SCRIPT, folder_ / "a.tqs").empty());
        if (dynamic) {
            S().EndInitialisationPhase();
            S().SetRecalcMode(0);
        }
        EXPECT_TRUE(WithFile(ID_RUN_SCRIPT, folder_ / "b.tqs").empty());
        EXPECT_TRUE(WithFile(ID_RUN_SCRIPT, folder_ / "c.tqs").empty());
        const std::string subsets = SubsetTree(), layers = LayerTree(), windows = Windows(false);
        ASSERT_NE(subsets.find("a (u1, u2, u3, u4, u5, u6, u7, u8, u9, u10, u11, u12, z)"), std::string::npos)
            << subsets;
        ASSERT_EQ(layers, "first v1 v2 v3 v4 v5 v6 v7 v8 v9 v10 v11 v12 last ");
        const fs::path before = folder_ / ("before" + kind + ".tvs");
        EXPECT_TRUE(WithFile(ID_SAVE_AS, before).empty());

        // Each answer opens the next window's own modal loop.
        testing_support::Walk walk;
        walk.On(std::to_string(ChooseDeleteVarDlg::kTemplateId),
                [this](QWidget* w) {
                    auto* choose = qobject_cast<ChooseDeleteVarDlg*>(w);
                    ASSERT_NE(choose, nullptr);
                    choose->Tree()->setCurrentItem(choose->Tree()->FindVariable(S().FindVariable("u5")));
                    ClickButton(message_box::IdOk)(w);
                })
            .On("MessageBox", ClickButton(message_box::IdYes))
            .On(std::to_string(DeleteVariables::kTemplateId), ClickButton(DeleteVariables::kYesId));
        walk.Start();
        Choose({"Script", "Delete Variable..."});
        ASSERT_TRUE(QTest::qWaitFor([&walk] { return walk.Done(); }, 20000))
            << "waiting for " << walk.Waiting();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        ASSERT_EQ(SubsetsOf(S()),
                  "Complete set: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\na: 0 1 2\nz: 1\n");
        const fs::path removed = folder_ / ("removed" + kind + ".tvs");
        EXPECT_TRUE(WithFile(ID_SAVE_AS, removed).empty());

        Choose({"&Edit", "Undo"});
        EXPECT_EQ(SubsetTree(), subsets);
        EXPECT_EQ(LayerTree(), layers);
        const fs::path undone = folder_ / ("undone" + kind + ".tvs");
        EXPECT_TRUE(WithFile(ID_SAVE_AS, undone).empty());
        EXPECT_EQ(FirstDifference(Comparable(undone), Comparable(before)), "");
        // The windows come back too, with the current layer and subset as they were.
        EXPECT_EQ(Windows(false), windows);
        EXPECT_EQ(Section(Measureless(undone), "<GraphicParameters ", ">"),
                  Section(Measureless(before), "<GraphicParameters ", ">"));

        Choose({"&Edit", "Redo"});
        const fs::path redone = folder_ / ("redone" + kind + ".tvs");
        EXPECT_TRUE(WithFile(ID_SAVE_AS, redone).empty());
        EXPECT_EQ(FirstDifference(Comparable(redone), Comparable(removed)), "");
    }
}

// Edit > Undo of the script that made the session takes every layer and so every window; Edit > Redo gives
// the desktop of the first run back, the complete set's window among the others, and the same file.
TEST_F(SubsetDocumentsTest, RedoOfTheScriptThatMadeTheSessionOpensItsWindowsAgain) {
    const fs::path script = folder_ / "session.tqs";
    WriteFile(script, "CreateSession(6, 3, \"Gene\", \"Array\");\n"
                      "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
                      "CreateVar(\"up\", \"SUBSET\");\n"
                      "MakeSubset(SubsetByName(\"up\"), 'Complete set', SetQuery(1, 2), TrivialQuery());\n"
                      "CreateLayer(\"values\");\nSetDataVal(LayerByName(\"values\"), 1, 1, 4);\n");
    ASSERT_TRUE(frame_->RunCommand(ID_NEW_SESSION));
    EXPECT_TRUE(WithFile(ID_RUN_SCRIPT, script).empty());
    const std::string windows = Windows();
    ASSERT_EQ(windows, "Complete set: values; up: values; in front: up: values");
    const fs::path once = folder_ / "once.tvs";
    EXPECT_TRUE(WithFile(ID_SAVE_AS, once).empty());

    Choose({"&Edit", "Undo"});
    ASSERT_TRUE(S().Layers().empty());
    EXPECT_EQ(Windows(), "in front: none");
    Choose({"&Edit", "Redo"});
    EXPECT_EQ(Windows(), windows);
    const fs::path redone = folder_ / "redone.tvs";
    EXPECT_TRUE(WithFile(ID_SAVE_AS, redone).empty());
    EXPECT_EQ(FirstDifference(Measureless(redone), Measureless(once)), "");
}

// Right after Script > Run Script the saved file holds the histograms counted, as after an undo and a redo
// of the scripts and as the script runner saves them: a new layer's, and that of a layer the second script
// changed.
TEST_F(SubsetDocumentsTest, TheStoredResultsOfARunScriptAreThoseOfItsRedoAndOfTheRunner) {
    const std::string first =
        "CreateSession(6, 3, \"Gene\", \"Array\");\n"
        "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
        "CreateVar(\"up\", \"SUBSET\");\n"
        "MakeSubset(SubsetByName(\"up\"), 'Complete set', SetQuery(1, 2), TrivialQuery());\n"
        "CreateLayer(\"values\");\nSetDataVal(LayerByName(\"values\"), 1, 1, 4);\n";
    const std::string second = "SetDataVal(LayerByName(\"values\"), 2, 2, 9);\n"
                               "CreateLayer(\"more\");\nSetDataVal(LayerByName(\"more\"), 1, 2, 3);\n";
    WriteFile(folder_ / "first.tqs", first);
    WriteFile(folder_ / "second.tqs", second);
    WriteFile(folder_ / "both.tqs", first + second);
    const auto results = [](const fs::path& file) {
        return Section(Measureless(file), "<Results>", "</Results>");
    };

    ASSERT_TRUE(frame_->RunCommand(ID_NEW_SESSION));
    EXPECT_TRUE(WithFile(ID_RUN_SCRIPT, folder_ / "first.tqs").empty());
    EXPECT_TRUE(WithFile(ID_RUN_SCRIPT, folder_ / "second.tqs").empty());
    const fs::path run = folder_ / "run.tvs";
    EXPECT_TRUE(WithFile(ID_SAVE_AS, run).empty());
    // Counted: the range of the values layer is that of both its values.
    EXPECT_NE(
        results(run).find("<DataAnalysingResults Layer=\"values\" Subset=\"Complete set\">\n<Histogram>\n"
                          "<Values Min=\"4\" Max=\"9\""),
        std::string::npos)
        << results(run);

    for (const int step : {ID_UNDO, ID_UNDO, ID_REDO, ID_REDO}) {
        ASSERT_TRUE(frame_->RunCommand(step));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    }
    const fs::path redone = folder_ / "redone.tvs";
    EXPECT_TRUE(WithFile(ID_SAVE_AS, redone).empty());
    EXPECT_EQ(FirstDifference(results(redone), results(run)), "");

    // One script with both parts, run at the desktop and by the runner.
    ASSERT_TRUE(frame_->RunCommand(ID_NEW_SESSION));
    EXPECT_TRUE(WithFile(ID_RUN_SCRIPT, folder_ / "both.tqs").empty());
    const fs::path desktop = folder_ / "desktop.tvs";
    EXPECT_TRUE(WithFile(ID_SAVE_AS, desktop).empty());
    const fs::path program = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "tarvex-script";
    const fs::path runner = folder_ / "runner.tvs";
    const std::string command = "\"" + program.string() + "\" \"" + (folder_ / "both.tqs").string() +
                                "\" --save \"" + runner.string() + "\" > \"" +
                                (folder_ / "runner.out").string() + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(folder_ / "runner.out");
    EXPECT_EQ(FirstDifference(results(runner), results(desktop)), "");
    EXPECT_EQ(FirstDifference(results(desktop), results(run)), "");
}

} // namespace
} // namespace frame
