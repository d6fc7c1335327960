// The time plot: profiles drawn against the times of their x entries, on a time axis in days, hours,
// minutes or seconds chosen from the visible span.
#pragma once

#include <string>
#include <vector>

#include "views/plots/plot_type_base.h"

namespace views {

// Seconds per unit of the axis for a visible span in seconds, and the unit's name.
float TimeUnitForSpan(float seconds, std::string* name = nullptr);

class TimePlot : public PlotTypeBase {
public:
    using PlotTypeBase::PlotTypeBase;
    void Draw(platform::qt::DC& dc, platform::qt::Rect& rect) override;
    void GetRange(float& xMin, float& xMax, float& yMin, float& yMax) override;
    void EntriesInRect(const platform::qt::Rect& rect, std::vector<std::uint32_t>& entries) override;
    session::CurveItem* ProfileAt(int x, int y) override;
    int PositionOfEntry(std::uint32_t entry) override;

    // The x entries by ascending time; entries of equal time keep their subset order.
    const std::vector<std::uint32_t>& TimeOrder() const { return timeOrder_; }
    float TimeUnit() const { return timeUnit_; }
    const std::string& UnitName() const { return unitName_; }

protected:
    // Seconds of an entry, from the x axis's information table.
    float EntryTime(std::uint32_t entry) const;
    // The x pixel of an entry under the mapping of the last draw.
    float EntryPixel(std::uint32_t entry) const;
    // The entry of the time order nearest to x, below 10 pixels; -1 for none.
    std::int64_t NearestEntry(int x) const;
    // Time unit and name from the visible span.
    void ChooseUnit();
    // The captions at the left and bottom, when they fit below `limit` times the caption font size;
    // the rectangle then loses the caption band.
    void DrawCaptions(platform::qt::DC& dc, platform::qt::Rect& rect, int S, int limit);

    std::vector<std::uint32_t> timeOrder_;
    float timeUnit_ = 1.0f;
    std::string unitName_ = "seconds";
};

} // namespace views
