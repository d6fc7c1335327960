// The reserved-word test.
#include "script/core/reserved_words.h"

#include "script/core/type_registry.h"

namespace script::parser {

// Compares the whole name with the listed words in turn, ignoring case, until one matches.
bool IsReservedWord(std::string_view name) {
    for (const char* word : ReservedWords)
        if (NoCaseEqual(name, word)) return true;
    return false;
}

} // namespace script::parser
