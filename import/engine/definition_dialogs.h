// The windows that let a person edit a format or a mapping, as scripts open them: the workbench installs
// them; without them (the headless runner) the script functions that need them fail with a clear error.
#pragma once

namespace session {
class Session;
}

namespace import {

class Format;
class Mapping;

class DefinitionDialogs {
public:
    virtual ~DefinitionDialogs() = default;
    // The column definition dialog on the format, with OK and Cancel; true on OK, the format edited.
    // Called from any thread: the dialog is shown on the GUI thread while the caller waits.
    virtual bool EditFormat(Format& format, session::Session& session) = 0;
    // The mapping wizard on the mapping of the format, without its name page; true on OK.
    virtual bool EditMapping(const Format& format, Mapping& mapping) = 0;
};

// The installed dialogs, or null. Install before scripts run; the previous ones are given back.
DefinitionDialogs* InstalledDefinitionDialogs();
DefinitionDialogs* SetDefinitionDialogs(DefinitionDialogs* dialogs);

} // namespace import
