// Module files are outside input: every count and id is checked, a module that fails leaves nothing bound
// to a command that will never run its script, and scripts never take ids of the toolbar toggles.
#include "app/workbench/extension_modules.h"

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/workbench/main_frame.h"
#include "app/workbench/meta_script.h"
#include "app/workbench/session_file_commands.h"
#include "app/workbench/toolbar_set.h"
#include "foundation/debug_stream.h"
#include "foundation/message_box.h"
#include "foundation/xml_reader.h"
#include "platform/qt/dialogs.h"
#include "script/core/error.h"
#include "session/calculation.h"
#include "session/calculation_interface.h"
#include "session/session.h"

namespace frame {

namespace {

// Puts a carriage return before each line feed that lacks one. Looking at the last character
// written keeps existing pairs whole: a, LF, b, CR, LF becomes a, CR, LF, b, CR, LF.
std::string CrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
        out += c;
    }
    return out;
}

// Blank text gives an empty string. Once a first non-blank is found a last one must exist, so the
// length cannot wrap: two blanks, ab and a blank give start 2, end 3 and length 2.
std::string Trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The start-up script: its failures go to the debug stream, never to the person.
class StartScriptCalculation : public thread::ProgramCalculation {
public:
    using ProgramCalculation::ProgramCalculation;
    // The last handler also stops exceptions that do not derive from std::exception, so none
    // leaves Run.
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

// The extension must be passed in capitals with its dot, because the file's own is capitalised
// before the comparison; a file ending in .ext is found with .EXT. A folder that cannot be opened
// gives an empty list.
std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& folder, const std::string& extension) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string ext = entry.path().extension().string();
        // The parameter is an unsigned char because toupper is undefined for negative values,
        // which a plain char can have.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
        if (entry.is_regular_file(ec) && ext == extension) files.push_back(entry.path());
    }
    // A listing order that does not depend on the file system.
    std::sort(files.begin(), files.end());
    return files;
}

// An item is recognised by its object name, the command id in decimal. Submenus are searched but
// stay in place, even when their last item goes.
void RemoveActions(QWidget* menu, int id) {
    if (!menu) return;
    const QString name = QString::number(id);
    // actions() returns a list by value, so removing from the menu does not disturb the loop.
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) RemoveActions(sub, id);
        else if (a->objectName() == name) {
            menu->removeAction(a);
            // Deletion waits for the event loop, so an action is not destroyed while its own
            // signal is still being handled.
            a->deleteLater();
        }
    }
}

// Joins the items named after the id to RunCommand. LoadModule calls this for each window with a
// menu entry, so the same item can be met again; the userScript mark prevents a second connection,
// which would run the script twice per click.
void ConnectActions(CMainFrame& frame, QWidget* menu, int id) {
    if (!menu) return;
    const QString name = QString::number(id);
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) ConnectActions(frame, sub, id);
        else if (a->objectName() == name && !a->property("userScript").toBool()) {
            a->setProperty("userScript", true);
            // With the frame as context object, Qt drops the connection when the frame is
            // destroyed, so the captured reference is not used after that.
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
    JoinStartupScript();
    // The toolbar sets outlive the frame; its scripts' keys and buttons go with it.
    ToolBarKindRegistry& kinds = ToolBarKindRegistry::Instance();
    // No record is kept of the windows a script was attached to, so each id is taken out of each
    // toolbar set.
    for (const auto& [id, script] : scripts_)
        for (int k = 0; k < kinds.Count(); ++k)
            if (const ToolBarKind* kind = kinds.Find(k); kind && kind->set) kind->set->RemoveCommand(id);
}

void ExtensionModules::ReadFunctionFiles(const std::filesystem::path& folder) {
    const std::filesystem::path extra = folder / "ExtraFunctions.xml";
    std::error_code ec;
    // When the file does not exist, ec is set and the date check and the copy are both skipped.
    if (const auto written = std::filesystem::last_write_time(extra, ec); !ec) {
        // The file clock has its own epoch, so the time is converted to system time before it is
        // cut to whole days and split into year and month.
        const auto utc = std::chrono::file_clock::to_sys(written);
        const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(utc)};
        if (ExtraFunctionsOutdated(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month()))))
            std::filesystem::copy_file(folder / "ExtraFunctions.xml2", extra,
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
    Session& session = frame_.GetSession();
    // A file that cannot be opened is passed over without a message. Reader errors go to the debug
    // stream and exceptions to a box, and neither keeps the second file from being read.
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

// A module that fails does not stop the next one. The .EXT files come before the .MOD files, each
// in path order, so the same set of files gets its command ids in the same order. The start-up
// script comes last and so finds the functions of the loaded modules in the session.
void ExtensionModules::Load(const std::filesystem::path& folder) {
    ReadFunctionFiles(folder);
    for (const auto& file : FilesOf(folder, ".EXT")) LoadModule(file, false);
    for (const auto& file : FilesOf(folder, ".MOD")) LoadModule(file, true);
    StartStartupScript(folder);
}

// Undoes what LoadModule attached for one id: keys, buttons, menu items and the stored script. It
// also works for a script that failed before it was stored, as erasing an absent id does nothing.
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

bool ExtensionModules::LoadModule(const std::filesystem::path& file, bool marked) {
    DebugStream() << "Loading module : " << file.string() << "\n";
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    XmlReader reader(in);
    // Zero means that no script is being read. An error outside a script therefore detaches
    // nothing, and scripts finished earlier in the same file stay usable.
    int current = 0;
    try {
        XmlReadNode module(reader, "Module");
        if (!module.Found()) throw KError("Not a module file.");
        bool com = false;
        if (reader.HasAttribute("Com")) reader.ReadAttribute("Com", com);
        // Type libraries are a platform of their own; a module that needs one cannot load here.
        if (com) throw KError("Modules with a type library are not supported.");
        frame_.GetSession().LoadCustomFunctions(reader, false);
        if (!reader.Ok()) DebugStream() << "ERROR " << reader.ErrorText() << "\n";
        XmlReadNode scripts(reader, "Scripts");
        for (XmlNodeIterator it(reader); it.More(); it.Next()) {
            XmlReadNode scriptNode(reader, "Script");
            // The range holds 33242 - 33143 + 1 = 100 ids. The check comes before current is set,
            // so running out does not detach a script that is already loaded.
            if (nextId_ > kUserScriptLast) {
                const std::string text = "No command is left for the script of " + file.filename().string() + ": at most " +
                             std::to_string(kUserScriptLast - kUserScriptFirst + 1) + " scripts can be loaded.";
                // Told where the person looks, not only on the debug stream.
                frame_.statusBar()->showMessage(QString::fromStdString(text), 15000);
                throw KError(text);
            }
            // Set before the first key, button or menu item is attached, so the handler below can
            // take back a script that is only half read.
            current = nextId_;
            UserScript entry;
            reader.ReadAttribute("IsClassic", entry.isClassic);
            entry.script = reader.ReadText();
            {
                XmlReadNode windows(reader, "Windows");
                for (XmlNodeIterator w(reader); w.More(); w.Next()) {
                    XmlReadNode window(reader, "Window");
                    int id = 99;
                    reader.ReadAttribute("Id", id);
                    // Negative ids are not looked up in the registry; they belong to the branch
                    // further down. An id that fits neither branch is ignored without an error.
                    const ToolBarKind* kind = id >= 0 ? ToolBarKindRegistry::Instance().Find(id) : nullptr;
                    if (kind && kind->set) {
                        KToolBarSet& set = *kind->set;
                        {
                            // Key, Button and Menu each have a block of their own, so one node
                            // object is gone before the next element is read.
                            XmlReadNode key(reader, "Key");
                            unsigned code = 0;
                            bool shift = false, control = false, alt = false;
                            reader.ReadAttribute("Code", code);
                            reader.ReadAttribute("Shift", shift);
                            reader.ReadAttribute("Control", control);
                            reader.ReadAttribute("Alt", alt);
                            // Code 0 stands for no key, which is also the value when the attribute
                            // is not given.
                            if (code != 0) set.AddKey(current, code, shift, control, alt);
                        }
                        {
                            XmlReadNode button(reader, "Button");
                            bool present = false;
                            reader.ReadAttribute("Present", present);
                            if (present) {
                                std::string picture;
                                reader.ReadAttribute("File", picture);
                                // A missing picture costs the script only its button: the message
                                // is shown and reading goes on with the menu entry.
                                if (std::filesystem::is_regular_file(picture))
                                    set.AddButton(current, QString::fromStdString(picture), true);
                                else
                                    platform::qt::ShowBox(&frame_,
                                                          "Error reading tiff-file: \n" + picture + " cannot be read.",
                                                          message_box::IconWarning);
                            }
                        }
                        {
                            XmlReadNode menu(reader, "Menu");
                            bool present = false;
                            reader.ReadAttribute("Present", present);
                            if (present) {
                                std::string name, before;
                                reader.ReadAttribute("Name", name);
                                reader.ReadAttribute("InsertBefore", before);
                                // A window kind without a menu gets no item, while its key and
                                // button stay. The item has to be inserted first, since
                                // ConnectActions finds it by searching the menu.
                                if (set.Menu()) {
                                    InsertMenuPath(*set.Menu(), current, name, before, marked);
                                    ConnectActions(frame_, set.Menu(), current);
                                }
                            }
                        }
                    } else if (id <= -1 && id >= -7) {
                        // Additional queries and statistics-wizard entries have no dialog in this build.
                        if (id <= -3) entry.script = Trimmed(entry.script);
                    }
                }
            }
            // The description is optional. The reader moves on only when the pending element is
            // not already the description, so one that is waiting is not skipped.
            if (reader.PendingName() == "Description" || (reader.NextChild() && reader.PendingName() == "Description")) {
                XmlReadNode d(reader, "Description");
                entry.description = CrLf(reader.ReadText());
            }
            // Reader errors do not raise by themselves, so they are checked before the script is
            // stored; otherwise one cut short by broken XML would become a command.
            if (!reader.Ok()) throw KError(reader.ErrorText());
            // From here the script counts as loaded: the next id moves on and current returns to
            // zero, so a later failure in the file no longer removes it.
            scripts_[current] = std::move(entry);
            ++nextId_;
            current = 0;
        }
    } catch (const std::exception& e) {
        DebugStream() << "ERROR " << e.what() << "\n";
        // The failing script's keys, buttons and items go with it; its id is given to the next script.
        if (current != 0) Detach(current);
        return false;
    }
    return true;
}

// The result tells whether the id belonged to a script, not whether the script succeeded: a
// meta-script that fails shows its message and still gives true.
bool ExtensionModules::Handle(int id) {
    if (id < kUserScriptFirst || id > kUserScriptLast) return false;
    auto it = scripts_.find(id);
    if (it == scripts_.end()) return false;
    Session& session = frame_.GetSession();
    if (!it->second.isClassic) {
        try {
            // A meta-script is compiled from its stored text on every call, into a new program
            // each time.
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

bool ExtensionModules::StartStartupScript(const std::filesystem::path& folder) {
    std::ifstream in(folder / "StartScript.TQS", std::ios::binary);
    // Having no start script is a normal case, so nothing is written to the debug stream.
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    try {
        Session& session = frame_.GetSession();
        script::KProgram program = session.NewProgram();
        program.SetSource(text.str());
        // Held locally until Start has succeeded, so a failed start destroys it here and
        // startScript_ keeps its earlier value.
        auto calculation = std::make_unique<CalculationInterface>(&session);
        calculation->AddCalculation(std::make_unique<StartScriptCalculation>(calculation.get(), program));
        // An ordinary background calculation: the session is busy while it runs, so the commands that
        // change the session wait for it.
        if (!calculation->Start()) {
            DebugStream() << "error startscript\n";
            return false;
        }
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

// False before a start and after JoinStartupScript, as there is then no interface to ask.
bool ExtensionModules::StartupScriptRunning() const {
    return startScript_ && startScript_->IsWorking();
}

// Blocks the calling thread, asking every 2 milliseconds, and returns at once when nothing was
// started. The destructor calls it before it touches the toolbar sets.
void ExtensionModules::JoinStartupScript() {
    if (!startScript_) return;
    // The interface waits for its worker when it goes.
    while (startScript_->IsWorking()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    startScript_.reset();
}

} // namespace frame
