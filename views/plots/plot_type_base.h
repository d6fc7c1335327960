// The plot renderer: draws one plot kind into any device context and answers the view's hit tests from
// the plot area and scales of its last draw.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/qt/dc.h"
#include "session/subset.h"
#include "views/plots/plot_settings.h"

namespace session {
class KTableInfo;
class Session;
} // namespace session

namespace views {

class PlotTypeBase {
public:
    PlotTypeBase(PlotSettings& settings, session::KSubsetAccess subset, session::Session& session)
        : settings_(settings), subset_(std::move(subset)), session_(session) {}
    virtual ~PlotTypeBase() = default;
    PlotTypeBase(const PlotTypeBase&) = delete;
    PlotTypeBase& operator=(const PlotTypeBase&) = delete;

    // Makes room for the view's scroll bars and draws.
    void Paint(platform::qt::DC& dc, platform::qt::Rect rect);
    // Lays the rectangle out as it draws, so callers pass a copy.
    virtual void Draw(platform::qt::DC& dc, platform::qt::Rect& rect) = 0;
    // Widens the four extremes to the data and rebuilds the renderer's caches.
    virtual void GetRange(float& xMin, float& xMax, float& yMin, float& yMax) = 0;
    // Appends entry numbers; an empty rectangle asks for the one entry at its top-left corner.
    virtual void EntriesInRect(const platform::qt::Rect& rect, std::vector<std::uint32_t>& entries) = 0;
    virtual session::CurveItem* ProfileAt(int x, int y) = 0;
    virtual int PositionOfEntry(std::uint32_t entry) = 0;
    // 3.5 mm in device pixels.
    virtual int SymbolSize(platform::qt::DC& dc, const platform::qt::Rect& rect) const;
    virtual bool ShowsBoxes() const { return false; }

    // The data range with the scales' padding; nothing changes while every profile is up to date.
    void AutoRange(float& xMin, float& xMax, float& yMin, float& yMax);
    static float PixelsPerMillimetre(platform::qt::DC& dc, const platform::qt::Rect& rect);

    // The entries along x in display order: the subset's columns for row profiles, else its rows.
    const std::vector<std::uint32_t>& XEntries() const;
    const session::KTableInfo* XTable() const;
    PlotSettings& Settings() { return settings_; }
    const session::KSubsetAccess& Subset() const { return subset_; }

protected:
    PlotSettings& settings_;
    session::KSubsetAccess subset_;
    session::Session& session_;
};

// Heights of the view's scroll bars, read once.
int HorizontalScrollBarHeight();
int VerticalScrollBarWidth();

// Above 50 profiles or 500 entries the plots leave out symbols, error bars and ticks, unless the output is
// larger than 2000 pixels (printing, pictures).
bool IsLargeOutput(const platform::qt::Rect& rect);
bool IsSimplified(std::size_t profiles, std::size_t entries, const platform::qt::Rect& rect);

// Truncates a pixel position, keeping far-off values inside what the drawing calls take.
int ToPixelInt(float v);

} // namespace views
