// The row tree beside the matrix (growing to the right, with its similarity axis above it) and the column
// tree above it (growing downwards), as print objects aligned with the entries.
#pragma once

#include "views/print/print_object.h"

class DendroNode;

namespace views {

class DendrogramPrintObject : public PrintObjectImpl {
public:
    DendrogramPrintObject(PrintSource* view, int width, int height);
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    // The similarity axis on top of the part the page shows.
    void DrawPart(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    bool Refresh() override;
    std::string Name() const override { return "Dendrogram"; }
};

class ColDendrogramPrintObject : public PrintObjectImpl {
public:
    ColDendrogramPrintObject(PrintSource* view, int width, int height);
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    bool Refresh() override;
    std::string Name() const override { return "Dendrogram"; }
};

// The similarity axis in percent drawn upwards from y = 0 over length L, for a tree whose root lies at
// `rootExtent` (16000 = 100 %).
void DrawSimilarityAxis(platform::qt::DC& dc, float scale, int length, double rootExtent);

} // namespace views
