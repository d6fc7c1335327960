// "DefineFormat" and "DefineMapping" from a script running on a worker thread, as a calculation runs it:
// the dialog shows on the GUI thread, the script waits for it and gets the edited definition back.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "import/ui/column_definition_page.h"
#include "import/ui/definition_dialogs_ui.h"
#include "import/ui/mapping_wizard.h"
#include "import/ui/tests/import_ui_fixture.h"

namespace define_functions_test {

using testing_support::Click;
using testing_support::WhenShown;

class DefineFunctionsTest : public testing_support::ImportUiTest {
protected:
    // Runs the text on a thread of its own while the GUI thread answers the dialogs.
    std::string RunOnWorker(const std::string& text) {
        std::atomic<bool> done{false};
        std::string result;
        std::thread worker([&] {
            result = Run(S(), text);
            done = true;
        });
        while (!done)
            QTest::qWait(10);
        worker.join();
        return result;
    }
    ScopedDefinitionDialogs dialogs_{nullptr};
};

TEST_F(DefineFunctionsTest, TheFormatDialogEditsTheFormatOfTheScript) {
    const std::filesystem::path example = Data("scan.txt");
    testing_support::WriteText(example, "Probe\tSignal\np1\t1.5\np2\t2.5\n");
    bool shown = false;
    WhenShown dialog("864", [&](QWidget* w) {
        shown = true;
        EXPECT_EQ(static_cast<QPushButton*>(platform::qt::FindControl<QPushButton>(w, 2))->text(), "Cancel");
        Click(w, 1);
    });
    const std::string text = "string f = NewFormat(); DefineFormat(f, \"" + example.string() + "\"); f";
    const std::string result = RunOnWorker(text);
    EXPECT_TRUE(shown);
    // The script's string, as the result prints it (a line end as ~l, a quote as ~").
    EXPECT_NE(result.find("<Name>~lSignal</Name>"), std::string::npos) << result;
    EXPECT_NE(result.find("TwoColour=~\"1~\""), std::string::npos) << "the flag is set before the dialog opens";

    WhenShown cancel("864", [](QWidget* w) { Click(w, 2); });
    EXPECT_EQ(RunOnWorker("string g = NewFormat(); DefineFormat(g, \"" + example.string() + "\")"), "false");
    EXPECT_EQ(RunOnWorker("string h = \"<Format\"; DefineFormat(h, \"x\")").rfind("error: Error in format.", 0), 0u);
}

TEST_F(DefineFunctionsTest, TheMappingWizardEditsTheMappingOfAKnownFormat) {
    import::Formats formats;
    import::Format format;
    format.Name = "Scanner";
    import::DataColumn gene;
    gene.Name = "Gene";
    format.DataColumns = {gene};
    formats.push_back(format);
    ASSERT_TRUE(formats.SaveCustom());
    WhenShown wizard("869", [](QWidget* w) {
        auto* m = static_cast<MappingImportWizard*>(w);
        EXPECT_EQ(m->CurrentPage(), m->TextFieldPage()) << "a script's mapping wizard has no name page";
        m->TextFieldPage()->Available()->item(0)->setSelected(true);
        Click(m->TextFieldPage(), ImportChoicesPage::kAddId);
        // Text fields only: no page follows, and Next ends the wizard.
        m->Next();
    });
    const std::string result = RunOnWorker("string m = NewMapping(\"Scanner\"); DefineMapping(m); m");
    EXPECT_TRUE(wizard.Seen());
    EXPECT_NE(result.find("<TextField>~l<Column>~lGene</Column>"), std::string::npos) << result;
    EXPECT_NE(result.find("<Name>~lScanner</Name>"), std::string::npos) << "the mapping takes its format's name";
    EXPECT_EQ(RunOnWorker("string n = NewMapping(\"Unknown\"); DefineMapping(n)")
                  .rfind("error: Error in mapping: format not found!", 0),
              0u);
}

} // namespace define_functions_test
