// The value matrix ("Expression Values") and the lower triangle of the row similarity matrix
// ("Similarity") as print objects; both step through the rows the clip shows.
#pragma once

#include "views/print/print_object.h"

namespace views {

class MatrixPrintObj : public PrintObjectImpl {
public:
    MatrixPrintObj(PrintSource* view, int width, int height);
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    bool CanBeHeader() const override { return false; }
    std::string Name() const override { return "Expression Values"; }
};

class SimilPrintObject : public PrintObjectImpl {
public:
    SimilPrintObject(PrintSource* view, int size);
    // Only pages that reach into the lower-left triangle.
    bool Intersects(const Rect& page) const override;
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    void DrawFrame(platform::qt::DC& dc, float scale) override;
    // Disabled without a row tree that keeps its similarity matrix.
    bool Refresh() override;
    bool CanBeHeader() const override { return false; }
    std::string Name() const override { return "Similarity"; }
};

// The normalised quantity a cell's colour shows: the value in [min, max], or the error over the largest
// error; 0 where the range has no width.
double NormalisedValue(double v, double minimum, double maximum);
double NormalisedError(double e, double largest);

} // namespace views
