// The splitter's layout rules for the data-matrix window.
#include "views/matrix/pane_layout.h"

#include <algorithm>
#include <climits>

namespace views {

namespace {

// Both layouts start alike: the free space after every minimum and gap, and every track but the last at
// its ideal size (0 when the ideal is below the minimum).
int StartLayout(std::vector<SplitTrack>& tracks, int available, int gap) {
    // This can go negative: 50 pixels, a gap of 4 and two minimums of 30 give 50 - 4 - 60 = -14,
    // and the callers then squeeze or hide tracks.
    int free = std::max(available, 0) - gap * (static_cast<int>(tracks.size()) - 1);
    for (const SplitTrack& t : tracks)
        free -= t.minimum;
    for (std::size_t i = 0; i + 1 < tracks.size(); ++i) {
        SplitTrack& t = tracks[i];
        // The 0 is stored in ideal itself, so the track stays hidden in later layouts, however
        // large the window, until a new ideal is set.
        if (t.ideal < t.minimum) t.ideal = 0;
        t.current = t.ideal;
    }
    return free;
}

} // namespace

// One pass from the first row on, with the minimums of later rows still held back in free. With
// 200 pixels, a gap of 4, a first row of 100 (minimum 20) and a last minimum of 30, free starts at
// 146, the first row leaves 66 and the last gets 96.
void LayoutSplitRows(std::vector<SplitTrack>& rows, int available, int gap) {
    if (rows.empty()) return;
    int free = StartLayout(rows, available, gap);
    rows.back().current = INT_MAX;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SplitTrack& t = rows[i];
        const bool last = i + 1 == rows.size();
        free += t.minimum;
        if (free >= 0 && t.current != 0) {
            if (free < t.current) {
                t.current = free;
                free = 0;
            } else {
                free -= t.current;
            }
        } else if (!last) {
            t.current = 0;
        }
        // If free is still negative, this track got nothing, so its gap is handed on to the tracks
        // after it.
        if (!last && free < 0) free += gap;
    }
    // The INT_MAX marker survives when no room was left for the last row and must not leave here
    // as a size.
    if (rows.back().current == INT_MAX || rows.back().current < 0) rows.back().current = 0;
}

bool LayoutSplitColumns(std::vector<SplitTrack>& columns, int available, int gap) {
    if (columns.empty()) return false;
    int free = StartLayout(columns, available, gap);
    const std::size_t n = columns.size();
    // A last column narrower than its minimum (XPane3 below a scroll bar's width) is hidden too.
    if (columns.back().ideal < columns.back().minimum) columns.back().ideal = 0;
    columns.back().current = columns.back().ideal;
    for (std::size_t i = 0; i < n; ++i) {
        SplitTrack& t = columns[i];
        const bool last = i + 1 == n;
        free += t.minimum;
        if (free >= 0 && t.current != 0) {
            if (free < t.current) {
                if (!last || n < 2) {
                    t.current = free;
                } else {
                    // The last column keeps its width as long as the one before it can give it up.
                    SplitTrack& before = columns[n - 2];
                    // With 150 pixels, a gap of 4 and columns of 100 and 80 (minimums 20), the
                    // last finds 46 free and is 34 short; the first shrinks to 66, and 66 + 4 + 80
                    // = 150.
                    const int shortfall = t.current - free;
                    if (before.current > shortfall) {
                        before.current -= shortfall;
                    } else {
                        // The two columns share before.current + free pixels: the one before keeps
                        // a single pixel and the last gets the rest.
                        t.current = std::max(0, before.current + free - 1);
                        before.current = 1;
                    }
                }
                free = 0;
            } else {
                free -= t.current;
            }
        } else if (!last) {
            t.current = 0;
        }
        if (!last && free < 0) free += gap;
    }
    if (free > 0 && n >= 2) {
        // Only current grows; the next layout starts from the unchanged ideal again.
        columns[n - 2].current += free;
        return true;
    }
    return false;
}

int SplitTrackStart(const std::vector<SplitTrack>& tracks, int gap, int i) {
    int x = 0;
    for (int k = 0; k < i && k < static_cast<int>(tracks.size()); ++k)
        x += tracks[static_cast<std::size_t>(k)].current + gap;
    return x;
}

int SplitHitTest(const std::vector<SplitTrack>& columns, const std::vector<SplitTrack>& rows, int gap, int x,
                 int y) {
    auto barAt = [gap](const std::vector<SplitTrack>& tracks, int p) {
        int start = 0;
        for (std::size_t i = 0; i + 1 < tracks.size(); ++i) {
            start += tracks[i].current;
            // After a first column of 100 with a gap of 4, x from 98 to 105 hits. Where zones
            // overlap around a hidden track, the earlier bar wins.
            if (p >= start - 2 && p < start + gap + 2) return static_cast<int>(i);
            start += gap;
        }
        return -1;
    };
    const int c = barAt(columns, x), r = barAt(rows, y);
    // Row bar 1 and column bar 2 give 301 + 15 + 2 = 318. Codes stay distinct only with at most 15
    // column bars.
    if (c >= 0 && r >= 0) return 301 + 15 * r + c;
    if (c >= 0) return 201 + c;
    if (r >= 0) return 101 + r;
    return 0;
}

// Only ideal changes here; the sizes on screen follow with the next LayoutSplitColumns.
void TrackSplitColumn(std::vector<SplitTrack>& columns, int gap, int column, int x) {
    const int n = static_cast<int>(columns.size());
    if (column < 0 || column + 1 >= n) return;
    if (column == n - 2) {
        // Dragging right narrows the last column, dragging left widens it.
        SplitTrack& last = columns.back();
        const int lastLeft = SplitTrackStart(columns, gap, n - 1);
        // With columns of 216 and 80 and a gap of 4 the last starts at 220; a drag to x = 196
        // moves its edge to 200, so its ideal becomes 80 + 20 = 100.
        last.ideal = std::max(0, last.current - (x + gap - lastLeft));
        if (last.ideal < last.minimum) last.ideal = 0;
        return;
    }
    SplitTrack& t = columns[static_cast<std::size_t>(column)];
    t.ideal = std::max(0, x - SplitTrackStart(columns, gap, column));
    if (t.ideal < t.minimum) t.ideal = 0;
}

void TrackSplitRow(std::vector<SplitTrack>& rows, int gap, int row, int y) {
    if (row < 0 || row + 1 >= static_cast<int>(rows.size())) return;
    SplitTrack& t = rows[static_cast<std::size_t>(row)];
    t.ideal = std::max(0, y - SplitTrackStart(rows, gap, row));
    if (t.ideal < t.minimum) t.ideal = 0;
}

} // namespace views
