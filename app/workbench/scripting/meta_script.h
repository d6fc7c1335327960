// Meta-scripts: scripts that ask for their input and return the text of a new command, in which
// @TYPE'name' declares a new session variable of that type.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace script {
class KProgram;
}

namespace frame {

class CMainFrame;

struct MetaDeclaration {
    std::string type;
    std::string name;
};

// Takes the declarations out of the generated text, each replaced by its quoted name. An "@" inside a
// string literal or a comment of the text is text. KError "Error in new variable declaration." for a
// declaration without its two quotes or with an empty name.
std::string ExtractDeclarations(const std::string& text, std::vector<MetaDeclaration>& declarations);

// KError with string 166 when the program does not return a string, 167 when it assigns a variable that is
// not its own.
void CheckMetaScript(const script::KProgram& program);

// Stores the compiled program as a meta-script: after the checks above, the Interactive Script dialog
// attaches its text (the program's source) as a module script to a key, button or menu item. False when the
// dialog was cancelled; KError for a refused program or a module that could not be written.
bool StoreMetaScript(CMainFrame& frame, const script::KProgram& program, const std::string& text, QWidget* parent);

// Runs the compiled meta-script and adds the program it generates, with the variables it declares, as
// one undoable command. Failures raise KError after taking back the variables created so far.
void RunMetaScript(CMainFrame& frame, script::KProgram& program);

} // namespace frame
