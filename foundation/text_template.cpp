// Text templates: literal text with bracketed codes for style switches, row and column words and arguments.
#include "foundation/text_template.h"

#include <atomic>
#include <map>

#include "foundation/arg_string.h"
#include "foundation/debug_stream.h"
#include "foundation/format_stream.h"
#include "foundation/row_column_words.h"
#include "resources/string_ids.h"

namespace format_stream {

namespace {

// Turns template text into a list of elements and writes that list out again, either as output or
// as source. Parse cuts the text at bracketed codes, clones the prototype for each code letter and
// lets the clone read its own argument. Writing then passes one ArgumentList to the elements in
// order, and those that need no arguments ignore it. KReportable strings several such lists
// together with argument placeholders between them. Errors leave through Fail, which uses the
// installed thrower if there is one.
std::atomic<TemplateErrorThrower> g_thrower{nullptr};

[[noreturn]] void Fail(const std::string& text) {
    if (TemplateErrorThrower t = g_thrower.load()) t(text);
    // Also reached when an installed thrower returns, so Fail itself never does.
    throw TemplateError(text);
}

// Leading decimal digits; text that does not convert gives 0.
unsigned LeadingNumber(std::string_view s) {
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
}

// Filled once, before any reader can see it; read-only afterwards.
const std::map<char, ElementPtr>& Prototypes() {
    static const std::map<char, ElementPtr> registry = [] {
        std::map<char, ElementPtr> m;
        m.emplace('b', std::make_shared<BoldManip>());
        m.emplace('n', std::make_shared<NewLineManip>());
        m.emplace('i', std::make_shared<ItalicManip>());
        m.emplace('f', std::make_shared<FontManip>());
        m.emplace('s', std::make_shared<SizeManip>());
        m.emplace('c', std::make_shared<ColourManip>());
        m.emplace('a', std::make_shared<argument_element>());
        m.emplace('p', std::make_shared<repeated_argument_element>());
        m.emplace('h', std::make_shared<row_element>());
        m.emplace('v', std::make_shared<col_element>());
        return m;
    }();
    return registry;
}

// The position of the "[" that opens the next code at or after `from`: in a run of "[" the last one.
std::size_t NextOpening(std::string_view text, std::size_t from) {
    std::size_t pos = text.find('[', from);
    // Earlier brackets of a run stay literal: in "x[[b]" the code opens at 2 and the literal
    // before it is "x[".
    while (pos != std::string_view::npos && pos + 1 < text.size() && text[pos + 1] == '[')
        ++pos;
    return pos;
}

void DebugWhere(std::string_view text, std::size_t letter) {
    DebugStream() << text << "  POSITION " << letter << text.substr(std::min(letter, text.size()))
                  << std::endl;
}

} // namespace

void SetTemplateErrorThrower(TemplateErrorThrower thrower) {
    g_thrower.store(thrower);
}

BoldManip::BoldManip() : manipulator(&BoldSwitch, 'b') {}
ItalicManip::ItalicManip() : manipulator(&ItalicSwitch, 'i') {}
NewLineManip::NewLineManip() : manipulator(&NewLineSwitch, 'n') {}

void manipulator_1::WriteToken(std::ostream& os) const {
    os << code_ << number_;
}
void manipulator_1::ParseArgument(std::string_view argument) {
    number_ = LeadingNumber(argument);
}

void FontManip::Write(std::ostream& os, const ArgumentList&) const {
    os << FontSwitch{number_};
}
void SizeManip::Write(std::ostream& os, const ArgumentList&) const {
    os << SizeSwitch{number_};
}
void ColourManip::Write(std::ostream& os, const ArgumentList&) const {
    os << ColourSwitch{number_};
}

void ColourManip::WriteToken(std::ostream& os) const {
    static const char* const names[] = {"", "red", "green", "blue"};
    // ParseArgument looks only at the first letter after the semicolon, so these names read back
    // to the same number, and "c;" reads back as 0.
    os << "c;" << names[number_ < 4 ? number_ : 0];
}

void ColourManip::ParseArgument(std::string_view argument) {
    if (argument.empty() || argument[0] != ';') Fail("Error in, colour");
    const char letter = argument.size() > 1 ? argument[1] : '\0';
    number_ = letter == 'r' ? 1 : letter == 'g' ? 2 : letter == 'b' ? 3 : 0;
}

void argument_element::ParseArgument(std::string_view argument) {
    index_ = LeadingNumber(argument);
}

void argument_element::Write(std::ostream& os, const ArgumentList& args) const {
    if (args.count == 0 || !args.print) return;
    // An index past the end gives the last argument: index 5 of 3 arguments prints argument 2. The
    // check for zero above keeps count - 1 from wrapping.
    args.print(os, std::min<std::size_t>(index_, args.count - 1));
}

void repeated_argument_element::ParseArgument(std::string_view argument) {
    const std::size_t semicolon = argument.find(';');
    if (semicolon == std::string_view::npos) Fail("Error in repeated argument.");
    start_ = LeadingNumber(argument.substr(0, semicolon));
    // Only the first semicolon divides, so the separator may hold more of them: "1;; " starts at
    // argument 1 with the separator "; ".
    separator_.assign(argument.substr(semicolon + 1));
}

void repeated_argument_element::Write(std::ostream& os, const ArgumentList& args) const {
    if (!args.print) return;
    // The limit is on the index, not on how many are written: with 150 arguments and a start of
    // 98, arguments 98 and 99 are written, then the marker.
    const std::size_t end = std::min(args.count, kMaxWritten);
    for (std::size_t i = start_; i < end; ++i) {
        if (i > start_) os << separator_;
        args.print(os, i);
    }
    if (args.count > kMaxWritten) os << separator_ << "...<more>";
}

void row_element::Write(std::ostream& os, const ArgumentList&) const {
    os << RowWord(plural_);
}
void col_element::Write(std::ostream& os, const ArgumentList&) const {
    os << ColumnWord(plural_);
}

void RegisterPrototypes() {
    (void)Prototypes();
}

bool Parse(Template& tmpl, std::string_view text) {
    const auto& prototypes = Prototypes();
    // Elements are gathered here and moved to the caller at the end, so a throw on the way leaves
    // its template as it was.
    Template parsed;
    std::size_t literalStart = 0;
    std::size_t open = NextOpening(text, 0);
    while (open != std::string_view::npos) {
        // A literal goes before each code even when empty, so n codes give 2n + 1 elements with
        // literals at the even positions.
        parsed.push_back(
            std::make_shared<string_element>(std::string(text.substr(literalStart, open - literalStart))));
        const std::size_t letter = open + 1;
        // A bracket that ends the text gives a zero character, which has no prototype and so fails
        // below.
        const char code = letter < text.size() ? text[letter] : '\0';
        const auto proto = prototypes.find(code);
        if (proto == prototypes.end()) {
            DebugWhere(text, letter);
            std::string message = "Unkown identifier in popup-text Code[";
            if (letter < text.size()) message.push_back(code);
            Fail(message);
        }
        // Prototypes are shared by all templates; the argument must go into a fresh instance.
        ElementPtr element = proto->second->NewInstance();
        const std::size_t close = text.find(']', letter + 1);
        if (close == std::string_view::npos) {
            DebugWhere(text, letter);
            Fail(LoadResString(kStrPopupCodeNotClosed));
        }
        element->ParseArgument(text.substr(letter + 1, close - letter - 1));
        parsed.push_back(std::move(element));
        literalStart = close + 1;
        open = NextOpening(text, literalStart);
    }
    parsed.push_back(
        std::make_shared<string_element>(std::string(text.substr(std::min(literalStart, text.size())))));
    tmpl = std::move(parsed);
    return true;
}

void PrintSource(const Template& tmpl, std::ostream& os) {
    static const ArgumentList none;
    for (const ElementPtr& e : tmpl) {
        // Literal text has no code and is written bare; the rest gets its brackets back.
        if (e->Code().empty() && e->NewInstance()) {
            e->Write(os, none);
        } else {
            os << '[';
            e->WriteToken(os);
            os << ']';
        }
    }
}

// Without arguments, the argument elements write nothing; literals, switches and words still
// appear.
std::ostream& WritePart(std::ostream& os, const Template& tmpl) {
    static const ArgumentList none;
    for (const ElementPtr& e : tmpl)
        e->Write(os, none);
    return os;
}

void WriteWithArguments(const Template& tmpl, std::ostream& os, const ArgumentList& args) {
    for (const ElementPtr& e : tmpl)
        e->Write(os, args);
}

void WriteElement(std::ostream& os, const template_element& element) {
    static const ArgumentList none;
    element.Write(os, none);
}

} // namespace format_stream

bool KReportable::SetTemplate(std::string_view text) {
    // Placeholders and later parts are dropped before parsing, so they are gone even if Parse
    // throws.
    placeholders_.clear();
    parts_.resize(1);
    format_stream::Parse(parts_[0], text);
    hasTemplate_ = true;
    return true;
}

void KReportable::AddPlaceholder(int n) {
    placeholders_.push_back(n);
    // There is always one more part than placeholders; the new last part is where AppendElement
    // adds next.
    parts_.emplace_back();
}

void KReportable::SetPlaceholderCount(std::size_t n) {
    placeholders_.resize(n, 0);
    parts_.resize(n + 1);
}

void KReportable::PrintSource(std::ostream& os) const {
    const std::size_t entries = placeholders_.size();
    std::size_t i = 0;
    while (i < entries) {
        format_stream::PrintSource(parts_[i], os);
        const int n = placeholders_[i];
        if (n >= 0) {
            os << "[a" << n << ']';
            ++i;
        } else {
            // The entry -3 stands for the arguments from 2 on and prints as "[p2;", then the next
            // part as separator.
            os << "[p" << (-static_cast<long>(n) - 1) << ';';
            if (i + 1 < parts_.size()) format_stream::PrintSource(parts_[i + 1], os);
            os << ']';
            i += 2;
        }
    }
    // When a repeated entry is the last one, i has passed entries and the final part was already
    // written as its separator.
    if (i == entries) format_stream::PrintSource(parts_[entries], os);
}
