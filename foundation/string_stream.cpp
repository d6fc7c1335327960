// String streams: an output stream that appends to a string, and the significant-digits manipulator.
#include "foundation/string_stream.h"

#include <cmath>
#include <cstdlib>

KStringStreamBuf::KStringStreamBuf(std::string& target) : target_(&target) {
    if (target_->capacity() < 25)
        target_->reserve(25);
}

KStringStreamBuf::int_type KStringStreamBuf::overflow(int_type ch) {
    if (!traits_type::eq_int_type(ch, traits_type::eof()))
        target_->push_back(traits_type::to_char_type(ch));
    return traits_type::not_eof(ch);
}

// Same effect as one overflow per character, without the per-character virtual call.
std::streamsize KStringStreamBuf::xsputn(const char* s, std::streamsize n) {
    target_->append(s, static_cast<std::size_t>(n));
    return n;
}

int KStringStreamBuf::sync() {
    target_->clear();
    return 0;
}

stringstr::stringstr()
    : std::ostream(nullptr), owned_(std::make_unique<std::string>()), target_(owned_.get()), buf_(*target_) {
    rdbuf(&buf_);
}

stringstr::stringstr(std::string& target) : std::ostream(nullptr), target_(&target), buf_(target) {
    rdbuf(&buf_);
}

stringstr::~stringstr() {
    // Detach before the buffer dies so the base destructor touches nothing of ours.
    rdbuf(nullptr);
}

std::ostream& operator<<(std::ostream& os, const SignificantDigits& sd) {
    const float v = sd.value;
    if (v == 0.0f)
        return os << "0.000";
    // Infinity and NaN have no decimal exponent; the stream's own form ends at once.
    if (!std::isfinite(v)) {
        os << std::fixed << v;
        return os;
    }
    const int e = static_cast<int>(std::floor(std::log10(std::fabs(static_cast<double>(v)))));
    const float av = std::fabs(v);
    if (av > 100000.0f || av < 0.01f) {
        double scale = 1.0;
        for (int i = 0; i < std::abs(e); ++i)
            scale *= 10.0;
        if (e < 0)
            scale = 1.0 / scale;
        os.setf(std::ios::fixed, std::ios::floatfield);
        os.precision(sd.digits - 1 > 0 ? sd.digits - 1 : 0);
        os << static_cast<double>(v) / scale << 'e' << e;
    } else {
        const int prec = sd.digits - 1 - e;
        os.setf(std::ios::fixed, std::ios::floatfield);
        os.precision(prec > 0 ? prec : 0);
        os << v;
    }
    return os;
}
