// The layout rules of the data-matrix window's splitter: how the columns and rows share the client area,
// where the bars lie, and which bar a point grabs.
#pragma once

#include <vector>

namespace views {

// One column or row of the splitter: the size asked for, the least it may have and the size it got.
struct SplitTrack {
    int ideal = 0;
    int minimum = 0;
    int current = 0;
};

// Rows: each keeps at least its minimum while space lasts and the last takes whatever remains.
void LayoutSplitRows(std::vector<SplitTrack>& rows, int available, int gap);
// Columns: the last keeps its ideal size, taking a shortfall from the column before it; spare width goes
// to the column before the last. True when that column grew.
bool LayoutSplitColumns(std::vector<SplitTrack>& columns, int available, int gap);

// Hit codes: 0 none, 101 + row for the bar below a row, 201 + column for the bar right of a column,
// 301 + 15 x row + column for a crossing. Each bar's zone reaches 2 pixels beyond it on both sides.
int SplitHitTest(const std::vector<SplitTrack>& columns, const std::vector<SplitTrack>& rows, int gap, int x,
                 int y);

// The end of a drag of the bar right of `column` to x (the bar's new left edge). For the bar before the
// last column the last column's ideal changes instead; a size below the minimum hides the column (0).
void TrackSplitColumn(std::vector<SplitTrack>& columns, int gap, int column, int x);
void TrackSplitRow(std::vector<SplitTrack>& rows, int gap, int row, int y);

// The left (top) edge of track i after a layout.
int SplitTrackStart(const std::vector<SplitTrack>& tracks, int gap, int i);

} // namespace views
