// Format templates: "^1".."^9" in a template filled from typed arguments into a bounded character buffer.
#pragma once

#include <memory>
#include <vector>

// One argument of a template, which knows its own text.
class TMformat_part {
public:
    virtual ~TMformat_part() = default;
    virtual const char* Text() const = 0;
};

// An integer printed with "%d" when the part is made, cut to 29 characters.
class TMformat_part_int : public TMformat_part {
public:
    explicit TMformat_part_int(int value);
    const char* Text() const override { return text_; }

private:
    char text_[30];
};

// A double printed with "%0.2lf" when the part is made, cut to 29 characters.
class TMformat_part_double : public TMformat_part {
public:
    explicit TMformat_part_double(double value);
    const char* Text() const override { return text_; }

private:
    char text_[30];
};

// Refers to the caller's text, which must outlive the filling.
class TMformat_part_string : public TMformat_part {
public:
    explicit TMformat_part_string(const char* text) : text_(text ? text : "") {}
    const char* Text() const override { return text_; }

private:
    const char* text_;
};

class TMformat {
public:
    TMformat() { parts_.reserve(100); }

    void AddText(const char* text) { parts_.push_back(std::make_unique<TMformat_part_string>(text)); }
    void AddInt(int value) { parts_.push_back(std::make_unique<TMformat_part_int>(value)); }
    void AddDouble(double value) { parts_.push_back(std::make_unique<TMformat_part_double>(value)); }

    // The filled template into `out` (always NUL-terminated when capacity > 0); a piece that does not fit
    // is left out whole. Returns true.
    bool Fill(const char* tmpl, char* out, int capacity) const;

private:
    std::vector<std::unique_ptr<TMformat_part>> parts_;
};

namespace format_template_detail {
inline void Add(TMformat& f, const char* text) {
    f.AddText(text);
}
inline void Add(TMformat& f, int value) {
    f.AddInt(value);
}
inline void Add(TMformat& f, double value) {
    f.AddDouble(value);
}
} // namespace format_template_detail

// Builds the argument list from texts, integers and doubles in order and fills the template.
template <class... Args> bool FormatTemplate(int capacity, char* out, const char* tmpl, const Args&... args) {
    TMformat f;
    (format_template_detail::Add(f, args), ...);
    return f.Fill(tmpl, out, capacity);
}
