// The colour key of the value matrix: the palette as a bar over the value range, and the histogram of the
// shown layer whose bars carry the palette colour of their value.
#pragma once

#include "views/print/print_object.h"

namespace views {

class ScalePrintObject : public PrintObjectImpl {
public:
    ScalePrintObject(PrintSource* view, int height);
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    std::string Name() const override { return "Scale"; }
};

class HistoPrintObject : public PrintObjectImpl {
public:
    HistoPrintObject(PrintSource* view, int height);
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    std::string Name() const override { return "Histogram"; }
};

} // namespace views
