// The graphic parameters of a data matrix: the shown layer and subset, the orientation, the cell layout of
// both screen axes, numbers in cells, the value and error palettes, and their stored element
// "GraphicParameters".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/layer.h"
#include "session/palette_container.h"
#include "session/popup_text.h"
#include "session/subset.h"

class SessionLookup;
class XmlReader;
class XmlWriter;

namespace script {
class VariableRecord;
} // namespace script

namespace session {

class KGraphicRepr;
class KTableInfo;
class TableEntrySlots;

// The cells along one screen axis. Block is the cell size in pixels, maximum width the largest block that
// zooming in reaches, and skip the number of entries per pixel once cells are down to one pixel.
struct AxisBlockLayout {
    // A skip this large already puts millions of entries on one pixel; zooming out stops there.
    static constexpr std::int32_t kMaxSkip = 1 << 24;

    std::int32_t maximumWidth = 16;
    std::int32_t block = 16;
    std::int32_t skip = 1;
    std::int32_t tab = 20;
    // How the field views mark groups beside the entries.
    enum GroupMode : std::int32_t {
        kGroupColour = 0,
        kGroupCharacter = 1,
        kGroupColouredCharacter = 2,
        kGroupName = 3
    };
    std::int32_t group = kGroupColour;

    // With skip 1 doubles block up to maximum width (the last step stops on it); otherwise halves skip.
    void ZoomIn();
    // With block 1 doubles skip; otherwise halves block.
    void ZoomOut();

    // Attributes MaximumWidth, Block, Skip, Tab and Group of an element of that name.
    void WriteXml(XmlWriter& writer, const char* name) const;
    void ReadXml(XmlReader& reader, const char* name);

    friend bool operator==(const AxisBlockLayout&, const AxisBlockLayout&) = default;
};

// An object that lives with graphic parameters and knows them (kept for the data-matrix views).
class GraphAttachment {
public:
    explicit GraphAttachment(std::string name) : name_(std::move(name)) {}
    virtual ~GraphAttachment() = default;
    const std::string& Name() const { return name_; }
    KGraphicRepr* Owner() const { return owner_; }
    void SetOwner(KGraphicRepr* owner) { owner_ = owner; }

private:
    std::string name_;
    KGraphicRepr* owner_ = nullptr;
};

// The palette list with how numbers are printed and which palettes colour values and errors.
class Graph : public PaletteContainer {
public:
    std::int32_t showNumbers = 1;
    std::int32_t precision = 2;
    // Indices into the palettes: "Gray scale" for errors, "Green/Red (II)" for values.
    std::int32_t errorPalette = 0;
    std::int32_t valuePalette = 3;
};

class KGraphicRepr : public Graph {
public:
    KGraphicRepr() = default;
    KGraphicRepr(const KGraphicRepr&) = delete;
    KGraphicRepr& operator=(const KGraphicRepr&) = delete;

    // Binds the parameters to a session's row and column tables.
    virtual void Attach(KTableInfo* rowTable, KTableInfo* columnTable);

    // The shown layer or subset with its variable; null, a variable without a value of that type, or an
    // empty handle clears both.
    void SetLayer(script::VariableRecord* variable);
    void SetSubset(script::VariableRecord* variable);
    // No layer, subset or tables.
    void Reset();

    const KLayerAccess& Layer() const { return layer_; }
    const KSubsetAccess& SubsetShown() const { return subset_; }
    script::VariableRecord* LayerRecord() const { return layerRecord_; }
    script::VariableRecord* SubsetRecord() const { return subsetRecord_; }
    KTableInfo* RowTableOfSession() const { return rowTable_; }
    KTableInfo* ColumnTableOfSession() const { return columnTable_; }

    void AddAttachment(std::unique_ptr<GraphAttachment> object);
    const std::vector<std::unique_ptr<GraphAttachment>>& Attachments() const { return attached_; }

    float minimalSimilarity = 0.0f;
    bool errorAsTriangle = true;

    // The popup of the matrix cells, read with these parameters; it is not stored with them.
    popup::ValuePopup& ValuePopup() { return valuePopup_; }
    const popup::ValuePopup& ValuePopup() const { return valuePopup_; }

protected:
    popup::ValuePopup valuePopup_{this};
    KLayerAccess layer_ = KLayerAccess::Empty();
    KSubsetAccess subset_ = KSubsetAccess::Empty();
    script::VariableRecord* layerRecord_ = nullptr;
    script::VariableRecord* subsetRecord_ = nullptr;
    KTableInfo* rowTable_ = nullptr;
    KTableInfo* columnTable_ = nullptr;
    std::vector<std::unique_ptr<GraphAttachment>> attached_;
};

// The parameters of the main matrix and of each data view. "Row" names the session's row table, "screen
// row" the vertical axis of the screen: with vertical set the row table runs down the screen.
class MatrixRepr : public KGraphicRepr {
public:
    MatrixRepr();

    // Also sets the row stride to the column table's entry count and the column stride to 1.
    void Attach(KTableInfo* rowTable, KTableInfo* columnTable) override;
    // Exchanges the screen axes.
    void Transpose();

    // The table, layout, pair stride and selection shown along the vertical (screen rows) or horizontal
    // (screen columns) axis of the screen.
    KTableInfo* GetRowTable() const { return vertical ? rowTable_ : columnTable_; }
    KTableInfo* GetColTable() const { return horizontal ? rowTable_ : columnTable_; }
    AxisBlockLayout& GetRowBlock() { return vertical ? rowLayout : columnLayout; }
    AxisBlockLayout& GetColBlock() { return horizontal ? rowLayout : columnLayout; }
    AxisBlockLayout& RowBlock() { return GetRowBlock(); }
    AxisBlockLayout& ColBlock() { return GetColBlock(); }
    // The step between the pairs of two neighbouring screen rows (columns) of the shown layer.
    std::uint32_t GetRowStride() const;
    std::uint32_t GetColStride() const;
    // The selection of the table on that screen axis, whose per-entry flags the views draw; null without
    // a table or a selection.
    TableEntrySlots* GetRowSelection() const;
    TableEntrySlots* GetColSelection() const;

    // The same, by screen axis: true for the vertical axis.
    KTableInfo* GetTable(bool verticalAxis) const { return verticalAxis ? GetRowTable() : GetColTable(); }
    AxisBlockLayout& GetBlock(bool verticalAxis) { return verticalAxis ? GetRowBlock() : GetColBlock(); }
    std::uint32_t GetStride(bool verticalAxis) const {
        return verticalAxis ? GetRowStride() : GetColStride();
    }
    TableEntrySlots* GetSelection(bool verticalAxis) const {
        return verticalAxis ? GetRowSelection() : GetColSelection();
    }

    void WriteXml(XmlWriter& writer) const;
    // Names of layers and subsets are looked up in the session: an unknown or empty name (or one of a
    // variable of another type) shows none; a variable without its object raises "Accessing undefined
    // reference!". Palette indices beyond the list become the last index.
    void ReadXml(XmlReader& reader, const SessionLookup& session);

    bool vertical = true;
    bool horizontal = false;
    std::int32_t rowStride = 0;
    std::int32_t columnStride = 0;
    AxisBlockLayout rowLayout{16, 16, 1, 20, false};
    AxisBlockLayout columnLayout{70, 16, 1, 10, false};
    // Kept for the data-matrix views.
    bool flag1 = true;
    bool flag2 = false;
    bool flag3 = true;
};

} // namespace session
