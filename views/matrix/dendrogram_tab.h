// What the dendrogram tab shows of a tree: the names of its linkage and measure, the similarity of the
// node under the cursor, and the similarity scale drawn on the row strip's horizontal mapping.
#pragma once

#include <string>
#include <vector>

namespace platform::qt {
class DC;
}

namespace views {

// "UPGMA" ... "UPGMA (large N/p)" for 0..6; empty for any other value.
std::string LinkageName(int cluster);
// "Pearson correlation" ... "Custom Correlation" for 0..7; empty for any other value.
std::string MeasureName(int similarity);
// "Similarity: 87.5%" for a node distance of 2000 (160 distance units make one percent).
std::string NodeSimilarityText(int distance);

struct ScaleTick {
    int x = 0;     // the tick line
    int textX = 0; // the label's centre: one pixel left of the tick for the first
    bool labelled = false;
    std::string label; // 100 - v, "%0.0lf"
};
// The ticks of a scale w pixels wide over a tree of maximum depth D (taken as 1 when 0).
std::vector<ScaleTick> SimilarityScaleTicks(int w, int maxDepth);
// Draws the scale along the bottom edge of (0, 0, w, bottom).
void PaintSimilarityScale(platform::qt::DC& dc, int w, int bottom, int maxDepth);

} // namespace views
