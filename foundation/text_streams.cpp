// The engine's text channels to a person: the status line and the syntax-error warning stream.
#include "foundation/text_streams.h"

#include <iostream>
#include <mutex>

#include "foundation/question.h"

namespace {

// Keeps one replaceable status sink behind a mutex, and one shared stream that gathers text until
// a flush shows it in a message box. Status texts go out at once, to the sink or to standard
// error, while syntax messages wait in the stream's buffer.
std::mutex statusMutex;
StatusSink& CurrentStatusSink() {
    static StatusSink sink;
    return sink;
}

} // namespace

StatusSink SetStatusSink(StatusSink sink) {
    std::lock_guard<std::mutex> lock(statusMutex);
    StatusSink old = std::move(CurrentStatusSink());
    CurrentStatusSink() = std::move(sink);
    return old;
}

void ShowStatusText(const std::string& text) {
    StatusSink sink;
    {
        std::lock_guard<std::mutex> lock(statusMutex);
        sink = CurrentStatusSink();
    }
    // Called on a copy after the lock is released, so a sink that installs another one does not
    // deadlock on this non-recursive mutex.
    if (sink)
        sink(text);
    else
        std::cerr << text << '\n';
}

class KSyntaxStream::Buf : public std::streambuf {
protected:
    int_type overflow(int_type ch) override {
        if (!traits_type::eq_int_type(ch, traits_type::eof()))
            text_.push_back(traits_type::to_char_type(ch));
        return traits_type::not_eof(ch);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        if (text_.empty())
            return 0;
        std::string shown;
        // The buffer is emptied before the box opens, so text written meanwhile starts a new
        // message.
        shown.swap(text_);
        ShowMessageBox(ArgMessageBox(std::move(shown), message_box::Ok | message_box::IconWarning));
        return 0;
    }

private:
    std::string text_;
};

KSyntaxStream::KSyntaxStream() : std::ostream(nullptr), buf_(std::make_unique<Buf>()) { rdbuf(buf_.get()); }

KSyntaxStream::~KSyntaxStream() {
    // Shows text still waiting, then detaches the buffer, which is destroyed before the stream
    // base.
    flush();
    rdbuf(nullptr);
}

KSyntaxStream& SyntaxStream() {
    static KSyntaxStream s;
    return s;
}

std::unique_lock<std::recursive_mutex> SyntaxStreamLock() {
    static std::recursive_mutex m;
    return std::unique_lock<std::recursive_mutex>(m);
}
