// The profiles of a data window as print objects: curves along the rows (values across) and along the
// columns (values downwards), and the legend of an axis' profiles.
#pragma once

#include "views/print/print_object.h"

namespace views {

// The mapping of profile values across an object: the range [min, max] widened by 5 % on both sides.
struct ProfileScale {
    double low = 0;
    double range = 1;
    ProfileScale(double minimum, double maximum);
    int Map(double v, int extent) const { return RoundToInt((v - low) / range * extent); }
};

class CurvePrintObject : public PrintObjectImpl {
public:
    CurvePrintObject(PrintSource* view, int length);
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    // The value axis above the object.
    void DrawPart(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    bool Refresh() override;
    std::string Name() const override { return "Profiles"; }
};

class ColCurvePrintObject : public PrintObjectImpl {
public:
    ColCurvePrintObject(PrintSource* view, int length);
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    bool Refresh() override;
    std::string Name() const override { return "Profiles"; }
};

class CurveHeaderPrintObject : public PrintObjectImpl {
public:
    // Axis flag 1: the row axis' profiles, 0: the column axis'.
    CurveHeaderPrintObject(bool axisFlag, PrintSource* view, int height);
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    bool Refresh() override;
    std::string Name() const override {
        return axisFlag ? "Profile Descriptions (Genes)" : "Profile Descriptions (Arrays)";
    }
};

} // namespace views
