// Stored forms of measurements and vectors: the "ExpressionValue" and "VectorData" elements, the payload.
#include <algorithm>
#include <exception>

#include "foundation/base64.h"
#include "foundation/binary_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/element.h"
#include "script/core/ref_table.h"

// Stores a single measurement as two XML attributes, and a vector as a counted binary payload. The
// binary overloads define the payload; the XML overloads open a base64 scope and hand its binary
// writer or reader to them. Binary reads report failure by returning false, whereas the XML vector
// read records it on the reader. RefTable wraps the same payload in an element of its own.
void KElement::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "ExpressionValue");
    node.Attribute("Val", value).Attribute("Err", error);
}

void KElement::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "ExpressionValue");
    reader.ReadAttribute("Val", value);
    reader.ReadAttribute("Err", error);
}

void WriteMeasurement(BinaryWriter& writer, const KElement& element) {
    writer.WriteValue(element.value);
    writer.WriteValue(element.error);
}

bool ReadMeasurement(BinaryReader& reader, KElement& element) {
    // The error is read only after the value succeeds, so a failure can leave the element half
    // updated.
    return reader.ReadValue(element.value) && reader.ReadValue(element.error);
}

void WriteMeasurements(BinaryWriter& writer, const std::vector<KElement>& elements) {
    writer.WriteCount(elements.size());
    // KElement is two packed floats, so the elements are the payload's float pairs in memory order.
    writer.WriteElements(reinterpret_cast<const float*>(elements.data()), elements.size() * 2);
}

bool ReadMeasurements(BinaryReader& reader, std::vector<KElement>& elements) {
    std::uint32_t count = 0;
    if (!reader.ReadCount(count)) return false;
    // The count comes from a file: the vector grows slice by slice, never beyond what the stream holds.
    constexpr std::size_t kSlice = 1 << 16;
    const std::size_t wanted = count;
    // Surplus old elements are cut here; the remaining ones are overwritten in place by the loop.
    if (elements.size() > wanted) elements.resize(wanted);
    std::size_t done = 0;
    while (done < wanted) {
        // A count of 100000 is read as slices of 65536 and 34464 elements, so memory grows only
        // after the preceding slice has arrived.
        const std::size_t n = std::min(kSlice, wanted - done);
        if (elements.size() < done + n) elements.resize(done + n, KElement::Absent());
        // The length is given in floats, two for each element.
        if (!reader.ReadElements(reinterpret_cast<float*>(elements.data() + done), n * 2)) {
            // Only whole pairs of the failed slice are kept: 20 bytes give two elements, and the
            // half pair is dropped.
            const auto pairs = static_cast<std::size_t>(reader.Stream().gcount()) / sizeof(KElement);
            // Also removes the absent filler added for this slice, along with old elements beyond
            // what was read.
            elements.resize(done + pairs);
            return false;
        }
        done += n;
    }
    return true;
}

void WriteMeasurements(XmlWriteNode& node, const std::vector<KElement>& elements) {
    XmlBase64WriteScope scope(node.Writer());
    WriteMeasurements(scope.Writer(), elements);
}

void ReadMeasurements(XmlReadNode& node, std::vector<KElement>& elements) {
    ReadMeasurements(node.Reader(), elements);
}

void ReadMeasurements(XmlReader& r, std::vector<KElement>& elements) {
    // A reader that has already failed is left as it is, and so are the elements.
    if (!r.Ok() || !r.StreamOk()) return;
    r.ClearAttributesReadable();
    // Exceptions end here as reader errors. The base64 scope lies inside the try block, so it is
    // closed before a handler runs.
    try {
        XmlBase64ReadScope scope(r);
        ReadMeasurements(scope.Reader(), elements);
    } catch (const std::exception& e) {
        r.Error(e.what());
    } catch (...) {
        r.Error("Unknown errors.");
    }
    // Reached after a handler as well, so an exception's own text is followed by this general
    // message.
    if (!r.Ok() || !r.StreamOk()) {
        r.Stream().clear();
        r.Error("Unable to read vector.");
    }
}

void RefTable::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "VectorData");
    WriteMeasurements(node, elements_);
}

bool RefTable::ReadXml(XmlReader& reader) {
    // Opened and closed by hand because the result of closing is the return value.
    reader.OpenElement("VectorData");
    ReadMeasurements(reader, elements_);
    return reader.CloseElement();
}
