// The stored form of a dendrogram in the session document.
//
// Element "Dendrogram": "Present" and, with a tree, "Time", "LastProg", "Cluster", "Similarity",
// "MinCorr", "CountEntry", "Matrix"; children "Entries", "EndPoints", "Local" (base64 int vectors);
// then the tree as the element's own base64 content in preorder, 25 bytes a node (int32 branch
// length, leaf count, depth, leaf index, uint8 collapsed, int32 bootstrap, distance), the children
// of a node following only when its leaf index is 0; then, with "Matrix", the child
// "SimilarityMatrix" ("Size" and a base64 count plus the 16-bit cells, row 1 to row n).
//
// The file is outside input: the vectors must fit the session, the tree may hold no more nodes than
// the entries allow and only leaves of session entries, the matrix must match the entries.
#include <cstring>
#include <string>

#include "analysis/clustering/dendrogram/dendrogram_core.h"
#include "foundation/base64.h"
#include "foundation/binary_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace {

void WriteInts(XmlWriter& writer, const char* name, const std::vector<std::int32_t>& values) {
    XmlWriteNode node(writer, name);
    node.WriteArray(values.data(), values.size());
}

void ReadInts(XmlReader& reader, const char* name, std::vector<std::int32_t>& values) {
    XmlReadNode node(reader, name);
    std::vector<int> read;
    node.ReadVector(read);
    values.assign(read.begin(), read.end());
}

} // namespace

void DendrogramCore::WriteXml(XmlWriter& writer, std::int32_t lastProgram) const {
    XmlWriteNode node(writer, "Dendrogram");
    const bool present = root_ != nullptr;
    node.WriteAttribute("Present", present);
    if (!present) return;
    node.WriteAttribute("Time", time_);
    node.WriteAttribute("LastProg", lastProgram);
    node.WriteAttribute("Cluster", linkage_);
    node.WriteAttribute("Similarity", coefficient_);
    node.WriteAttribute("MinCorr", minCorr_);
    node.WriteAttribute("CountEntry", data_.EntryCount());
    // A large set's cells are made for the document; without room for them it is written without.
    MakeCells();
    node.WriteAttribute("Matrix", matrix_.HasCells());
    WriteInts(writer, "Entries", entries_);
    WriteInts(writer, "EndPoints", endPoints_);
    WriteInts(writer, "Local", local_);
    {
        XmlBase64WriteScope scope(writer);
        BinaryWriter& out = scope.Writer();
        std::vector<const DendroNode*> stack{root_.get()};
        while (!stack.empty()) {
            const DendroNode* n = stack.back();
            stack.pop_back();
            out.WriteValue<std::int32_t>(n->branchLength);
            out.WriteValue<std::int32_t>(n->leafCount);
            out.WriteValue<std::int32_t>(n->depth);
            out.WriteValue<std::int32_t>(n->leafIndex);
            out.WriteValue<std::uint8_t>(n->collapsed ? 1 : 0);
            out.WriteValue<std::int32_t>(n->bootstrap);
            out.WriteValue<std::int32_t>(n->distance);
            if (n->leafIndex == 0 && n->first) {
                stack.push_back(n->second.get());
                stack.push_back(n->first.get());
            }
        }
    }
    if (matrix_.HasCells()) {
        XmlWriteNode m(writer, "SimilarityMatrix");
        m.WriteAttribute("Size", static_cast<unsigned>(matrix_.Size()));
        XmlBase64WriteScope scope(writer);
        const std::span<const std::uint16_t> cells = matrix_.Cells();
        scope.Writer().WriteCount(cells.size());
        scope.Writer().WriteElements(cells.data(), cells.size());
    }
}

bool DendrogramCore::ReadXml(XmlReader& reader, const PairingData& data, std::int32_t& lastProgram) {
    // The element must also close cleanly: a document cut after the payloads is damaged too.
    const bool read = ReadElement(reader, data, lastProgram);
    if (read && reader.Ok() && reader.StreamOk()) return true;
    InstallTree(nullptr, false);
    DropCells();
    if (reader.Ok()) reader.Error("Unable to read array.");
    return false;
}

bool DendrogramCore::ReadElement(XmlReader& reader, const PairingData& data, std::int32_t& lastProgram) {
    XmlReadNode node(reader, "Dendrogram");
    bool present = false;
    node.ReadAttribute("Present", present);
    if (!reader.Ok() || !present) {
        InstallTree(nullptr, false);
        return reader.Ok();
    }
    std::int32_t time = 0, linkage = 0, coefficient = 0, countEntry = 0;
    double minCorr = 0.0;
    bool withMatrix = false;
    node.ReadAttribute("Time", time);
    node.ReadAttribute("LastProg", lastProgram);
    node.ReadAttribute("Cluster", linkage);
    node.ReadAttribute("Similarity", coefficient);
    node.ReadAttribute("MinCorr", minCorr);
    node.ReadAttribute("CountEntry", countEntry);
    node.ReadAttribute("Matrix", withMatrix);
    std::vector<std::int32_t> entries, endPoints, local;
    ReadInts(reader, "Entries", entries);
    ReadInts(reader, "EndPoints", endPoints);
    ReadInts(reader, "Local", local);
    InstallTree(nullptr, false);
    DropCells();
    if (!reader.Ok()) return false;

    // A tree of a method this program does not know could be neither shown for what it is nor made again.
    if (!clustering::IsLinkageCode(linkage)) {
        reader.Error("The stored dendrogram has the unknown linkage code " + std::to_string(linkage) + ".");
        return false;
    }
    if (!clustering::IsCoefficientCode(coefficient)) {
        reader.Error("The stored dendrogram has the unknown similarity coefficient code " +
                     std::to_string(coefficient) + ".");
        return false;
    }
    const std::int32_t axis = data.Values().EntryAxisCount(rows_);
    bool fits = local.size() == static_cast<std::size_t>(std::max(axis, 0)) && !entries.empty();
    for (const std::int32_t e : entries)
        fits = fits && e >= 0 && e < axis;
    for (const std::int32_t e : endPoints)
        fits = fits && e >= 0 && e < axis;
    for (const std::int32_t p : local)
        fits = fits && (p == -1 || (p >= 1 && static_cast<std::size_t>(p) <= entries.size()));
    if (!fits) {
        reader.Error("The stored dendrogram does not fit the session.");
        return false;
    }

    PreorderTreeBuilder tree;
    {
        XmlBase64ReadScope scope(reader);
        BinaryReader& in = scope.Reader();
        // A binary tree over n leaves has 2n - 1 nodes: a longer stream is damaged.
        const std::size_t limit = 2 * entries.size() - 1;
        std::size_t count = 0;
        bool good = true;
        while (good) {
            std::int32_t branch = 0, leaves = 0, depth = 0, leafIndex = 0, bootstrap = 0, distance = 0;
            std::uint8_t collapsed = 0;
            good = in.ReadValue(branch) && in.ReadValue(leaves) && in.ReadValue(depth) &&
                   in.ReadValue(leafIndex) && in.ReadValue(collapsed) && in.ReadValue(bootstrap) &&
                   in.ReadValue(distance) && ++count <= limit && leafIndex >= 0 && leafIndex <= axis;
            if (!good) break;
            auto n = std::make_unique<DendroNode>();
            n->branchLength = branch;
            n->leafCount = leaves;
            n->depth = depth;
            n->leafIndex = leafIndex;
            n->collapsed = collapsed != 0;
            n->bootstrap = bootstrap;
            n->distance = distance;
            if (tree.Add(std::move(n))) break;
        }
        if (!good || !tree.Complete()) {
            reader.Error("Unable to read array.");
            return false;
        }
    }
    if (withMatrix) {
        XmlReadNode m(reader, "SimilarityMatrix");
        unsigned size = 0;
        m.ReadAttribute("Size", size);
        if (!reader.Ok() || size != entries.size()) {
            reader.Error("Unable to read array.");
            return false;
        }
        matrix_.Allocate(static_cast<std::int32_t>(size));
        XmlBase64ReadScope scope(reader);
        std::uint32_t cells = 0;
        const std::span<std::uint16_t> target = matrix_.Cells();
        if (!scope.Reader().ReadCount(cells) || cells != target.size() ||
            !scope.Reader().ReadElements(target.data(), target.size())) {
            matrix_.Clear();
            reader.Error("Unable to read array.");
            return false;
        }
    }
    if (!reader.Ok()) return false;
    linkage_ = linkage;
    coefficient_ = coefficient;
    minCorr_ = minCorr;
    time_ = time;
    data_.SetEntryCount(countEntry);
    entries_ = std::move(entries);
    local_ = std::move(local);
    InstallTree(tree.Take(), true);
    return true;
}
