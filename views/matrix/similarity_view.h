// Painting of the similarity matrix: every pair of row-axis entries in a blue-to-white ramp, from the
// distance codes of the row dendrogram.
#pragma once

#include <cstdint>
#include <span>

#include "platform/qt/gdi.h"

class SimilarityMatrix;

namespace platform::qt {
class DC;
}

namespace views {

struct SimilarityPaintSource {
    const SimilarityMatrix* matrix = nullptr;
    // Per displayed entry its 1-based index in the matrix (0: the entry has none, painted as unknown).
    std::span<const std::int32_t> matrixIndex;
    double minCorr = 0.0;           // the tree's minimum similarity
    float minimalSimilarity = 0.0f; // the graphic parameters' m, held to 0 <= m < 1
    int w = 16;
    int h = 16;
    int skip = 1;
    int currentRow = -1;
    int currentCol = -1;
    bool showNumbers = false;
};

// The stretched similarity of two displayed entries (1 for an entry with itself).
float StretchedSimilarity(const SimilarityPaintSource& s, int a, int b);

void PaintSimilarity(platform::qt::DC& dc, const SimilarityPaintSource& s, platform::qt::Point origin,
                     const platform::qt::Rect& clip);

} // namespace views
