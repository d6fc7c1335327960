// Rubber bands toggled outside paint events and shown over the content.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/qt/xor_overlay.h"

namespace platform::qt {
namespace {

class BandWidget : public QWidget {
public:
    BandWidget() : overlay(this) { resize(40, 40); }
    XorOverlay overlay;

protected:
    void paintEvent(QPaintEvent*) override {
        DC dc(this);
        dc.FillSolidRect({0, 0, 40, 40}, ColorRef(255, 255, 255));
        dc.FillSolidRect({0, 0, 20, 40}, ColorRef(255, 0, 0));
        overlay.Paint(dc);
    }
};

QRgb At(QWidget& w, int x, int y) {
    return w.grab().toImage().pixel(x, y) & 0xFFFFFF;
}

TEST(XorOverlay, ShapeDrawnTwiceIsGone) {
    BandWidget w;
    w.overlay.ToggleRect({5, 5, 30, 30});
    EXPECT_EQ(w.overlay.Count(), 1u);
    // Black not-xor white is black; not-xor red is red's inverse, so the band shows on any content.
    EXPECT_EQ(At(w, 25, 5), 0x000000u);
    EXPECT_EQ(At(w, 5, 15), 0x00FFFFu);
    EXPECT_EQ(At(w, 29, 29), 0x000000u);
    EXPECT_EQ(At(w, 15, 15), 0xFF0000u);
    w.overlay.ToggleRect({5, 5, 30, 30});
    EXPECT_TRUE(w.overlay.IsEmpty());
    EXPECT_EQ(At(w, 25, 5), 0xFFFFFFu);
    EXPECT_EQ(At(w, 5, 15), 0xFF0000u);
}

TEST(XorOverlay, MovingBandErasesTheOldAndDrawsTheNew) {
    BandWidget w;
    w.overlay.ToggleLine({0, 10}, {39, 10});
    w.overlay.ToggleLine({0, 10}, {39, 10});
    w.overlay.ToggleLine({0, 12}, {39, 12});
    EXPECT_EQ(w.overlay.Count(), 1u);
    EXPECT_EQ(At(w, 30, 10), 0xFFFFFFu);
    EXPECT_EQ(At(w, 30, 12), 0x000000u);
    w.overlay.Clear();
    EXPECT_EQ(At(w, 30, 12), 0xFFFFFFu);
}

} // namespace
} // namespace platform::qt
