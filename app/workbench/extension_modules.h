// What extends the running program from the program folder: the user-defined function files, the
// extension modules (*.EXT, *.MOD) with the scripts they attach to keys, buttons and menu items, and the
// start-up script, which runs as a background calculation of the session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CalculationInterface;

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

class ExtensionModules {
public:
    explicit ExtensionModules(CMainFrame& frame);
    // Waits for the start-up script, so that it never outlives the session it runs on.
    ~ExtensionModules();

    // Everything from `folder` (the program folder): function files, modules, then the start-up script.
    void Load(const std::filesystem::path& folder);
    // One module file; false when it failed (told on the debug stream), with what its failing script had
    // attached taken back.
    bool LoadModule(const std::filesystem::path& file, bool marked);
    // Runs the script of a user command id; false for any other id.
    bool Handle(int id);

    const std::map<int, UserScript>& Scripts() const { return scripts_; }
    int NextCommandId() const { return nextId_; }
    // Starts "StartScript.TQS" of the folder when there is one; false when none was started.
    bool StartStartupScript(const std::filesystem::path& folder);
    bool StartupScriptRunning() const;
    // Waits until the start-up script has ended.
    void JoinStartupScript();

private:
    void ReadFunctionFiles(const std::filesystem::path& folder);
    void Detach(int id);

    CMainFrame& frame_;
    std::map<int, UserScript> scripts_;
    int nextId_ = kUserScriptFirst;
    std::unique_ptr<CalculationInterface> startScript_;
};

// Whether "ExtraFunctions.xml" last written then is replaced by "ExtraFunctions.xml2": before September
// 2004 (month and year as UTC calendar fields).
bool ExtraFunctionsOutdated(int year, int month);

} // namespace frame
