// Dynamic calculation at the desktop: a downloaded file imported through the wizard and clustered, Edit > Set
// Calculation Mode, the genes normalised into their layer three times through Layer > Normalize Genes...,
// then Edit > Undo and Edit > Redo three times each: the layer holds the values it had at each step, and a
// session saved after the undo opens with the imported values.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "analysis/clustering/ui/dendro_calc_dlg.h"
#include "app/tests/person_road.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/main_frame.h"
#include "foundation/message_box.h"
#include "import/tests/archive_file.h"
#include "import/ui/dynamic_wizard.h"
#include "import/ui/import_wizard_pages.h"
#include "import/ui/import_wizard_sheet.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/variable_record.h"
#include "script/ide/easy_edit.h"
#include "session/layer.h"
#include "session/session.h"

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
    {
        // Script > Add Command..., the command typed into the Expression Builder: Edit > Add Gene... is
        // for the static phase.
        Walk walk;
        walk.On(std::to_string(KEasyEdit::kTemplateId), [this](QWidget* w) {
            QTest::keyClicks(FindControl<QPlainTextEdit>(w, KEasyEdit::kExpressionId), "RowAdd(2)");
            ++acting_;
            ClickOn(w, 1);
            --acting_;
        });
        ASSERT_NO_FATAL_FAILURE(Choose({"Script", "Add Command..."}, walk));
    }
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

} // namespace dynamic_calculation_undo_test
