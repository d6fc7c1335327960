// The generated text is the person's new command; only what it declares outside literals and comments
// becomes a variable, so a script that prints "@" in a message keeps its text.
#include "app/workbench/scripting/meta_script.h"

#include <cstring>

#include "foundation/arg_string.h"
#include "foundation/progress_link.h"
#include "resources/string_ids.h"

#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/scripting/extension_modules.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/scripting/store_extension.h"
#include "script/core/error.h"
#include "script/core/program.h"
#include "script/core/scope.h"
#include "script/core/type_registry.h"
#include "script/ui/interact_script_dlg.h"
#include "session/action_manager.h"
#include "session/session.h"
#include "session/session_actions.h"

using session::ActionList;
using session::ImplicitAction;
using session::NewScriptAction;
using session::NewVarAction;
using session::Session;

namespace frame {

namespace {

constexpr const char* kDeclarationError = "Error in new variable declaration.";

// The position after a string literal that opens at `open` ("~" escapes a quote), or npos.
std::size_t AfterString(const std::string& text, std::size_t open) {
    for (std::size_t p = open + 1; p < text.size(); ++p) {
        if (text[p] != '"') continue;
        std::size_t tildes = 0;
        for (std::size_t q = p; q > open + 1 && text[q - 1] == '~'; --q) ++tildes;
        if (tildes % 2 == 0) return p + 1;
    }
    return std::string::npos;
}

} // namespace

std::string ExtractDeclarations(const std::string& text, std::vector<MetaDeclaration>& declarations) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '"') {
            const std::size_t end = AfterString(text, pos);
            const std::size_t stop = end == std::string::npos ? text.size() : end;
            out.append(text, pos, stop - pos);
            pos = stop;
        } else if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '/') {
            // A CR alone ends a line as the script's own reading takes it.
            const std::size_t nl = text.find_first_of("\r\n", pos);
            const std::size_t stop = nl == std::string::npos ? text.size() : nl;
            out.append(text, pos, stop - pos);
            pos = stop;
        } else if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
            const std::size_t close = text.find("*/", pos + 2);
            const std::size_t stop = close == std::string::npos ? text.size() : close + 2;
            out.append(text, pos, stop - pos);
            pos = stop;
        } else if (c == '@') {
            const std::size_t open = text.find('\'', pos + 1);
            if (open == std::string::npos) throw KError(kDeclarationError);
            const std::size_t close = text.find('\'', open + 1);
            if (close == std::string::npos || close == open + 1) throw KError(kDeclarationError);
            declarations.push_back({text.substr(pos + 1, open - pos - 1), text.substr(open + 1, close - open - 1)});
            out.append(text, open, close - open + 1);
            pos = close + 1;
        } else {
            out += c;
            ++pos;
        }
    }
    return out;
}

void CheckMetaScript(const script::KProgram& program) {
    if (!program.ResultType() || !program.ResultType()->IsSameType(script::GetType<std::string>()))
        throw KError(LoadResString(kStrMetaScriptNotString));
    script::VariableList assigned;
    program.GetAssignedVariables(assigned);
    for (const script::VariableEntry& e : assigned)
        if (e.variable && !program.LocalScope().FindLocalVariable(e.variable->name))
            throw KError(LoadResString(kStrMetaScriptChangesGlobal));
}

bool StoreMetaScript(CMainFrame& frame, const script::KProgram& program, const std::string& text, QWidget* parent) {
    CheckMetaScript(program);
    script::InteractScriptDlg dialog(ExtensionDialogMenus(frame), parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // A meta-script is carried as text by a module that is not classic; its command runs it through
    // RunMetaScript.
    frame.Extensions().WriteExtensionModule(ChoicesOf(dialog), text, false);
    return true;
}

void RunMetaScript(CMainFrame& frame, script::KProgram& program) {
    Session& session = frame.GetSession();
    const script::KType* stringType = script::GetType<std::string>();
    CheckMetaScript(program);
    program.Run(ProgressLink());
    if (!program.ResultType()->IsSameType(stringType)) return;
    const script::KObject* value = program.GetResultValue();
    if (!value || !value->value) throw KError("Accessing undefined reference!");
    const std::string text = *static_cast<const std::string*>(value->value);
    if (text.empty()) return;

    ActionList actions;
    // Whatever fails after a variable was made takes the made ones back before it is told.
    auto rollBack = [&] {
        if (actions.empty()) return;
        auto undo = std::make_shared<ImplicitAction>(actions);
        undo->Perform();
    };
    try {
        std::vector<MetaDeclaration> declarations;
        const std::string source = ExtractDeclarations(text, declarations);
        for (const MetaDeclaration& d : declarations) {
            script::TypeRegistry::Entry* entry = script::TypeRegistry::Root().FindByName(d.type);
            if (!entry || !entry->type) throw KError("Unknown type in new variable declaration.");
            script::VariableRecord* v = session.CreateVariable(entry->type, d.name);
            if (!v) throw KError(kDeclarationError);
            session.InstallByType(*v);
            actions.push_back(std::make_shared<NewVarAction>(session, *v));
        }
        script::KProgram generated = session.NewProgram();
        if (!generated.SetSource(source)) throw KError("The generated command could not be compiled.");
        if (!session.AddProgram(generated)) throw KError("The command could not be added to the session.");
        auto added = std::make_shared<NewScriptAction>(session, std::vector<script::KProgram>{generated});
        if (actions.empty()) session.RecordAction(added);
        else {
            actions.push_back(added);
            session.RecordAction(std::make_shared<ImplicitAction>(actions));
        }
        actions.clear();
        // The command is calculated as every command is: in the background, with what depends on it, and
        // the frame follows the session when it is done.
        frame.Calculations().RecalcProgram(generated);
    } catch (...) {
        rollBack();
        throw;
    }
}

} // namespace frame
