// The stored forms of a self-organizing map: the session document's "SelfOrganizingMap" element with the
// cells' "CellInfo" payloads, and the SOM section of a comparison file.
//
// "ReferenceVectors" keeps the largest component in "Min" and the smallest in "Max" (the reverse of
// "GridSeparation"); stored files rely on it, so both directions follow it. Both forms are outside input:
// dimensions, counts, member positions and payload lengths are checked against the pairing before they
// are used, and a form that does not fit leaves the map cleared.
#include <algorithm>
#include <cmath>

#include "analysis/multivariate/self_org_map.h"
#include "foundation/arg_string.h"
#include "foundation/base64.h"
#include "foundation/tsx_binfile.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "session/layer.h"
#include "session/subset_layer.h"

using session::LayerData;
using session::SubsetLayer;

namespace {

// Writes a map to XML and restores it from XML or from a comparison file. Reading goes from the
// outside in: axis lengths bound the index lists, the list lengths bound the reference vectors and
// cell members, and the member counts give the length of the cells' payloads, so the order of the
// steps matters. The XML form carries the cell statistics, while the comparison form has them
// computed after loading. In both, the map is marked present after its data have passed the
// checks, and the outer readers clear whatever a failed attempt left behind.
constexpr std::uint32_t kLoadErrorText = 163;
// Far beyond any map a person trains (the dialog offers 50 x 50).
constexpr std::uint32_t kMaxDimension = 1000;

// The floats go out in storage order, with the characters of a cell side by side and cell (x, y)
// at x * Y + y. In a 2 x 3 map with 4 characters, cell (1, 2) is number 5 and takes floats 20 to
// 23 of 24.
void WriteCube(XmlWriter& writer, const Matrix3D<float>& m) {
    XmlWriteNode node(writer, "Matrix2D");
    node.WriteAttribute("x", static_cast<unsigned>(m.X()));
    node.WriteAttribute("y", static_cast<unsigned>(m.Y()));
    node.WriteAttribute("z", static_cast<unsigned>(m.Z()));
    node.WriteArray(m.Data().data(), m.Data().size());
}

// Takes the expected shape from the caller and demands that the stored attributes repeat it, so
// the payload length comes from numbers already checked. On failure m is left as it was.
bool ReadCube(XmlReader& reader, Matrix3D<float>& m, std::size_t x, std::size_t y, std::size_t z) {
    XmlReadNode node(reader, "Matrix2D");
    unsigned sx = 0, sy = 0, sz = 0;
    node.ReadAttribute("x", sx);
    node.ReadAttribute("y", sy);
    node.ReadAttribute("z", sz);
    if (!reader.Ok()) return false;
    if (sx != x || sy != y || sz != z) {
        reader.Error("The stored reference vectors do not match the map.");
        return false;
    }
    reader.ClearAttributesReadable();
    // Read into a local vector first, so a short payload does not reach m.
    std::vector<float> values;
    {
        XmlBase64ReadScope scope(reader);
        scope.Reader().ReadSequence(values, x * y * z);
    }
    if (!reader.StreamOk() || values.size() != x * y * z) {
        // The stream's failure flags are reset and the problem is recorded as a reader error
        // instead, which the callers test through Ok().
        reader.Stream().clear();
        reader.Error("Unable to read array.");
        return false;
    }
    // Resize sets the shape that At() works with; the vector moved in next has exactly x * y * z
    // values, so shape and data agree.
    m.Resize(x, y, z);
    m.Data() = std::move(values);
    return true;
}

// Accepts indices from 0 up to but not including limit, so a limit of 10 allows 0 to 9. The output
// is replaced after the whole list has passed.
bool ReadIntVector(XmlReadNode& node, std::vector<std::int32_t>& out, std::int32_t limit) {
    std::vector<int> v;
    node.ReadVector(v);
    if (!node.Reader().Ok()) return false;
    for (int i : v)
        if (i < 0 || i >= limit) {
            node.Reader().Error("A stored index lies outside the session.");
            return false;
        }
    out.assign(v.begin(), v.end());
    return true;
}

} // namespace

// The payload has no field names, so the order of these calls is the format. CellInfo::Read must
// take the fields in the same order.
void CellInfo::Write(XmlWriter& writer) const {
    XmlWriteNode node(writer, "CellInfo");
    XmlBase64WriteScope scope(writer);
    BinaryWriter& w = scope.Writer();
    w.WriteValue(minimum);
    w.WriteValue(maximum);
    w.WriteArray(memberOrder.data(), memberOrder.size());
    w.WriteVector(memberScores);
    w.WriteVector(mean);
    w.WriteVector(SD);
    w.WriteVector(lowerBands);
    w.WriteVector(upperBands);
}

// The lengths come from the caller and not from the payload. A cell with 4 members on 10
// characters needs 4 order positions, 4 scores, 10 means, 10 deviations and 30 values for each of
// the two bands.
bool CellInfo::Read(XmlReader& reader, std::size_t characters, std::size_t members) {
    XmlReadNode node(reader, "CellInfo");
    if (!reader.Ok()) return false;
    bool good = false;
    {
        XmlBase64ReadScope scope(reader);
        BinaryReader& r = scope.Reader();
        std::vector<int> order;
        // The chain stops at the first read that fails, leaving the later vectors as they were;
        // the size tests below then work on whatever was filled.
        good = r.ReadValue(minimum) && r.ReadValue(maximum) && r.ReadSequence(order, members) &&
               r.ReadSequence(memberScores, members) && r.ReadSequence(mean, characters) &&
               r.ReadSequence(SD, characters) && r.ReadSequence(lowerBands, 3 * characters) &&
               r.ReadSequence(upperBands, 3 * characters);
        memberOrder.assign(order.begin(), order.end());
    }
    good = good && reader.StreamOk() && memberOrder.size() == members && memberScores.size() == members &&
           mean.size() == characters && SD.size() == characters && lowerBands.size() == 3 * characters &&
           upperBands.size() == 3 * characters;
    // The order holds positions within this cell's own member list, not entry numbers, so with 4
    // members the valid values are 0 to 3.
    for (std::int32_t m : memberOrder)
        good = good && m >= 0 && static_cast<std::size_t>(m) < members;
    if (!good) {
        reader.Stream().clear();
        reader.Error("Unable to read array.");
    }
    return good;
}

// The read lock is held to the end, so the lists, vectors and statistics written belong to one
// map.
void SelfOrgMap::WriteXml(XmlWriter& writer) const {
    auto lock = ReadLock();
    XmlWriteNode node(writer, "SelfOrganizingMap");
    node.WriteAttribute("Present", present_);
    // An uncalculated map is stored as an element with nothing but Present, which ReadElement
    // accepts as a successful read.
    if (!present_) return;
    node.WriteAttribute("Time", Time());
    node.WriteAttribute("LastProg", LastProgram());
    node.WriteAttribute("XDim", XDim);
    node.WriteAttribute("YDim", YDim);
    {
        XmlWriteNode e(writer, "Entries");
        e.WriteAttribute("Count", entryCount);
        e.WriteArray(entries.data(), entries.size());
    }
    {
        XmlWriteNode c(writer, "Characters");
        c.WriteAttribute("Count", characterCount);
        c.WriteArray(characters.data(), characters.size());
    }
    {
        XmlWriteNode r(writer, "ReferenceVectors");
        r.WriteAttribute("Min", referenceMax);
        r.WriteAttribute("Max", referenceMin);
        r.WriteAttribute("MinFlag", MinFlag);
        r.WriteAttribute("MaxFlag", MaxFlag);
        WriteCube(writer, reference);
    }
    {
        XmlWriteNode g(writer, "GridSeparation");
        g.WriteAttribute("Min", gridMin);
        g.WriteAttribute("Max", gridMax);
        separation.Write(writer);
    }
    {
        // This is the second element named "Entries". The reader tells it from the list of entries
        // above by its place, so the order of the blocks must not change.
        XmlWriteNode e(writer, "Entries");
        e.WriteAttribute("Max", maxCellCount);
        // Empty cells are written too, because a list belongs to a cell by its position, x * YDim
        // + y.
        for (const std::vector<std::int32_t>& cell : members) {
            XmlWriteNode c(writer, "CellEntries");
            c.WriteArray(cell.data(), cell.size());
        }
    }
    // Follows the cell lists because the reader needs a cell's member count before it can read
    // that cell's payload.
    XmlWriteNode info(writer, "Info");
    for (const CellInfo& cell : cellInfo)
        cell.Write(writer);
}

// Expects a cleared map. It returns true for a stored map and also for an absent one, where
// present_ stays unset; after false the members may be half filled and the caller has to clear
// them.
bool SelfOrgMap::ReadElement(XmlReader& reader) {
    XmlReadNode node(reader, "SelfOrganizingMap");
    bool present = false;
    node.ReadAttribute("Present", present);
    if (!reader.Ok() || !present) return reader.Ok();
    int time = 0, lastProgram = -1;
    unsigned x = 0, y = 0;
    node.ReadAttribute("Time", time);
    node.ReadAttribute("LastProg", lastProgram);
    node.ReadAttribute("XDim", x);
    node.ReadAttribute("YDim", y);
    if (!reader.Ok()) return false;
    const LayerData* layer = Owner() ? Owner()->Layer() : nullptr;
    // The size is bounded before it is used in products such as x * y and in 2 * x - 1, which
    // would wrap around for 0.
    if (!layer || x < 1 || y < 1 || x > kMaxDimension || y > kMaxDimension) {
        reader.Error("The stored map does not fit the session.");
        return false;
    }
    // In a row map the entries are layer rows and the characters layer columns; a column map swaps
    // them.
    const auto entryAxis = static_cast<std::int32_t>(Rows() ? layer->Rows() : layer->Columns());
    const auto charAxis = static_cast<std::int32_t>(Rows() ? layer->Columns() : layer->Rows());
    {
        XmlReadNode e(reader, "Entries");
        e.ReadAttribute("Count", entryCount);
        if (!ReadIntVector(e, entries, entryAxis)) return false;
    }
    {
        XmlReadNode c(reader, "Characters");
        c.ReadAttribute("Count", characterCount);
        if (!ReadIntVector(c, characters, charAxis)) return false;
    }
    // The two counts size the reference vectors and bound the cell members below, so they must
    // equal the real list lengths.
    if (entryCount != entries.size() || characterCount != characters.size()) {
        reader.Error("The stored counts do not match the lists.");
        return false;
    }
    SetMapSize(x, y);
    {
        XmlReadNode r(reader, "ReferenceVectors");
        r.ReadAttribute("Min", referenceMax);
        r.ReadAttribute("Max", referenceMin);
        r.ReadAttribute("MinFlag", MinFlag);
        r.ReadAttribute("MaxFlag", MaxFlag);
        if (!reader.Ok() || !ReadCube(reader, reference, x, y, characterCount)) return false;
    }
    {
        XmlReadNode g(reader, "GridSeparation");
        g.ReadAttribute("Min", gridMin);
        g.ReadAttribute("Max", gridMax);
        if (!reader.Ok()) return false;
        separation.Read(reader);
        if (!reader.Ok()) return false;
        // The grid has one element for a cell and one between neighbours, so a 5 x 4 map needs 9 x
        // 7.
        if (separation.Rows() != 2 * x - 1 || separation.Columns() != 2 * y - 1) {
            reader.Error("The stored separation does not match the map.");
            return false;
        }
    }
    {
        XmlReadNode e(reader, "Entries");
        e.ReadAttribute("Max", maxCellCount);
        if (!reader.Ok()) return false;
        members.assign(std::size_t(x) * y, {});
        std::size_t cell = 0;
        // Stopping at members.size() keeps surplus elements from being written past the end; too
        // few elements are caught after the loop.
        for (XmlNodeIterator it(reader); it.More() && cell < members.size(); it.Next(), ++cell) {
            XmlReadNode c(reader, "CellEntries");
            // Cell members are positions in the entry list and not layer indices, hence the limit
            // of entryCount.
            if (!ReadIntVector(c, members[cell], static_cast<std::int32_t>(entryCount))) return false;
        }
        if (reader.Ok() && cell < members.size()) reader.Error("Fewer cells are stored than the map holds.");
        if (!reader.Ok()) return false;
        // The cells are drawn in proportion to the fullest one.
        std::size_t fullest = 0;
        for (const std::vector<std::int32_t>& m : members)
            fullest = std::max(fullest, m.size());
        // Cells with 3, 0 and 7 members require a stored maximum of 7.
        if (fullest != maxCellCount) {
            reader.Error("The stored counts do not match the lists.");
            return false;
        }
    }
    XmlReadNode info(reader, "Info");
    if (!reader.Ok()) return false;
    cellInfo.assign(members.size(), CellInfo{});
    std::size_t cell = 0;
    // Pairs each payload with the cell list of the same position, whose length tells how many
    // order positions and scores to expect.
    for (XmlNodeIterator it(reader); it.More() && cell < cellInfo.size(); it.Next(), ++cell)
        if (!cellInfo[cell].Read(reader, characterCount, members[cell].size())) return false;
    if (reader.Ok() && cell < cellInfo.size()) reader.Error("Fewer cells are stored than the map holds.");
    if (!reader.Ok()) return false;
    SetTime(time);
    SetLastProgram(lastProgram);
    // Set after the last check, so that an early return does not leave a partly read map marked as
    // present.
    present_ = true;
    return true;
}

// Clears the map, reads the element and clears again if anything failed, reporting the failure
// through Recover with the type, layer and subset names.
void SelfOrgMap::ReadXml(XmlReader& reader) {
    auto lock = ReadLock();
    Clear();
    const bool read = ReadElement(reader);
    if (read && reader.Ok() && reader.StreamOk()) {
        // A successful read of an absent map skips this, as it holds no result.
        if (present_) MarkCalculated();
        return;
    }
    Clear();
    const SubsetLayer* owner = Owner();
    reader.Recover(ArgString(LoadResString(kLoadErrorText))
                       .Arg(TypeName())
                       .Arg(owner ? owner->LayerName() : std::string())
                       .Arg(owner ? owner->SubsetName() : std::string())
                       .Text());
}

// Returns true with a map, or with a cleared one if the section says there is none; false means
// the section could not be used. The file is read strictly in sequence, so skipped values must
// still be consumed.
bool SelfOrgMap::ReadComparisonSection(TSXbinfile& file) {
    auto lock = ReadLock();
    Clear();
    const LayerData* layer = Owner() ? Owner()->Layer() : nullptr;
    // Used for failures at any stage, so partly filled members do not outlive the call.
    const auto fail = [&] {
        Clear();
        return false;
    };
    // The comparison import builds a session whose subset holds all rows and columns in layer order.
    const std::size_t rows = entries.size(), columns = characters.size();
    // File positions and layer indices coincide here, so the lists simply count 0, 1, 2 and so on.
    for (std::size_t j = 0; j < rows; ++j)
        entries[j] = static_cast<std::int32_t>(j);
    for (std::size_t k = 0; k < columns; ++k) {
        characters[k] = static_cast<std::int32_t>(k);
        if (k < characterPosition.size()) characterPosition[k] = static_cast<std::int32_t>(k);
    }
    std::int32_t flag = 0;
    if (file.ReadInt(flag) != 1) return fail();
    if (flag == 0) return true;
    if (!layer) return fail();
    std::int32_t n = 0, c = 0, x = 0, y = 0;
    if (file.ReadInt(n) != 1 || file.ReadInt(c) != 1 || file.ReadInt(x) != 1 || file.ReadInt(y) != 1)
        return fail();
    // The stored counts must equal the lists of this pairing; the sign tests come first because
    // the casts would make negative counts huge.
    if (n < 0 || c < 0 || static_cast<std::size_t>(n) != rows || static_cast<std::size_t>(c) != columns ||
        x < 1 || y < 1 || x > static_cast<std::int32_t>(kMaxDimension) ||
        y > static_cast<std::int32_t>(kMaxDimension))
        return fail();
    std::int32_t skipped = 0;
    // These integers are not kept, but reading them moves the file on to the values that follow.
    for (int i = 0; i < 20; ++i)
        if (file.ReadInt(skipped) != 1) return fail();
    double v = 0.0;
    for (std::int32_t k = 0; k < c; ++k)
        if (file.ReadScaledValue(v) != 1) return fail();
    const auto X = static_cast<std::size_t>(x), Y = static_cast<std::size_t>(y),
               C = static_cast<std::size_t>(c);
    // Every cell holds at least its reference vector and its member count.
    if (file.BytesLeft() < static_cast<std::int64_t>(X * Y * (C * 8 + 4))) return fail();
    // Allocated once the file is known to be long enough: 5 x 4 cells with 10 characters need 20 *
    // (10 * 8 + 4) = 1680 bytes.
    reference.Resize(X, Y, C);
    members.assign(X * Y, {});
    maxCellCount = 0;
    for (std::size_t i = 0; i < X; ++i)
        for (std::size_t j = 0; j < Y; ++j) {
            float* ref = reference.At(i, j);
            for (std::size_t k = 0; k < C; ++k) {
                if (file.ReadScaledValue(v) != 1 || !std::isfinite(v)) return fail();
                ref[k] = static_cast<float>(v);
            }
            std::int32_t count = 0;
            // The count is held to the number of entries and to the bytes left at 4 per member
            // before the list is sized from it.
            if (file.ReadInt(count) != 1 || count < 0 || count > n ||
                file.BytesLeft() < static_cast<std::int64_t>(count) * 4)
                return fail();
            maxCellCount = std::max<std::uint32_t>(maxCellCount, static_cast<std::uint32_t>(count));
            // The same cell numbering as in training, with the second coordinate running fastest.
            std::vector<std::int32_t>& cell = members[i * Y + j];
            cell.resize(static_cast<std::size_t>(count));
            for (std::int32_t& m : cell)
                if (file.ReadInt(m) != 1 || m < 0 || m >= n) return fail();
        }
    double lo = 0.0, hi = 0.0;
    if (file.ReadScaledValue(lo) != 1 || file.ReadScaledValue(hi) != 1) return fail();
    gridMin = static_cast<float>(lo);
    gridMax = static_cast<float>(hi);
    const std::size_t GX = 2 * X - 1, GY = 2 * Y - 1;
    if (file.BytesLeft() < static_cast<std::int64_t>(GX * GY * 8)) return fail();
    separation.Resize(GX, GY);
    for (std::size_t i = 0; i < GX; ++i)
        for (std::size_t j = 0; j < GY; ++j) {
            if (file.ReadScaledValue(v) != 1) return fail();
            separation[i][j] = static_cast<float>(v);
        }
    SetMapSize(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    entryCount = static_cast<std::uint32_t>(n);
    characterCount = static_cast<std::uint32_t>(c);
    // The range is computed from the vectors. The test matters for a map without characters, where
    // there is no element to dereference.
    if (!reference.Data().empty()) {
        const auto [rmin, rmax] = std::minmax_element(reference.Data().begin(), reference.Data().end());
        referenceMin = *rmin;
        referenceMax = *rmax;
    }
    present_ = true;
    // The cell statistics are not taken from the file, so they are derived here, after the
    // vectors, members and counts are in place.
    ComputeCellStatistics();
    MarkCalculated();
    return true;
}
