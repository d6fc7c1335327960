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

    if (const SessionLookup* session = ScopedSessionLookup::Current()) {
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
    std::vector<KElement> pairs;
    const bool sound = ReadStoredPayload(reader, [&](BinaryReader& in) -> std::string {
        std::uint32_t count = 0;
        if (!in.ReadCount(count)) return {};
        // The count is checked before anything is allocated for it.
        if (count != expected)
            return ArgString(LoadResString(kStrLayerPayloadSize)).Arg(count).Arg(rows).Arg(columns).Arg(expected).Text();
        constexpr std::size_t kSlice = 1 << 16;
        std::size_t done = 0;
        while (done < count) {
            const std::size_t n = std::min<std::size_t>(kSlice, count - done);
            pairs.resize(done + n);
            if (!in.ReadElements(reinterpret_cast<float*>(pairs.data() + done), 2 * n)) return {};
            done += n;
        }
        return {};
    });
    if (!sound) return;
    pairs_.swap(pairs);
    rows_ = rows;
    columns_ = columns;
    discarded_ = discarded;
    rowStride_ = discarded ? 0 : columns;
}

} // namespace session
