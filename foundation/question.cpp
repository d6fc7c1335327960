// The engine's way to ask a person: message boxes and text prompts go to an installed question target.
#include "foundation/question.h"

#include <atomic>
#include <iostream>

namespace {

// Each question reads one atomic pointer for the target in force; while it is null, a
// function-local HeadlessQuestions, built on first use, answers. That target writes to standard
// error, takes its button from CautiousAnswer and refuses prompts.
HeadlessQuestions& DefaultQuestions() {
    static HeadlessQuestions q;
    return q;
}

std::atomic<QuestionTarget*> installed{nullptr};

} // namespace

int CautiousAnswer(std::uint32_t style) {
    switch (style & 0xF) {
    case message_box::Ok: return message_box::IdOk;
    case message_box::AbortRetryIgnore: return message_box::IdAbort;
    case message_box::YesNo: return message_box::IdNo;
    default: return message_box::IdCancel;
    }
}

int HeadlessQuestions::Ask(const std::string& text, std::uint32_t style) {
    std::cerr << text;
    if (text.empty() || text.back() != '\n')
        std::cerr << '\n';
    return CautiousAnswer(style);
}

bool HeadlessQuestions::Prompt(const std::string& title, const std::string& text, std::string&) {
    std::cerr << title << ": " << text << " (no one to answer; cancelled)\n";
    return false;
}

QuestionTarget& Questions() {
    QuestionTarget* t = installed.load();
    return t ? *t : DefaultQuestions();
}

QuestionTarget* SetQuestionTarget(QuestionTarget* target) {
    // Pointer and former value change hands in one atomic step. A null former value comes back as
    // the headless target, so the result can be passed in again later to restore it.
    QuestionTarget* old = installed.exchange(target);
    return old ? old : &DefaultQuestions();
}

int ShowMessageBox(const ArgMessageBox& box) { return Questions().Ask(box.Text(), box.Style()); }
