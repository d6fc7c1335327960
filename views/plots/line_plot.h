// The line plot: each profile a polyline over the entry slots. With many profiles it becomes a box
// summary per entry (quartiles split at the median, whiskers, outliers) under the current profile's line.
// BoxPlot is the same renderer, summarising from three profiles on.
#pragma once

#include <vector>

#include "views/plots/char_plot.h"

namespace views {

struct BoxStatistics {
    float median = 0;
    float lowerQuartile = 0;
    float upperQuartile = 0;
    // The largest float when there is no upper whisker, its negative when there is no lower one.
    float upperWhisker = 0;
    float lowerWhisker = 0;
    // Values beyond these are outliers.
    float lowerFence = 0;
    float upperFence = 0;
};

// Sorts the values. The fences lie 1.5 times each quartile's distance from the median beyond it.
BoxStatistics ComputeBoxStatistics(std::vector<float>& values);

class LinePlot : public CharPlot {
public:
    using CharPlot::CharPlot;
    void Draw(platform::qt::DC& dc, platform::qt::Rect& rect) override;
    void GetRange(float& xMin, float& xMax, float& yMin, float& yMax) override;
    session::CurveItem* ProfileAt(int x, int y) override;
    bool ShowsBoxes() const override;
    // One element per x position; empty when no summary is shown or the entries are 250 or more.
    void ComputeBoxes();
    const std::vector<BoxStatistics>& Boxes() const { return boxes_; }

protected:
    // How one profile is drawn: the final pass of the current profile gets the halo above the slot width.
    struct Pass {
        bool final = false;
        float haloAbove = 4;
        bool symbols = true;
        // Symbol size in pixels.
        int u = 2;
    };
    // The editable plots draw their profiles the same way.
    void DrawProfile(platform::qt::DC& dc, session::CurveItem& curve, const SlotGeometry& geo,
                     const Pass& pass);
    void DrawBoxes(platform::qt::DC& dc, const SlotGeometry& geo, int u);

private:
    std::vector<BoxStatistics> boxes_;
};

class BoxPlot : public LinePlot {
public:
    using LinePlot::LinePlot;
    bool ShowsBoxes() const override;
};

} // namespace views
