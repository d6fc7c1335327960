// Extension modules as the program loads them: buttons from TIFF pictures, additional queries and
// statistics-wizard entries, function information, the editor's word lists, modules that need a type
// library, and modules the script editor writes; the entry scripts that answer an opened entry.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTreeWidget>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/statistics/stat_wizard_scripts.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/windows/view_opening.h"
#include "views/matrix/dendr_frame.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/commands/entry_scripts.h"
#include "app/workbench/scripting/extension_modules.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/scripting/store_extension.h"
#include "app/workbench/frame/toolbar_set.h"
#include "foundation/message_box.h"
#include "foundation/testing/tiff_bytes.h"
#include "foundation/xml_writer.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/qt/testing/gui_testing.h"
#include "query/additional_queries.h"
#include "query/advanced_query.h"
#include "script/ui/interact_script_dlg.h"
#include "dialogs/tree_combo.h"
#include "script/core/custom_function.h"
#include "script/core/error.h"
#include "script/core/function_parser.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

using session::Session;
using session::SessionQueryView;

namespace frame {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedBoxAnswers;

// Binary mode keeps line ends exactly as they are on disk. A file that can't be opened gives an
// empty string, not an error, so a check that some text is absent would also pass on a missing
// file; pair it with one that looks for text that must be there.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes three bytes per pixel, row by row from the top left, so a 2 by 2 picture needs 12 bytes.
// The stream is a temporary that closes at the end of the statement, so the file is complete when
// the function returns.
void WriteRgbTiff(const fs::path& file, int w, int h, const std::vector<std::uint8_t>& rgb) {
    const std::vector<std::uint8_t> b = testing_support::RgbTiff(w, h, rgb);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}

// Builds one window record whose key is fixed to Control alone, so callers look it up with
// TranslateKey(key, false, true, false). A letter goes out as its number: 'P' becomes Code="80".
// An empty button or menu is written as not present. The strings go in unescaped, so they must
// hold no ampersand, angle bracket or double quote.
std::string Window(int id, unsigned key, const std::string& button, const std::string& menu) {
    std::string s = "<Window Id=\"" + std::to_string(id) + "\"><Key Code=\"" + std::to_string(key) +
                    "\" Shift=\"0\" Control=\"1\" Alt=\"0\"/>";
    s += button.empty() ? "<Button Present=\"0\"/>" : "<Button Present=\"1\" File=\"" + button + "\"/>";
    s += menu.empty() ? "<Menu Present=\"0\"/>"
                      : "<Menu Present=\"1\" Name=\"" + menu + "\" InsertBefore=\"\"/>";
    return s + "</Window>";
}

// The script's text stands directly before the Windows element and is not escaped; double quotes
// are fine here, but an ampersand or a less-than sign would break the XML.
std::string Script(const std::string& text, const std::string& windows, bool classic = true) {
    return "<Script IsClassic=\"" + std::string(classic ? "1" : "0") + "\">" + text + "<Windows>" + windows +
           "</Windows></Script>";
}

// The root argument replaces the opening tag and may carry child elements that come before the
// functions, but it must leave Module open, because the closing tag is written here. The stream
// closes on return, so the file can be loaded at once.
void WriteModule(const fs::path& file, const std::vector<std::string>& scripts,
                 const std::string& functions = "", const std::string& root = "<Module>") {
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        << root << "<CustomFunctions>" << functions << "</CustomFunctions><Scripts>";
    for (const std::string& s : scripts)
        out << s;
    out << "</Scripts></Module>";
}

// Kind 0 is the one that the window records with Id 0 attach to. EXPECT is used because ASSERT
// works only in functions that return nothing.
KToolBarSet& DataMatrixSet() {
    const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(0);
    EXPECT_TRUE(kind && kind->set);
    return *kind->set;
}

// Searches depth first for an action by object name, which for module scripts is the command id in
// decimal. An action that opens a submenu is never returned itself, only searched. A null menu
// gives null, so callers can pass a set's menu without a check.
QAction* ActionNamed(QWidget* menu, const QString& name) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            if (QAction* found = ActionNamed(sub, name)) return found;
        } else if (a->objectName() == name) {
            return a;
        }
    }
    return nullptr;
}

// Gives each test a newly started program and an empty module folder. The tests read NextCommandId
// before they load anything and count from there, so they don't depend on how many ids the start
// has already used.
class ExtensionModulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        script::InstallBuiltinFunctions();
        // The profile value and the emptied folder are in place before InitInstance, so whatever
        // the start reads from them is the same for every test.
        platform::AppProfile().WriteProfileInt("Settings", "StartWizard", 0);
        folder_ = platform::ConfigFolder() / "modules";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        app_ = std::make_unique<CTarvexOrboApp>();
        // A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(app_->InitInstance("", false));
    }
    void TearDown() override {
        if (app_) {
            // Any box raised while the program ends is answered No, so the test run never waits
            // for a person.
            ScopedBoxAnswers no({}, message_box::IdNo);
            app_->ExitInstance();
            app_.reset();
        }
        fs::remove_all(folder_);
        // The entry test installs a callback that refers to its own local variables; it must not
        // outlive that test.
        SetEditEntryDialog({});
        // Modules and entry scripts written to the user's module folder are removed by name, so a
        // test that writes a new file there must add it to this list. Names that the current test
        // didn't write do no harm: fs::remove just returns false.
        for (const char* name : {"tools.EXT", "again.EXT", "kept.MOD", "open_row.tqs", "open_col.tqs", "fromdialog.mod"})
            fs::remove(ExtensionModules::UserModuleFolder() / name);
    }
    CMainFrame& F() { return *app_->Frame(); }
    ExtensionModules& Ext() { return F().Extensions(); }

    // A module function in the stored form of the function files.
    std::string FunctionXml(const std::string& definition) {
        // The parser takes the text as a begin and an end pointer, and resolves names against the
        // running session's user scope, so the program must be started before this is called.
        auto f = script::parser::ParseFunctionText(definition.data(), definition.data() + definition.size(),
                                                   F().GetSession().UserScope());
        std::ostringstream os;
        {
            // The inner block destroys the writer before the stream is read, so anything it writes
            // on closing is in the text.
            XmlWriter w(os);
            f->WriteXml(w);
        }
        std::string xml = os.str();
        // Drops whatever the writer puts ahead of the element, so the result can be placed inside
        // a module that has its own XML declaration. If the element were not there, substr would
        // throw out_of_range.
        return xml.substr(xml.find("<CustomFunction"));
    }

    std::unique_ptr<CTarvexOrboApp> app_;
    fs::path folder_;
};

// Loads two scripts that differ only in their picture. The first gets command id first and the
// second first + 1. The unreadable picture must cost the second script its button and nothing
// else, and the load as a whole still succeeds.
TEST_F(ExtensionModulesTest, ButtonsComeFromTiffPicturesAndABadPictureLeavesOnlyTheButtonOut) {
    const fs::path good = folder_ / "run.tif", bad = folder_ / "bad.tif";
    // The four pixels are red, green on the top row and blue, yellow below, so the corners checked
    // later would show swapped rows or colour channels.
    WriteRgbTiff(good, 2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});
    std::ofstream(bad) << "no picture";
    const int first = Ext().NextCommandId();
    WriteModule(folder_ / "pictures.EXT",
                {Script("a.tqs", Window(0, 'P', good.string(), "Tools\\With picture")),
                 Script("b.tqs", Window(0, 'Q', bad.string(), "Tools\\Without picture"))});
    ScopedBoxAnswers boxes;
    ASSERT_TRUE(Ext().LoadModule(folder_ / "pictures.EXT", false));

    // Buttons that come from modules sit on the set's first tool bar.
    auto* custom = qobject_cast<QToolBar*>(DataMatrixSet().Entries().at(0).bar.data());
    ASSERT_NE(custom, nullptr);
    QAction* button = ActionNamed(custom, QString::number(first));
    ASSERT_NE(button, nullptr);
    // The icon is asked for at the picture's own size, so no scaling blends the four colours
    // before they are compared.
    const QImage shown = button->icon().pixmap(2, 2).toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(255, 255, 0));

    ASSERT_EQ(boxes.Count(), 1u);
    // A result of 0 from rfind with start 0 means that the text begins with this prefix; what
    // follows it is not checked.
    EXPECT_EQ(boxes.Asked()[0].text.rfind("Error reading tiff-file: \n", 0), 0u) << boxes.Asked()[0].text;
    EXPECT_EQ(ActionNamed(custom, QString::number(first + 1)), nullptr);
    // The key and the menu item of that window are still there.
    EXPECT_EQ(DataMatrixSet().TranslateKey('Q', false, true, false), first + 1);
    EXPECT_NE(ActionNamed(DataMatrixSet().Menu(), QString::number(first + 1)), nullptr);
}

// The refusal has to come before anything is attached: no command id used, no key bound, no
// function registered. This is stricter than a script that fails part-way, where earlier scripts
// of the same module stay.
TEST_F(ExtensionModulesTest, AModuleNeedingATypeLibraryIsRefusedVisiblyAndAddsNothing) {
    const int first = Ext().NextCommandId();
    WriteModule(
        folder_ / "com.MOD", {Script("a.tqs", Window(0, 'C', "", "Tools\\Com"))},
        FunctionXml("function integer comtwice(integer x) { return 2 * x }"),
        "<Module Com=\"1\"><ComLib GUID=\"{12345678-1234-1234-1234-123456789ABC}\" majv=\"1\" minv=\"0\"/>");
    EXPECT_FALSE(Ext().LoadModule(folder_ / "com.MOD", true));
    const std::string told = F().statusBar()->currentMessage().toStdString();
    // The message must name both the library that is needed and the module that asked for it.
    EXPECT_NE(told.find("{12345678-1234-1234-1234-123456789ABC}"), std::string::npos) << told;
    EXPECT_NE(told.find("com.MOD"), std::string::npos) << told;
    EXPECT_EQ(Ext().NextCommandId(), first);
    // TranslateKey answers 0 for a key that is bound to nothing.
    EXPECT_EQ(DataMatrixSet().TranslateKey('C', false, true, false), 0);
    script::FunctionList found;
    // The function's text was parsed against this same scope when the module was built, so an
    // empty list also shows that parsing alone registers nothing.
    F().GetSession().UserScope().CollectOverloads("comtwice", found);
    EXPECT_TRUE(found.empty());

    // "Com" present but off is an ordinary module.
    WriteModule(folder_ / "plain.MOD", {Script("a.tqs", "")}, "", "<Module Com=\"0\">");
    EXPECT_TRUE(Ext().LoadModule(folder_ / "plain.MOD", true));
    // A script without any window still takes a command id, and the refused module before it has
    // left no gap in the numbers.
    EXPECT_EQ(Ext().NextCommandId(), first + 1);
}

// A negative window id sends a script to a dialog's list instead of a menu, key or button: -1 to
// the row queries, -2 to the column queries, -3 and -7 to the statistics wizard under different
// kinds. The ids 9 and -8 in the last script add no wizard entry and don't fail the load.
TEST_F(ExtensionModulesTest, QueriesAndWizardEntriesAreKeptWhereTheirDialogsReadThem) {
    const int first = Ext().NextCommandId();
    WriteModule(
        folder_ / "stats.EXT",
        {Script("return \"TrivialQuery()\"",
                "<Window Id=\"-1\" Name=\"All rows\"><Description>every\nrow"
                "</Description></Window>",
                false),
         Script("return \"\"", "<Window Id=\"-2\" Name=\"Nothing\"/>", false),
         Script("  \n  StatMean(x)  \n",
                "<Window Id=\"-3\" Name=\"Mean\" FunctionName=\"StatMean\" "
                "ExtraArgs=\"1;2\"><Description>one\npopulation</Description></Window>"),
         Script("call", "<Window Id=\"-7\" Name=\"Call\" FunctionName=\"MyStat\"/>"
                        "<Window Id=\"9\"><Key Code=\"1\"/></Window><Window Id=\"-8\" Name=\"x\"/>")});
    ASSERT_TRUE(Ext().LoadModule(folder_ / "stats.EXT", false));
    // Ids are counted per script, not per window: the last script has three windows and still
    // takes one id.
    EXPECT_EQ(Ext().NextCommandId(), first + 4);

    ASSERT_EQ(RowAdditionalQueries().size(), 1u);
    EXPECT_EQ(RowAdditionalQueries()[0].name, "All rows");
    // Single line feeds in the file come out as carriage return and line feed pairs.
    EXPECT_EQ(RowAdditionalQueries()[0].description, "every\r\nrow");
    ASSERT_EQ(ColumnAdditionalQueries().size(), 1u);
    EXPECT_EQ(ColumnAdditionalQueries()[0].name, "Nothing");

    ASSERT_EQ(StatWizardScripts().size(), 2u);
    const StatWizardScript& mean = StatWizardScripts()[0];
    EXPECT_EQ(mean.kind, kStatScriptOnePopulation);
    EXPECT_EQ(mean.functionName, "StatMean");
    EXPECT_EQ(mean.name, "Mean");
    EXPECT_EQ(mean.description, "one\r\npopulation");
    // The file holds blanks and line ends on both sides of this text; the wizard entry gets it
    // without them.
    EXPECT_EQ(mean.script, "StatMean(x)");
    EXPECT_EQ(mean.extraArgs, "1;2");
    // The script map holds the trimmed text too.
    EXPECT_EQ(Ext().Scripts().at(first + 2).script, "StatMean(x)");
    EXPECT_EQ(StatWizardScripts()[1].kind, kStatScriptFunctionCall);
    EXPECT_EQ(StatWizardScripts()[1].functionName, "MyStat");
    // An ExtraArgs attribute that isn't in the file reads as an empty text.
    EXPECT_EQ(StatWizardScripts()[1].extraArgs, "");

    // OK on the page: the text the script returns becomes a custom query; an empty text makes none.
    SessionQueryView session(F().GetSession());
    // Two steps run here: the script returns the text TrivialQuery(), and that text is then made
    // into the query's program, which is why the printed program begins with that name.
    std::unique_ptr<KAdvancedQuery> query = RunAdditionalQuery(RowAdditionalQueries()[0], session);
    ASSERT_NE(query, nullptr);
    std::ostringstream text;
    query->Program().Print(text);
    EXPECT_EQ(text.str().rfind("TrivialQuery", 0), 0u) << text.str();
    EXPECT_EQ(RunAdditionalQuery(ColumnAdditionalQueries()[0], session), nullptr);
    // Text that is returned but can't be made into a query throws; only an empty text gives a null
    // result, so callers have to handle both.
    EXPECT_THROW(RunAdditionalQuery({"return \"no such (\"", "Broken", ""}, session), std::exception);

    // A script that fails part-way takes its entries with it; those of the scripts before it stay.
    WriteModule(folder_ / "broken.EXT",
                {Script("return \"\"", "<Window Id=\"-1\" Name=\"Kept\"/>", false),
                 Script("return \"\"", "<Window Id=\"-1\" Name=\"Dropped\"/><Window Id=\"0\"><Key/></Window>",
                        false)});
    EXPECT_FALSE(Ext().LoadModule(folder_ / "broken.EXT", false));
    // One query is left from stats.EXT and one from this module.
    ASSERT_EQ(RowAdditionalQueries().size(), 2u);
    EXPECT_EQ(RowAdditionalQueries()[1].name, "Kept");
}

// The module is loaded first and the function information read afterwards, so the report has an
// existing function to attach its template to. The keyword lists are built last, from the
// session's state at that moment.
TEST_F(ExtensionModulesTest, FunctionInformationAndWordListsCoverTheModulesFunctions) {
    WriteModule(folder_ / "f.EXT", {}, FunctionXml("function integer modtwice(integer x) { return 2 * x }"));
    ASSERT_TRUE(Ext().LoadModule(folder_ / "f.EXT", false));
    std::ofstream(folder_ / "twice.fif")
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<FunctionReports><FunctionReport "
           "Name=\"modtwice\">"
           "<Signature VariableNr=\"1\"><Type Name=\"integer\" Ref=\"0\" Dimension=\"0\"/><Arguments>"
           "<Type Name=\"integer\" Ref=\"0\" Dimension=\"0\"/></Arguments></Signature><Code>\ntwice "
           "[a0]</Code>"
           "</FunctionReport></FunctionReports>";
    // This file breaks off inside a tag. Reading the folder must get past it, whichever of the two
    // files comes first, and still deliver the template from the good one.
    std::ofstream(folder_ / "damaged.FIF") << "<FunctionReports><FunctionReport";
    Ext().ReadFunctionInformation(folder_);
    script::FunctionList found;
    F().GetSession().UserScope().CollectOverloads("modtwice", found);
    // Still exactly one overload: the report adds to the loaded function and does not register a
    // second one.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0]->HasTemplate());

    const std::vector<KeywordGroup> groups = BuildKeywordGroups(F().GetSession());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].colour, ColorRef(0, 0, 0));
    EXPECT_TRUE(groups[0].bold);
    EXPECT_FALSE(groups[0].italic);
    // Guards the fixed positions read next and asks for further words after the first eighteen,
    // since names such as LAYER belong to the same group.
    ASSERT_GT(groups[0].words.size(), 18u);
    EXPECT_EQ(groups[0].words[0], "if");
    EXPECT_EQ(groups[0].words[17], "in");
    const auto has = [](const KeywordGroup& g, const std::string& w) {
        return std::find(g.words.begin(), g.words.end(), w) != g.words.end();
    };
    EXPECT_TRUE(has(groups[0], "LAYER"));
    EXPECT_EQ(groups[1].colour, ColorRef(0, 50, 250));
    EXPECT_FALSE(groups[1].bold);
    EXPECT_TRUE(has(groups[1], "runscript"));
    EXPECT_TRUE(has(groups[1], "modtwice"));
    // Names that begin with anything but a letter must be left out of the list; an empty word
    // would fail too, as its first character reads as zero. The cast is needed because isalpha is
    // undefined for negative char values.
    for (const std::string& w : groups[1].words)
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(w[0]))) << w;
}

// Follows one choice through both results of the write: the bindings in the running program, then
// the text of the file, then that text loaded again as a second module.
TEST_F(ExtensionModulesTest, AWrittenModuleIsAttachedAtOnceAndLoadsAgain) {
    const fs::path picture = folder_ / "run.tif";
    WriteRgbTiff(picture, 1, 1, {0, 128, 0});
    StoreExtensionChoices choices;
    choices.moduleFileName = "tools.EXT";
    choices.keyCode = 'W';
    choices.control = 4; // any nonzero value is a choice
    // The picture is given twice: as an image and as a path. The path is what the file's button
    // record names.
    choices.picture = QImage(1, 1, QImage::Format_RGB32);
    choices.picture.fill(QColor(0, 128, 0));
    choices.picturePath = picture.string();
    choices.allWindows = {true, "Tools\\Written", ""};
    // One entry per window kind, all left unselected, so only the all-windows choice decides which
    // records are written.
    choices.kinds.resize(kModuleWindowKinds);
    const int first = Ext().NextCommandId();
    // The test makes no file at this path: attaching only stores the text, and nothing is run
    // here.
    Ext().WriteExtensionModule(choices, "/scripts/written.tqs", true);

    EXPECT_EQ(Ext().NextCommandId(), first + 1);
    EXPECT_EQ(Ext().Scripts().at(first).script, "/scripts/written.tqs");
    EXPECT_TRUE(Ext().Scripts().at(first).isClassic);
    EXPECT_EQ(Ext().Scripts().at(first).description, "");
    EXPECT_EQ(DataMatrixSet().TranslateKey('W', false, true, false), first);
    QAction* item = ActionNamed(DataMatrixSet().Menu(), QString::number(first));
    ASSERT_NE(item, nullptr);
    // The item's text is the last part of the path Tools\Written; the part before it is the menu
    // that holds the item.
    EXPECT_EQ(item->text(), "Written");

    const fs::path file = ExtensionModules::UserModuleFolder() / "tools.EXT";
    const std::string text = ReadAll(file);
    // Without this attribute the module asks for no type library and isn't refused when it is
    // loaded.
    EXPECT_EQ(text.find(" Com="), std::string::npos);
    EXPECT_NE(text.find("<CustomFunctions/>"), std::string::npos);
    EXPECT_NE(text.find("<Window Id=\"0\">"), std::string::npos);
    EXPECT_NE(text.find("<Window Id=\"4\">"), std::string::npos);
    // The all-windows choice leaves the script editor out; no description is written.
    EXPECT_EQ(text.find("<Window Id=\"5\">"), std::string::npos);
    EXPECT_EQ(text.find("Description"), std::string::npos);
    // The choice held 4 and the file holds 1: any nonzero value is normalised on writing.
    EXPECT_NE(text.find("Control=\"1\""), std::string::npos);
    EXPECT_NE(text.find("File=\"" + picture.string() + "\""), std::string::npos);

    // The file reads back as the same script (its menu path is taken now, so only without the item).
    std::string reread = text;
    ReplaceAll(reread, "Tools\\Written", "Tools\\Reread");
    std::ofstream(folder_ / "again.EXT", std::ios::binary) << reread;
    // Key W and the button are the same as in the first file, and the load still succeeds, so a
    // key that is in use doesn't refuse a module.
    ASSERT_TRUE(Ext().LoadModule(folder_ / "again.EXT", false));
    EXPECT_EQ(Ext().Scripts().at(first + 1).script, "/scripts/written.tqs");
    EXPECT_TRUE(Ext().Scripts().at(first + 1).isClassic);

    // Only its own record puts a script into the script editor.
    StoreExtensionChoices editor;
    editor.moduleFileName = "kept.MOD";
    editor.kinds.resize(kModuleWindowKinds);
    editor.kinds[kScriptEditorKind] = {true, "", ""};
    Ext().WriteExtensionModule(editor, "return \"\"", false);
    const std::string own = ReadAll(ExtensionModules::UserModuleFolder() / "kept.MOD");
    EXPECT_NE(own.find("<Window Id=\"5\">"), std::string::npos);
    EXPECT_EQ(own.find("<Window Id=\"0\">"), std::string::npos);
    // The last argument of the write decides this attribute: false gives 0, and the true passed
    // for tools.EXT made a classic script.
    EXPECT_NE(own.find("IsClassic=\"0\""), std::string::npos);
}

// The Interactive Script dialog on the frame's menus: what it collects becomes a module that is written and
// attached at once.
TEST_F(ExtensionModulesTest, TheInteractiveScriptDialogWritesAModuleThatIsAttached) {
    // Opened from the script editor, whose menu the frame shows then, it still offers the main menu.
    ASSERT_TRUE(F().RunCommand(frame::ID_EDIT_SCRIPT));
    ASSERT_TRUE(F().menuBar()->actions().size() > 0);
    script::InteractScriptDlg dialog(ExtensionDialogMenus(F()), nullptr);
    dialog.show();
    QTreeWidget* tree = dialog.MenuTree()->Tree();
    ASSERT_GT(tree->topLevelItemCount(), 0);
    QStringList tops;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tops << tree->topLevelItem(i)->text(0);
    // Subset is expected from the main menu, while Debug must not come through from the script
    // editor's menu that the frame shows at this moment.
    EXPECT_TRUE(tops.contains("Subset")) << tops.join(", ").toStdString();
    EXPECT_FALSE(tops.contains("Debug")) << tops.join(", ").toStdString();
    QTreeWidgetItem* top = tree->topLevelItem(0);
    // The new item goes below the current tree item, so the selection has to be made before
    // CreateNew.
    tree->setCurrentItem(top);
    // Stands in for the dialog that would ask for the new item; returning true counts as OK. With
    // insertAs 0 the item becomes a child of the selected one, which gives the stored path checked
    // further down.
    dialog.SetNewMenuItemAsker([](script::NewMenuItemDlg& ask) {
        ask.text = "From the dialog";
        ask.insertAs = 0;
        return true;
    });
    dialog.CreateNew();
    // The dialog's fields are found by their control number as object name. Entry 22 of the key
    // list is J, which is checked both as the choice's key code and as Code="74" in the written
    // file.
    dialog.findChild<QLineEdit*>("1008")->setText("fromdialog");
    dialog.findChild<QComboBox*>("1030")->setCurrentIndex(22);
    dialog.findChild<QCheckBox*>("1075")->setChecked(true);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const StoreExtensionChoices choices = ChoicesOf(dialog);
    // Only the bare name was typed; the extension is added when the choices are made.
    EXPECT_EQ(choices.moduleFileName, "fromdialog.mod");
    EXPECT_EQ(choices.keyCode, static_cast<unsigned>('J'));
    EXPECT_EQ(choices.alt, 1);
    ASSERT_EQ(choices.kinds.size(), static_cast<std::size_t>(kModuleWindowKinds));
    EXPECT_TRUE(choices.allWindows.selected);
    // The tree shows the menus as they read; the stored paths keep the menus' own texts, mnemonic marks and
    // all.
    QTreeWidgetItem* script = nullptr;
    // The search goes by the stored key with its mnemonic mark; the visible text of the same item
    // has no mark.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (CTreeDropList::KeyOf(tree->topLevelItem(i)) == "Scri&pt") script = tree->topLevelItem(i);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->text(0), "Script");
    const std::string path = CTreeDropList::KeyOf(top).toStdString() + "\\From the dialog";
    EXPECT_EQ(choices.allWindows.name, path);

    const int first = Ext().NextCommandId();
    Ext().WriteExtensionModule(choices, "/scripts/fromdialog.tqs", true);
    EXPECT_EQ(Ext().Scripts().at(first).script, "/scripts/fromdialog.tqs");
    EXPECT_EQ(DataMatrixSet().TranslateKey('J', false, false, true), first);
    const std::string text = ReadAll(ExtensionModules::UserModuleFolder() / "fromdialog.mod");
    EXPECT_NE(text.find("Code=\"74\""), std::string::npos);
    EXPECT_NE(text.find("<Window Id=\"0\">"), std::string::npos);
}

// A refused or failed write must be complete in its undoing: no command id used, no key left
// bound, no file changed. The window kinds are left empty here, and the good write further down
// still succeeds, so an all-windows choice doesn't need them.
TEST_F(ExtensionModulesTest, AModuleThatCannotBeWrittenAttachesNothingAndKeepsTheOldFile) {
    StoreExtensionChoices choices;
    choices.keyCode = 'Z';
    choices.control = 1;
    choices.allWindows = {true, "Tools\\Taken", ""};
    const int first = Ext().NextCommandId();
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {{"outside the folder", "../tools.EXT"},
                 {"a sub-folder", "sub/tools.EXT"},
                 {"no module extension", "tools.txt"},
                 {"no name", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choices.moduleFileName = c.file;
        EXPECT_THROW(Ext().WriteExtensionModule(choices, "a.tqs", true), KError);
        // Checked inside the loop, so an id or key left over by one bad name is reported for that
        // case and not for a later one.
        EXPECT_EQ(Ext().NextCommandId(), first);
        EXPECT_EQ(DataMatrixSet().TranslateKey('Z', false, true, false), 0);
    }
    EXPECT_FALSE(fs::exists(ExtensionModules::UserModuleFolder().parent_path().parent_path() / "tools.EXT"));

    // A menu path that is taken fails the write: the key goes again and the old module stays as it was.
    choices.moduleFileName = "tools.EXT";
    Ext().WriteExtensionModule(choices, "a.tqs", true);
    const std::string old = ReadAll(ExtensionModules::UserModuleFolder() / "tools.EXT");
    // A new key with the old menu path: the path alone makes the write fail, so a binding found
    // for Y would have been left by the failed attempt.
    choices.keyCode = 'Y';
    EXPECT_THROW(Ext().WriteExtensionModule(choices, "b.tqs", true), KError);
    // Only the successful write has used an id.
    EXPECT_EQ(Ext().NextCommandId(), first + 1);
    EXPECT_EQ(DataMatrixSet().TranslateKey('Y', false, true, false), 0);
    EXPECT_EQ(ReadAll(ExtensionModules::UserModuleFolder() / "tools.EXT"), old);
}

// Covers the three ways an opened entry can go: no script, a script that answers, and a script
// that returns nothing. A text result means that the script answered; an empty one means that the
// dialog was asked.
TEST_F(ExtensionModulesTest, EntryScriptsAnswerAnOpenedEntryOrLeaveItToTheDialog) {
    std::vector<std::pair<bool, std::uint32_t>> dialogs;
    std::vector<script::KProgram> give;
    // Records each call in place of a real dialog. Both variables are captured by reference, so
    // filling the program list later in the test changes what the next call returns.
    SetEditEntryDialog([&](CMainFrame&, bool rows, std::uint32_t entry) {
        dialogs.emplace_back(rows, entry);
        return give;
    });
    Session& session = F().GetSession();
    const std::size_t programs = session.ProgramCount();

    // No column script: straight to the dialog.
    EXPECT_EQ(RunOpenEntryScript(F(), false, 4), "");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], std::make_pair(false, std::uint32_t{4}));

    // The row script gets the entry's number from 1 and answers it; it is no command of the session.
    const fs::path script = ExtensionModules::UserModuleFolder() / "open_row.tqs";
    std::ofstream(script) << "return commandline;\n";
    // Entry 2, counted from 0, reaches the script as 3.
    EXPECT_EQ(RunOpenEntryScript(F(), true, 2), "3");
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(session.ProgramCount(), programs);
    EXPECT_FALSE(session.CanUndo());

    // An empty answer leaves the entry to the dialog, whose programs become one undoable command.
    std::ofstream(script, std::ios::trunc) << "return \"\";\n";
    script::KProgram edit = session.NewProgram();
    // The source has to be accepted before the program is copied into the list below, because the
    // list holds copies.
    ASSERT_TRUE(edit.SetSource("CreateSession(2, 3, \"Gene\", \"Array\")"));
    give = {edit};
    EXPECT_EQ(RunOpenEntryScript(F(), true, 0), "");
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1], std::make_pair(true, std::uint32_t{0}));
    QElapsedTimer t;
    t.start();
    // The dialog's program runs as a calculation, and qWait keeps events going so that it can
    // finish. After 20 seconds the loop simply ends and the checks below report the failure.
    while ((F().Calculations().IsBusy() || F().Calculations().ProgressElementNow()) && t.elapsed() < 20000)
        QTest::qWait(10);
    EXPECT_EQ(session.ProgramCount(), programs + 1);
    EXPECT_TRUE(session.CanUndo());
    EXPECT_EQ(session.RowCount(), 2);
    EXPECT_EQ(session.ColumnCount(), 3);
}

// A module's keys pressed as a person presses them in a data window run their scripts: function keys,
// arrows, Enter and Delete as well as letters, from the key numbers the module files and the Interactive
// Script dialog keep. The menu items show their keys.
TEST_F(ExtensionModulesTest, ModuleKeysRunTheirScriptsWhereverTheFocusIsInADataWindow) {
    // Pairs the key number kept in the files with the key and modifiers a person presses. F8, for
    // example, is 119 with Control in the file and Ctrl+F8 for Qt.
    struct KeyCase {
        const char* name;
        unsigned code; // as the files keep it
        bool shift, control, alt;
        Qt::Key key;
        Qt::KeyboardModifiers pressed;
    };
    const KeyCase cases[] = {
        {"F8", 119, false, true, false, Qt::Key_F8, Qt::ControlModifier},
        {"Left", 37, false, false, false, Qt::Key_Left, Qt::NoModifier},
        {"Enter", 13, true, false, false, Qt::Key_Return, Qt::ShiftModifier},
        {"Delete", 46, false, false, false, Qt::Key_Delete, Qt::NoModifier},
        {"A", 65, false, true, true, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier},
    };
    std::vector<std::string> scripts;
    for (const KeyCase& c : cases) {
        const fs::path file = folder_ / (std::string(c.name) + ".tqs");
        // The last line makes the string the script's result, which is the text that later appears
        // in the status pane.
        std::ofstream(file) << "string r = \"" << c.name << " ran\";\nr";
        const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
        // Written out by hand because the Window helper fixes the modifiers to Control alone,
        // while these cases need Shift, Alt and none as well.
        scripts.push_back(Script(file.string(), "<Window Id=\"0\"><Key Code=\"" + std::to_string(c.code) + "\" Shift=\"" +
                                                    flag(c.shift) + "\" Control=\"" + flag(c.control) + "\" Alt=\"" +
                                                    flag(c.alt) + "\"/><Button Present=\"0\"/><Menu Present=\"1\" Name=\"Keys\\" +
                                                    c.name + "\" InsertBefore=\"\"/></Window>"));
    }
    // The scripts take ids in the order of the cases, so case i has id first + i; the loop at the
    // end finds each menu item that way.
    const int first = Ext().NextCommandId();
    WriteModule(folder_ / "keys.EXT", scripts);
    ASSERT_TRUE(Ext().LoadModule(folder_ / "keys.EXT", false));
    // The Interactive Script dialog's choice of F2, written and attached at once.
    StoreExtensionChoices written;
    written.moduleFileName = "tools.EXT";
    // F2 in the files' numbering, with no modifier set.
    written.keyCode = 113;
    written.allWindows = {true, "Keys\\Written", ""};
    written.kinds.resize(kModuleWindowKinds);
    std::ofstream(folder_ / "written.tqs") << "string r = \"F2 ran\";\nr";
    Ext().WriteExtensionModule(written, (folder_ / "written.tqs").string(), true);

    // A data window of a small session, with the focus on its matrix.
    {
        ScopedBoxAnswers no({}, message_box::IdNo);
        // The modules were attached before this call, so their keys must go on working in the new
        // session.
        F().FileCommands().NewSession();
    }
    Session& s = F().GetSession();
    for (const char* text : {"CreateSession(3, 3, \"Gene\", \"Array\")", "MakeCompleteSet('Complete set', 'Tarvex Session')",
                             "CreateLayer(\"values\")"}) {
        // Each program is run and waited for before the next, because the later ones build on what
        // the earlier ones made in the session.
        script::KProgram p = s.NewProgram();
        ASSERT_TRUE(p.SetSource(text)) << text;
        ASSERT_TRUE(RunCommandProgram(F(), p)) << text;
        ASSERT_TRUE(testing_support::WaitForCalculations(F()));
    }
    F().show();
    // Qt reports a focus widget only while the window is active, so activation has to be waited
    // for before the focus is set and checked.
    QApplication::setActiveWindow(&F());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&F()));
    auto* window = dynamic_cast<QWidget*>(
        OpenView(F(), Dendrogram::kTypeId, *s.CompleteSet(), s.FindVariable("values"), true));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(testing_support::WaitForCalculations(F()));
    QWidget* matrix = window->findChild<QWidget*>(QString::number(views::KDendrFrame::kValuesViewId));
    ASSERT_NE(matrix, nullptr);
    matrix->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), matrix);

    // Presses one key on the matrix and returns the text of the first status pane. The pane is
    // emptied first, so an empty result means that no script ran, and not that the text of an
    // earlier run was left standing.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        F().SetPaneText(0, "");
        // The run's progress window took the activation; the window system gives it back to the frame,
        // and the frame its focus to the matrix.
        QApplication::setActiveWindow(&F());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&F()));
        EXPECT_EQ(QApplication::focusWidget(), matrix);
        QTest::keyClick(matrix, key, modifiers);
        EXPECT_TRUE(testing_support::WaitForCalculations(F()));
        return F().PaneText(0).toStdString();
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const KeyCase& c = cases[i];
        SCOPED_TRACE(c.name);
        // The pane shows the script's file name, a colon and the result, as in F8.tqs: F8 ran.
        EXPECT_EQ(press(c.key, c.pressed), std::string(c.name) + ".tqs: " + c.name + " ran");
        QAction* item = ActionNamed(DataMatrixSet().Menu(), QString::number(first + static_cast<int>(i)));
        ASSERT_NE(item, nullptr);
        // The shortcut shown in the menu is compared with Qt's own key, so the number from the
        // file must have been translated and not passed on as it stands.
        EXPECT_EQ(item->shortcut(), QKeySequence(QKeyCombination(c.pressed, c.key)));
    }
    // Qt has a separate key and modifier for the Enter of the number pad; the single number 13 in
    // the file has to serve both.
    EXPECT_EQ(press(Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier), "Enter.tqs: Enter ran");
    EXPECT_EQ(press(Qt::Key_F2, Qt::NoModifier), "written.tqs: F2 ran");
    // The keys whose numbers Qt gives to other keys run nothing: Delete's 46 is Qt's full stop.
    EXPECT_EQ(press(Qt::Key_Period, Qt::NoModifier), "");
    // The module binds F8 with Control, so the bare key must do nothing.
    EXPECT_EQ(press(Qt::Key_F8, Qt::NoModifier), "");
}

// Damaged module files: every cut of a good one and some garbage load or fail cleanly, and no key, button
// or menu item is left bound to a command id that has no script.
TEST_F(ExtensionModulesTest, DamagedModulesFailCleanlyAndLeaveNoStrayBindings) {
    const fs::path picture = folder_ / "p.tif";
    WriteRgbTiff(picture, 1, 1, {1, 2, 3});
    // Builds a good module of two scripts, the first with a picture and key A, the second with a
    // query and key B. The number goes into the menu names, so that no case runs into a menu path
    // taken by an earlier one.
    const auto moduleText = [&](int n) {
        const std::string tag = std::to_string(n);
        return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Module><CustomFunctions/><Scripts>" +
               Script("a" + tag + ".tqs", Window(0, 'A', picture.string(), "Cut\\A" + tag)) +
               Script("return \"\"", "<Window Id=\"-1\" Name=\"q\"/>" + Window(0, 'B', "", "Cut\\B" + tag),
                      false) +
               "</Scripts></Module>";
    };
    const std::size_t length = moduleText(0).size();
    std::vector<std::string> damaged;
    // Steps through the text 23 characters at a time, starting with an empty file. The length
    // comes from the shortest numbering, so every cut falls before the end of its own text.
    for (std::size_t cut = 0; cut < length; cut += 23)
        damaged.push_back(moduleText(static_cast<int>(cut)).substr(0, cut));
    // The length is given because the text begins with a zero byte, which would otherwise end it
    // at once.
    damaged.push_back(std::string("\0\xff\x01<Module", 9));
    // Well-formed XML, but the window id is far beyond the largest 32-bit integer, 2147483647.
    damaged.push_back(
        "<Module><Scripts><Script IsClassic=\"1\">x<Windows><Window Id=\"99999999999\"/></Windows>"
        "</Script></Scripts></Module>");
    // The module's structure is whole; it is the function's code inside it that breaks off.
    damaged.push_back(
        "<Module><CustomFunctions><CustomFunction><Code>\nfunction integer (</Code></CustomFunction>"
        "</CustomFunctions><Scripts/></Module>");
    damaged.push_back(std::string(5000, '<'));
    // Takes any box the loads raise, so a damaged file can't stop the run.
    ScopedBoxAnswers boxes;
    int n = 0;
    for (const std::string& text : damaged) {
        SCOPED_TRACE("case " + std::to_string(n));
        const fs::path file = folder_ / ("damaged" + std::to_string(n++) + ".EXT");
        std::ofstream(file, std::ios::binary) << text;
        // The result is left aside on purpose: some cuts may load and others fail. What counts is
        // the state afterwards, which is checked after every file because the bindings add up in
        // one program.
        Ext().LoadModule(file, false);
        for (char key : {'A', 'B'}) {
            const int bound = DataMatrixSet().TranslateKey(static_cast<unsigned>(key), false, true, false);
            if (bound != 0) {
                EXPECT_TRUE(Ext().Scripts().count(bound)) << key << " -> " << bound;
            }
        }
        auto* custom = qobject_cast<QToolBar*>(DataMatrixSet().Entries().at(0).bar.data());
        // Without a custom tool bar there is nothing to check, so the loop then runs over an empty
        // list. The property picks out the module buttons, whose data holds their command id.
        for (QAction* a : custom ? custom->actions() : QList<QAction*>{})
            if (a->property("customButton").toBool()) {
                EXPECT_TRUE(Ext().Scripts().count(a->data().toInt()));
            }
    }
    // The good module still loads in full after all that.
    std::ofstream(folder_ / "good.EXT", std::ios::binary) << moduleText(-1);
    const int first = Ext().NextCommandId();
    EXPECT_TRUE(Ext().LoadModule(folder_ / "good.EXT", false));
    EXPECT_EQ(Ext().NextCommandId(), first + 2);
    // B belongs to the module's second script and so to the second of its two ids.
    EXPECT_EQ(DataMatrixSet().TranslateKey('B', false, true, false), first + 1);
}

} // namespace
} // namespace frame
