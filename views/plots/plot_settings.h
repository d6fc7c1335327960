// The state of one plot that its frame, view, renderers, scales and script functions share, with the
// scale and label interfaces the renderers draw through.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/color_ref.h"
#include "platform/qt/dc.h"

namespace session {
class CurveItem;
class CurveList;
class KTableInfo;
} // namespace session

namespace views {

class PlotSettings {
public:
    // Maps the values of one axis to pixels and back, widens ranges and draws the axis and its grid.
    class ScaleTypeBase {
    public:
        virtual ~ScaleTypeBase() = default;
        virtual const char* ScaleName() const = 0;
        virtual bool IsValidRange(float minimum, float maximum) const = 0;
        virtual float BaseValue() const = 0;
        virtual float ToPixel(float value) const = 0;
        // Never negative.
        virtual float PixelLength(float distance) const = 0;
        virtual float FromPixel(float pixel) const = 0;
        virtual void DrawXAxis(platform::qt::DC& dc, const platform::qt::Rect& band, int size) const = 0;
        virtual void DrawYAxis(platform::qt::DC& dc, const platform::qt::Rect& band, int size) const = 0;
        virtual void DrawXGrid(platform::qt::DC& dc, const platform::qt::Rect& area) const = 0;
        virtual void DrawYGrid(platform::qt::DC& dc, const platform::qt::Rect& area) const = 0;
        virtual float PadMax(float bound, float span) const = 0;
        virtual float PadMin(float bound, float span) const = 0;

        void SetMapping(float minimum, float maximum, float pixelStart, float pixelLength);
        float Minimum() const { return minimum_; }
        float Maximum() const { return maximum_; }
        float PixelStart() const { return pixelStart_; }
        float PixelLength() const { return pixelLength_; }

    protected:
        float minimum_ = 0;
        float maximum_ = 1;
        float span_ = 1;
        float pixelStart_ = 0;
        float pixelLength_ = 1;
    };

    // Names the entries of one axis and colours the curves.
    class LabelTypeBase {
    public:
        explicit LabelTypeBase(const session::KTableInfo* table) : table_(table) {}
        virtual ~LabelTypeBase() = default;
        virtual std::string EntryText(int entry) const = 0;
        virtual std::string AxisTitle() const = 0;
        // entry -1 asks for the colour of the whole curve.
        virtual ColorRef CurveColour(const session::CurveItem& curve, int entry) const = 0;
        const session::KTableInfo* Table() const { return table_; }

    protected:
        const session::KTableInfo* table_;
    };

    PlotSettings(bool rowProfiles, session::CurveList* list) : profiles(list), rows(rowProfiles) {}

    // The pixel mapping of the whole data range under the zoom.
    float XPixelStart() const;
    float XPixelLength() const;
    float YPixelStart() const;
    float YPixelLength() const;
    // Clamped to [0, 1 - zoom].
    void SetXOffset(float offset);
    void SetYOffset(float offset);

    LabelTypeBase* xLabel = nullptr;
    LabelTypeBase* yLabel = nullptr;
    ScaleTypeBase* xScale = nullptr;
    ScaleTypeBase* yScale = nullptr;
    float xOffset = 0;
    // Measured from the top.
    float yOffset = 0;
    float xZoom = 1.0f;
    float yZoom = 1.0f;
    float xMin = 0;
    float yMin = 0;
    float xMax = 0;
    float yMax = 0;
    // Written by every draw; the hit tests read it.
    platform::qt::Rect plotArea;
    bool xGrid = false;
    bool yGrid = false;
    bool errorBars = false;
    bool caption = true;
    std::string xCaption;
    std::string yCaption;
    std::string zCaption;
    std::int32_t currentEntry = -1;
    // These point into the profile list and are cleared when their profile leaves it.
    session::CurveItem* currentProfile = nullptr;
    session::CurveItem* xAxisProfile = nullptr;
    session::CurveItem* yAxisProfile = nullptr;
    session::CurveList* profiles;
    // True: row profiles, the columns along x.
    bool rows;
    bool threeD = false;
};

} // namespace views
