// The per-entry plots: one slot of equal width per x entry, with its label below. CharPlot draws the
// frame (captions, y axis, labels, shading, current and selected entries); BarPlot draws one bar per
// profile and entry.
#pragma once

#include "views/plots/plot_type_base.h"

namespace views {

// The slots of n entries between left and right under the zoom and offset of the x axis.
struct SlotGeometry {
    SlotGeometry(float left, float right, std::size_t n, float offset, float zoom);
    // Left edge of position p (of the visible ones), as a float.
    float Edge(int p) const { return x0 + static_cast<float>(p - first) * step; }
    float Centre(int p) const {
        return left + step * (static_cast<float>(p) + 0.5f - offset * static_cast<float>(n));
    }

    float left;
    float step;
    int first;
    // One past the last visible position.
    int end;
    float x0;
    std::size_t n;
    float offset;
};

class CharPlot : public PlotTypeBase {
public:
    using PlotTypeBase::PlotTypeBase;
    void Draw(platform::qt::DC& dc, platform::qt::Rect& rect) override;
    void GetRange(float& xMin, float& xMax, float& yMin, float& yMax) override;
    void EntriesInRect(const platform::qt::Rect& rect, std::vector<std::uint32_t>& entries) override;
    int PositionOfEntry(std::uint32_t entry) override;

protected:
    // The slots over the settings' plot area, as the hit tests see them.
    SlotGeometry AreaSlots() const;
    // The profiles in list order.
    std::vector<session::CurveItem*> Profiles() const;
};

class BarPlot : public CharPlot {
public:
    using CharPlot::CharPlot;
    void Draw(platform::qt::DC& dc, platform::qt::Rect& rect) override;
    session::CurveItem* ProfileAt(int x, int y) override;
};

} // namespace views
