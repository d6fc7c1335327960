// Text files as the stored documents have them: CR LF line ends on disk, "\n" inside the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "foundation/byte_sink.h"
#include "foundation/outside_text.h"

// How far a long read has come, and the request to stop it. `tick` runs on the reading thread after every
// block taken from the source; once cancel is asked for, the source ends there, as a cut file would.
struct ReadProgress {
    std::uint64_t total = 0;
    std::atomic<std::uint64_t> read{0};
    std::atomic<bool> cancel{false};
    std::function<void()> tick;
};

// Reads a byte source and gives its text with every CR LF turned into "\n"; a lone CR or LF stays as it is,
// so files with LF-only line ends read the same. A source that begins with a UTF-16 or UTF-32 byte-order
// mark is given as it is, for a decoder to read.
class TextModeInBuf : public std::streambuf {
public:
    explicit TextModeInBuf(std::streambuf* source);
    TextModeInBuf(const TextModeInBuf&) = delete;
    TextModeInBuf& operator=(const TextModeInBuf&) = delete;
    // Counts the bytes taken from the source into `progress` (null: none) and stops on its cancel.
    void Observe(ReadProgress* progress) { progress_ = progress; }

protected:
    int_type underflow() override;

private:
    static constexpr std::size_t kPutback = 8;
    std::streambuf* source_;
    ReadProgress* progress_ = nullptr;
    std::vector<char> raw_;
    std::vector<char> text_;
    bool pendingCr_ = false;
    bool started_ = false;
    bool wide_ = false;
};

// Whose bytes a text file holds: a document this program stores, read as it is since its reader knows the
// stored encoding, or text from other programs, read as UTF-8 by the one decision per file
// (outside_text.h).
enum class TextOrigin { stored, outside };

// A text file (or bytes in memory, for tests and fuzzing) read in text mode.
class TextFileInput {
public:
    explicit TextFileInput(const std::filesystem::path& path, TextOrigin origin = TextOrigin::stored);
    static std::unique_ptr<TextFileInput> FromBytes(std::string bytes,
                                                    TextOrigin origin = TextOrigin::stored);
    TextFileInput(const TextFileInput&) = delete;
    TextFileInput& operator=(const TextFileInput&) = delete;

    bool IsOpen() const { return open_; }
    // The path names a device, pipe, socket or folder: refused without reading (/dev/zero never ends).
    bool NotRegular() const { return notRegular_; }
    std::istream& Stream() { return stream_; }
    void Observe(ReadProgress* progress) { text_->Observe(progress); }

private:
    TextFileInput();
    std::filebuf file_;
    std::stringbuf memory_;
    std::unique_ptr<OutsideTextInBuf> decoded_;
    std::unique_ptr<TextModeInBuf> text_;
    std::istream stream_;
    bool open_ = false;
    bool notRegular_ = false;
};

// A text file written in text mode through a sink; the target changes only when Commit succeeds.
class TextFileOutput {
public:
    explicit TextFileOutput(const std::filesystem::path& path);
    // Over any sink, e.g. one that fails on purpose.
    explicit TextFileOutput(std::unique_ptr<ByteSink> sink);
    TextFileOutput(const TextFileOutput&) = delete;
    TextFileOutput& operator=(const TextFileOutput&) = delete;

    std::ostream& Stream() { return stream_; }
    // Flushes and makes the file permanent; false with a reason when anything written did not arrive.
    bool Commit(std::string* error = nullptr);

private:
    std::unique_ptr<ByteSink> sink_;
    SinkStreamBuf buf_;
    std::ostream stream_;
};
