// Test helper: a document as a standard XML 1.0 parser (python3's expat) reads it: whether it is
// well-formed, and the attribute values and texts it finds, in document order.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/testing/python_check.h"

namespace testing_support {

inline constexpr const char* kXmlCheckScript = R"(import sys
import xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except ET.ParseError as e:
    print('error ' + str(e))
    sys.exit(0)
def hexed(text):
    return (text or '').encode('utf-8', 'surrogatepass').hex() or '-'
for element in root.iter():
    for name, value in element.attrib.items():
        print('attribute ' + element.tag + '.' + name + ' ' + hexed(value))
    print('text ' + element.tag + ' ' + hexed(element.text))
)";

struct StandardXmlReading {
    // The parser's complaint; empty for a well-formed document.
    std::string error;
    // "Element.attribute" or "Element" (its text) with the value the parser gives, in UTF-8.
    std::vector<std::pair<std::string, std::string>> values;
};

inline StandardXmlReading ReadWithStandardParser(const std::string& document) {
    const std::string out = PythonCheckOutput(kXmlCheckScript, document, "document.xml");
    StandardXmlReading reading;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("error ")) {
            reading.error = line.substr(6);
            continue;
        }
        std::istringstream words(line);
        std::string kind, name, hex;
        words >> kind >> name >> hex;
        std::string value;
        for (std::size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
            value.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        reading.values.emplace_back(name, value);
    }
    if (reading.error.empty() && reading.values.empty()) reading.error = "the parser found nothing";
    return reading;
}

} // namespace testing_support
