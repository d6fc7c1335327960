// A data window for the print tests: n rows by m columns with the cells, blocks, tables, groups, trees and
// profiles a test gives it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "script/core/error.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/palette.h"
#include "session/table_info.h"
#include "views/print/print_source.h"

namespace print_test {

// Answers the print layout's questions about a data window from plain public fields, so a test
// changes what it needs and passes the object on by pointer. The constructor gives a consistent
// start: entries counted from 0 on both axes, tables and groups of the same sizes, and no blocks,
// trees or profiles. An override that reads a field does so at the time of the call, so a later
// change shows at the next call. Nothing checks the fields against each other: blocks a test adds
// must stay within the rows.
class FakeSource : public views::PrintSource {
public:
    FakeSource(int rows, int columns, int cellPixels = 16) : cell(cellPixels) {
        // Position r holds entry r. AxisEnd counts these lists, while the tables and groups keep
        // the constructor's counts if a test resizes a list.
        for (int r = 0; r < rows; ++r)
            rowEntries.push_back(static_cast<std::uint32_t>(r));
        for (int c = 0; c < columns; ++c)
            colEntries.push_back(static_cast<std::uint32_t>(c));
        values.ApplyBuiltIn(session::KPalette::kGreenRed2);
        errors.ApplyBuiltIn(session::KPalette::kGrayScale);
        rowTable.SetEntryCount(static_cast<std::uint32_t>(rows));
        colTable.SetEntryCount(static_cast<std::uint32_t>(columns));
        rowGroups = std::make_unique<session::Groups>(static_cast<std::uint32_t>(rows));
        colGroups = std::make_unique<session::Groups>(static_cast<std::uint32_t>(columns));
    }

    bool IsVertical() const override { return vertical; }
    bool IsDataView() const override { return dataView; }
    bool ShowNumbers() const override { return numbers; }
    int Decimals() const override { return decimals; }
    bool ErrorBars() const override { return errorBars; }
    float MinimalSimilarity() const override { return minimalSimilarity; }
    int GroupStyle(bool rowAxis) const override { return rowAxis ? rowGroupStyle : colGroupStyle; }
    // Both branches are member vectors of one type, so the span views the member itself and not a
    // temporary copy; resizing that vector invalidates it.
    std::span<const std::uint32_t> Entries(bool rowAxis) const override { return rowAxis ? rowEntries : colEntries; }
    std::span<const views::PrintBlock> Blocks(bool rowAxis) const override {
        return rowAxis ? std::span<const views::PrintBlock>(blocks) : std::span<const views::PrintBlock>();
    }
    // The pixel end of an axis: cells of `cell` pixels, a block taking a fifth of a cell per entry.
    int AxisEnd(bool rowAxis) const override {
        // Zero is a usable override, since just a negative value asks for the computed end.
        if (axisEndOverride[rowAxis ? 0 : 1] >= 0) return axisEndOverride[rowAxis ? 0 : 1];
        const int n = static_cast<int>((rowAxis ? rowEntries : colEntries).size());
        int inBlocks = 0;
        if (rowAxis)
            for (const views::PrintBlock& b : blocks)
                inBlocks += b.count;
        // Multiplying before dividing keeps the fifth exact for longer: 200 rows with 180 in a
        // block at 16 pixels give 320 + 2880 / 5 = 896, where 16 / 5 taken first would truncate to
        // 3.
        return cell * (n - inBlocks) + cell * inBlocks / 5;
    }
    KElement Cell(int row, int column) const override {
        if (cellFunction) return cellFunction(row, column);
        return KElement(static_cast<float>(row + column), 0.0f);
    }
    float LayerMin() const override { return minimum; }
    float LayerMax() const override { return maximum; }
    float LargestError() const override { return largestError; }
    std::vector<std::uint32_t> HistogramCounts(bool v) const override { return v ? valueCounts : errorCounts; }
    const session::KPalette& Palette(bool v) const override { return v ? values : errors; }
    const session::KTableInfo* Table(bool rowAxis) const override { return rowAxis ? &rowTable : &colTable; }
    int FieldExtent(bool rowAxis, int) const override { return fieldPixels[rowAxis ? 0 : 1]; }
    const session::Groups& CurrentGroups(bool rowAxis) const override {
        // Thrown before the group pointers are touched, so a test can make building a layout fail
        // halfway.
        if (groupsMissing) throw KError("Accessing undefined reference!");
        return rowAxis ? *rowGroups : *colGroups;
    }
    Dendrogram* Tree(bool rowAxis) const override { return rowAxis ? rowTree : colTree; }
    int SimilarityIndex(int row) const override { return row + 1; }
    std::vector<const session::CurveItem*> Profiles(bool rowAxis) const override {
        return rowAxis ? rowProfiles : colProfiles;
    }
    float ProfileMin(bool) const override { return profileMin; }
    float ProfileMax(bool) const override { return profileMax; }
    std::string SubsetName() const override { return "Complete set"; }
    std::string LayerName() const override { return "expr"; }

    int cell;
    bool vertical = true;
    bool dataView = true;
    bool numbers = false;
    int decimals = 2;
    bool errorBars = false;
    float minimalSimilarity = 0.0f;
    int rowGroupStyle = 0;
    int colGroupStyle = 0;
    std::vector<std::uint32_t> rowEntries, colEntries;
    std::vector<views::PrintBlock> blocks;
    // Index 0 is the row axis and 1 the column axis, as in fieldPixels.
    int axisEndOverride[2] = {-1, -1};
    std::function<KElement(int, int)> cellFunction;
    // Set apart from the cells: by default cell (39, 9) is 48 although the maximum stays 10.
    float minimum = 0.0f, maximum = 10.0f, largestError = 1.0f;
    std::vector<std::uint32_t> valueCounts, errorCounts;
    session::KPalette values, errors;
    session::KTableInfo rowTable, colTable;
    int fieldPixels[2] = {0, 0};
    std::unique_ptr<session::Groups> rowGroups, colGroups;
    bool groupsMissing = false;
    // Borrowed, as are the profile pointers below: the test keeps the objects alive while the
    // source is in use.
    Dendrogram* rowTree = nullptr;
    Dendrogram* colTree = nullptr;
    std::vector<const session::CurveItem*> rowProfiles, colProfiles;
    float profileMin = 0.0f, profileMax = 1.0f;
};

} // namespace print_test
