// Graphic parameters: layouts and zoom, orientation, the shown layer and subset, the stored element.
#include "session/matrix_repr.h"

#include <algorithm>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/session_lookup.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/default_colour_position.h"
#include "session/table_info.h"

namespace session {

// Block and skip form one zoom scale: starting from the defaults, skip leaves 1 only once block is
// down to 1, so zooming in first brings skip back to 1 and then enlarges block. With maximum width
// 70, block 16 goes to 32, 64 and then 70.
void AxisBlockLayout::ZoomIn() {
    if (skip == 1) {
        // A block already wider than the maximum, which ReadXml lets through, is left alone here;
        // without this test the minimum below would shrink it on zooming in.
        if (block < maximumWidth)
            block = static_cast<std::int32_t>(std::min<std::int64_t>(2LL * block, maximumWidth));
    } else {
        skip /= 2;
    }
}

// Halving drops the remainder, so this is not an exact inverse of ZoomIn: 35 becomes 17, and
// zooming in again gives 34.
void AxisBlockLayout::ZoomOut() {
    if (block == 1) {
        // From 1 the doubling lands exactly on the power of two kMaxSkip. An odd stored value just
        // below it ends under twice the limit, still well within 32 bits.
        if (skip < kMaxSkip) skip *= 2;
    } else {
        block /= 2;
    }
}

void AxisBlockLayout::WriteXml(XmlWriter& writer, const char* name) const {
    XmlWriteNode node(writer, name);
    node.Attribute("MaximumWidth", maximumWidth)
        .Attribute("Block", block)
        .Attribute("Skip", skip)
        .Attribute("Tab", tab)
        .Attribute("Group", group);
}

// Everything is read into a separate layout that replaces this one only at the end, so a missing
// element or a reader error leaves the current layout as it was.
void AxisBlockLayout::ReadXml(XmlReader& reader, const char* name) {
    XmlReadNode node(reader, name);
    AxisBlockLayout read;
    node.ReadAttribute("MaximumWidth", read.maximumWidth);
    node.ReadAttribute("Block", read.block);
    node.ReadAttribute("Skip", read.skip);
    node.ReadAttribute("Tab", read.tab);
    node.ReadAttribute("Group", read.group);
    if (!node.Found() || !reader.Ok()) return;
    // Sizes below one pixel or one entry would stall the zoom and divide by zero in the views.
    read.maximumWidth = std::max(read.maximumWidth, 1);
    // Block is not held to the maximum width: 40 with a maximum of 16 stays 40 until zooming out
    // halves it.
    read.block = std::max(read.block, 1);
    read.skip = std::clamp(read.skip, 1, kMaxSkip);
    // Older files stored the mode as a flag (0 or 1); an unknown mode shows colour boxes.
    if (read.group < kGroupColour || read.group > kGroupName) read.group = kGroupColour;
    *this = read;
}

// The tables are borrowed, not owned, and either may be null; the getters of MatrixRepr check for
// that.
void KGraphicRepr::Attach(KTableInfo* rowTable, KTableInfo* columnTable) {
    rowTable_ = rowTable;
    columnTable_ = columnTable;
    for (const std::unique_ptr<GraphAttachment>& a : attached_)
        a->SetOwner(this);
}

namespace {

// The value of a variable of type T; null for none, an empty name or a variable of another type. A
// variable of the type without its object is an undefined reference.
template <class T> T* ValueOfType(script::VariableRecord* variable) {
    // The type is compared before the cast, because the cast itself checks nothing. A mismatch
    // gives null, which ReadXml takes as "show none", while an empty handle raises an error.
    if (!variable || !variable->Type() || !variable->Type()->IsSameType(script::GetType<T>())) return nullptr;
    T* value = static_cast<T*>(variable->Value());
    if (value->IsEmpty()) script::ThrowUndefinedReference();
    return value;
}

} // namespace

// Handle and variable record are set or cleared together, since WriteXml takes the stored name
// from the record only while the handle is not empty.
void KGraphicRepr::SetLayer(script::VariableRecord* variable) {
    KLayerAccess* value = nullptr;
    if (variable && variable->Type() && variable->Type()->IsSameType(script::GetType<KLayerAccess>()) &&
        variable->content.value)
        value = static_cast<KLayerAccess*>(variable->content.value);
    // An empty handle quietly clears the display here, whereas ReadXml raises an error for it.
    if (!value || value->IsEmpty()) {
        layer_ = KLayerAccess::Empty();
        layerRecord_ = nullptr;
        return;
    }
    // Copying the handle shares the variable's layer, so no pairs are copied and changes to them
    // show here.
    layer_ = *value;
    layerRecord_ = variable;
}

void KGraphicRepr::SetSubset(script::VariableRecord* variable) {
    KSubsetAccess* value = nullptr;
    if (variable && variable->Type() && variable->Type()->IsSameType(script::GetType<KSubsetAccess>()) &&
        variable->content.value)
        value = static_cast<KSubsetAccess*>(variable->content.value);
    if (!value || value->IsEmpty()) {
        subset_ = KSubsetAccess::Empty();
        subsetRecord_ = nullptr;
        return;
    }
    subset_ = *value;
    subsetRecord_ = variable;
}

// Orientation, cell layouts, palette choice and attachments survive; only the links into the
// session are dropped.
void KGraphicRepr::Reset() {
    layer_ = KLayerAccess::Empty();
    subset_ = KSubsetAccess::Empty();
    layerRecord_ = nullptr;
    subsetRecord_ = nullptr;
    rowTable_ = nullptr;
    columnTable_ = nullptr;
}

void KGraphicRepr::AddAttachment(std::unique_ptr<GraphAttachment> object) {
    if (!object) return;
    // The owner is set before the object is stored, so an attachment in the list knows its
    // parameters even if Attach has not run yet.
    object->SetOwner(this);
    attached_.push_back(std::move(object));
}

MatrixRepr::MatrixRepr() = default;

void MatrixRepr::Attach(KTableInfo* rowTable, KTableInfo* columnTable) {
    KGraphicRepr::Attach(rowTable, columnTable);
    // Pairs lie row after row: with 8 columns the next row is 8 pairs on and the next column 1, so
    // row 2, column 3 is pair 19 counting from 0.
    rowStride = columnTable ? static_cast<std::int32_t>(columnTable->Count()) : 0;
    columnStride = 1;
}

void MatrixRepr::Transpose() {
    // The old orientation is noted before the flags flip, as it decides which stride to carry
    // over. With 8 columns, strides 8 and 1 become 1 and 8, and a second call restores them.
    const bool wasHorizontal = horizontal;
    vertical = !vertical;
    horizontal = !horizontal;
    if (wasHorizontal) {
        // The column stride must be copied before the next line overwrites it with 1.
        rowStride = columnStride;
        columnStride = 1;
    } else {
        columnStride = rowStride;
        rowStride = 1;
    }
}

// Worked out from the column table at each call, so it follows the table's present count, unlike
// the field rowStride, which Attach sets once. In horizontal orientation neighbouring screen rows
// are neighbouring columns of the layer, hence 1.
std::uint32_t MatrixRepr::GetRowStride() const {
    if (horizontal) return 1;
    return columnTable_ ? columnTable_->Count() : 0;
}

std::uint32_t MatrixRepr::GetColStride() const {
    if (!horizontal) return 1;
    return columnTable_ ? columnTable_->Count() : 0;
}

TableEntrySlots* MatrixRepr::GetRowSelection() const {
    const KTableInfo* t = GetRowTable();
    return t ? t->GetSelection() : nullptr;
}

TableEntrySlots* MatrixRepr::GetColSelection() const {
    const KTableInfo* t = GetColTable();
    return t ? t->GetSelection() : nullptr;
}

void MatrixRepr::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "GraphicParameters");
    // A layer or subset that is not shown is written as an empty name, which ReadXml reads back as
    // none. GroupColour comes from a setting outside this object.
    node.Attribute("Vertical", vertical)
        .Attribute("Horizontal", horizontal)
        .Attribute("ShowNumbers", showNumbers != 0)
        .Attribute("Precision", precision)
        .Attribute("Layer", layerRecord_ && !layer_.IsEmpty() ? layerRecord_->name : std::string())
        .Attribute("Subset", subsetRecord_ && !subset_.IsEmpty() ? subsetRecord_->name : std::string())
        .Attribute("GroupColour", DefaultColourPosition())
        .Attribute("MinimalSimilarity", minimalSimilarity)
        .Attribute("ErrorAsTriangle", errorAsTriangle);
    rowLayout.WriteXml(writer, "Row");
    columnLayout.WriteXml(writer, "Column");
    XmlWriteNode palettes(writer, "Palettes");
    palettes.Attribute("Value", valuePalette).Attribute("Error", errorPalette);
}

namespace {

// Indices past the list, negative ones among them (compared unsigned), become the last index.
std::int32_t HeldToPalettes(std::int32_t index, std::size_t count) {
    // Without palettes, count - 1 would wrap to a huge number and hold nothing back. With five, -1
    // compares as 4294967295 and becomes 4, as does 7.
    if (count == 0) return 0;
    if (static_cast<std::uint32_t>(index) > count - 1) return static_cast<std::int32_t>(count - 1);
    return index;
}

} // namespace

// The session's variables must exist and hold their values before this runs, since layer and
// subset are found by name.
void MatrixRepr::ReadXml(XmlReader& reader, const SessionLookup& session) {
    XmlReadNode node(reader, "GraphicParameters");
    bool readVertical = true;
    bool readHorizontal = false;
    bool readShowNumbers = true;
    std::int32_t readPrecision = 2;
    std::string layerName;
    std::string subsetName;
    int groupColour = 0;
    float readSimilarity = 0.0f;
    bool readTriangle = true;
    node.ReadAttribute("Vertical", readVertical);
    node.ReadAttribute("Horizontal", readHorizontal);
    node.ReadAttribute("ShowNumbers", readShowNumbers);
    node.ReadAttribute("Precision", readPrecision);
    reader.ReadAttribute("Layer", layerName);
    reader.ReadAttribute("Subset", subsetName);
    node.ReadAttribute("GroupColour", groupColour);
    node.ReadAttribute("MinimalSimilarity", readSimilarity);
    node.ReadAttribute("ErrorAsTriangle", readTriangle);
    // Up to here only locals have changed. The later parts take effect one by one, so an error
    // raised for the subset comes after the new layer is already in place.
    if (!node.Found() || !reader.Ok()) return;
    vertical = readVertical;
    horizontal = readHorizontal;
    showNumbers = readShowNumbers ? 1 : 0;
    precision = readPrecision;
    minimalSimilarity = readSimilarity;
    errorAsTriangle = readTriangle;

    script::VariableRecord* layerVariable = layerName.empty() ? nullptr : session.FindVariable(layerName);
    if (KLayerAccess* l = ValueOfType<KLayerAccess>(layerVariable)) {
        layer_ = *l;
        layerRecord_ = layerVariable;
    } else {
        layer_ = KLayerAccess::Empty();
        layerRecord_ = nullptr;
    }
    script::VariableRecord* subsetVariable = subsetName.empty() ? nullptr : session.FindVariable(subsetName);
    if (KSubsetAccess* s = ValueOfType<KSubsetAccess>(subsetVariable)) {
        subset_ = *s;
        subsetRecord_ = subsetVariable;
    } else {
        subset_ = KSubsetAccess::Empty();
        subsetRecord_ = nullptr;
    }
    // This sets the position shared beyond these parameters, so reading one matrix changes it for
    // other users of the setting too.
    SetDefaultColourPosition(groupColour);

    rowLayout.ReadXml(reader, "Row");
    columnLayout.ReadXml(reader, "Column");
    XmlReadNode palettes(reader, "Palettes");
    // The current indices are the starting values, and the members change only if the element is
    // found and the reader is still in order.
    std::int32_t value = valuePalette;
    std::int32_t error = errorPalette;
    palettes.ReadAttribute("Value", value);
    palettes.ReadAttribute("Error", error);
    if (!palettes.Found() || !reader.Ok()) return;
    // Indices are held to the list as it is now, so custom palettes must be added beforehand: with
    // five palettes a stored 6 becomes 4 for good.
    valuePalette = HeldToPalettes(value, GetPaletteCount());
    errorPalette = HeldToPalettes(error, GetPaletteCount());
}

} // namespace session
