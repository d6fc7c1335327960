// The names a script text gives variables by: quoted names and bare words, which must be known when the
// text is compiled, and the string literals that calls take first, as the functions that find or make a
// variable by its name take it.
#pragma once

#include <string>
#include <vector>

namespace script {

struct TextNames {
    // Quoted names and bare words, in their order (a bare word may be a function's name too).
    std::vector<std::string> compiled;
    // (function, text) for each call whose first argument is a string literal, the text unescaped.
    std::vector<std::pair<std::string, std::string>> firstStrings;
};

// Literals, quoted names and comments are read as the tokenizer reads them; a text cut short ends the scan.
TextNames NamesInText(const std::string& text);

// A piece of a script text without its delimiters, at [begin, end) of the text: code, a string literal, a
// quoted name, or a comment (after its first "/", up to its newline). A literal or a name left open runs
// to the end of the text, not closed.
struct TextPiece {
    enum Kind { kCode, kLiteral, kName, kComment } kind;
    std::size_t begin, end;
    bool closed;
};

// The pieces of a text in their order, read as the tokenizer reads them; no code piece is empty.
std::vector<TextPiece> TextPieces(const std::string& text);

} // namespace script
