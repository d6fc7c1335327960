// The program-wide debug stream: diagnostic lines for developers, handed to an installable sink.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string_view>

// Receives every completed debug line (one call per buffer hand-over).
using DebugSink = std::function<void(std::string_view)>;

// Installs a sink and gives the previous one; an empty sink discards the lines. The default writes to
// stderr when the environment variable TARVEX_DEBUG is set and discards otherwise.
DebugSink SetDebugSink(DebugSink sink);

// Hands the text of one buffer to the installed sink.
void DebugOutput(std::string_view text);

// A line buffer of Size characters, Size - 2 of them for text: one more for the character that triggers the
// hand-over and one for the terminating zero. Reused for every line, so no allocation per line.
template <class CharT, std::size_t Size> class basic_dbgstreambuf : public std::basic_streambuf<CharT> {
    static_assert(Size > 2);

public:
    using int_type = typename std::basic_streambuf<CharT>::int_type;
    using traits_type = typename std::basic_streambuf<CharT>::traits_type;

    basic_dbgstreambuf() { this->setp(buffer_, buffer_ + Size - 2); }
    basic_dbgstreambuf(const basic_dbgstreambuf&) = delete;
    basic_dbgstreambuf& operator=(const basic_dbgstreambuf&) = delete;

protected:
    std::streamsize xsputn(const CharT* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            std::streamsize room = this->epptr() - this->pptr();
            if (room == 0) {
                if (traits_type::eq_int_type(overflow(traits_type::to_int_type(s[done])), traits_type::eof()))
                    return done;
                ++done;
                continue;
            }
            const std::streamsize piece = std::min(room, n - done);
            const CharT* first = s + done;
            traits_type::copy(this->pptr(), first, static_cast<std::size_t>(piece));
            this->pbump(static_cast<int>(piece));
            done += piece;
            if (traits_type::find(first, static_cast<std::size_t>(piece), CharT('\n'))) sync();
        }
        return done;
    }

    int_type overflow(int_type ch) override {
        CharT* end = this->pptr();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) *end++ = traits_type::to_char_type(ch);
        *end = CharT();
        if (end != buffer_) DebugOutput(std::string_view(buffer_, static_cast<std::size_t>(end - buffer_)));
        this->setp(buffer_, buffer_ + Size - 2);
        return traits_type::eq_int_type(ch, traits_type::eof()) ? traits_type::eof()
                                                                : traits_type::not_eof(ch);
    }

    int sync() override {
        overflow(traits_type::eof());
        return 0;
    }

private:
    CharT buffer_[Size];
};

using dbgstreambuf = basic_dbgstreambuf<char, 512>;

// Exclusive use of the debug stream for one statement or one scope: the stream is shared by the main thread
// and the workers, so every write goes through one of these and whole lines never interleave.
//   DebugStream() << "Recalc took " << ms << std::endl;
class DebugStream {
public:
    DebugStream();
    DebugStream(const DebugStream&) = delete;
    DebugStream& operator=(const DebugStream&) = delete;

    std::ostream& Stream() { return *stream_; }
    operator std::ostream&() { return *stream_; }

    template <class T> DebugStream& operator<<(const T& value) {
        *stream_ << value;
        return *this;
    }
    DebugStream& operator<<(std::ostream& (*manip)(std::ostream&)) {
        manip(*stream_);
        return *this;
    }

private:
    std::unique_lock<std::recursive_mutex> lock_;
    std::ostream* stream_;
};

// Measures the milliseconds of a scope and writes them to the debug stream, after the label if there is one.
// Label and number stand side by side, so labels end with a blank or a colon.
class StopWatch {
public:
    explicit StopWatch(const char* label = nullptr)
        : start_(std::chrono::steady_clock::now()), label_(label) {}
    ~StopWatch() { Report(label_); }
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

    void Report(const char* text = nullptr) const;
    long long ElapsedMs() const;

private:
    std::chrono::steady_clock::time_point start_;
    const char* label_;
};
