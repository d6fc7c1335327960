// What the dendrogram tab shows of a tree: the names of its linkage and measure, the similarity of the
// node under the cursor, and the similarity scale drawn on the row strip's horizontal mapping.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class Dendrogram;
class QGroupBox;
class QLabel;

namespace platform::qt {
class DC;
}

namespace script {
class VariableRecord;
}

namespace views {

class KDendrFrame;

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

// Tab "Dendrogram" of a top pane: the axis's tree (layer, linkage, measure) and the node under the axis's
// branch cursor (similarity, subcount, the leaf's key); the row tab carries the similarity scale below.
class KDendrogramTab : public QWidget {
public:
    enum : int {
        kTemplateId = 394, kGroupId = 1101, kLayerId = 1102, kMethodId = 1103, kMeasureId = 1073, kNodeId = 1104,
        kSimilarityId = 1118, kSubcountId = 1125, kItemId = 1124,
    };
    // `scale` (the row tab's similarity scale, control 1006) is taken over as the tab's bottom part.
    KDendrogramTab(KDendrFrame& frame, bool isRow, QWidget* scale, QWidget* parent);
    // The layer whose tree of the axis is shown; none shows an empty tab.
    void SetDendrogram(script::VariableRecord* layer);
    // Rewrites the labels: after SetDendrogram and whenever the axis's branch cursor moved.
    void UpdateInfo();
    QString LabelText(int id) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetFitted(QLabel* label, const std::string& text);
    Dendrogram* Tree() const;

    KDendrFrame& frame_;
    bool isRow_;
    script::VariableRecord* layer_ = nullptr;
    QGroupBox* group_ = nullptr;
    QLabel* layerLabel_ = nullptr;
    QLabel* method_ = nullptr;
    QLabel* measure_ = nullptr;
    QLabel* similarity_ = nullptr;
    QLabel* subcount_ = nullptr;
    QLabel* item_ = nullptr;
};

} // namespace views
