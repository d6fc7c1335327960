// Dialog texts with placeholders, and the scoped font.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QLabel>
#include <QWidget>

#include "foundation/ui/dlg_item_text.h"
#include "foundation/ui/scoped_font.h"
#include "platform/qt/control_id.h"

namespace {

using platform::qt::ImageDC;
using platform::qt::LogFont;

TEST(DlgItemText, TemplateReadOnceAndFilledAnewOnEveryRefresh) {
    QWidget dialog;
    auto* label = new QLabel("Rows %1 of %2", &dialog);
    // The id has to be set before the item is built, because the constructor looks the control up
    // at once.
    platform::qt::SetControlId(label, 1001);

    const DlgItemText item(1001, &dialog);
    EXPECT_EQ(item.text, "Rows %1 of %2");
    DlgItemArgString(item).Arg(3).Arg(10).Apply();
    EXPECT_EQ(label->text(), "Rows 3 of 10");
    // The second refresh starts again from the template, not from the filled text.
    DlgItemArgString(item).Arg(7u).Arg("all").Apply();
    EXPECT_EQ(label->text(), "Rows 7 of all");
}

TEST(DlgItemText, MissingControlReadsEmptyAndApplyDoesNothing) {
    QWidget dialog;
    DlgItemText item(1002, &dialog);
    EXPECT_EQ(item.text, "");
    DlgItemArgString s(item);
    // The empty template has no %1 left to fill, so Arg throws.
    EXPECT_THROW(s.Arg(1), std::out_of_range);
    s.Apply();

    // The control appears only now; Read must look it up anew and replace the empty text.
    auto* label = new QLabel("%1 selected", &dialog);
    platform::qt::SetControlId(label, 1002);
    item.Read(1002, &dialog);
    EXPECT_EQ(item.text, "%1 selected");
    EXPECT_EQ(item.controlId, 1002);
}

TEST(ScopedFont, ArialWithAngleAndTheTwoOtherFonts) {
    ScopedFont f;
    EXPECT_FALSE(f.Created());
    f.CreateArial(12, 90);
    EXPECT_TRUE(f.Created());
    EXPECT_EQ(f.Font().face, "arial");
    EXPECT_EQ(f.Font().height, -12);
    EXPECT_EQ(f.Font().escapement, 900);
    EXPECT_EQ(f.Font().orientation, 900);
    EXPECT_EQ(f.Font().weight, 400);
    f.CreateArial(10, 45.56f);
    // 45.56 x 10 is about 455.6, and the cast to int cuts it to 455, where rounding would give
    // 456.
    EXPECT_EQ(f.Font().escapement, 455);

    ScopedFont s, w;
    EXPECT_TRUE(s.CreateSansSerif());
    EXPECT_EQ(s.Font().face, "MS Sans Serif");
    EXPECT_EQ(s.Font().height, -8);
    EXPECT_TRUE(w.CreateWingdings(16));
    EXPECT_EQ(w.Font().face, "wingdings");
    EXPECT_EQ(w.Font().height, -16);
}

TEST(ScopedFont, SelectionIsPutBackOnDeselectAndAtTheEnd) {
    ImageDC a(10, 10), b(10, 10);
    LogFont own;
    own.face = "courier new";
    a.SelectFont(own);
    {
        ScopedFont f;
        f.CreateArial(14, 0);
        EXPECT_EQ(f.SelectInto(a), own);
        EXPECT_EQ(a.CurrentFont(), f.Font());
        // Moving to another DC gives the first one its font back.
        f.SelectInto(b);
        EXPECT_EQ(a.CurrentFont(), own);
        EXPECT_EQ(b.CurrentFont(), f.Font());
        // Deselect returns what SelectFont took out of b, which is the scoped font itself and not
        // the one put back.
        EXPECT_EQ(f.Deselect(), f.Font());
        EXPECT_FALSE(f.Selected());
        // A second Deselect finds nothing selected and returns an empty optional, which counts as
        // false.
        EXPECT_FALSE(f.Deselect());
        // Left selected on purpose: the destructor at the closing brace has to give the DC its
        // font back.
        f.SelectInto(a);
    }
    EXPECT_EQ(a.CurrentFont(), own);
}

TEST(ScopedFont, ChangesInPlaceReselectAndKeepTheOriginalToPutBack) {
    ImageDC dc(10, 10);
    const LogFont before = dc.CurrentFont();
    ScopedFont none;
    // Without a Create call Modify returns before applying the change, so the font checked below
    // is still the default one.
    EXPECT_EQ(none.SetHeight(20), nullptr);
    EXPECT_EQ(none.SetBold(true), nullptr);
    EXPECT_EQ(none.Font(), LogFont{});

    ScopedFont f;
    f.CreateArial(10, 0);
    f.SelectInto(dc);
    // Each change puts the saved font back and selects the new one without saving again, so the
    // font to restore is not overwritten by an earlier state of this one.
    ASSERT_NE(f.SetHeight(20), nullptr);
    EXPECT_EQ(dc.CurrentFont().height, -20);
    f.SetBold(true);
    EXPECT_EQ(dc.CurrentFont().weight, 900);
    f.SetAngle(90);
    EXPECT_EQ(dc.CurrentFont().escapement, 900);
    f.SetBold(false);
    EXPECT_EQ(f.Font().weight, 400);
    f.Deselect();
    // After four changes in place the DC still gets the font it held before SelectInto.
    EXPECT_EQ(dc.CurrentFont(), before);
}

} // namespace
