// The interface of objects that write themselves as one XML element and read themselves back.
#pragma once

#include <string>
#include <string_view>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

// Readers never throw: a missing or unexpected element puts the reader into its error state, the object
// keeps what it had read up to there, and the caller tests the reader afterwards.
class XmlStreamable {
public:
    // Stored layouts and callers count on this order: writing first, reading second.
    virtual void WriteXml(XmlWriter& writer) const = 0;
    virtual void ReadXml(XmlReader& reader) = 0;
    virtual ~XmlStreamable() = default;

    // Carries no state of its own, so derived value types may default their comparisons.
    bool operator==(const XmlStreamable&) const = default;

    // A child element holding only text: <name>text</name>. The text is always written, so an empty text
    // gives an element with content rather than a self-closed one; the reader takes both forms.
    static void WriteTextElement(XmlWriter& writer, std::string_view name, std::string_view text) {
        XmlWriteNode node(writer, name);
        node.WriteText(text);
    }

    // Opens the next child, which must be `name`, and takes its text. The target changes only when the
    // element was read cleanly; the result says whether it was.
    static bool ReadTextElement(XmlReader& reader, std::string_view name, std::string& text) {
        XmlReadNode node(reader, name);
        if (!node.Found() || !reader.Ok()) return false;
        const std::string& read = node.ReadText();
        if (!reader.Ok()) return false;
        text = read;
        return true;
    }

protected:
    XmlStreamable() = default;
    XmlStreamable(const XmlStreamable&) = default;
    XmlStreamable& operator=(const XmlStreamable&) = default;
};
