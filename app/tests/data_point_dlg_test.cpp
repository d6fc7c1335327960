// The data tab's texts for the view's current point: value and error, a missing value, nothing current,
// and the entry fields of both axes; the same with the axes flipped.
#include "app/tests/command_dialog_fixture.h"
#include "dialogs/entries/data_point_dlg.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/subset_view.h"

using session::AxisBlockSize;
using session::KLayerAccess;
using session::KTableInfo;
using session::LayerData;
using session::Session;
using session::Subset;
using session::SubsetView;
using session::SubsetViewGeometry;

namespace frame {

using testing_support::CommandDialogTest;

namespace {

// Stands in for the view's geometry with one flag deciding which table runs along which axis;
// block sizes stay default and no numbers are shown, so only the orientation differs between the
// tests.
class Geometry : public SubsetViewGeometry {
public:
    Geometry(Session& s, bool vertical) : s_(s), vertical_(vertical) {}
    bool IsVertical() const override { return vertical_; }
    bool IsHorizontal() const override { return !vertical_; }
    bool ShowNumbers() const override { return false; }
    AxisBlockSize RowBlock() const override { return {}; }
    AxisBlockSize ColumnBlock() const override { return {}; }
    // GetTableInfo takes true for the genes, so a vertical view has genes on its screen rows and
    // arrays on its columns; false swaps the two.
    const KTableInfo* RowTable() const override { return s_.GetTableInfo(vertical_); }
    const KTableInfo* ColumnTable() const override { return s_.GetTableInfo(!vertical_); }

private:
    Session& s_;
    bool vertical_;
};

class DataPointTest : public CommandDialogTest {
protected:
    LayerData& Layer() {
        // The cast is unchecked and the lookup result is used directly, so the fixture's session
        // must hold a layer variable named l1.
        return static_cast<KLayerAccess*>(S().FindVariable("l1")->content.value)->GetData();
    }
};

TEST_F(DataPointTest, ShowsTheCurrentPointAndBothEntries) {
    Geometry g(S(), true);
    SubsetView view(g, *S().CompleteSet());
    const Subset& subset = S().CompleteSet()->GetSubset();
    DataPointTexts t = ComputeDataPointTexts(view, subset, &Layer());
    EXPECT_EQ(t.value, "") << "nothing current";
    EXPECT_EQ(t.row, "");
    // Indices count from 0, so row 2 and column 1 are the entries g3 and a2.
    view.SetCurrentRow(2);
    view.SetCurrentCol(1);
    // The pair holds the value and its error; both are shown rounded to two decimals, 31.256 as
    // 31.26.
    Layer().At(2, 1) = KElement(31.256f, 0.5f);
    t = ComputeDataPointTexts(view, subset, &Layer());
    EXPECT_EQ(t.value, "31.26");
    EXPECT_EQ(t.error, "0.50");
    EXPECT_EQ(t.row, "g3\r\ngene 3\r\n\r\n");
    EXPECT_EQ(t.column, "a2\r\n");
    // A pair of 0 and -1 reads as a missing value: a dash for the value and an empty error, not
    // "0.00" and "-1.00".
    Layer().At(2, 1) = KElement(0.0f, -1.0f);
    t = ComputeDataPointTexts(view, subset, &Layer());
    EXPECT_EQ(t.value, "-");
    EXPECT_EQ(t.error, "");
}

TEST_F(DataPointTest, FlippedAxesReadTheSameCell) {
    Geometry g(S(), false);
    SubsetView view(g, *S().CompleteSet());
    // Rows of the session run across the screen: the screen row is array 2, the screen column gene 3.
    view.SetCurrentRow(1);
    view.SetCurrentCol(2);
    // The layer is addressed by gene and array whatever the orientation, so screen position (1, 2)
    // has to be swapped to reach cell (2, 1).
    Layer().At(2, 1) = KElement(7.0f, 0.0f);
    const DataPointTexts t = ComputeDataPointTexts(view, S().CompleteSet()->GetSubset(), &Layer());
    EXPECT_EQ(t.value, "7.00");
    EXPECT_EQ(t.row, "a2\r\n");
    EXPECT_EQ(t.column, "g3\r\ngene 3\r\n\r\n");
}

TEST_F(DataPointTest, SimilarityViewShowsPercentOrNothing) {
    Geometry g(S(), true);
    SubsetView view(g, *S().CompleteSet());
    view.SetSymmetric(true);
    view.SetCurrentRow(0);
    view.SetCurrentCol(3);
    const Subset& subset = S().CompleteSet()->GetSubset();
    // The layer is passed here too, yet in a symmetric view the value must not fall back to a
    // layer cell.
    EXPECT_EQ(ComputeDataPointTexts(view, subset, &Layer()).value, "") << "no dendrogram";
    const DataPointTexts t =
        ComputeDataPointTexts(view, subset, &Layer(), [](std::uint32_t a, std::uint32_t b) {
            // Only the pair 0 and 3, in this order, yields 0.875, so wrong or swapped indices
            // would miss the expected 0.875 * 100 = 87.50.
            return std::optional<double>(a == 0 && b == 3 ? 0.875 : 0.0);
        });
    EXPECT_EQ(t.value, "87.50");
    EXPECT_EQ(t.error, "");
}

} // namespace
} // namespace frame
