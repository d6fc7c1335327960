// Text files as the stored documents have them: CR LF line ends on disk, "\n" inside the program.
#include "foundation/text_file.h"

#include "foundation/regular_file.h"

#include <cstring>
#include <string_view>

namespace {
constexpr std::size_t kRawSize = 1 << 16;
}

TextModeInBuf::TextModeInBuf(std::streambuf* source)
    : source_(source), raw_(kRawSize), text_(kPutback + kRawSize + 1) {
    setg(text_.data(), text_.data() + kPutback, text_.data() + kPutback);
}

TextModeInBuf::int_type TextModeInBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Keep a few characters before the new ones so that the reader may step back.
    const std::size_t keep = std::min<std::size_t>(kPutback, static_cast<std::size_t>(gptr() - eback()));
    std::memmove(text_.data() + kPutback - keep, gptr() - keep, keep);
    char* const start = text_.data() + kPutback;
    char* out = start;
    while (out == start) {
        const bool stopped = progress_ && progress_->cancel.load();
        const std::streamsize got =
            source_ && !stopped ? source_->sgetn(raw_.data(), static_cast<std::streamsize>(raw_.size())) : 0;
        if (progress_ && got > 0) {
            progress_->read += static_cast<std::uint64_t>(got);
            if (progress_->tick) progress_->tick();
        }
        if (got <= 0) {
            if (pendingCr_) {
                pendingCr_ = false;
                *out++ = '\r';
            }
            break;
        }
        const char* in = raw_.data();
        const char* end = in + got;
        if (!started_) {
            started_ = true;
            // In UTF-16 and UTF-32 the bytes of CR LF are not neighbours, and bytes that are belong to other
            // characters: such a text goes through untouched, to be decoded with its line ends.
            const std::string_view head(in, static_cast<std::size_t>(got));
            using namespace std::string_view_literals;
            wide_ = head.starts_with("\xFF\xFE"sv) || head.starts_with("\xFE\xFF"sv) ||
                    head.starts_with("\0\0\xFE\xFF"sv);
        }
        if (wide_) {
            std::memcpy(out, in, static_cast<std::size_t>(got));
            out += got;
            break;
        }
        if (pendingCr_) {
            pendingCr_ = false;
            if (*in != '\n') *out++ = '\r';
        }
        while (in < end) {
            const char* cr =
                static_cast<const char*>(std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
            const char* runEnd = cr ? cr : end;
            std::memcpy(out, in, static_cast<std::size_t>(runEnd - in));
            out += runEnd - in;
            in = runEnd;
            if (!cr) break;
            // A CR at the end of the block waits for the next one to see whether LF follows.
            if (cr + 1 == end) {
                pendingCr_ = true;
                break;
            }
            if (cr[1] != '\n') *out++ = '\r';
            ++in;
        }
    }
    setg(start - keep, start, out);
    if (out == start) return traits_type::eof();
    return traits_type::to_int_type(*start);
}

TextFileInput::TextFileInput() : stream_(nullptr) {}

TextFileInput::TextFileInput(const std::filesystem::path& path, TextOrigin origin) : stream_(nullptr) {
    std::error_code ec;
    notRegular_ = std::filesystem::exists(path, ec) && !IsRegularFile(path);
    open_ = !notRegular_ && file_.open(path, std::ios::in | std::ios::binary) != nullptr;
    std::streambuf* source = open_ ? static_cast<std::streambuf*>(&file_) : nullptr;
    if (open_ && origin == TextOrigin::outside) {
        decoded_ = std::make_unique<OutsideTextInBuf>(source, DetectOutsideText(file_));
        source = decoded_.get();
    }
    text_ = std::make_unique<TextModeInBuf>(source);
    stream_.rdbuf(text_.get());
    if (!open_) stream_.setstate(std::ios::failbit);
}

std::unique_ptr<TextFileInput> TextFileInput::FromBytes(std::string bytes, TextOrigin origin) {
    std::unique_ptr<TextFileInput> in(new TextFileInput());
    if (origin == TextOrigin::outside) DecodeOutsideText(bytes);
    in->memory_.str(std::move(bytes));
    in->text_ = std::make_unique<TextModeInBuf>(&in->memory_);
    in->stream_.rdbuf(in->text_.get());
    in->open_ = true;
    return in;
}

TextFileOutput::TextFileOutput(const std::filesystem::path& path)
    : TextFileOutput(std::make_unique<FileByteSink>(path)) {}

TextFileOutput::TextFileOutput(std::unique_ptr<ByteSink> sink)
    : sink_(std::move(sink)), buf_(*sink_, true), stream_(&buf_) {}

bool TextFileOutput::Commit(std::string* error) {
    stream_.flush();
    if (!stream_.good() || buf_.Failed()) {
        // Never commit a partial file: the old one must survive.
        if (error) {
            *error = sink_->LastError();
            if (error->empty()) *error = "The file could not be written completely.";
        }
        return false;
    }
    return sink_->Commit(error);
}
