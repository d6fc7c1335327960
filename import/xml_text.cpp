// XML helpers of the import definitions: whole documents held as program text.
#include "import/xml_text.h"

#include <charconv>
#include <sstream>

#include "foundation/latin1_text.h"

namespace import {

std::string WriteXmlText(const XmlStreamable& object) {
    std::ostringstream os;
    {
        XmlWriter writer(os);
        object.WriteXml(writer);
    }
    std::string text;
    AppendUtf8FromLatin1(text, os.str());
    return text;
}

std::string StoredXmlForm(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++pos;
            continue;
        }
        const std::uint32_t cp = NextCodePoint(text, pos);
        if (cp <= 0xFF) {
            out.push_back(static_cast<char>(cp));
        } else {
            char digits[16];
            const auto r = std::to_chars(digits, digits + sizeof digits, cp);
            out += "&#";
            out.append(digits, r.ptr);
            out.push_back(';');
        }
    }
    return out;
}

bool ReadXmlText(std::string_view text, XmlStreamable& object, std::string* error) {
    std::istringstream is(StoredXmlForm(text));
    XmlReader reader(is);
    object.ReadXml(reader);
    const bool good = reader.Ok() && reader.StreamOk();
    if (!good && error) {
        *error = reader.ErrorText();
        if (error->empty()) *error = "The XML text ended unexpectedly.";
    }
    return good;
}

} // namespace import
