// Module files are outside input: every count and id is checked, a module that fails leaves nothing bound
// to a command that will never run its script, and scripts never take ids of the toolbar toggles.
#include "app/workbench/scripting/extension_modules.h"

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <locale>
#include <set>
#include <thread>

#include "analysis/statistics/stat_wizard_scripts.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/scripting/meta_script.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/toolbar_set.h"
#include "foundation/dariviri.h"
#include "foundation/debug_stream.h"
#include "foundation/message_box.h"
#include "foundation/text_file.h"
#include "foundation/ui/picture_drawing.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/folders.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/virtual_keys.h"
#include "query/additional_queries.h"
#include "script/builtins/script_source.h"
#include "script/core/error.h"
#include "script/core/function_table.h"
#include "script/core/type_registry.h"
#include "session/calculation.h"
#include "session/calculation_interface.h"
#include "session/session.h"

using session::CalculationInterface;
using session::Session;

namespace frame {

namespace {

// Puts a carriage return before a line feed that has none: "a\nb" becomes "a\r\nb", while "a\r\nb"
// stays as it is. The test for an empty output covers a text that starts with a line feed.
std::string CrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
        out += c;
    }
    return out;
}

// Text of nothing but blanks gives an empty string. For " ab " the first kept position is 1 and
// the last is 2, so the length is 2 - 1 + 1 = 2.
std::string Trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The start-up script: its failures go to the debug stream, never to the person.
class StartScriptCalculation : public thread::ProgramCalculation {
public:
    using ProgramCalculation::ProgramCalculation;
    void Run() override {
        try {
            ProgramCalculation::Run();
        } catch (const std::exception& e) {
            DebugStream() << e.what() << "\n";
        } catch (...) {
            DebugStream() << "error executing startscript\n";
        }
    }
};

// The extension has to be passed in capitals and with its dot, since the file's own is raised
// before the comparison: "a.ext" matches ".EXT". A folder that cannot be opened gives an empty
// list.
std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& folder,
                                           const std::string& extension) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
        if (entry.is_regular_file(ec) && ext == extension) files.push_back(entry.path());
    }
    // A listing order that does not depend on the file system.
    std::sort(files.begin(), files.end());
    return files;
}

// Finds items by object name, the decimal text of the command id, and goes down into submenus. A
// null menu is accepted, so Detach can pass on whatever a toolbar set returns.
void RemoveActions(QWidget* menu, int id) {
    if (!menu) return;
    const QString name = QString::number(id);
    // actions() returns a list of its own, so removing an action from the menu does not disturb
    // the loop.
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu())
            RemoveActions(sub, id);
        else if (a->objectName() == name) {
            menu->removeAction(a);
            // Deletion waits for the event loop, so an action that is still handling an event is
            // not destroyed under it.
            a->deleteLater();
        }
    }
}

// The items of the script run it; each shows the script's key beside its text. The key itself is the
// window kinds' business (their key maps), so the item's shortcut is bound to the open menu alone.
void ConnectActions(CMainFrame& frame, QWidget* menu, int id, const QKeySequence& keys) {
    if (!menu) return;
    const QString name = QString::number(id);
    for (QAction* a : menu->actions()) {
        // The mark on the action keeps it from being connected again when the same menu is gone
        // through twice; a second connection would run the script twice for one click.
        if (QMenu* sub = a->menu())
            ConnectActions(frame, sub, id, keys);
        else if (a->objectName() == name && !a->property("userScript").toBool()) {
            a->setProperty("userScript", true);
            a->setShortcut(keys);
            a->setShortcutContext(Qt::WidgetShortcut);
            QObject::connect(a, &QAction::triggered, &frame, [&frame, id] { frame.RunCommand(id); });
        }
    }
}

} // namespace

bool ExtraFunctionsOutdated(int year, int month) {
    return month < 9 && year < 2005;
}

ExtensionModules::ExtensionModules(CMainFrame& frame) : frame_(frame) {}

ExtensionModules::~ExtensionModules() {
    // Comes first, because the worker runs a program of the session and should be finished before
    // the things the modules offered are taken away.
    JoinStartupScript();
    // The toolbar sets outlive the frame; its scripts' keys and buttons go with it.
    ToolBarKindRegistry& kinds = ToolBarKindRegistry::Instance();
    // Goes through each toolbar kind for each script, since a script may be attached to several
    // kinds and scripts_ does not record which.
    for (const auto& [id, script] : scripts_)
        for (int k = 0; k < kinds.Count(); ++k)
            if (const ToolBarKind* kind = kinds.Find(k); kind && kind->set) kind->set->RemoveCommand(id);
    // The frame lives as long as the program: what the modules offered ends with it.
    RowAdditionalQueries().clear();
    ColumnAdditionalQueries().clear();
    StatWizardScripts().clear();
}

// Loads ExtraFunctions.xml from the given folder, then the person's custom functions. Before that
// it may replace the first file by its .xml2 copy, depending on the date of its last change.
void ExtensionModules::ReadFunctionFiles(const std::filesystem::path& folder) {
    const std::filesystem::path extra = folder / "ExtraFunctions.xml";
    std::error_code ec;
    // A file that does not exist sets ec, so the date test and the copying are skipped.
    if (const auto written = std::filesystem::last_write_time(extra, ec); !ec) {
        const auto utc = std::chrono::file_clock::to_sys(written);
        const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(utc)};
        if (ExtraFunctionsOutdated(static_cast<int>(day.year()),
                                   static_cast<int>(static_cast<unsigned>(day.month()))))
            std::filesystem::copy_file(folder / "ExtraFunctions.xml2", extra,
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
    Session& session = frame_.GetSession();
    // A file that cannot be opened is passed over silently. Reader errors go to the debug stream
    // and exceptions to a message box, and neither keeps the next file from being read.
    const auto read = [&](const std::filesystem::path& file, bool keep) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return;
        try {
            XmlReader reader(in);
            session.LoadCustomFunctions(reader, keep);
            if (!reader.Ok()) DebugStream() << "ERROR " << reader.ErrorText() << "\n";
        } catch (const std::exception& e) {
            platform::qt::ShowBox(&frame_, e.what(), message_box::IconWarning | message_box::TopMost);
        } catch (...) {
        }
    };
    read(extra, false);
    read(Session::CustomFunctionsPath(), true);
}

// Load searches this folder and ModuleFileFor writes to it, so a module stored from the script
// editor is found at the next start.
std::filesystem::path ExtensionModules::UserModuleFolder() {
    return platform::StartupFolder();
}

// The order matters. Functions and modules are loaded before the keyword groups are built, so
// their names are among the coloured words, and the start-up script comes last because it keeps
// the session busy.
void ExtensionModules::Load(const std::filesystem::path& folder) {
    ReadFunctionFiles(folder);
    // The program folder holds what was installed with the program; the modules the script editor wrote
    // live in the user's data folder, since the program folder is never written.
    std::vector<std::filesystem::path> folders{folder};
    const std::filesystem::path own = UserModuleFolder();
    std::error_code ec;
    // Keeps a user folder that is the program folder itself from being searched twice, which would
    // load its modules twice. If the comparison fails, as for a folder that does not exist, it is
    // added and simply yields no files.
    if (!own.empty() && !std::filesystem::equivalent(own, folder, ec)) folders.push_back(own);
    // The .EXT files of both folders come before the .MOD files. Command ids are handed out in
    // this order, so changing it would give scripts other ids. Modules from .MOD files are loaded
    // as marked.
    for (const char* pattern : {".EXT", ".MOD"})
        for (const auto& dir : folders)
            for (const auto& file : FilesOf(dir, pattern))
                LoadModule(file, std::string(pattern) == ".MOD");
    ReadFunctionInformation(folder);
    keywordGroups_ = BuildKeywordGroups(frame_.GetSession());
    StartStartupScript(folder);
}

// Treats the files one by one: one that cannot be opened or read is noted or skipped, and the next
// is still tried.
void ExtensionModules::ReadFunctionInformation(const std::filesystem::path& folder) {
    StopWatch watch("function information");
    for (const auto& file : FilesOf(folder, ".FIF")) {
        DebugStream() << "Loading function information: " << file.string() << "\n";
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        try {
            XmlReader reader(in);
            frame_.GetSession().UserScope().ReadFunctionReports(reader);
            if (!reader.Ok()) DebugStream() << "ERROR " << reader.ErrorText() << "\n";
        } catch (const std::exception& e) {
            DebugStream() << "ERROR " << e.what() << "\n";
        }
    }
}

// Returns two groups: the language's words together with the type names in bold black, and the
// function names in blue. It is a snapshot, so functions defined later are missing until it is
// built again.
std::vector<KeywordGroup> BuildKeywordGroups(script::Calculator& calculator) {
    static const char* const kKeywords[] = {"if",    "then",   "else",  "for",        "to",       "do",
                                            "while", "return", "stop",  "stopstring", "function", "error",
                                            "test",  "handle", "class", "private",    "foreach",  "in"};
    // Both groups are made at once, so the references to them stay valid; adding the second one
    // later could move the first.
    std::vector<KeywordGroup> groups(2);
    KeywordGroup& language = groups[0];
    language.colour = ColorRef(0, 0, 0);
    language.bold = true;
    language.words.assign(std::begin(kKeywords), std::end(kKeywords));
    for (std::string& name : script::TypeRegistry::Root().Names())
        language.words.push_back(std::move(name));

    KeywordGroup& functions = groups[1];
    functions.colour = ColorRef(0, 50, 250);
    // The scopes the user scope builds on come first, the built-in functions, then its own.
    std::vector<const script::FunctionTable*> chain;
    // Walks from the user scope to its parents and inserts at the front, which turns the order
    // round: user, parent, root becomes root, parent, user.
    for (const script::FunctionTable* t = &calculator.UserScope(); t; t = t->Parent())
        chain.insert(chain.begin(), t);
    std::set<std::string> seen;
    for (const script::FunctionTable* table : chain)
        for (const script::FunctionPtr& f : table->Functions()) {
            const std::string& name = f->GetName();
            // Overloads share one word.
            if (!name.empty() && std::isalpha(name[0], std::locale::classic()) && seen.insert(name).second)
                functions.words.push_back(name);
        }
    return groups;
}

// Undoes AttachToKind for one id in each toolbar kind, in the menus and in the frame's menu bar.
// An id without a script is fine, because LoadModule calls this before the failing script has been
// entered in scripts_.
void ExtensionModules::Detach(int id) {
    ToolBarKindRegistry& kinds = ToolBarKindRegistry::Instance();
    for (int k = 0; k < kinds.Count(); ++k)
        if (const ToolBarKind* kind = kinds.Find(k); kind && kind->set) {
            kind->set->RemoveCommand(id);
            RemoveActions(kind->set->Menu(), id);
        }
    RemoveActions(frame_.menuBar(), id);
    scripts_.erase(id);
}

// Does not return: it shows the message and throws, so callers go on as if an id were left. Both
// ends of the range count, so ids from 10 to 12 would make 3 scripts.
void ExtensionModules::RefuseOverflow(const std::string& what) {
    const std::string text = "No command is left for the script of " + what + ": at most " +
                             std::to_string(kUserScriptLast - kUserScriptFirst + 1) +
                             " scripts can be loaded.";
    // Told where the person looks, not only on the debug stream.
    frame_.statusBar()->showMessage(QString::fromStdString(text), 15000);
    throw KError(text);
}

// Binds one command to one window kind by key, button and menu item, each of them optional. A kind
// that is unknown or has no toolbar set is ignored without an error.
void ExtensionModules::AttachToKind(int kindId, int id, unsigned code, bool shift, bool control, bool alt,
                                    const QImage* picture, const std::string& menuName,
                                    const std::string& insertBefore, bool marked) {
    const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(kindId);
    if (!kind || !kind->set) return;
    KToolBarSet& set = *kind->set;
    // The files keep the keyboard's virtual-key numbers; the key maps hold Qt's keys.
    const int key = platform::qt::QtKeyOfVirtualKey(code);
    // Code 0 means that no key was chosen. A code without a Qt key is logged, and the button and
    // the menu item are still added.
    if (code != 0 && key == 0) DebugStream() << "ERROR the key code " << code << " names no key\n";
    if (key != 0) set.AddKey(id, static_cast<unsigned>(key), shift, control, alt);
    const QKeySequence keys = platform::qt::ChordSequence(key, shift, control, alt);
    // A missing or empty picture adds no button, so a module whose picture failed to load keeps
    // its key and menu item.
    if (picture && !picture->isNull()) set.AddButton(id, *picture, true);
    // The data-matrix windows' menu is the session menu itself, so one insertion serves both. The other
    // kinds get their menus with their windows: the set keeps the item until then.
    if (!menuName.empty()) {
        // The callback may run long after this function has returned, when a window gets its menu.
        // It therefore holds a pointer to the frame and a copy of the keys instead of references
        // to locals.
        CMainFrame* frame = &frame_;
        set.AddMenuItem(id, menuName, insertBefore, marked,
                        [frame, keys](QMenuBar& menu, int command) { ConnectActions(*frame, &menu, command, keys); });
    }
}

// Returns true only if the whole module was read. When a later script fails, the ones before it
// stay loaded: if the first took id n and the second fails, n keeps working and n + 1 is free
// again.
bool ExtensionModules::LoadModule(const std::filesystem::path& file, bool marked) {
    DebugStream() << "Loading module : " << file.string() << "\n";
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    XmlReader reader(in);
    // The id of the script being read, or 0 between scripts. The handler at the end uses it to
    // tell whether there is anything to undo.
    int current = 0;
    // The queries and wizard entries of the failing script go with it, like its keys and buttons.
    std::size_t rowQueries = 0, columnQueries = 0, wizardEntries = 0;
    try {
        XmlReadNode module(reader, "Module");
        if (!module.Found()) throw KError("Not a module file.");
        bool com = false;
        if (reader.HasAttribute("Com")) reader.ReadAttribute("Com", com);
        if (com) {
            // Type libraries belong to a platform this system does not run on: the module's scripts would
            // call types and functions that are not there.
            std::string guid;
            {
                XmlReadNode lib(reader, "ComLib");
                reader.ReadAttribute("GUID", guid);
            }
            const std::string text =
                "The module " + file.filename().string() + " needs the type library " +
                (guid.empty() ? std::string("it names") : guid) +
                ", and type libraries cannot be loaded on this system: the module is not loaded.";
            frame_.statusBar()->showMessage(QString::fromStdString(text), 15000);
            // Caught by the handler below. current is still 0, so nothing is detached and the
            // function returns false.
            throw KError(text);
        }
        // The module's functions are loaded before its scripts, and a reader error here is just
        // logged. They are not taken back if a script fails afterwards.
        frame_.GetSession().LoadCustomFunctions(reader, false);
        if (!reader.Ok()) DebugStream() << "ERROR " << reader.ErrorText() << "\n";
        XmlReadNode scripts(reader, "Scripts");
        for (XmlNodeIterator it(reader); it.More(); it.Next()) {
            XmlReadNode scriptNode(reader, "Script");
            // Tested while current is 0, so running out of ids leaves the scripts already loaded
            // from this module in place.
            if (nextId_ > kUserScriptLast) RefuseOverflow(file.filename().string());
            current = nextId_;
            // The lists grow by appending, so their sizes at the start of a script are enough to
            // cut off what it added.
            rowQueries = RowAdditionalQueries().size();
            columnQueries = ColumnAdditionalQueries().size();
            wizardEntries = StatWizardScripts().size();
            UserScript entry;
            reader.ReadAttribute("IsClassic", entry.isClassic);
            entry.script = reader.ReadText();
            {
                XmlReadNode windows(reader, "Windows");
                for (XmlNodeIterator w(reader); w.More(); w.Next()) {
                    XmlReadNode window(reader, "Window");
                    // Starts outside both accepted ranges, so a Window element without an Id is
                    // passed over.
                    int id = kModuleWindowKinds;
                    reader.ReadAttribute("Id", id);
                    // From 0 upwards the id is a window kind that gets a key, a button and a menu
                    // item. From -1 to -7 it is a place that takes the script as a query or a
                    // wizard entry. Other ids are ignored.
                    if (id >= 0 && id < kModuleWindowKinds) {
                        unsigned code = 0;
                        bool shift = false, control = false, alt = false;
                        {
                            XmlReadNode key(reader, "Key");
                            reader.ReadAttribute("Code", code);
                            reader.ReadAttribute("Shift", shift);
                            reader.ReadAttribute("Control", control);
                            reader.ReadAttribute("Alt", alt);
                        }
                        QImage picture;
                        {
                            XmlReadNode button(reader, "Button");
                            bool present = false;
                            reader.ReadAttribute("Present", present);
                            if (present) {
                                std::string path;
                                reader.ReadAttribute("File", path);
                                const quon::Dariviri tiff(path);
                                // An unreadable picture is reported to the person but does not
                                // fail the module: picture stays empty and AttachToKind then adds
                                // no button.
                                if (!tiff.ErrorText().empty() || !tiff.BitmapReady())
                                    platform::qt::ShowBox(&frame_,
                                                          "Error reading tiff-file: \n" +
                                                              (tiff.ErrorText().empty()
                                                                   ? path + " cannot be read."
                                                                   : tiff.ErrorText()),
                                                          message_box::IconWarning);
                                else
                                    picture = quon::ToImage(tiff);
                            }
                        }
                        std::string name, before;
                        {
                            XmlReadNode menu(reader, "Menu");
                            bool present = false;
                            reader.ReadAttribute("Present", present);
                            if (present) {
                                reader.ReadAttribute("Name", name);
                                reader.ReadAttribute("InsertBefore", before);
                            }
                        }
                        // A window element the reader could not follow attaches nothing.
                        if (!reader.Ok()) throw KError(reader.ErrorText());
                        // Binds the command at once, while the rest of the script is still unread.
                        // That is why a later error has to detach the id again.
                        AttachToKind(id, current, code, shift, control, alt, &picture, name, before, marked);
                    } else if (id <= -1 && id >= -7) {
                        std::string name, function, extra, description;
                        reader.ReadAttribute("Name", name);
                        if (reader.HasAttribute("FunctionName"))
                            reader.ReadAttribute("FunctionName", function);
                        if (reader.HasAttribute("ExtraArgs")) reader.ReadAttribute("ExtraArgs", extra);
                        // The description is optional. The name is checked before the node is
                        // opened, so another element is not taken for it.
                        if (reader.NextChild() && reader.PendingName() == "Description") {
                            XmlReadNode d(reader, "Description");
                            description = CrLf(reader.ReadText());
                        }
                        if (!reader.Ok()) throw KError(reader.ErrorText());
                        // -1 and -2 add to the lists of additional queries, where the comparison
                        // passes true for -1 and false for -2. -3 to -7 register a statistic for
                        // the wizard.
                        if (id >= -2) {
                            AdditionalQueries(id == -1).push_back({entry.script, name, description});
                        } else {
                            // Trims entry.script itself, so the text kept in scripts_ for the
                            // command is the trimmed one too.
                            entry.script = Trimmed(entry.script);
                            RegisterWizardStatistic(id, function, name, description, entry.script, extra);
                        }
                    }
                }
            }
            // Looks at the element already pending before moving on, because the loop over the
            // windows may have left the reader standing at the description.
            if (reader.PendingName() == "Description" ||
                (reader.NextChild() && reader.PendingName() == "Description")) {
                XmlReadNode d(reader, "Description");
                entry.description = CrLf(reader.ReadText());
            }
            if (!reader.Ok()) throw KError(reader.ErrorText());
            // The script is entered and its id used up only after everything was read without
            // error. current goes back to 0 last, so trouble in the next element does not detach
            // this script.
            scripts_[current] = std::move(entry);
            ++nextId_;
            current = 0;
        }
    } catch (const std::exception& e) {
        DebugStream() << "ERROR " << e.what() << "\n";
        // The failing script's keys, buttons, items and entries go with it; its id is given to the next
        // script.
        if (current != 0) {
            Detach(current);
            // With 4 queries before the script and 2 added by it, the list is cut from 6 back to
            // 4. The entries of earlier scripts keep their places.
            RowAdditionalQueries().resize(rowQueries);
            ColumnAdditionalQueries().resize(columnQueries);
            StatWizardScripts().resize(wizardEntries);
        }
        return false;
    }
    return true;
}

namespace {

// A plain name with the extension the loader looks for: the dialog's text must not lead the file elsewhere.
std::filesystem::path ModuleFileFor(const std::string& name) {
    // Any folder part makes filename() differ from the whole, so "a/b.EXT" is refused. "." and
    // ".." pass that comparison and are named separately, as is the backslash, which is an
    // ordinary character on some platforms.
    const std::filesystem::path plain(name);
    if (name.empty() || plain.filename() != plain || name == "." || name == ".." ||
        name.find('\\') != std::string::npos)
        throw KError("The module file name \"" + name + "\" must be a plain file name.");
    std::string ext = plain.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    // Accepts the extension in any case, as FilesOf does when it looks for modules, so a name that
    // passes here is found again by Load.
    if (ext != ".EXT" && ext != ".MOD")
        throw KError("The module file name \"" + name + "\" must end in .EXT or .MOD.");
    const std::filesystem::path folder = ExtensionModules::UserModuleFolder();
    if (folder.empty()) throw KError("There is no folder to keep the module in.");
    return folder / plain;
}

} // namespace

// Writes the script as a module file and binds it to the same windows at once, so it can be used
// without a restart. Errors are thrown to the caller with nothing left bound to the new id.
void ExtensionModules::WriteExtensionModule(const StoreExtensionChoices& choices, const std::string& script,
                                            bool isClassic) {
    const std::filesystem::path target = ModuleFileFor(choices.moduleFileName);
    // Both this and the name check come before the file is opened and before anything is bound, so
    // they need no undoing.
    if (nextId_ > kUserScriptLast) RefuseOverflow(choices.moduleFileName);
    const int c = nextId_;
    try {
        TextFileOutput out(target);
        {
            // The inner block ends before Commit. Leaving it closes the open elements and the
            // writer, so the file is complete when it is committed.
            XmlWriter writer(out.Stream());
            // The elements follow the order in which LoadModule reads them: the custom functions,
            // here empty, then the scripts with their text and windows.
            XmlWriteNode module(writer, "Module");
            { XmlWriteNode functions(writer, "CustomFunctions"); }
            XmlWriteNode scripts(writer, "Scripts");
            XmlWriteNode node(writer, "Script");
            node.WriteAttribute("IsClassic", isClassic);
            node.WriteText(script);
            XmlWriteNode windows(writer, "Windows");
            for (int i = 0; i < kModuleWindowKinds; ++i) {
                // choices.kinds may be shorter than the number of window kinds; a kind beyond its
                // end has no choice of its own and counts as not selected.
                const ExtensionMenuChoice* own = i < static_cast<int>(choices.kinds.size())
                                                     ? &choices.kinds[static_cast<std::size_t>(i)]
                                                     : nullptr;
                // The choice for all windows leaves out the script editor, which is written only
                // when it was selected by itself.
                const bool all = choices.allWindows.selected && i != kScriptEditorKind;
                if (!all && !(own && own->selected)) continue;
                // own is not null when it is used here: without the choice for all windows, the
                // test above lets through only a kind that has its own selected entry.
                const ExtensionMenuChoice& menu = choices.allWindows.selected ? choices.allWindows : *own;
                XmlWriteNode window(writer, "Window");
                window.WriteAttribute("Id", i);
                {
                    XmlWriteNode key(writer, "Key");
                    key.WriteAttribute("Code", choices.keyCode);
                    key.WriteAttribute("Shift", choices.shift != 0);
                    key.WriteAttribute("Control", choices.control != 0);
                    key.WriteAttribute("Alt", choices.alt != 0);
                }
                const bool hasPicture = !choices.picture.isNull();
                {
                    XmlWriteNode button(writer, "Button");
                    button.WriteAttribute("Present", hasPicture);
                    if (hasPicture) button.WriteAttribute("File", choices.picturePath);
                }
                {
                    XmlWriteNode item(writer, "Menu");
                    item.WriteAttribute("Present", !menu.name.empty());
                    if (!menu.name.empty()) {
                        item.WriteAttribute("Name", menu.name);
                        item.WriteAttribute("InsertBefore", menu.insertBefore);
                    }
                }
                // Uses the same values that were just written, so the running program and the file
                // agree on key, button and menu.
                AttachToKind(i, c, choices.keyCode, choices.shift != 0, choices.control != 0,
                             choices.alt != 0, hasPicture ? &choices.picture : nullptr, menu.name,
                             menu.insertBefore, true);
            }
        }
        std::string error;
        if (!out.Commit(&error))
            throw KError("The module " + target.string() + " could not be written: " + error);
    } catch (...) {
        // Nothing stays bound to an id that no script holds.
        Detach(c);
        throw;
    }
    // Entered after the commit, so a script in scripts_ written here has its file. Until nextId_
    // moves on, a failed attempt leaves the id for the next one.
    scripts_[c] = UserScript{isClassic, script, {}};
    ++nextId_;
}

// False means that the id is not a loaded script's and another handler may take it. Once the
// script is found the answer is true, even if it fails, since its errors are shown here.
bool ExtensionModules::Handle(int id) {
    if (id < kUserScriptFirst || id > kUserScriptLast) return false;
    auto it = scripts_.find(id);
    if (it == scripts_.end()) return false;
    Session& session = frame_.GetSession();
    // A script that is not classic is compiled and run as a meta-script on the spot. A classic one
    // goes the way of a script file command.
    if (!it->second.isClassic) {
        try {
            script::KProgram program = session.NewProgram();
            if (!program.SetSource(it->second.script)) throw KError("The meta-script could not be compiled.");
            RunMetaScript(frame_, program);
        } catch (const std::exception& e) {
            platform::qt::ShowBox(&frame_, e.what(), message_box::IconWarning | message_box::TopMost);
        }
        return true;
    }
    RunScriptFileCommand(frame_, it->second.script);
    return true;
}

// Returns true only when the script was started, not when it has finished. A folder without the
// file gives false with no message; other failures are written to the debug stream.
bool ExtensionModules::StartStartupScript(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "StartScript.TQS";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return false;
    try {
        // Read as every script file is read, so that its texts are those the same script gives when run.
        const std::string text = script::ReadScriptFile(file);
        Session& session = frame_.GetSession();
        script::KProgram program = session.NewProgram();
        program.SetSource(text);
        auto calculation = std::make_unique<CalculationInterface>(&session);
        calculation->AddCalculation(std::make_unique<StartScriptCalculation>(calculation.get(), program));
        // An ordinary background calculation: the session is busy while it runs, so the commands that
        // change the session wait for it.
        if (!calculation->Start()) {
            DebugStream() << "error startscript\n";
            return false;
        }
        // Kept in the member so that the calculation outlives this function and
        // StartupScriptRunning and JoinStartupScript can reach it. One that did not start is
        // destroyed on the way out.
        startScript_ = std::move(calculation);
    } catch (const std::exception& e) {
        DebugStream() << e.what() << "\n";
        return false;
    } catch (...) {
        DebugStream() << "error startscript\n";
        return false;
    }
    return true;
}

bool ExtensionModules::StartupScriptRunning() const {
    return startScript_ && startScript_->IsWorking();
}

// Blocks the caller until the script is done, asking every 2 milliseconds, and returns at once if
// none was started or it was already joined. The destructor depends on it.
void ExtensionModules::JoinStartupScript() {
    if (!startScript_) return;
    // The interface waits for its worker when it goes.
    while (startScript_->IsWorking())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    startScript_.reset();
}

} // namespace frame
