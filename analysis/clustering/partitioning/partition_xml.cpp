// The stored form of a partitioning in the session document.
//
// "Partitioning" ("Mininmum", "Maxinmum", "Time", "LastProg", the names spelled as stored) holds
// "PartitioningGroups" ("Defined") and, when defined, the root "PartitioningGroup" ("IsGarbarge",
// "StdDev", "Variance") with the vectors "Average", "StdDev", "Members" and the element "Children".
// Members read back must be entries of the session, and nesting is bounded, so a damaged file
// cannot index past the layer or exhaust the stack.
#include <functional>

#include "analysis/clustering/partitioning/partitioning_core.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace {

// Far deeper than any partitioning: every level holds fewer members than the one above.
constexpr int kMaxDepth = 4096;

void WriteGroup(XmlWriter& writer, const PartitioningGroup& g) {
    XmlWriteNode node(writer, "PartitioningGroup");
    node.WriteAttribute("IsGarbarge", g.isGarbage);
    node.WriteAttribute("StdDev", g.stdDev);
    node.WriteAttribute("Variance", g.variance);
    {
        XmlWriteNode v(writer, "Average");
        v.WriteVector(g.average);
    }
    {
        XmlWriteNode v(writer, "StdDev");
        v.WriteVector(g.stdDevs);
    }
    {
        XmlWriteNode v(writer, "Members");
        v.WriteArray(g.members.data(), g.members.size());
    }
    XmlWriteNode children(writer, "Children");
    for (const auto& child : g.children)
        WriteGroup(writer, *child);
}

bool ReadGroup(XmlReader& reader, PartitioningGroup& g, std::int32_t entryAxis, std::int32_t otherAxis,
               int depth) {
    XmlReadNode node(reader, "PartitioningGroup");
    node.ReadAttribute("IsGarbarge", g.isGarbage);
    node.ReadAttribute("StdDev", g.stdDev);
    node.ReadAttribute("Variance", g.variance);
    {
        XmlReadNode v(reader, "Average");
        v.ReadVector(g.average);
    }
    {
        XmlReadNode v(reader, "StdDev");
        v.ReadVector(g.stdDevs);
    }
    {
        XmlReadNode v(reader, "Members");
        std::vector<int> members;
        v.ReadVector(members);
        g.members.assign(members.begin(), members.end());
    }
    // The statistics are indexed by the layer's other axis; a cell never described has none.
    const auto fitsAxis = [otherAxis](const std::vector<float>& v) {
        return v.empty() || v.size() == static_cast<std::size_t>(otherAxis);
    };
    bool fits = fitsAxis(g.average) && fitsAxis(g.stdDevs);
    for (const std::int32_t m : g.members)
        fits = fits && m >= 0 && m < entryAxis;
    if (!fits) {
        reader.Error("The stored partitioning does not fit the session.");
        return false;
    }
    if (depth >= kMaxDepth) {
        reader.Error("The stored partitioning is nested too deeply.");
        return false;
    }
    XmlReadNode children(reader, "Children");
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        auto child = std::make_shared<PartitioningGroup>(g.owner);
        child->parent = &g;
        g.children.push_back(child);
        if (!ReadGroup(reader, *child, entryAxis, otherAxis, depth + 1)) return false;
    }
    return reader.Ok();
}

} // namespace

void PartitioningCore::WriteXml(XmlWriter& writer, std::int32_t time, std::int32_t lastProgram) const {
    XmlWriteNode node(writer, "Partitioning");
    node.WriteAttribute("Mininmum", minimum_);
    node.WriteAttribute("Maxinmum", maximum_);
    node.WriteAttribute("Time", time);
    node.WriteAttribute("LastProg", lastProgram);
    XmlWriteNode groups(writer, "PartitioningGroups");
    groups.WriteAttribute("Defined", root_ != nullptr);
    if (root_) WriteGroup(writer, *root_);
}

bool PartitioningCore::ReadXml(XmlReader& reader, std::int32_t& time, std::int32_t& lastProgram) {
    // The element must also close cleanly: a document cut after the tree is damaged too.
    if (ReadElement(reader, time, lastProgram) && reader.Ok() && reader.StreamOk()) return true;
    SetRoot(nullptr);
    if (reader.Ok()) reader.Error("Unable to read array.");
    return false;
}

bool PartitioningCore::ReadElement(XmlReader& reader, std::int32_t& time, std::int32_t& lastProgram) {
    XmlReadNode node(reader, "Partitioning");
    float minimum = 0.0f, maximum = 0.0f;
    node.ReadAttribute("Mininmum", minimum);
    node.ReadAttribute("Maxinmum", maximum);
    if (reader.HasAttribute("Time")) node.ReadAttribute("Time", time);
    if (reader.HasAttribute("LastProg")) node.ReadAttribute("LastProg", lastProgram);
    XmlReadNode groups(reader, "PartitioningGroups");
    bool defined = false;
    groups.ReadAttribute("Defined", defined);
    if (reader.Ok() && defined) {
        auto root = std::make_unique<PartitioningGroup>(this);
        const MeasurementGrid grid = data_->Values();
        const bool read =
            ReadGroup(reader, *root, grid.EntryAxisCount(rows_), grid.DimensionAxisCount(rows_), 0);
        if (read && reader.Ok()) {
            SetRoot(std::move(root));
        } else {
            SetRoot(nullptr);
            return false;
        }
    }
    if (!reader.Ok() || !reader.StreamOk()) {
        SetRoot(nullptr);
        return false;
    }
    minimum_ = minimum;
    maximum_ = maximum;
    UpdateLayout();
    return true;
}
