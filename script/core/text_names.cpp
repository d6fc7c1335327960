// The names a script text gives variables by.
#include "script/core/text_names.h"

#include <cstring>

#include "script/core/basic_types.h"
#include "script/core/tokenizer.h"

namespace script {

TextNames NamesInText(const std::string& text) {
    TextNames names;
    const char* p = text.data();
    const char* const end = p + text.size();
    std::string word; // the last word, while only blanks follow it
    std::string call; // the function whose "(" came last, while only blanks follow it
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            const char* close = parser::FindClosingQuote(p + 1, end);
            if (!close) break;
            if (!call.empty())
                names.firstStrings.emplace_back(call, UnescapeStringConstant(std::string_view(
                                                          p + 1, static_cast<std::size_t>(close - p - 1))));
            p = close + 1;
            word.clear();
            call.clear();
        } else if (c == '\'') {
            const char* close =
                static_cast<const char*>(std::memchr(p + 1, '\'', static_cast<std::size_t>(end - p - 1)));
            if (!close) break;
            names.compiled.emplace_back(p + 1, close);
            p = close + 1;
            word.clear();
            call.clear();
        } else if (c == '/' && p + 1 < end && p[1] == '/') {
            const char* nl =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            p = nl ? nl : end;
        } else if (parser::IsWordChar(c)) {
            const char* q = p;
            while (q < end && parser::IsWordChar(*q))
                ++q;
            word.assign(p, q);
            names.compiled.push_back(word);
            call.clear();
            p = q;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            ++p;
        } else {
            call = c == '(' ? word : std::string();
            word.clear();
            ++p;
        }
    }
    return names;
}

} // namespace script
