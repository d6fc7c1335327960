// Pull reader for the XML the writer produces; never throws, collects errors with the element path.
#include "foundation/xml_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "foundation/latin1_text.h"
#include "foundation/outside_text.h"
#include "foundation/text_file.h"
#include "foundation/xml_writer.h"

namespace {

// Stands in the path for an element that was not opened because the reader was already failing.
constexpr std::string_view kPlaceholder = "__impossible_<>_dummy";
// A bogus size hint from a file must not turn into a huge allocation.
constexpr std::size_t kMaxReserve = 1 << 20;

// White space of the C locale.
inline bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The result is a view into `text`, also when it is empty; OpenElement relies on this to work out
// where the word ends in the tag.
std::string_view FirstWord(std::string_view text) {
    std::size_t b = 0;
    while (b < text.size() && IsSpace(static_cast<unsigned char>(text[b])))
        ++b;
    std::size_t e = b;
    while (e < text.size() && !IsSpace(static_cast<unsigned char>(text[e])))
        ++e;
    return text.substr(b, e - b);
}

std::string_view SkipBlanks(std::string_view text) {
    std::size_t b = 0;
    while (b < text.size() && IsSpace(static_cast<unsigned char>(text[b])))
        ++b;
    return text.substr(b);
}

// from_chars takes neither leading blanks nor a "+", so both are removed first. Characters after
// the number are ignored: "12 px" gives 12. No digits or a number too large for T give false and
// the value 0.
template <class T> bool ParseInteger(std::string_view text, T& value) {
    value = 0;
    text = SkipBlanks(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc()) {
        value = 0;
        return false;
    }
    return true;
}

// Same rules as ParseInteger, and the decimal sign is a point in every locale: " +1.5e3" gives
// 1500.
template <class T> bool ParseFloating(std::string_view text, T& value) {
    value = 0;
    text = SkipBlanks(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc()) {
        value = 0;
        return false;
    }
    return true;
}

// The declaration names UTF-8 as the document's encoding; every other name reads as ISO-8859-1, the
// encoding of the documents this program writes.
bool DeclaresUtf8(std::string_view declaration) {
    const std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return false;
    // 8 is the length of "encoding". Blanks around "=" and either kind of quote are accepted, but
    // the closing quote must be the same as the opening one.
    std::string_view rest = SkipBlanks(declaration.substr(at + 8));
    if (rest.empty() || rest[0] != '=') return false;
    rest = SkipBlanks(rest.substr(1));
    if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return false;
    const std::size_t close = rest.find(rest[0], 1);
    if (close == std::string_view::npos) return false;
    std::string name(rest.substr(1, close - 1));
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "UTF-8" || name == "UTF8";
}

} // namespace

// "&amp;" must come last: done first, it would turn "&amp;lt;" into "&lt;" and the next step into
// "<". Numeric references are not touched here; AppendXmlDecoded handles those.
void XmlUnescape(std::string& text) {
    ReplaceAll(text, "&lt;", "<");
    ReplaceAll(text, "&gt;", ">");
    ReplaceAll(text, "&apos;", "'");
    ReplaceAll(text, "&quot;", "\"");
    ReplaceAll(text, "&amp;", "&");
}

// Decodes in a single pass and never looks at its own output again, so "&amp;lt;" gives "&lt;".
// `s` must be the whole value, since a reference cut in two by separate calls would not be
// recognised.
void AppendXmlDecoded(std::string& out, std::string_view s, bool utf8) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t run = pos;
        while (run < s.size() && s[run] != '&' && static_cast<unsigned char>(s[run]) < 0x80)
            ++run;
        out.append(s.data() + pos, run - pos);
        pos = run;
        if (pos == s.size()) break;
        if (s[pos] != '&') {
            const std::size_t start = pos;
            // Stays true when the document is not UTF-8, so that each byte from 0x80 up is
            // converted on its own. In a UTF-8 document NextCodePoint moves `pos` and decides, and
            // a character it accepts is copied with its bytes unchanged.
            bool loneByte = true;
            if (utf8)
                NextCodePoint(s, pos, loneByte);
            else
                ++pos;
            if (loneByte)
                AppendUtf8FromLatin1(out, s.substr(start, 1));
            else
                out.append(s.data() + start, pos - start);
            continue;
        }
        const std::string_view rest = s.substr(pos + 1);
        struct Entity {
            std::string_view name;
            char c;
        };
        static constexpr Entity kEntities[] = {
            {"lt;", '<'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}, {"amp;", '&'}};
        // The names include the semicolon, so "&lt" without one is not taken for a reference. The
        // step is one for "&" plus the name: 4 bytes for "&lt;".
        bool done = false;
        for (const Entity& e : kEntities) {
            if (rest.substr(0, e.name.size()) == e.name) {
                out.push_back(e.c);
                pos += 1 + e.name.size();
                done = true;
                break;
            }
        }
        if (!done && !rest.empty() && rest[0] == '#') {
            // `after` counts from the start of `rest` and begins behind the "#"; the "&" before
            // `rest` is the extra 1 added to `pos` below.
            std::size_t after = 1;
            std::uint32_t cp;
            if (ParseCharReference(rest, after, cp)) {
                // Code points of this range stand for single raw bytes; subtracting the base gives
                // the byte back, which goes out without conversion.
                if (IsXmlByteEscape(cp))
                    out.push_back(static_cast<char>(cp - kXmlByteEscapeBase));
                else
                    AppendReferencedText(out, cp);
                pos += 1 + after;
                done = true;
            }
        }
        // An "&" that starts no known reference is kept as it is, and the text after it is copied
        // by the next rounds: "a&b" stays "a&b".
        if (!done) {
            out.push_back('&');
            ++pos;
        }
    }
}

// Keeps a pointer to the stream, which must outlive the reader. Reading goes through the stream
// buffer directly, so end and failure do not reach the stream's state by themselves and are set by
// hand throughout.
XmlReader::XmlReader(std::istream& is) : is_(&is) {
    if (!is_->rdbuf()) {
        is_->setstate(std::ios::badbit);
        return;
    }
    ReadByteOrderMark();
    // Only a declaration at the very first character is recognised.
    if (Peek() != '<') return;
    // Fetched only now, because ReadByteOrderMark may have put a decoding stream in the place of
    // the given one.
    std::streambuf* buf = is_->rdbuf();
    buf->sbumpc();
    if (Peek() == '?') {
        for (int c = buf->sbumpc(); c != std::char_traits<char>::eof(); c = buf->sbumpc()) {
            tag_.push_back(static_cast<char>(c));
            if (c == '>') {
                // Only adds to what the byte-order mark decided. The declaration stays in `tag_`
                // until ReadTag clears it.
                utf8_ = utf8_ || DeclaresUtf8(tag_);
                return;
            }
        }
        is_->setstate(std::ios::eofbit);
        return;
    }
    // The "<" was taken only to see the character after it and must go back, since ReadTag expects
    // it. If the buffer cannot step back, the stream counts as failed.
    if (std::char_traits<char>::eq_int_type(buf->sungetc(), std::char_traits<char>::eof()))
        is_->setstate(std::ios::badbit);
}

XmlReader::~XmlReader() = default;

// A text editor may save a document with a byte-order mark. UTF-8's is passed over, and the document is
// UTF-8 then, whatever its declaration says; a document in UTF-16 or UTF-32 is read through a decoder into
// UTF-8 with its line ends, as a stored file's are, turned into LF.
void XmlReader::ReadByteOrderMark() {
    std::streambuf* buf = is_->rdbuf();
    // Takes the next byte when it is the expected one.
    const auto take = [&](int expected) {
        // Peek leaves the byte in place, so a mismatch loses nothing and another value can be
        // tried.
        if (Peek() != expected) return false;
        buf->sbumpc();
        return true;
    };
    TextEncoding encoding;
    if (take(0xEF)) {
        utf8_ = take(0xBB) && take(0xBF);
        return;
    } else if (take(0xFF)) {
        // FF FE begins the marks of both little-endian encodings; two zero bytes after it decide
        // for UTF-32.
        if (!take(0xFE)) return;
        // A document in UTF-16 starts with "<" or a blank, never with a character whose low byte is 0.
        encoding = take(0) && take(0) ? TextEncoding::utf32le : TextEncoding::utf16le;
    } else if (take(0xFE)) {
        if (!take(0xFF)) return;
        encoding = TextEncoding::utf16be;
    } else if (take(0)) {
        if (!take(0) || !take(0xFE) || !take(0xFF)) return;
        encoding = TextEncoding::utf32be;
    } else {
        return;
    }
    // The bytes pass from the original buffer through the decoder and then the line-end filter
    // into the new stream. Each stage holds a pointer to the one before, so all three must live as
    // long as `is_` points to the last.
    decoded_ = std::make_unique<OutsideTextInBuf>(buf, encoding);
    lineEnds_ = std::make_unique<TextModeInBuf>(decoded_.get());
    decodedStream_ = std::make_unique<std::istream>(lineEnds_.get());
    is_ = decodedStream_.get();
    utf8_ = true;
}

// Looks at the next byte without taking it. Bytes come as 0 to 255, so 0xFF is not mistaken for
// the end. Reaching the end sets eofbit, after which every call returns the end at once.
int XmlReader::Peek() {
    if (!is_->good()) return std::char_traits<char>::eof();
    const int c = is_->rdbuf()->sgetc();
    if (c == std::char_traits<char>::eof()) is_->setstate(std::ios::eofbit);
    return c;
}

void XmlReader::SkipWhitespace() {
    if (!ok_ || is_->fail()) return;
    for (int c = Peek(); c != std::char_traits<char>::eof() && IsSpace(c); c = Peek())
        is_->rdbuf()->sbumpc();
}

// Skips white space first, so asking already consumes blanks before a tag.
bool XmlReader::AtTag() {
    if (!is_->good()) return false;
    SkipWhitespace();
    return Peek() == '<';
}

// Leaves the tag's content, without "<" and ">", in `tag_` and marks it pending. OpenElement,
// NextChild and CloseElement all work on that one string.
void XmlReader::ReadTag() {
    if (is_->fail()) return;
    if (!AtTag()) {
        Error("Error attempting to open node.");
        return;
    }
    std::streambuf* buf = is_->rdbuf();
    buf->sbumpc();
    tag_.clear();
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // Input that ends inside a tag still leaves the part read as pending; eofbit keeps
            // later calls from reading on.
            is_->setstate(std::ios::eofbit);
            break;
        }
        if (c == '>') break;
        tag_.push_back(static_cast<char>(c));
    }
    tagPending_ = true;
}

// Stops in front of the next "<" or at the end of the input. SkipWhitespace does nothing after an
// error; the inner loop then drops the blanks as well.
void XmlReader::SkipText() {
    std::streambuf* buf = is_->rdbuf();
    while (is_->good()) {
        SkipWhitespace();
        int c = Peek();
        if (c == '<' || c == std::char_traits<char>::eof()) return;
        // Characters are dropped as they come; nothing of the skipped text is kept.
        for (; c != '<' && c != std::char_traits<char>::eof(); c = Peek())
            buf->sbumpc();
    }
}

// Adds exactly one entry to `path_` on every way out, also on failure, so that the caller can pair
// each call with a CloseElement.
bool XmlReader::OpenElement(std::string_view expected) {
    if (!ok_ || is_->fail()) {
        path_.emplace_back(kPlaceholder);
        return false;
    }
    // A tag that NextChild or PendTag left pending is used instead of reading another one.
    if (!tagPending_) ReadTag();
    tagPending_ = false;
    if (!ok_) {
        path_.emplace_back(kPlaceholder);
        return false;
    }
    std::string_view word = FirstWord(tag_);
    std::string name;
    attributesReadable_ = false;
    attributes_.clear();
    // `<a/>` without a blank makes the word "a/". `word` is a view into `tag_`, so the name must
    // be copied before `tag_` is overwritten. A "/" in `tag_` with readable attributes is the mark
    // by which ReadText and CloseElement know a self-closed element.
    if (!word.empty() && word.back() == '/') {
        name.assign(word.substr(0, word.size() - 1));
        tag_ = "/";
        attributesReadable_ = true;
    } else {
        name.assign(word);
        const std::size_t wordEnd = static_cast<std::size_t>(word.data() - tag_.data()) + word.size();
        const std::string_view rest = std::string_view(tag_).substr(wordEnd);
        // False for `<a>`, where nothing follows the name, and true for `<a x="1">`.
        attributesReadable_ = !SkipBlanks(rest).empty();
        const bool selfClosing = !rest.empty() && rest.back() == '/';
        // `rest` points into `tag_`, so the attributes must be parsed before `tag_` is set below.
        ParseAttributes(rest);
        MergeRepeatedAttributes();
        tag_ = selfClosing ? "/" : "";
    }
    path_.push_back(name);
    // The name found is already on the path, so the message shows it as the place of the error.
    if (name != expected) {
        std::string m = "Node \"";
        m += expected;
        m += "\" expected, while \"";
        m += name;
        m += "\" was found.";
        Error(m);
        return false;
    }
    return true;
}

// Expects name="value" pairs with "=" directly before the double quote, and stops at the first one
// that differs. Pairs read before it stay in the list.
void XmlReader::ParseAttributes(std::string_view rest) {
    std::size_t pos = 0;
    for (;;) {
        while (pos < rest.size() && IsSpace(static_cast<unsigned char>(rest[pos])))
            ++pos;
        if (pos >= rest.size() || rest[pos] == '/') return;
        const std::size_t eq = rest.find('=', pos);
        const std::string_view name = rest.substr(pos, eq == std::string_view::npos ? eq : eq - pos);
        const auto notWellFormed = [&] {
            std::string m = "Attribute \"";
            m += name;
            m += "\" not well formed.";
            Error(m);
        };
        if (eq == std::string_view::npos || eq + 1 >= rest.size() || rest[eq + 1] != '"') {
            notWellFormed();
            return;
        }
        // Searching from behind the opening quote lets a value hold blanks, "=" and "/". For `
        // x="5"` eq is 2 and close is 5, so the value starts at 4 with length 1. Decoding after
        // the cut keeps "&quot;" from ending the value.
        const std::size_t close = rest.find('"', eq + 2);
        if (close == std::string_view::npos) {
            notWellFormed();
            return;
        }
        std::string value;
        AppendXmlDecoded(value, rest.substr(eq + 2, close - eq - 2), utf8_);
        attributes_.emplace_back(std::string(name), std::move(value));
        pos = close + 1;
    }
}

// A name given twice keeps its first place and its last value. Comparing each attribute with all before it
// would take minutes on a tag of a hundred thousand attributes, so a long list is sorted instead.
void XmlReader::MergeRepeatedAttributes() {
    const std::size_t n = attributes_.size();
    if (n < 2) return;
    // Closes the gaps in place and keeps the order. An entry is not moved onto itself, which could
    // empty its strings.
    const auto drop = [this](auto dropped) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < attributes_.size(); ++i)
            if (!dropped(i)) {
                if (kept != i) attributes_[kept] = std::move(attributes_[i]);
                ++kept;
            }
        attributes_.resize(kept);
    };
    // 32 is the number of bits in the mask, where bit i marks attribute i as dropped; at most 496
    // comparisons are made.
    if (n <= 32) {
        std::uint32_t dropped = 0;
        // For x=1, y=2, x=3 the third finds the first: x takes the value 3, bit 2 is set, and x=3,
        // y=2 remain.
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (!(dropped >> j & 1) && attributes_[j].first == attributes_[i].first) {
                    attributes_[j].second = std::move(attributes_[i].second);
                    dropped |= std::uint32_t{1} << i;
                    break;
                }
        if (dropped) drop([dropped](std::size_t i) { return (dropped >> i & 1) != 0; });
        return;
    }
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    // Sorts indexes, so the attributes keep their places. Stability matters: among equal names the
    // first index stays the first in the document and the last index holds the last value.
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return attributes_[a].first < attributes_[b].first;
    });
    std::vector<bool> dropped(n, false);
    bool any = false;
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i + 1;
        while (end < n && attributes_[order[end]].first == attributes_[order[i]].first)
            ++end;
        if (end - i > 1) {
            attributes_[order[i]].second = std::move(attributes_[order[end - 1]].second);
            for (std::size_t k = i + 1; k < end; ++k)
                dropped[order[k]] = true;
            any = true;
        }
        i = end;
    }
    if (any) drop([&dropped](std::size_t i) { return static_cast<bool>(dropped[i]); });
}

// Ends the innermost element and skips whatever of its content was not read. A child announced by
// NextChild must be opened or skipped before, otherwise its pending start tag is compared with the
// end expected here.
bool XmlReader::CloseElement() {
    if (is_->fail() || path_.empty()) return false;
    SkipWhitespace();
    if (attributesReadable_ && ok_ && !tag_.empty() && tag_[0] == '/') {
        // A self-closing element ends here; there is no end tag to compare.
        path_.pop_back();
        attributesReadable_ = false;
        tagPending_ = false;
        tag_.clear();
        return true;
    }
    // A pending tag is the end tag NextChild ran into. Otherwise the search leaves the end tag in
    // `tag_`.
    if (!tagPending_) SkipToEndOfElement();
    if (!ok_) {
        path_.pop_back();
        return false;
    }
    tagPending_ = false;
    // The end tag's "/" goes, so that NextChild in the parent sees a closed sibling, not the parent's end.
    if (!tag_.empty() && tag_[0] == '/') tag_.erase(0, 1);
    // Compared before the path entry goes, since the error message needs it both for the name and
    // for the place.
    const bool match = tag_ == path_.back();
    if (!match) {
        std::string m = "End of node \"";
        m += path_.back();
        m += "\" expected.";
        Error(m);
    }
    path_.pop_back();
    return match;
}

// `depth` counts the nested elements open at the moment. In `<b><c/></b></a>`, read inside a, b
// raises it to 1, c leaves it, the end of b returns it to 0, and the end of a is then found at 0.
void XmlReader::SkipToEndOfElement() {
    int depth = 0;
    const std::string& innermost = path_.back();
    // An element under the placeholder was not opened, so one tag is read first. If that is an end
    // tag, it is the one wanted, and -1 keeps the loop from running; a start tag is passed over
    // and the loop looks for its end.
    if (innermost == kPlaceholder) {
        SkipText();
        tagPending_ = false;
        ReadTag();
        if (tagPending_ && IsEndTag()) depth = -1;
    }
    while (is_->good() && depth >= 0) {
        SkipText();
        // Cleared before each ReadTag, so that a failed read shows as no pending tag and ends the
        // loop.
        tagPending_ = false;
        ReadTag();
        if (!tagPending_) break;
        if (IsEndTag()) {
            // Only the end tag at the element's own depth ends it: a child of the same name nested inside
            // (a query within a query) closes only itself.
            if (depth == 0) break;
            --depth;
        } else if (tag_.empty() || tag_.back() != '/') {
            ++depth;
        }
    }
    tagPending_ = false;
}

// A missing attribute is an error that stops further reading, so an optional one is to be tested
// with HasAttribute first. `value` changes only when the attribute is found.
void XmlReader::ReadAttribute(std::string_view name, std::string& value) {
    if (!ok_ || is_->fail()) return;
    if (!attributesReadable_) Error("Attributes are within a node.");
    auto it =
        std::find_if(attributes_.begin(), attributes_.end(), [&](const auto& a) { return a.first == name; });
    if (it == attributes_.end()) {
        std::string m = "Attribute \"";
        m += name;
        m += "\" not found.";
        Error(m);
        return;
    }
    value = it->second;
}

bool XmlReader::HasAttribute(std::string_view name) const {
    if (!attributesReadable_) return false;
    return std::any_of(attributes_.begin(), attributes_.end(),
                       [&](const auto& a) { return a.first == name; });
}

// The result refers to the reader's own `tag_` or `raw_` and is overwritten by later reading, so
// it must be copied to be kept. Attributes have to be read before the text, as they are not
// readable afterwards.
const std::string& XmlReader::ReadText(std::size_t sizeHint) {
    if (!ok_ || is_->fail()) {
        tag_.clear();
        return tag_;
    }
    // A self-closed element has no text; reading on would swallow what follows it.
    if (attributesReadable_ && tag_ == "/") {
        // `raw_` is returned empty here so that `tag_` keeps the "/" CloseElement needs.
        raw_.clear();
        return raw_;
    }
    // `tag_` is about to hold text, which may begin with "/"; with this flag off CloseElement does
    // not take that for a self-closed element.
    attributesReadable_ = false;
    std::streambuf* buf = is_->rdbuf();
    const int first = Peek();
    // One line break right after the start tag is not part of the text, and CR LF counts as one:
    // "\n\nabc" gives "\nabc".
    if (first == '\n') {
        buf->sbumpc();
    } else if (first == '\r') {
        buf->sbumpc();
        if (Peek() == '\n') buf->sbumpc();
    }
    raw_.clear();
    raw_.reserve(std::min(sizeHint, kMaxReserve));
    // The raw text is gathered up to the "<", which stays unread, and decoded as a whole so that
    // no reference or multi-byte character is split.
    for (int c = Peek(); c != '<' && c != std::char_traits<char>::eof(); c = Peek()) {
        raw_.push_back(static_cast<char>(c));
        buf->sbumpc();
    }
    tag_.clear();
    AppendXmlDecoded(tag_, raw_, utf8_);
    return tag_;
}

bool XmlReader::NextChild() {
    // The parent's end tag is already read, so repeated calls give false without reading past it.
    if (IsEndTag()) return false;
    ReadTag();
    return ok_ && tagPending_ && !IsEndTag();
}

// A view into `tag_`, valid until the next tag is read or opened; `<b/>` gives "b".
std::string_view XmlReader::PendingName() const {
    if (!tagPending_ || IsEndTag()) return {};
    std::string_view w = FirstWord(tag_);
    if (!w.empty() && w.back() == '/') w.remove_suffix(1);
    return w;
}

void XmlReader::SkipElement() {
    // Copied, because opening the element overwrites the `tag_` that PendingName's view points
    // into.
    const std::string name(PendingName());
    XmlReadNode skipped(*this, name);
}

bool XmlReader::IsOpen(std::string_view name) const {
    return std::find(path_.begin(), path_.end(), name) != path_.end();
}

// Makes `tag`, given without "<" and ">", the next one OpenElement takes, as if just read. An
// empty one leaves nothing pending, and the next tag comes from the input.
void XmlReader::PendTag(std::string_view tag) {
    tag_.assign(tag);
    tagPending_ = !tag_.empty();
    attributesReadable_ = false;
}

// Drops the innermost path entry without reading or comparing an end tag.
void XmlReader::LeaveElement() {
    if (!path_.empty()) path_.pop_back();
    attributesReadable_ = false;
}

// After this, opening elements and reading attributes or text fail without touching the input
// until Recover is called. Messages add up in `error_`.
void XmlReader::Error(std::string_view message) {
    ok_ = false;
    error_ += "Error : ";
    error_ += message;
    error_ += "\n occured at:";
    // The path is told from the inside out: for root, a, b it reads "b -> a -> root."
    for (std::size_t i = path_.size(); i-- > 0;) {
        error_ += path_[i];
        error_ += i > 0 ? " -> " : ".";
    }
    error_ += '\n';
    attributesReadable_ = false;
}

// Moves the errors since the last recovery to `damage_` and lets reading go on. After Recover("A")
// `error_` is "A\n"; if error E follows, Recover("B") strips that beginning and adds "B\n" and E.
// The path and the place in the input stay as they are.
void XmlReader::Recover(std::string_view message) {
    std::string_view why = error_;
    // The last recovery's text is already told.
    if (!recovered_.empty() && why.starts_with(recovered_)) why.remove_prefix(recovered_.size());
    damage_ += message;
    damage_ += '\n';
    // Must come before `error_` is assigned, as `why` is a view into it.
    damage_ += why;
    ok_ = true;
    is_->clear();
    error_.assign(message);
    error_ += '\n';
    recovered_ = error_;
}

// Accepts 0 and 1 only; "2" and "true" give false as the result and as the value.
bool XmlReader::ParseNumber(std::string_view text, bool& value) {
    long v = 0;
    const bool ok = ParseInteger(text, v) && (v == 0 || v == 1);
    value = ok && v == 1;
    return ok;
}
// The range is that of the target type: "3000000000" fails for a 32-bit int and leaves 0, but fits
// a long long.
bool XmlReader::ParseNumber(std::string_view text, int& value) {
    return ParseInteger(text, value);
}
bool XmlReader::ParseNumber(std::string_view text, long& value) {
    return ParseInteger(text, value);
}
bool XmlReader::ParseNumber(std::string_view text, long long& value) {
    return ParseInteger(text, value);
}
// A minus sign is not accepted for unsigned types, so "-1" fails instead of wrapping to a large
// number.
bool XmlReader::ParseNumber(std::string_view text, unsigned& value) {
    return ParseInteger(text, value);
}
bool XmlReader::ParseNumber(std::string_view text, unsigned long& value) {
    return ParseInteger(text, value);
}
bool XmlReader::ParseNumber(std::string_view text, unsigned long long& value) {
    return ParseInteger(text, value);
}
// 1e39 is out of range here and gives false with 0, while the double overload takes it.
bool XmlReader::ParseNumber(std::string_view text, float& value) {
    return ParseFloating(text, value);
}
bool XmlReader::ParseNumber(std::string_view text, double& value) {
    return ParseFloating(text, value);
}
