// The engine's way to ask a person: message boxes and text prompts go to an installed question target.
#pragma once

#include <string>

#include "foundation/message_box.h"

// Implemented by the workbench (dialogs), by the headless runner and by tests. Calls may come from worker
// threads; an implementation that shows windows blocks the caller while the GUI thread asks.
class QuestionTarget {
public:
    virtual ~QuestionTarget() = default;
    // Shows the message and gives the button pressed (message_box::Button).
    virtual int Ask(const std::string& text, std::uint32_t style) = 0;
    // Asks for a line of text; false when the person cancels.
    virtual bool Prompt(const std::string& title, const std::string& text, std::string& value) = 0;
    // The file-open dialog with the caption `title`: `name` is the file first selected, or the folder to
    // start in when it ends with a separator; on confirming it becomes the chosen full name (several
    // joined by TAB when `multiple`). False when cancelled or when nobody can be asked.
    virtual bool PromptFileName(const std::string& title, std::string& name, bool multiple) {
        (void)title, (void)name, (void)multiple;
        return false;
    }
    // A report window with a title, a text and a web link, shown until closed; false when nobody can see it.
    virtual bool ShowReport(const std::string& title, const std::string& text, const std::string& link) {
        (void)title, (void)text, (void)link;
        return false;
    }
};

// Without a person: every message goes to standard error and gets the answer that changes nothing
// (Ok where it is the only button, else Cancel, No or Abort); prompts are cancelled.
class HeadlessQuestions : public QuestionTarget {
public:
    int Ask(const std::string& text, std::uint32_t style) override;
    bool Prompt(const std::string& title, const std::string& text, std::string& value) override;
};

// The answer a headless target gives for a style.
int CautiousAnswer(std::uint32_t style);

// The installed target (HeadlessQuestions until one is installed). Install before worker threads start.
QuestionTarget& Questions();
// Installs `target` (not owned; null restores the headless one) and gives the previous one.
QuestionTarget* SetQuestionTarget(QuestionTarget* target);

// Shows a message box through the installed target.
int ShowMessageBox(const ArgMessageBox& box);
