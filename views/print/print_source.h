// What the print objects read of a data window: its axes in display order with their collapsed blocks,
// the cells and statistics of the shown layer, the palettes and switches of the graphic parameters, the
// information tables and groups, the trees and the profiles. The data window implements it over the state
// it paints from, so a page shows what the window shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "script/core/element.h"

class Dendrogram;

namespace session {
class CurveItem;
class Groups;
class KPalette;
class KTableInfo;
} // namespace session

namespace views {

// A collapsed block along an axis: its first displayed entry, the entries it covers, where it ends along
// the axis in hundredths of a cell (an entry inside a block takes a fifth of a cell), and for row blocks
// the mean and spread of its rows per displayed column (a negative spread: no value).
struct PrintBlock {
    int first = 0;
    int count = 0;
    int end = 0;
    std::vector<float> means;
    std::vector<float> spreads;
};

class PrintSource {
public:
    virtual ~PrintSource() = default;

    // The graphic parameters' Vertical flag: the row axis shows the session's rows.
    virtual bool IsVertical() const = 0;
    // Values (true) or errors are shown.
    virtual bool IsDataView() const = 0;
    virtual bool ShowNumbers() const = 0;
    // Digits after the decimal point of the numbers in cells.
    virtual int Decimals() const = 0;
    virtual bool ErrorBars() const = 0;
    // The shaded similarity view's minimum similarity, a fraction.
    virtual float MinimalSimilarity() const = 0;
    // How the groups of an axis are marked: 0 dots, 2 coloured symbols, 3 names, others a symbol string.
    virtual int GroupStyle(bool rowAxis) const = 0;

    // The session indices of the displayed entries of an axis, in display order.
    virtual std::span<const std::uint32_t> Entries(bool rowAxis) const = 0;
    // The collapsed blocks of an axis in entry order.
    virtual std::span<const PrintBlock> Blocks(bool rowAxis) const = 0;
    // The data view's pixel position of the end of the axis' last entry, gaps of blocks included.
    virtual int AxisEnd(bool rowAxis) const = 0;

    // The pair shown at displayed row i and displayed column j; absent (error -1) without a layer.
    virtual KElement Cell(int row, int column) const = 0;
    // The shown layer's value range and largest error, as the colours map them.
    virtual float LayerMin() const = 0;
    virtual float LayerMax() const = 0;
    virtual float LargestError() const = 0;
    // The counts of the layer's value (or error) histogram, at least 500 of them; empty without one.
    virtual std::vector<std::uint32_t> HistogramCounts(bool values) const = 0;
    virtual const session::KPalette& Palette(bool values) const = 0;

    // The information table along an axis, null without one.
    virtual const session::KTableInfo* Table(bool rowAxis) const = 0;
    // The data view's width (rows) or height (columns) of an information field, in pixels; 0 when never set.
    virtual int FieldExtent(bool rowAxis, int field) const = 0;
    // The current groups of the table along an axis; raises "Accessing undefined reference!" when its
    // grouping variable has no value.
    virtual const session::Groups& CurrentGroups(bool rowAxis) const = 0;

    // The tree ordering an axis, null when none is shown; looked up on every call.
    virtual Dendrogram* Tree(bool rowAxis) const = 0;
    // The row tree's matrix index (1-based) of displayed row i; 0 when it has none.
    virtual int SimilarityIndex(int row) const = 0;

    // The profiles drawn along an axis, in list order.
    virtual std::vector<const session::CurveItem*> Profiles(bool rowAxis) const = 0;
    // The value range of the profiles of an axis.
    virtual float ProfileMin(bool rowAxis) const = 0;
    virtual float ProfileMax(bool rowAxis) const = 0;

    // What a copied page is named after.
    virtual std::string SubsetName() const = 0;
    virtual std::string LayerName() const = 0;
};

} // namespace views
