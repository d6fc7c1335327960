// The program-wide debug stream: diagnostic lines for developers, handed to an installable sink.
#include "foundation/debug_stream.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// The sink has its own lock: a worker may hand over a line while the main thread installs a sink.
std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

DebugSink DefaultSink() {
    if (!std::getenv("TARVEX_DEBUG")) return {};
    return [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    };
}

DebugSink& Sink() {
    static DebugSink sink = DefaultSink();
    return sink;
}

// Writers hold this for a whole statement; recursive because printing a value may itself log.
std::recursive_mutex& StreamMutex() {
    static std::recursive_mutex m;
    return m;
}

std::ostream& GlobalStream() {
    static dbgstreambuf buf;
    static std::ostream os(&buf);
    return os;
}

} // namespace

DebugSink SetDebugSink(DebugSink sink) {
    std::lock_guard lock(SinkMutex());
    std::swap(Sink(), sink);
    return sink;
}

void DebugOutput(std::string_view text) {
    std::lock_guard lock(SinkMutex());
    if (Sink()) Sink()(text);
}

DebugStream::DebugStream() : lock_(StreamMutex()), stream_(&GlobalStream()) {}

long long StopWatch::ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
        .count();
}

void StopWatch::Report(const char* text) const {
    DebugStream out;
    if (text) out << text;
    out << ElapsedMs() << std::endl;
}
