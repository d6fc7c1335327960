// The import road through the frame: File > Import Wizard leads to a session that equals, cell for cell,
// the one the headless runner makes of the same data; a failing import brings the old session back and
// reopens the wizard on its page; an interrupted import does the same without the wizard; Reimport tells why
// it cannot run; an import asks to save the changed session it would replace while the wizard is open.
#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "app/tests/groups_dialog_road.h"
#include "app/tests/person_road.h"
#include "app/tests/rebuilt_session.h"
#include "app/tests/workbench_fixture.h"
#include "script/builtins/script_running_functions.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/calculation_elements.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/commands/import_commands.h"
#include "app/workbench/files/session_file_commands.h"
#include "import/experiment_design.h"
#include "import/formats.h"
#include "import/mappings.h"
#include "import/xml_text.h"
#include "import/tests/archive_file.h"
#include "import/ui/dynamic_wizard.h"
#include "import/ui/experiment_design_sequence.h"
#include "import/ui/database_experiment_design.h"
#include "import/ui/experiment_design_table.h"
#include "import/ui/import_wizard_pages.h"
#include "import/ui/import_wizard_sheet.h"
#include "import/ui/column_definition_page.h"
#include "import/ui/mapping_wizard.h"
#include "import/ui/merged_format_page.h"
#include "import/ui/new_format_sequence.h"
#include "platform/folders.h"
#include "platform/messages.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/builtins/script_trust.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "dialogs/layer/annotation_dlgs.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/table_info.h"
#include "views/matrix/info_pane.h"

namespace import_commands_test {

using frame::ID_IMPORT_WIZARD;
using frame::ID_REIMPORT;

using testing_support::SessionCells;
using testing_support::Rebuilt;

// Acts once the wizard window shows (other modal windows, such as the calculation's, are passed over).
class WhenWizardShown {
public:
    explicit WhenWizardShown(std::function<void(ImportWizardSheet*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == "792") {
                    timer_.stop();
                    seen_ = true;
                    act_(static_cast<ImportWizardSheet*>(w));
                    return;
                }
        });
        timer_.start(10);
    }
    bool Seen() const { return seen_; }

private:
    std::function<void(ImportWizardSheet*)> act_;
    QTimer timer_;
    bool seen_ = false;
};

class ImportCommandsTest : public testing_support::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        if (HasFatalFailure()) return;
        // The leukaemia slice of the demo: 12 probe sets of 6 patients.
        std::ifstream in(std::filesystem::path(TARVEX_REPOSITORY) / "demo" / "leukemia-100x24.txt");
        std::ofstream out(Data());
        std::string line;
        for (int n = 0; n < 13 && std::getline(in, line); ++n) {
            std::istringstream fields(line);
            std::string field;
            for (int c = 0; c < 7 && std::getline(fields, field, '\t'); ++c)
                out << (c ? "\t" : "") << field;
            out << "\n";
        }
        // The structure of the file, kept as a custom format of the person's.
        import::Format format;
        format.Name = "Patients";
        format.FileType = import::FileKind::Merged;
        format.Extension = "txt";
        format.SkipLine = 1;
        format.MergedFieldCounter = 1;
        format.ReadGeneTitle = true;
        format.ReadGeneKey = 0;
        format.ReadArrayKey = 0;
        KeepFormat(format);
    }
    std::filesystem::path Data() const { return folder_ / "patients.txt"; }
    session::Session& S() { return frame_->GetSession(); }

    // Runs the wizard from the menu on the merged file with the stored structure; `also` acts on the
    // parameters page before Finish.
    void ImportThroughTheWizard(const std::filesystem::path& file) {
        testing_support::OnNextModal wizard([file](QWidget* w) {
            auto* sheet = static_cast<ImportWizardSheet*>(w);
            sheet->TypePage()->Choose(import::kMergedFile);
            sheet->Next();
            ASSERT_EQ(sheet->CurrentPage(), sheet->MergedPage());
            platform::qt::FindControl<QLineEdit>(sheet->MergedPage(), ImportWizMerged::kFileId)
                ->setText(QString::fromStdString(file.string()));
            QListWidget* list = sheet->MergedPage()->List();
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->text() == "Patients") list->setCurrentRow(i);
            sheet->Next();
            ASSERT_EQ(sheet->CurrentPage(), sheet->FilePage());
            sheet->Finish();
        });
        frame_->RunCommand(ID_IMPORT_WIZARD);
        EXPECT_TRUE(wizard.Seen());
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    }

    // A design written by hand for the same data.
    std::filesystem::path WriteDesign() {
        const std::filesystem::path design = folder_ / "patients.xps";
        std::ofstream(design) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                 "<ExperimentDesign ReplicatesOnChip=\"1\" IsTime=\"0\"><Name>Patients</Name>"
                                 "<DescriptionText/><Format>Patients</Format><Mapping/><Organism/><Filename>"
                              << Data().string()
                              << "</Filename><GeneAnnotFile/><SkipGeneID/><GeneKey/><SpotKey/><DataDir/><Query/>"
                                 "<QueryCode/><OrginalExperiment/><Descriptions/></ExperimentDesign>\n";
        return design;
    }
    // The headless runner on the script, with the arguments after it; its standard output.
    std::string RunTheRunner(const std::filesystem::path& script, QStringList more = {}) {
        QProcess runner;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TARVEX_STARTUP_DIR", QString::fromStdString(platform::StartupFolder().string()));
        env.insert("TARVEX_PROGRAM_DIR", QString::fromStdString((folder_ / "program").string()));
        runner.setProcessEnvironment(env);
        runner.start(TARVEX_SCRIPT_RUNNER, QStringList{QString::fromStdString(script.string())} + more);
        EXPECT_TRUE(runner.waitForFinished(60000));
        EXPECT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().toStdString();
        return runner.readAllStandardOutput().toStdString();
    }

    // The same data imported by the headless runner from a design written by hand, loaded back.
    std::string ByTheRunner() {
        const std::filesystem::path design = WriteDesign();
        const std::filesystem::path script = folder_ / "same.tqs";
        const std::filesystem::path saved = folder_ / "same.tvs";
        std::ofstream(script) << "Reimport(\"" << design.string() << "\");\n";
        RunTheRunner(script, {"--save", QString::fromStdString(saved.string()), "--trust"});
        // The runner keeps its script as a runscript command, which the desktop's sessions know.
        session::Session reference;
        script::RegisterRunScriptFunction(reference.UserScope(), &reference);
        EXPECT_TRUE(session::LoadSessionDocument(reference, saved).ok);
        return SessionCells(reference);
    }
};

TEST_F(ImportCommandsTest, TheWizardsImportEqualsTheRunnersCellForCell) {
    ImportThroughTheWizard(Data());
    const std::string desktop = SessionCells(S());
    EXPECT_EQ(desktop.substr(0, 7), "12 x 6\n") << desktop;
    EXPECT_EQ(frame_->Imports().LastCall(), "ImportString");
    EXPECT_TRUE(frame_->HasSessionMenu());
    ASSERT_TRUE(S().FindProgramById(1)) << "the import is the session's first program, for reimports";
    EXPECT_EQ(desktop, ByTheRunner());
}

TEST_F(ImportCommandsTest, OneScriptFindsTheTablesByOneNameAfterTheWizardsImportAndInTheRunner) {
    // The tables by the names of a new session, and by the plural that sessions imported before held.
    const std::filesystem::path tables = folder_ / "tables.tqs";
    std::ofstream(tables) << "string s = TableGetField('Gene_fields', 2, 1) + \" \" + TableGetField('Array_fields', 2, 1);\n"
                             "s = s + \" \" + TableGetField('Genes_fields', 2, 1);\ns\n";
    ImportThroughTheWizard(Data());
    for (bool rows : {true, false})
        EXPECT_EQ(S().GetTableInfo(rows)->GetVariable()->name, rows ? "Gene_fields" : "Array_fields");
    frame::SessionFileCommands::SetDialogAnswer(
        [&](const platform::qt::FileDialogRequest&) -> std::optional<std::string> { return tables.string(); });
    {
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_RUN_SCRIPT));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        for (const auto& b : boxes.Asked()) ADD_FAILURE() << b.text;
    }
    frame::SessionFileCommands::SetDialogAnswer({});
    const std::string desktop = frame_->PaneText(0).toStdString();
    ASSERT_EQ(desktop.rfind("tables.tqs: ", 0), 0u) << desktop;
    // A gene's key, an array's key and the gene's key again.
    const std::string keys = desktop.substr(12);
    const std::size_t first = keys.find(' '), second = keys.rfind(' ');
    ASSERT_TRUE(first != std::string::npos && first > 0 && second > first + 1) << desktop;
    EXPECT_EQ(keys.substr(0, first), keys.substr(second + 1)) << desktop;
    const std::filesystem::path script = folder_ / "import then tables.tqs";
    std::ofstream(script) << "Reimport(\"" << WriteDesign().string() << "\");\nrunscript(\"" << tables.string()
                          << "\", \"\")\n";
    EXPECT_EQ("tables.tqs: " + RunTheRunner(script, {"--trust"}), desktop + "\n");
}

// The text without the blanks and the ";" at its end.
std::string WithoutClosingSemicolon(std::string text) {
    while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';'))
        text.pop_back();
    return text;
}

// Right after the import the information pane names the import command as the writer of the layer, its
// experiment design as the XML it is, as it does once the session has been saved and opened again.
TEST_F(ImportCommandsTest, TheInformationPaneShowsTheImportCommandRightAfterTheImport) {
    ImportThroughTheWizard(Data());
    QTest::qWait(100);
    frame::ContentControlBar* bar = frame::DataMatrixInfoBar();
    ASSERT_NE(bar, nullptr);
    auto* pane = dynamic_cast<views::KInfoPane*>(bar->Content());
    ASSERT_NE(pane, nullptr);
    ASSERT_FALSE(pane->Variable().empty()) << "the pane shows the layer of the window";
    const std::string variable = pane->Variable();
    const std::string shown = pane->RichEdit()->toPlainText().toStdString();
    EXPECT_NE(
        shown.find("ImportString(\"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<ExperimentDesign "),
        std::string::npos)
        << variable << ": " << shown;
    EXPECT_NE(shown.find("<Name>\npatients.txt</Name>\n"), std::string::npos) << shown;
    for (const char* escape : {"~\"", "~l"})
        EXPECT_EQ(shown.find(escape), std::string::npos) << escape << " in " << shown;

    const std::filesystem::path saved = folder_ / "imported.tvs";
    std::string error;
    ASSERT_TRUE(session::SaveSessionDocument(S(), saved, &error)) << error;
    ASSERT_TRUE(frame_->FileCommands().LoadSessionFile(saved));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    QTest::qWait(100);
    pane->SetVariable(variable);
    const std::string reloaded = pane->RichEdit()->toPlainText().toStdString();
    // The same but for the ";" that the command typed in ends with, and the document's copy without.
    EXPECT_EQ(WithoutClosingSemicolon(reloaded), WithoutClosingSemicolon(shown)) << "as after a reload";
}

TEST_F(ImportCommandsTest, AFailedImportBringsTheSessionBackAndTheWizardOpensOnItsPage) {
    ImportThroughTheWizard(Data());
    const std::string before = SessionCells(S());
    const std::string title = frame_->FileCommands().Title();
    // A file with titles and no data: the import refuses it once the wizard has closed.
    const std::filesystem::path empty = folder_ / "titles-only.txt";
    std::ofstream(empty) << "ProbeID\tP1\tP2\n";
    testing_support::ScopedBoxAnswers answers({message_box::IdNo});
    bool reopened = false;
    std::unique_ptr<WhenWizardShown> again;
    testing_support::OnNextModal wizard([empty, &reopened, &again](QWidget* w) {
        auto* sheet = static_cast<ImportWizardSheet*>(w);
        sheet->TypePage()->Choose(import::kMergedFile);
        sheet->Next();
        platform::qt::FindControl<QLineEdit>(sheet->MergedPage(), ImportWizMerged::kFileId)
            ->setText(QString::fromStdString(empty.string()));
        QListWidget* list = sheet->MergedPage()->List();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == "Patients") list->setCurrentRow(i);
        sheet->Next();
        // The second showing comes after the failure: the same page, the same file.
        again = std::make_unique<WhenWizardShown>([empty, &reopened](ImportWizardSheet* same) {
            reopened = same->CurrentPage() == same->FilePage() &&
                       platform::qt::FindControl<QLineEdit>(same->FilePage(), ImportWizFile::kFileId)->text() ==
                           QString::fromStdString(empty.string());
            same->reject();
        });
        sheet->Finish();
    });
    frame_->RunCommand(ID_IMPORT_WIZARD);
    ASSERT_TRUE(wizard.Seen());
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    QTest::qWait(200);
    EXPECT_TRUE(reopened);
    bool told = false;
    for (const auto& box : answers.Asked())
        told = told || box.text.find("Import fails!") != std::string::npos;
    EXPECT_TRUE(told) << "the person is told why";
    EXPECT_EQ(SessionCells(S()), before) << "nothing of the session is lost";
    EXPECT_EQ(frame_->FileCommands().Title(), title);
}

TEST_F(ImportCommandsTest, AnInterruptedImportBringsTheSessionBackWithoutTheWizard) {
    ImportThroughTheWizard(Data());
    const std::string before = SessionCells(S());
    const std::string title = frame_->FileCommands().Title();
    // The import reads its file through a link; once the wizard has checked the file the link turns to a
    // pipe, so that the run waits on its first read until the person has pressed Interrupt.
    // Fewer probe sets than the session has, so that an import that went through would show.
    const std::filesystem::path fewer = folder_ / "fewer.txt";
    {
        std::ifstream all(Data());
        std::ofstream part(fewer);
        std::string line;
        for (int n = 0; n < 5 && std::getline(all, line); ++n) part << line << "\n";
    }
    const std::filesystem::path link = folder_ / "held.txt";
    const std::filesystem::path pipe = folder_ / "held.fifo";
    std::filesystem::create_symlink(fewer, link);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto pointLinkAt = [&](const std::filesystem::path& target) {
        const std::filesystem::path next = folder_ / "held.next";
        std::filesystem::remove(next);
        std::filesystem::create_symlink(target, next);
        std::filesystem::rename(next, link);
    };
    testing_support::ScopedBoxAnswers answers({message_box::IdNo});
    testing_support::OnNextModal wizard([&](QWidget* w) {
        auto* sheet = static_cast<ImportWizardSheet*>(w);
        sheet->TypePage()->Choose(import::kMergedFile);
        sheet->Next();
        platform::qt::FindControl<QLineEdit>(sheet->MergedPage(), ImportWizMerged::kFileId)
            ->setText(QString::fromStdString(link.string()));
        QListWidget* list = sheet->MergedPage()->List();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == "Patients") list->setCurrentRow(i);
        sheet->Next();
        sheet->Finish();
        pointLinkAt(pipe);
    });
    frame_->RunCommand(ID_IMPORT_WIZARD);
    ASSERT_TRUE(wizard.Seen());
    frame::KCalcDlg* dialog = frame_->Calculations().Dialog();
    ASSERT_NE(dialog, nullptr) << "the import runs behind the Calculation dialog";
    ASSERT_TRUE(dialog->InterruptButton()->isEnabled());
    QTest::mouseClick(dialog->InterruptButton(), Qt::LeftButton);
    // Let the held read go: the pipe gets the data once, later opens find the file itself.
    pointLinkAt(fewer);
    std::ifstream in(fewer);
    const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool fed = false;
    for (int tries = 0; tries < 2000 && !fed && frame_->Calculations().IsBusy(); ++tries) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) {
            QTest::qWait(5);
            continue;
        }
        fed = ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
        ::close(fd);
    }
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    QTest::qWait(100);
    EXPECT_EQ(SessionCells(S()), before) << "the old session is back";
    EXPECT_EQ(frame_->FileCommands().Title(), title);
    EXPECT_EQ(frame_->statusBar()->currentMessage(), "Import interrupted: the session is as it was before.");
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->objectName() == "792") << "an interrupt does not reopen the wizard";
    for (const auto& box : answers.Asked())
        EXPECT_EQ(box.text.find("Import fails!"), std::string::npos) << "an interrupt is no failure";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(platform::TempFolder(), ec))
        EXPECT_NE(entry.path().filename().string().rfind("tarvex-before-import-" + std::to_string(::getpid()), 0), 0u)
            << "the copy kept aside is gone";
}

TEST_F(ImportCommandsTest, ReimportTellsWhyItCannotRun) {
    testing_support::ScopedBoxAnswers answers;
    frame_->RunCommand(ID_REIMPORT);
    ASSERT_EQ(answers.Count(), 1u);
    EXPECT_EQ(answers.Asked()[0].text, "No experimental design present: Reimport cannot work.");
    ImportThroughTheWizard(Data());
    // An imported session only recalculates statically; a session read back from a file may say otherwise.
    script::CalculatorSettings automatic = S().Settings();
    automatic.recalcMode = 1;
    automatic.initRecalcMode = 1;
    S().RestoreSettings(automatic);
    ASSERT_EQ(S().GetRecalcMode(), 1);
    frame_->RunCommand(ID_REIMPORT);
    ASSERT_EQ(answers.Count(), 2u);
    EXPECT_EQ(answers.Asked()[1].text, "Reimport only works in static mode.");
    automatic.recalcMode = automatic.initRecalcMode = 2;
    S().RestoreSettings(automatic);
    S().RemoveProgram(*S().FindProgramById(1));
    testing_support::OnNextModal design([](QWidget* w) {
        EXPECT_EQ(w->objectName(), "896");
        static_cast<QDialog*>(w)->accept();
    });
    frame_->RunCommand(ID_REIMPORT);
    EXPECT_TRUE(design.Seen());
    ASSERT_EQ(answers.Count(), 3u);
    EXPECT_EQ(answers.Asked()[2].text, "No reimport is possible: no session was present!");
}

// A session built through the wizard's import, a grouping of the groups dialog, a layer of Layer >
// Normalize Genes... and an array tree, exported as a script: the runner and the desktop's Run Script
// build the same session from it and the same data.
TEST_F(ImportCommandsTest, TheExportedScriptRebuildsTheWizardsSessionInTheRunnerAndAtTheDesktop) {
    ImportThroughTheWizard(Data());
    // Patients 1 and 3 selected, as a person selects them in a view, then grouped in the groups dialog.
    S().GetSelection(false)->Toggle(0);
    S().GetSelection(false)->Toggle(2);
    ASSERT_TRUE(testing_support::MakeGroupingOfTheSelection(*frame_, false, "Response", "Relapse"));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    {
        // Layer > Normalize Genes... into a new layer.
        testing_support::OnNextModal normalize([](QWidget* d) {
            QTest::mouseClick(platform::qt::FindControl<QRadioButton>(d, layer_dlg::kIdNewLayer), Qt::LeftButton,
                              {}, QPoint(6, 6));
            platform::qt::FindControl<QLineEdit>(d, layer_dlg::kIdName)->setText("zgenes");
            QTest::mouseClick(platform::qt::FindControl<QPushButton>(d, layer_dlg::kIdOk), Qt::LeftButton);
        });
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"&Layer", "Normalize Genes..."}));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        EXPECT_TRUE(normalize.Seen());
    }
    ASSERT_NE(S().FindVariable("zgenes"), nullptr);
    {
        // Analysis > Cluster Analysis... of the arrays.
        testing_support::OnNextModal cluster([](QWidget* d) {
            auto* columns = platform::qt::FindControl<QRadioButton>(d, 1032);
            QTest::mouseClick(columns, Qt::LeftButton, {}, QPoint(6, columns->height() / 2));
            QTest::mouseClick(platform::qt::FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"&Analysis", "Cluster Analysis..."}));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        EXPECT_TRUE(cluster.Seen());
    }
    const std::string built = Rebuilt(S());
    ASSERT_NE(built.find("layer zgenes"), std::string::npos) << built;
    ASSERT_NE(built.find("grouping Response of columns: Relapse = 0 2"), std::string::npos) << built;
    ASSERT_NE(built.find("column tree of"), std::string::npos) << built;

    // File > Export Session > As Script...
    const std::filesystem::path script = folder_ / "session.tqs";
    frame::SessionFileCommands::SetDialogAnswer(
        [&](const platform::qt::FileDialogRequest&) -> std::optional<std::string> { return script.string(); });
    {
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_EXPORT_SCRIPT));
        for (const auto& b : boxes.Asked()) ADD_FAILURE() << b.text;
    }
    std::ifstream in(script, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});

    // The runner builds it and saves it; read back, it is the same session.
    const std::filesystem::path saved = folder_ / "again.tvs";
    RunTheRunner(script, {"--save", QString::fromStdString(saved.string())});
    {
        session::Session again;
        script::RegisterRunScriptFunction(again.UserScope(), &again);
        ASSERT_TRUE(session::LoadSessionDocument(again, saved).ok);
        EXPECT_EQ(Rebuilt(again), built) << text;
    }

    // And so does Script > Run Script... in a new session at the desktop.
    {
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        frame_->FileCommands().NewSession();
    }
    {
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_RUN_SCRIPT));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        for (const auto& b : boxes.Asked()) ADD_FAILURE() << b.text;
    }
    frame::SessionFileCommands::SetDialogAnswer({});
    EXPECT_EQ(Rebuilt(S()), built) << text;
}

// ------------------------------------------------------------------------------------------ a person's roads

// A step on the wizard's page: the wizard in front with that page current.
std::function<bool(QWidget*)> OnPage(DynamicPage* (*page)(ImportWizardSheet&)) {
    return [page](QWidget* w) {
        auto* sheet = qobject_cast<ImportWizardSheet*>(w);
        return sheet && sheet->CurrentPage() == page(*sheet);
    };
}
DynamicPage* Welcome(ImportWizardSheet& s) {
    return s.Welcome();
}
DynamicPage* TypePage(ImportWizardSheet& s) {
    return s.TypePage();
}
DynamicPage* MergedPage(ImportWizardSheet& s) {
    return s.MergedPage();
}
DynamicPage* FilePage(ImportWizardSheet& s) {
    return s.FilePage();
}
DynamicPage* FormatPage(ImportWizardSheet& s) {
    return s.FormatPage();
}
DynamicPage* MappingPage(ImportWizardSheet& s) {
    return s.MappingPage();
}
DynamicPage* ExperimentPage(ImportWizardSheet& s) {
    return s.ExperimentPage();
}

template <class T = QWidget> T* Control(const QObject* owner, int id) {
    T* found = platform::qt::FindControl<T>(owner, id);
    EXPECT_NE(found, nullptr) << "no control " << id;
    return found;
}
void ClickOn(const QObject* owner, int id) {
    if (auto* button = Control<QAbstractButton>(owner, id)) QTest::mouseClick(button, Qt::LeftButton);
}
// Clicks a radio button on its circle, which takes the click wherever the button's text ends.
void ClickRadio(const QObject* owner, int id) {
    if (auto* radio = Control<QRadioButton>(owner, id))
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
}
// Replaces what a line edit or spin box holds by typing, as a person does.
void TypeInto(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}
void TypeInto(const QObject* owner, int id, const QString& text) {
    if (QWidget* field = Control(owner, id)) TypeInto(field, text);
}

// Clicks the entry of the list as a person does.
void ClickItem(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
}

// Chooses an entry of a combo box as a person does: its handlers of "activated" run.
void Choose(const QObject* owner, int id, int index) {
    if (auto* combo = Control<QComboBox>(owner, id)) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
}

// Waits until the walk is through and the calculations it started have ended.
bool WalkThrough(testing_support::Walk& walk, frame::CMainFrame& frame, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!walk.Done() && t.elapsed() < ms)
        QTest::qWait(10);
    return walk.Done() && testing_support::WaitForCalculations(frame);
}

// The text of a message box.
std::string BoxText(QWidget* box) {
    std::string text;
    for (QLabel* label : box->findChildren<QLabel*>())
        text += label->text().toStdString();
    return text;
}

class ImportRoadTest : public ImportCommandsTest {
protected:
    // The Start Wizard from the welcome page to the import of the file, with a structure made on the
    // spot: the first value clicked, the keys given, the structure named.
    // With `browse` the file is chosen in the file dialog, else typed in.
    void NewStructureWalk(testing_support::Walk& walk, const std::filesystem::path& file, const QString& name,
                          bool browse) {
        walk.Then("the welcome", OnPage(Welcome), [](QWidget* w) { ClickOn(w, DynamicWizard::kNextId); })
            .Then("the start type", OnPage(TypePage), [](QWidget* w) {
                ClickOn(w, ImportWizType::kFirstOptionId + int{import::kMergedFile});
                ClickOn(w, DynamicWizard::kNextId);
            });
        if (browse)
            walk.Then("the merged file", OnPage(MergedPage),
                      [](QWidget* w) { ClickOn(w, ImportWizMerged::kBrowseId); })
                .On("FileDialog", [this, file](QWidget* w) {
                    filters_ = static_cast<QFileDialog*>(w)->nameFilters();
                    testing_support::AcceptFileDialog(w, QString::fromStdString(file.string()));
                });
        else
            walk.Then("the merged file", OnPage(MergedPage), [file](QWidget* w) {
                TypeInto(w, ImportWizMerged::kFileId, QString::fromStdString(file.string()));
            });
        walk.Then("the structure to be made", OnPage(MergedPage), [file](QWidget* w) {
            EXPECT_EQ(Control<QLineEdit>(w, ImportWizMerged::kFileId)->text().toStdString(), file.string());
            ClickOn(w, ImportWizMerged::kCreateId);
            ClickOn(w, DynamicWizard::kNextId);
        });
        walk.On("878",
                [this](QWidget* w) {
                    auto* page = static_cast<ImportNewFormat2Merg*>(w);
                    QTableWidget* grid = page->Grid();
                    // The grid shows the table, from its title row.
                    EXPECT_EQ(grid->item(0, 0)->text(), "ID_REF");
                    EXPECT_EQ(grid->rowCount(), 13);
                    gridNote_ = Control<QLabel>(w, ImportNewFormat2Merg::kTableNoteId)->text();
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                      grid->visualItemRect(grid->item(1, 2)).center());
                    EXPECT_EQ(page->Layout().arrayRows, 1);
                    EXPECT_EQ(page->Layout().geneColumns, 2);
                    TypeInto(w, ImportNewFormat2Merg::kGeneKeyId, "1");
                    TypeInto(w, ImportNewFormat2Merg::kArrayKeyId, "1");
                    ClickOn(w, 1);
                })
            .On("934",
                [name](QWidget* w) {
                    TypeInto(w, SaveMergedDlg::kNameId, name);
                    ClickOn(w, 1);
                })
            .Then("the parameters page", OnPage(FilePage),
                  [](QWidget* w) { ClickOn(w, DynamicWizard::kFinishId); });
    }
    // What the session says to scripts, or the error it raises.
    std::string Ask(const std::string& text) {
        try {
            script::KProgram p = S().NewProgram();
            p.SetSource(text);
            p.Run(ProgressLink());
            std::ostringstream os;
            if (script::KObject* r = p.GetResultValue()) r->Print(os);
            return os.str();
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    }
    // The wizard's road of one merged file of the structure `format`, from the start type to the parameters
    // page, where Finish is pressed when `finish`.
    static void MergedFileSteps(testing_support::Walk& walk, const std::filesystem::path& file,
                                const QString& format, bool finish = true) {
        walk.Then("the start type", OnPage(TypePage),
                  [](QWidget* w) {
                      ClickOn(w, ImportWizType::kFirstOptionId + int{import::kMergedFile});
                      ClickOn(w, DynamicWizard::kNextId);
                  })
            .Then("the merged file", OnPage(MergedPage), [file, format](QWidget* w) {
                TypeInto(w, ImportWizMerged::kFileId, QString::fromStdString(file.string()));
                ClickItem(Control<QListWidget>(w, ImportWizMerged::kListId), format);
                ClickOn(w, DynamicWizard::kNextId);
            });
        if (finish)
            walk.Then("the parameters page", OnPage(FilePage),
                      [](QWidget* w) { ClickOn(w, DynamicWizard::kFinishId); });
    }
    // The wizard's road of one merged file that the import refuses: told is what the refusal said; the
    // wizard, opened again on its parameters page, is cancelled.
    void RefusedMergedImport(const std::filesystem::path& file, const QString& format, std::string& told) {
        testing_support::Walk refused;
        MergedFileSteps(refused, file, format);
        refused
            .On("MessageBox",
                [&told](QWidget* w) {
                    told = BoxText(w);
                    testing_support::ClickBoxButton(w, message_box::IdOk);
                })
            .Then("the wizard again", OnPage(FilePage),
                  [](QWidget* w) { ClickOn(w, DynamicWizard::kCancelId); });
        refused.Start();
        frame_->RunCommand(ID_IMPORT_WIZARD);
        ASSERT_TRUE(WalkThrough(refused, *frame_)) << "waiting for " << refused.Waiting();
    }
    void ExpectTheArchivesTable() {
        ASSERT_EQ(S().RowCount(), 12);
        ASSERT_EQ(S().ColumnCount(), 6);
        EXPECT_EQ(Ask("ColIndex(\"GSM10003\")"), "3") << "the array titles are the arrays' keys";
        EXPECT_EQ(Ask("RowIndex(\"1003_at\")"), "4") << "the probe ids are the genes' keys";
        const session::KTableInfo& rows = *S().GetTableInfoConst(true);
        EXPECT_EQ(rows.GetField(1).title, "IDENTIFIER");
        EXPECT_EQ(rows.GetField(1).values[1], "RFC2");
    }
    void InstallTheDeliveredDefinitions() {
        for (const char* file : {"FixedTarvexFormats.xml", "FixedTarvexMappings.xml", "TarvexOrganisms.xml"})
            std::filesystem::copy_file(std::filesystem::path(TARVEX_REPOSITORY) / "resources" / "definitions" /
                                           file,
                                       folder_ / "program" / file);
    }
    // The files of the samples as the archive serves them, of the archive's length.
    std::vector<std::filesystem::path> WriteSamples(int genes, int samples) {
        std::vector<std::filesystem::path> files;
        std::filesystem::create_directories(folder_ / "samples");
        for (int j = 0; j < samples; ++j) {
            testing_support::SampleFile sample;
            sample.genes = genes;
            sample.sample = j;
            files.push_back(
                sample.Write(folder_ / "samples" / (testing_support::SeriesMatrixFile::Sample(j) + ".txt")));
        }
        return files;
    }
    // The files of a series, each under its sample's name, in a folder of their own.
    std::vector<std::filesystem::path> WriteSeries(const std::vector<testing_support::SampleFile>& samples,
                                                   const std::string& name) {
        std::vector<std::filesystem::path> files;
        std::filesystem::create_directories(folder_ / name);
        for (const testing_support::SampleFile& sample : samples)
            files.push_back(sample.Write(
                folder_ / name / (testing_support::SeriesMatrixFile::Sample(sample.sample) + ".txt")));
        return files;
    }
    // Every cell of the layer "Signal" as the series' files say it, found by probe id and sample id.
    void ExpectTheSeries(const std::vector<testing_support::SampleFile>& samples) {
        const session::KTableInfo& rows = *S().GetTableInfoConst(true);
        const session::KTableInfo& columns = *S().GetTableInfoConst(false);
        ASSERT_EQ(S().RowCount(), samples.front().genes);
        ASSERT_EQ(S().ColumnCount(), static_cast<int>(samples.size()));
        const session::LayerData* data = nullptr;
        for (const auto& l : S().Layers())
            if (const script::VariableRecord* v = l->data.GetVariable(); v && v->name == "Signal")
                data = &l->data;
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(testing_support::FirstCellThatDiffersById(
                      *data, samples, [&](const std::string& probe) { return rows.FindKey(probe); },
                      // The wizard keys each array by its file's name.
                      [&](const std::string& sample) { return columns.FindKey(sample + ".txt"); }),
                  "");
    }
    // The start type of one file per array.
    static void StartFilePerArray(testing_support::Walk& walk) {
        walk.Then("the start type", OnPage(TypePage), [](QWidget* w) {
            ClickOn(w, ImportWizType::kFirstOptionId + int{import::kFilePerArray});
            ClickOn(w, DynamicWizard::kNextId);
        });
    }
    // One file per array on the delivered format for the samples of the archives, up to the mapping page.
    static void StartOnTheDeliveredSampleFormat(testing_support::Walk& walk) {
        StartFilePerArray(walk);
        walk.Then("the format page", OnPage(FormatPage), [](QWidget* w) {
            ClickItem(static_cast<ImportWizardSheet*>(w)->FormatPage()->List(),
                      "Array files: ID_REF and VALUE, with titles");
            ClickOn(w, DynamicWizard::kNextId);
        });
    }
    // The file-per-array road from the experiment page on: an array per file, the design not saved, the
    // files chosen together in the file dialog.
    static void ChooseTheFiles(testing_support::Walk& walk, const std::vector<std::filesystem::path>& files) {
        walk.Then("the experiment page", OnPage(ExperimentPage),
                  [](QWidget* w) {
                      QWidget* page = static_cast<ImportWizardSheet*>(w)->ExperimentPage();
                      ClickOn(page, ImportWizExperiment::kFirstOptionId);
                      if (Control<QAbstractButton>(page, ImportWizExperiment::kSaveId)->isChecked())
                          ClickOn(page, ImportWizExperiment::kSaveId);
                      ClickOn(w, DynamicWizard::kNextId);
                  })
            .On("FileDialog", [files](QWidget* w) {
                QStringList names;
                for (const auto& f : files)
                    names << "\"" + QString::fromStdString(f.filename().string()) + "\"";
                static_cast<QFileDialog*>(w)->setDirectory(QString::fromStdString(files.front().parent_path().string()));
                testing_support::AcceptFileDialog(w, names.join(' '));
            });
    }
    // The session of the sample files: a gene per probe keyed by its id, an array per file, the values.
    void ExpectTheSamples(int genes, int samples, const std::string& layer) {
        ASSERT_EQ(S().RowCount(), genes);
        ASSERT_EQ(S().ColumnCount(), samples);
        const session::KTableInfo& rows = *S().GetTableInfoConst(true);
        EXPECT_EQ(rows.GetField(0).title, "ID_REF");
        EXPECT_EQ(rows.FindKey(testing_support::SeriesMatrixFile::Probe(genes - 1)), genes - 1);
        const session::LayerData* data = nullptr;
        for (const auto& l : S().Layers())
            if (const script::VariableRecord* v = l->data.GetVariable(); v && v->name == layer) data = &l->data;
        ASSERT_NE(data, nullptr) << "no layer " << layer;
        EXPECT_EQ(testing_support::FirstCellThatDiffers(*data, genes, samples), "");
    }
    QString gridNote_;
    QStringList filters_;
};

TEST_F(ImportRoadTest, TheStartWizardMakesAStructureOfAnArchivesFileAndImportsIt) {
    testing_support::ArchiveFile archive;
    archive.byteOrderMark = archive.crlf = true;
    const std::filesystem::path file = archive.Write(folder_ / "GDS9999_full.soft");
    testing_support::Walk walk;
    NewStructureWalk(walk, file, "Archive data set", true);
    walk.Start();
    frame_->Messages()->Post(platform::MakeMessage(frame::CMainFrame::kMsgImportWizard));
    ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
    EXPECT_EQ(gridNote_,
              "Lines 1 to 104 describe the file and are not imported; the table starts at line 105. "
              "Line 118 does not fit the table and is not imported.");
    // The endings of data tables are offered first, each also on its own.
    EXPECT_EQ(filters_,
              (QStringList{"Data Tables (*.TXT *.TSV *.CSV *.SOFT)", "Tab Delimited Text Files (*.TXT)",
                           "Tab Separated Values (*.TSV)", "Comma Separated Values (*.CSV)",
                           "Archive Data Sets (*.SOFT)", "All (*.*)"}));
    EXPECT_EQ(frame_->Imports().LastCall(), "ImportString");
    ExpectTheArchivesTable();
    import::Formats saved;
    ASSERT_TRUE(saved.Load());
    ASSERT_TRUE(saved.Contains("Archive data set")) << "the structure is kept for the next import";

    // Again in the frame that holds the session now: the road is the same, and the frame still hears
    // the person afterwards.
    testing_support::Walk again;
    NewStructureWalk(again, file, "Archive data set, again", false);
    again.Start();
    frame_->Messages()->Post(platform::MakeMessage(frame::CMainFrame::kMsgImportWizard));
    ASSERT_TRUE(WalkThrough(again, *frame_)) << "waiting for " << again.Waiting();
    ExpectTheArchivesTable();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QMenu* fileMenu = nullptr;
    for (QAction* top : frame_->menuBar()->actions())
        if (top->menu() && top->text().remove(QLatin1Char('&')) == "File") fileMenu = top->menu();
    ASSERT_NE(fileMenu, nullptr);
    frame_->show();
    QTest::mouseClick(frame_->menuBar(), Qt::LeftButton, {},
                      frame_->menuBar()->actionGeometry(fileMenu->menuAction()).center());
    EXPECT_TRUE(fileMenu->isVisible()) << "a click on the menu bar opens the menu";
    fileMenu->hide();
}

// A first import picks a format delivered with the program, and a species of its organisms file.
TEST_F(ImportRoadTest, AFirstImportPicksADeliveredFormat) {
    InstallTheDeliveredDefinitions();
    const std::filesystem::path file = testing_support::ArchiveFile().Write(folder_ / "GDS9999.soft");
    QStringList species;
    testing_support::Walk walk;
    MergedFileSteps(walk, file, "Tab-separated table: titles, probe ids, gene symbols", false);
    walk.Then("the parameters page", OnPage(FilePage), [&species](QWidget* w) {
        auto* combo = Control<QComboBox>(w, ImportWizFile::kSpeciesId);
        for (int i = 0; i < combo->count(); ++i)
            species << combo->itemText(i);
        combo->setCurrentIndex(combo->findText("Homo sapiens"));
        ClickOn(w, DynamicWizard::kFinishId);
    });
    walk.Start();
    frame_->RunCommand(ID_IMPORT_WIZARD);
    ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
    ExpectTheArchivesTable();
    EXPECT_TRUE(species.contains("Mus musculus"));
    ASSERT_NE(S().ExperimentDesign(), nullptr);
    EXPECT_EQ(S().ExperimentDesign()->Organism, "Homo sapiens");
}

// Seventeen sample files of the archive's length through the delivered format and its mapping: each
// file's table is found below its description block, the end marker is no gene.
TEST_F(ImportRoadTest, SampleFilesImportThroughTheDeliveredFormat) {
    InstallTheDeliveredDefinitions();
    const std::vector<std::filesystem::path> files = WriteSamples(22645, 17);
    testing_support::Walk walk;
    StartOnTheDeliveredSampleFormat(walk);
    walk.Then("the mapping page", OnPage(MappingPage), [](QWidget* w) {
            QListWidget* list = static_cast<ImportWizardSheet*>(w)->MappingPage()->List();
            ASSERT_NE(list->currentItem(), nullptr);
            EXPECT_EQ(list->currentItem()->text(), "default");
            ClickOn(w, DynamicWizard::kNextId);
        });
    ChooseTheFiles(walk, files);
    walk.Start(60000);
    frame_->RunCommand(ID_IMPORT_WIZARD);
    ASSERT_TRUE(WalkThrough(walk, *frame_, 60000)) << "waiting for " << walk.Waiting();
    ExpectTheSamples(22645, 17, "Signal");
}

// The same files through a format and a mapping the person defines in the wizard from the first file.
TEST_F(ImportRoadTest, SampleFilesImportThroughAFormatDefinedInTheWizard) {
    const std::vector<std::filesystem::path> files = WriteSamples(22645, 17);
    import::ColumnPageState columns;
    testing_support::Walk walk;
    StartFilePerArray(walk);
    walk.Then("the format page", OnPage(FormatPage),
              [](QWidget* w) { ClickOn(static_cast<ImportWizardSheet*>(w)->FormatPage(), ImportWizFormat::kNewId); })
        .On("874",
            [](QWidget* w) {
                TypeInto(w, ImportNewFormat0::kNameId, "Archive samples");
                ClickOn(w, 1);
            })
        .On("865",
            [&files](QWidget* w) {
                TypeInto(w, ImportNewFormat1Txt::kFileId, QString::fromStdString(files.front().string()));
                ClickOn(w, 1);
            })
        .On("864",
            [&columns](QWidget* w) {
                auto* page = static_cast<ImportNewFormat2*>(w);
                QTableWidget* grid = page->Grid();
                const auto define = [&](int column, int type, int second) {
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                      grid->visualItemRect(grid->item(1, column + 1)).center());
                    Choose(w, ImportNewFormat2::kTypeId, type);
                    Choose(w, type == 0 ? ImportNewFormat2::kTextKindId : ImportNewFormat2::kChannelId,
                                            second);
                };
                define(0, 0, import::TextKind::GeneId);
                define(1, 1, import::ChannelKind::Target);
                columns = page->State();
                ClickOn(w, 1);
            })
        .Then("the format page", OnPage(FormatPage),
              [](QWidget* w) {
                  QListWidget* list = static_cast<ImportWizardSheet*>(w)->FormatPage()->List();
                  ASSERT_NE(list->currentItem(), nullptr);
                  EXPECT_EQ(list->currentItem()->text(), "Archive samples");
                  ClickOn(w, DynamicWizard::kNextId);
              })
        .Then("the mapping page", OnPage(MappingPage),
              [](QWidget* w) { ClickOn(static_cast<ImportWizardSheet*>(w)->MappingPage(), ImportWizMapping::kNewId); })
        .On("869",
            [](QWidget* w) {
                auto* m = static_cast<MappingImportWizard*>(w);
                ClickOn(w, DynamicWizard::kNextId);
                if (m->CurrentPage() == m->TextFieldPage()) ClickOn(w, DynamicWizard::kNextId);
                ASSERT_EQ(m->CurrentPage(), m->PrincipalPage());
                auto* signal = Control<QComboBox>(m->PrincipalPage(), ImportMappingPage1::kSignalIds[0]);
                ASSERT_GE(signal->findText("VALUE"), 0);
                Choose(m->PrincipalPage(), ImportMappingPage1::kSignalIds[0], signal->findText("VALUE"));
                for (int pages = 0; pages < 3 && m->CurrentPage() != m->PresencePage(); ++pages)
                    ClickOn(w, DynamicWizard::kNextId);
                ClickOn(w, DynamicWizard::kFinishId);
            })
        .Then("the mapping page", OnPage(MappingPage), [](QWidget* w) { ClickOn(w, DynamicWizard::kNextId); });
    ChooseTheFiles(walk, files);
    walk.Start(60000);
    frame_->RunCommand(ID_IMPORT_WIZARD);
    ASSERT_TRUE(WalkThrough(walk, *frame_, 60000)) << "waiting for " << walk.Waiting();
    // The column page showed the table from its title row, read on its own.
    EXPECT_TRUE(columns.tableOnly);
    EXPECT_EQ(columns.firstLine, 1);
    ExpectTheSamples(22645, 17, "Target");
}

// While it lives, a message box that comes up is recorded and closed, and so is every window in front
// after it (the wizard that opens again after a refusal): a road on which nothing should be told fails
// instead of waiting on a box nobody answers.
class NothingToldOnTheRoad {
public:
    NothingToldOnTheRoad() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                told.push_back(BoxText(box));
                box->close();
            } else if (auto* dialog = qobject_cast<QDialog*>(w); dialog && !told.empty()) {
                dialog->reject();
            }
        });
        timer_.start(20);
    }
    std::vector<std::string> told;

private:
    QTimer timer_;
};

// A series' 17 sample files of the archive's length through the delivered format, four of them differing a
// little from the first (another order, 100 probes fewer, a value left empty, a note line after the begin
// marker) and one holding probes of another platform: every cell lands on its own probe, and what had no
// probe is told once, after the import, in a box the person closes.
TEST_F(ImportRoadTest, SampleFilesThatDifferImportByProbeId) {
    InstallTheDeliveredDefinitions();
    std::vector<testing_support::SampleFile> samples = testing_support::SeriesOfSamples(22645);
    samples[6].foreign = 2;
    const std::vector<std::filesystem::path> files = WriteSeries(samples, "series");
    std::vector<std::string> told;
    testing_support::Walk walk;
    StartOnTheDeliveredSampleFormat(walk);
    walk.Then("the mapping page", OnPage(MappingPage),
              [](QWidget* w) { ClickOn(w, DynamicWizard::kNextId); });
    ChooseTheFiles(walk, files);
    walk.On("MessageBox", [&told](QWidget* w) {
        told.push_back(BoxText(w));
        testing_support::ClickBoxButton(w, message_box::IdOk);
    });
    walk.Start(60000);
    frame_->RunCommand(ID_IMPORT_WIZARD);
    ASSERT_TRUE(WalkThrough(walk, *frame_, 60000)) << "waiting for " << walk.Waiting();
    ExpectTheSeries(samples);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(
        told[0].find("Records whose probe ids the first file, GSM20001.txt, does not have (or has fewer "
                     "times) were not imported, since the rows come from the first file:"),
        std::string::npos)
        << told[0];
    EXPECT_NE(told[0].find("GSM20007.txt: AFFX-Foreign-1_at, AFFX-Foreign-2_at (2 in all)"),
              std::string::npos)
        << told[0];
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing more is told";
}

// Lines between the begin marker and the title row of a sample file, in the first file as in later ones
// (a note, a second begin marker, a description line holding a tab): each file's table starts at its own
// title row, and the import reads every value where the file puts it.
TEST_F(ImportRoadTest, SampleFilesWithLinesAboveTheirTitleRowImport) {
    InstallTheDeliveredDefinitions();
    std::vector<testing_support::SampleFile> samples(4);
    const char* const notes[] = {"#VALUE = normalised signal", "!sample_table_begin",
                                 "!Sample_description = washed\ttwice", ""};
    for (int j = 0; j < 4; ++j) {
        samples[static_cast<std::size_t>(j)].sample = j;
        samples[static_cast<std::size_t>(j)].noteAfterBegin = notes[j];
    }
    const std::vector<std::filesystem::path> files = WriteSeries(samples, "notes");
    testing_support::Walk walk;
    StartOnTheDeliveredSampleFormat(walk);
    walk.Then("the mapping page", OnPage(MappingPage),
              [](QWidget* w) { ClickOn(w, DynamicWizard::kNextId); });
    ChooseTheFiles(walk, files);
    NothingToldOnTheRoad boxes;
    walk.Start();
    frame_->RunCommand(ID_IMPORT_WIZARD);
    ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
    EXPECT_EQ(boxes.told, std::vector<std::string>{}) << "no refusal, no notice";
    ExpectTheSeries(samples);
}

// Results files of a two-colour scanner, each gene printed twice, through a format the person defines in
// the wizard and the import without sample information. With ID as the spot ID the import is refused with
// the system's text, the repeated id and where replicates are set, and the wizard opens again on its page;
// with ID as the gene ID each spot is a row, and the person is told once that the gene IDs repeat.
TEST_F(ImportRoadTest, ReplicateSpotsOfATwoColourScannerAreToldOf) {
    std::vector<std::filesystem::path> files;
    std::filesystem::create_directories(folder_ / "slides");
    for (int k = 0; k < 4; ++k)
        files.push_back(testing_support::ScannerResultsFile{200, k}.Write(
            folder_ / "slides" / ("slide" + std::to_string(k + 1) + ".gpr")));
    const auto road = [&](testing_support::Walk& walk, const QString& name, int idKind) {
        StartFilePerArray(walk);
        walk.Then("the format page", OnPage(FormatPage),
                  [](QWidget* w) {
                      ClickOn(static_cast<ImportWizardSheet*>(w)->FormatPage(), ImportWizFormat::kNewId);
                  })
            .On("874",
                [name](QWidget* w) {
                    TypeInto(w, ImportNewFormat0::kNameId, name);
                    ClickOn(w, 1);
                })
            .On("865",
                [&files](QWidget* w) {
                    TypeInto(w, ImportNewFormat1Txt::kFileId, QString::fromStdString(files.front().string()));
                    ClickOn(w, 1);
                })
            .On("864",
                [idKind](QWidget* w) {
                    auto* page = static_cast<ImportNewFormat2*>(w);
                    QTableWidget* grid = page->Grid();
                    const auto define = [&](int column, int type, int second) {
                        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                          grid->visualItemRect(grid->item(1, column + 1)).center());
                        Choose(w, ImportNewFormat2::kTypeId, type);
                        Choose(w, type == 0 ? ImportNewFormat2::kTextKindId : ImportNewFormat2::kChannelId,
                               second);
                    };
                    EXPECT_EQ(grid->item(0, 5)->text(), "ID") << "the table from its title row";
                    define(4, 0, idKind);
                    define(7, 1, import::ChannelKind::Ratio);
                    ClickOn(w, 1);
                })
            .Then("the format page", OnPage(FormatPage),
                  [](QWidget* w) { ClickOn(w, DynamicWizard::kNextId); })
            .Then("the mapping page", OnPage(MappingPage),
                  [](QWidget* w) {
                      ClickOn(static_cast<ImportWizardSheet*>(w)->MappingPage(), ImportWizMapping::kNewId);
                  })
            .On("869",
                [](QWidget* w) {
                    auto* m = static_cast<MappingImportWizard*>(w);
                    ClickOn(w, DynamicWizard::kNextId);
                    if (m->CurrentPage() == m->TextFieldPage()) ClickOn(w, DynamicWizard::kNextId);
                    ASSERT_EQ(m->CurrentPage(), m->PrincipalPage());
                    auto* signal = Control<QComboBox>(m->PrincipalPage(), ImportMappingPage1::kSignalIds[0]);
                    const int ratio = signal->findText("Log Ratio (635/532)");
                    ASSERT_GE(ratio, 0);
                    Choose(m->PrincipalPage(), ImportMappingPage1::kSignalIds[0], ratio);
                    for (int pages = 0; pages < 3 && m->CurrentPage() != m->PresencePage(); ++pages)
                        ClickOn(w, DynamicWizard::kNextId);
                    ClickOn(w, DynamicWizard::kFinishId);
                })
            .Then("the mapping page", OnPage(MappingPage),
                  [](QWidget* w) { ClickOn(w, DynamicWizard::kNextId); });
        ChooseTheFiles(walk, files);
    };
    {
        SCOPED_TRACE("ID as the spot ID");
        std::string told;
        testing_support::Walk walk;
        road(walk, "Slides by spot", import::TextKind::SpotId);
        walk.On("MessageBox",
                [&told](QWidget* w) {
                    told = BoxText(w);
                    testing_support::ClickBoxButton(w, message_box::IdOk);
                })
            .Then("the wizard again", OnPage(ExperimentPage),
                  [](QWidget* w) { ClickOn(w, DynamicWizard::kCancelId); });
        walk.Start();
        frame_->RunCommand(ID_IMPORT_WIZARD);
        ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
        EXPECT_NE(told.find("A non-unique spot ID was found. Spots should be unique!"), std::string::npos)
            << told;
        EXPECT_NE(told.find("The spot ID \"G1\" stands more than once in " + files.front().string() +
                            " (lines 7 and 207)."),
                  std::string::npos)
            << told;
        EXPECT_NE(told.find("\"Import array files and enter sample information\": \"Variable number of "
                            "replicates: store average\""),
                  std::string::npos)
            << told;
        // The other option is named as the experimental design dialog shows it, without the colon that
        // leads to its number box.
        bool modified = false;
        import::ExperimentDesign design;
        import::Format format;
        ExperDesignDlg0 dialog(modified, design, format, nullptr);
        QString fixed = Control<QRadioButton>(&dialog, ExperDesignDlg0::kFixedId)->text().trimmed();
        ASSERT_TRUE(fixed.endsWith(':')) << fixed.toStdString();
        fixed.chop(1);
        EXPECT_NE(told.find("or \"" + fixed.toStdString() +
                            "\" with the number of spots of a gene in the box beside it."),
                  std::string::npos)
            << told;
        EXPECT_EQ(told.find(": \"."), std::string::npos) << "no empty value ends the text: " << told;
        EXPECT_EQ(S().SessionVariable(), nullptr) << "no session was made";
    }
    {
        SCOPED_TRACE("ID as the gene ID");
        std::vector<std::string> told;
        testing_support::Walk walk;
        road(walk, "Slides by gene", import::TextKind::GeneId);
        walk.On("MessageBox", [&told](QWidget* w) {
            told.push_back(BoxText(w));
            testing_support::ClickBoxButton(w, message_box::IdOk);
        });
        walk.Start();
        frame_->RunCommand(ID_IMPORT_WIZARD);
        ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
        ASSERT_EQ(S().RowCount(), 400) << "a row per spot";
        EXPECT_EQ(S().ColumnCount(), 4);
        EXPECT_EQ(Ask("RowIndex(\"G1(1)\")"), "201");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(
                      "Gene IDs stand more than once in slide1.gpr (200 of them: G1, G2, G3, G4, G5, ...): "
                      "each repeat was imported as a row of its own, such as \"G1(1)\"."),
                  std::string::npos)
            << told[0];
    }
}

// An import that would read no values is refused with what is missing, and the session that was open
// stays.
// The mapping wizard's name page refuses a name that is empty, blank or another mapping's of the format
// when the person presses Next, with the text of the refusal, and stays; a name of its own passes.
TEST_F(ImportRoadTest, TheMappingNamePageRefusesANameThatIsNotOneOfItsOwn) {
    InstallTheDeliveredDefinitions();
    const auto onNamePage = [](QWidget* w) {
        auto* m = qobject_cast<MappingImportWizard*>(w);
        return m && m->CurrentPage() == m->NamePage();
    };
    std::vector<std::string> told;
    bool passed = false;
    testing_support::Walk walk;
    StartOnTheDeliveredSampleFormat(walk);
    walk.Then("the mapping page", OnPage(MappingPage), [](QWidget* w) {
        ClickOn(static_cast<ImportWizardSheet*>(w)->MappingPage(), ImportWizMapping::kNewId);
    });
    for (const QString& name : {QString(), QString("   "), QString("default")}) {
        walk.Then("the name page with \"" + name.toStdString() + "\"", onNamePage,
                  [name](QWidget* w) {
                      auto* field = Control<QLineEdit>(static_cast<MappingImportWizard*>(w)->NamePage(),
                                                       ImportMappingPage0::kNameId);
                      if (name.isEmpty()) {
                          field->setFocus();
                          QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                          QTest::keyClick(field, Qt::Key_Delete);
                      } else {
                          TypeInto(field, name);
                      }
                      ClickOn(w, DynamicWizard::kNextId);
                  })
            .On("MessageBox", [&told](QWidget* w) {
                told.push_back(BoxText(w));
                testing_support::ClickBoxButton(w, message_box::IdOk);
            });
    }
    walk.Then("the name page with a name of its own", onNamePage,
              [](QWidget* w) {
                  TypeInto(static_cast<MappingImportWizard*>(w)->NamePage(), ImportMappingPage0::kNameId,
                           "signal");
                  ClickOn(w, DynamicWizard::kNextId);
              })
        .Then("the page after the name",
              [](QWidget* w) { return qobject_cast<MappingImportWizard*>(w) != nullptr; },
              [&passed](QWidget* w) {
                  auto* m = static_cast<MappingImportWizard*>(w);
                  passed = m->CurrentPage() != m->NamePage();
                  ClickOn(w, DynamicWizard::kCancelId);
              })
        .Then("the mapping page again", OnPage(MappingPage),
              [](QWidget* w) { ClickOn(w, DynamicWizard::kCancelId); });
    walk.Start();
    frame_->RunCommand(ID_IMPORT_WIZARD);
    ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
    EXPECT_EQ(told, (std::vector<std::string>{"Please specify a name for your mapping.",
                                              "Please specify a name for your mapping.",
                                              "A mapping with the same name already exists for this format: "
                                              "please change the mapping name."}));
    EXPECT_TRUE(passed);
}

TEST_F(ImportRoadTest, AnImportWithoutValuesIsRefusedAndTheOldSessionStays) {
    ImportThroughTheWizard(Data());
    const std::string before = SessionCells(S());
    const std::string title = frame_->FileCommands().Title();
    InstallTheDeliveredDefinitions();
    import::Mapping textsOnly;
    textsOnly.Name = "texts only";
    textsOnly.Format = "Array files: ID_REF and VALUE, with titles";
    import::Mappings mappings;
    ASSERT_TRUE(mappings.Load());
    mappings.push_back(textsOnly);
    ASSERT_TRUE(mappings.SaveCustom());
    const std::vector<std::filesystem::path> files = WriteSamples(12, 3);
    std::string told;
    testing_support::Walk walk;
    StartOnTheDeliveredSampleFormat(walk);
    walk.Then("the mapping page", OnPage(MappingPage), [](QWidget* w) {
            ClickItem(static_cast<ImportWizardSheet*>(w)->MappingPage()->List(), "texts only");
            ClickOn(w, DynamicWizard::kNextId);
        });
    ChooseTheFiles(walk, files);
    walk.On("MessageBox",
            [&told](QWidget* w) {
                told = BoxText(w);
                testing_support::ClickBoxButton(w, message_box::IdOk);
            })
        .Then("the wizard again", OnPage(ExperimentPage), [](QWidget* w) { ClickOn(w, DynamicWizard::kCancelId); });
    walk.Start();
    frame_->RunCommand(ID_IMPORT_WIZARD);
    ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
    EXPECT_NE(told.find("The import reads no values: the mapping \"texts only\" takes no column as a layer's values."),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("The session is as it was before the import."), std::string::npos) << told;
    EXPECT_EQ(SessionCells(S()), before);
    EXPECT_EQ(frame_->FileCommands().Title(), title);
}

// A refused first import names the refused file and leaves the frame titled as it was: without a session,
// or with the new session of File > New Session, both untitled.
TEST_F(ImportRoadTest, ARefusedFirstImportLeavesTheTitleOfTheUntitledSession) {
    const std::filesystem::path empty = folder_ / "titles-only.txt";
    std::ofstream(empty) << "ProbeID\tP1\tP2\r\n";
    for (const bool newSession : {false, true}) {
        SCOPED_TRACE(newSession ? "after New Session" : "without a session");
        if (newSession) frame_->RunCommand(frame::ID_NEW_SESSION);
        ASSERT_EQ(frame_->windowTitle().toStdString(), "Tarvex Orbo - [Nameless Session]");
        std::string told;
        ASSERT_NO_FATAL_FAILURE(RefusedMergedImport(empty, "Patients", told));
        // The refusal names the file it refuses.
        EXPECT_NE(told.find("Merged file has incorrect format.\nFile: " + empty.string()), std::string::npos)
            << told;
        EXPECT_NE(told.find("The session is as it was before the import."), std::string::npos) << told;
        EXPECT_EQ(frame_->windowTitle().toStdString(), "Tarvex Orbo - [Nameless Session]");
    }
}

// After a refused import the information pane shows the import command of the session that came back as
// the person gave it: a file named beyond ISO-8859-1 is its name there, not character references.
TEST_F(ImportRoadTest, AfterARefusedImportTheInformationPaneShowsTheImportCommandAsGiven) {
    testing_support::ArchiveFile archive;
    archive.byteOrderMark = archive.crlf = true;
    const std::filesystem::path file = archive.Write(folder_ / "GDS9999 \xCE\xB1\xE2\x80\x93\xCE\xB2.soft");
    testing_support::Walk first;
    // A name no key types: the file is picked in the file dialog, as a person picks it.
    NewStructureWalk(first, file, "Archive data set", true);
    first.Start();
    frame_->Messages()->Post(platform::MakeMessage(frame::CMainFrame::kMsgImportWizard));
    ASSERT_TRUE(WalkThrough(first, *frame_)) << "waiting for " << first.Waiting();
    ExpectTheArchivesTable();
    QTest::qWait(100);
    auto* pane = dynamic_cast<views::KInfoPane*>(frame::DataMatrixInfoBar()->Content());
    ASSERT_NE(pane, nullptr);
    const std::string imported = pane->RichEdit()->toPlainText().toStdString();

    // The archive's file of the same shape without a single probe: the import refuses it.
    testing_support::ArchiveFile probeless = archive;
    probeless.genes = 0;
    const std::filesystem::path none = probeless.Write(folder_ / "GDS9998.soft");
    std::string told;
    ASSERT_NO_FATAL_FAILURE(RefusedMergedImport(none, "Archive data set", told));
    EXPECT_NE(told.find("Import fails!"), std::string::npos) << told;
    ExpectTheArchivesTable();

    pane = dynamic_cast<views::KInfoPane*>(frame::DataMatrixInfoBar()->Content());
    ASSERT_NE(pane, nullptr);
    ASSERT_FALSE(pane->Variable().empty()) << "the pane shows the layer of the window";
    const std::string shown = pane->RichEdit()->toPlainText().toStdString();
    EXPECT_NE(shown.find("ImportString(\"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"),
              std::string::npos)
        << shown;
    // The design names the file twice: as the experiment's name and as its file.
    EXPECT_NE(shown.find("<Name>\n" + file.filename().string() + "</Name>"), std::string::npos) << shown;
    EXPECT_NE(shown.find("<Filename>\n" + file.string() + "</Filename>"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("&#"), std::string::npos) << shown;
    // The successful import showed the same.
    EXPECT_EQ(WithoutClosingSemicolon(shown), WithoutClosingSemicolon(imported));
}

// Gene symbols for a series matrix from the archive's data set file of the same platform, as downloaded
// (a description block, a begin marker, quoted titles, an end marker): the annotation dialog offers the
// columns of its table, the person's choice of the probe ids as the spot ID and the symbols as the gene ID
// attaches the symbols, and a file that annotates only some genes, or none, says how many and by which
// column.
TEST_F(ImportRoadTest, GeneSymbolsComeFromTheArchivesDataSetFile) {
    InstallTheDeliveredDefinitions();
    testing_support::SeriesMatrixFile matrix;
    matrix.byteOrderMark = matrix.crlf = true;
    const std::filesystem::path series = matrix.Write(folder_ / "GSE9999_series_matrix.txt");
    const auto archiveFile = [this](int genes, const std::string& name) {
        testing_support::ArchiveFile archive;
        archive.genes = genes;
        archive.byteOrderMark = archive.crlf = true;
        std::string text = archive.Text();
        const std::size_t titles = text.find("ID_REF\tIDENTIFIER\t");
        text.replace(titles, 17, "\"ID_REF\"\t\"IDENTIFIER\"");
        std::ofstream(folder_ / name, std::ios::binary) << text;
        return folder_ / name;
    };
    std::string pairs = "ID_REF\tIDENTIFIER\r\n";
    for (int i = 0; i < matrix.genes; ++i)
        pairs +=
            testing_support::ArchiveFile::Probe(i) + "\t" + testing_support::ArchiveFile::Symbol(i) + "\r\n";
    std::ofstream(folder_ / "symbols.taf", std::ios::binary) << pairs;
    struct Case {
        const char* name;
        std::filesystem::path file;
        int symbols;
        std::string told;
    };
    const Case cases[] = {
        {"the archive's file", archiveFile(matrix.genes, "GDS9999.soft"), matrix.genes, ""},
        {"a file of fewer probes", archiveFile(8, "GDS9998.soft"), 8,
         "The annotation file GDS9998.soft matched 8 of the 12 genes by its column \"ID_REF\"; the other "
         "genes have no annotation from it. Its gene ID column \"IDENTIFIER\" matched none of them, so they "
         "were matched by its spot ID column."},
        {"two columns", folder_ / "symbols.taf", 0,
         "The annotation file symbols.taf matched none of the 12 genes by its column \"IDENTIFIER\", so it "
         "added nothing. Lines with fewer than 3 fields are passed over (12 of its lines): an annotation "
         "file holds the key column and at least two more columns."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList offered;
        std::string told;
        testing_support::Walk walk;
        MergedFileSteps(walk, series, "Tab-separated table: titles, probe ids", false);
        walk.Then("the parameters page", OnPage(FilePage),
                  [](QWidget* w) {
                      ClickOn(static_cast<ImportWizardSheet*>(w)->FilePage(), ImportWizFile::kAnnotateId);
                  })
            .On("885",
                [&c, &offered](QWidget* w) {
                    TypeInto(w, TafDlg::kIdPath, QString::fromStdString(c.file.string()));
                    auto* spot = Control<QComboBox>(w, TafDlg::kIdSpot);
                    for (int i = 0; i < spot->count(); ++i)
                        offered << spot->itemText(i);
                    Choose(w, TafDlg::kIdSpot, spot->findText("ID_REF"));
                    Choose(w, TafDlg::kIdGene,
                           Control<QComboBox>(w, TafDlg::kIdGene)->findText("IDENTIFIER"));
                    ClickOn(w, layer_dlg::kIdOk);
                })
            .Then("the parameters page again", OnPage(FilePage),
                  [](QWidget* w) { ClickOn(w, DynamicWizard::kFinishId); });
        if (!c.told.empty())
            walk.On("MessageBox", [&told](QWidget* w) {
                told = BoxText(w);
                testing_support::ClickBoxButton(w, message_box::IdOk);
            });
        walk.Start();
        frame_->RunCommand(ID_IMPORT_WIZARD);
        ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
        ASSERT_GE(offered.size(), 3) << offered.join(", ").toStdString();
        EXPECT_EQ(offered.mid(0, 3), (QStringList{"None", "ID_REF", "IDENTIFIER"}));
        EXPECT_EQ(told, c.told);
        ASSERT_EQ(S().RowCount(), matrix.genes);
        const session::KTableInfo& rows = *S().GetTableInfoConst(true);
        const int field = rows.FindField("IDENTIFIER");
        int symbols = 0;
        for (int i = 0; field >= 0 && i < matrix.genes; ++i) {
            const int row = rows.FindKey(testing_support::SeriesMatrixFile::Probe(i));
            ASSERT_GE(row, 0);
            const std::string& text = rows.GetField(field).values[static_cast<std::size_t>(row)];
            if (text.empty()) continue;
            EXPECT_EQ(text, testing_support::ArchiveFile::Symbol(i));
            ++symbols;
        }
        EXPECT_EQ(symbols, c.symbols);
        if (c.symbols == 0) {
            EXPECT_EQ(field, -1) << "no empty field is added";
        }
    }
}

// The person's own import reaches its database without the question for the programs of the document
// that was open before; once it has failed, those programs are as untrusted as they were.
TEST_F(ImportRoadTest, ThePersonsOwnImportIsNotPutToTheOpenedDocumentsTrust) {
    ImportThroughTheWizard(Data());
    const std::filesystem::path document = folder_ / "allfull_groups.TVS";
    std::string error;
    ASSERT_TRUE(session::SaveSessionDocument(S(), document, &error)) << error;
    ASSERT_TRUE(frame_->FileCommands().LoadSessionFile(document));
    ASSERT_NE(script::TrustOf(S()), nullptr);
    const std::string opened = script::TrustOf(S())->File();
    ASSERT_FALSE(opened.empty()) << "the programs of an opened document are not trusted yet";
    // A design on a database whose driver is missing: the import asks for the connection, then fails.
    import::Format format;
    format.Name = "Lab database";
    format.Source = import::SourceKind::Database;
    format.Connection = "DRIVER={Tarvex No Such Driver};Database=lab.db";
    format.Table = "Measurements";
    format.IsTable = true;
    import::DataColumn gene, array;
    gene.Name = "Gene";
    gene.TextType = import::TextKind::GeneId;
    array.Name = "Array";
    array.TextType = import::TextKind::ArrayId;
    format.DataColumns = {gene, array};
    import::Mapping mapping;
    mapping.Name = "signal";
    import::ValueColumn signal;
    signal.Name = "Signal";
    signal.ValueColumn = "Signal";
    mapping.ValueColumns = {signal};
    import::ExperimentDesign design;
    design.Name = "Lab";
    design.Format = import::WriteXmlText(format);
    design.Mapping = import::WriteXmlText(mapping);
    for (const auto& [type, name, content] : {std::tuple{import::ExperimentColumnType::Id, "Array", "A"},
                                              {import::ExperimentColumnType::Quantitation, "Data", "a1"}}) {
        import::ExperimentDescript d;
        d.Type = type;
        d.Name = name;
        d.Contents = {content};
        design.Descriptions.push_back(d);
    }
    const std::filesystem::path xps = folder_ / "lab.xps";
    ASSERT_TRUE(import::WriteExperimentFile(xps, design, &error)) << error;
    std::vector<std::string> boxes;
    const auto answer = [&boxes](int button) {
        return [&boxes, button](QWidget* w) {
            boxes.push_back(BoxText(w));
            testing_support::ClickBoxButton(w, button);
        };
    };
    testing_support::Walk walk;
    walk.Then("the start type", OnPage(TypePage),
              [](QWidget* w) {
                  ClickOn(w, ImportWizType::kFirstOptionId + int{import::kExistingDesign});
                  ClickOn(w, DynamicWizard::kNextId);
              })
        .On("MessageBox", answer(message_box::IdNo))
        .On("FileDialog",
            [xps](QWidget* w) { testing_support::AcceptFileDialog(w, QString::fromStdString(xps.string())); })
        .On("MessageBox", answer(message_box::IdNo))
        .On("MessageBox", answer(message_box::IdOk))
        .Then("the wizard again", OnPage(TypePage), [](QWidget* w) { ClickOn(w, DynamicWizard::kCancelId); });
    walk.Start();
    frame_->RunCommand(ID_IMPORT_WIZARD);
    ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("change the active session"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("edit your experimental design"), std::string::npos) << boxes[1];
    EXPECT_NE(boxes[2].find("Error opening database."), std::string::npos) << boxes[2];
    EXPECT_EQ(script::TrustOf(S())->File(), opened);
}

// The leukaemia slice with one probe set more.
std::filesystem::path Grown(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::ifstream in(from);
    std::ofstream out(to);
    out << in.rdbuf() << "99999_at\t1.5\t2.5\t3.5\t4.5\t5.5\t6.5\n";
    return to;
}

// Answers the experimental design's dialog: with another data file typed in, it saves the design first.
void AnswerDesignFile(testing_support::Walk& walk, const std::filesystem::path& data,
                      const std::filesystem::path& xps) {
    walk.On("896", [data](QWidget* w) {
        if (!data.empty()) TypeInto(w, ImportWizFile::kFileId, QString::fromStdString(data.string()));
        ClickOn(w, 1);
    });
    if (!xps.empty())
        walk.On("FileDialog", [xps](QWidget* w) {
            testing_support::AcceptFileDialog(w, QString::fromStdString(xps.string()));
        });
}

// Answers the box after a reimport that tells what the keys found; `told` is its text.
void AnswerWhatTheKeysFound(testing_support::Walk& walk, std::vector<std::string>& told) {
    walk.On("MessageBox", [&told](QWidget* w) {
        told.push_back(BoxText(w));
        testing_support::ClickBoxButton(w, message_box::IdOk);
    });
}

// What the box says of probes added at the end of the session's genes, found by the key field.
std::string Added(const std::string& key, int count, const std::string& first) {
    return "The reimport matched the Genes of the file to those of the session by their key field \"" + key +
           "\": each kept its place and what is on it. New Genes, added at the end: " +
           std::to_string(count) + ", the first \"" + first + "\".";
}

TEST_F(ImportRoadTest, ReimportReadsTheDataAgainThroughItsDialogs) {
    ImportThroughTheWizard(Data());
    ASSERT_EQ(S().RowCount(), 12);
    const std::string title = frame_->FileCommands().Title();
    {
        SCOPED_TRACE("the dialog confirmed as it stands: the design travels as text");
        Grown(folder_ / "patients.txt", folder_ / "grown.txt");
        std::filesystem::copy_file(folder_ / "grown.txt", Data(),
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> told;
        testing_support::Walk walk;
        AnswerDesignFile(walk, {}, {});
        AnswerWhatTheKeysFound(walk, told);
        walk.Start();
        frame_->RunCommand(ID_REIMPORT);
        ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
        EXPECT_EQ(told, std::vector<std::string>{Added("ProbeID", 1, "99999_at")});
        EXPECT_EQ(frame_->Imports().LastCall(), "ReimportString");
        EXPECT_EQ(S().RowCount(), 13) << "the session grows by the new probe set";
        EXPECT_EQ(S().CompleteSet()->GetSubsetUnchecked().Rows().Size(), 13u);
        EXPECT_EQ(Ask("RowIndex(\"99999_at\")"), "13");
    }
    {
        SCOPED_TRACE("another data file: the design is saved and read from its file");
        std::ofstream(folder_ / "more.txt")
            << std::ifstream(Data()).rdbuf() << "99998_at\t1\t2\t3\t4\t5\t6\n";
        std::vector<std::string> told;
        testing_support::Walk walk;
        AnswerDesignFile(walk, folder_ / "more.txt", folder_ / "more.XPS");
        AnswerWhatTheKeysFound(walk, told);
        walk.Start();
        frame_->RunCommand(ID_REIMPORT);
        ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
        EXPECT_EQ(told, std::vector<std::string>{Added("ProbeID", 1, "99998_at")});
        EXPECT_EQ(frame_->Imports().LastCall(), "Reimport");
        EXPECT_TRUE(std::filesystem::exists(folder_ / "more.XPS"));
        EXPECT_EQ(S().RowCount(), 14);
        std::ostringstream program;
        S().FindProgramById(1)->Print(program);
        EXPECT_NE(program.str().find("Reimport(\"" + (folder_ / "more.XPS").string() + "\")"),
                  std::string::npos)
            << program.str();
    }
    EXPECT_EQ(frame_->FileCommands().Title(), title);
}

// File > Reimport of the series downloaded again: its probes in reverse order, one of them left out, one
// more, every value another. At the desktop the session keeps its genes in their order: every probe takes
// its new values on its own row, the one the file lacks keeps its values, the new one comes last, and the
// person's selection stays on its probe. The box after the reimport counts what was added and what the file
// lacks.
TEST_F(ImportRoadTest, AReimportInAnotherOrderKeepsEveryProbeOnItsRow) {
    InstallTheDeliveredDefinitions();
    testing_support::SeriesMatrixFile matrix;
    matrix.byteOrderMark = matrix.crlf = true;
    const std::filesystem::path series = matrix.Write(folder_ / "GSE9999_series_matrix.txt");
    {
        testing_support::Walk walk;
        MergedFileSteps(walk, series, "Tab-separated table: titles, probe ids");
        walk.Start();
        frame_->RunCommand(ID_IMPORT_WIZARD);
        ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
    }
    ASSERT_EQ(S().RowCount(), matrix.genes);
    S().GetSelection(true)->Toggle(4);
    S().GetSelection(true)->Commit();

    testing_support::SeriesMatrixFile again = matrix;
    again.genes = matrix.genes + 1;
    again.raised = 100;
    for (int i = again.genes; i-- > 0;)
        if (i != 5) again.order.push_back(i);
    const std::filesystem::path file = again.Write(folder_ / "GSE9999_series_matrix_again.txt");
    std::vector<std::string> told;
    testing_support::Walk walk;
    AnswerDesignFile(walk, file, folder_ / "again.XPS");
    AnswerWhatTheKeysFound(walk, told);
    walk.Start();
    frame_->RunCommand(ID_REIMPORT);
    ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
    EXPECT_EQ(frame_->Imports().LastCall(), "Reimport");

    const session::KTableInfo& rows = *S().GetTableInfoConst(true);
    const session::KTableInfo& columns = *S().GetTableInfoConst(false);
    ASSERT_EQ(S().RowCount(), again.genes);
    ASSERT_EQ(S().ColumnCount(), matrix.samples);
    const session::LayerData* data = nullptr;
    for (const auto& l : S().Layers())
        if (const script::VariableRecord* v = l->data.GetVariable(); v && v->name == "expressMatrix")
            data = &l->data;
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < again.genes; ++i) {
        const std::string probe = testing_support::SeriesMatrixFile::Probe(i);
        SCOPED_TRACE(probe);
        EXPECT_EQ(rows.GetKeyField().values[static_cast<std::size_t>(i)], probe)
            << "the genes in their order";
        for (int j = 0; j < matrix.samples; ++j) {
            EXPECT_EQ(columns.GetKeyField().values[static_cast<std::size_t>(j)],
                      testing_support::SeriesMatrixFile::Sample(j));
            const std::string written = i == 5 ? matrix.Written(i, j) : again.Written(i, j);
            const KElement& cell = data->At(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
            if (written.empty())
                EXPECT_EQ(cell.error, -1.0f) << j;
            else
                EXPECT_FLOAT_EQ(cell.value, std::stof(written)) << j;
        }
    }
    EXPECT_TRUE(S().GetSelectionConst(true)->IsSelected(4));
    EXPECT_EQ(S().GetSelectionConst(true)->CountSelected(), 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], Added("ID_REF", 1, testing_support::SeriesMatrixFile::Probe(12)) +
                           " Genes of the session that the file lacks, which keep their places and values: 1, the "
                           "first \"" +
                           testing_support::SeriesMatrixFile::Probe(5) + "\".");
}

TEST_F(ImportRoadTest, TheWizardChangesTheActiveSessionWhenThePersonSaysSo) {
    ImportThroughTheWizard(Data());
    ASSERT_EQ(S().RowCount(), 12);
    const std::filesystem::path grown = Grown(Data(), folder_ / "grown.txt");
    std::string question;
    testing_support::Walk walk;
    walk.Then("the start type", OnPage(TypePage),
              [](QWidget* w) {
                  ClickOn(w, ImportWizType::kFirstOptionId + int{import::kExistingDesign});
                  ClickOn(w, DynamicWizard::kNextId);
              })
        .On("MessageBox", [&question](QWidget* w) {
            for (QLabel* label : w->findChildren<QLabel*>())
                if (label->text().contains("change the active session"))
                    question = label->text().toStdString();
            testing_support::ClickBoxButton(w, message_box::IdYes);
        });
    AnswerDesignFile(walk, grown, folder_ / "grown.XPS");
    std::vector<std::string> told;
    AnswerWhatTheKeysFound(walk, told);
    walk.Start();
    frame_->RunCommand(ID_IMPORT_WIZARD);
    ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
    EXPECT_EQ(question, "Do you want to change the active session by adding arrays\n or editing the "
                        "experimental design in any "
                        "other way?");
    EXPECT_EQ(told, std::vector<std::string>{Added("ProbeID", 1, "99999_at")});
    EXPECT_EQ(frame_->Imports().LastCall(), "Reimport") << "the session is read again, not replaced";
    EXPECT_EQ(S().RowCount(), 13);
    EXPECT_EQ(Ask("RowIndex(\"99999_at\")"), "13");
    std::ostringstream program;
    S().FindProgramById(1)->Print(program);
    EXPECT_NE(program.str().find("grown.XPS"), std::string::npos) << program.str();
}

// An import into a new session asks first whether to save the changed session it would replace, as New,
// Load and Exit do: Cancel keeps the session and the wizard on its page with what was entered, so that a
// second Finish imports; Yes saves (Save As for an untitled session, whose cancel also keeps both) and then
// imports; No imports. The start-up's wizard over the fresh session asks nothing.
TEST_F(ImportRoadTest, AnImportAsksToSaveTheChangedSessionItReplaces) {
    const auto HasLayer = [this](const std::string& name) {
        for (const auto& l : S().Layers())
            if (const script::VariableRecord* v = l->data.GetVariable(); v && v->name == name) return true;
        return false;
    };
    {
        SCOPED_TRACE("the start-up's wizard over the fresh session");
        NothingToldOnTheRoad boxes;
        testing_support::Walk walk;
        walk.Then("the welcome", OnPage(Welcome), [](QWidget* w) { ClickOn(w, DynamicWizard::kNextId); });
        MergedFileSteps(walk, Data(), "Patients");
        walk.Start();
        frame_->Messages()->Post(platform::MakeMessage(frame::CMainFrame::kMsgImportWizard));
        ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
        EXPECT_EQ(boxes.told, std::vector<std::string>{});
        ASSERT_EQ(S().RowCount(), 12);
    }
    const std::filesystem::path grown = Grown(Data(), folder_ / "grown.txt");
    const std::filesystem::path saved = folder_ / "before-the-import.tvs";
    // A folder that cannot be made, since a file stands where it would: the save fails, also for root.
    std::ofstream(folder_ / "plain-file") << "a file\n";
    const std::filesystem::path unsavable = folder_ / "plain-file" / "session.tvs";
    const struct {
        const char* name;
        std::vector<int> answers;          // to the save prompt, in turn
        std::optional<std::string> saveAs; // the Save As dialog's answer (empty: cancelled); none: not shown
        bool imported;
    } cases[] = {
        {"Cancel, then No at a second Finish",
         {message_box::IdCancel, message_box::IdNo},
         std::nullopt,
         true},
        {"Cancel, then the wizard cancelled", {message_box::IdCancel}, std::nullopt, false},
        {"No", {message_box::IdNo}, std::nullopt, true},
        {"Yes and a cancelled Save As", {message_box::IdYes}, std::string(), false},
        {"Yes and a save that fails", {message_box::IdYes}, unsavable.string(), false},
        {"Yes and a file", {message_box::IdYes}, saved.string(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The session of the patients, changed by a layer of the person's and not saved.
        if (HasLayer("mine") || S().RowCount() != 12 || !frame_->FileCommands().Title().empty()) {
            testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
            frame_->FileCommands().NewSession();
            ImportThroughTheWizard(Data());
        }
        script::KProgram layer = S().NewProgram();
        layer.SetSource("CreateLayer(\"mine\")");
        ASSERT_TRUE(frame::RunCommandProgram(*frame_, layer));
        ASSERT_TRUE(session::IsSessionModified(S()));
        const std::string before = SessionCells(S());
        std::vector<std::string> asked;
        std::vector<bool> keptWhileAsked;
        testing_support::Walk walk;
        MergedFileSteps(walk, grown, "Patients", false);
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            const int answer = c.answers[i];
            walk.Then("the save prompt", OnPage(FilePage),
                      [&](QWidget* w) { ClickOn(w, DynamicWizard::kFinishId); })
                .On("MessageBox", [&, answer](QWidget* w) {
                    asked.push_back(BoxText(w));
                    keptWhileAsked.push_back(SessionCells(S()) == before);
                    testing_support::ClickBoxButton(w, answer);
                });
            if (c.saveAs)
                walk.On("FileDialog", [&c](QWidget* w) {
                    if (c.saveAs->empty())
                        static_cast<QDialog*>(w)->reject();
                    else
                        testing_support::AcceptFileDialog(w, QString::fromStdString(*c.saveAs));
                });
            const bool saveFails = c.saveAs && *c.saveAs == unsavable.string();
            if (saveFails)
                walk.On("MessageBox", [&asked](QWidget* w) {
                    asked.push_back(BoxText(w));
                    testing_support::ClickBoxButton(w, message_box::IdOk);
                });
            if (answer == message_box::IdCancel || (c.saveAs && c.saveAs->empty()) || saveFails)
                walk.Then("the wizard kept", OnPage(FilePage),
                          [&, last = i + 1 == c.answers.size()](QWidget* w) {
                              EXPECT_EQ(SessionCells(S()), before) << "the session is as it was";
                              EXPECT_EQ(Control<QLineEdit>(static_cast<ImportWizardSheet*>(w)->FilePage(),
                                                           ImportWizFile::kFileId)
                                            ->text()
                                            .toStdString(),
                                        grown.string())
                                  << "the wizard holds what was entered";
                              if (last) ClickOn(w, DynamicWizard::kCancelId);
                          });
        }
        walk.Start();
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"File", "Import Wizard..."}));
        ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
        const bool toldTheFailure = c.saveAs && *c.saveAs == unsavable.string();
        ASSERT_EQ(asked.size(), c.answers.size() + (toldTheFailure ? 1 : 0));
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            EXPECT_EQ(asked[i], "The session has been changed. Do you want to save?");
            EXPECT_TRUE(keptWhileAsked[i]) << "asked before the session is reset";
        }
        if (toldTheFailure) {
            EXPECT_NE(asked.back().find("plain-file"), std::string::npos) << asked.back();
        }
        if (c.imported) {
            EXPECT_EQ(S().RowCount(), 13) << "the grown file is imported";
            EXPECT_FALSE(HasLayer("mine")) << "the new session has none of the old one's layers";
        } else {
            EXPECT_EQ(SessionCells(S()), before);
            EXPECT_TRUE(HasLayer("mine"));
            EXPECT_TRUE(session::IsSessionModified(S()));
        }
        EXPECT_EQ(std::filesystem::exists(saved), c.saveAs && *c.saveAs == saved.string());
        if (std::filesystem::exists(saved)) {
            session::Session reloaded;
            script::RegisterRunScriptFunction(reloaded.UserScope(), &reloaded);
            ASSERT_TRUE(session::LoadSessionDocument(reloaded, saved).ok);
            EXPECT_EQ(SessionCells(reloaded), before) << "the session was saved before the import";
        }
    }
}

// One file per array with sample information entered in the design dialogs, over a changed session: Cancel
// at the question whether to save it keeps the wizard with all that was typed, so that Next brings the
// design dialogs again as they were left, without asking for the files anew, and Finish imports that
// design.
TEST_F(ImportRoadTest, CancelAtTheSaveQuestionKeepsTheDesignTypedInTheWizard) {
    ImportThroughTheWizard(Data());
    script::KProgram layer = S().NewProgram();
    layer.SetSource("CreateLayer(\"mine\")");
    ASSERT_TRUE(frame::RunCommandProgram(*frame_, layer));
    ASSERT_TRUE(session::IsSessionModified(S()));
    const std::string before = SessionCells(S());
    InstallTheDeliveredDefinitions();
    const std::vector<std::filesystem::path> files = WriteSamples(12, 3);
    const QString name = "Tumours and normals";
    const QString description = "Three samples of the kidney series.";
    int fileDialogs = 0;
    std::vector<std::string> asked;
    testing_support::Walk walk;
    StartOnTheDeliveredSampleFormat(walk);
    walk.Then("the mapping page", OnPage(MappingPage), [](QWidget* w) { ClickOn(w, DynamicWizard::kNextId); })
        .Then("the experiment page", OnPage(ExperimentPage),
              [](QWidget* w) {
                  QWidget* page = static_cast<ImportWizardSheet*>(w)->ExperimentPage();
                  ClickRadio(page, ImportWizExperiment::kFirstOptionId + 1);
                  if (Control<QAbstractButton>(page, ImportWizExperiment::kSaveId)->isChecked())
                      ClickOn(page, ImportWizExperiment::kSaveId);
                  ClickOn(w, DynamicWizard::kNextId);
              })
        .On("FileDialog",
            [&](QWidget* w) {
                ++fileDialogs;
                QStringList names;
                for (const auto& f : files)
                    names << "\"" + QString::fromStdString(f.filename().string()) + "\"";
                static_cast<QFileDialog*>(w)->setDirectory(
                    QString::fromStdString(files.front().parent_path().string()));
                testing_support::AcceptFileDialog(w, names.join(' '));
            })
        .On("888",
            [&](QWidget* w) {
                EXPECT_EQ(Control<QLineEdit>(w, ExperDesignDlg0::kNameId)->text(), "Experiment");
                TypeInto(w, ExperDesignDlg0::kNameId, name);
                Control<QPlainTextEdit>(w, ExperDesignDlg0::kDescriptionId)->setFocus();
                QTest::keyClicks(Control(w, ExperDesignDlg0::kDescriptionId), description);
                ClickRadio(w, ExperDesignDlg0::kVariableId);
                ClickOn(w, 1);
            })
        .On("872", [](QWidget* w) { ClickOn(w, 1); })
        .On("MessageBox",
            [&](QWidget* w) {
                asked.push_back(BoxText(w));
                EXPECT_EQ(SessionCells(S()), before) << "asked before the session is reset";
                testing_support::ClickBoxButton(w, message_box::IdCancel);
            })
        .Then("the wizard kept", OnPage(ExperimentPage),
              [&](QWidget* w) {
                  EXPECT_EQ(SessionCells(S()), before) << "the session is as it was";
                  ClickOn(w, DynamicWizard::kNextId);
              })
        .On("888",
            [&](QWidget* w) {
                EXPECT_EQ(Control<QLineEdit>(w, ExperDesignDlg0::kNameId)->text(), name);
                EXPECT_EQ(Control<QPlainTextEdit>(w, ExperDesignDlg0::kDescriptionId)->toPlainText(),
                          description);
                EXPECT_TRUE(Control<QRadioButton>(w, ExperDesignDlg0::kVariableId)->isChecked());
                ClickOn(w, 1);
            })
        .On("872", [](QWidget* w) { ClickOn(w, 1); })
        .On("MessageBox", [&](QWidget* w) {
            asked.push_back(BoxText(w));
            testing_support::ClickBoxButton(w, message_box::IdNo);
        });
    walk.Start();
    ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"File", "Import Wizard..."}));
    ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
    EXPECT_EQ(fileDialogs, 1) << "the files were chosen once";
    EXPECT_EQ(asked, (std::vector<std::string>(2, "The session has been changed. Do you want to save?")));
    ExpectTheSamples(12, 3, "Signal");
    ASSERT_NE(S().ExperimentDesign(), nullptr);
    EXPECT_EQ(S().ExperimentDesign()->Name, name.toStdString());
    EXPECT_EQ(S().ExperimentDesign()->DescriptionText, description.toStdString());
    EXPECT_EQ(S().ExperimentDesign()->ReplicatesOnChip, 0) << "store average";
    EXPECT_EQ(frame_->Imports().LastCall(), "ImportString");
}


// The frame's title names the session in one form on every road: "Tarvex Orbo - [NAME]" with the name of
// its file, extension and all, as a Load shows it, and "Nameless Session" while it has no file; a
// maximized window adds its own title after it, as MDI frames do. A change and its undo leave it as it was.
TEST_F(ImportRoadTest, TheTitleNamesTheSessionInOneFormOnEveryRoad) {
    const auto title = [this] {
        QString shown = frame_->windowTitle();
        if (const QMdiSubWindow* front = frame_->MdiClient()->activeSubWindow(); front && front->isMaximized()) {
            const QString child = " - [" + front->windowTitle() + "]";
            EXPECT_TRUE(shown.endsWith(child)) << shown.toStdString();
            shown.chop(child.size());
        }
        return shown.toStdString();
    };
    const auto named = [](const std::string& name) { return "Tarvex Orbo - [" + name + "]"; };
    const std::string nameless = named("Nameless Session");
    // The name typed into the file dialog; the file written is `file`.
    const auto saveWith = [this](const QStringList& menu, const std::string& typed, const std::filesystem::path& file) {
        testing_support::ScopedBoxAnswers boxes;
        testing_support::OnNextModal accept([typed](QWidget* w) {
            testing_support::AcceptFileDialog(w, QString::fromStdString(typed));
        });
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, menu));
        ASSERT_TRUE(accept.Seen());
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : std::string());
    };
    const auto importFromMenu = [this](const QString& item) {
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        testing_support::Walk walk;
        MergedFileSteps(walk, Data(), "Patients");
        walk.Start();
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"File", item}));
        ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
        ASSERT_EQ(S().RowCount(), 12);
    };
    EXPECT_EQ(title(), nameless) << "at the start";

    importFromMenu("Import Wizard");
    EXPECT_EQ(title(), nameless) << "an import not saved yet";

    // The first Save asks for the file.
    const std::filesystem::path wb500 = folder_ / "wb500.tvs";
    saveWith({"File", "Save  Session..."}, wb500.string(), wb500);
    EXPECT_EQ(title(), named("wb500.tvs")) << "after the first save";

    // A change and its undo.
    ASSERT_TRUE(frame_->Calculations().RunCommand("CreateLayer(\"more\")"));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_EQ(title(), named("wb500.tvs")) << "after a change";
    ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"Edit", "Undo"}));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_EQ(title(), named("wb500.tvs")) << "after its undo";

    {
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"File", "New Session"}));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    }
    EXPECT_EQ(title(), nameless) << "after New Session";

    {
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        testing_support::OnNextModal accept([&wb500](QWidget* w) {
            testing_support::AcceptFileDialog(w, QString::fromStdString(wb500.string()));
        });
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"File", "Load Session..."}));
        ASSERT_TRUE(accept.Seen());
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    }
    EXPECT_EQ(title(), named("wb500.tvs")) << "after a Load of the same file";

    {
        testing_support::Walk walk;
        AnswerDesignFile(walk, {}, {});
        walk.Start();
        frame_->RunCommand(ID_REIMPORT);
        ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
    }
    EXPECT_EQ(title(), named("wb500.tvs")) << "after a Reimport";

    saveWith({"File", "Save Session As..."}, (folder_ / "wb501.tvs").string(), folder_ / "wb501.tvs");
    EXPECT_EQ(title(), named("wb501.tvs")) << "after Save As";
    saveWith({"File", "Save Session As..."}, (folder_ / "wb502").string(), folder_ / "wb502.TVS");
    EXPECT_EQ(title(), named("wb502.TVS")) << "after Save As of a name without its extension";

    importFromMenu("Import Wizard...");
    EXPECT_EQ(title(), nameless) << "an import into a new session";
}

// One file per array imported, its files then moved to another folder: Import Wizard > "Add or remove arrays
// from an existing experimental design" > Yes, the design dialogs with a name typed and the new data
// directory, Finish, and Yes at "Do you want to save the previous setup?". The save dialog proposes the file
// of the typed name in the data directory: the name the person types there is the file written, and the
// reimport reads it. A cancelled save writes nothing and the design travels as its text; a file that cannot
// be written is said. Nothing is written into the folder the program was started from.
TEST_F(ImportRoadTest, TheSetupFileNamedAtTheWizardsSaveQuestionIsWritten) {
    InstallTheDeliveredDefinitions();
    const std::vector<std::filesystem::path> files = WriteSamples(12, 3);
    {
        testing_support::Walk walk;
        StartOnTheDeliveredSampleFormat(walk);
        walk.Then("the mapping page", OnPage(MappingPage),
                  [](QWidget* w) { ClickOn(w, DynamicWizard::kNextId); });
        ChooseTheFiles(walk, files);
        walk.Start();
        frame_->RunCommand(ID_IMPORT_WIZARD);
        ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
    }
    ASSERT_EQ(S().ColumnCount(), 3);
    const std::filesystem::path moved = folder_ / "moved";
    std::filesystem::create_directories(moved);
    for (const auto& f : files)
        std::filesystem::rename(f, moved / f.filename());
    std::ofstream(folder_ / "plain-file") << "a file, not a folder\n";
    const std::filesystem::path started = std::filesystem::current_path();
    const auto setupFilesIn = [](const std::filesystem::path& folder) {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (QString::fromStdString(e.path().extension().string()).compare(".xps", Qt::CaseInsensitive) ==
                0)
                found.push_back(e.path().filename().string());
        return found;
    };
    const std::vector<std::string> startedWith = setupFilesIn(started);
    const struct {
        const char* name;
        // The file typed into the save dialog; none: the dialog is cancelled.
        std::optional<std::filesystem::path> typed;
        bool written;
        const char* call;
    } cases[] = {
        {"a name typed", folder_ / "kept.XPS", true, "Reimport"},
        {"the save dialog cancelled", std::nullopt, false, "ReimportString"},
        {"a file that cannot be written", folder_ / "plain-file" / "kept.XPS", false, "ReimportString"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        QString proposed;
        std::string failure;
        testing_support::Walk walk;
        walk.Then("the start type", OnPage(TypePage),
                  [](QWidget* w) {
                      ClickOn(w, ImportWizType::kFirstOptionId + int{import::kExistingDesign});
                      ClickOn(w, DynamicWizard::kNextId);
                  })
            .On("MessageBox",
                [&](QWidget* w) {
                    asked.push_back(BoxText(w));
                    testing_support::ClickBoxButton(w, message_box::IdYes);
                })
            .On("888",
                [](QWidget* w) {
                    TypeInto(w, ExperDesignDlg0::kNameId, "Kidney series");
                    ClickOn(w, 1);
                })
            .On("872",
                [&](QWidget* w) {
                    TypeInto(w, ExperDesignDlg1::kDataDirId, QString::fromStdString(moved.string()));
                    ClickOn(w, 1);
                })
            .On("MessageBox",
                [&](QWidget* w) {
                    asked.push_back(BoxText(w));
                    testing_support::ClickBoxButton(w, message_box::IdYes);
                })
            .On("FileDialog", [&](QWidget* w) {
                auto* dialog = static_cast<QFileDialog*>(w);
                proposed = dialog->directory().filePath(dialog->selectedFiles().value(0).section('/', -1));
                if (c.typed)
                    testing_support::AcceptFileDialog(w, QString::fromStdString(c.typed->string()));
                else
                    dialog->reject();
            });
        if (c.typed && !c.written)
            walk.On("MessageBox", [&](QWidget* w) {
                failure = BoxText(w);
                testing_support::ClickBoxButton(w, message_box::IdOk);
            });
        walk.Start();
        frame_->RunCommand(ID_IMPORT_WIZARD);
        ASSERT_TRUE(WalkThrough(walk, *frame_)) << "waiting for " << walk.Waiting();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_NE(asked[0].find("change the active session"), std::string::npos) << asked[0];
        EXPECT_EQ(asked[1], "Do you want to save the previous setup?");
        EXPECT_EQ(proposed.toStdString(), (moved / "Kidney series.XPS").string());
        if (c.typed && !c.written) EXPECT_NE(failure.find(c.typed->string()), std::string::npos) << failure;
        EXPECT_EQ(c.typed && std::filesystem::exists(*c.typed), c.written);
        if (c.written) {
            import::ExperimentDesign saved;
            ASSERT_TRUE(import::ReadExperimentFile(*c.typed, saved));
            EXPECT_EQ(saved.DataDir, moved.string());
            std::ostringstream program;
            S().FindProgramById(1)->Print(program);
            EXPECT_NE(program.str().find("Reimport(\"" + c.typed->string() + "\")"), std::string::npos)
                << program.str();
        }
        EXPECT_EQ(frame_->Imports().LastCall(), c.call);
        ASSERT_NE(S().ExperimentDesign(), nullptr);
        EXPECT_EQ(S().ExperimentDesign()->DataDir, moved.string())
            << "the reimport read the design as edited";
        EXPECT_EQ(S().ExperimentDesign()->Name, "Kidney series");
        ExpectTheSamples(12, 3, "Signal");
        std::filesystem::remove(folder_ / "kept.XPS");
        EXPECT_EQ(setupFilesIn(started), startedWith) << "nothing is written where the program was started";
    }
}

} // namespace import_commands_test
