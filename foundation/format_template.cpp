// Format templates: "^1".."^9" in a template filled from typed arguments into a bounded character buffer.
#include "foundation/format_template.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/ttoken.h"

TMformat_part_int::TMformat_part_int(int value) {
    std::snprintf(text_, sizeof text_, "%d", value);
}

TMformat_part_double::TMformat_part_double(double value) {
    std::snprintf(text_, sizeof text_, "%0.2lf", value);
}

// Control alternates between literal text and one placeholder character: each pass appends the
// text up to the next caret, then looks at the character after it.
bool TMformat::Fill(const char* tmpl, char* out, int capacity) const {
    if (!out || capacity <= 0) return true;
    out[0] = '\0';
    std::string work = tmpl ? tmpl : "";
    // The tokenizer gets a writable copy, so the caller's template is left untouched.
    Ttoken tokens(work.data(), '^');
    std::size_t used = 0;
    // Five characters of the buffer always stay free.
    auto append = [&](const char* piece) {
        const std::size_t n = std::strlen(piece);
        // The comparison is signed because capacity - 5 may be negative. With capacity 10, at most
        // 4 characters fit in total.
        if (static_cast<long long>(n + used) < static_cast<long long>(capacity) - 5) {
            std::memcpy(out + used, piece, n + 1);
            used += n;
        }
    };
    while (!tokens.AtEnd()) {
        append(tokens.Next());
        const char c = tokens.Current();
        tokens.Skip();
        if (c >= '1') {
            // Placeholders count from one, so '1' picks index 0; a number without an argument adds
            // nothing.
            const std::size_t index = static_cast<std::size_t>(c - '1');
            if (index < parts_.size()) append(parts_[index]->Text());
        }
    }
    return true;
}
