// The names a script text gives variables by.
#include "script/core/text_names.h"

#include <algorithm>

#include "script/core/basic_types.h"
#include "script/core/tokenizer.h"

namespace script {

// One pass over the text, in which "code" marks where the code not yet handed out begins. At a
// delimiter that stretch is added first, then the delimited piece, so the order of the text is
// kept. For a "b" this gives the code [0, 2) and the literal [3, 4).
std::vector<TextPiece> TextPieces(const std::string& text) {
    std::vector<TextPiece> pieces;
    const char* const all = text.data();
    const char* const end = all + text.size();
    const char* p = all;
    const char* code = p;
    const auto add = [&](TextPiece::Kind kind, const char* b, const char* e, bool closed) {
        pieces.push_back(
            {kind, static_cast<std::size_t>(b - all), static_cast<std::size_t>(e - all), closed});
    };
    while (p < end) {
        const char* close = nullptr;
        TextPiece::Kind kind = TextPiece::kCode;
        if (*p == '"') {
            // Gives null for an open literal, while the searches for a name or a comment give the
            // end of the text; the test for closed below accepts both forms.
            close = parser::FindClosingQuote(p + 1, end);
            kind = TextPiece::kLiteral;
        } else if (*p == '\'') {
            close = std::find(p + 1, end, '\'');
            kind = TextPiece::kName;
        } else if (*p == '/' && p + 1 < end && p[1] == '/') {
            close = parser::LineEnd(p, end);
            kind = TextPiece::kComment;
        } else {
            ++p;
            continue;
        }
        if (code < p) add(TextPiece::kCode, code, p, true);
        // The delimiters (and a comment's newline) belong to no piece; an unclosed piece runs to the end.
        const bool closed = close && close < end;
        const char* stop = closed ? close : end;
        // A comment that ends with the text counts as closed, since it needs no newline after it.
        add(kind, p + 1, stop, closed || kind == TextPiece::kComment);
        // Steps over one delimiter character. With "\r\n" the comment ends at "\r", and the "\n"
        // begins the next code piece.
        p = stop < end ? stop + 1 : end;
        code = p;
    }
    if (code < end) add(TextPiece::kCode, code, end, true);
    return pieces;
}

// Walks over the pieces with two memories, the last word and the function just opened. In f("a",
// "b") the literal "a" is recorded for f and clears the memory, so "b" is not recorded.
TextNames NamesInText(const std::string& text) {
    TextNames names;
    std::string word; // the last word, while only blanks follow it
    std::string call; // the function whose "(" came last, while only blanks follow it
    for (const TextPiece& piece : TextPieces(text)) {
        const char* p = text.data() + piece.begin;
        const char* const end = text.data() + piece.end;
        if (!piece.closed) break;
        switch (piece.kind) {
        case TextPiece::kLiteral:
            if (!call.empty())
                names.firstStrings.emplace_back(
                    call, UnescapeStringConstant(std::string_view(p, static_cast<std::size_t>(end - p))));
            word.clear();
            call.clear();
            break;
        case TextPiece::kName:
            names.compiled.emplace_back(p, end);
            word.clear();
            call.clear();
            break;
        // A comment leaves both memories alone, so a literal still counts as the first argument
        // when a comment stands between it and the "(".
        case TextPiece::kComment:
            break;
        case TextPiece::kCode:
            while (p < end) {
                const char c = *p;
                if (parser::IsWordChar(c)) {
                    // Digits are word characters, so a number such as 12 is collected as a word
                    // too.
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
                    // A "(" turns the word before it into the open call, with blanks allowed
                    // between them. Any other character here forgets both, so a literal after an
                    // operator or a comma is not taken as a first argument.
                    call = c == '(' ? word : std::string();
                    word.clear();
                    ++p;
                }
            }
            break;
        }
    }
    return names;
}

} // namespace script
