// The dendrogram strips beside the matrix: the row strip (root left, leaves down the rows) and the column
// strip (the same tree turned: root at the top, leaves along the columns), drawing and hit test.
#pragma once

#include "platform/qt/gdi.h"

class DendroNode;

namespace platform::qt {
class DC;
}

namespace views {

struct StripGeometry {
    DendroNode* root = nullptr;
    const DendroNode* cursor = nullptr;
    int cursorOffset = 0;
    bool neighbourJoining = false;
    bool upToDate = true;
    bool columns = false;        // the turned strip
    bool honourCollapsed = true; // the column strip ignores collapsed flags outside the symmetric view
    bool showCursor = true;
    int cellSize = 16; // row height, or column width
    int skip = 1;
    int depthExtent = 200; // client width of a row strip, client height of a column strip
    int clipFirst = 0;     // clip range along the leaves, content pixels
    int clipLast = 0;

    // Pixels per layout unit (100 per leaf).
    double Scale() const { return cellSize * 0.01 / (skip > 0 ? skip : 1); }
};

// Paints the strip; the DC's window origin is set by the caller to the scroll position. The level pixel of
// every visited node is written into its x.
void PaintDendrogramStrip(platform::qt::DC& dc, const StripGeometry& g);

struct StripHit {
    DendroNode* node = nullptr;
    int offset = 0;
};

// The node or branch under a point: `level` is the pixel along the depth axis, `across` the content
// pixel along the leaves. The strip must have been painted (or laid out) with the same geometry.
StripHit HitTestStrip(const StripGeometry& g, int level, int across);

// Sets the level pixels of the whole tree as a paint would, for a hit test before the first paint.
void LayoutStripLevels(const StripGeometry& g);

} // namespace views
