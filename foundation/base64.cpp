// Base64 codec, the encoding/decoding stream buffer, and the payload scopes of the XML writer and reader.
#include "foundation/base64.h"

#include <cstdint>
#include <cstring>
#include <exception>

#if defined(__x86_64__)
#include <immintrin.h>
// The vector helpers are internal; no vector crosses a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineBytes = 57;
constexpr std::size_t kLineChars = 76;
constexpr std::size_t kLinesPerBlock = 1024;
constexpr std::size_t kCharBlock = 1 << 16;

constexpr unsigned char kSkip = 64;
constexpr unsigned char kInvalid = 255;

// Alphabet characters map to their value; "=" and C-locale white space are skipped; the rest ends a payload.
struct DecodeTable {
    unsigned char v[256];
    constexpr DecodeTable() : v() {
        for (int i = 0; i < 256; ++i)
            v[i] = kInvalid;
        for (int i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
        for (char c : {'=', ' ', '\t', '\n', '\v', '\f', '\r'})
            v[static_cast<unsigned char>(c)] = kSkip;
    }
};
constexpr DecodeTable kDecode;

// The two characters of every 12 bits, so that a group of three bytes takes two look-ups.
struct PairTable {
    char v[4096][2];
    constexpr PairTable() : v() {
        for (int i = 0; i < 4096; ++i) {
            v[i][0] = kAlphabet[i >> 6];
            v[i][1] = kAlphabet[i & 63];
        }
    }
};
constexpr PairTable kPairs;

// The bits a character stands for at each of the four places of a group, already shifted into the three
// bytes; any character outside the alphabet sets bit 24, so that one test rejects the group.
struct PlaceTables {
    std::uint32_t v[4][256];
    constexpr PlaceTables() : v() {
        for (int place = 0; place < 4; ++place)
            for (int c = 0; c < 256; ++c) {
                const unsigned char d = kDecode.v[c];
                v[place][c] = d < 64 ? std::uint32_t(d) << (6 * (3 - place)) : std::uint32_t(1) << 24;
            }
    }
};
constexpr PlaceTables kPlaces;

inline char* EncodeGroup(const unsigned char* b, char* out) {
    const unsigned bits = (unsigned(b[0]) << 16) | (unsigned(b[1]) << 8) | b[2];
    std::memcpy(out, kPairs.v[bits >> 12], 2);
    std::memcpy(out + 2, kPairs.v[bits & 0xFFF], 2);
    return out + 4;
}

// The 1 or 2 bytes after the last full group: 2 or 3 characters, then padding unless it is left out.
inline char* EncodeRest(const unsigned char* b, std::size_t n, char* out, bool padding) {
    const unsigned char b1 = n > 1 ? b[1] : 0;
    *out++ = kAlphabet[b[0] >> 2];
    *out++ = kAlphabet[((b[0] & 3) << 4) | (b1 >> 4)];
    if (n > 1) *out++ = kAlphabet[(b1 & 15) << 2];
    if (padding) {
        *out++ = '=';
        if (n == 1) *out++ = '=';
    }
    return out;
}

// Encodes whole lines of 57 bytes, each followed by CR LF.
inline char* EncodeLinesPlain(const unsigned char* b, std::size_t lines, char* out) {
    for (std::size_t l = 0; l < lines; ++l) {
        for (std::size_t g = 0; g < kLineBytes / 3; ++g, b += 3)
            out = EncodeGroup(b, out);
        *out++ = '\r';
        *out++ = '\n';
    }
    return out;
}

#if defined(__x86_64__)
// The same lines, 24 bytes (eight groups) at a time with AVX2: each 32-bit word gets the bytes b a c b of
// its group a b c, so that the four 6-bit values lie in fields that two masks and two 16-bit multiplies
// move into the word's four bytes; a value then becomes its character by adding the offset of its range
// of the alphabet (A-Z, a-z, 0-9, "+", "/"), found by a table look-up on a small range code. Two steps
// cover 48 bytes of a line, reading no further than its 53rd; the last three groups go one at a time.
__attribute__((target("avx2"))) char* EncodeLinesAvx2(const unsigned char* b, std::size_t lines, char* out) {
    const __m256i order = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0, 2, 1, 4,
                                           3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i firstThird = _mm256_set1_epi32(0x0FC0FC00), firstThirdShift = _mm256_set1_epi32(0x04000040);
    const __m256i secondFourth = _mm256_set1_epi32(0x003F03F0),
                  secondFourthShift = _mm256_set1_epi32(0x01000010);
    const __m256i offsets = _mm256_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0,
                                             71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
    for (std::size_t l = 0; l < lines; ++l) {
        for (std::size_t half = 0; half < 2; ++half) {
            const unsigned char* in = b + 24 * half;
            char* to = out + 32 * half;
            const __m256i bytes = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), 1);
            const __m256i words = _mm256_shuffle_epi8(bytes, order);
            const __m256i values =
                _mm256_or_si256(_mm256_mulhi_epu16(_mm256_and_si256(words, firstThird), firstThirdShift),
                                _mm256_mullo_epi16(_mm256_and_si256(words, secondFourth), secondFourthShift));
            // 0 for a-z, 1-10 for the digits, 11 and 12 for "+" and "/", 13 for A-Z.
            const __m256i upper =
                _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), values), _mm256_set1_epi8(13));
            const __m256i range = _mm256_or_si256(_mm256_subs_epu8(values, _mm256_set1_epi8(51)), upper);
            const __m256i text = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), text);
        }
        out += 64;
        for (std::size_t g = 16; g < kLineBytes / 3; ++g)
            out = EncodeGroup(b + 3 * g, out);
        b += kLineBytes;
        *out++ = '\r';
        *out++ = '\n';
    }
    return out;
}
#endif

inline char* EncodeLines(const unsigned char* b, std::size_t lines, char* out) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return EncodeLinesAvx2(b, lines, out);
#endif
    return EncodeLinesPlain(b, lines, out);
}

} // namespace

std::size_t Base64EncodedLength(std::size_t n, unsigned flags) {
    std::size_t b = 4 * n / 3;
    if (!(flags & kBase64NoPadding)) b += n % 3;
    b = (b + 3) / 4 * 4;
    if (!(flags & kBase64NoLineBreaks)) b += 2 * (b / kLineChars) + 2;
    return b;
}

bool Base64Encode(const unsigned char* bytes, std::size_t count, char* out, std::size_t& length,
                  unsigned flags) {
    if (!out || (!bytes && count > 0) || length < Base64EncodedLength(count, flags)) return false;
    const bool breaks = !(flags & kBase64NoLineBreaks);
    char* p = out;
    const std::size_t groups = count / 3;
    for (std::size_t g = 0; g < groups; ++g) {
        p = EncodeGroup(bytes + 3 * g, p);
        // A line break after each full line of groups; the last one only when that line is full.
        if (breaks && (g + 1) % (kLineBytes / 3) == 0) {
            *p++ = '\r';
            *p++ = '\n';
        }
    }
    if (count % 3) p = EncodeRest(bytes + 3 * groups, count % 3, p, !(flags & kBase64NoPadding));
    length = static_cast<std::size_t>(p - out);
    return true;
}

bool Base64Decode(const char* chars, std::size_t count, unsigned char* out, std::size_t& length) {
    const std::size_t room = length;
    std::size_t produced = 0;
    unsigned q[4];
    int held = 0;
    auto emit = [&](unsigned char byte) {
        if (out && produced < room) out[produced] = byte;
        ++produced;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char v = kDecode.v[static_cast<unsigned char>(chars[i])];
        if (v >= 64) continue;
        q[held++] = v;
        if (held == 4) {
            emit(static_cast<unsigned char>((q[0] << 2) | (q[1] >> 4)));
            emit(static_cast<unsigned char>((q[1] << 4) | (q[2] >> 2)));
            emit(static_cast<unsigned char>((q[2] << 6) | q[3]));
            held = 0;
        }
    }
    if (held >= 2) emit(static_cast<unsigned char>((q[0] << 2) | (q[1] >> 4)));
    if (held == 3) emit(static_cast<unsigned char>((q[1] << 4) | (q[2] >> 2)));
    length = produced;
    return !out || produced <= room;
}

base64buf::base64buf(std::streambuf* target)
    : target_(target), out_(kLineBytes * kLinesPerBlock), encoded_((kLineChars + 2) * kLinesPerBlock + 8),
      chars_(kCharBlock), in_(kCharBlock / 4 * 3 + 8) {
    setp(out_.data(), out_.data() + out_.size());
    setg(in_.data(), in_.data(), in_.data());
}

bool base64buf::EncodeHeld(bool final) {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    setp(out_.data(), out_.data() + out_.size());
    if (n == 0 || failed_) return !failed_;
    const auto* bytes = reinterpret_cast<const unsigned char*>(out_.data());
    const std::size_t lines = n / kLineBytes;
    char* p = EncodeLines(bytes, lines, encoded_.data());
    const std::size_t rest = n - lines * kLineBytes;
    if (rest > 0) {
        // Only a sync leaves a short line; it is padded and has no line break.
        const unsigned char* r = bytes + lines * kLineBytes;
        const std::size_t groups = rest / 3;
        for (std::size_t g = 0; g < groups; ++g)
            p = EncodeGroup(r + 3 * g, p);
        if (rest % 3) p = EncodeRest(r + 3 * groups, rest % 3, p, true);
    }
    (void) final;
    const std::streamsize size = p - encoded_.data();
    if (!target_ || target_->sputn(encoded_.data(), size) != size) failed_ = true;
    return !failed_;
}

base64buf::int_type base64buf::overflow(int_type ch) {
    if (!EncodeHeld(false)) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

std::streamsize base64buf::xsputn(const char* s, std::streamsize n) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(s);
    std::size_t done = 0;
    const auto total = static_cast<std::size_t>(n);
    while (done < total) {
        if (failed_) break;
        const auto held = static_cast<std::size_t>(pptr() - pbase());
        const std::size_t rest = total - done;
        if (held == 0 && rest >= kLineBytes) {
            // The lines come out as the held ones would: 57 bytes a line, each with its line end.
            const std::size_t lines = std::min(rest / kLineBytes, kLinesPerBlock);
            const char* end = EncodeLines(bytes + done, lines, encoded_.data());
            const std::streamsize size = end - encoded_.data();
            if (!target_ || target_->sputn(encoded_.data(), size) != size) {
                failed_ = true;
                break;
            }
            done += lines * kLineBytes;
            continue;
        }
        // Held bytes are topped up to a whole line and encoded, so that a short line only ever ends the
        // payload.
        std::size_t piece = std::min(rest, static_cast<std::size_t>(epptr() - pptr()));
        if (held % kLineBytes) piece = std::min(piece, kLineBytes - held % kLineBytes);
        std::memcpy(pptr(), bytes + done, piece);
        pbump(static_cast<int>(piece));
        done += piece;
        const auto now = static_cast<std::size_t>(pptr() - pbase());
        if (now % kLineBytes == 0 && (pptr() == epptr() || total - done >= kLineBytes) && !EncodeHeld(false))
            break;
    }
    return static_cast<std::streamsize>(done);
}

int base64buf::sync() {
    return EncodeHeld(true) ? 0 : -1;
}

bool base64buf::DecodeMore() {
    if (ended_ || !target_) return false;
    auto* out = reinterpret_cast<unsigned char*>(in_.data());
    unsigned char* p = out;
    while (p == out && !ended_) {
        // Take what the target holds in its buffer at once; on the first character that ends the
        // payload, give the characters after it back, so the target stands at that character.
        if (traits_type::eq_int_type(target_->sgetc(), traits_type::eof())) {
            ended_ = true;
            break;
        }
        std::streamsize avail = target_->in_avail();
        if (avail <= 0) avail = 1;
        const std::streamsize want =
            std::min<std::streamsize>(avail, static_cast<std::streamsize>(chars_.size()));
        const std::streamsize got = target_->sgetn(chars_.data(), want);
        if (got <= 0) {
            ended_ = true;
            break;
        }
        const auto* c = reinterpret_cast<const unsigned char*>(chars_.data());
        for (std::streamsize i = 0; i < got; ++i) {
            // Whole groups of four alphabet characters, the bulk of every line, go at once, and so do the
            // line ends between them.
            if (held_ == 0) {
                while (i + 4 <= got) {
                    const std::uint32_t w = kPlaces.v[0][c[i]] | kPlaces.v[1][c[i + 1]] |
                                            kPlaces.v[2][c[i + 2]] | kPlaces.v[3][c[i + 3]];
                    if (w >> 24) {
                        if (c[i] == '\r' && c[i + 1] == '\n') {
                            i += 2;
                            continue;
                        }
                        break;
                    }
                    p[0] = static_cast<unsigned char>(w >> 16);
                    p[1] = static_cast<unsigned char>(w >> 8);
                    p[2] = static_cast<unsigned char>(w);
                    p += 3;
                    i += 4;
                }
                if (i >= got) break;
            }
            const unsigned char v = kDecode.v[c[i]];
            if (v < 64) {
                quartet_[held_++] = v;
                if (held_ == 4) {
                    p[0] = static_cast<unsigned char>((quartet_[0] << 2) | (quartet_[1] >> 4));
                    p[1] = static_cast<unsigned char>((quartet_[1] << 4) | (quartet_[2] >> 2));
                    p[2] = static_cast<unsigned char>((quartet_[2] << 6) | quartet_[3]);
                    p += 3;
                    held_ = 0;
                }
            } else if (v == kInvalid) {
                for (std::streamsize k = got; k > i; --k)
                    target_->sungetc();
                ended_ = true;
                break;
            }
        }
    }
    if (ended_) {
        if (held_ >= 2) *p++ = static_cast<unsigned char>((quartet_[0] << 2) | (quartet_[1] >> 4));
        if (held_ == 3) *p++ = static_cast<unsigned char>((quartet_[1] << 4) | (quartet_[2] >> 2));
        held_ = 0;
    }
    setg(in_.data(), in_.data(), in_.data() + (p - out));
    return p != out;
}

base64buf::int_type base64buf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!DecodeMore()) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
}

base64buf::int_type base64buf::pbackfail(int_type ch) {
    if (gptr() == eback()) return traits_type::eof();
    gbump(-1);
    if (!traits_type::eq_int_type(ch, traits_type::eof())) *gptr() = traits_type::to_char_type(ch);
    return traits_type::not_eof(ch);
}

Base64StreamSwitch::Base64StreamSwitch(std::ios& stream)
    : stream_(&stream), previous_(stream.rdbuf()), buf_(std::make_unique<base64buf>(previous_)) {
    const std::ios::iostate state = stream.rdstate();
    stream.rdbuf(buf_.get());
    stream.setstate(state);
}

Base64StreamSwitch::~Base64StreamSwitch() {
    const bool flushed = buf_->pubsync() == 0;
    // Giving the buffer back clears the state; a failed payload must stay visible to the caller.
    std::ios::iostate state = stream_->rdstate();
    if (!flushed) state |= std::ios::badbit;
    stream_->rdbuf(previous_);
    stream_->setstate(state);
}

namespace {
XmlWriter& MarkBase64(XmlWriter& writer) {
    writer.WriteAttribute("Encryption", "BASE64");
    writer.EndStartTag();
    return writer;
}
} // namespace

XmlBase64WriteScope::XmlBase64WriteScope(XmlWriter& writer)
    : writer_(&MarkBase64(writer)), switch_(writer.Stream()), binary_(writer.Stream()) {}

XmlBase64ReadScope::XmlBase64ReadScope(XmlReader& reader)
    : switch_(reader.Stream()), binary_(reader.Stream()) {}

// Payload helpers of the element scopes.

namespace {
template <class T> void WritePayloadArray(XmlWriter& w, const T* values, std::size_t count) {
    XmlBase64WriteScope scope(w);
    scope.Writer().WriteArray(values, count);
}
} // namespace

void XmlWriteNode::WriteArray(const char* v, std::size_t n) {
    WritePayloadArray(Writer(), v, n);
}
void XmlWriteNode::WriteArray(const unsigned char* v, std::size_t n) {
    WritePayloadArray(Writer(), v, n);
}
void XmlWriteNode::WriteArray(const int* v, std::size_t n) {
    WritePayloadArray(Writer(), v, n);
}
void XmlWriteNode::WriteArray(const float* v, std::size_t n) {
    WritePayloadArray(Writer(), v, n);
}
void XmlWriteNode::WriteArray(const double* v, std::size_t n) {
    WritePayloadArray(Writer(), v, n);
}
void XmlWriteNode::WriteVector(const std::vector<int>& v) {
    WritePayloadArray(Writer(), v.data(), v.size());
}
void XmlWriteNode::WriteVector(const std::vector<float>& v) {
    WritePayloadArray(Writer(), v.data(), v.size());
}
void XmlWriteNode::WriteStrings(const std::vector<std::string>& v) {
    XmlBase64WriteScope scope(Writer());
    scope.Writer().WriteStrings(v);
}

namespace {
// Runs one payload read; failures become the reader's errors with the payload's message.
template <class Body> void ReadPayload(XmlReader& r, const char* failure, Body body) {
    if (!r.Ok() || !r.StreamOk()) return;
    r.ClearAttributesReadable();
    try {
        XmlBase64ReadScope scope(r);
        body(scope.Reader());
    } catch (const std::exception& e) {
        r.Error(e.what());
    } catch (...) {
        r.Error("Unknown errors.");
    }
    if (!r.Ok() || !r.StreamOk()) {
        r.Stream().clear();
        r.Error(failure);
    }
}

template <class T> std::size_t ReadPayloadArray(XmlReader& r, T* values, std::size_t capacity) {
    std::size_t n = 0;
    ReadPayload(r, "Unable to read array.", [&](BinaryReader& b) { n = b.ReadArray(values, capacity); });
    return n;
}
} // namespace

std::size_t XmlReadNode::ReadArray(char* v, std::size_t c) {
    return ReadPayloadArray(Reader(), v, c);
}
std::size_t XmlReadNode::ReadArray(unsigned char* v, std::size_t c) {
    return ReadPayloadArray(Reader(), v, c);
}
std::size_t XmlReadNode::ReadArray(int* v, std::size_t c) {
    return ReadPayloadArray(Reader(), v, c);
}
std::size_t XmlReadNode::ReadArray(float* v, std::size_t c) {
    return ReadPayloadArray(Reader(), v, c);
}
std::size_t XmlReadNode::ReadArray(double* v, std::size_t c) {
    return ReadPayloadArray(Reader(), v, c);
}
void XmlReadNode::ReadVector(std::vector<int>& v) {
    ReadPayload(Reader(), "Unable to read vector.", [&](BinaryReader& b) { b.ReadVector(v); });
}
void XmlReadNode::ReadVector(std::vector<float>& v) {
    ReadPayload(Reader(), "Unable to read vector.", [&](BinaryReader& b) { b.ReadVector(v); });
}
void XmlReadNode::ReadStrings(std::vector<std::string>& v) {
    ReadPayload(Reader(), "Unable to read vector.", [&](BinaryReader& b) { b.ReadStrings(v); });
}
