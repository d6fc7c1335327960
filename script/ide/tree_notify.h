// What the function and variable trees tell the window that owns them: insert a text, a variable selected.
#pragma once

#include <string>

namespace script {
class VariableRecord;
}

// The owner of a tree answers both notices synchronously, as a sent window message is answered; it
// returns 1. The text is valid only during the call.
class TreeNotifyTarget {
public:
    enum : int { kInsertTextMessage = 10010, kVariableSelectedMessage = 10030 };
    virtual ~TreeNotifyTarget() = default;
    // A double click on a function or variable leaf: insert this text at the caret of the expression.
    virtual int OnInsertText(const std::string& text) = 0;
    // The variable tree's selection moved; null when a group or kind node is selected.
    virtual int OnVariableSelected(script::VariableRecord* variable) {
        (void)variable;
        return 1;
    }
};
