// The stored form of a layer: element "Layer" with its shape and the base64 payload of its pairs.
#include <algorithm>

#include "foundation/arg_string.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "resources/string_ids.h"
#include "script/core/session_lookup.h"
#include "session/layer.h"
#include "session/stored_payload.h"

namespace session {

void LayerData::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Layer");
    node.Attribute("Row", rows_).Attribute("Column", columns_).Attribute("Discarded", discarded_);
    WriteMeasurements(node, pairs_);
}

void LayerData::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "Layer");
    if (!node.Found() || !reader.Ok()) return;
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    bool discarded = false;
    node.ReadAttribute("Row", rows);
    node.ReadAttribute("Column", columns);
    if (reader.HasAttribute("Discarded")) node.ReadAttribute("Discarded", discarded);
    if (!reader.Ok()) return;

    // Earlier builds wrote the fresh layer that clearing left a variable with, not one of the session: it
    // opens as it was saved.
    const bool leftByClear = !variable_ && rows == 0 && columns == 0;
    if (const SessionLookup* session = ScopedSessionLookup::Current(); session && !leftByClear) {
        const std::uint32_t sessionRows = session->EntryCount(true);
        const std::uint32_t sessionColumns = session->EntryCount(false);
        if (rows != sessionRows || columns != sessionColumns) {
            reader.Error(ArgString(LoadResString(kStrLayerShapeMismatch))
                             .Arg(rows)
                             .Arg(columns)
                             .Arg(sessionRows)
                             .Arg(sessionColumns)
                             .Text());
            return;
        }
    }

    const std::uint64_t expected = discarded ? std::uint64_t{columns} : std::uint64_t{rows} * columns;
    // A layer installed for the session already holds storage of this shape, every pair absent: the pairs
    // are read into it, so that a chip's layer is neither allocated twice nor copied while it grows. A
    // layer that holds values keeps them until the whole payload has been read.
    const bool inPlace = pairs_.size() == expected && discarded == discarded_ &&
                         std::all_of(pairs_.begin(), pairs_.end(), [](const KElement& e) { return e.error < 0; });
    std::vector<KElement> pairs;
    std::vector<KElement>& target = inPlace ? pairs_ : pairs;
    const bool sound = ReadStoredPayload(reader, [&](BinaryReader& in) -> std::string {
        std::uint32_t count = 0;
        if (!in.ReadCount(count)) return {};
        // The count is checked before anything is allocated for it.
        if (count != expected)
            return ArgString(LoadResString(kStrLayerPayloadSize)).Arg(count).Arg(rows).Arg(columns).Arg(expected).Text();
        // Otherwise storage grows with the data actually read, slice by slice.
        constexpr std::size_t kSlice = 1 << 16;
        std::size_t done = 0;
        while (done < count) {
            const std::size_t n = std::min<std::size_t>(kSlice, count - done);
            if (!inPlace) pairs.resize(done + n);
            if (!in.ReadElements(reinterpret_cast<float*>(target.data() + done), 2 * n)) return {};
            done += n;
        }
        return {};
    });
    if (!sound) {
        // A payload that broke off leaves the layer as it was installed: every pair absent.
        if (inPlace) std::fill(pairs_.begin(), pairs_.end(), KElement::Absent());
        return;
    }
    if (!inPlace) pairs_.swap(pairs);
    rows_ = rows;
    columns_ = columns;
    discarded_ = discarded;
    rowStride_ = discarded ? 0 : columns;
}

} // namespace session
