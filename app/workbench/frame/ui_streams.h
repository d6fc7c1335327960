// The user-interface streams: text written to a status-bar stream lands in a pane of the main frame's
// status bar when flushed; a message-box stream shows its text in a box; a question stream answers with
// the button pressed, read back as one character.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

namespace frame {

// Where status-bar streams deliver: set by the main frame while it has a window.
using PaneSink = std::function<void(int pane, const std::string& text)>;
void SetPaneSink(PaneSink sink);

class KStatusBarStreamBuf : public std::streambuf {
public:
    explicit KStatusBarStreamBuf(int pane);

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    int pane_;
    std::string buffer_;
};

class KMessBoxStreamBuf : public std::streambuf {
public:
    explicit KMessBoxStreamBuf(std::uint32_t style);
    // The button of the last box, or -1.
    int LastAnswer() const { return lastAnswer_; }

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    int_type uflow() override;
    int sync() override;

private:
    std::string buffer_;
    std::uint32_t style_;
    int lastAnswer_ = -1;
};

// An exclamation box with an OK button.
class KSyntaxStreamBuf : public KMessBoxStreamBuf {
public:
    KSyntaxStreamBuf();
};
// A Yes/No question box.
class KQuestionStreamBuf : public KMessBoxStreamBuf {
public:
    KQuestionStreamBuf();
};

class KStatusBarStream : public std::ostream {
public:
    explicit KStatusBarStream(int pane) : std::ostream(&buf_), buf_(pane) {}

private:
    KStatusBarStreamBuf buf_;
};

// Write the question, flush, then get() the answer: IDYES (6) or IDNO (7), end-of-file before any box.
class KQuestionStream : public std::iostream {
public:
    KQuestionStream() : std::iostream(&buf_) {}

private:
    KQuestionStreamBuf buf_;
};

} // namespace frame
