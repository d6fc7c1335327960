// Subsets a script makes, as the person saves and opens them: made through one reference by the runner and
// by Script > Run Script, saved and opened with File > Load; an older file that lists a subset of no name;
// and the undo and redo of a script that made many subsets, layers and groupings at once.
#include <QCoreApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/session_bars.h"
#include "foundation/question.h"
#include "platform/qt/testing/gui_testing.h"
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

// The session of the document (its windows left aside) without what differs from run to run: how long and
// how often each program ran, and the stored results, which a run counts when it comes to them.
std::string Comparable(const fs::path& file) {
    static const std::regex runs(" Execution(Time|Counter)=\"[0-9]+\"");
    std::string text = std::regex_replace(ReadAll(file), runs, "");
    const std::size_t session = text.find("<Session "), end = text.find("</Session>");
    if (session == std::string::npos || end == std::string::npos) return "no session in " + file.string();
    text = text.substr(session, end - session);
    const std::size_t from = text.find("<Results>"), to = text.find("</Results>");
    if (from != std::string::npos && to != std::string::npos) text.erase(from, to - from);
    return text;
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
        EXPECT_EQ(Comparable(redone), Comparable(once));
    }
}

} // namespace
} // namespace frame
