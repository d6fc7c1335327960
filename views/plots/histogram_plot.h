// The histogram plot: for each profile the number of its values at the x entries in each of b equal bins
// between the lowest and highest value of all profiles, the profiles' bars side by side within a bin.
#pragma once

#include <vector>

#include "views/plots/plot_type_base.h"

namespace views {

// b = the integer part of min(50, sqrt(entries)), at least 1 when there are entries; 0 for none.
int HistogramBinCount(std::size_t entries);
// Bin k holds [lowest + k w, lowest + (k + 1) w); the highest value joins the last bin. A zero width (all
// values equal) puts every value in bin 0.
int HistogramBin(float value, float lowest, float width, int bins);

class HistoPlot : public PlotTypeBase {
public:
    using PlotTypeBase::PlotTypeBase;
    void Draw(platform::qt::DC& dc, platform::qt::Rect& rect) override;
    void GetRange(float& xMin, float& xMax, float& yMin, float& yMax) override;
    void EntriesInRect(const platform::qt::Rect&, std::vector<std::uint32_t>&) override {}
    session::CurveItem* ProfileAt(int, int) override { return nullptr; }
    int PositionOfEntry(std::uint32_t) override { return -1; }

    float BinWidth() const { return binWidth_; }
    float Lowest() const { return lowest_; }
    float Highest() const { return highest_; }
    // One list per profile in list order, one count per bin.
    const std::vector<std::vector<int>>& Counts() const { return counts_; }

private:
    float binWidth_ = 0;
    float lowest_ = 0;
    float highest_ = 0;
    std::vector<std::vector<int>> counts_;
};

} // namespace views
