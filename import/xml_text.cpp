// XML helpers of the import definitions: whole documents held as program text.
#include "import/xml_text.h"

#include <algorithm>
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
    // The writer keeps to the stored encoding, ISO-8859-1 with each character beyond it as a reference, and
    // stores line ends and the bytes XML cannot hold as references too. Program text is UTF-8 and holds such
    // a character as it is (and a byte as itself); the reader gets its reference back from StoredXmlForm.
    // The writer makes "&#" for nothing else (the object's own "&" is "&amp;").
    const std::string stored = os.str();
    std::string text;
    text.reserve(stored.size());
    std::size_t pos = 0;
    while (pos < stored.size()) {
        const std::size_t mark = std::min(stored.find("&#", pos), stored.size());
        AppendUtf8FromLatin1(text, std::string_view(stored).substr(pos, mark - pos));
        if (mark == stored.size()) break;
        std::size_t after = mark + 2;
        std::uint32_t cp = 0;
        if (ParseCharReference(stored, after, cp)) {
            if (IsXmlByteEscape(cp))
                text.push_back(static_cast<char>(cp - kXmlByteEscapeBase));
            else
                AppendReferencedText(text, cp);
            pos = after;
        } else {
            text += "&#";
            pos = mark + 2;
        }
    }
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
        const std::size_t start = pos;
        bool loneByte = false;
        const std::uint32_t cp = NextCodePoint(text, pos, loneByte);
        if (loneByte) {
            AppendLoneByteReference(out, static_cast<unsigned char>(cp));
        } else if (IsXmlByteEscape(cp)) {
            // As a reference it would read as the byte it escapes.
            for (std::size_t i = start; i < pos; ++i)
                AppendXmlByteEscape(out, static_cast<unsigned char>(text[i]));
        } else if (cp <= 0xFF) {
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
