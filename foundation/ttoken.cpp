// Cuts a caller's character buffer in place into tokens at one separator character.
#include "foundation/ttoken.h"

#include <cstring>

Ttoken::Ttoken(char* text, char separator)
    : text_(text), length_(text ? std::strlen(text) : 0), separator_(separator) {
    static char empty[1] = {'\0'};
    if (!text_) text_ = empty;
}

char* Ttoken::Next() {
    char* start = text_ + pos_;
    if (AtEnd()) return start;
    while (pos_ < length_ && text_[pos_] != separator_)
        ++pos_;
    if (pos_ < length_) {
        text_[pos_] = '\0';
        ++pos_;
    }
    return start;
}

void Ttoken::Skip() {
    if (!AtEnd()) ++pos_;
}
