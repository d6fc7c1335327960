// The header-script protocol: a script looks at a data file and answers where its data begin and what
// its columns are called, as "<first data line>#<title 1><tab><title 2>...".
#pragma once

#include <string>
#include <vector>

namespace import {

// The text of the error for an answer that does not follow the protocol.
std::string HeaderScriptError(const std::string& scriptName, const std::string& answer);

// The first data line of the answer; the titles are replaced by those it names. KError with the
// protocol's text when the answer does not follow it.
int ParseHeaderScriptResult(const std::string& scriptName, const std::string& answer,
                            std::vector<std::string>& titles);

} // namespace import
