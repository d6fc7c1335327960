// The format dialogs and the experiment design dialogs as a person meets them: the new-format sequence
// forwards and backwards, its checks, the database pages against a real data source, the merged layout,
// the mapping wizard's rules, and the design table with its checks, drops and saving.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QFileDialog>
#include <QTableWidget>

#include "dialogs/grid_list.h"
#include "import/design/sql_composite_query.h"
#include "import/design/sql_query.h"
#include "import/experiment_design.h"
#include "import/organism.h"
#include "import/ui/column_definition_page.h"
#include "import/ui/database_experiment_design.h"
#include "import/ui/experiment_design_sequence.h"
#include "import/ui/experiment_design_table.h"
#include "import/ui/mapping_wizard.h"
#include "import/ui/merged_format_page.h"
#include "import/ui/new_format_sequence.h"
#include "import/ui/tests/import_ui_fixture.h"
#include "query/query_builder_model.h"
#include "query/query_registry.h"
#include "query/ui/query_builder_window.h"
#include "script/runtime/testing/odbc_test_source.h"
#include "script/runtime/tvql_internal_odbc.h"

namespace format_and_design_dialogs_test {

using testing_support::AcceptFileDialog;
using testing_support::Click;
using testing_support::Find;
using testing_support::Type;
using testing_support::WhenShown;

// Adds nothing to the base fixture, whose SetUp gives each test a fresh folder and its own
// settings store. A layout or name remembered in one test therefore never reaches the next, while
// within a test it lasts from one dialog to another.
class FormatDialogsTest : public testing_support::ImportUiTest {};

// Run() blocks in modal pages, so the test drives it from inside: each watcher polls with a timer
// that fires in the page's own event loop, and its handler fills in the page and presses a button.
// The watchers have to exist before Run() is called, or the first page would wait forever.
TEST_F(FormatDialogsTest, TheSequenceGoesBackAndForthOverTheKindsOfSource) {
    import::Format format;
    import::Formats formats;
    import::Format taken;
    taken.Name = "Taken";
    formats.push_back(taken);
    const std::filesystem::path example = Data("DATA.CSV");
    testing_support::WriteText(example, "a,b\n1,2\n");
    std::vector<std::string> seen;
    // Message boxes raised by the pages are answered and recorded here instead of waiting for a
    // person. The handlers read the latest one with Asked().back(), so a check has to follow
    // directly on the click that raised the box.
    testing_support::ScopedBoxAnswers boxes;
    // 874: a taken name is refused; text source. 865: the CSV example; then Back. 874 again: database.
    WhenShown first("874", [&](QWidget* w) {
        seen.push_back("874");
        Type(w, ImportNewFormat0::kNameId, "Taken");
        // Control 1 is the button that goes forward, with the same id on the pages of both the
        // format and the design dialogs. A refused page stays open, which lets the one handler
        // correct the name and press again.
        Click(w, 1);
        EXPECT_EQ(boxes.Asked().back().text, "A format with the same name already exists: please change the format name.");
        Type(w, ImportNewFormat0::kNameId, "");
        Click(w, 1);
        EXPECT_EQ(boxes.Asked().back().text, "Please specify a name for your format.");
        Type(w, ImportNewFormat0::kNameId, "Mine");
        Click(w, 1);
    });
    // Holds the second watcher for page 874, made later inside the 865 handler. If it were armed
    // from the start, it would fire on the first showing of 874 along with the first watcher. It
    // is declared out here because it must outlive the handler that creates it.
    std::unique_ptr<WhenShown> again;
    WhenShown text("865", [&](QWidget* w) {
        seen.push_back("865");
        Click(w, 1);
        EXPECT_EQ(boxes.Asked().back().text, "Give a name and an example file!");
        Type(w, ImportNewFormat1Txt::kFileId, Data("missing.txt").string());
        Click(w, 1);
        EXPECT_EQ(boxes.Asked().back().text, "Example file does not exist!");
        // Armed before Back is pressed, so that it is already polling when 874 comes up again. The
        // first watcher cannot serve twice, since it stops its timer before calling its handler.
        again = std::make_unique<WhenShown>("874", [&](QWidget* w0) {
            seen.push_back("874");
            EXPECT_EQ(Find<QLineEdit>(w0, ImportNewFormat0::kNameId)->text(), "Mine") << "pages keep their state";
            Click(w0, ImportNewFormat0::kOtherId);
            Click(w0, 1);
        });
        // Going back is possible although the page's own input would still be refused: the example
        // file named in it does not exist.
        Click(w, CondiontalShowing::kBackId);
    });
    WhenShown script("876", [&](QWidget* w) {
        seen.push_back("876");
        Type(w, ImportNewFormat1Script::kScriptId, "Convert.tqs");
        Click(w, 1);
    });
    session::Session s;
    NewFormatSequence sequence(format, formats, s);
    EXPECT_EQ(sequence.Run(), 1);
    // The order proves the path: name page, text page, back to the name page, then the script page
    // once the other kind of source is chosen.
    EXPECT_EQ(seen, (std::vector<std::string>{"874", "865", "874", "876"}))
        << "a script format ends after its script page, without a column page";
    EXPECT_EQ(format.Name, "Mine");
    EXPECT_EQ(format.Source, import::SourceKind::Script);
    EXPECT_EQ(format.PreScript, "Convert.tqs");
    EXPECT_TRUE(format.OneFile == false);
}

TEST_F(FormatDialogsTest, ACsvExampleSetsTheFlagAndTheColumnPageChecksDatabaseStyleKeys) {
    import::Format format;
    format.Name = "Long";
    const std::filesystem::path example = Data("LONG.CSV");
    testing_support::WriteText(example, "Gene,Array,Value\ng1,a,1.5\ng2,a,2.5\n");
    // The browse button opens a file dialog that blocks inside the click, so the watcher that
    // accepts it must be running beforehand.
    WhenShown pick("FileDialog",
                   [&](QWidget* w) { AcceptFileDialog(w, QString::fromStdString(example.string())); });
    {
        // The page lives only in this block. What the column page below needs from it, the file
        // kind, extension and CSV flag, travels in the format alone.
        ImportNewFormat1Txt page(format);
        page.show();
        Click(&page, ImportNewFormat1Txt::kBrowseId);
        ASSERT_TRUE(pick.Seen());
        EXPECT_TRUE(format.CSV);
        Click(&page, ImportNewFormat1Txt::kDatabaseFileId);
        Click(&page, 1);
        EXPECT_EQ(page.result(), 1);
    }
    EXPECT_EQ(format.FileType, import::FileKind::DatabaseFile);
    EXPECT_EQ(format.Extension, "CSV");
    quon::Tvql_internal_odbc db;
    ImportNewFormat2 columns(format, db, S(), false);
    columns.show();
    QApplication::processEvents();
    // One column for each title in the first line. The kinds are proposed from the values: "g1"
    // and "a" make text columns, 1.5 and 2.5 a quantitation.
    ASSERT_EQ(format.DataColumns.size(), 3u);
    EXPECT_EQ(format.DataColumns[0].Type, import::ColumnType::Text);
    EXPECT_EQ(format.DataColumns[2].Type, import::ColumnType::Quantitation);
    testing_support::ScopedBoxAnswers boxes;
    Click(&columns, 1);
    EXPECT_EQ(boxes.Asked().back().text, "Choose one array ID and one gene ID for database formats.");
    // Both text columns are made gene IDs, which leaves column 1 current. The next click is
    // refused for having two gene IDs, and the single choice after it then turns column 1 into the
    // array ID, giving one of each.
    for (int c : {0, 1}) {
        columns.SelectColumn(c);
        testing_support::Choose(&columns, ImportNewFormat2::kTextKindId, import::TextKind::GeneId);
    }
    Click(&columns, 1);
    EXPECT_EQ(boxes.Asked().back().text, "Only one gene ID is allowed for database formats.");
    testing_support::Choose(&columns, ImportNewFormat2::kTextKindId, import::TextKind::ArrayId);
    // The grid has a column of its own in front, so data column c stands in grid column c + 1:
    // "Array" is data column 1 and grid column 2. The header shows the column's name over its
    // kind.
    EXPECT_EQ(columns.Grid()->horizontalHeaderItem(2)->text(), "Array\nArray ID");
    Click(&columns, 1);
    EXPECT_EQ(columns.result(), 1);
    EXPECT_EQ(format.DataColumns[1].Name, "Array");
    EXPECT_EQ(format.SkipLine, 0);

    // "Next && Copy >" gives the next column the kind; "Reset All" ignores every column.
    columns.SelectColumn(1);
    // The current column 1 is the array ID, so the step moves to column 2 and gives it that same
    // kind, although it was proposed as a quantitation. The page has already been accepted, yet
    // its controls still write straight into the format.
    Click(&columns, ImportNewFormat2::kNextCopyId);
    EXPECT_EQ(columns.CurrentColumn(), 2);
    EXPECT_EQ(format.DataColumns[2].TextType, import::TextKind::ArrayId);
    Click(&columns, ImportNewFormat2::kResetId);
    EXPECT_EQ(columns.Grid()->horizontalHeaderItem(1)->text(), "Gene\n?");
}

TEST_F(FormatDialogsTest, AHeaderScriptNamesTheColumns) {
    const std::filesystem::path script = Data("header.tqs");
    // The script's result is "3#Probe", a tab and "Level": the number before the # is the line
    // where the data begin, and the rest are the column names separated by tabs.
    testing_support::WriteText(script, "\"3#\" + \"Probe\" + tab + \"Level\";\n");
    import::Format format;
    format.ExampleFile = Data("scan.txt").string();
    testing_support::WriteText(format.ExampleFile, "junk\njunk\nx\t1\ny\t2\n");
    format.HeaderScript = script.string();
    quon::Tvql_internal_odbc db;
    // The last argument opens the page as a script's dialog, where the forward button reads OK.
    // The other tests pass false.
    ImportNewFormat2 page(format, db, S(), true);
    page.show();
    QApplication::processEvents();
    EXPECT_TRUE(page.State().headerScript);
    EXPECT_EQ(page.State().firstLine, 3);
    // The names come from the script, so reading titles from the file cannot be chosen, and the
    // stored format has ReadTitles false.
    EXPECT_FALSE(Find(&page, ImportNewFormat2::kReadTitlesId)->isEnabled());
    EXPECT_EQ(Find<QPushButton>(&page, 1)->text(), "OK") << "a script's dialog closes with OK";
    Click(&page, 1);
    ASSERT_EQ(format.DataColumns.size(), 2u);
    EXPECT_EQ(format.DataColumns[0].Name, "Probe");
    EXPECT_EQ(format.DataColumns[1].Name, "Level");
    EXPECT_FALSE(format.ReadTitles);
}

TEST_F(FormatDialogsTest, MergedLayoutIsRememberedAndItsKeysChecked) {
    const std::filesystem::path file = Fixture("leukemia-12x6.txt");
    import::Format format;
    format.ExampleFile = file.string();
    format.FileType = import::FileKind::Merged;
    {
        ImportNewFormat2Merg page(format);
        page.show();
        QApplication::processEvents();
        // Nothing confirmed before: the file's title row and probe ids are proposed as titles and keys.
        EXPECT_EQ(page.Layout().arrayRows, 1);
        EXPECT_EQ(page.Layout().geneColumns, 1);
        EXPECT_EQ(page.Layout().geneKey, 1);
        EXPECT_EQ(page.Layout().arrayKey, 1);
        EXPECT_EQ(page.Layout().columnsPerArray, 1);
        EXPECT_FALSE(Find(&page, ImportNewFormat2Merg::kLayerFieldId)->isEnabled());
        QTableWidget* grid = page.Grid();
        // The clicked cell becomes the first value cell. Rows 0 to 2 above it are title rows and
        // columns 0 and 1 to its left are text fields, hence 3 and 2. The click goes to the
        // viewport because visualItemRect gives its rectangle in viewport coordinates.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(3, 2)).center());
        EXPECT_EQ(page.Layout().arrayRows, 3);
        EXPECT_EQ(page.Layout().geneColumns, 2);
        EXPECT_NE(grid->item(3, 3)->background().color(), grid->item(3, 2)->background().color())
            << "neighbouring arrays alternate";
        // With one column per array, columns 2, 3 and 4 are three arrays. The first and third
        // share a colour, the second has the other, and the key area in the corner differs from
        // the values.
        EXPECT_EQ(grid->item(3, 4)->background().color(), grid->item(3, 2)->background().color());
        EXPECT_NE(grid->item(3, 2)->background().color(), grid->item(0, 0)->background().color());
        // Only two text columns lie left of the values, so a gene key of 3 points at a value
        // column and the page must refuse it.
        Type(&page, ImportNewFormat2Merg::kGeneKeyId, "3");
        testing_support::ScopedBoxAnswers boxes;
        Click(&page, 1);
        EXPECT_EQ(boxes.Asked().back().text, "The key fields must be one of the text fields!");
        Type(&page, ImportNewFormat2Merg::kGeneKeyId, "1");
        Click(&page, 1);
        EXPECT_EQ(page.result(), 1);
    }
    EXPECT_EQ(format.SkipLine, 3);
    // Keys count from 1 in the dialog and from 0 in the format, so gene key 1 is stored as 0. The
    // layer field, disabled with one column per array, is stored as -1 for none.
    EXPECT_EQ(format.ReadGeneKey, 0);
    EXPECT_EQ(format.LayerField, -1);
    // A new merged format is proposed from its file; where the file shows no table, it opens with the
    // layout last confirmed.
    const struct {
        const char* name;
        std::filesystem::path example;
        int arrayRows;
        int geneColumns;
    } cases[] = {{"the file shows its table", file, 1, 1}, {"no file", Data("none.txt"), 3, 2}};
    // Both cases run after 3 rows and 2 columns were confirmed above. The first shows that a
    // readable file wins over the remembered layout, the second that the remembered layout is used
    // when the example does not exist.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        import::Format next;
        next.ExampleFile = c.example.string();
        next.FileType = import::FileKind::Merged;
        ImportNewFormat2Merg page(next);
        page.show();
        QApplication::processEvents();
        EXPECT_EQ(page.Layout().arrayRows, c.arrayRows);
        EXPECT_EQ(page.Layout().geneColumns, c.geneColumns);
        EXPECT_EQ(page.Layout().geneKey, 1);
    }
}

// A database with a values table and an experiment table, and the format pages over it.
class DatabasePagesTest : public testing_support::ImportUiTest {
protected:
    // The base has to run first, since it creates the data folder in which the database file is
    // made.
    void SetUp() override {
        ImportUiTest::SetUp();
        database = Data("expr.db");
        // The ages 40 and 61 separate the conditions used in the tests: over 30 selects both
        // samples, over 50 only p2, over 90 none. Chip a1 occurs in both tables, a2 only among the
        // samples.
        testing_support::ExecuteOnDatabase(database, {"CREATE TABLE Values_ (Gene TEXT, Chip TEXT, Signal REAL)",
                                                      "INSERT INTO Values_ VALUES ('g1', 'a1', 1.5)",
                                                      "CREATE TABLE Samples (Patient TEXT, Chip TEXT, Age INTEGER)",
                                                      "INSERT INTO Samples VALUES ('p1', 'a1', 40)",
                                                      "INSERT INTO Samples VALUES ('p2', 'a2', 61)"});
        format.Source = import::SourceKind::Database;
    }
    std::filesystem::path database;
    import::Format format;
    // One connection shared by the pages of a test. It starts closed: either the connection page
    // opens it, or a page that is handed format.Connection does.
    quon::Tvql_internal_odbc db;
};

// Walks through the database pages in the order a person meets them: connection, values table,
// experiment table, and the functions of its columns. Each page finds the open connection in db
// and the earlier choices in the format, so the blocks cannot be reordered.
TEST_F(DatabasePagesTest, ConnectionTablesStatementsAndColumnSetup) {
    testing_support::ScopedBoxAnswers boxes;
    {
        ImportNewFormat1Db page(format, db);
        page.show();
        Click(&page, 1);
        EXPECT_EQ(boxes.Asked().back().text, "Please provide a connection string!");
        Type(&page, ImportNewFormat1Db::kConnectionId, "DRIVER={No Such Driver};");
        Click(&page, 1);
        EXPECT_NE(page.result(), 1) << "a connection that fails keeps the page";
        Type(&page, ImportNewFormat1Db::kConnectionId, testing_support::SqliteConnectString(database));
        Click(&page, 1);
        EXPECT_EQ(page.result(), 1);
    }
    EXPECT_TRUE(db.IsConnected()) << "the connection stays open for the next pages";
    {
        // The same class serves two pages. False makes it the page of the values table, which
        // fills format.Table; true makes it the page of the experiment table, which fills
        // format.ExperimentTable.
        ImportNewFormat1Db2 values(format, db, false);
        values.show();
        QApplication::processEvents();
        auto* tables = Find<QComboBox>(&values, ImportNewFormat1Db2::kTableId);
        // The connection names its tables as quoted identifiers, ready for the statements.
        EXPECT_GE(tables->findText("\"Samples\""), 0);
        // CheckStatement returns the number of records selected, or -1 when the statement is
        // refused or fails. Zero is therefore a valid answer: "Age > 90" runs and finds nothing,
        // while an unknown table gives -1.
        EXPECT_EQ(values.CheckStatement(""), 0) << "the values page takes an empty statement";
        EXPECT_EQ(values.CheckStatement("SELECT * FROM Samples; DROP TABLE Samples"), -1);
        EXPECT_EQ(boxes.Asked().back().text,
                  "Composed SQL statements are forbidden (no semi-colons),\nthe SQL keywords INSERT, DELETE, UPDATE, "
                  "ALTER and DROP are also forbidden.");
        EXPECT_EQ(values.CheckStatement("SELECT * FROM Samples WHERE Age > 50"), 1);
        EXPECT_EQ(values.CheckStatement("SELECT * FROM Samples WHERE Age > 90"), 0);
        EXPECT_EQ(values.CheckStatement("SELECT * FROM NoSuchTable"), -1);
        // In this mode the typed statement itself is stored in format.Table and IsTable becomes
        // false, so later readers must not take the text for a table name.
        Click(&values, ImportNewFormat1Db2::kSelectModeId);
        Type(&values, ImportNewFormat1Db2::kSelectId, "SELECT Gene, Chip, Signal FROM Values_");
        Click(&values, ImportNewFormat1Db2::kValidateId);
        EXPECT_EQ(boxes.Asked().back().text, "SQL statement OK: contains 1 records.");
        Click(&values, 1);
        EXPECT_EQ(values.result(), 1);
    }
    EXPECT_FALSE(format.IsTable);
    EXPECT_EQ(format.Table, "SELECT Gene, Chip, Signal FROM Values_");
    {
        ImportNewFormat1Db2 design(format, db, true);
        design.show();
        QApplication::processEvents();
        EXPECT_EQ(design.windowTitle(), "Experimental Design Table");
        EXPECT_EQ(design.CheckStatement(""), -1) << "the design page counts an empty statement like any other";
        auto* tables = Find<QComboBox>(&design, ImportNewFormat1Db2::kTableId);
        // Index -1 leaves the combo box with no entry chosen, the state in which the forward
        // button must not close the page.
        tables->setCurrentIndex(-1);
        Click(&design, 1);
        EXPECT_NE(design.result(), 1) << "no table chosen keeps the page";
        tables->setCurrentIndex(tables->findText("\"Samples\""));
        Click(&design, 1);
        EXPECT_EQ(design.result(), 1);
    }
    EXPECT_EQ(format.ExperimentTable, "\"Samples\"");
    // One stored function for a table of three columns. The page fills up the rest as text fields,
    // and accepting it writes back one function for each column: 1 for the ID, 2 for the
    // quantitation, 0 for the text field.
    format.ExperimentColumns = {import::ExperimentColumnType::Id};
    ImportNewFormat1Db3 setup(format, db);
    setup.show();
    QApplication::processEvents();
    auto* list = Find<QListWidget>(&setup, ImportNewFormat1Db3::kListId);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "Patient - ID");
    EXPECT_EQ(list->item(2)->text(), "Age - Textfield") << "columns beyond the stored functions are text fields";
    // The function chosen next applies to the current row. List rows match table columns directly
    // here, without an extra one in front: row 1 is Chip.
    list->setCurrentRow(1);
    testing_support::Choose(&setup, ImportNewFormat1Db3::kFunctionId, import::ExperimentColumnType::Quantitation);
    EXPECT_EQ(list->item(1)->text(), "Chip - Quantitation");
    Click(&setup, 1);
    EXPECT_EQ(format.ExperimentColumns, (std::vector<int>{1, 2, 0}));
    db.Close();
}

TEST_F(DatabasePagesTest, TheColumnPageShowsTheFirstRecordsOfTheValuesTable) {
    // The connection page is skipped here, so db is still closed and the column page has to
    // connect by itself from the format's string.
    format.Connection = testing_support::SqliteConnectString(database);
    format.Table = "Values_";
    ImportNewFormat2 page(format, db, S(), false);
    page.show();
    QApplication::processEvents();
    ASSERT_EQ(format.DataColumns.size(), 3u);
    // Row 0 of the grid shows the field names and row 1 the first record. With the extra column in
    // front, grid column 3 is Signal, the third field.
    EXPECT_EQ(page.Grid()->item(0, 1)->text(), "Gene");
    EXPECT_EQ(page.Grid()->item(1, 3)->text(), "1.5");
    // A first line to start from has meaning for a text file only, so the control is disabled over
    // a database.
    EXPECT_FALSE(Find(&page, ImportNewFormat2::kFirstLineId)->isEnabled());
    db.Close();
}

// ------------------------------------------------------------------------------------------ mapping wizard

import::DataColumn Quantitation(const char* name, int channel, bool background = false, bool error = false,
                                bool presence = false) {
    import::DataColumn c;
    c.Name = name;
    // Background, error and presence columns are quantitations as well; only their flags tell them
    // from a signal.
    c.Type = import::ColumnType::Quantitation;
    c.Channel = channel;
    c.Background = background;
    c.Error = error;
    c.Presence = presence;
    return c;
}

class MappingWizardTest : public testing_support::ImportUiTest {};

TEST_F(MappingWizardTest, WithoutTheNamePageItStartsOnTheTextFieldsAndAChannelLeftOutGoes) {
    import::Format format;
    format.FileType = import::FileKind::DatabaseFile;
    format.TwoColour = true;
    // Cy5 on channel 0 has an error column and Cy3 on channel 1 has none. Extra and its SD lie on
    // channel 3, outside the two principal channels, and enter the mapping through the additional
    // page.
    format.DataColumns = {Quantitation("Cy5", 0), Quantitation("Cy5 SD", 0, false, true), Quantitation("Cy3", 1),
                          Quantitation("Extra", 3), Quantitation("Extra SD", 3, false, true)};
    import::Mapping mapping;
    import::ValueColumn reference;
    // The mapping arrives with a Reference layer but no Target. That is why the principal page
    // opens with two channels ticked and still refuses to go on until a Target is chosen.
    reference.Name = "Reference";
    reference.ValueColumn = "Cy3";
    mapping.ValueColumns = {reference};
    MappingImportWizard wizard(format, mapping, false);
    wizard.show();
    QApplication::processEvents();
    EXPECT_EQ(wizard.CurrentPage(), wizard.TextFieldPage()) << "even for a database-style file";
    wizard.Next();
    ASSERT_EQ(wizard.CurrentPage(), wizard.PrincipalPage());
    EXPECT_TRUE(Find<QCheckBox>(wizard.PrincipalPage(), ImportMappingPage1::kTwoChannelsId)->isChecked());
    testing_support::ScopedBoxAnswers boxes;
    wizard.Next();
    EXPECT_EQ(boxes.Asked().back().text, "Please fill in the Target column.");
    testing_support::Choose(wizard.PrincipalPage(), 1069, 0);
    testing_support::Choose(wizard.PrincipalPage(), 1070, 1);
    // The box is ticked at this point, so the click clears it. The Reference read in with the
    // mapping must then disappear, leaving one value column instead of two.
    Find<QCheckBox>(wizard.PrincipalPage(), ImportMappingPage1::kTwoChannelsId)->click();
    wizard.Next();
    ASSERT_EQ(mapping.ValueColumns.size(), 1u) << "the reference layer goes with its channel";
    EXPECT_EQ(mapping.ValueColumns[0].Name, "Target");
    EXPECT_EQ(mapping.ValueColumns[0].ErrorColumn, "Cy5 SD");
    ASSERT_EQ(wizard.CurrentPage(), wizard.AdditionalPage());
    QListWidget* signal = wizard.AdditionalPage()->Available();
    ASSERT_GE(signal->count(), 2);
    // Selects by text, and deselects everything else, so the test does not depend on the order in
    // which the signals are listed.
    for (int i = 0; i < signal->count(); ++i)
        signal->item(i)->setSelected(signal->item(i)->text() == "Extra");
    wizard.AdditionalPage()->Errors()->setCurrentRow(1);
    wizard.AdditionalPage()->Errors()->item(1)->setSelected(true);
    Click(wizard.AdditionalPage(), ImportChoicesPage::kAddId);
    ASSERT_EQ(wizard.AdditionalPage()->Chosen()->count(), 1);
    EXPECT_EQ(wizard.AdditionalPage()->Chosen()->item(0)->text(), "Extra,Cy5 SD");
    // A chosen entry is editable text of the form "signal,error", read again when the page is
    // left. An error name that matches no column keeps the wizard on the page, and correcting the
    // text lets it pass.
    wizard.AdditionalPage()->Chosen()->item(0)->setText("Extra,Missing");
    wizard.Next();
    EXPECT_EQ(boxes.Asked().back().text, "There was no error column called Missing found.");
    EXPECT_EQ(wizard.CurrentPage(), wizard.AdditionalPage());
    wizard.AdditionalPage()->Chosen()->item(0)->setText("Extra,Extra SD");
    wizard.Next();
    EXPECT_EQ(wizard.result(), QDialog::Accepted) << "no quality-control column: no presence page";
    // The Target of the principal page comes first, and the additional Extra follows it at index
    // 1.
    ASSERT_EQ(mapping.ValueColumns.size(), 2u);
    EXPECT_EQ(mapping.ValueColumns[1].ErrorColumn, "Extra SD");
}

// ------------------------------------------------------------------------------------------ design dialogs

class DesignDialogsTest : public testing_support::ImportUiTest {
protected:
    import::Format format;
    import::ExperimentDesign design;
    // The dialogs get this flag by reference and raise it when the design changes. A test that
    // wants to see the effect of a single step sets it back to false before that step.
    bool modified = false;
};

TEST_F(DesignDialogsTest, InformationEncodesReplicatesAndRemembersANewOrganismOnce) {
    // A negative count stands for a variable number of replicates, and -1 opens the page with
    // weighting ticked too. The field for a fixed number is then disabled. Accepting the untouched
    // page must give the same -1 back without marking a change.
    design.ReplicatesOnChip = -1;
    design.Format = "Scanner";
    ExperDesignDlg0 dialog(modified, design, format, nullptr);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(Find<QRadioButton>(&dialog, ExperDesignDlg0::kVariableId)->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(&dialog, ExperDesignDlg0::kWeightedId)->isChecked());
    EXPECT_FALSE(Find(&dialog, ExperDesignDlg0::kReplicatesId)->isEnabled());
    EXPECT_EQ(Find<QLabel>(&dialog, ExperDesignDlg0::kFormatLabelId)->text(), "Format : Scanner\t\tMapping : ");
    Click(&dialog, 1);
    EXPECT_EQ(design.ReplicatesOnChip, -1);
    EXPECT_FALSE(modified);
    // The same organism is entered twice, yet the list loaded below must hold it once. The fixed
    // option is clicked before the number is typed because the number field belongs to it.
    for (int run = 0; run < 2; ++run) {
        dialog.show();
        QApplication::processEvents();
        Type(&dialog, ExperDesignDlg0::kOrganismId, "Homo sapiens");
        Click(&dialog, ExperDesignDlg0::kFixedId);
        Type(&dialog, ExperDesignDlg0::kReplicatesId, "3");
        Click(&dialog, 1);
    }
    EXPECT_TRUE(modified);
    EXPECT_EQ(design.ReplicatesOnChip, 3);
    import::Organisms organisms;
    ASSERT_TRUE(organisms.Load());
    ASSERT_EQ(organisms.size(), 1u);
    EXPECT_EQ(organisms[0].ScientificName, "Homo sapiens");
}

TEST_F(DesignDialogsTest, TheTableChecksWhatItStoresAndFinishesWithoutChangesAtOnce) {
    ExperDesignDlg1 table(modified, design, format, nullptr, std::string(), false);
    table.show();
    QApplication::processEvents();
    // Row 0 of the table holds the titles, so two rows mean one sample.
    EXPECT_EQ(table.Table().Rows(), 2u) << "a new design starts from the default table";
    EXPECT_EQ(table.List()->horizontalHeaderItem(1)->text(), "Filename\nData File");
    Click(&table, 1);
    EXPECT_EQ(table.result(), 1) << "nothing changed: nothing to check";

    table.show();
    QApplication::processEvents();
    // Two samples with the same ID: the table refuses to be stored and stays open.
    table.List()->SetCurrent(1, 0);
    Click(&table, ExperDesignDlg1::kAddRowId);
    ASSERT_EQ(table.List()->rowCount(), 3);
    EXPECT_TRUE(modified);
    testing_support::ScopedBoxAnswers boxes;
    // The first Finish left the result at 1. It is cleared so that the check below shows what this
    // Finish did and not the earlier one.
    table.setResult(0);
    Click(&table, 1);
    EXPECT_EQ(boxes.Asked().back().text, "Entries in an ID column should be unique.");
    EXPECT_NE(table.result(), 1);
    // Deleting the last column keeps the current column in range, and the next kind goes to a column.
    table.SelectColumn(1);
    // The default table has two columns. Deleting column 1 moves the current column to 0, and
    // deleting that one leaves none, which is -1. Moving on from there must cope with an empty
    // table.
    Click(&table, ExperDesignDlg1::kDeleteColumnId);
    EXPECT_EQ(table.CurrentColumn(), 0);
    Click(&table, ExperDesignDlg1::kDeleteColumnId);
    EXPECT_EQ(table.CurrentColumn(), -1);
    Click(&table, ExperDesignDlg1::kNextColumnId);
    EXPECT_EQ(table.Table().Columns(), 0u);
    table.reject();
}

TEST_F(DesignDialogsTest, DroppedFilesAndCopiedColumnsAreStoredOnFinish) {
    format.Extension = "txt";
    const std::filesystem::path a = Data("a1.txt"), b = Data("b1.txt");
    testing_support::WriteText(a, "x");
    testing_support::WriteText(b, "x");
    ExperDesignDlg1 table(modified, design, format, nullptr, std::string(), false);
    table.show();
    QApplication::processEvents();
    // The files fill the column downwards from row 1. The default table ends at row 1, so the
    // second file makes it grow. The names lose their extension because it equals
    // format.Extension: a1.txt is stored as a1.
    table.DropFiles(1, 1, {QString::fromStdString(a.string()), QString::fromStdString(b.string())});
    EXPECT_EQ(table.Table().Cell(1, 1), "a1");
    EXPECT_EQ(table.Table().Cell(2, 1), "b1");
    // Data("") ends in a separator, and parent_path() removes it, which gives the plain folder of
    // the dropped files.
    EXPECT_EQ(Find<QLineEdit>(&table, ExperDesignDlg1::kDataDirId)->text().toStdString(), Data("").parent_path().string());
    // The IDs by a copy of the file column, which Finish must store as well.
    table.SelectColumn(1);
    // The drop has already raised the flag. Lowering it here means that the check after the copy
    // can only be met by the copy itself.
    modified = false;
    WhenShown copy("897", [](QWidget* w) {
        testing_support::Choose(w, CopyColDlg::kTargetId, 1);
        Click(w, 1);
    });
    Click(&table, ExperDesignDlg1::kCopyColumnId);
    ASSERT_TRUE(copy.Seen());
    EXPECT_TRUE(modified) << "a copied column is a change that Finish must store";
    Click(&table, 1);
    ASSERT_EQ(table.result(), 1);
    ASSERT_EQ(design.Descriptions.size(), 2u);
    // The title row is not part of the contents, so the ID column holds just the two copied names.
    // They differ, which lets Finish pass the check for unique IDs.
    EXPECT_EQ(design.Descriptions[0].Contents, (std::vector<std::string>{"a1", "b1"}));
    EXPECT_EQ(design.DataDir, Data("").parent_path().string());
}

TEST_F(DesignDialogsTest, SaveWritesTheSetupFileThatReadsBack) {
    design.Name = "Run";
    import::ExperimentDescript id, data;
    id.Type = import::ExperimentColumnType::Id;
    id.Name = "ID";
    id.Contents = {"x", "y"};
    data.Type = import::ExperimentColumnType::Quantitation;
    data.Name = "File";
    data.Contents = {"x.txt", "y.txt"};
    design.Descriptions = {id, data};
    const std::filesystem::path file = Data("Run.XPS");
    // Save() writes to the path the table is opened with. Reading that file back with the ordinary
    // reader shows that the contents survive the round trip.
    ExperDesignDlg1 table(modified, design, format, nullptr, file.string(), true);
    table.show();
    QApplication::processEvents();
    EXPECT_TRUE(table.Save());
    import::ExperimentDesign read;
    ASSERT_TRUE(import::ReadExperimentFile(file, read));
    EXPECT_EQ(read.Descriptions[1].Contents, (std::vector<std::string>{"x.txt", "y.txt"}));
    EXPECT_FALSE(modified);
}

// Takes over the database and the format of the page tests. That fixture holds no design, so each
// test here declares its own together with its flag.
class DatabaseDesignTest : public DatabasePagesTest {};

TEST_F(DatabaseDesignTest, TheBuilderWritesTheConditionAndTheTableReadsItsRecords) {
    format.Connection = testing_support::SqliteConnectString(database);
    format.ExperimentTable = "Samples";
    format.ExperimentColumns = {1, 2, 0};
    import::ExperimentDesign design;
    bool modified = false;
    ExperDesignBd1Dlg builder(modified, design, format);
    EXPECT_EQ(builder.Columns(), (std::vector<std::string>{"Patient", "Chip", "Age"}));
    // The builder can be used while the design has no query at all, or while the query's code is
    // there to rebuild it from. A query without code, as left by the hand-typed text below, rules
    // it out.
    EXPECT_TRUE(builder.IsApplicable());
    // A condition of the builder: Age >= 50.
    auto leaf = builder.Registry().Instantiate("Value Query");
    ASSERT_TRUE(leaf);
    // The cast is unchecked and relies on the registry making a SqlQuery under the name "Value
    // Query". The fields are set before the component is moved into the model, which owns it from
    // then on.
    auto& value = static_cast<SqlQuery&>(*leaf);
    value.column = "Age";
    value.compare = kSqlGreaterEqual;
    value.value = "50";
    builder.Model().AddComponent(std::move(leaf));
    builder.show();
    QApplication::processEvents();
    Click(&builder, 1);
    // The column name is quoted and the number is not. This text is what the database gets,
    // whereas QueryCode keeps the names of the components from which the builder restores its
    // picture.
    EXPECT_EQ(design.Query, "\"Age\">=50");
    EXPECT_TRUE(design.queryChanged);
    EXPECT_TRUE(modified);
    EXPECT_NE(design.QueryCode.find("Value Query"), std::string::npos);

    // The SQL text typed by hand clears the builder's code, which hides the builder next time.
    ExperDesignBd2Dlg sql(modified, design, format);
    sql.show();
    QApplication::processEvents();
    EXPECT_EQ(Find<QPlainTextEdit>(&sql, ExperDesignBd2Dlg::kQueryId)->toPlainText(), "\"Age\">=50");
    Type(&sql, ExperDesignBd2Dlg::kQueryId, "\"Age\" > 30");
    Click(&sql, 1);
    EXPECT_EQ(design.QueryCode, "");
    EXPECT_FALSE(builder.IsApplicable());

    // The table reads its records through the query typed above. Ages 40 and 61 both exceed 30, so
    // there are two samples below the title row, with the column types taken from
    // format.ExperimentColumns.
    ExperDesignDlg1 table(modified, design, format, nullptr, std::string(), false);
    table.show();
    QApplication::processEvents();
    ASSERT_EQ(table.Table().Rows(), 3u) << "both patients are over 30";
    EXPECT_EQ(table.Table().types, (std::vector<int>{1, 2, 0}));
    EXPECT_FALSE(Find(&table, ExperDesignDlg1::kDataDirId)->isEnabled());
    Click(&table, 1);
    EXPECT_EQ(table.result(), 1);

    // The arrays of the experiment table, dragged into the design: two records after the current row.
    table.show();
    QApplication::processEvents();
    testing_support::ScopedBoxAnswers boxes;
    // The array window opens beside the table and does not block the click, so the test can go on
    // and fetch it from ArrayDialog().
    Click(&table, ExperDesignDlg1::kDragDropId);
    ArrayQueryDlg* arrays = table.ArrayDialog();
    ASSERT_NE(arrays, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(boxes.Count(), 1u) << "the format has no array ID column";
    arrays->close();
}

TEST_F(DatabaseDesignTest, ArraysOfTheExperimentTableAreTransferredIntoTheTable) {
    format.Connection = testing_support::SqliteConnectString(database);
    format.ExperimentTable = "Samples";
    format.ExperimentColumns = {1, 2, 0};
    testing_support::ScopedBoxAnswers boxes;
    import::DataColumn chip;
    // The array ID column ties the values to the experiment table: its name, Chip, is looked for
    // among the columns of Samples. Without it the window raises a message, as the previous test
    // shows.
    chip.Name = "Chip";
    chip.TextType = import::TextKind::ArrayId;
    format.DataColumns = {chip};
    import::ExperimentDesign design;
    bool modified = false;
    ExperDesignDlg1 table(modified, design, format, nullptr, std::string(), false);
    table.show();
    QApplication::processEvents();
    ASSERT_EQ(table.Table().Rows(), 3u);
    // Finish takes the records read at the start into the design. With the flag lowered and the
    // table shown again, a raised flag later can only come from the transfer.
    Click(&table, 1);
    modified = false;
    table.show();
    QApplication::processEvents();
    Click(&table, ExperDesignDlg1::kDragDropId);
    ArrayQueryDlg* arrays = table.ArrayDialog();
    ASSERT_NE(arrays, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(arrays->ArrayIdColumn(), "Chip");
    EXPECT_EQ(Find<QLabel>(arrays, ArrayQueryDlg::kCountId)->text(), "2 arrays selected by current query.");
    // A narrower condition in the Query box lists what it selects.
    Type(arrays, ArrayQueryDlg::kQueryId, "\"Age\" > 50");
    Click(arrays, ArrayQueryDlg::kEvaluateId);
    EXPECT_EQ(Find<QLabel>(arrays, ArrayQueryDlg::kCountId)->text(), "1 arrays selected by current query.");
    // The star lifts the condition, so both records are listed again and selectAll() takes two of
    // them into the transfers below.
    Type(arrays, ArrayQueryDlg::kQueryId, "*");
    Click(arrays, ArrayQueryDlg::kEvaluateId);
    arrays->Records()->selectAll();
    // With the first sample current the two records overwrite rows 1 and 2; with the title row they append.
    table.List()->SetCurrent(2, 0);
    Click(arrays, ArrayQueryDlg::kTransferId);
    EXPECT_EQ(table.Table().Rows(), 4u);
    EXPECT_EQ(table.Table().Cell(2, 0), "p1");
    EXPECT_EQ(table.Table().Cell(3, 1), "a2");
    EXPECT_TRUE(modified) << "arrays taken over are a change that Finish must store";
    // With the title row current nothing is overwritten: both records go to the end, and four rows
    // become six.
    table.List()->SetCurrent(0, 0);
    Click(arrays, ArrayQueryDlg::kTransferId);
    EXPECT_EQ(table.Table().Rows(), 6u);
    arrays->close();
    // The closed window is destroyed by a deferred delete, which ordinary event processing at this
    // level may leave waiting. It is delivered explicitly so that the pointer check does not
    // depend on timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(table.ArrayDialog(), nullptr) << "the closed window lets go of the table";
}

} // namespace format_and_design_dialogs_test
namespace format_and_design_dialogs_test {
TEST_F(DatabaseDesignTest, TheExperimentQueryPageOffersItsKindsUnderTheirTitles) {
    format.Connection = testing_support::SqliteConnectString(database);
    format.ExperimentTable = "Samples";
    format.ExperimentColumns = {1, 2, 0};
    import::ExperimentDesign design;
    bool modified = false;
    ExperDesignBd1Dlg page(modified, design, format);
    page.show();
    // Positions are final only once the window is really on screen, and the rest of the test
    // measures them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* builder = Find<quon::Tquerybuilderwin>(&page, ExperDesignBd1Dlg::kBuilderId);
    ASSERT_NE(builder, nullptr);
    QStringList kinds;
    std::vector<QRect> controls;
    // Only direct children count, because geometry() is relative to the parent: this keeps the
    // rectangles in the builder's own coordinates, the ones the headings are compared in. Inner
    // parts of composite controls would be measured from elsewhere.
    for (QWidget* w : builder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible()) continue;
        controls.push_back(w->geometry());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) kinds << b->text();
    }
    for (const char* kind : {"Value Query", "String Query", "AND", "OR", "XOR", "NOT"})
        EXPECT_TRUE(kinds.contains(kind)) << kind;
    // Every title stands over controls of its own, just below it, and covers none.
    const std::vector<quon::Tquerybuilderwin::Heading> headings = builder->Headings();
    ASSERT_EQ(headings.size(), 4u);
    for (const auto& h : headings) {
        SCOPED_TRACE(h.text.toStdString());
        bool under = false;
        for (const QRect& c : controls) {
            EXPECT_FALSE(c.intersects(h.place));
            // A control belongs under a title when it starts left of the title's right edge and at
            // most 12 pixels below its bottom. For a bottom at 20, tops from 20 to 32 qualify.
            if (c.left() < h.place.right() && c.top() >= h.place.bottom() && c.top() - h.place.bottom() <= 12)
                under = true;
        }
        EXPECT_TRUE(under);
    }
}
} // namespace format_and_design_dialogs_test
