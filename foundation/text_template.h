// Text templates: literal text with bracketed codes for style switches, row and column words and arguments.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace format_stream {

// The arguments a template may insert: how many there are and how to print argument i.
struct ArgumentList {
    std::size_t count = 0;
    std::function<void(std::ostream&, std::size_t)> print;
};

// Raised for bad template text unless the script core installs its own thrower (to raise its KError);
// the message ends with a newline like every script error.
class TemplateError : public std::runtime_error {
public:
    explicit TemplateError(const std::string& text) : std::runtime_error(text + "\n") {}
};
using TemplateErrorThrower = void (*)(const std::string& text);
void SetTemplateErrorThrower(TemplateErrorThrower thrower);

class template_element {
public:
    virtual ~template_element() = default;
    // The code letter; empty for literal text.
    virtual std::string Code() const { return {}; }
    virtual void Write(std::ostream& os, const ArgumentList& args) const = 0;
    // The element as template source, without the brackets.
    virtual void WriteToken(std::ostream& os) const { os << Code(); }
    // The text between the code letter and "]".
    virtual void ParseArgument(std::string_view argument) { (void)argument; }
    virtual void SetValue(int value) { (void)value; }
    virtual int Number() const { return 0; }
    virtual std::string Text() const { return {}; }
    // A new element of the same kind with default settings; none for the abstract kinds.
    virtual std::shared_ptr<template_element> NewInstance() const { return nullptr; }
};

using ElementPtr = std::shared_ptr<template_element>;
using Template = std::vector<ElementPtr>;

class string_element : public template_element {
public:
    explicit string_element(std::string text = {}) : text_(std::move(text)) {}
    void Write(std::ostream& os, const ArgumentList&) const override { os << text_; }
    std::string Text() const override { return text_; }
    ElementPtr NewInstance() const override { return std::make_shared<string_element>(); }

private:
    std::string text_;
};

using StreamSwitch = std::ostream& (*)(std::ostream&);

// The switches without argument.
class manipulator : public template_element {
public:
    manipulator(StreamSwitch sw, char code) : switch_(sw), code_(code) {}
    std::string Code() const override { return std::string(1, code_); }
    void Write(std::ostream& os, const ArgumentList&) const override { switch_(os); }

private:
    StreamSwitch switch_;
    char code_;
};

class BoldManip : public manipulator {
public:
    BoldManip();
    ElementPtr NewInstance() const override { return std::make_shared<BoldManip>(); }
};
class ItalicManip : public manipulator {
public:
    ItalicManip();
    ElementPtr NewInstance() const override { return std::make_shared<ItalicManip>(); }
};
class NewLineManip : public manipulator {
public:
    NewLineManip();
    ElementPtr NewInstance() const override { return std::make_shared<NewLineManip>(); }
};

// The switches with one number.
class manipulator_1 : public template_element {
public:
    explicit manipulator_1(char code) : code_(code) {}
    std::string Code() const override { return std::string(1, code_); }
    void WriteToken(std::ostream& os) const override;
    void ParseArgument(std::string_view argument) override;
    int Number() const override { return static_cast<int>(number_); }

protected:
    unsigned number_ = 0;

private:
    char code_;
};

class FontManip : public manipulator_1 {
public:
    FontManip() : manipulator_1('f') {}
    void Write(std::ostream& os, const ArgumentList&) const override;
    ElementPtr NewInstance() const override { return std::make_shared<FontManip>(); }
};
class SizeManip : public manipulator_1 {
public:
    SizeManip() : manipulator_1('s') {}
    void Write(std::ostream& os, const ArgumentList&) const override;
    ElementPtr NewInstance() const override { return std::make_shared<SizeManip>(); }
};
// Colour numbers: 0 default, 1 red, 2 green, 3 blue.
class ColourManip : public manipulator_1 {
public:
    ColourManip() : manipulator_1('c') {}
    void Write(std::ostream& os, const ArgumentList&) const override;
    void WriteToken(std::ostream& os) const override;
    void ParseArgument(std::string_view argument) override;
    ElementPtr NewInstance() const override { return std::make_shared<ColourManip>(); }
};

class argument_element : public template_element {
public:
    std::string Code() const override { return "a"; }
    void Write(std::ostream& os, const ArgumentList& args) const override;
    void WriteToken(std::ostream& os) const override { os << 'a' << index_; }
    void ParseArgument(std::string_view argument) override;
    int Number() const override { return static_cast<int>(index_); }
    ElementPtr NewInstance() const override { return std::make_shared<argument_element>(); }

private:
    unsigned index_ = 0;
};

class repeated_argument_element : public template_element {
public:
    // Arguments beyond this index are not written.
    static constexpr std::size_t kMaxWritten = 100;
    std::string Code() const override { return "p"; }
    void Write(std::ostream& os, const ArgumentList& args) const override;
    void WriteToken(std::ostream& os) const override { os << 'p' << start_ << ';' << separator_; }
    void ParseArgument(std::string_view argument) override;
    int Number() const override { return static_cast<int>(start_); }
    std::string Text() const override { return separator_; }
    ElementPtr NewInstance() const override { return std::make_shared<repeated_argument_element>(); }

private:
    unsigned start_ = 0;
    std::string separator_;
};

// The row and column words, singular or plural.
class rc_element : public template_element {
public:
    explicit rc_element(char code) : code_(code) {}
    std::string Code() const override { return std::string(1, code_); }
    void WriteToken(std::ostream& os) const override { os << code_ << (plural_ ? '+' : '-'); }
    void ParseArgument(std::string_view argument) override {
        plural_ = !argument.empty() && argument[0] == '+';
    }

protected:
    bool plural_ = false;

private:
    char code_;
};

class row_element : public rc_element {
public:
    row_element() : rc_element('h') {}
    void Write(std::ostream& os, const ArgumentList&) const override;
    ElementPtr NewInstance() const override { return std::make_shared<row_element>(); }
};
class col_element : public rc_element {
public:
    col_element() : rc_element('v') {}
    void Write(std::ostream& os, const ArgumentList&) const override;
    ElementPtr NewInstance() const override { return std::make_shared<col_element>(); }
};

// Parses the text into the template, replacing its elements only when all of it parsed.
bool Parse(Template& tmpl, std::string_view text);
void PrintSource(const Template& tmpl, std::ostream& os);
std::ostream& WritePart(std::ostream& os, const Template& tmpl);
void WriteWithArguments(const Template& tmpl, std::ostream& os, const ArgumentList& args);
void WriteElement(std::ostream& os, const template_element& element);
// The ten code prototypes ("b", "n", "i", "f", "s", "c", "a", "p", "h", "v"); a second call changes nothing.
void RegisterPrototypes();

} // namespace format_stream

// The report template of a function: parts of template text between argument placeholders. An entry n >= 0
// stands for argument n; an entry below 0 for the arguments from -n - 1 on, the part after it being their
// separator, and it takes up the following entry as well.
class KReportable {
public:
    // Parses into part 0; on an error part 0 and the has-template flag stay as they were.
    bool SetTemplate(std::string_view text);
    bool HasTemplate() const { return hasTemplate_; }
    std::size_t PlaceholderCount() const { return placeholders_.size(); }
    const format_stream::Template& Part(std::size_t i) const { return parts_.at(i); }
    int PlaceholderArgument(std::size_t i) const { return placeholders_.at(i); }
    void AddPlaceholder(int n);
    void SetPlaceholderCount(std::size_t n);
    void AppendElement(format_stream::ElementPtr element) { parts_.back().push_back(std::move(element)); }
    void SetPart(std::size_t i, format_stream::Template part) { parts_.at(i) = std::move(part); }
    void PrintSource(std::ostream& os) const;

private:
    bool hasTemplate_ = false;
    std::vector<format_stream::Template> parts_{1};
    std::vector<int> placeholders_;
};
