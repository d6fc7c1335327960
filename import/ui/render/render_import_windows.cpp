// Writes a picture of each window of the import road into the folder given, for a person to look at: the
// wizard's pages, the format and mapping dialogs and the experiment design dialogs, over small example
// files made in a folder of its own.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <functional>

#include "dialogs/dialog_setting.h"
#include "foundation/testing/own_temp_folder.h"
#include "import/experiment_design.h"
#include "import/formats.h"
#include "import/mappings.h"
#include "import/tests/archive_file.h"
#include "import/ui/column_definition_page.h"
#include "import/ui/database_experiment_design.h"
#include "import/ui/dynamic_wizard.h"
#include "import/ui/experiment_design_sequence.h"
#include "import/ui/experiment_design_table.h"
#include "import/ui/import_wizard_pages.h"
#include "import/ui/import_wizard_sheet.h"
#include "import/ui/mapping_wizard.h"
#include "import/ui/merged_format_page.h"
#include "import/ui/new_format_sequence.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/registration/builtin_registration.h"
#include "script/runtime/tvql_internal_odbc.h"
#include "session/session.h"

namespace {

// Counts the pictures that could not be written. Save adds to it and goes on, so one bad file does
// not stop the run, and main turns the count into the exit code.
int failures = 0;
// Target folder without a trailing slash. main sets it before the first Save, which puts the slash
// in itself.
QString folder;

// Leaves the window hidden when it returns, which is why callers show a wizard again before they
// move it to its next page.
void Save(QWidget& w, const QString& name) {
    w.show();
    // Handling one event can post others, such as a layout followed by a paint, so several rounds
    // run before the picture is taken.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString file = folder + "/" + name + ".png";
    // The .png ending selects the image format. A false result, for example when the folder cannot
    // be written to, is counted and the run continues.
    if (!w.grab().save(file)) {
        std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
        ++failures;
    }
    w.hide();
}

// Binary mode keeps each line end as the single \n given, on every platform. The stream is a
// temporary, so the file is closed before the next statement can open it.
void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Finds a control by its dialog id. The caller names the widget class it needs, as in
// Control<QLineEdit>, and gets a plain QWidget otherwise.
template <class T = QWidget> T* Control(QWidget& owner, int id) {
    return platform::qt::FindControl<T>(&owner, id);
}

} // namespace

int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    // Qt needs the application object before the first widget is constructed, so this stands ahead
    // of every window below.
    QApplication app(argc, argv);
    // Without an argument the pictures go to "pictures" under the current directory. mkpath also
    // creates missing parent folders and accepts a folder that exists.
    folder = argc > 1 ? argv[1] : "pictures";
    QDir().mkpath(folder);
    // Removed with its contents when main ends. It is declared before the profile and the session,
    // so those are destroyed first, while their files still exist.
    QTemporaryDir scratch;
    const std::filesystem::path base = scratch.path().toStdString();
    for (const char* sub : {"startup", "program", "config"})
        std::filesystem::create_directories(base / sub);
    // Startup and Program both point into the scratch folder, so the run works with its own
    // folders instead of those of an installed program.
    platform::SetFolder(platform::Folder::Startup, base / "startup");
    platform::SetFolder(platform::Folder::Program, base / "program");
    platform::Profile profile(base / "config" / "profile.ini");
    // The store is a pointer to a local object. It is set back to null at the end of main, before
    // the profile goes out of scope.
    DialogSetting::SetStore(&profile);
    // Answers each message box with 1 and prints its text, since nobody is there to click and a
    // waiting box would stop the run. A message does not count as a failure.
    platform::qt::SetBoxInterceptor([](const platform::qt::BoxRequest& r) -> std::optional<int> {
        std::fprintf(stderr, "message: %s\n", r.text.c_str());
        return 1;
    });
    script::InstallBuiltinFunctions();
    session::Session session;

    // Example files: a raw scanner file, a merged table of patients, and their definitions.
    const std::filesystem::path raw = base / "array1.txt";
    // Three lines, the last of them empty, stand above the title row that begins with Spot. The
    // scanner format below has to agree with this layout.
    Write(raw, "Scan of array 1\nDate\t2024-03-02\n\nSpot\tGene\tSignal\tSignal SD\tBkg\tFlag\n"
               "1\tAFFX-BioB\t812.5\t35.1\t40.2\tP\n2\tAFFX-BioC\t1210.0\t51.9\t38.7\tP\n"
               "3\t36638_at\t95.3\t12.4\t41.0\tA\n4\t38355_at\t2210.8\t90.5\t39.9\tP\n");
    const std::filesystem::path merged = base / "patients.txt";
    Write(merged, "ProbeID\tP01\tP02\tP03\tP04\n38355_at\t9.21\t8.60\t3.41\t7.63\n36638_at\t7.69\t7.09\t6.09\t10.92\n"
                  "39318_at\t3.88\t4.21\t9.97\t9.12\n33412_at\t10.02\t9.87\t4.44\t3.99\n");
    import::Formats formats;
    import::Format scanner;
    scanner.Name = "Scanner export";
    scanner.Description = "One file per array: spot, gene, signal with its SD, background, flag";
    scanner.Extension = "txt";
    // Passes "Scan of array 1", the Date line and the empty line, so reading goes on at the title
    // row.
    scanner.SkipLine = 3;
    // Builds one column for the Target channel. Spot and Gene get type 0 with a text type of 1 or
    // 2; the others get type 1 with text type 0, even Flag, whose cells are the letters P and A.
    const auto column = [](const char* name, int type, int textType, bool error, bool background, bool presence) {
        import::DataColumn c;
        c.Name = name;
        c.Type = type;
        c.TextType = textType;
        c.Error = error;
        c.Background = background;
        c.Presence = presence;
        c.Channel = import::ChannelKind::Target;
        return c;
    };
    // Same order and names as the titles in array1.txt. A column added to the example file needs
    // an entry at the same place here.
    scanner.DataColumns = {column("Spot", 0, 1, false, false, false), column("Gene", 0, 2, false, false, false),
                           column("Signal", 1, 0, false, false, false), column("Signal SD", 1, 0, true, false, false),
                           column("Bkg", 1, 0, false, true, false), column("Flag", 1, 0, false, false, true)};
    formats.push_back(scanner);
    import::Format patients;
    patients.Name = "Patients log2";
    patients.Description = "Probe sets in rows, one log2 value per patient";
    patients.FileType = import::FileKind::Merged;
    // One line, the titles, stands above the first values in patients.txt.
    patients.SkipLine = 1;
    patients.MergedFieldCounter = 1;
    formats.push_back(patients);
    // The import wizards below are given only the session, not this list, so the two formats have
    // to be saved before those wizards can offer them.
    formats.SaveCustom();
    import::Mappings mappings;
    import::Mapping signal;
    // The mapping refers to its format by name, and its value and error columns by column name, so
    // "Signal" and "Signal SD" must match entries of scanner.DataColumns.
    signal.Format = scanner.Name;
    signal.Name = "Signal with SD";
    signal.Description = "The signal and its SD as layer Target, present when flagged P";
    import::ValueColumn target;
    target.Name = "Target";
    target.ValueColumn = "Signal";
    target.ErrorColumn = "Signal SD";
    signal.ValueColumns.push_back(target);
    mappings.push_back(signal);
    mappings.SaveCustom();

    // The import wizard, page by page.
    {
        ImportWizardSheet wizard(nullptr, session, true);
        Save(wizard, "import_wizard_1_welcome");
    }
    {
        ImportWizardSheet wizard(nullptr, session, false);
        wizard.show();
        QApplication::processEvents();
        Save(wizard, "import_wizard_2_start_type");
        // Choice 1 leads to the page for a merged file; the next wizard takes choice 2, which
        // leads to the format list.
        wizard.TypePage()->Choose(1);
        wizard.show();
        wizard.Next();
        Save(wizard, "import_wizard_3_merged_file");
        Control<QLineEdit>(*wizard.MergedPage(), ImportWizMerged::kFileId)->setText(QString::fromStdString(merged.string()));
        QListWidget* list = wizard.MergedPage()->List();
        // The row is looked up by its text because its position depends on what else the list
        // holds. Without a match the current row stays as it was.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == "Patients log2") list->setCurrentRow(i);
        wizard.show();
        wizard.Next();
        Save(wizard, "import_wizard_4_experiment_parameters");
    }
    {
        // A second wizard starts again at the type page, so nothing chosen on the merged route
        // carries over.
        ImportWizardSheet wizard(nullptr, session, false);
        wizard.show();
        QApplication::processEvents();
        wizard.TypePage()->Choose(2);
        wizard.Next();
        QListWidget* list = wizard.FormatPage()->List();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == "Scanner export") list->setCurrentRow(i);
        Save(wizard, "import_wizard_5_format");
        wizard.show();
        wizard.Next();
        Save(wizard, "import_wizard_6_mapping");
        wizard.show();
        wizard.Next();
        Save(wizard, "import_wizard_7_experiment");
    }

    // The new-format dialogs.
    {
        import::Format format;
        import::Formats none;
        // The format has no name yet and the list is empty, so the page shows the state of a
        // brand-new definition.
        ImportNewFormat0 first(format, none);
        Save(first, "new_format_1_define");
        format.ExampleFile = raw.string();
        ImportNewFormat1Txt text(format);
        Save(text, "new_format_2_example_file");
        // Declared before the dialog that keeps a reference to it, so it is destroyed after that
        // dialog.
        quon::Tvql_internal_odbc db;
        ImportNewFormat1Db connection(format, db);
        Save(connection, "new_format_3_database");
        import::Format script;
        // A format of its own, because the pages edit theirs by reference and the earlier ones
        // share the text format.
        script.Source = import::SourceKind::Script;
        script.PreScript = "ConvertScan.tqs";
        script.AskExperiments = true;
        ImportNewFormat1Script scriptPage(script);
        Save(scriptPage, "new_format_4_script_input");
        AdvancedImportFormatDlg advanced(format);
        Save(advanced, "new_format_5_advanced");
    }
    {
        import::Format format;
        format.Name = "Scanner";
        format.TwoColour = true;
        format.ExampleFile = raw.string();
        quon::Tvql_internal_odbc db;
        ImportNewFormat2 columns(format, db, session, false);
        columns.show();
        QApplication::processEvents();
        columns.SelectColumn(3);
        Save(columns, "new_format_6_columns");
    }
    {
        // A sample's file as the archives serve it: the page shows its table from the title row.
        import::Format format;
        format.Name = "Archive samples";
        format.ExampleFile = testing_support::SampleFile().Write(base / "GSM20001.txt").string();
        quon::Tvql_internal_odbc db;
        ImportNewFormat2 columns(format, db, session, false);
        columns.show();
        QApplication::processEvents();
        columns.SelectColumn(1);
        Save(columns, "new_format_6_columns_of_a_sample");
    }
    {
        import::Format format;
        format.ExampleFile = merged.string();
        format.FileType = import::FileKind::Merged;
        ImportNewFormat2Merg page(format);
        page.show();
        QApplication::processEvents();
        // Emits the grid's signal directly, as a click on the second row and second column would,
        // counted from 0. It does not move the current cell.
        page.Grid()->cellClicked(1, 1);
        Save(page, "new_format_7_merged_layout");
    }
    {
        // An archive's data set: the table below its description block, its titles and keys proposed.
        testing_support::ArchiveFile archive;
        // Set before Write, which produces the file from the values the object holds at that
        // moment.
        archive.genes = 40;
        import::Format format;
        format.ExampleFile = archive.Write(base / "GDS9999.soft").string();
        format.FileType = import::FileKind::Merged;
        ImportNewFormat2Merg page(format);
        page.show();
        QApplication::processEvents();
        Save(page, "new_format_8_merged_archive");
    }

    // The mapping wizard.
    {
        import::Mapping mapping;
        mapping.Format = scanner.Name;
        mapping.Name = "default";
        MappingImportWizard wizard(scanner, mapping, true);
        wizard.show();
        QApplication::processEvents();
        Save(wizard, "mapping_wizard_1_name");
        // One Next is made for each name, so the order here must follow the order of the wizard's
        // pages.
        const char* pictures[] = {"mapping_wizard_2_textfields", "mapping_wizard_3_principal",
                                  "mapping_wizard_4_additional", "mapping_wizard_5_presence"};
        for (const char* picture : pictures) {
            wizard.show();
            wizard.Next();
            // Item 1 is the second entry, so at least two are needed; with fewer, item(1) would be
            // null. Adding a field gives the picture something in the chosen list.
            if (wizard.CurrentPage() == wizard.TextFieldPage() && wizard.TextFieldPage()->Available()->count() > 1) {
                wizard.TextFieldPage()->Available()->item(1)->setSelected(true);
                platform::qt::FindControl<QPushButton>(wizard.TextFieldPage(), ImportChoicesPage::kAddId)->click();
            }
            // Picks the first entry in both boxes before the picture is taken and before the next
            // round leaves the page.
            if (wizard.CurrentPage() == wizard.PrincipalPage())
                for (int box : {1069, 1071})
                    platform::qt::FindControl<QComboBox>(wizard.PrincipalPage(), box)->setCurrentIndex(0);
            Save(wizard, picture);
        }
    }

    // The experiment design dialogs.
    {
        import::ExperimentDesign design;
        design.Name = "Spike-ins";
        design.Format = scanner.Name;
        design.Mapping = signal.Name;
        design.DataDir = base.string();
        import::ExperimentDescript id;
        id.Name = "ID";
        id.Type = import::ExperimentColumnType::Id;
        // The Contents lists run in parallel, one entry per experiment: the first is A1 with
        // array1 at 0:00. They must stay equally long.
        id.Contents = {"A1", "A2", "A3"};
        import::ExperimentDescript data;
        data.Name = "Filename";
        data.Type = import::ExperimentColumnType::Quantitation;
        data.Contents = {"array1", "array2", "array3"};
        import::ExperimentDescript time;
        time.Name = "Time";
        time.Type = import::ExperimentColumnType::Time;
        // Three different ways of writing a time, so the table picture shows each of them.
        time.Contents = {"0:00", "1h30m", "1d 02:00"};
        design.Descriptions = {id, data, time};
        ExperimentDesignSequence sequence(design, scanner, &signal, std::string(), true, nullptr);
        Save(sequence.Information(), "design_1_information");
        Save(sequence.Table(), "design_2_table");
        import::Format database;
        database.Source = import::SourceKind::Database;
        database.Name = "Expression database";
        database.ExperimentTable = "Samples";
        // Works on the sequence's modified design and also gets the design it started from. The
        // database format is needed because scanner is a text source.
        ExperDesignBd2Dlg sql(sequence.modified, design, database);
        Save(sql, "design_3_edit_sql");
        SqlQueryChoice choice;
        choice.columns = {"Patient", "Tissue", "Age"};
        choice.column = "Tissue";
        choice.operators = {"=", "<>", "<", "<=", ">", ">=", "IS NULL", "Contains"};
        // Counted from 0, entry 7 is "Contains", so the criterion reads Tissue Contains marrow.
        // Reordering the operators means changing this number.
        choice.selected = 7;
        choice.value = "marrow";
        SqlQueryEditDlg criterion(choice);
        Save(criterion, "design_4_query_criterion");
        CopyColDlg copy("Filename", {"ID", "Filename", "Time"});
        Save(copy, "design_5_copy_column");
        import::ExperimentDesign single;
        // This design names one merged file through Filename and has no descriptions, unlike the
        // design above with one data file per row.
        single.Name = "Patients";
        single.Format = "Patients log2";
        single.Filename = merged.string();
        ExperDesignFile file(single);
        Save(file, "design_6_design_file");
    }
    {
        TextDialog rename(QString::fromStdString(import::TextFieldPrompt("Gene")));
        // Set before Save, because Save is what shows the dialog.
        rename.text = "Gene symbol";
        Save(rename, "rename");
        SaveMergedDlg name;
        Save(name, "save_merged_format");
    }
    platform::qt::SetBoxInterceptor({});
    DialogSetting::SetStore(nullptr);
    // Only pictures that could not be written make the exit code 1.
    return failures == 0 ? 0 : 1;
}
