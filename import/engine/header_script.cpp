// Reading a header script's answer: exactly one "#", a whole decimal number before it, tabbed titles after.
#include "import/engine/header_script.h"

#include <cctype>
#include <charconv>

#include "script/core/error.h"

namespace import {

// Turns a header script's answer into a first data line and column titles, and answers a breach of
// the format with a KError whose text names the script and quotes the answer.
std::string HeaderScriptError(const std::string& scriptName, const std::string& answer) {
    return "Error in the string returned by the headerscript " + scriptName +
           "\nReturn value must be of format <first dataline nr>#<col1>~t<col2>~t...~t<coln>\n" +
           "Returned value : " + answer + ".";
}

int ParseHeaderScriptResult(const std::string& scriptName, const std::string& answer,
                            std::vector<std::string>& titles) {
    const std::string error = HeaderScriptError(scriptName, answer);
    const std::size_t hash = answer.find('#');
    if (hash == std::string::npos || answer.find('#', hash + 1) != std::string::npos) throw KError(error);
    std::string_view number(answer.data(), hash);
    while (!number.empty() && std::isspace(static_cast<unsigned char>(number.front())))
        number.remove_prefix(1);
    // std::from_chars takes neither leading white space nor a plus sign, so both are dropped
    // first: " +7#A" gives 7.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    int first = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), first);
    // The number must reach right up to the "#", so "12 #A" and "3.5#A" are refused.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size()) throw KError(error);

    // Cleared only after the checks, so a refused answer leaves the caller's titles alone. "4#"
    // yields one empty title.
    titles.clear();
    std::size_t p = hash + 1;
    for (;;) {
        const std::size_t tab = answer.find('\t', p);
        titles.emplace_back(answer, p, tab == std::string::npos ? std::string::npos : tab - p);
        if (tab == std::string::npos) break;
        p = tab + 1;
    }
    return first;
}

} // namespace import
