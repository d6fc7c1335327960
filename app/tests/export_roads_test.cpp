// Sessions built at the desktop the way people build them, exported as a script and run again: by the
// runner and by Run Script in a new session, each road gives the session that was exported. What a data
// file names stays data in the exported script, the template and the report. Saved and opened again, in
// either calculation mode, a session is the one that was saved.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/groups_dialog_road.h"
#include "app/tests/person_road.h"
#include "app/tests/rebuilt_session.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/files/session_file_commands.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "dialogs/layer/session_object_dlgs.h"
#include "foundation/message_box.h"
#include "foundation/testing/html_check.h"
#include "foundation/xml_writer.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "import/formats.h"
#include "import/ui/dynamic_wizard.h"
#include "import/ui/import_wizard_pages.h"
#include "import/ui/import_wizard_sheet.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "query/ui/query_dialog.h"
#include "query/ui/query_pages.h"
#include "script/builtins/script_running_functions.h"
#include "script/core/basic_types.h"
#include "script/ide/calc_mode_dlgs.h"
#include "script/ide/easy_edit.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"

namespace export_roads_test {

namespace fs = std::filesystem;
using platform::qt::FindControl;
using testing_support::Rebuilt;
using testing_support::Walk;

// A leukaemia chip as an expression archive serves its text table: description lines, the arrays'
// lineage (B or T) on a line of its own, a begin marker, the title row, one row per probe set with its
// symbol, an end marker; CRLF line ends. Every fifth probe set is bright.
std::string ChipText(int genes, int arrays) {
    std::string t;
    const auto line = [&t](const std::string& s) { t += s + "\r\n"; };
    line("^DATASET = GDS4242");
    line("!dataset_title = Acute lymphoblastic leukaemia, B and T lineage");
    for (int k = 0; k < 5; ++k)
        line("!dataset_description = part " + std::to_string(k) + ", made for the tests, with, commas");
    std::string titles = "ID_REF\tIDENTIFIER", lineage = "!lineage\t";
    for (int j = 0; j < arrays; ++j) {
        titles += "\tGSM" + std::to_string(9001 + j);
        lineage += std::string("\t") + (j % 3 == 0 ? "T" : "B") + std::to_string(1 + j % 4);
    }
    line(lineage);
    line("!dataset_table_begin");
    line(titles);
    for (int i = 0; i < genes; ++i) {
        std::string row = std::to_string(1000 + i) + "_at\tG" + std::to_string(i);
        for (int j = 0; j < arrays; ++j) {
            const double v = 150 + 40 * std::sin(1.3 * i + 0.7 * j) + 25 * ((i * 7 + j * 3) % 5) +
                             (i % 5 == 0 ? 160 : 0) + (j % 3 == 0 && i % 4 == 0 ? 60 : 0);
            char text[32];
            std::snprintf(text, sizeof text, "\t%.1f", v);
            row += text;
        }
        line(row);
    }
    line("!dataset_table_end");
    return t;
}

// Groups of the arrays by their lineage, as a person writes the script.
constexpr const char* kLineageScript =
    "// The arrays by their lineage.\n"
    "integer f = ColGetFieldNr(\"lineage\");\n"
    "ColGroupAdd(\"B\", StringRegularQuery(Array_fields, f, \"^B\", true));\n"
    "ColGroupAdd(\"T\", StringRegularQuery(Array_fields, f, \"^T\", true));\n";

// A layer norm of the chip's values with each probe set standardised, as a runner's script makes it.
constexpr const char* kNormScript =
    "CreateLayer(\"norm\");\n"
    "NormalizeRow(LayerByName(\"norm\"), LayerByName(\"expressMatrix\"), "
    "RowMean(LayerByName(\"expressMatrix\"), 'Complete set'), RowDev(LayerByName(\"expressMatrix\"), "
    "'Complete set'));\n";

class ExportRoadsTest : public testing_support::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        if (HasFatalFailure()) return;
        // The structure of the chip's table, kept as a custom format of the person's: two rows of array
        // fields (the lineage above the table, the titles), two gene fields before the values, the arrays
        // known by their titles; the lines that describe the file are passed over.
        import::Format format;
        format.Name = "Leukaemia chip";
        format.FileType = import::FileKind::Merged;
        format.Extension = "txt";
        format.SkipDescription = true;
        format.SkipLine = 2;
        format.MergedFieldCounter = 2;
        format.ReadGeneTitle = true;
        format.ReadGeneKey = 0;
        format.ReadArrayKey = 1;
        KeepFormat(format);
    }
    session::Session& S() { return frame_->GetSession(); }

    // The menu item chosen with the mouse, with the windows it opens answered by the walk; then the wait
    // until the calculations it started have ended. A window that comes up once the walk is through fails
    // the test with its text and is closed.
    bool Choose(const QStringList& path, Walk& walk, int ms = 60000) {
        bool told = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [this, &told, &walk] {
            auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!w || !walk.Done() || acting_) return;
            QString text = w->windowTitle();
            for (const QLabel* label : w->findChildren<QLabel*>())
                text += "\n" + label->text();
            for (const QTextEdit* edit : w->findChildren<QTextEdit*>())
                text += "\n" + edit->toPlainText();
            for (const QPlainTextEdit* edit : w->findChildren<QPlainTextEdit*>())
                text += "\n" + edit->toPlainText();
            ADD_FAILURE() << "unexpected window: " << text.toStdString();
            told = true;
            w->reject();
        });
        watch.start(20);
        walk.Start();
        if (!person_road::ChooseMenu(*frame_, path)) return false;
        QElapsedTimer t;
        t.start();
        while (!walk.Done() && t.elapsed() < ms)
            QTest::qWait(10);
        EXPECT_TRUE(walk.Done()) << "waiting for " << walk.Waiting();
        const bool rest = testing_support::WaitForCalculations(*frame_, ms);
        return walk.Done() && !told && rest;
    }
    // The first of the texts that the File menu holds: the menu without a session names some items
    // otherwise.
    QString FileItem(const QStringList& texts) {
        for (QAction* top : frame_->menuBar()->actions())
            if (top->menu() && person_road::Plain(top->text()) == "File")
                for (const QString& text : texts)
                    if (person_road::ItemNamed(top->menu()->actions(), text)) return text;
        return texts.value(0);
    }
    // A step's act, during which the windows it opens (a progress window over its dialog) are its own.
    std::function<void(QWidget*)> Act(std::function<void(QWidget*)> act) {
        return [this, act](QWidget* w) {
            ++acting_;
            act(w);
            --acting_;
        };
    }
    auto Accept(const fs::path& file) {
        return Act([file](QWidget* w) {
            testing_support::AcceptFileDialog(w, QString::fromStdString(file.string()));
        });
    }
    static void Press(QWidget* w, int id) {
        QTest::mouseClick(FindControl<QPushButton>(w, id), Qt::LeftButton);
    }
    static void TypeInto(QWidget* field, const QString& text) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    // File > Import Wizard... on the chip with the person's format.
    bool ImportTheChip(const fs::path& file) {
        Walk walk;
        walk.On("792", Act([file](QWidget* w) {
                    auto* sheet = static_cast<ImportWizardSheet*>(w);
                    sheet->TypePage()->Choose(import::kMergedFile);
                    sheet->Next();
                    TypeInto(FindControl<QLineEdit>(sheet->MergedPage(), ImportWizMerged::kFileId),
                             QString::fromStdString(file.string()));
                    QListWidget* list = sheet->MergedPage()->List();
                    for (int i = 0; i < list->count(); ++i)
                        if (list->item(i)->text() == "Leukaemia chip") list->setCurrentRow(i);
                    sheet->Next();
                    sheet->Finish();
                }));
        return Choose({"File", FileItem({"Import Wizard...", "Import Wizard"})}, walk);
    }
    // Script > Run Script... on the file.
    bool RunScript(const fs::path& script) {
        Walk walk;
        walk.On("FileDialog", Accept(script));
        return Choose({"Script", "Run Script..."}, walk);
    }
    // Script > Add Command..., the command typed into the Expression Builder.
    bool TypeCommand(const std::string& command) {
        Walk walk;
        walk.On(QString::number(KEasyEdit::kTemplateId).toStdString(), Act([command](QWidget* w) {
                    QTest::keyClicks(FindControl<QPlainTextEdit>(w, KEasyEdit::kExpressionId),
                                     QString::fromStdString(command));
                    Press(w, 1);
                }));
        return Choose({"Script", "Add Command..."}, walk);
    }
    // Layer > Normalize Genes... (or Arrays) into a new layer, of the source layer when one is named, over
    // the subset when one is named.
    bool NormalizeInto(const char* menu, const std::string& layer, const std::string& source = {},
                       const std::string& subset = {}) {
        Walk walk;
        walk.Then(
            "the normalisation", [](QWidget* w) { return w->objectName() != "MessageBox"; },
            Act([layer, source, subset](QWidget* d) {
                const auto choose = [d](int id, const std::string& text) {
                    if (text.empty()) return;
                    auto* list = FindControl<QComboBox>(d, id);
                    list->setCurrentIndex(list->findText(QString::fromStdString(text)));
                    emit list->activated(list->currentIndex());
                };
                choose(layer_dlg::kIdSourceList, source);
                choose(layer_dlg::kIdSubsetList, subset);
                QTest::mouseClick(FindControl<QRadioButton>(d, layer_dlg::kIdNewLayer), Qt::LeftButton, {},
                                  QPoint(6, 6));
                TypeInto(FindControl<QLineEdit>(d, layer_dlg::kIdName), QString::fromStdString(layer));
                Press(d, layer_dlg::kIdOk);
            }));
        return Choose({"&Layer", menu}, walk);
    }
    // Edit > Gene Selection from Query...: the genes whose values on the layer lie in the range on all
    // but `mismatches` arrays.
    bool SelectGenes(const std::string& layer, const char* min, const char* max, const char* mismatches) {
        Walk walk;
        walk.Then(
            "the query", [](QWidget* w) { return qobject_cast<QueryDialog*>(w) != nullptr; },
            Act([=](QWidget* w) {
                auto& d = *qobject_cast<QueryDialog*>(w);
                d.Tabs()->setCurrentIndex(QueryDialog::kValuePage);
                QWidget* page = d.Tabs()->widget(QueryDialog::kValuePage);
                auto* layers = FindControl<QComboBox>(page, QueryPage1::kLayerId);
                layers->setCurrentIndex(layers->findText(QString::fromStdString(layer)));
                TypeInto(FindControl<QLineEdit>(page, QueryPage1::kMinId), min);
                TypeInto(FindControl<QLineEdit>(page, QueryPage1::kMaxId), max);
                TypeInto(FindControl<QLineEdit>(page, QueryPage1::kMismatchId), mismatches);
                Press(w, 1);
            }));
        return Choose({"&Edit", "Gene Selection from Query..."}, walk);
    }
    // Subset > Selection to Subset... under the name.
    bool SelectionToSubset(const std::string& name) {
        Walk walk;
        walk.On(QString::number(KSubsetDialog::kTemplateId).toStdString(), Act([name](QWidget* d) {
                    TypeInto(FindControl<QLineEdit>(d, KSubsetDialog::kIdName), QString::fromStdString(name));
                    Press(d, 1);
                }));
        return Choose({"&Subset", "&Selection to Subset..."}, walk);
    }
    // Analysis > Cluster Analysis... of the genes or of the arrays.
    bool Cluster(bool arrays) {
        Walk walk;
        walk.Then(
            "the cluster analysis", [](QWidget* w) { return w->objectName() != "MessageBox"; },
            Act([arrays](QWidget* d) {
                if (arrays) {
                    auto* columns = FindControl<QRadioButton>(d, 1032);
                    QTest::mouseClick(columns, Qt::LeftButton, {}, QPoint(6, columns->height() / 2));
                }
                Press(d, 1);
            }));
        return Choose({"&Analysis", "Cluster Analysis..."}, walk);
    }
    // File > Export Session > As Script...
    bool ExportScript(const fs::path& script) {
        Walk walk;
        walk.On("FileDialog", Accept(script));
        return Choose({"File", "Export Session", "As Script..."}, walk);
    }
    // File > Load Session... on the document.
    bool LoadSession(const fs::path& document) {
        Walk walk;
        walk.On("FileDialog", Accept(document));
        return Choose({"File", FileItem({"Load Session...", "Load..."})}, walk);
    }
    // The chip of 40 probe sets on 24 arrays, written beside the person's files and imported.
    void ImportAChip() {
        const fs::path chip = folder_ / "all_slice.txt";
        std::ofstream(chip, std::ios::binary) << ChipText(40, 24);
        ASSERT_TRUE(ImportTheChip(chip));
        ASSERT_EQ(S().ColumnCount(), 24);
    }
    // plate.xps beside the person's files: the design of that chip (written beside it) in the person's
    // format, as the runner's scripts name it.
    void WriteThePlate() {
        const fs::path chip = folder_ / "all_slice.txt";
        std::ofstream(chip, std::ios::binary) << ChipText(40, 24);
        import::ExperimentDesign design;
        design.Name = "Plate";
        design.Format = "Leukaemia chip";
        design.Filename = chip.string();
        std::string error;
        ASSERT_TRUE(import::WriteExperimentFile(folder_ / "plate.xps", design, &error)) << error;
    }
    // The runner on the text, kept as NAME.tqs, with the plate for its commandline; the session it saved as
    // NAME.tvs, or nothing when it failed.
    fs::path SavedByTheRunner(const std::string& name, const std::string& text) {
        const fs::path script = folder_ / (name + ".tqs");
        std::ofstream(script, std::ios::binary) << text;
        const fs::path saved = folder_ / (name + ".tvs");
        std::string error;
        const int rc =
            RunTheRunner(script, {"plate.xps", "--save", QString::fromStdString(saved.string())}, &error);
        if (rc == 0 && fs::exists(saved)) return saved;
        ADD_FAILURE() << "rc " << rc << ": " << error << text;
        return {};
    }
    // The session exported as a script and run by the runner: the session the runner saved, as Rebuilt
    // writes it; the runner's error and the script's text go into the failure.
    std::string ExportedAndRunByTheRunner(const std::string& name) {
        const fs::path exported = folder_ / (name + ".tqs");
        EXPECT_TRUE(ExportScript(exported));
        const fs::path saved = folder_ / (name + ".tvs");
        std::string err;
        const int rc = RunTheRunner(exported, {"--save", QString::fromStdString(saved.string())}, &err);
        if (rc != 0) return "rc " + std::to_string(rc) + ": " + err + "\n" + ReadAll(exported);
        return Saved(saved);
    }
    // File > New Session, the changed session not saved.
    bool NewSession() {
        Walk walk;
        walk.On("MessageBox",
                Act([](QWidget* box) { testing_support::ClickBoxButton(box, message_box::IdNo); }));
        return Choose({"File", "&New Session"}, walk);
    }
    // The runner on the script with the arguments after it; its exit code, and its standard error in `err`.
    int RunTheRunner(const fs::path& script, QStringList more, std::string* err = nullptr) {
        QProcess runner;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TARVEX_STARTUP_DIR", QString::fromStdString(platform::StartupFolder().string()));
        env.insert("TARVEX_PROGRAM_DIR", QString::fromStdString((folder_ / "program").string()));
        runner.setProcessEnvironment(env);
        runner.setWorkingDirectory(QString::fromStdString(folder_.string()));
        runner.start(TARVEX_SCRIPT_RUNNER, QStringList{QString::fromStdString(script.string())} + more);
        EXPECT_TRUE(runner.waitForFinished(120000));
        if (err) *err = runner.readAllStandardError().toStdString();
        return runner.exitCode();
    }
    // The session the runner saved, as Rebuilt writes it.
    std::string Saved(const fs::path& document) {
        session::Session again;
        script::RegisterRunScriptFunction(again.UserScope(), &again);
        EXPECT_TRUE(session::LoadSessionDocument(again, document).ok);
        return Rebuilt(again);
    }
    static std::string ReadAll(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    int acting_ = 0;
};

// The whole road of a person's session: the chip through the wizard, groups B and T by a script of the
// person's, the genes normalised into a new layer, a selection by a value query made a subset, trees of the
// genes and of the arrays; exported, it rebuilds the same session in the runner and at the desktop.
TEST_F(ExportRoadsTest, APersonsSessionRebuildsFromItsScriptInTheRunnerAndAtTheDesktop) {
    const fs::path chip = folder_ / "all_slice.txt";
    std::ofstream(chip, std::ios::binary) << "\xEF\xBB\xBF" << ChipText(40, 24);
    const fs::path lineage = folder_ / "lineage.tqs";
    std::ofstream(lineage, std::ios::binary) << kLineageScript;

    ASSERT_TRUE(ImportTheChip(chip));
    ASSERT_EQ(S().RowCount(), 40) << testing_support::SessionCells(S()).substr(0, 3000);
    ASSERT_EQ(S().ColumnCount(), 24);
    ASSERT_TRUE(RunScript(lineage));
    ASSERT_TRUE(NormalizeInto("Normalize Genes...", "zgenes"));
    ASSERT_TRUE(SelectGenes("expressMatrix", "250", "10000", "6"));
    ASSERT_TRUE(SelectionToSubset("bright"));
    ASSERT_TRUE(Cluster(false));
    ASSERT_TRUE(Cluster(true));
    const std::string built = Rebuilt(S());
    ASSERT_NE(built.find("grouping Array_group of columns: B ="), std::string::npos) << built;
    ASSERT_NE(built.find("layer zgenes"), std::string::npos) << built;
    ASSERT_NE(built.find("subset bright rows 0 5 10"), std::string::npos) << built;
    ASSERT_NE(built.find("row tree of"), std::string::npos) << built;
    ASSERT_NE(built.find("column tree of"), std::string::npos) << built;

    const fs::path exported = folder_ / "export.tqs";
    ASSERT_TRUE(ExportScript(exported));
    const std::string text = ReadAll(exported);

    // tarvex-script export.tqs --save rt.tvs
    const fs::path saved = folder_ / "rt.tvs";
    std::string err;
    ASSERT_EQ(RunTheRunner(exported, {"--save", QString::fromStdString(saved.string())}, &err), 0)
        << err << text;
    EXPECT_EQ(Saved(saved), built) << text;

    // File > New Session, then Script > Run Script... at the desktop.
    ASSERT_TRUE(NewSession());
    ASSERT_EQ(S().RowCount(), 0);
    ASSERT_TRUE(RunScript(exported));
    EXPECT_EQ(Rebuilt(S()), built) << text;
}

// Commands typed as a person types them (Script > Add Command...): a layer made by CreateLayer and filled
// through LayerByName, a subset made by CreateVar that no later command names. The export makes both.
TEST_F(ExportRoadsTest, VariablesMadeByTypedCommandsAreRebuiltHoweverTheCommandsNameThem) {
    ImportAChip();
    ASSERT_TRUE(TypeCommand("CreateLayer(\"plain\")"));
    ASSERT_TRUE(TypeCommand("NormalizeRow(LayerByName(\"plain\"), LayerByName(\"expressMatrix\"), "
                            "RowMean(LayerByName(\"expressMatrix\"), 'Complete set'), "
                            "RowDev(LayerByName(\"expressMatrix\"), 'Complete set'))"));
    ASSERT_TRUE(TypeCommand("CreateVar(\"spare\", \"SUBSET\")"));
    // A variable of a type that no function finds by its name, set by a command that names it.
    ASSERT_TRUE(TypeCommand("CreateVar(\"cut\", \"float\")"));
    ASSERT_TRUE(TypeCommand("'cut' = 2.5"));
    const std::string built = Rebuilt(S());
    ASSERT_NE(built.find("variable cut = 2.5"), std::string::npos) << built;
    ASSERT_NE(built.find("layer plain"), std::string::npos) << built;
    ASSERT_NE(built.find("subset spare"), std::string::npos) << built;
    EXPECT_EQ(ExportedAndRunByTheRunner("typed"), built);
}

// Names the session takes that hold what ends a statement, a block, a literal or a comment of the script:
// the export writes them so that they read back as the same names.
TEST_F(ExportRoadsTest, NamesHoldingTheScriptsClosersAreWrittenSoThatTheyReadBack) {
    ImportAChip();
    for (const char* name : {"a // b", "c; d", "e { f } g", "h \" i", "j */ k"}) {
        SCOPED_TRACE(name);
        std::ostringstream literal;
        script::WriteStringConstant(literal, name);
        ASSERT_TRUE(TypeCommand("CreateLayer(" + literal.str() + ")"));
        ASSERT_TRUE(
            TypeCommand("NormalizeRow(LayerByName(" + literal.str() +
                        "), LayerByName(\"expressMatrix\"), RowMean('expressMatrix', 'Complete set'), "
                        "RowDev('expressMatrix', 'Complete set'))"));
    }
    // A subset of the dialog under such a name.
    S().GetSelection(true)->Toggle(3);
    S().GetSelection(true)->Commit();
    ASSERT_TRUE(SelectionToSubset("l // m; {n}"));
    const std::string built = Rebuilt(S());
    ASSERT_NE(built.find("layer a // b"), std::string::npos) << built;
    ASSERT_NE(built.find("subset l // m; {n} rows 3;"), std::string::npos) << built;
    EXPECT_EQ(ExportedAndRunByTheRunner("names"), built);
}

// A session the runner made and saved, opened at the desktop after its script was deleted: the export
// carries the script's text, so it rebuilds the session without the file.
TEST_F(ExportRoadsTest, ARunnerMadeSessionExportsTheTextOfItsScript) {
    WriteThePlate();
    const fs::path saved = SavedByTheRunner("writer", std::string("Reimport(commandline);\n") + kNormScript);
    ASSERT_FALSE(saved.empty());
    fs::remove(folder_ / "writer.tqs");
    ASSERT_TRUE(LoadSession(saved));
    const std::string built = Rebuilt(S());
    ASSERT_NE(built.find("layer norm"), std::string::npos) << built;
    EXPECT_EQ(ExportedAndRunByTheRunner("from_w"), built);
}

// The chip normalised into zgenes, then Edit > Set Calculation Mode and Layer > Normalize Arrays... into
// zarr: the template exported then reads expressMatrix alone, and applies to a session that has only that.
TEST_F(ExportRoadsTest, ATemplateAppliesToASessionThatHasWhatItsStepsRead) {
    ImportAChip();
    ASSERT_TRUE(NormalizeInto("Normalize Genes...", "zgenes"));
    {
        Walk walk;
        walk.On(QString::number(EndInitFazeDlg::kTemplateId).toStdString(),
                Act([](QWidget* d) { Press(d, 1); }));
        ASSERT_TRUE(Choose({"&Edit", "Set Calculation Mode"}, walk));
    }
    ASSERT_FALSE(S().IsInitialisationPhase());
    ASSERT_TRUE(NormalizeInto("Normalize Arrays...", "zarr", "expressMatrix"));
    const fs::path tpl = folder_ / "zarr.tpl";
    {
        Walk walk;
        walk.On("FileDialog", Accept(tpl));
        ASSERT_TRUE(Choose({"File", "Export Session", "As Template..."}, walk));
    }
    const std::string text = ReadAll(tpl);
    ASSERT_NE(text.find("NormalizeColumn(&apos;zarr&apos;, &apos;expressMatrix&apos;"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("zgenes"), std::string::npos) << text;

    // golub: the same chip in a new session, expressMatrix alone.
    ASSERT_TRUE(NewSession());
    ASSERT_TRUE(ImportTheChip(folder_ / "all_slice.txt"));
    ASSERT_EQ(S().FindVariable("zgenes"), nullptr);
    {
        Walk walk;
        walk.On("FileDialog", Accept(tpl));
        ASSERT_TRUE(Choose({"&Edit", "Apply Template..."}, walk));
    }
    ASSERT_NE(S().FindVariable("zarr"), nullptr);
    EXPECT_NE(Rebuilt(S()).find("layer zarr\n"), std::string::npos);
}

// A template whose step reads a layer and a subset made before the calculation mode was set: applied to a
// session that has neither, the one refusal names both, and nothing of the template is taken in.
TEST_F(ExportRoadsTest, ATemplateRefusedByASessionNamesEverythingItLacks) {
    ImportAChip();
    ASSERT_TRUE(NormalizeInto("Normalize Genes...", "zgenes"));
    S().GetSelection(true)->Toggle(2);
    S().GetSelection(true)->Commit();
    ASSERT_TRUE(SelectionToSubset("bright"));
    {
        Walk walk;
        walk.On(QString::number(EndInitFazeDlg::kTemplateId).toStdString(),
                Act([](QWidget* d) { Press(d, 1); }));
        ASSERT_TRUE(Choose({"&Edit", "Set Calculation Mode"}, walk));
    }
    ASSERT_TRUE(NormalizeInto("Normalize Arrays...", "zarr", "zgenes", "bright"));
    const fs::path tpl = folder_ / "zarr.tpl";
    {
        Walk walk;
        walk.On("FileDialog", Accept(tpl));
        ASSERT_TRUE(Choose({"File", "Export Session", "As Template..."}, walk));
    }
    const std::string text = ReadAll(tpl);
    ASSERT_NE(text.find("<Layer Name=\"zgenes\" Root=\"1\"/>"), std::string::npos) << text;
    ASSERT_NE(text.find("<Subset Name=\"bright\" Blocked=\"1\"/>"), std::string::npos) << text;

    ASSERT_TRUE(NewSession());
    ASSERT_TRUE(ImportTheChip(folder_ / "all_slice.txt"));
    const std::size_t programs = S().ProgramCount();
    QString told;
    {
        Walk walk;
        walk.On("FileDialog", Accept(tpl))
            .On("MessageBox", Act([&told](QWidget* box) {
                    if (auto* message = qobject_cast<QMessageBox*>(box)) told = message->text();
                    testing_support::ClickBoxButton(box, message_box::IdOk);
                }));
        ASSERT_TRUE(Choose({"&Edit", "Apply Template..."}, walk));
    }
    EXPECT_TRUE(told.contains("Unknown variable 'zgenes', 'bright' encountered during loading."))
        << told.toStdString();
    EXPECT_TRUE(told.contains("the layer 'zgenes' and the subset 'bright', which this session lacks"))
        << told.toStdString();
    EXPECT_EQ(S().FindVariable("zarr"), nullptr);
    EXPECT_EQ(S().ProgramCount(), programs);
}

// What a data file names (a design's session name, its data file's name), what a person names (layers,
// subsets, groupings, groups, comments, script files) and the texts the session keeps, each holding a line
// end, "*/", quotes or a brace with a command after it: the exported script runs in the runner without
// --trust and at the desktop, starts nothing, and builds the same names again.
TEST_F(ExportRoadsTest, NothingInANameOrTextBecomesACommandOfTheExportedScript) {
    const fs::path chip = folder_ / "chip \"x\" ~l ; {}.txt";
    std::ofstream(chip, std::ios::binary) << ChipText(40, 24);
    // The design as a file of data: its name holds a line break, a command and a comment's opening.
    const fs::path xps = folder_ / "signals.xps";
    std::string file = chip.string();
    ReplaceAll(file, "&", "&amp;");
    ReplaceAll(file, "\"", "&quot;");
    std::ofstream(xps, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<ExperimentDesign ReplicatesOnChip=\"1\" "
           "IsTime=\"0\"><Name>Signals&#10;execute(&quot;/usr/bin/touch INJ1&quot;);&#10;//</Name>"
           "<DescriptionText/><Format>Leukaemia chip</Format><Mapping/><Organism/><Filename>"
        << file
        << "</Filename><GeneAnnotFile/><SkipGeneID/><GeneKey/><SpotKey/><DataDir/><Query/><QueryCode/>"
           "<OrginalExperiment/><Descriptions/></ExperimentDesign>\n";
    const std::string sessionName = "Signals\nexecute(\"/usr/bin/touch INJ1\");\n//";
    {
        // File > Import Wizard: an existing design, not edited.
        Walk walk;
        walk.Then(
                "the start type",
                [](QWidget* w) {
                    auto* sheet = qobject_cast<ImportWizardSheet*>(w);
                    return sheet && sheet->CurrentPage() == sheet->TypePage();
                },
                Act([](QWidget* w) {
                    QTest::mouseClick(FindControl<QAbstractButton>(w, ImportWizType::kFirstOptionId +
                                                                          int{import::kExistingDesign}),
                                      Qt::LeftButton);
                    Press(w, DynamicWizard::kNextId);
                }))
            .On("FileDialog", Accept(xps))
            .On("MessageBox",
                Act([](QWidget* box) { testing_support::ClickBoxButton(box, message_box::IdNo); }));
        ASSERT_TRUE(Choose({"File", FileItem({"Import Wizard...", "Import Wizard"})}, walk));
    }
    ASSERT_NE(S().SessionVariable(), nullptr);
    ASSERT_EQ(S().SessionVariable()->name, sessionName);
    const char* const layer = "L */ execute(~\"/usr/bin/touch INJ2~\"); /* ~l x";
    ASSERT_TRUE(TypeCommand(std::string("CreateLayer(\"") + layer + "\")"));
    ASSERT_TRUE(TypeCommand(std::string("NormalizeRow(LayerByName(\"") + layer +
                            "\"), 'expressMatrix', RowMean('expressMatrix', 'Complete set'), "
                            "RowDev('expressMatrix', 'Complete set'))"));
    ASSERT_TRUE(TypeCommand(std::string("SetVarComment(\"") + layer +
                            "\", \"c~l execute(~\"/usr/bin/touch INJ3~\"); /* ~r\")"));
    S().GetSelection(false)->Toggle(1);
    S().GetSelection(false)->Commit();
    ASSERT_TRUE(testing_support::MakeGroupingOfTheSelection(*frame_, false,
                                                            "G { execute(\"/usr/bin/touch INJ4\"); }",
                                                            "g\"); execute(\"/usr/bin/touch INJ5\"); (\""));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    S().GetSelection(true)->Toggle(2);
    S().GetSelection(true)->Commit();
    ASSERT_TRUE(SelectionToSubset("S } execute(\"/usr/bin/touch INJ6\"); {"));
    const fs::path script = folder_ / "run ~l } me; {.tqs";
    std::ofstream(script, std::ios::binary) << "// ends here */ \"\nCreateLayer(\"from ~\" script\");\n";
    ASSERT_TRUE(RunScript(script));
    const std::string built = Rebuilt(S());
    ASSERT_NE(built.find("layer from \" script"), std::string::npos) << built;

    const fs::path exported = folder_ / "signals.tqs";
    ASSERT_TRUE(ExportScript(exported));
    const std::string text = ReadAll(exported);
    const fs::path saved = folder_ / "signals.tvs";
    std::string err;
    ASSERT_EQ(RunTheRunner(exported, {"--save", QString::fromStdString(saved.string())}, &err), 0)
        << err << text;
    for (int n = 1; n <= 6; ++n)
        EXPECT_FALSE(fs::exists(folder_ / ("INJ" + std::to_string(n)))) << n << "\n" << text;
    EXPECT_EQ(Saved(saved), built) << text;

    // Run Script at the desktop starts nothing either.
    ASSERT_TRUE(NewSession());
    testing_support::CaughtStarts starts;
    ASSERT_TRUE(RunScript(exported));
    EXPECT_TRUE(starts.Taken().empty()) << text;
    EXPECT_EQ(Rebuilt(S()), built) << text;
}

// Session > Export Session > As Report...: the names and strings of the programs are text of the report,
// never its markup.
TEST_F(ExportRoadsTest, TheReportWritesTheSessionsTextsAsText) {
    ImportAChip();
    ASSERT_TRUE(TypeCommand("CreateLayer(\"<img src=x onerror=alert(1)>\")"));
    ASSERT_TRUE(
        TypeCommand("NormalizeRow(LayerByName(\"<img src=x onerror=alert(1)>\"), 'expressMatrix', "
                    "RowMean('expressMatrix', 'Complete set'), RowDev('expressMatrix', 'Complete set'))"));
    ASSERT_TRUE(TypeCommand("ColAddField(\"<script>alert(2)</script>\")"));
    ASSERT_TRUE(TypeCommand("CreateLayer(\"r}{\\object \\par\")"));
    ASSERT_TRUE(
        TypeCommand("NormalizeRow(LayerByName(\"r}{\\object \\par\"), 'expressMatrix', "
                    "RowMean('expressMatrix', 'Complete set'), RowDev('expressMatrix', 'Complete set'))"));
    for (const char* name : {"report.html", "report.rtf"}) {
        SCOPED_TRACE(name);
        const fs::path report = folder_ / name;
        Walk walk;
        walk.On("FileDialog", Accept(report));
        ASSERT_TRUE(Choose({"File", "Export Session", "As Report..."}, walk));
        const std::string text = ReadAll(report);
        if (report.extension() == ".html") {
            EXPECT_EQ(text.find("<img"), std::string::npos) << text;
            EXPECT_EQ(text.find("<script"), std::string::npos) << text;
            EXPECT_NE(text.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos) << text;
            EXPECT_NE(text.find("&lt;script&gt;alert(2)&lt;/script&gt;"), std::string::npos) << text;
            EXPECT_NE(text.find("<I>expressMatrix</I>"), std::string::npos)
                << "the report's own markup stays: " << text;
        } else {
            EXPECT_EQ(text.find("r}{\\object"), std::string::npos) << text;
            EXPECT_NE(text.find("r\\}\\{\\\\object \\\\par"), std::string::npos) << text;
            EXPECT_NE(text.find("\\i expressMatrix\\i0 "), std::string::npos) << text;
        }
    }
}

// File > Export Session > As Report...: "Webpage (*.HTML)" chosen in the dialog's list of types, the name
// typed without extension and Return: the report is written as a webpage under that type's extension, and
// the rich-text file of the same name beside it is neither asked about nor touched.
TEST_F(ExportRoadsTest, TheReportTypeChosenInTheDialogGivesTheExtensionAndTheFormat) {
    ImportAChip();
    ASSERT_TRUE(NormalizeInto("Normalize Genes...", "zgenes"));
    const fs::path old = folder_ / "report.RTF";
    std::ofstream(old, std::ios::binary) << "{\\rtf1 an older report}";
    Walk walk;
    walk.On("FileDialog", Act([this](QWidget* w) {
                auto* types = w->findChild<QComboBox*>("fileTypeCombo");
                auto* name = w->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_TRUE(types && name);
                types->setFocus();
                const int webpage = types->findText("Webpage (*.HTML)");
                ASSERT_GT(webpage, types->currentIndex());
                while (types->currentIndex() < webpage)
                    QTest::keyClick(types, Qt::Key_Down);
                // The name pasted: typed, it would bring up the completer's list of the folder's files as
                // soon as the folder is read, and that list takes the Return.
                name->setFocus();
                name->setText(QString::fromStdString((folder_ / "report").string()));
                // Return once the act is over: a question it brings up is a window of its own, which the
                // road then tells as unexpected.
                QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
            }));
    ASSERT_TRUE(Choose({"File", "Export Session", "As Report..."}, walk));
    const std::string text = ReadAll(folder_ / "report.HTML");
    EXPECT_EQ(text.rfind("<HTML>", 0), 0u) << text;
    EXPECT_NE(text.find("NormalizeRow"), std::string::npos) << text;
    // A well-formed page: html with head and body, every paragraph and style closed after it opened.
    EXPECT_EQ(testing_support::HtmlProblems(text), "") << text;
    EXPECT_EQ(ReadAll(old), "{\\rtf1 an older report}");
    std::vector<std::string> reports;
    for (const auto& entry : fs::directory_iterator(folder_))
        if (entry.path().stem() == "report") reports.push_back(entry.path().filename().string());
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{"report.HTML", "report.RTF"}));
}

// What a session keeps of its starting point: the programs' mode and, past the initialisation, the saved
// initial values as the document stores them.
std::string ModeAndInitialValues(session::Session& s) {
    std::ostringstream document;
    {
        XmlWriter writer(document);
        XmlWriteNode root(writer, "Tarvex");
        session::WriteSessionXml(s, writer);
    }
    const std::string text = document.str();
    const std::size_t from = text.find("<InitializedVariables");
    const std::size_t to = text.find("<Programs");
    std::string kept = s.IsInitialisationPhase() ? "initialisation\n" : "calculation\n";
    kept += "recalc " + std::to_string(s.GetRecalcMode()) + "\n";
    if (from != std::string::npos && to != std::string::npos) kept += text.substr(from, to - from);
    return kept;
}

// The chip through the wizard, a layer normalised from it, a tree of the arrays, Edit > Set Calculation
// Mode, a subset of the bright genes; saved with File > Save Session As and opened with File > Load Session,
// the session has its layers, subsets, initial values and mode as they were, and saves the file it was opened
// from. The session the runner saves from a script that imports the same chip opens too, and so does that
// session put into calculation mode at the desktop.
TEST_F(ExportRoadsTest, ASessionSavedInEitherModeOpensAsItWas) {
    ImportAChip();
    ASSERT_TRUE(NormalizeInto("Normalize Genes...", "zgenes"));
    ASSERT_TRUE(Cluster(true));
    {
        Walk walk;
        walk.On(QString::number(EndInitFazeDlg::kTemplateId).toStdString(),
                Act([](QWidget* d) { Press(d, 1); }));
        ASSERT_TRUE(Choose({"&Edit", "Set Calculation Mode"}, walk));
    }
    ASSERT_FALSE(S().IsInitialisationPhase());
    EXPECT_EQ(frame_->PaneText(3).toStdString(), "DYNAMIC");
    ASSERT_TRUE(SelectGenes("expressMatrix", "250", "10000", "6"));
    ASSERT_TRUE(SelectionToSubset("bright"));
    const std::string built = Rebuilt(S());
    ASSERT_NE(built.find("layer zgenes"), std::string::npos) << built;
    ASSERT_NE(built.find("subset bright rows 0 5 10"), std::string::npos) << built;
    ASSERT_NE(built.find("column tree of"), std::string::npos) << built;
    const std::string kept = ModeAndInitialValues(S());
    ASSERT_NE(kept.find("<InitVar Name=\"expressMatrix\" IsCopied=\"1\">"), std::string::npos) << kept;

    const fs::path saved = folder_ / "calculation mode.tvs";
    const auto saveAs = [&](const fs::path& file) {
        Walk walk;
        walk.On("FileDialog", Accept(file));
        return Choose({"File", "Save Session As..."}, walk);
    };
    // Saved, the session asks nothing when it is put away.
    const auto putAway = [&] {
        Walk walk;
        return Choose({"File", "&New Session"}, walk);
    };
    ASSERT_TRUE(saveAs(saved));
    ASSERT_TRUE(putAway());
    ASSERT_TRUE(LoadSession(saved));
    EXPECT_EQ(Rebuilt(S()), built);
    EXPECT_EQ(ModeAndInitialValues(S()), kept);
    EXPECT_EQ(frame_->PaneText(3).toStdString(), "DYNAMIC");
    EXPECT_FALSE(session::IsSessionModified(S()));
    // Saved again, the opened session writes the file it came from.
    const fs::path resaved = folder_ / "calculation mode again.tvs";
    ASSERT_TRUE(saveAs(resaved));
    EXPECT_TRUE(ReadAll(resaved) == ReadAll(saved)) << "the opened session saves another document";

    // The runner reads the chip into its session, makes a layer and a subset, and saves the session in its
    // initialisation phase.
    WriteThePlate();
    const fs::path byRunner =
        SavedByTheRunner("importer", std::string("Reimport(commandline);\n") + kNormScript +
                                         "CreateVar(\"spare\", \"SUBSET\");\n");
    ASSERT_FALSE(byRunner.empty());
    ASSERT_TRUE(putAway());
    ASSERT_TRUE(LoadSession(byRunner));
    EXPECT_TRUE(S().IsInitialisationPhase());
    ASSERT_EQ(S().RowCount(), 40);
    const std::string fromRunner = Rebuilt(S());
    {
        Walk walk;
        walk.On(QString::number(EndInitFazeDlg::kTemplateId).toStdString(),
                Act([](QWidget* d) { Press(d, 1); }));
        ASSERT_TRUE(Choose({"&Edit", "Set Calculation Mode"}, walk));
    }
    ASSERT_NE(fromRunner.find("layer norm"), std::string::npos) << fromRunner;
    ASSERT_NE(fromRunner.find("subset spare"), std::string::npos) << fromRunner;
    ASSERT_FALSE(S().IsInitialisationPhase());
    const std::string keptFromRunner = ModeAndInitialValues(S());
    const fs::path switched = folder_ / "runner calculation.tvs";
    ASSERT_TRUE(saveAs(switched));
    ASSERT_TRUE(putAway());
    ASSERT_TRUE(LoadSession(switched));
    EXPECT_EQ(Rebuilt(S()), fromRunner);
    EXPECT_EQ(ModeAndInitialValues(S()), keptFromRunner);
    // The runner's script ran once more at the open, as the document's rule is: its run is counted, and
    // that is all the open changes.
    static const std::regex runs("(<Program [^>]*)ExecutionTime=\"[0-9]+\" ExecutionCounter=\"[0-9]+\"( "
                                 "Counter=\"[0-9]+\" IsScript=\"1\")");
    const auto withoutScriptRuns = [](const std::string& text) {
        return std::regex_replace(text, runs, "$1$2");
    };
    const fs::path switchedAgain = folder_ / "runner calculation again.tvs";
    ASSERT_TRUE(saveAs(switchedAgain));
    EXPECT_TRUE(withoutScriptRuns(ReadAll(switchedAgain)) == withoutScriptRuns(ReadAll(switched)))
        << "the opened session saves another document";
}

// Names of blanks alone, as a person may type them: the runner refuses them as the empty name, so the
// session it saves opens at the desktop whole. A document an older program saved with such a variable
// (under no name) opens at File > Load Session with everything else, and the box says which variable was
// left out; saved again, it opens without a word.
TEST_F(ExportRoadsTest, ANameOfBlanksCostsNoSession) {
    WriteThePlate();
    // The same steps, with the names of blanks or with one marker name in their place.
    const auto steps = [](const std::string& layer, const std::string& subset, const std::string& number) {
        std::string text = "Reimport(commandline);\n";
        text += "CreateLayer(\"" + layer + "\");\n";
        text += "CreateVar(\"" + subset + "\", \"SUBSET\");\n";
        text += "CreateVar(\"" + number + "\", \"integer\");\n";
        return text + kNormScript;
    };
    const fs::path blanks = SavedByTheRunner("blanks", steps(" ", "  ", "\t"));
    ASSERT_FALSE(blanks.empty());
    ASSERT_TRUE(LoadSession(blanks));
    const std::string built = Rebuilt(S());
    ASSERT_NE(built.find("layer norm"), std::string::npos) << built;
    ASSERT_EQ(S().Layers().size(), 2u) << built;

    // What an older program saved: a layer of no name.
    const fs::path marked = SavedByTheRunner("marked", steps("zz9", "", ""));
    ASSERT_FALSE(marked.empty());
    std::string older = ReadAll(marked);
    ReplaceAll(older, "zz9", "");
    const fs::path document = folder_ / "older.tvs";
    std::ofstream(document, std::ios::binary) << older;
    std::string told;
    const auto read = [&told](QWidget* box) {
        if (auto* message = qobject_cast<QMessageBox*>(box)) told = message->text().toStdString();
        testing_support::ClickBoxButton(box, message_box::IdOk);
    };
    {
        Walk walk;
        walk.On("FileDialog", Accept(document)).On("MessageBox", Act(read));
        ASSERT_TRUE(Choose({"File", FileItem({"Load Session...", "Load..."})}, walk));
    }
    EXPECT_EQ(told,
              "The variable '' of type LAYER was left out: a variable needs a name, and this one has none.");
    EXPECT_EQ(Rebuilt(S()), built);
    // Nothing tells the file that a variable was left out: Save asks first.
    EXPECT_TRUE(session::IsSessionModified(S()));
    const fs::path again = folder_ / "again.tvs";
    {
        Walk walk;
        walk.On("FileDialog", Accept(again));
        ASSERT_TRUE(Choose({"File", "Save Session As..."}, walk));
    }
    ASSERT_TRUE(LoadSession(again));
    EXPECT_EQ(Rebuilt(S()), built);
}

} // namespace export_roads_test
