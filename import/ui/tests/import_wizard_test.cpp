// The import wizard driven as a person drives it, for each kind of source: the design it leaves imports
// into the same session, cell for cell, as a design written by hand for the same data; and the wizard kit
// under it.
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "foundation/message_box.h"
#include "import/experiment_design.h"
#include "import/tests/archive_file.h"
#include "import/ui/column_definition_page.h"
#include "import/ui/dynamic_wizard.h"
#include "import/ui/experiment_design_sequence.h"
#include "import/ui/experiment_design_table.h"
#include "import/ui/import_wizard_pages.h"
#include "import/ui/import_wizard_sheet.h"
#include "import/ui/mapping_wizard.h"
#include "import/ui/merged_format_page.h"
#include "import/ui/tests/import_ui_fixture.h"
#include "import/xml_text.h"
#include "script/core/program_builder.h"
#include "script/runtime/testing/odbc_test_source.h"

namespace import_wizard_test {

using testing_support::AcceptFileDialog;
using testing_support::Click;
using testing_support::Find;
using testing_support::Type;
using testing_support::WhenShown;

// ------------------------------------------------------------------------------------------ the kit

class KitPage : public DynamicPage {
public:
    // The page keeps a reference to the caller's flag, not a copy, so a test can change the answer
    // of IsApplicable after the page is in the wizard. The flag must outlive the page.
    KitPage(int id, bool& applies) : DynamicPage(id, "Title", "Subtitle"), applies_(applies) {}
    bool IsApplicable() override { return applies_; }
    // Runs when the wizard brings the page to the front. The count lets a test tell a page that
    // was entered again from one that was left alone.
    void OnSetActive() override {
        ++activations;
        SetButtons(DynamicWizard::BackButton | DynamicWizard::NextButton);
    }
    int activations = 0;

private:
    bool& applies_;
};

// The page list is followed through its changes: first alone, then first and second, then first
// and third once the second stops applying, and at last the end of the wizard when nothing follows
// the third.
TEST(DynamicWizardKit, NextAppendsTheNextApplicablePageAndEndsWhenNoneIsLeft) {
    bool a = true, b = true, c = true;
    DynamicWizard wizard("Kit");
    auto* first = new KitPage(1, a);
    auto* second = new KitPage(2, b);
    auto* third = new KitPage(3, c);
    // The order of the candidates decides which page follows: second is offered before third, so
    // third comes up after first only while second does not apply.
    for (DynamicPage* p : {first, second, third})
        wizard.AddCandidate(p);
    // The starting page is put into the page list by hand, although it is a candidate as well; the
    // later pages get there through Next.
    wizard.AddPage(first);
    wizard.show();
    wizard.Next();
    EXPECT_EQ(wizard.CurrentPage(), second);
    // Back two... here one: a changed choice makes another page follow, and the old one goes.
    wizard.Back();
    // The second page reads this variable through its reference, so the next search passes over
    // it. The list then holds first and third, which is why its size stays 2 and does not grow to
    // 3.
    b = false;
    wizard.Next();
    EXPECT_EQ(wizard.CurrentPage(), third);
    EXPECT_EQ(wizard.Pages().size(), 2u);
    // Back and Next without a change keep the page that follows, with its state.
    wizard.Back();
    // The page has been active before, so the count is compared with its value at this point.
    // Exactly one more activation on the same object shows that the page was kept and entered
    // once.
    const int before = third->activations;
    wizard.Next();
    EXPECT_EQ(wizard.CurrentPage(), third);
    EXPECT_EQ(third->activations, before + 1);
    EXPECT_EQ(wizard.Pages().size(), 2u);
    // No applicable page after the last: Next ends the wizard with OK.
    wizard.Next();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_FALSE(wizard.isVisible());
}

// The smallest concrete choices page: it applies in every case, and its fixed prompt is the text
// that the rename box is expected to show.
class ChoicesPage : public ImportChoicesPage {
public:
    ChoicesPage(const import::Format& f, import::Mapping& m) : ImportChoicesPage(1, f, m, "", "", "a", "c") {}
    bool IsApplicable() override { return true; }
    std::string ChoicePrompt(int) override { return "Prompt"; }
};

// One page is taken through adding, moving, renaming and clearing. The steps build on each other,
// because every index refers to the order that the step before has left.
TEST(DynamicWizardKit, ChoicesMoveOrderAndRename) {
    import::Format format;
    import::Mapping mapping;
    ChoicesPage page(format, mapping);
    // The positions matter below: Flags is item 0, Flags2 item 1, Gene item 2 and Spot item 3, and
    // they carry the column number 0.
    for (const char* name : {"Flags", "Flags2", "Gene", "Spot"})
        ImportChoicesPage::AddEntry(page.Available(), name, 0);
    ImportChoicesPage::AddEntry(page.Chosen(), "Flags2", 1);
    // Flags is selected while Flags2 is already chosen. Flags2 begins with the text Flags, so Add
    // counts the entry as present and the chosen list stays at one.
    page.Available()->item(0)->setSelected(true);
    Click(&page, ImportChoicesPage::kAddId);
    EXPECT_EQ(page.Chosen()->count(), 1) << "a chosen entry that begins with the text holds it already";
    page.Available()->item(0)->setSelected(false);
    // Gene and Spot go over in a single Add, which gives the chosen order Flags2, Gene, Spot.
    page.Available()->item(2)->setSelected(true);
    page.Available()->item(3)->setSelected(true);
    Click(&page, ImportChoicesPage::kAddId);
    // An assertion that ends the test, because the lines below use the items 1 and 2 without
    // asking whether they exist.
    ASSERT_EQ(page.Chosen()->count(), 3);
    page.Chosen()->item(0)->setSelected(true);
    Click(&page, ImportChoicesPage::kUpId);
    EXPECT_EQ(page.Chosen()->item(0)->text(), "Flags2") << "the first entry does not move up";
    // The move buttons work on the selection, so the selection left from the steps before is
    // dropped first. Otherwise another entry could move along with Spot.
    page.Chosen()->clearSelection();
    page.Chosen()->item(2)->setSelected(true);
    Click(&page, ImportChoicesPage::kDownId);
    EXPECT_EQ(page.Chosen()->item(2)->text(), "Spot") << "the last entry does not move down";
    // Spot goes from position 2 to 1, so the order is now Flags2, Spot, Gene. It stays selected,
    // and the rename below relies on that.
    Click(&page, ImportChoicesPage::kUpId);
    EXPECT_EQ(page.Chosen()->item(1)->text(), "Spot");
    EXPECT_TRUE(page.Chosen()->item(1)->isSelected());
    // The answer has to be in place before the button is clicked, since the click opens a modal
    // box and does not return until that box is closed.
    WhenShown rename("871", [](QWidget* w) {
        EXPECT_EQ(Find<QLabel>(w, TextDialog::kPromptId)->text(), "Prompt");
        Type(w, TextDialog::kEditId, "Spot name");
        Click(w, 1);
    });
    Click(&page, ImportChoicesPage::kRenameId);
    EXPECT_TRUE(rename.Seen());
    EXPECT_EQ(page.Chosen()->item(1)->text(), "Spot name");
    EXPECT_EQ(ImportChoicesPage::ColumnOf(page.Chosen(), 1), 0) << "the entry keeps its column";
    // Three entries are chosen at this point and four names were offered at the start. The
    // expected four shows that Add All does not simply put the offered names behind those already
    // chosen.
    Click(&page, ImportChoicesPage::kAddAllId);
    EXPECT_EQ(page.Chosen()->count(), 4);
    Click(&page, ImportChoicesPage::kRemoveAllId);
    EXPECT_EQ(page.Chosen()->count(), 0);
}

// ------------------------------------------------------------------------------------------ the wizard

class ImportWizardTest : public testing_support::ImportUiTest {
protected:
    // The design imported into a new session with the same call the frame writes.
    static std::string Imported(const import::ExperimentDesign& design) {
        // Every call gets a session of its own, so nothing from an earlier import can show up in
        // the cells that are compared.
        session::Session s;
        script::KProgram p = s.NewProgram();
        script::ProgramBuilder builder(p);
        // The program is a single call: first the function, then its one argument, the design as
        // XML text. Finish closes the program and must succeed before Run has something to
        // execute.
        builder.PushFunction("ImportString");
        builder.PushString(import::WriteXmlText(design));
        EXPECT_TRUE(builder.Finish());
        // A failed import becomes text, so a comparison shows its reason instead of ending the
        // test. Two designs that fail alike would give equal texts, which is why the tests also
        // check that the result begins with a size such as "12 x 6".
        try {
            p.Run(ProgressLink());
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
        return testing_support::SessionCells(s);
    }
    // The session itself, for its keys.
    static std::unique_ptr<session::Session> ImportedSession(const import::ExperimentDesign& design) {
        // The session is handed to the caller, who can look up keys and fields in it. Unlike
        // Imported, an error of the run is not caught here and ends the calling test.
        auto s = std::make_unique<session::Session>();
        script::KProgram p = s->NewProgram();
        script::ProgramBuilder builder(p);
        builder.PushFunction("ImportString");
        builder.PushString(import::WriteXmlText(design));
        // The ASSERT macros of the test library need a function that returns nothing, so a helper
        // with a result can just note the failure and go on.
        EXPECT_TRUE(builder.Finish());
        p.Run(ProgressLink());
        return s;
    }
    // A design given as text is read first and then goes through the overload above, which writes
    // it out again. Both sides of a comparison thus reach ImportString by the same writer.
    static std::string Imported(const std::string& designXml) {
        import::ExperimentDesign design;
        std::string error;
        EXPECT_TRUE(import::ReadXmlText(designXml, design, &error)) << error;
        return Imported(design);
    }
    // The wizard's modal loop answered by the walk; the session its design imports, null when the walk did
    // not end in Finish.
    static std::unique_ptr<session::Session> RunAndImport(ImportWizardSheet& sheet, testing_support::Walk& walk) {
        // The walk must be started before exec, because exec blocks in the dialog's own event loop
        // and the steps are carried out while it runs.
        walk.Start();
        const int result = sheet.exec();
        EXPECT_TRUE(walk.Done()) << "waiting for " << walk.Waiting();
        EXPECT_EQ(result, QDialog::Accepted);
        // The EXPECT lines above note a failure without leaving the function. This line does the
        // leaving, and callers must check for null before they use the session.
        if (!walk.Done() || result != QDialog::Accepted) return nullptr;
        // The design is read after the dialog has closed but while the sheet still exists, as the
        // state belongs to the sheet.
        return ImportedSession(sheet.State().design);
    }
    // The wizard, shown as the frame shows it but not modal, so that the test presses its buttons.
    std::unique_ptr<ImportWizardSheet> Open(bool atStartup = false) {
        // With show instead of exec the call returns at once, and the test itself calls Next and
        // Finish. The pending events are handled first, so that the window is really up when the
        // first page is looked at.
        auto wizard = std::make_unique<ImportWizardSheet>(nullptr, S(), atStartup);
        wizard->show();
        QApplication::processEvents();
        return wizard;
    }
    // Answers the next file dialog with the files.
    static std::unique_ptr<WhenShown> PickFiles(std::vector<std::filesystem::path> files) {
        // The watcher is returned in a pointer that the caller must hold until the dialog has come
        // up. The list of files is copied into the answer, since the answer runs long after this
        // function has returned.
        return std::make_unique<WhenShown>("FileDialog", [files](QWidget* w) {
            auto* dialog = static_cast<QFileDialog*>(w);
            // Several names are written as the file dialog takes them, each in quotes with a blank
            // between, for instance "array1.txt" "array2.txt". A single name is passed without
            // quotes.
            QStringList names;
            for (const auto& f : files)
                names << "\"" + QString::fromStdString(f.filename().string()) + "\"";
            // The folder is that of the first file, and the names are given without a path. The
            // list must therefore not be empty, and its files must lie in one folder.
            dialog->setDirectory(QString::fromStdString(files.front().parent_path().string()));
            AcceptFileDialog(dialog, names.size() == 1 ? QString::fromStdString(files.front().filename().string())
                                                       : names.join(' '));
        });
    }
};

TEST_F(ImportWizardTest, AtStartUpTheWelcomeComesFirstAndCanSwitchItselfOff) {
    auto wizard = Open(true);
    EXPECT_EQ(wizard->windowTitle(), "Start Wizard");
    EXPECT_EQ(wizard->CurrentPage(), wizard->Welcome());
    // The box is only ticked here; the setting is looked at after Next, which leaves the page.
    static_cast<QCheckBox*>(Find(wizard->Welcome(), ImportWizWelcome::kDontShowId))->setChecked(true);
    wizard->Next();
    EXPECT_EQ(wizard->CurrentPage(), wizard->TypePage());
    // The default passed is 1, so a missing entry would read as 1. Getting 0 proves that leaving
    // the welcome page wrote the setting.
    EXPECT_EQ(DialogSetting::Store().GetProfileInt("Settings", "StartWizard", 1), 0);
    EXPECT_EQ(wizard->TypePage()->Chosen(), 0) << "at start-up loading a session is proposed";
    wizard->reject();

    // The same wizard opened without the start-up flag has another title, skips the welcome and
    // proposes option 1 in place of option 0.
    auto menu = Open(false);
    EXPECT_EQ(menu->windowTitle(), "Import Wizard");
    EXPECT_EQ(menu->CurrentPage(), menu->TypePage());
    EXPECT_EQ(menu->TypePage()->Chosen(), 1);
    EXPECT_EQ(Find<QLabel>(menu->TypePage(), 1106)->text(), "Import from an existing experimental design file")
        << "a session without rows has no design to change";
}

TEST_F(ImportWizardTest, MergedFileWithAStructureMadeOnTheSpot) {
    const std::filesystem::path file = Fixture("leukemia-12x6.txt");
    auto wizard = Open();
    wizard->TypePage()->Choose(import::kMergedFile);
    wizard->Next();
    ASSERT_EQ(wizard->CurrentPage(), wizard->MergedPage());
    // From here to the end of the test, message boxes are answered and recorded, so Next can be
    // called directly without a box holding it up.
    testing_support::ScopedBoxAnswers boxes;
    // No file has been typed yet. Next must ask for one with exactly one box and leave the wizard
    // on the page.
    wizard->Next();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Please specify a filename!");
    EXPECT_EQ(wizard->CurrentPage(), wizard->MergedPage());

    Type(wizard->MergedPage(), ImportWizMerged::kFileId, file.string());
    Click(wizard->MergedPage(), ImportWizMerged::kCreateId);
    bool laidOut = false;
    // Next below opens the structure page and then the name box, and it returns when both are
    // done. Both answers are therefore set up before it is called.
    WhenShown layout("878", [&](QWidget* w) {
        auto* page = static_cast<ImportNewFormat2Merg*>(w);
        QTableWidget* grid = page->Grid();
        // An assertion inside this function leaves just the function, not the test. That is why
        // laidOut is set near the end and checked after Next.
        ASSERT_GT(grid->rowCount(), 2);
        // The first value: one row of array titles above it, one column of gene titles left of it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 1)).center());
        // The clicked cell has the indexes 1 and 1, counted from 0. Its indexes are thus the
        // numbers of title rows above it and of title columns left of it.
        EXPECT_EQ(page->Layout().arrayRows, 1);
        EXPECT_EQ(page->Layout().geneColumns, 1);
        // The page is given 1 for the first title column and the first title row, while the
        // hand-written format below has 0 in ReadGeneKey and ReadArrayKey for the same layout.
        Type(w, ImportNewFormat2Merg::kGeneKeyId, "1");
        Type(w, ImportNewFormat2Merg::kArrayKeyId, "1");
        laidOut = true;
        Click(w, 1);
    });
    WhenShown name("934", [](QWidget* w) {
        Type(w, SaveMergedDlg::kNameId, "Leukaemia slice");
        Click(w, 1);
    });
    wizard->Next();
    ASSERT_TRUE(laidOut);
    ASSERT_TRUE(name.Seen());
    ASSERT_EQ(wizard->CurrentPage(), wizard->FilePage());
    // The file chosen on the merged page is shown, fixed, with the name taken from it.
    EXPECT_FALSE(Find(wizard->FilePage(), ImportWizFile::kFileId)->isEnabled());
    // The name proposed is the file name without its folder.
    EXPECT_EQ(Find<QLineEdit>(wizard->FilePage(), ImportWizFile::kNameId)->text(), "leukemia-12x6.txt");
    wizard->Finish();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);

    const import::ImportWizardState& state = wizard->State();
    // A structure that was given a name is entered in the design by that name alone, and the
    // import finds it among the saved formats.
    EXPECT_EQ(state.design.Format, "Leukaemia slice");
    EXPECT_EQ(state.designFilePath, "");
    import::Formats saved;
    // The formats are loaded afresh from the store, so this checks what was saved and not what the
    // wizard still has in memory.
    ASSERT_TRUE(saved.Load());
    ASSERT_TRUE(saved.Contains("Leukaemia slice")) << "the structure is kept for the next import";
    EXPECT_EQ(DialogSetting::Store().GetProfileString("Import", "Format"), "Leukaemia slice");

    const std::string byWizard = Imported(state.design);
    // The format stands inside the Format element as text, which is why its own tags and quotes
    // are escaped. SkipLine 1 and MergedFieldCounter 1 are the one title row and the one title
    // column that the click at cell 1, 1 stands for.
    const std::string byHand = Imported(
        "<ExperimentDesign ReplicatesOnChip=\"1\" IsTime=\"0\"><Name>x</Name><DescriptionText/><Format>"
        "&lt;Format Source=&quot;0&quot; TwoColour=&quot;0&quot;&gt;&lt;Name&gt;Leukaemia slice&lt;/Name&gt;"
        "&lt;Description/&gt;&lt;PreScript/&gt;&lt;PostScript/&gt;&lt;DataColumns CSV=&quot;0&quot; "
        "SkipLine=&quot;1&quot; Extension=&quot;txt&quot; FileType=&quot;1&quot; ReadArrayTitle=&quot;1&quot; "
        "ReadGeneTitle=&quot;1&quot; MergedFieldCounter=&quot;1&quot; CountQuant=&quot;1&quot; "
        "ReadGeneKey=&quot;0&quot; ReadArrayKey=&quot;0&quot;&gt;&lt;HeaderScript/&gt;&lt;DataColumns/&gt;"
        "&lt;/DataColumns&gt;&lt;/Format&gt;</Format><Mapping/><Organism/><Filename>" +
        file.string() +
        "</Filename><GeneAnnotFile/><SkipGeneID/><GeneKey/><SpotKey/><DataDir/><Query/><QueryCode/>"
        "<OrginalExperiment/><Descriptions/></ExperimentDesign>");
    // The size is checked before the two results are compared, because two equal error texts would
    // otherwise pass as equal imports.
    EXPECT_EQ(byWizard.rfind("12 x 6\n", 0), 0u) << byWizard;
    EXPECT_EQ(byWizard, byHand);
    EXPECT_NE(byWizard.find("9.2082/0"), std::string::npos);
}

// The wizard of the start-up as a person goes through it, in its own modal run: the welcome, one text
// file, the structure made on the spot by clicking its first value, then naming it (or not), the
// parameters page, Finish. The road goes on past the name box either way.
TEST_F(ImportWizardTest, ANewStructureLeadsOnToTheParametersPageWhetherItIsNamedOrNot) {
    // Both turns run the same road on a new sheet and differ in the answer to the name box, so a
    // difference in the result comes from the naming.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named" : "name box cancelled");
        const std::filesystem::path file = Fixture("leukemia-12x6.txt");
        ImportWizardSheet sheet(nullptr, S(), true);
        // The condition is asked again and again while the walk waits, so it compares the window
        // in front and the page current at that moment. The sheet is held by reference and must
        // outlive the walk.
        const auto page = [&sheet](DynamicPage* (*which)(ImportWizardSheet&)) {
            return [&sheet, which](QWidget* w) { return w == &sheet && sheet.CurrentPage() == which(sheet); };
        };
        const auto clickNext = [](QWidget* w) {
            QTest::mouseClick(Find<QPushButton>(w, DynamicWizard::kNextId), Qt::LeftButton);
        };
        // Set by the last step itself, so the test can tell that the parameters page was reached
        // and not merely that the dialog closed.
        bool filePage = false;
        testing_support::Walk walk;
        walk.Then("the welcome", page([](ImportWizardSheet& s) -> DynamicPage* { return s.Welcome(); }),
                  clickNext)
            .Then("the start type", page([](ImportWizardSheet& s) -> DynamicPage* { return s.TypePage(); }),
                  [&](QWidget* w) {
                      // The radio buttons are numbered in the order of the source kinds, so the
                      // identifier is the first option plus the value of the kind.
                      QTest::mouseClick(
                          Find<QRadioButton>(w, ImportWizType::kFirstOptionId + int{import::kMergedFile}),
                          Qt::LeftButton);
                      clickNext(w);
                  })
            .Then("the merged file",
                  page([](ImportWizardSheet& s) -> DynamicPage* { return s.MergedPage(); }),
                  [&](QWidget* w) {
                      auto* edit = Find<QLineEdit>(w, ImportWizMerged::kFileId);
                      QTest::mouseClick(edit, Qt::LeftButton);
                      QTest::keyClicks(edit, QString::fromStdString(file.string()));
                      QTest::mouseClick(Find<QRadioButton>(w, ImportWizMerged::kCreateId), Qt::LeftButton);
                      clickNext(w);
                  })
            .On("878",
                [](QWidget* w) {
                    // A real mouse click goes to the viewport, since the rectangle of an item is
                    // given in the viewport's coordinates and not in those of the table widget.
                    QTableWidget* grid = static_cast<ImportNewFormat2Merg*>(w)->Grid();
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                      grid->visualItemRect(grid->item(1, 1)).center());
                    QTest::mouseClick(Find<QPushButton>(w, 1), Qt::LeftButton);
                })
            .On("934",
                [named](QWidget* w) {
                    // Button 2 closes the name box without a name. The walk then still waits for
                    // the parameters page, so a wizard that stopped here would be reported with
                    // the name of that step.
                    if (!named) {
                        QTest::mouseClick(Find<QPushButton>(w, 2), Qt::LeftButton);
                        return;
                    }
                    QTest::keyClicks(Find<QLineEdit>(w, SaveMergedDlg::kNameId), "Patients by probe");
                    QTest::mouseClick(Find<QPushButton>(w, 1), Qt::LeftButton);
                })
            .Then("the parameters page",
                  page([](ImportWizardSheet& s) -> DynamicPage* { return s.FilePage(); }), [&](QWidget* w) {
                      filePage = true;
                      QTest::mouseClick(Find<QPushButton>(w, DynamicWizard::kFinishId), Qt::LeftButton);
                  });
        walk.Start();
        const int result = sheet.exec();
        EXPECT_TRUE(walk.Done()) << "waiting for " << walk.Waiting();
        EXPECT_TRUE(filePage);
        ASSERT_EQ(result, QDialog::Accepted);
        const import::ImportWizardState& state = sheet.State();
        EXPECT_EQ(state.design.Filename, file.string());
        if (named) {
            EXPECT_EQ(state.design.Format, "Patients by probe");
        } else {
            // The structure travels in the design.
            import::Format carried;
            // Without a name there is nothing to look up later, so the Format field holds the
            // whole structure as XML. It has to be readable, carry the stand-by name Generated and
            // skip the one title row that the click left above the values.
            ASSERT_TRUE(import::ReadXmlText(state.design.Format, carried));
            EXPECT_EQ(carried.Name, "Generated");
            EXPECT_EQ(carried.SkipLine, 1);
        }
        // The same call serves both cases: ImportString accepts a design that names its format as
        // well as one that carries it.
        const std::string cells = Imported(state.design);
        EXPECT_EQ(cells.rfind("12 x 6\n", 0), 0u) << cells;
        // The file's titles and probe ids are the keys: arrays are found by their names.
        const std::unique_ptr<session::Session> s = ImportedSession(state.design);
        // GetTableInfoConst gives the arrays, the columns of the table, for false and the genes,
        // its rows, for true. FindKey returns a position counted from 0, so both keys must belong
        // to the first entry.
        EXPECT_EQ(s->GetTableInfoConst(false)->FindKey("01005"), 0);
        EXPECT_EQ(s->GetTableInfoConst(true)->FindKey("38355_at"), 0);
    }
}

// The wizard in front on a page of it.
std::function<bool(QWidget*)> OnPage(ImportWizardSheet& sheet, DynamicPage* page) {
    // The page is fixed when the step is built, while the current page of the sheet is asked each
    // time the walk checks. The sheet is kept by reference and has to live until the walk is over.
    return [&sheet, page](QWidget* w) { return w == &sheet && sheet.CurrentPage() == page; };
}
void ClickButton(QWidget* owner, int id) {
    // A button that is not there is passed over without a failure. The walk then does not get to
    // its next step, and the test reports which step it was waiting for. The general button type
    // covers push buttons and radio buttons alike.
    if (auto* b = Find<QAbstractButton>(owner, id)) QTest::mouseClick(b, Qt::LeftButton);
}
void ClickCell(QTableWidget* grid, int row, int column) {
    // The cell must hold an item, as its rectangle is taken from that item without a check. Row
    // and column are counted from 0.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualItemRect(grid->item(row, column)).center());
}
// The merged page: the file typed in, a structure to be made, Next.
void ChooseMergedFile(testing_support::Walk& walk, ImportWizardSheet& sheet,
                      const std::filesystem::path& file) {
    // The steps are only recorded here and run later inside exec, so the file is copied into its
    // step. The first step expects the type page, so the sheet must be opened without the start-up
    // flag.
    walk.Then("the start type", OnPage(sheet, sheet.TypePage()),
              [](QWidget* w) {
                  ClickButton(w, ImportWizType::kFirstOptionId + int{import::kMergedFile});
                  ClickButton(w, DynamicWizard::kNextId);
              })
        .Then("the merged file", OnPage(sheet, sheet.MergedPage()), [file](QWidget* w) {
            QTest::keyClicks(Find<QLineEdit>(w, ImportWizMerged::kFileId),
                             QString::fromStdString(file.string()));
            ClickButton(w, ImportWizMerged::kCreateId);
            ClickButton(w, DynamicWizard::kNextId);
        });
}

// The structure named (none when the name is empty, as with Cancel), then Finish or Cancel on the parameters
// page.
void NameTheStructure(testing_support::Walk& walk, ImportWizardSheet& sheet, const QString& name,
                      bool finish = true) {
    // An empty name presses button 2 and leaves the structure unnamed; any other name is typed and
    // confirmed with button 1. With finish set to false the wizard is cancelled afterwards, for
    // tests that look at the layout and import nothing from that run.
    walk.On("934",
            [name](QWidget* w) {
                if (!name.isEmpty()) QTest::keyClicks(Find<QLineEdit>(w, SaveMergedDlg::kNameId), name);
                ClickButton(w, name.isEmpty() ? 2 : 1);
            })
        .Then("the parameters page", OnPage(sheet, sheet.FilePage()), [finish](QWidget* w) {
            ClickButton(w, finish ? DynamicWizard::kFinishId : DynamicWizard::kCancelId);
        });
}

// Next on the structure page without a click: the archive's title row and probe ids become the titles and
// keys, its gene symbols a text field; the description block and the end marker stay out, also where the
// block runs to thousands of lines.
TEST_F(ImportWizardTest, WithoutAClickTheFileGivesTheTitlesAndKeys) {
    // The same expectations hold for a short description and for a very long one, so the length of
    // the block must not influence where the table is found.
    for (const int descriptionLines : {103, 6000}) {
        SCOPED_TRACE(descriptionLines);
        testing_support::ArchiveFile archive;
        archive.crlf = true;
        archive.descriptionLines = descriptionLines;
        const std::filesystem::path file = archive.Write(Data("GDS9999.soft"));
        ImportWizardSheet sheet(nullptr, S(), false);
        testing_support::Walk walk;
        ChooseMergedFile(walk, sheet, file);
        walk.On("878",
                [](QWidget* w) {
                    // The first cell shown is already a table title, so the description lines
                    // above the table do not take up rows of the grid.
                    EXPECT_EQ(static_cast<ImportNewFormat2Merg*>(w)->Grid()->item(0, 0)->text(), "ID_REF");
                    ClickButton(w, 1);
                });
        // The number of lines makes the names differ, so the second turn does not meet the
        // structure saved by the first.
        NameTheStructure(walk, sheet, "Data set " + QString::number(descriptionLines));
        const std::unique_ptr<session::Session> imported = RunAndImport(sheet, walk);
        ASSERT_NE(imported, nullptr);
        const session::Session& s = *imported;
        // These two end the turn when the size is wrong, as the checks below rely on fields and
        // values being there.
        ASSERT_EQ(s.RowCount(), 12);
        ASSERT_EQ(s.ColumnCount(), 6);
        const session::KTableInfo& rows = *s.GetTableInfoConst(true);
        const session::KTableInfo& columns = *s.GetTableInfoConst(false);
        EXPECT_EQ(rows.GetField(rows.GetKeyFieldIndex()).title, "ID_REF");
        // The probe ids count up from 1000_at, so 1011_at is the last of the twelve and has
        // position 11. With a title row or an end marker among the genes the size check above
        // would fail as well.
        EXPECT_EQ(rows.FindKey("1011_at"), 11);
        // Field 0 holds the probe ids that serve as keys, and field 1 the gene symbols, the second
        // text column of the archive.
        EXPECT_EQ(rows.GetField(1).values[0], "DDR1");
        EXPECT_EQ(columns.GetField(columns.GetKeyFieldIndex()).title, "ID_REF");
        EXPECT_EQ(columns.FindKey("GSM10006"), 5);
    }
}

// A series matrix on the structure page: its sample lines become array fields, and the gene fields take
// the titles of the table's own title row (ID_REF), not the first cells of the first sample line.
TEST_F(ImportWizardTest, ASeriesMatrixNamesItsGeneFieldsByItsTitleRow) {
    testing_support::SeriesMatrixFile matrix;
    // With the byte order mark and the two-character line ends switched on, the checks below also
    // show that neither ends up in a title or a key. The first cell, for instance, must read
    // !Sample_title with nothing before it.
    matrix.byteOrderMark = matrix.crlf = true;
    const std::filesystem::path file = matrix.Write(Data("GSE9999_series_matrix.txt"));
    ImportWizardSheet sheet(nullptr, S(), false);
    testing_support::Walk walk;
    ChooseMergedFile(walk, sheet, file);
    walk.On("878",
            [](QWidget* w) {
                auto* page = static_cast<ImportNewFormat2Merg*>(w);
                EXPECT_EQ(page->Grid()->item(0, 0)->text(), "!Sample_title");
                // The first value: the sample lines and the title row above it, the probe ids left of it.
                ClickCell(page->Grid(), 9, 1);
                // The click at row index 9 leaves nine rows above the values: eight sample lines
                // and the title row. These nine are the nine array fields expected after the
                // import.
                ClickButton(w, 1);
            });
    NameTheStructure(walk, sheet, "Series matrix");
    const std::unique_ptr<session::Session> imported = RunAndImport(sheet, walk);
    ASSERT_NE(imported, nullptr);
    const session::Session& s = *imported;
    ASSERT_EQ(s.RowCount(), 12);
    ASSERT_EQ(s.ColumnCount(), 6);
    const session::KTableInfo& rows = *s.GetTableInfoConst(true);
    const session::KTableInfo& columns = *s.GetTableInfoConst(false);
    // One column lies left of the clicked cell, so there is one gene field, and it is the key.
    ASSERT_EQ(rows.GetFieldCount(), 1);
    EXPECT_EQ(rows.GetField(0).title, "ID_REF");
    EXPECT_EQ(rows.GetKeyFieldIndex(), 0);
    EXPECT_EQ(rows.FindKey("1011_at"), 11);
    ASSERT_EQ(columns.GetFieldCount(), 9);
    EXPECT_EQ(columns.GetField(0).title, "!Sample_title");
    EXPECT_EQ(columns.GetField(5).title, "!Sample_characteristics_ch1");
    EXPECT_EQ(columns.GetField(5).values[1], "tissue: normal");
    // The title row is the last of the nine rows above the values, so it becomes field 8. Its
    // values are the array names, with GSM20006 for the sixth.
    EXPECT_EQ(columns.GetField(8).title, "ID_REF");
    EXPECT_EQ(columns.GetField(8).values[5], "GSM20006");
}

// The tables of an archive's files with their description lines cut off but their end markers left,
// longer than the structure page shows: the end marker is no gene.
TEST_F(ImportWizardTest, AnEndMarkerBelowWhatThePageShowsIsNoGene) {
    // Returns what follows the begin line, so the table starts at its title row while the end
    // marker stays in place. The begin text must occur in the file text, as the search result is
    // used without a check.
    const auto cut = [](const std::string& text, const std::string& begin) {
        return text.substr(text.find(begin) + begin.size());
    };
    testing_support::ArchiveFile archive;
    archive.genes = 150;
    testing_support::SeriesMatrixFile matrix;
    matrix.genes = 150;
    const struct {
        const char* name;
        std::string text;
        const char* marker;
    } files[] = {{"a data set", cut(archive.Text(), "!dataset_table_begin\n"), "!dataset_table_end"},
                 {"a series matrix", cut(matrix.Text(), "!series_matrix_table_begin\n"), "!series_matrix_table_end"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // Both turns write to the same path; the second table replaces the first before its wizard
        // is opened.
        const std::filesystem::path file = Data("table.txt");
        testing_support::WriteText(file, f.text);
        ImportWizardSheet sheet(nullptr, S(), false);
        testing_support::Walk walk;
        ChooseMergedFile(walk, sheet, file);
        walk.On("878", [](QWidget* w) { ClickButton(w, 1); });
        // With no name given, the structure travels inside the design, so neither turn leaves a
        // saved format for the other.
        NameTheStructure(walk, sheet, {});
        const std::unique_ptr<session::Session> imported = RunAndImport(sheet, walk);
        ASSERT_NE(imported, nullptr);
        // An end marker read as a gene would make this 151. The lookup of the marker must
        // therefore give -1, the answer for a key that is not there.
        EXPECT_EQ(imported->RowCount(), 150);
        const session::KTableInfo& rows = *imported->GetTableInfoConst(true);
        EXPECT_EQ(rows.FindKey(f.marker), -1);
        // The ids start at 1000_at, so the last of the 150 genes is 1149_at at position 149. The
        // lines beyond those shown on the page are thus read to the end.
        EXPECT_EQ(rows.FindKey("1149_at"), 149);
    }
}

// A new structure is proposed from the file in hand, not from what the page confirmed for another file:
// after a file without titles, the archive's title row is no gene.
TEST_F(ImportWizardTest, ANewStructureIsProposedFromItsOwnFile) {
    const std::filesystem::path bare = Data("bare.txt");
    // The values begin in the very first line, and the only text is the gene name at its start.
    testing_support::WriteText(bare, "g1\t1.5\t2.5\ng2\t3.5\t4.5\ng3\t5\t6\n");
    {
        ImportWizardSheet sheet(nullptr, S(), false);
        testing_support::Walk walk;
        ChooseMergedFile(walk, sheet, bare);
        walk.On("878",
                [](QWidget* w) {
                    // Row 0 and column 1 mean no title row and one column of names, a layout that
                    // would turn the archive's title row into a gene if it were carried over.
                    ClickCell(static_cast<ImportNewFormat2Merg*>(w)->Grid(), 0, 1);
                    ClickButton(w, 1);
                });
        // The structure is confirmed and named, and then the wizard is cancelled on the parameters
        // page. RunAndImport does not fit here, because it expects the dialog to be accepted.
        NameTheStructure(walk, sheet, "Bare", false);
        walk.Start();
        sheet.exec();
        ASSERT_TRUE(walk.Done()) << "waiting for " << walk.Waiting();
    }
    const std::filesystem::path file = testing_support::ArchiveFile().Write(Data("GDS9999.soft"));
    ImportWizardSheet sheet(nullptr, S(), false);
    import::MergedLayout proposed;
    testing_support::Walk walk;
    ChooseMergedFile(walk, sheet, file);
    walk.On("878",
            [&proposed](QWidget* w) {
                // The layout is read before anything is clicked on the grid, so it is the page's
                // own proposal.
                proposed = static_cast<ImportNewFormat2Merg*>(w)->Layout();
                ClickButton(w, 1);
            });
    NameTheStructure(walk, sheet, "Data set");
    const std::unique_ptr<session::Session> imported = RunAndImport(sheet, walk);
    ASSERT_NE(imported, nullptr);
    // One title row and two text columns, the probe ids and the gene symbols. The layout of the
    // bare file would have given 0 and 1.
    EXPECT_EQ(proposed.arrayRows, 1);
    EXPECT_EQ(proposed.geneColumns, 2);
    ASSERT_EQ(imported->RowCount(), 12);
    ASSERT_EQ(imported->ColumnCount(), 6);
    // Twelve rows, no gene called ID_REF and 1000_at at the front show together that the title row
    // was taken as titles.
    EXPECT_EQ(imported->GetTableInfoConst(true)->FindKey("ID_REF"), -1);
    EXPECT_EQ(imported->GetTableInfoConst(true)->FindKey("1000_at"), 0);
}

// A layout that takes titles for values is questioned in a box; No keeps the page for another click.
TEST_F(ImportWizardTest, TextTakenForValuesIsQuestionedBeforeTheLayoutIsKept) {
    const std::filesystem::path file = testing_support::ArchiveFile().Write(Data("GDS9999.soft"));
    ImportWizardSheet sheet(nullptr, S(), false);
    testing_support::Walk walk;
    std::string question;
    bool layoutKept = false;
    ChooseMergedFile(walk, sheet, file);
    // The gene symbols taken for the first array's values.
    walk.On("878",
            [](QWidget* w) {
                // Cell 1, 1 is the first gene symbol. Taking it as the first value leaves one text
                // column on the left and puts the symbols among the values.
                ClickCell(static_cast<ImportNewFormat2Merg*>(w)->Grid(), 1, 1);
                ClickButton(w, 1);
            })
        .On("MessageBox",
            [&question](QWidget* w) {
                question = static_cast<QMessageBox*>(w)->text().toStdString();
                // The answer No must lead back to the structure page, which the next step waits
                // for under the same number. If the box closed the page, the walk would not
                // finish.
                testing_support::ClickBoxButton(w, message_box::IdNo);
            })
        .On("878",
            [&layoutKept](QWidget* w) {
                auto* page = static_cast<ImportNewFormat2Merg*>(w);
                // Read before the second click, so it shows the layout that was questioned: one
                // title row and one text column.
                layoutKept = page->Layout().arrayRows == 1 && page->Layout().geneColumns == 1;
                // One column further right lies the first real value, so this layout has two text
                // columns and raises no further question.
                ClickCell(page->Grid(), 1, 2);
                ClickButton(w, 1);
            });
    NameTheStructure(walk, sheet, {}, false);
    walk.Start();
    sheet.exec();
    ASSERT_TRUE(walk.Done()) << "waiting for " << walk.Waiting();
    EXPECT_TRUE(layoutKept) << "No keeps the page as it was";
    EXPECT_EQ(question,
              "12 cells of the lines shown hold text where this layout expects values, for instance \"DDR1\" "
              "in line 106, column 2: titles or names would be taken for values.\n\nDo you want to keep this "
              "layout?");
    import::Format carried;
    // The wizard was cancelled, but its state still holds the structure as XML, since it was left
    // unnamed. The count of 2 text columns comes from the second click, at column index 2.
    ASSERT_TRUE(import::ReadXmlText(sheet.State().CurrentFormatText(), carried));
    EXPECT_EQ(carried.SkipLine, 1);
    EXPECT_EQ(carried.MergedFieldCounter, 2);
    EXPECT_TRUE(carried.SkipDescription);
}

// A format of one file per array defined from an archive's sample file: the column page shows the table
// from its title row below the description block, and says that the format counts from there in every file.
TEST_F(ImportWizardTest, TheColumnPageFindsTheTitleRowBelowTheDescription) {
    const testing_support::ArchiveFile archive;
    const std::filesystem::path file = archive.Write(Data("GSM10001.txt"));
    ImportWizardSheet sheet(nullptr, S(), false);
    // The values are gathered while the column page is open and checked after exec has returned,
    // when the page itself is no longer at hand.
    int firstLine = 0;
    QString label;
    QString title;
    QString note;
    bool tableOnly = false;
    testing_support::Walk walk;
    walk.Then("the start type", OnPage(sheet, sheet.TypePage()),
              [](QWidget* w) {
                  ClickButton(w, ImportWizType::kFirstOptionId + int{import::kFilePerArray});
                  ClickButton(w, DynamicWizard::kNextId);
              })
        .Then("the format page", OnPage(sheet, sheet.FormatPage()),
              [](QWidget* w) { ClickButton(w, ImportWizFormat::kNewId); })
        .On("874",
            [](QWidget* w) {
                QTest::keyClicks(Find<QLineEdit>(w, ImportNewFormat0::kNameId), "Sample table");
                ClickButton(w, 1);
            })
        .On("865",
            [file](QWidget* w) {
                QTest::keyClicks(Find<QLineEdit>(w, ImportNewFormat1Txt::kFileId),
                                 QString::fromStdString(file.string()));
                ClickButton(w, 1);
            })
        .On("864",
            [&](QWidget* w) {
                auto* page = static_cast<ImportNewFormat2*>(w);
                firstLine = Find<QSpinBox>(w, ImportNewFormat2::kFirstLineId)->value();
                label = page->Grid()->item(0, 0)->text();
                // Column 0 of the grid holds the line labels, so the columns of the file start at
                // 1. Index 3 is the third column of the file, the one with the sample's values.
                title = page->Grid()->horizontalHeaderItem(3)->text();
                note = Find<QLabel>(w, ImportNewFormat2::kTableNoteId)->text();
                tableOnly = Find<QCheckBox>(w, ImportNewFormat2::kTableOnlyId)->isChecked();
                // The definition is given up with button 2. This brings the format page back to
                // the front, and the walk leaves the wizard from there.
                ClickButton(w, 2);
            })
        .Then("the format page again", OnPage(sheet, sheet.FormatPage()),
              [](QWidget* w) { ClickButton(w, DynamicWizard::kCancelId); });
    walk.Start();
    sheet.exec();
    ASSERT_TRUE(walk.Done()) << "waiting for " << walk.Waiting();
    EXPECT_TRUE(tableOnly);
    EXPECT_EQ(firstLine, 1);
    EXPECT_EQ(label, "1 (Titles)");
    EXPECT_EQ(title, "GSM10001\nvalue");
    EXPECT_EQ(note, "Lines 1 to 104 describe the file and are not imported; the table starts at line 105, and its "
                    "rows are counted from there in every file.");
}

// The scanner files of three arrays: a comment line, then the titles, then one line per spot.
std::vector<std::filesystem::path> WriteArrays(const std::filesystem::path& folder) {
    // The first index is the array and the second the gene; each text holds signal, error and
    // flag. The flags A belong to gene 3 of the first array and gene 2 of the second.
    const char* const values[3][3] = {{"812.5\t35.1\tP", "1210.0\t51.9\tP", "95.3\t12.4\tA"},
                                      {"640.0\t30.0\tP", "1500.5\t60.2\tA", "101.1\t10.0\tP"},
                                      {"700.2\t28.8\tP", "1333.3\t44.4\tP", "88.8\t8.8\tP"}};
    std::vector<std::filesystem::path> files;
    for (int a = 0; a < 3; ++a) {
        const std::filesystem::path f = folder / ("array" + std::to_string(a + 1) + ".txt");
        std::string text = "Scan of array " + std::to_string(a + 1) + "\nSpot\tGene\tSignal\tSignal SD\tFlag\n";
        // The first line of array 1, for example, becomes 1, g1, 812.5, 35.1, P with tabs between,
        // in the order of the five titles above.
        for (int g = 0; g < 3; ++g)
            text += std::to_string(g + 1) + "\tg" + std::to_string(g + 1) + "\t" + values[a][g] + "\n";
        testing_support::WriteText(f, text);
        files.push_back(f);
    }
    return files;
}

import::DataColumn Column(const char* name, int type, int textType = 0, bool error = false, bool presence = false) {
    import::DataColumn c;
    // Type 0 is a text column, whose kind is given by textType, and type 1 a column of values.
    // Error and presence mark value columns that belong to a signal instead of being one.
    c.Name = name;
    c.Type = type;
    c.TextType = textType;
    c.Error = error;
    c.Presence = presence;
    return c;
}

// The format and mapping a person means for the scanner files, written out by hand.
import::ExperimentDesign ScannerDesignByHand(const std::vector<std::filesystem::path>& files) {
    import::Format format;
    format.Name = "Scanner";
    format.Extension = "txt";
    // The comment line above the titles is skipped by number here, while the dialogs reach the
    // same table by finding where it starts. The formats may differ as long as the cells agree.
    format.SkipLine = 1;
    format.DataColumns = {Column("Spot", 0, import::TextKind::SpotId), Column("Gene", 0, import::TextKind::GeneId),
                          Column("Signal", 1), Column("Signal SD", 1, 0, true), Column("Flag", 1, 0, false, true)};
    import::Mapping mapping;
    // A mapping belongs to a format through the format's name, and its columns are named by their
    // titles, so these texts must match those set above exactly.
    mapping.Format = "Scanner";
    mapping.Name = "default";
    import::TextColumn gene;
    gene.Column = "Gene";
    gene.Title = "Gene";
    mapping.TextColumns = {gene};
    import::ValueColumn target;
    target.Name = "Target";
    target.ValueColumn = "Signal";
    target.ErrorColumn = "Signal SD";
    import::Presence present;
    present.Column = "Flag";
    // The criterion says when a spot counts as present: with P it does, with A it does not.
    present.Criterium = "==P";
    target.Presences = {present};
    mapping.ValueColumns = {target};
    import::ExperimentDesign design;
    import::DesignFromArrayFiles(design, {files[0].string(), files[1].string(), files[2].string()},
                                 import::WriteXmlText(mapping), import::WriteXmlText(format));
    return design;
}

TEST_F(ImportWizardTest, FilePerArrayWithAFormatAndMappingDefinedInTheDialogsThenReused) {
    const std::vector<std::filesystem::path> files = WriteArrays(Data(""));
    // The expected design is made from the same files but without the wizard, so the two meet only
    // in the import at the end.
    const import::ExperimentDesign byHand = ScannerDesignByHand(files);
    auto wizard = Open();
    wizard->TypePage()->Choose(import::kFilePerArray);
    wizard->Next();
    ASSERT_EQ(wizard->CurrentPage(), wizard->FormatPage());
    EXPECT_EQ(wizard->FormatPage()->List()->count(), 0);

    // "My Format is not in the List >>": name and source, the example file, the columns.
    WhenShown first("874", [](QWidget* w) {
        Type(w, ImportNewFormat0::kNameId, "Scanner");
        Click(w, 1);
    });
    WhenShown example("865", [&](QWidget* w) {
        Type(w, ImportNewFormat1Txt::kFileId, files[0].string());
        Click(w, 1);
    });
    WhenShown columns("864", [](QWidget* w) {
        auto* page = static_cast<ImportNewFormat2*>(w);
        // The page has these answers before anything is chosen on it, so they are its own reading
        // of the example file. That goes for the headers of the signal and its error as well.
        EXPECT_TRUE(page->State().tableOnly) << "the comment line above the table is passed over";
        EXPECT_EQ(page->State().firstLine, 1) << "the widest line holds the titles";
        EXPECT_EQ(page->Grid()->horizontalHeaderItem(3)->text(), "Signal\nvalue");
        EXPECT_EQ(page->Grid()->horizontalHeaderItem(4)->text(), "Signal SD\nvalue error");
        const auto define = [&](int column, int type, int second) {
            // The controls of the page describe the selected column, so the selection has to come
            // before the choices. Columns are counted from 0 here, while the header has the line
            // labels in front: column 2 is header item 3.
            page->SelectColumn(column);
            testing_support::Choose(w, ImportNewFormat2::kTypeId, type);
            if (type == 0) testing_support::Choose(w, ImportNewFormat2::kTextKindId, second);
            else testing_support::Choose(w, ImportNewFormat2::kChannelId, second);
        };
        define(0, 0, import::TextKind::SpotId);
        define(1, 0, import::TextKind::GeneId);
        define(2, 1, import::ChannelKind::Target);
        define(3, 1, import::ChannelKind::Target);
        define(4, 1, import::ChannelKind::Target);
        // This choice still applies to column 4, the one selected last, whose title stands in
        // header item 5.
        testing_support::Choose(w, ImportNewFormat2::kCharacterId, 2);
        EXPECT_EQ(page->Grid()->horizontalHeaderItem(5)->text(), "Flag\nsignal QC");
        Click(w, 1);
    });
    Click(wizard->FormatPage(), ImportWizFormat::kNewId);
    // The click above has run through the three dialogs. The last one having been seen means that
    // the first two were answered too.
    ASSERT_TRUE(columns.Seen());
    ASSERT_EQ(wizard->FormatPage()->List()->count(), 1);
    EXPECT_EQ(wizard->FormatPage()->List()->currentItem()->text(), "Scanner");
    wizard->Next();
    ASSERT_EQ(wizard->CurrentPage(), wizard->MappingPage());

    // "New Mapping >>": the text field, the target channel with its error, presence by the flag.
    WhenShown mappingWizard("869", [](QWidget* w) {
        // The mapping is made in a wizard of its own, and this function steps through it page by
        // page while the click on the import wizard's page waits for it to close.
        auto* m = static_cast<MappingImportWizard*>(w);
        EXPECT_EQ(Find<QLineEdit>(m->NamePage(), ImportMappingPage0::kNameId)->text(), "default");
        m->Next();
        ASSERT_EQ(m->CurrentPage(), m->TextFieldPage());
        ASSERT_EQ(m->TextFieldPage()->Available()->count(), 2);
        // The two entries are the text columns of the format, Spot and Gene. Gene is chosen, as in
        // the mapping written by hand.
        m->TextFieldPage()->Available()->item(1)->setSelected(true);
        Click(m->TextFieldPage(), ImportChoicesPage::kAddId);
        m->Next();
        ASSERT_EQ(m->CurrentPage(), m->PrincipalPage());
        // The two choices must come out as the signal and its error, Signal and Signal SD, or the
        // cells would not equal those of ScannerDesignByHand.
        testing_support::Choose(m->PrincipalPage(), 1069, 0);
        testing_support::Choose(m->PrincipalPage(), 1070, 1);
        m->Next();
        ASSERT_EQ(m->CurrentPage(), m->AdditionalPage()) << "the flag column is a quantitation no layer uses";
        m->Next();
        ASSERT_EQ(m->CurrentPage(), m->PresencePage());
        Type(m->PresencePage(), ImportMappingPage3::kCriterionId, "==P");
        Click(m->PresencePage(), ImportMappingPage3::kAddId);
        // The overview puts the column and its criterion together without a blank.
        EXPECT_EQ(Find<QListWidget>(m->PresencePage(), ImportMappingPage3::kOverviewId)->item(0)->text(), "Flag==P");
        m->Finish();
    });
    Click(wizard->MappingPage(), ImportWizMapping::kNewId);
    ASSERT_TRUE(mappingWizard.Seen());
    ASSERT_EQ(wizard->MappingPage()->List()->count(), 1);
    wizard->Next();
    ASSERT_EQ(wizard->CurrentPage(), wizard->ExperimentPage());
    Click(wizard->ExperimentPage(), ImportWizExperiment::kFirstOptionId);
    // With saving switched off the design is not written to a setup file, and the wizard ends
    // right after the files have been picked.
    static_cast<QCheckBox*>(Find(wizard->ExperimentPage(), ImportWizExperiment::kSaveId))->setChecked(false);
    auto pick = PickFiles(files);
    wizard->Next();
    ASSERT_TRUE(pick->Seen());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    const std::string expected = Imported(byHand);
    // The hand-made result is checked on its own first: its size, and an absent spot written as
    // 0/-1. Just comparing it with the wizard's result would not show that the flags were used.
    EXPECT_EQ(expected.rfind("3 x 3\n", 0), 0u) << expected;
    EXPECT_NE(expected.find("0/-1"), std::string::npos) << "the spot flagged A counts as absent";
    EXPECT_EQ(Imported(wizard->State().design), expected);

    // Both definitions are kept: the next import finds them proposed.
    import::Mappings mappings;
    // Loaded afresh from the store, where the mapping is found by its own name together with that
    // of its format.
    ASSERT_TRUE(mappings.Load());
    ASSERT_TRUE(mappings.Contains("default", "Scanner"));
    // In the second run nothing is selected on the way. Format and mapping are taken as proposed,
    // and the experiment page is left with Next as it stands.
    auto again = Open();
    again->TypePage()->Choose(import::kFilePerArray);
    again->Next();
    ASSERT_EQ(again->FormatPage()->List()->currentItem()->text(), "Scanner");
    again->Next();
    ASSERT_EQ(again->MappingPage()->List()->currentItem()->text(), "default");
    again->Next();
    ASSERT_EQ(again->CurrentPage(), again->ExperimentPage());
    auto pickAgain = PickFiles(files);
    again->Next();
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_EQ(Imported(again->State().design), expected);
}

TEST_F(ImportWizardTest, DatabaseStyleFileThroughTheParametersPage) {
    const std::filesystem::path file = Data("long.txt");
    // Each line holds one value with its gene and its array, so the four lines make a table of two
    // genes by two arrays.
    testing_support::WriteText(file, "Gene\tArray\tValue\ng1\ta\t1.5\ng2\ta\t2.5\ng1\tb\t3.5\ng2\tb\t4.5\n");
    import::Format format;
    format.Name = "Long table";
    format.FileType = import::FileKind::DatabaseFile;
    format.DataColumns = {Column("Gene", 0, import::TextKind::GeneId), Column("Array", 0, import::TextKind::ArrayId),
                          Column("Value", 1)};
    import::Mapping mapping;
    mapping.Format = format.Name;
    mapping.Name = "values";
    import::ValueColumn value;
    value.Name = "Value";
    value.ValueColumn = "Value";
    mapping.ValueColumns = {value};
    import::Formats formats;
    formats.push_back(format);
    // Format and mapping are saved before the wizard is opened, so that they are in its lists.
    ASSERT_TRUE(formats.SaveCustom());
    import::Mappings mappings;
    mappings.push_back(mapping);
    ASSERT_TRUE(mappings.SaveCustom());

    auto wizard = Open();
    wizard->TypePage()->Choose(import::kOtherSource);
    wizard->Next();
    wizard->FormatPage()->List()->setCurrentRow(0);
    wizard->Next();
    ASSERT_EQ(wizard->CurrentPage(), wizard->MappingPage());
    wizard->Next();
    ASSERT_EQ(wizard->CurrentPage(), wizard->FilePage());
    testing_support::ScopedBoxAnswers boxes;
    // Finish is tried three times: without a file, with a file that does not exist and with the
    // right one. The first two must each add one box and keep the wizard open.
    wizard->Finish();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Please select an input file.");
    EXPECT_TRUE(wizard->isVisible()) << "the wizard stays on its page";
    Type(wizard->FilePage(), ImportWizFile::kFileId, Data("gone.txt").string());
    wizard->Finish();
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Asked()[1].text, "Cannot open the file " + Data("gone.txt").string() + ".");
    Type(wizard->FilePage(), ImportWizFile::kFileId, file.string());
    Type(wizard->FilePage(), ImportWizFile::kNameId, "Long");
    wizard->Finish();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    // The wizard's design names its mapping, while the one made by hand below carries the full
    // text of format and mapping. Both forms have to give the same cells.
    EXPECT_EQ(wizard->State().design.Mapping, "values");

    import::ExperimentDesign byHand;
    byHand.Format = import::WriteXmlText(format);
    byHand.Mapping = import::WriteXmlText(mapping);
    byHand.Filename = file.string();
    const std::string expected = Imported(byHand);
    EXPECT_EQ(expected.rfind("2 x 2\n", 0), 0u) << expected;
    EXPECT_EQ(Imported(wizard->State().design), expected);
}

TEST_F(ImportWizardTest, OdbcSourceWithTheExperimentTableAsDesign) {
    const std::filesystem::path database = Data("expression.db");
    // Two tables are made: one with a line per gene and array, and one with a line per sample. The
    // column Chip of the second holds the array names used in the first, which ties the samples to
    // the values.
    testing_support::ExecuteOnDatabase(
        database, {"CREATE TABLE Measurements (Gene TEXT, Array TEXT, Signal REAL)",
                   "INSERT INTO Measurements VALUES ('g1', 'a1', 1.0)", "INSERT INTO Measurements VALUES ('g2', 'a1', 2.0)",
                   "INSERT INTO Measurements VALUES ('g1', 'a2', 3.0)", "INSERT INTO Measurements VALUES ('g2', 'a2', 4.0)",
                   "CREATE TABLE Samples (Patient TEXT, Chip TEXT, Tissue TEXT)",
                   "INSERT INTO Samples VALUES ('p1', 'a1', 'marrow')", "INSERT INTO Samples VALUES ('p2', 'a2', 'blood')"});
    import::Format format;
    format.Name = "Expression database";
    format.Source = import::SourceKind::Database;
    format.Connection = testing_support::SqliteConnectString(database);
    format.Table = "Measurements";
    format.ExperimentTable = "Samples";
    // One kind for each column of Samples, in the order of the table: Patient is the id, Chip
    // names the data and Tissue is a text field.
    format.ExperimentColumns = {import::ExperimentColumnType::Id, import::ExperimentColumnType::Quantitation,
                                import::ExperimentColumnType::Textfield};
    format.DataColumns = {Column("Gene", 0, import::TextKind::GeneId), Column("Array", 0, import::TextKind::ArrayId),
                          Column("Signal", 1)};
    import::Mapping mapping;
    mapping.Format = format.Name;
    mapping.Name = "signal";
    import::ValueColumn value;
    value.Name = "Signal";
    value.ValueColumn = "Signal";
    mapping.ValueColumns = {value};
    import::Formats formats;
    formats.push_back(format);
    ASSERT_TRUE(formats.SaveCustom());
    import::Mappings mappings;
    mappings.push_back(mapping);
    ASSERT_TRUE(mappings.SaveCustom());

    auto wizard = Open();
    wizard->TypePage()->Choose(import::kOtherSource);
    wizard->Next();
    wizard->FormatPage()->List()->setCurrentRow(0);
    wizard->Next();
    ASSERT_EQ(wizard->CurrentPage(), wizard->MappingPage());
    // Next on the mapping page runs the design dialogs over the experiment table.
    WhenShown information("888", [](QWidget* w) {
        Type(w, ExperDesignDlg0::kNameId, "Two patients");
        Click(w, 1);
    });
    // This dialog and the next are accepted as they come up, so the query is the one that they
    // propose for the experiment table.
    WhenShown builder("890", [](QWidget* w) { Click(w, 1); });
    WhenShown sql("891", [](QWidget* w) { Click(w, 1); });
    WhenShown table("872", [](QWidget* w) {
        auto* dialog = static_cast<ExperDesignDlg1*>(w);
        EXPECT_EQ(dialog->Table().Rows(), 3u) << "the titles and the two samples";
        // The three kinds are in the order Patient, Chip, Tissue and come from the
        // ExperimentColumns of the format; nothing was chosen in the dialog.
        EXPECT_EQ(dialog->Table().types, (std::vector<int>{1, 2, 0}));
        Click(w, 1);
    });
    testing_support::ScopedBoxAnswers boxes({message_box::IdNo});
    // This call goes through the four dialogs in turn and returns when the wizard has closed, so
    // their answers must be waiting beforehand.
    wizard->Next();
    ASSERT_TRUE(table.Seen());
    EXPECT_EQ(wizard->result(), QDialog::Accepted) << "a database format ends the wizard on the mapping page";
    const import::ExperimentDesign& design = wizard->State().design;
    // The number is checked with an assertion, because the next line takes the second description
    // by its index.
    ASSERT_EQ(design.Descriptions.size(), 3u);
    EXPECT_EQ(design.Descriptions[1].Contents, (std::vector<std::string>{"a1", "a2"}));

    import::ExperimentDesign byHand;
    byHand.Format = import::WriteXmlText(format);
    byHand.Mapping = import::WriteXmlText(mapping);
    import::ExperimentDescript id, data, tissue;
    id.Type = import::ExperimentColumnType::Id;
    id.Name = "Patient";
    id.Contents = {"p1", "p2"};
    data.Type = import::ExperimentColumnType::Quantitation;
    data.Name = "Chip";
    data.Contents = {"a1", "a2"};
    // The type is not set for this one: a new description is a text field, which is what Tissue
    // has to be.
    tissue.Name = "Tissue";
    tissue.Contents = {"marrow", "blood"};
    byHand.Descriptions = {id, data, tissue};
    const std::string expected = Imported(byHand);
    EXPECT_EQ(expected.rfind("2 x 2\n", 0), 0u) << expected;
    // The text field shows that the samples reached their arrays in the right order: marrow for a1
    // and blood for a2.
    EXPECT_NE(expected.find("column field Tissue: marrow blood"), std::string::npos) << expected;
    EXPECT_EQ(Imported(design), expected);
}

// Sample information from a text file, the design saved in no file: the wizard hands over the design
// itself, not the name of a setup file that was never written.
TEST_F(ImportWizardTest, SampleInformationSavedNowhereTravelsAsTheDesign) {
    const std::vector<std::filesystem::path> files = WriteArrays(Data(""));
    import::ExperimentDesign byHand = ScannerDesignByHand(files);
    import::Format format;
    import::Mapping mapping;
    // The design made by hand serves as the source of the format and the mapping, which it carries
    // as XML. Read back, they can be saved for the wizard to find.
    ASSERT_TRUE(import::ReadXmlText(byHand.Format, format));
    ASSERT_TRUE(import::ReadXmlText(byHand.Mapping, mapping));
    import::Formats formats;
    formats.push_back(format);
    ASSERT_TRUE(formats.SaveCustom());
    import::Mappings mappings;
    mappings.push_back(mapping);
    ASSERT_TRUE(mappings.SaveCustom());
    const std::filesystem::path samples = Data("samples.txt");
    // The File column names the array files without a folder, and the other two columns give a
    // name and a tissue for each.
    testing_support::WriteText(samples, "File\tSample\tTissue\r\narray1.txt\ta1\ttumour\r\n"
                                        "array2.txt\ta2\tnormal\r\narray3.txt\ta3\ttumour\r\n");
    auto wizard = Open();
    wizard->TypePage()->Choose(import::kFilePerArray);
    wizard->Next();
    wizard->FormatPage()->List()->setCurrentRow(0);
    wizard->Next();
    wizard->Next();
    ASSERT_EQ(wizard->CurrentPage(), wizard->ExperimentPage());
    // The third option of the page takes the sample information from a text file, so the file
    // dialog is answered with that file and not with the arrays.
    Click(wizard->ExperimentPage(), ImportWizExperiment::kFirstOptionId + 2);
    static_cast<QCheckBox*>(Find(wizard->ExperimentPage(), ImportWizExperiment::kSaveId))->setChecked(false);
    auto pick = PickFiles({samples});
    WhenShown information("888", [](QWidget* w) { Click(w, 1); });
    WhenShown table("872", [&](QWidget* w) {
        auto* dialog = static_cast<ExperDesignDlg1*>(w);
        // File becomes the column that leads to the data and Sample the id. Tissue is left as it
        // is and arrives as a text field.
        dialog->SelectColumn(0);
        testing_support::Choose(w, ExperDesignDlg1::kKindId, import::ExperimentColumnType::Quantitation);
        dialog->SelectColumn(1);
        testing_support::Choose(w, ExperDesignDlg1::kKindId, import::ExperimentColumnType::Id);
        // The names in the File column have no path, so the dialog is told in which folder the
        // array files lie.
        Type(w, ExperDesignDlg1::kDataDirId, Data("").parent_path().string());
        Click(w, 1);
    });
    wizard->Next();
    ASSERT_TRUE(table.Seen());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_EQ(wizard->State().designFilePath, "") << "no setup file holds the design";
    // The setup file would stand beside the sample file with .XPS added to its name. Neither the
    // path in the state nor the file itself may exist, since the design is handed over directly.
    EXPECT_FALSE(std::filesystem::exists(samples.string() + ".XPS"));
    const std::string imported = Imported(wizard->State().design);
    EXPECT_EQ(imported.rfind("3 x 3\n", 0), 0u) << imported;
    // The order tumour, normal, tumour follows the lines of the sample file, so each tissue has
    // landed on its own array.
    EXPECT_NE(imported.find("column field Tissue: tumour normal tumour"), std::string::npos) << imported;
}

} // namespace import_wizard_test
