// String streams: an output stream that appends to a string, and the significant-digits manipulator.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

// Appends every character written through it to a target string; flushing empties the target.
class KStringStreamBuf : public std::streambuf {
public:
    explicit KStringStreamBuf(std::string& target);
    ~KStringStreamBuf() override = default;

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::string* target_;
};

// The output stream over a KStringStreamBuf: owns a fresh string, or appends to a caller's string.
class stringstr : public std::ostream {
public:
    stringstr();
    explicit stringstr(std::string& target);
    ~stringstr() override;
    stringstr(const stringstr&) = delete;
    stringstr& operator=(const stringstr&) = delete;

    const std::string& Text() const { return *target_; }
    std::string& Text() { return *target_; }
    const char* CStr() const { return target_->c_str(); }

private:
    std::unique_ptr<std::string> owned_;
    std::string* target_;
    KStringStreamBuf buf_;
};

// Writes `value` with `digits` significant digits, switching to mantissa "e" exponent for large and small values.
struct SignificantDigits {
    float value;
    int digits;
    SignificantDigits(float v, int d) : value(v), digits(d) {}
};

std::ostream& operator<<(std::ostream& os, const SignificantDigits& sd);
