// XML helpers of the network and its filters: numbers that read back exactly, and counted payloads of any
// element width.
#pragma once

#include <charconv>
#include <exception>
#include <string_view>
#include <vector>

#include "foundation/base64.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace neural_xml {

// The shortest decimal text that reads back as the same double, so a reloaded network scores as before.
inline void WriteExactAttribute(XmlWriter& writer, std::string_view name, double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    writer.WriteAttribute(name, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// The payload of the current element as a count and that many values; storage grows only with the data
// actually read. Failures are recorded on the reader.
template <class T> void ReadSequence(XmlReader& reader, std::vector<T>& values) {
    values.clear();
    if (!reader.Ok() || !reader.StreamOk()) return;
    reader.ClearAttributesReadable();
    try {
        XmlBase64ReadScope scope(reader);
        scope.Reader().ReadSequence(values);
    } catch (const std::exception& e) {
        reader.Error(e.what());
    } catch (...) {
        reader.Error("Unknown errors.");
    }
    if (!reader.Ok() || !reader.StreamOk()) {
        reader.Stream().clear();
        reader.Error("Unable to read vector.");
    }
}

} // namespace neural_xml
