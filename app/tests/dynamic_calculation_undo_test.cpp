// Dynamic calculation at the desktop: a downloaded file imported through the wizard, Edit > Set Calculation
// Mode, commands through Layer > Normalize Genes... and Script > Add Command..., Edit > Undo and Edit > Redo,
// Save Session As and Load Session: every step shows what a fresh run of the commands in force shows, and
// every session saved opens as it was.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "analysis/clustering/ui/dendro_calc_dlg.h"
#include "app/tests/person_road.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/session_bars.h"
#include "foundation/message_box.h"
#include "foundation/testing/document_compare.h"
#include "import/tests/archive_file.h"
#include "import/ui/dynamic_wizard.h"
#include "import/ui/import_wizard_pages.h"
#include "import/ui/import_wizard_sheet.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/variable_record.h"
#include "script/ide/easy_edit.h"
#include "script/ide/edit_var_dlg.h"
#include "script/ide/variable_tree_ctrl.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "session/table_info.h"
#include "views/matrix/info_pane.h"

namespace dynamic_calculation_undo_test {

namespace fs = std::filesystem;
using platform::qt::FindControl;
using testing_support::Walk;

void ClickOn(const QObject* owner, int id) {
    auto* button = FindControl<QAbstractButton>(owner, id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

class DynamicCalculationUndoTest : public testing_support::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* file : {"FixedTarvexFormats.xml", "FixedTarvexMappings.xml", "TarvexOrganisms.xml"})
            fs::copy_file(fs::path(TARVEX_REPOSITORY) / "resources" / "definitions" / file,
                          folder_ / "program" / file);
        frame_->show();
    }
    session::Session& S() { return frame_->GetSession(); }
    // While a step acts, the windows it keeps open (the Expression Builder waiting for its command) are its
    // own.
    int acting_ = 0;

    // The menu item chosen with the mouse and the windows it opens answered by the walk, then the wait
    // until the calculations it started have ended. A window that comes up once the walk is through fails
    // the test and is closed.
    void Choose(const QStringList& path, Walk& walk) {
        bool unexpected = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!w || !walk.Done() || acting_) return;
            QString text = w->objectName() + " " + w->windowTitle();
            for (const QLabel* label : w->findChildren<QLabel*>())
                text += "\n" + label->text();
            ADD_FAILURE() << "unexpected window: " << text.toStdString();
            unexpected = true;
            w->reject();
        });
        watch.start(20);
        walk.Start();
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, path));
        QElapsedTimer t;
        t.start();
        while (!walk.Done() && t.elapsed() < 60000)
            QTest::qWait(10);
        ASSERT_TRUE(walk.Done()) << "waiting for " << walk.Waiting();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 60000));
        ASSERT_FALSE(unexpected);
    }
    // A menu item that opens no window.
    void Choose(const QStringList& path) {
        Walk none;
        Choose(path, none);
    }
    // A menu item whose one dialog is answered with OK.
    void ChooseAndConfirm(const QStringList& path, const QString& dialog) {
        Walk walk;
        walk.On(dialog.toStdString(), [](QWidget* w) { ClickOn(w, 1); });
        Choose(path, walk);
    }
    // A menu item whose file dialog is answered with `file`.
    void ChooseFile(const QStringList& path, const fs::path& file) {
        Walk walk;
        walk.On("FileDialog", [file](QWidget* w) {
            testing_support::AcceptFileDialog(w, QString::fromStdString(file.string()));
        });
        Choose(path, walk);
    }

    // File > Import Wizard with the delivered structure of such files, as a first import.
    void Import(const fs::path& file) {
        Walk walk;
        walk.Then(
                "the start type",
                [](QWidget* w) {
                    auto* sheet = qobject_cast<ImportWizardSheet*>(w);
                    return sheet && sheet->CurrentPage() == sheet->TypePage();
                },
                [](QWidget* w) {
                    ClickOn(w, ImportWizType::kFirstOptionId + int{import::kMergedFile});
                    ClickOn(w, DynamicWizard::kNextId);
                })
            .Then(
                "the merged file",
                [](QWidget* w) {
                    auto* sheet = qobject_cast<ImportWizardSheet*>(w);
                    return sheet && sheet->CurrentPage() == sheet->MergedPage();
                },
                [file](QWidget* w) {
                    auto* name = FindControl<QLineEdit>(w, ImportWizMerged::kFileId);
                    name->setFocus();
                    QTest::keyClicks(name, QString::fromStdString(file.string()));
                    auto* list = FindControl<QListWidget>(w, ImportWizMerged::kListId);
                    const auto found = list->findItems("Tab-separated table: titles, probe ids, gene symbols",
                                                       Qt::MatchExactly);
                    ASSERT_EQ(found.size(), 1);
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualItemRect(found.front()).center());
                    ClickOn(w, DynamicWizard::kNextId);
                })
            .Then(
                "the parameters page",
                [](QWidget* w) {
                    auto* sheet = qobject_cast<ImportWizardSheet*>(w);
                    return sheet && sheet->CurrentPage() == sheet->FilePage();
                },
                [](QWidget* w) { ClickOn(w, DynamicWizard::kFinishId); });
        Choose({"File", "Import Wizard"}, walk);
    }

    // Script > Add Command..., the command typed into the Expression Builder and taken with OK.
    void AddCommand(const std::string& text) {
        Walk walk;
        walk.On(std::to_string(KEasyEdit::kTemplateId), [this, text](QWidget* w) {
            QTest::keyClicks(FindControl<QPlainTextEdit>(w, KEasyEdit::kExpressionId),
                             QString::fromStdString(text));
            ++acting_;
            ClickOn(w, 1);
            --acting_;
        });
        ASSERT_NO_FATAL_FAILURE(Choose({"Script", "Add Command..."}, walk));
    }
    // Layer > Edit Layer... with the layer chosen in its tree: the commands it lists, then Exit.
    std::vector<std::string> EditLayerLists(const std::string& layer) {
        std::vector<std::string> listed;
        Walk walk;
        walk.On(std::to_string(EditVarDlg::kTemplateId), [&](QWidget* w) {
            auto& editor = static_cast<EditVarDlg&>(*w);
            editor.Tree()->setCurrentItem(editor.Tree()->FindVariable(S().FindVariable(layer)));
            auto* list = FindControl<QListWidget>(w, EditVarDlg::kCommandsId);
            for (int i = 0; i < list->count(); ++i)
                listed.push_back(list->item(i)->text().toStdString());
            ClickOn(w, EditVarDlg::kExitId);
        });
        Choose({"&Layer", "Edit Layer..."}, walk);
        return listed;
    }
    // The layer clicked in the Layer Window: the Information Window's Script tab.
    std::string ScriptTabOf(const std::string& layer) {
        frame::LayerBar* bar = frame::FindLayerBar(*frame_);
        if (!bar) return "no layer window";
        QTreeWidgetItem* item = bar->ItemOf(S().FindVariable(layer));
        if (!item) return "no item";
        QTest::mouseClick(bar->Tree()->viewport(), Qt::LeftButton, {},
                          bar->Tree()->visualItemRect(item).center());
        auto* pane = dynamic_cast<views::KInfoPane*>(frame::DataMatrixInfoBar()->Content());
        return pane ? pane->RichEdit()->toPlainText().toStdString() : "no pane";
    }

    // The downloaded file of 12 genes and 6 arrays, imported through the wizard.
    void ImportDownload() {
        testing_support::ArchiveFile download;
        download.byteOrderMark = download.crlf = true;
        ASSERT_NO_FATAL_FAILURE(Import(download.Write(folder_ / "GDS9999.soft")));
        ASSERT_EQ(S().RowCount(), 12);
        ASSERT_EQ(S().ColumnCount(), 6);
    }
    // The program ends and starts again; the session is saved, so Exit asks nothing.
    void Restart() {
        ASSERT_FALSE(session::IsSessionModified(S()));
        app_->ExitInstance();
        app_ = std::make_unique<frame::CTarvexOrboApp>();
        ASSERT_TRUE(app_->InitInstance("", false));
        frame_ = app_->Frame();
        frame_->show();
    }
    // The genes, how many of them the complete set holds, and how many values each field of both axes holds.
    std::string Shape() {
        std::string shape = std::to_string(S().RowCount()) + " genes, " +
                            std::to_string(S().CompleteSet()->GetSubset().Rows().Size()) +
                            " in the complete set;";
        for (const bool rows : {true, false}) {
            const session::KTableInfo& table = *S().GetTableInfo(rows);
            shape += rows ? " gene fields" : " array fields";
            for (int i = 0; i < table.GetFieldCount(); ++i)
                shape += " " + std::to_string(table.GetField(i).values.size());
        }
        return shape;
    }

    // The current layer's pairs, bit for bit.
    std::vector<KElement> Layer() {
        script::VariableRecord* v = S().CurrentLayerVariable();
        if (!v || !v->Value()) return {};
        return static_cast<session::KLayerAccess*>(v->Value())->GetData().Pairs();
    }
};

bool Same(const std::vector<KElement>& a, const std::vector<KElement>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(KElement)) == 0;
}

TEST_F(DynamicCalculationUndoTest, UndoAndRedoOfNormalisationsIntoTheLayerGiveBackEachStepsValues) {
    testing_support::ArchiveFile download;
    download.byteOrderMark = download.crlf = true;
    const fs::path file = download.Write(folder_ / "GDS9999.soft");
    ASSERT_NO_FATAL_FAILURE(Import(file));
    ASSERT_EQ(S().RowCount(), 12);
    ASSERT_EQ(S().ColumnCount(), 6);
    const std::vector<KElement> imported = Layer();
    ASSERT_EQ(imported.size(), 72u);
    {
        // Analysis > Cluster Analysis... of the genes, with the missing values substituted.
        Walk walk;
        walk.On(std::to_string(DendroCalcDlg::kTemplateId), [](QWidget* w) { ClickOn(w, 1); })
            .On("MessageBox", [](QWidget* w) { testing_support::ClickBoxButton(w, message_box::IdYes); });
        ASSERT_NO_FATAL_FAILURE(Choose({"&Analysis", "Cluster Analysis..."}, walk));
    }
    ASSERT_TRUE(S().IsInitialisationPhase());

    // Edit > Set Calculation Mode: the dialog "Dynamic Calculation" answered with OK.
    ASSERT_NO_FATAL_FAILURE(ChooseAndConfirm({"&Edit", "Set Calculation Mode"}, "755"));
    ASSERT_FALSE(S().IsInitialisationPhase());
    ASSERT_NE(S().GetRecalcMode(), 2);

    std::vector<std::vector<KElement>> states = {imported};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("normalisation " + std::to_string(i + 1));
        // Into the current layer, as the dialog proposes.
        Walk walk;
        walk.Then(
            "Normalize Genes", [](QWidget* w) { return w->windowTitle() == "Normalize Genes"; },
            [](QWidget* w) { ClickOn(w, 1); });
        ASSERT_NO_FATAL_FAILURE(Choose({"&Layer", "Normalize Genes..."}, walk));
        states.push_back(Layer());
        ASSERT_FALSE(Same(states.back(), states[states.size() - 2])) << "the layer did not change";
    }
    for (int i = 3; i > 0; --i) {
        SCOPED_TRACE("undo " + std::to_string(4 - i));
        ASSERT_NO_FATAL_FAILURE(Choose({"&Edit", "Undo"}));
        EXPECT_TRUE(Same(Layer(), states[i - 1]));
    }
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE("redo " + std::to_string(i));
        ASSERT_NO_FATAL_FAILURE(Choose({"&Edit", "Redo"}));
        EXPECT_TRUE(Same(Layer(), states[i]));
    }

    // Undone to the import and saved beside the download, the session opens with the imported values.
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(Choose({"&Edit", "Undo"}));
    ASSERT_TRUE(Same(Layer(), imported));
    const fs::path saved = folder_ / "normalised and undone.tvs";
    ASSERT_NO_FATAL_FAILURE(ChooseFile({"File", "Save Session As..."}, saved));
    ASSERT_TRUE(fs::is_regular_file(saved));
    ASSERT_NO_FATAL_FAILURE(ChooseFile({"File", "Load Session..."}, saved));
    EXPECT_FALSE(S().IsInitialisationPhase());
    EXPECT_TRUE(Same(Layer(), imported));
}

// Genes added by a typed command in dynamic calculation, then a normalisation that makes the session run its
// commands from the start again: the genes are added once, in the layer and the complete set, through the
// undo and redo of each step and in the session saved and opened again.
TEST_F(DynamicCalculationUndoTest, GenesAddedByACommandAreAddedOnceByEveryRecalculation) {
    testing_support::ArchiveFile download;
    download.byteOrderMark = download.crlf = true;
    const fs::path file = download.Write(folder_ / "GDS9999.soft");
    ASSERT_NO_FATAL_FAILURE(Import(file));
    ASSERT_EQ(S().RowCount(), 12);
    const std::vector<KElement> imported = Layer();
    ASSERT_NO_FATAL_FAILURE(ChooseAndConfirm({"&Edit", "Set Calculation Mode"}, "755"));
    ASSERT_FALSE(S().IsInitialisationPhase());
    const auto shape = [&] {
        return std::to_string(S().RowCount()) + " genes, " + std::to_string(Layer().size()) + " pairs, " +
               std::to_string(S().CompleteSet()->GetSubset().Rows().Size()) + " in the complete set";
    };
    // Typed into Add Command: Edit > Add Gene... is for the static phase.
    ASSERT_NO_FATAL_FAILURE(AddCommand("RowAdd(2)"));
    const std::string added = shape();
    EXPECT_EQ(added, "14 genes, 84 pairs, 14 in the complete set");
    const std::vector<KElement> grown = Layer();
    {
        Walk walk;
        walk.Then(
            "Normalize Genes", [](QWidget* w) { return w->windowTitle() == "Normalize Genes"; },
            [](QWidget* w) { ClickOn(w, 1); });
        ASSERT_NO_FATAL_FAILURE(Choose({"&Layer", "Normalize Genes..."}, walk));
    }
    EXPECT_EQ(shape(), added);
    ASSERT_FALSE(Same(Layer(), grown));
    ASSERT_NO_FATAL_FAILURE(Choose({"&Edit", "Undo"}));
    EXPECT_EQ(shape(), added);
    EXPECT_TRUE(Same(Layer(), grown));
    ASSERT_NO_FATAL_FAILURE(Choose({"&Edit", "Undo"}));
    EXPECT_EQ(shape(), "12 genes, 72 pairs, 12 in the complete set");
    EXPECT_TRUE(Same(Layer(), imported));
    ASSERT_NO_FATAL_FAILURE(Choose({"&Edit", "Redo"}));
    EXPECT_EQ(shape(), added);
    EXPECT_TRUE(Same(Layer(), grown));

    const fs::path saved = folder_ / "genes added.tvs";
    ASSERT_NO_FATAL_FAILURE(ChooseFile({"File", "Save Session As..."}, saved));
    ASSERT_NO_FATAL_FAILURE(ChooseFile({"File", "Load Session..."}, saved));
    EXPECT_FALSE(S().IsInitialisationPhase());
    EXPECT_EQ(shape(), added);
    EXPECT_TRUE(Same(Layer(), grown));
}

// Genes added by a command, then a gene's field filled and the filling undone and redone: every state has
// one value per gene in every field, as a fresh run of the commands in force, and each state saved opens.
TEST_F(DynamicCalculationUndoTest, AnUndoneFieldAfterAddedGenesKeepsAValuePerGeneAndTheSessionOpens) {
    ASSERT_NO_FATAL_FAILURE(ImportDownload());
    ASSERT_NO_FATAL_FAILURE(ChooseAndConfirm({"&Edit", "Set Calculation Mode"}, "755"));
    ASSERT_NO_FATAL_FAILURE(AddCommand("RowAdd(1)"));
    const std::string added = Shape();
    EXPECT_EQ(added.substr(0, added.find(';')), "13 genes, 13 in the complete set");
    EXPECT_EQ(added.find(" 12"), std::string::npos) << added;
    ASSERT_NO_FATAL_FAILURE(AddCommand("RowSetField(2, 1, \"x\")"));
    EXPECT_EQ(S().GetTableInfo(true)->GetField(0).values[1], "x");
    const auto savedAndOpened = [&](const std::string& name) {
        const std::string before = Shape();
        const fs::path saved = folder_ / name;
        ASSERT_NO_FATAL_FAILURE(ChooseFile({"File", "Save Session As..."}, saved));
        ASSERT_NO_FATAL_FAILURE(ChooseFile({"File", "Load Session..."}, saved));
        EXPECT_EQ(Shape(), before);
    };
    ASSERT_NO_FATAL_FAILURE(Choose({"&Edit", "Undo"}));
    EXPECT_EQ(Shape(), added);
    EXPECT_NE(S().GetTableInfo(true)->GetField(0).values[1], "x");
    ASSERT_NO_FATAL_FAILURE(savedAndOpened("undone.tvs"));
    // In the opened session (which starts without steps to undo) the field filled, undone and redone.
    ASSERT_NO_FATAL_FAILURE(AddCommand("RowSetField(2, 1, \"x\")"));
    ASSERT_NO_FATAL_FAILURE(Choose({"&Edit", "Undo"}));
    EXPECT_EQ(Shape(), added);
    ASSERT_NO_FATAL_FAILURE(Choose({"&Edit", "Redo"}));
    EXPECT_EQ(Shape(), added);
    EXPECT_EQ(S().GetTableInfo(true)->GetField(0).values[1], "x");
    ASSERT_NO_FATAL_FAILURE(savedAndOpened("redone.tvs"));
    EXPECT_EQ(S().GetTableInfo(true)->GetField(0).values[1], "x");
}

// A gene removed by a command, the session saved and loaded, then a gene added: the removed gene stays out
// of the complete set, as without the save and load.
TEST_F(DynamicCalculationUndoTest, AGeneRemovedStaysRemovedAfterASaveAndALoad) {
    ASSERT_NO_FATAL_FAILURE(ImportDownload());
    ASSERT_NO_FATAL_FAILURE(ChooseAndConfirm({"&Edit", "Set Calculation Mode"}, "755"));
    ASSERT_NO_FATAL_FAILURE(AddCommand("RemoveRow(1)"));
    const std::string removed = Shape();
    EXPECT_EQ(removed.substr(0, removed.find(';')), "12 genes, 11 in the complete set");
    const fs::path saved = folder_ / "removed.tvs";
    ASSERT_NO_FATAL_FAILURE(ChooseFile({"File", "Save Session As..."}, saved));
    ASSERT_NO_FATAL_FAILURE(ChooseFile({"File", "Load Session..."}, saved));
    EXPECT_EQ(Shape(), removed);
    ASSERT_NO_FATAL_FAILURE(AddCommand("RowAdd(1)"));
    const std::string added = Shape();
    EXPECT_EQ(added.substr(0, added.find(';')), "13 genes, 12 in the complete set");
    const std::vector<std::uint32_t>& entries = S().CompleteSet()->GetSubset().Rows().Entries();
    EXPECT_EQ(std::find(entries.begin(), entries.end(), 0u), entries.end()) << "the removed gene";
}

// Commands that declare their own variables, made before and after Edit > Set Calculation Mode, saved, the
// program ended and started again, the session opened: no warning, every command listed for the layer they
// fill in Edit Layer and in the Information Window, and a save of what opened writes the same bytes.
TEST_F(DynamicCalculationUndoTest, ASessionOfCommandsWithDeclarationsOpensWholeAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(ImportDownload());
    ASSERT_NO_FATAL_FAILURE(AddCommand("integer k; k = 7; k"));
    ASSERT_NO_FATAL_FAILURE(AddCommand("CreateLayer(\"dbl\")"));
    ASSERT_NO_FATAL_FAILURE(AddCommand("float f = 2.0; layer *d = LayerByName(\"dbl\"); "
                                       "layer *e = LayerByName(\"expressMatrix\"); d = e * f"));
    ASSERT_NO_FATAL_FAILURE(ChooseAndConfirm({"&Edit", "Set Calculation Mode"}, "755"));
    ASSERT_NO_FATAL_FAILURE(AddCommand("float g = 3.0; layer *d = LayerByName(\"dbl\"); "
                                       "layer *e = LayerByName(\"expressMatrix\"); d = e * g"));
    const std::vector<std::string> listed = EditLayerLists("dbl");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].rfind("INITIALIZATION FAZE : ", 0), 0u) << listed[0];
    const std::string script = ScriptTabOf("dbl");
    EXPECT_NE(script.find("'d' = ('e' * 'g');"), std::string::npos) << script;
    const std::vector<KElement> values = Layer();
    const fs::path saved = folder_ / "declarations.tvs";
    ASSERT_NO_FATAL_FAILURE(ChooseFile({"File", "Save Session As..."}, saved));
    const std::string first = testing_support::FileBytes(saved);
    for (const char* name : {"k", "d", "dbl"})
        EXPECT_NE(first.find(std::string("<InitVar Name=\"") + name + "\""), std::string::npos) << name;

    ASSERT_NO_FATAL_FAILURE(Restart());
    // The frame of no session offers File > Load...; a box about the file's contents fails the walk.
    ASSERT_NO_FATAL_FAILURE(ChooseFile({"&File", "&Load..."}, saved));
    EXPECT_FALSE(S().IsInitialisationPhase());
    EXPECT_EQ(EditLayerLists("dbl"), listed);
    EXPECT_EQ(ScriptTabOf("dbl"), script);
    EXPECT_TRUE(Same(Layer(), values));
    const fs::path again = folder_ / "declarations again.tvs";
    ASSERT_NO_FATAL_FAILURE(ChooseFile({"File", "Save Session As..."}, again));
    EXPECT_EQ(testing_support::FirstDifference(first, testing_support::FileBytes(again)), "");
}

// Commands that find their layer by a name they build, and the import that made the session, saved, the
// program ended and started again, the session opened: Edit Layer lists for each layer the commands it
// listed before the save, without the commands having run again.
TEST_F(DynamicCalculationUndoTest, EditLayerListsAfterARestartWhatItListedBeforeTheSave) {
    ASSERT_NO_FATAL_FAILURE(ImportDownload());
    ASSERT_NO_FATAL_FAILURE(AddCommand("CreateLayer(\"dbl\")"));
    ASSERT_NO_FATAL_FAILURE(AddCommand("string n = \"db\" + \"l\"; layer *d = LayerByName(n); "
                                       "layer *e = LayerByName(\"expressMatrix\"); d = e * 2.0"));
    ASSERT_NO_FATAL_FAILURE(ChooseAndConfirm({"&Edit", "Set Calculation Mode"}, "755"));
    ASSERT_NO_FATAL_FAILURE(AddCommand("string m = \"d\" + \"bl\"; layer *d = LayerByName(m); d = d * 3.0"));
    const std::vector<std::string> dbl = EditLayerLists("dbl");
    ASSERT_EQ(dbl.size(), 2u);
    const std::vector<std::string> imported = EditLayerLists("expressMatrix");
    const std::string script = ScriptTabOf("dbl");
    const fs::path saved = folder_ / "built names.tvs";
    ASSERT_NO_FATAL_FAILURE(ChooseFile({"File", "Save Session As..."}, saved));

    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_NO_FATAL_FAILURE(ChooseFile({"&File", "&Load..."}, saved));
    EXPECT_EQ(EditLayerLists("dbl"), dbl);
    EXPECT_EQ(EditLayerLists("expressMatrix"), imported);
    EXPECT_EQ(ScriptTabOf("dbl"), script);
}

} // namespace dynamic_calculation_undo_test
