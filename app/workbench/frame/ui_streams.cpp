// Buffers that grow in steps of 50 characters and hand their text, up to the first NUL, to the status bar
// or to a message box through the engine's question interface.
#include "app/workbench/frame/ui_streams.h"

#include <mutex>

#include "foundation/message_box.h"
#include "foundation/question.h"

namespace frame {

namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}
PaneSink& Sink() {
    static PaneSink sink;
    return sink;
}

std::string UpToNul(const std::string& buffer) {
    return buffer.substr(0, buffer.find('\0'));
}

// The put area after a growth: the new character sits at the first added position.
template <class Buf> void Grow(std::string& buffer, Buf& buf, char c, auto setp) {
    const std::size_t used = buffer.size();
    buffer.append(50, '\0');
    buffer[used] = c;
    setp(&buffer[used + 1], &buffer[0] + buffer.size());
    (void)buf;
}

} // namespace

void SetPaneSink(PaneSink sink) {
    std::lock_guard lock(SinkMutex());
    Sink() = std::move(sink);
}

KStatusBarStreamBuf::KStatusBarStreamBuf(int pane) : pane_(pane), buffer_(100, '\0') {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

KStatusBarStreamBuf::int_type KStatusBarStreamBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    Grow(buffer_, *this, traits_type::to_char_type(c), [this](char* b, char* e) { setp(b, e); });
    return c;
}

int KStatusBarStreamBuf::sync() {
    PaneSink sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    // Without a frame window the text goes nowhere, as the streams have always done.
    if (sink) sink(pane_, UpToNul(buffer_));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return 0;
}

KMessBoxStreamBuf::KMessBoxStreamBuf(std::uint32_t style) : buffer_(100, '\0'), style_(style) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

KMessBoxStreamBuf::int_type KMessBoxStreamBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    Grow(buffer_, *this, traits_type::to_char_type(c), [this](char* b, char* e) { setp(b, e); });
    return c;
}

int KMessBoxStreamBuf::sync() {
    lastAnswer_ = Questions().Ask(UpToNul(buffer_), style_);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return 0;
}

KMessBoxStreamBuf::int_type KMessBoxStreamBuf::underflow() {
    if (lastAnswer_ < 0) return traits_type::eof();
    // No get area: every read goes through uflow, which consumes the answer.
    return traits_type::to_int_type(static_cast<char>(lastAnswer_));
}

KMessBoxStreamBuf::int_type KMessBoxStreamBuf::uflow() {
    if (lastAnswer_ < 0) return traits_type::eof();
    const int answer = lastAnswer_;
    lastAnswer_ = -1;
    return traits_type::to_int_type(static_cast<char>(answer));
}

KSyntaxStreamBuf::KSyntaxStreamBuf() : KMessBoxStreamBuf(message_box::IconWarning | message_box::Ok) {}
KQuestionStreamBuf::KQuestionStreamBuf() : KMessBoxStreamBuf(message_box::YesNo | message_box::IconQuestion) {}

} // namespace frame
