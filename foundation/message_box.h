// Message-box requests that engine code hands to whoever can show them: text, style bits and button codes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "foundation/arg_string.h"

// Style bits and button codes keep the values the stored callers compare against.
namespace message_box {
enum Style : std::uint32_t {
    Ok = 0x0,
    OkCancel = 0x1,
    AbortRetryIgnore = 0x2,
    YesNoCancel = 0x3,
    YesNo = 0x4,
    RetryCancel = 0x5,
    IconError = 0x10,
    IconQuestion = 0x20,
    IconWarning = 0x30,
    IconInformation = 0x40,
    DefButton2 = 0x100,
    DefButton3 = 0x200,
    // The box stays above every other window.
    TopMost = 0x40000,
};
enum Button : int {
    None = 0,
    IdOk = 1,
    IdCancel = 2,
    IdAbort = 3,
    IdRetry = 4,
    IdIgnore = 5,
    IdYes = 6,
    IdNo = 7,
};
} // namespace message_box

// A message-box message: a text with numbered placeholders and a style. Showing it is up to the receiver
// (the workbench's dialogs, or a progress sink that forwards it there).
class ArgMessageBox {
public:
    ArgMessageBox(const char* text, std::uint32_t style) : text_(text), style_(style) {}
    ArgMessageBox(std::string text, std::uint32_t style) : text_(std::move(text)), style_(style) {}
    // The text is the string-table entry `id`.
    ArgMessageBox(std::uint32_t id, std::uint32_t style) : text_(LoadResString(id)), style_(style) {}

    template <class T> ArgMessageBox& Arg(const T& value) {
        text_.Arg(value);
        return *this;
    }

    const std::string& Text() const { return text_.text; }
    std::uint32_t Style() const { return style_; }

private:
    ArgString text_;
    std::uint32_t style_;
};
