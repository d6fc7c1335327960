// The matrix view page and the palette editors: targets and stored palettes, refused predefined
// palettes, renumbering after a delete, the precision limit, and the editor's colour model and mouse.
#include "dialogs/matrix_settings_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "session/matrix_repr.h"

using session::KPalette;
using session::MatrixRepr;
using session::PalettePoint;

using platform::qt::FindControl;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

namespace {
// Fixture for the page tests. The page is built on the first call of Page(), so a test can still
// change the graph before the dialog reads it. List() and Pick() use the page pointer directly and
// need Page() to have run. The members are destroyed in reverse order, so the page goes before the
// owner and the graph it was given.
class MatrixPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The four user palettes follow five predefined ones: User0 has index 5 and User3 index 8,
        // nine in total.
        for (int i = 0; i < 4; ++i)
            graph.AddPalette()->SetName("User" + std::to_string(i));
        // The two targets start on different palettes, so a page that mixed them up would show the
        // wrong row.
        graph.valuePalette = 3;
        graph.errorPalette = 0;
    }
    MatrixSettingsDlg& Page() {
        if (!page) {
            page = std::make_unique<MatrixSettingsDlg>(graph);
            page->CreatePage(&owner);
            owner.show();
        }
        return *page;
    }
    QListWidget* List() { return FindControl<QListWidget>(page.get(), MatrixSettingsDlg::kListId); }
    void Pick(int row) { List()->setCurrentRow(row); }
    MatrixRepr graph;
    QWidget owner;
    std::unique_ptr<MatrixSettingsDlg> page;
};
} // namespace

TEST_F(MatrixPageTest, EachTargetKeepsItsOwnPalette) {
    MatrixSettingsDlg& p = Page();
    EXPECT_EQ(List()->count(), 9);
    EXPECT_EQ(List()->currentRow(), 3);
    // No target was clicked before this pick, and it still counts for the values: row 3 above was
    // the value palette, and row 6 comes back after the clicks below.
    Pick(6);
    FindControl<QRadioButton>(&p, MatrixSettingsDlg::kValuesId)->click();
    EXPECT_EQ(List()->currentRow(), 6);
    FindControl<QRadioButton>(&p, MatrixSettingsDlg::kErrorsId)->click();
    EXPECT_EQ(List()->currentRow(), 0);
    Pick(2);
    // Back to values shows the value choice again, and errors the error choice.
    FindControl<QRadioButton>(&p, MatrixSettingsDlg::kValuesId)->click();
    EXPECT_EQ(List()->currentRow(), 6);
    FindControl<QRadioButton>(&p, MatrixSettingsDlg::kErrorsId)->click();
    EXPECT_EQ(List()->currentRow(), 2);
    FindControl<QRadioButton>(&p, MatrixSettingsDlg::kTrianglesId)->click();
    FindControl<QCheckBox>(&p, MatrixSettingsDlg::kVisibleId)->setChecked(false);
    // The graph is compared after OnOK, which writes back both choices, the one for the target not
    // showing included.
    p.OnOK();
    EXPECT_EQ(graph.valuePalette, 6);
    EXPECT_EQ(graph.errorPalette, 2);
    EXPECT_TRUE(graph.errorAsTriangle);
    EXPECT_EQ(graph.showNumbers, 0);
}

TEST_F(MatrixPageTest, TypedPrecisionIsHeldToSixPlaces) {
    MatrixSettingsDlg& p = Page();
    auto* edit = FindControl<QLineEdit>(&p, MatrixSettingsDlg::kPrecisionId);
    ASSERT_NE(edit, nullptr);
    // Selecting the text first makes the typed digits replace the old number instead of joining
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, "25");
    p.OnOK();
    // The test accepts a result from 0 up to the limit, so it does not matter whether the field
    // refuses the second digit or the page cuts 25 down.
    EXPECT_GE(graph.precision, 0);
    EXPECT_LE(graph.precision, MatrixSettingsDlg::kMaxPrecision);
    // A stored precision beyond the limit shows as the limit.
    graph.precision = 40;
    // A second dialog is needed because the first was built before the 40 was stored. Nothing is
    // typed in it, so the 6 comes from showing and writing back the value.
    MatrixSettingsDlg again(graph);
    again.CreatePage(&owner);
    again.OnOK();
    EXPECT_EQ(graph.precision, 6);
}

TEST_F(MatrixPageTest, PredefinedPalettesCannotBeEditedOrDeleted) {
    MatrixSettingsDlg& p = Page();
    // Rows 0 to 4 are the predefined palettes; the user palettes begin at row 5.
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        Pick(row);
        // A new recorder for each row makes the count start at 0 again, so 2 means one box per
        // button.
        ScopedBoxAnswers boxes;
        QTest::mouseClick(FindControl<QPushButton>(&p, MatrixSettingsDlg::kDeleteId), Qt::LeftButton);
        QTest::mouseClick(FindControl<QPushButton>(&p, MatrixSettingsDlg::kEditId), Qt::LeftButton);
        ASSERT_EQ(boxes.Count(), 2u);
        // Delete is clicked first, so the first box is its refusal, worded like the one for
        // editing.
        EXPECT_EQ(boxes.Asked()[0].text, "You cannot edit a predefined palette.");
        EXPECT_EQ(graph.GetPaletteCount(), 9u);
    }
}

TEST_F(MatrixPageTest, DeletingAPaletteRenumbersTheStoredIndices) {
    // Both indices are set before Page() builds the dialog. 6 is User1, the palette to be deleted,
    // and 8 is User3, which lies after it.
    graph.valuePalette = 6;
    graph.errorPalette = 8;
    MatrixSettingsDlg& p = Page();
    Pick(6);
    p.DeletePalette();
    EXPECT_EQ(graph.GetPaletteCount(), 8u);
    EXPECT_EQ(List()->count(), 8);
    // The deleted palette was the value palette: it falls back to the first; the later one moves down.
    EXPECT_EQ(graph.valuePalette, 0);
    EXPECT_EQ(graph.errorPalette, 7);
    EXPECT_EQ(graph.GetPalette(7)->Name(), "User3");
    // OnOK must write the renumbered indices. Eight palettes leave 0 to 7 valid, so writing back
    // the 8 read at the start would point past the end.
    p.OnOK();
    EXPECT_LT(graph.valuePalette, 8);
    EXPECT_LT(graph.errorPalette, 8);
}

TEST_F(MatrixPageTest, AddNamesTheNewPaletteByTheCount) {
    MatrixSettingsDlg& p = Page();
    std::string preset;
    // The handler has to be in place before AddPalette, which does not return until its modal
    // dialog is closed. It reads the proposed name first, then accepts with button 1.
    OnNextModal accept([&](QWidget* w) {
        preset = FindControl<QLineEdit>(w, 1007)->text().toStdString();
        QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
    });
    p.AddPalette();
    // The number is the palette count before the addition, which is also the new palette's
    // zero-based index.
    EXPECT_EQ(preset, "Palette9");
    ASSERT_EQ(graph.GetPaletteCount(), 10u);
    EXPECT_EQ(graph.GetPalette(9)->Name(), "Palette9");
    EXPECT_EQ(p.selectedPalette, 9);
    EXPECT_EQ(List()->currentRow(), 9);
}

TEST(PaletteColourModel, HueStripSquareAndColourRoundTrips) {
    using namespace palette_colour;
    EXPECT_EQ(HueColour(0), (Rgb{255, 0, 0}));
    // A rising channel is 255 * 30 / 60 = 127 after truncation. A falling one subtracts the
    // truncated step: hue 90 gives 255 - 127 = 128, and hue 359 gives 255 - 255 * 59 / 60 = 255 -
    // 250 = 5.
    EXPECT_EQ(HueColour(30), (Rgb{255, 127, 0}));
    EXPECT_EQ(HueColour(60), (Rgb{255, 255, 0}));
    EXPECT_EQ(HueColour(90), (Rgb{128, 255, 0}));
    EXPECT_EQ(HueColour(200), (Rgb{0, 170, 255}));
    EXPECT_EQ(HueColour(359), (Rgb{255, 0, 5}));
    const Rgb hue{255, 100, 0};
    // The first coordinate darkens and the second saturates: (0, 0) is white, (0, 255) the pure
    // hue, and 255 in the first gives black.
    EXPECT_EQ(SquarePixel(0, 0, hue), (Rgb{255, 255, 255}));
    EXPECT_EQ(SquarePixel(0, 255, hue), hue);
    EXPECT_EQ(SquarePixel(255, 128, hue), (Rgb{0, 0, 0}));
    // (255 - 64) * floor(((255 - 128) * 255 + 128 * 100) / 255) / 255 = 191 * 177 / 255.
    EXPECT_EQ(SquarePixel(64, 128, hue).g, 191 * 177 / 255);
    const struct {
        Rgb colour;
        int hue, x, y;
    } cases[] = {{{255, 0, 0}, 0, 0, 255},
                 {{255, 255, 255}, 0, 0, 0},
                 {{0, 0, 0}, 0, 255, 255},
                 {{0, 0, 255}, 240, 0, 255},
                 {{0, 128, 0}, 120, 127, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hue);
        // The start values are not among the expected ones, so an output left unset fails. White
        // and black must therefore set the hue to 0, unlike the grey below.
        int h = 77, x = -1, y = -1;
        SquareFromColour(c.colour, h, x, y);
        EXPECT_EQ(h, c.hue);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    // A grey keeps the hue; its saturation is 0.
    int h = 77, x = -1, y = -1;
    SquareFromColour({128, 128, 128}, h, x, y);
    EXPECT_EQ(h, 77);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(x, 127);
    EXPECT_EQ(NearestAbsent({190, 190, 190}), 1);
    EXPECT_EQ(NearestAbsent({41, 41, 219}), 13);
}

namespace {
// A new palette already has end points at 0 and 1, so the red point at 0.5 becomes index 1 of
// three.
KPalette ThreePoints() {
    KPalette p("Mine");
    p.AddPoint(PalettePoint(0.5f, 255, 0, 0));
    return p;
}
} // namespace

TEST(EditPaletteDlg, PinsMoveWithinTheirNeighboursAndTheEndsStay) {
    KPalette palette = ThreePoints();
    ASSERT_EQ(palette.PointCount(), 3u);
    EditPaletteDlg d(palette);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const QRect bar = d.BarRect();
    // The position is read from the palette at each call. The editor works on this same object, so
    // a drag shows up here at once.
    auto pinX = [&](int i) { return bar.left() + static_cast<int>(palette.PointPosition(i) * bar.width()); };
    // Three pixels above the bar still hits the pin. Drag mode 2 is a pin being moved, 1 the
    // dropper and 0 no drag.
    QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(pinX(1), bar.top() - 3));
    EXPECT_EQ(d.currentPoint, 1);
    EXPECT_EQ(d.dragMode, 2);
    // Square from the red point: hue 0, full brightness and saturation.
    EXPECT_EQ(d.hue, 0);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 255);
    // The pointer goes past the bar's end, but the pin stops 0.05 short of its neighbour at 1.0.
    QTest::mouseMove(&d, QPoint(bar.right() + 50, bar.top()));
    QTest::mouseRelease(&d, Qt::LeftButton, {}, QPoint(bar.right() + 50, bar.top()));
    EXPECT_EQ(d.dragMode, 0);
    EXPECT_FLOAT_EQ(palette.PointPosition(1), 0.95f);
    // The last pin does not move.
    QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(pinX(2), bar.top()));
    EXPECT_EQ(d.currentPoint, 2);
    QTest::mouseMove(&d, QPoint(bar.left() + 10, bar.top()));
    QTest::mouseRelease(&d, Qt::LeftButton, {}, QPoint(bar.left() + 10, bar.top()));
    EXPECT_FLOAT_EQ(palette.PointPosition(2), 1.0f);
}

TEST(EditPaletteDlg, HueAndSquareSetTheCurrentPointsColour) {
    KPalette palette = ThreePoints();
    EditPaletteDlg d(palette);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.currentPoint = 1;
    const QRect hue = d.HueRect();
    // The pixel for hue 120 is rounded down, hence the tolerance of one degree. The expected
    // colour is built from the editor's own hue and square position, so that degree cannot upset
    // it.
    QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(hue.left() + hue.width() * 120 / 360, hue.center().y()));
    QTest::mouseRelease(&d, Qt::LeftButton, {},
                        QPoint(hue.left() + hue.width() * 120 / 360, hue.center().y()));
    EXPECT_NEAR(d.hue, 120, 1);
    const Rgb expected = palette_colour::SquarePixel(d.x, d.y, palette_colour::HueColour(d.hue));
    EXPECT_EQ(palette.PointColour(1), ColorRef(expected.r, expected.g, expected.b));
    const QRect sq = d.SquareRect();
    // A press slightly outside the square still counts and is held to its corner (0, 0), which is
    // white.
    QTest::mousePress(&d, Qt::LeftButton, {}, sq.topLeft() - QPoint(3, 3));
    QTest::mouseRelease(&d, Qt::LeftButton, {}, sq.topLeft() - QPoint(3, 3));
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(palette.PointColour(1), ColorRef(255, 255, 255));
    // Picking over the editor itself gives back the colour the point had.
    palette.SetPointColour(1, 10, 20, 30);
    QTest::mousePress(&d, Qt::LeftButton, {}, d.DropperRect().center());
    EXPECT_EQ(d.dragMode, 1);
    QTest::mouseMove(&d, d.SquareRect().center());
    QTest::mouseRelease(&d, Qt::LeftButton, {}, d.SquareRect().center());
    EXPECT_EQ(palette.PointColour(1), ColorRef(10, 20, 30));
}

TEST(EditPaletteDlg, AddAndDeleteColourAndOkCancel) {
    KPalette original = ThreePoints();
    original.SetAbsentColour(ColorRef(40, 180, 40));
    {
        // The editor changes the palette it is given, so it gets a copy; the last check shows the
        // original untouched.
        KPalette copy(original);
        EditPaletteDlg d(copy);
        d.show();
        // The new point goes halfway to the next one: (0 + 0.5) / 2 = 0.25. It becomes the current
        // point.
        d.currentPoint = 0;
        QTest::mouseClick(FindControl<QPushButton>(&d, EditPaletteDlg::kAddColourId), Qt::LeftButton);
        EXPECT_EQ(copy.PointCount(), 4u);
        EXPECT_EQ(d.currentPoint, 1);
        EXPECT_FLOAT_EQ(copy.PointPosition(1), 0.25f);
        // The last point has no neighbour after it, so adding changes nothing.
        d.currentPoint = 3;
        QTest::mouseClick(FindControl<QPushButton>(&d, EditPaletteDlg::kAddColourId), Qt::LeftButton);
        EXPECT_EQ(copy.PointCount(), 4u);
        EXPECT_EQ(d.currentPoint, 3);
        d.currentPoint = 2;
        QTest::mouseClick(FindControl<QPushButton>(&d, EditPaletteDlg::kDeleteColourId), Qt::LeftButton);
        EXPECT_EQ(copy.PointCount(), 3u);
        // The absent list starts on the palette's absent colour.
        EXPECT_EQ(FindControl<QListWidget>(&d, EditPaletteDlg::kAbsentListId)->currentRow(), 12);
        FindControl<QListWidget>(&d, EditPaletteDlg::kAbsentListId)->setCurrentRow(4);
        FindControl<QLineEdit>(&d, EditPaletteDlg::kNameId)->setText("Renamed");
        QTest::keyClick(&d, Qt::Key_Return);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(copy.Name(), "Renamed");
        EXPECT_EQ(copy.AbsentColour(), ColorRef(0, 0, 0));
    }
    EXPECT_EQ(original.Name(), "Mine");
}
