// Element-tree XML: a document held as a tree of blocks, turned into one string of XML or built from one.
#include "foundation/xml_block.h"

#include <algorithm>
#include <charconv>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace {

// Deeper documents are refused rather than risking the stack.
constexpr int kMaxDepth = 512;

// Only the ASCII letters A to Z are folded, whatever the locale, so bytes of other characters must
// match exactly.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True for the empty string as well.
bool AllWhitespace(const std::string& s) {
    return std::all_of(s.begin(), s.end(), IsBlank);
}

std::string Escaped(std::string s) {
    XmlEscape(s);
    return s;
}

std::string Unescaped(std::string s) {
    XmlUnescape(s);
    return s;
}

// Name up to the first blank, "/" or ">"; then attributes name="value", the value running to its
// closing quote so that it may hold blanks.
TXMLunit ParseTag(const std::string& tag) {
    // `tag` is what stood between "<" and ">", without these two. `a x="1 2"/` gives the name a,
    // both flags set and one attribute x with the value `1 2`.
    TXMLunit u;
    if (!tag.empty() && tag[0] == '/') {
        u.isEnd = true;
        u.text = tag.substr(1);
        return u;
    }
    u.isStart = true;
    // A self-closing tag carries both flags, and Build then returns without looking for an end
    // tag.
    u.isEnd = !tag.empty() && tag.back() == '/';
    std::size_t pos = 0;
    while (pos < tag.size() && !IsBlank(tag[pos]) && tag[pos] != '/' && tag[pos] != '>')
        ++pos;
    u.text = tag.substr(0, pos);
    while (pos < tag.size()) {
        while (pos < tag.size() && (IsBlank(tag[pos]) || tag[pos] == '/'))
            ++pos;
        const std::size_t nameStart = pos;
        while (pos < tag.size() && tag[pos] != '=' && !IsBlank(tag[pos]) && tag[pos] != '/')
            ++pos;
        std::string name = tag.substr(nameStart, pos - nameStart);
        // A word without "=" is dropped. `pos` now stands on a blank, a "/" or the end, so the
        // next round moves on from there.
        if (pos >= tag.size() || tag[pos] != '=') {
            continue;
        }
        ++pos;
        // A value without an opening double quote is passed over up to the next blank: of `x=5
        // y="2"` only y is kept.
        if (pos >= tag.size() || tag[pos] != '"') {
            while (pos < tag.size() && !IsBlank(tag[pos]))
                ++pos;
            continue;
        }
        const std::size_t close = tag.find('"', pos + 1);
        // Without a closing quote the rest of the tag cannot be split; the pairs found before it
        // stay.
        if (close == std::string::npos) break;
        // A pair is kept only with a name and a value.
        std::string value = tag.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        // Because of this test x="" leaves no trace, and GetAttribute later reports x as missing.
        // Unescaping comes after the value is cut out, so an escaped quote inside cannot end it
        // early.
        if (!name.empty() && !value.empty()) {
            u.attributeNames.push_back(std::move(name));
            u.attributeValues.push_back(Unescaped(std::move(value)));
        }
    }
    return u;
}

// Cuts the text at "<" and ">" into units in document order: `<a>hi</a>` gives the start tag a,
// the text hi and the end tag a. Text is still escaped here; Build unescapes it.
std::vector<TXMLunit> Units(const std::string& text) {
    std::vector<TXMLunit> units;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lt = text.find('<', pos);
        if (lt != pos) {
            TXMLunit t;
            t.isText = true;
            t.text = text.substr(pos, lt == std::string::npos ? std::string::npos : lt - pos);
            units.push_back(std::move(t));
            if (lt == std::string::npos) break;
        }
        const std::size_t gt = text.find('>', lt);
        // A tag that is never closed by ">" is dropped together with all that follows, so an
        // element still open there ends in Build's error for unbalanced tags.
        if (gt == std::string::npos) break;
        units.push_back(ParseTag(text.substr(lt + 1, gt - lt - 1)));
        pos = gt + 1;
    }
    return units;
}

} // namespace

TXMLblock::TXMLblock(std::string name, std::string text)
    : kind_(kText), name_(std::move(name)), text_(std::move(text)) {}

TXMLblock::TXMLblock(std::string name) : kind_(kContainer), name_(std::move(name)) {}

TXMLblock* TXMLblock::AddChild(std::string name, std::string text) {
    return AddBlock(std::make_unique<TXMLblock>(std::move(name), std::move(text)));
}

// The returned pointer does not own the block. It stays valid while more children are added, since
// the vector moves only the owning pointers, and dangles after Clear or Parse. `kind_` is left
// alone: ToString writes no children of a block whose kind is kText.
TXMLblock* TXMLblock::AddBlock(std::unique_ptr<TXMLblock> block) {
    children_.push_back(std::move(block));
    return children_.back().get();
}

void TXMLblock::AddAttribute(std::string name, std::string text) {
    // Both lists grow together, so the same index in `names_` and `values_` makes one attribute;
    // every change must keep them equally long.
    names_.push_back(std::move(name));
    values_.push_back(std::move(text));
}

void TXMLblock::AddAttribute(std::string name, int value) {
    AddAttribute(std::move(name), std::to_string(value));
}

void TXMLblock::AddAttribute(std::string name, double value, int decimals) {
    // The limit also keeps the result inside the buffer: the largest double has 309 digits before
    // the point, which with sign, point and 20 decimals makes 331 characters.
    decimals = std::clamp(decimals, 0, 20);
    char buf[400];
    // to_chars writes a point whatever the locale is; 3.14159 with 2 decimals becomes 3.14.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    AddAttribute(std::move(name), r.ec == std::errc() ? std::string(buf, r.ptr) : std::string());
}

bool TXMLblock::GetAttribute(const std::string& name, std::string& value) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (EqualNoCase(names_[i], name)) {
            value = values_[i];
            return true;
        }
    }
    // A miss empties `value`, so a default the caller put there is lost.
    value.clear();
    return false;
}

std::string TXMLblock::AttributeName(int i) const {
    // A negative index or one past the end gives an empty string; the sign is tested before the
    // cast would turn it into a huge number.
    return i >= 0 && static_cast<std::size_t>(i) < names_.size() ? names_[static_cast<std::size_t>(i)] : "";
}

std::string TXMLblock::AttributeValue(int i) const {
    return i >= 0 && static_cast<std::size_t>(i) < values_.size() ? values_[static_cast<std::size_t>(i)] : "";
}

// Turns a container into a text block. Its children stay in `children_`, but ToString no longer
// writes them.
void TXMLblock::SetText(std::string text) {
    kind_ = kText;
    text_ = std::move(text);
}

// The result tells the kind, not whether there is text: a text block with empty text gives true.
bool TXMLblock::GetText(std::string& text) const {
    if (kind_ == kContainer) {
        text.clear();
        return false;
    }
    text = text_;
    return true;
}

// Kind, name and text stay; Parse resets the text and kind itself.
void TXMLblock::Clear() {
    children_.clear();
    names_.clear();
    values_.clear();
}

void TXMLblock::ToString(std::string& out) const {
    out += '<';
    out += name_;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        out += ' ';
        out += names_[i];
        out += "=\"";
        out += Escaped(values_[i]);
        out += '"';
    }
    // Which member decides on the short form `<a/>` depends on the kind, since a text block may
    // still hold children and a container's text is not written.
    const bool empty = kind_ == kText ? text_.empty() : children_.empty();
    if (empty) {
        out += "/>";
        return;
    }
    out += '>';
    if (kind_ == kText) {
        out += Escaped(text_);
    } else {
        for (const auto& child : children_)
            child->ToString(out);
    }
    out += "</";
    out += name_;
    out += '>';
}

bool TXMLblock::Parse(const std::string& text, std::string& error) {
    error.clear();
    Clear();
    text_.clear();
    kind_ = kContainer;
    const std::vector<TXMLunit> units = Units(text);
    // The returned position is not used, so units after the root's end are ignored. On an error
    // the part of the tree built so far stays in this block. Text without any start tag sets no
    // error and leaves the name as it was.
    Build(units, 0, error, 0);
    return error.empty();
}

// Reads one element starting at `pos` and returns the position after its end, where the parent
// goes on. Each child is built by a recursive call one level deeper.
std::size_t TXMLblock::Build(const std::vector<TXMLunit>& units, std::size_t pos, std::string& error,
                             int depth) {
    // Matters for the root only, where it passes over anything before the first start tag; a child
    // is called with `pos` already on its start tag.
    while (pos < units.size() && !(units[pos].isStart))
        ++pos;
    if (pos == units.size()) return pos;
    const TXMLunit& start = units[pos++];
    name_ = start.text;
    kind_ = kContainer;
    names_ = start.attributeNames;
    values_ = start.attributeValues;
    if (start.isEnd) return pos;
    while (pos < units.size() && error.empty()) {
        const TXMLunit& u = units[pos];
        // Text before the first child is kept even when blank, because `<a> </a>` has a blank as
        // its text. If a child follows after all, the text is cleared again below.
        if (u.isText) {
            // Blanks between child elements are layout, not text.
            if (children_.empty() || !AllWhitespace(u.text)) SetText(Unescaped(u.text));
            ++pos;
        } else if (u.isStart) {
            // The root has depth 0, so 513 nested levels pass and the next is refused. Returning
            // the end position, with the error set, stops the loops of all outer calls too.
            if (depth >= kMaxDepth) {
                error = "XML: Unbalanced tags for '" + name_ + "'";
                return units.size();
            }
            auto child = std::make_unique<TXMLblock>();
            pos = child->Build(units, pos, error, depth + 1);
            AddBlock(std::move(child));
            kind_ = kContainer;
            text_.clear();
        } else {
            // Names are compared with case here, unlike attribute names in GetAttribute: `<a></A>`
            // is an error.
            if (u.text != name_) error = "XML: Unbalanced tags for '" + name_ + "'";
            return pos + 1;
        }
    }
    // The units ran out before the end tag. An error set by a child is kept, so the message names
    // the innermost element concerned.
    if (error.empty()) error = "XML: Unbalanced tags for '" + name_ + "'";
    return pos;
}
