// What extends the running program from the program folder: the user-defined function files, the
// extension modules (*.EXT, *.MOD) with the scripts they attach to keys, buttons and menu items or offer as
// additional queries and statistics-wizard entries, the function information files, the script editor's
// colouring word lists, and the start-up script, which runs as a background calculation of the session.
#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/color_ref.h"

namespace session {
class CalculationInterface;
} // namespace session

namespace script {
class Calculator;
}

namespace frame {

class CMainFrame;

struct UserScript {
    bool isClassic = true;
    std::string script;      // classic: the path of the script file; else the meta-script's text
    std::string description; // "\r\n" line ends
};

// The command ids of scripts: a range of their own, below the toolbar toggles.
inline constexpr int kUserScriptFirst = 33143;
inline constexpr int kUserScriptLast = 33242;
// The window kinds a module can attach a script to: data matrix, PCA, map, partitioning, plot, script editor.
inline constexpr int kModuleWindowKinds = 6;
inline constexpr int kScriptEditorKind = 5;

// One colour of the script editor's highlighting and the words it applies to.
struct KeywordGroup {
    ColorRef colour;
    bool bold = false;
    bool italic = false;
    std::vector<std::string> words;
};

// Group 1: the keywords of the language and the registered type names, black and bold; group 2: the names
// of the functions visible from the user scope that begin with a letter, blue.
std::vector<KeywordGroup> BuildKeywordGroups(script::Calculator& calculator);

// What the script editor's store-as-extension dialog hands over.
struct ExtensionMenuChoice {
    bool selected = false;
    std::string name;         // "\"-separated menu path; empty: no menu item
    std::string insertBefore; // menu path
};
struct StoreExtensionChoices {
    // A plain file name ending in ".EXT" or ".MOD"; the module goes to the user's data folder.
    std::string moduleFileName;
    unsigned keyCode = 0;
    int shift = 0, control = 0, alt = 0;
    QImage picture; // null: no button
    std::string picturePath;
    ExtensionMenuChoice allWindows;         // every kind but the script editor
    std::vector<ExtensionMenuChoice> kinds; // one per window kind
};

class ExtensionModules {
public:
    explicit ExtensionModules(CMainFrame& frame);
    // Waits for the start-up script, so that it never outlives the session it runs on.
    ~ExtensionModules();

    // Everything from `folder` (the program folder): function files, modules (also the user's own from the
    // data folder), function information, the word lists, then the start-up script.
    void Load(const std::filesystem::path& folder);
    // One module file; false when it failed (told on the debug stream), with what its failing script had
    // attached taken back.
    bool LoadModule(const std::filesystem::path& file, bool marked);
    // Runs the script of a user command id; false for any other id.
    bool Handle(int id);

    // Writes a module of one script into the user's data folder and attaches the script at once. Raises
    // KError with the reason; then nothing is attached and no old file of that name is touched.
    void WriteExtensionModule(const StoreExtensionChoices& choices, const std::string& script,
                              bool isClassic);
    // Where the modules written by the script editor go, and are loaded from on the next start.
    static std::filesystem::path UserModuleFolder();
    // Reads the report templates of every "*.fif" file of the folder into the user scope.
    void ReadFunctionInformation(const std::filesystem::path& folder);

    const std::map<int, UserScript>& Scripts() const { return scripts_; }
    // For the script editor windows.
    const std::vector<KeywordGroup>& KeywordGroups() const { return keywordGroups_; }
    int NextCommandId() const { return nextId_; }
    // Starts "StartScript.TQS" of the folder when there is one; false when none was started.
    bool StartStartupScript(const std::filesystem::path& folder);
    bool StartupScriptRunning() const;
    // Waits until the start-up script has ended.
    void JoinStartupScript();

private:
    void ReadFunctionFiles(const std::filesystem::path& folder);
    void Detach(int id);
    void RefuseOverflow(const std::string& what);
    // Attaches key, button and menu item of command `id` to the set of window kind `kind`; `code` is the
    // key's virtual-key number as module files keep it.
    void AttachToKind(int kind, int id, unsigned code, bool shift, bool control, bool alt,
                      const QImage* picture, const std::string& menuName, const std::string& insertBefore,
                      bool marked);

    CMainFrame& frame_;
    std::map<int, UserScript> scripts_;
    int nextId_ = kUserScriptFirst;
    std::vector<KeywordGroup> keywordGroups_;
    std::unique_ptr<session::CalculationInterface> startScript_;
};

// Whether "ExtraFunctions.xml" last written then is replaced by "ExtraFunctions.xml2": before September
// 2004 (month and year as UTC calendar fields).
bool ExtraFunctionsOutdated(int year, int month);

} // namespace frame
