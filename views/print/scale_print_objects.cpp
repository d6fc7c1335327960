// The palette bar and the histogram on a page; both share the frame, the band under the bar and the axis.
#include "views/print/scale_print_objects.h"

#include <algorithm>
#include <cmath>

#include "session/palette.h"
#include "session/ui/drawing_utilities.h"
#include "views/print/print_source.h"
#include "views/print/print_stepping.h"

namespace views {

using platform::qt::DC;

namespace {

// The frame both objects draw in, in the object's own coordinates once the origin moved.
struct KeyFrame {
    // Stays in page coordinates, unlike clip, which BeginKey shifts to the object's corner. Later
    // code reads only its height.
    Rect device;
    Rect clip;
    int m = 0;
    int L = 0;
    int yb = 0;
    // The origin before BeginKey moved it. EndKey puts it back, so a BeginKey that returned true
    // must be followed by EndKey.
    Point oldOrigin;
};

bool BeginKey(DC& dc, const Rect& device, const Rect& clip, float scale, KeyFrame& f) {
    // Refuses before touching the context, so callers can simply return. At scale 0.1 an object
    // needs 120 pixels of height and 50 of width.
    if (device.Height() < 1200 * scale || device.Width() < 500 * scale) return false;
    f.device = device;
    f.oldOrigin = OffsetWindowOrg(dc, -device.left, -device.top);
    f.clip = clip.Offset(-device.left, -device.top);
    f.clip.bottom = device.Height();
    f.m = TruncToInt(100 * scale);
    // At scale 1 the margin is 100, so a clip 1000 wide gives min(5000 - 200, 1000 - 200) = 800. A
    // clip narrower than both margins gives 0, not a negative length.
    f.L = std::max(0, std::min(TruncToInt(5000 * scale) - 2 * f.m, f.clip.Width() - 2 * f.m));
    // Leaves 650 units below the baseline for the band and the axis.
    f.yb = device.Height() - TruncToInt(650 * scale);
    return true;
}

ColorRef PaletteEntry(const session::KPalette& palette, int k) {
    // The position runs from 0 to 0.999 and never reaches 1.
    return palette.ColourAt(static_cast<float>(std::clamp(k, 0, 999)) / 1000.0f);
}

// The colour index of column i of a bar of length L.
int ColumnIndex(int i, int L) {
    // Column 400 of 800 gives 500; the last one, 800, gives 1000 and is held at 999. L must not be
    // 0, which both callers check.
    return std::clamp(RoundToInt(static_cast<double>(i) / L * 1000), 0, 999);
}

void EndKey(DC& dc, const KeyFrame& f, float scale, PrintSource& view) {
    dc.FillSolidRect(Rect::XYWH(f.m, f.yb, f.L, TruncToInt(30 * scale)), ColorRef(0, 0, 0));
    const bool values = view.IsDataView();
    // The data view spans the layer's range; otherwise the axis runs from 0 to the largest error.
    const double lo = values ? view.LayerMin() : 0.0, hi = values ? view.LayerMax() : view.LargestError();
    DrawHorizontalAxis(Rect{f.m, f.yb, f.m + f.L, TruncToInt(30 * scale) + f.device.Height()}, dc, lo, hi,
                       ColorRef(0, 0, 0), TruncToInt(350 * scale));
    dc.SetWindowOrg(f.oldOrigin.x, f.oldOrigin.y);
}

} // namespace

ScalePrintObject::ScalePrintObject(PrintSource* view, int height) : PrintObjectImpl(view) {
    SetRect(Rect{0, 0, 1000, height});
}

void ScalePrintObject::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    KeyFrame f;
    if (!BeginKey(dc, DeviceRect(scale, dx, dy), clip, scale, f)) return;
    const session::KPalette& palette = view_->Palette(view_->IsDataView());
    // The bar reaches from 1500 to 650 units above the bottom, less where the clip starts lower.
    const int yt = std::max(f.clip.top, f.device.Height() - TruncToInt(1500 * scale));
    if (f.L > 0)
        for (int x = f.m; x <= f.m + f.L; ++x)
            dc.FillSolidRect(Rect::XYWH(x, yt, 1, f.yb - yt), PaletteEntry(palette, ColumnIndex(x - f.m, f.L)));
    // Runs even when L is 0, because it also restores the origin.
    EndKey(dc, f, scale, *view_);
}

HistoPrintObject::HistoPrintObject(PrintSource* view, int height) : PrintObjectImpl(view) {
    SetRect(Rect{0, 0, 1000, height});
}

void HistoPrintObject::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    KeyFrame f;
    if (!BeginKey(dc, DeviceRect(scale, dx, dy), clip, scale, f)) return;
    const bool values = view_->IsDataView();
    const session::KPalette& palette = view_->Palette(values);
    std::vector<std::uint32_t> counts = view_->HistogramCounts(values);
    // The last column reads bins 498 and 499, so a shorter list is padded with zeros.
    if (counts.size() < 500) counts.resize(500, 0);
    const std::uint32_t top = *std::max_element(counts.begin(), counts.begin() + 498);
    // An empty histogram would otherwise divide by zero.
    const double cmax = top == 0 ? 1.0 : top;
    if (f.L > 0)
        for (int i = 0; i <= f.L; ++i) {
            // With L = 800, column 401 gives q = 249.62. Counts of 10 and 20 in bins 249 and 250
            // then blend to about 16.2.
            const double q = static_cast<double>(i) * 498 / f.L;
            const int j = static_cast<int>(std::floor(q));
            // The counts are unsigned, so without the cast a falling pair would wrap to a huge
            // difference.
            const double c = counts[j] + (q - j) * (static_cast<double>(counts[j + 1]) - counts[j]);
            const int a = TruncToInt(f.yb * c / cmax);
            if (a > 0)
                dc.FillSolidRect(Rect::XYWH(f.m + i, f.yb - a - 1, 1, a), PaletteEntry(palette, ColumnIndex(i, f.L)));
        }
    EndKey(dc, f, scale, *view_);
}

} // namespace views
