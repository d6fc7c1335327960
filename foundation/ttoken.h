// Cuts a caller's character buffer in place into tokens at one separator character.
#pragma once

#include <cstddef>

class Ttoken {
public:
    // The text must stay alive and writable while tokens are taken; separators become NULs.
    Ttoken(char* text, char separator);

    // The current token, ended in place at the next separator; at the end an empty token, staying there.
    char* Next();
    // True when the position is at the terminating NUL.
    bool AtEnd() const { return pos_ >= length_; }
    // One character ahead unless at the end.
    void Skip();
    // The character at the current position (NUL at the end).
    char Current() const { return text_[pos_]; }

private:
    char* text_;
    std::size_t length_;
    char separator_;
    std::size_t pos_ = 0;
};
