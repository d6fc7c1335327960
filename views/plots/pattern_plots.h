// The editable pattern plots: a pattern of two profiles (the first gives the values and the upward
// tolerance as its errors, the second the downward tolerance) drawn with a diamond handle at each point
// and triangular handles at the tolerance caps, over entry slots or against entry times.
#pragma once

#include <array>
#include <memory>

#include "session/curve_list.h"
#include "views/plots/line_plot.h"
#include "views/plots/plot_labels.h"
#include "views/plots/plot_scales.h"
#include "views/plots/time_plot.h"

namespace views {

// What lies under the mouse: nothing, the pattern point, or the handle of a tolerance.
enum class PatternHandle { None, Point, Upper, Lower };

class PatternEditPlot {
public:
    virtual ~PatternEditPlot() = default;
    // The handle under a point; the entry it belongs to goes to `entry` when given.
    virtual PatternHandle HandleAt(int x, int y, std::int64_t* entry = nullptr) = 0;
};

// The handle nearest to y at an entry, from the pixel of the pattern value and the pixels of its two
// tolerances.
PatternHandle ChooseHandle(int y, int valuePixel, int upPixels, int downPixels);

class LineEditPlot : public LinePlot, public PatternEditPlot {
public:
    using LinePlot::LinePlot;
    void Draw(platform::qt::DC& dc, platform::qt::Rect& rect) override;
    // The profile the handle under the point edits: the first for the point and the upper handle.
    session::CurveItem* ProfileAt(int x, int y) override;
    PatternHandle HandleAt(int x, int y, std::int64_t* entry = nullptr) override;
};

class TimeEditPlot : public TimePlot, public PatternEditPlot {
public:
    using TimePlot::TimePlot;
    void Draw(platform::qt::DC& dc, platform::qt::Rect& rect) override;
    session::CurveItem* ProfileAt(int x, int y) override;
    // A point asks only for the nearest time; a rectangle for the times between its left and right.
    void EntriesInRect(const platform::qt::Rect& rect, std::vector<std::uint32_t>& entries) override;
    PatternHandle HandleAt(int x, int y, std::int64_t* entry = nullptr) override;
};

// The plot state of a pattern editor: the two pattern profiles, the plot settings with their labels and
// scales, and both editable renderers. The settings start with keys on both axes and linear scales.
class PatternPlot {
public:
    enum Label : int { kKey = 0, kGroup = 1, kTime = 2 };
    PatternPlot(session::KSubsetAccess subset, session::Session& session, bool rows);
    PatternPlot(const PatternPlot&) = delete;
    PatternPlot& operator=(const PatternPlot&) = delete;

    session::CurveList& Pattern() { return pattern_; }
    PlotSettings& Settings() { return settings_; }
    PlotTypeBase* Renderer() { return renderer_; }
    // The address the view reads the current renderer through.
    PlotTypeBase* const* RendererSlot() const { return &renderer_; }
    PatternEditPlot& Editor() { return renderer_ == &time_ ? static_cast<PatternEditPlot&>(time_) : line_; }
    // 0 the line plot over entry slots, 1 the time plot.
    int RendererIndex() const { return renderer_ == &time_ ? 1 : 0; }
    void SetRenderer(int index);
    int XLabelIndex() const { return xLabelIndex_; }
    void SetXLabel(int index);
    // 0 linear, 1 logarithmic.
    int XScaleIndex() const { return settings_.xScale == &xLog_ ? 1 : 0; }
    int YScaleIndex() const { return settings_.yScale == &yLog_ ? 1 : 0; }
    void SetScales(int x, int y);
    void SetSubset(session::KSubsetAccess subset);
    // The data range of the pattern; a scale that cannot show its range falls back to linear.
    void UpdateRange();

private:
    session::CurveList pattern_;
    PlotSettings settings_;
    std::array<std::unique_ptr<PlotSettings::LabelTypeBase>, 3> xLabels_;
    std::array<std::unique_ptr<PlotSettings::LabelTypeBase>, 3> yLabels_;
    int xLabelIndex_ = kKey;
    LineairScale xLinear_, yLinear_;
    LogScale xLog_, yLog_;
    LineEditPlot line_;
    TimeEditPlot time_;
    PlotTypeBase* renderer_;
};

} // namespace views
