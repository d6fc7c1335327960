// The pen guard: what is drawn inside its scope, and which pen the context holds once it is over.
#include <gtest/gtest.h>

#include "platform/qt/dc.h"
#include "platform/qt/dc_select_guard.h"

namespace platform::qt {
namespace {

// Checks which pen a context holds while a guard lives, after it is ended early, and after its
// scope closes. Each test first selects a black pen, so that a pen given back can be told from the
// guard's red or blue one. The result is read in two ways: from CurrentPen and, in the first test,
// from the colour of a line actually drawn.
const ColorRef kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255};

// The line covers x 0 to 9, so the pixel at x = 5 lies well inside it, whatever the pen's width in
// these tests.
ColorRef HorizontalLine(ImageDC& dc, int y) {
    dc.MoveTo(0, y);
    dc.LineTo(10, y);
    return *dc.GetPixel(5, y);
}

TEST(DcSelectGuard, DrawsWithItsPenAndPutsThePreviousBackAtTheEndOfItsScope) {
    ImageDC dc(20, 20);
    dc.SelectPen(Pen::Solid(kBlack));
    {
        DcSelectGuard outer(dc, Pen::Solid(kRed));
        // A guard given a finished Pen reports no pen of its own; the one given style, width and
        // colour does.
        EXPECT_FALSE(outer.HasOwnPen());
        EXPECT_EQ(HorizontalLine(dc, 2), kRed);
        {
            DcSelectGuard inner(dc, PenStyle::Solid, 3, kBlue);
            EXPECT_TRUE(inner.HasOwnPen());
            EXPECT_EQ(dc.CurrentPen(), (Pen{PenStyle::Solid, 3, kBlue}));
            EXPECT_EQ(HorizontalLine(dc, 6), kBlue);
        }
        EXPECT_EQ(dc.CurrentPen(), Pen::Solid(kRed)) << "the inner guard gives back the outer one's pen";
    }
    EXPECT_EQ(dc.CurrentPen(), Pen::Solid(kBlack));
    EXPECT_EQ(HorizontalLine(dc, 12), kBlack);
}

TEST(DcSelectGuard, AnEndedGuardNeverSelectsAgain) {
    ImageDC dc(20, 20);
    dc.SelectPen(Pen::Solid(kBlack));
    {
        DcSelectGuard own(dc, PenStyle::Dash, 1, kRed);
        own.Restore();
        EXPECT_FALSE(own.IsSelected());
        EXPECT_FALSE(own.HasOwnPen());
        EXPECT_EQ(dc.CurrentPen(), Pen::Solid(kBlack));
        // A pen chosen after the guard ended survives both a second end and the scope's end.
        dc.SelectPen(Pen::Solid(kBlue));
        own.Restore();
        EXPECT_EQ(dc.CurrentPen(), Pen::Solid(kBlue));
    }
    EXPECT_EQ(dc.CurrentPen(), Pen::Solid(kBlue));
}

TEST(DcSelectGuard, RestorePenKeepsTheOwnPenUntilTheEnd) {
    ImageDC dc(20, 20);
    dc.SelectPen(Pen::Solid(kBlack));
    {
        DcSelectGuard own(dc, PenStyle::Solid, 2, kRed);
        own.RestorePen();
        EXPECT_TRUE(own.HasOwnPen());
        EXPECT_EQ(dc.CurrentPen(), Pen::Solid(kBlack));
        // Blue is chosen while the guard still lives: were black selected once more at the scope's
        // end, the last check would see it.
        dc.SelectPen(Pen::Solid(kBlue));
    }
    EXPECT_EQ(dc.CurrentPen(), Pen::Solid(kBlue)) << "the scope's end selects nothing once the pen is back";
}

} // namespace
} // namespace platform::qt
