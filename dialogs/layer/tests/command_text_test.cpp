// Every layer dialog filled through its controls writes exactly its call; refused entries show the
// dialog's own message and keep it open.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>

#include "dialogs/layer/clip_dlgs.h"
#include "dialogs/layer/rank_lowess_dlgs.h"
#include "dialogs/layer/standard_dlgs.h"
#include "dialogs/layer/tests/layer_dialog_fixture.h"
#include "platform/qt/testing/gui_testing.h"

using session::Session;

using namespace testing_support;
using platform::qt::FindControl;
using testing_support::ScopedBoxAnswers;

namespace {

using Maker = std::function<std::unique_ptr<StatLayerDlg>(Session&)>;
using Filler = std::function<void(StatLayerDlg&)>;

// Puts text into the edit field with this id under dlg. The ASSERT in here returns from this
// helper and not from the calling test, so after a missing control the test is marked failed but
// runs on with the field unfilled.
void Type(QWidget* dlg, int id, const QString& text) {
    auto* edit = FindControl<QLineEdit>(dlg, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(text);
}
// Selects a radio button with a real mouse press and release, so the dialog reacts as it does to a
// person. The dialog has to be shown first and the button visible, which is why the fillers run
// after show().
void Click(QWidget* dlg, int id) {
    auto* radio = FindControl<QRadioButton>(dlg, id);
    ASSERT_NE(radio, nullptr) << id;
    // On the indicator: a click right of a radio's text does not hit it.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
}
// A final choice in a list, as the person makes it.
void Choose(QWidget* dlg, int id, int item) {
    // QComboBox sends activated for a person's choice but not for setCurrentIndex, so the signal
    // is emitted by hand after the index is set. Handlers of either signal therefore run, and they
    // already see the new index.
    auto* list = FindControl<QComboBox>(dlg, id);
    ASSERT_NE(list, nullptr) << id;
    list->setCurrentIndex(item);
    emit list->activated(item);
}

// Gives a maker for the value clipping dialog with a histogram range of lo to hi. The bounds are
// captured by copy because the dialog is built later, in the test loop, when these parameters are
// gone. The cases pass 1, 0, a lower bound above the upper one, for a dialog opened from the menu
// without a range.
Maker ClipValue(float lo, float hi) {
    return [=](Session& s) { return std::make_unique<KClipValueDlg>(s, lo, hi); };
}
// The same for the error clipping dialog, where equal bounds such as 0.5, 0.5 still count as a
// range.
Maker ClipError(float lo, float hi) {
    return [=](Session& s) { return std::make_unique<ClipErrorDlg>(s, lo, hi); };
}
// Serves the dialogs that need nothing but the session. D must derive from StatLayerDlg, because
// the returned pointer is converted to the base.
template <class D> Maker Make() {
    return [](Session& s) { return std::make_unique<D>(s); };
}

// One row of the table: make builds the dialog, fill works its controls once it is shown, and text
// is the exact command expected after OK. The name goes into the trace, so a failure tells which
// row it came from.
struct Case {
    const char* name;
    Maker make;
    Filler fill;
    const char* text;
};

} // namespace

// Every row runs in its own session, so no dialog sees what an earlier one left behind. The
// dialogs start on "Current", so the target, the first argument, is the source layer: 'L' by
// default, or 'M' once the source is changed to M.
TEST(LayerDialogs, WriteTheCallTheirChoicesGive) {
    // An empty lambda and not an empty std::function, which would throw when the loop calls it.
    // Rows with this filler check what OK gives on the dialog's initial choices.
    const Filler none = [](StatLayerDlg&) {};
    const Case cases[] = {
        {"clip values, histogram range at once", ClipValue(0.1f, 2.0f), none,
         "ClipValue('L', 'L', 0.1, 2.0, 1)"},
        {"clip values from the menu: percentage both sides", ClipValue(1.0f, 0.0f), none,
         "ClipValuePercent('L', 'L', 'Complete set', 90.0, 1)"},
        {"clip values top, to the bound", ClipValue(1.0f, 0.0f),
         [](StatLayerDlg& d) {
             // Three choices reach the call by different ways: the side picks the function
             // (ClipValuePercentTop), the typed 80 becomes 80.0, and kIdMinMax turns the last
             // argument from 1 into 0.
             Click(&d, KClipValueDlg::kIdTop);
             Type(&d, KClipValueDlg::kIdPercent, "80");
             Click(&d, KClipValueDlg::kIdMinMax);
         },
         "ClipValuePercentTop('L', 'L', 'Complete set', 80.0, 0)"},
        {"clip values bottom", ClipValue(1.0f, 0.0f),
         [](StatLayerDlg& d) { Click(&d, KClipValueDlg::kIdBottom); },
         "ClipValuePercentBottom('L', 'L', 'Complete set', 90.0, 1)"},
        {"clip values to fixed bounds", ClipValue(1.0f, 0.0f),
         [](StatLayerDlg& d) {
             // The fixed mode has to be chosen here because setText gives a field no focus, and it
             // is focus that would switch the mode.
             Click(&d, KClipValueDlg::kIdFixedMode);
             Type(&d, KClipValueDlg::kIdLower, "-1.5");
             Type(&d, KClipValueDlg::kIdUpper, "2.5");
         },
         "ClipValue('L', 'L', -1.5, 2.5, 1)"},
        {"clip values of M", ClipValue(0.1f, 2.0f),
         [](StatLayerDlg& d) { Choose(&d, 1145, FindControl<QComboBox>(&d, 1145)->findText("M")); },
         "ClipValue('M', 'M', 0.1, 2.0, 1)"},
        {"clip errors, histogram range", ClipError(0.5f, 0.5f), none, "ClipError('L', 'L', 0.5, 0.5, 1)"},
        {"clip errors from the menu", ClipError(1.0f, 0.0f), none,
         "ClipErrorPercent('L', 'L', 'Complete set', 90.0, 1)"},
        {"clip errors to a fixed value", ClipError(1.0f, 0.0f),
         [](StatLayerDlg& d) {
             // This dialog takes a single bound. The lower argument is written as the integer 0,
             // while the typed bound is written as a float, 0.75.
             Click(&d, ClipErrorDlg::kIdFixedMode);
             Type(&d, ClipErrorDlg::kIdValue, "0.75");
             Click(&d, ClipErrorDlg::kIdMinMax);
         },
         "ClipError('L', 'L', 0, 0.75, 0)"},
        {"normalise rows at once", Make<StandardRowDlg>(), none,
         "NormalizeRow('L', 'L', RowMean('L', 'Complete set'), RowDev('L', 'Complete set'))"},
        {"normalise columns at once", Make<StandardColDlg>(), none,
         "NormalizeColumn('L', 'L', ColMean('L', 'Complete set'), ColDev('L', 'Complete set'))"},
        {"row median and root mean square", Make<StandardRowDlg>(),
         [](StatLayerDlg& d) {
             // Item 1 is the median in the offset list and the root mean square in the scale list.
             // The row variant writes the median's percentage as the integer 50, the column
             // variant below as 50.0; the texts are compared exactly, so a change to either shows
             // up here.
             Choose(&d, StandardDlg::kIdOffsetList, 1);
             Choose(&d, StandardDlg::kIdScaleList, 1);
         },
         "NormalizeRow('L', 'L', RowMedian('L', 'Complete set', 50), RowRms('L', 'Complete set'))"},
        {"column median and absolute deviation", Make<StandardColDlg>(),
         [](StatLayerDlg& d) {
             // The scale lists of both variants share their item numbers: item 2 is the absolute
             // deviation, written with the Col prefix here.
             Choose(&d, StandardDlg::kIdOffsetList, 1);
             Choose(&d, StandardDlg::kIdScaleList, 2);
         },
         "NormalizeColumn('L', 'L', ColMedian('L', 'Complete set', 50.0), ColMad('L', 'Complete set'))"},
        {"percentile and a constant", Make<StandardRowDlg>(),
         [](StatLayerDlg& d) {
             // Item 2 of the offset list uses the same RowMedian function as item 1, with the
             // typed percentage in place of 50. Item 4 of the scale list wraps the typed number,
             // giving Const(2.0).
             Choose(&d, StandardDlg::kIdOffsetList, 2);
             Type(&d, StandardDlg::kIdOffset, "75");
             Choose(&d, StandardDlg::kIdScaleList, 4);
             Type(&d, StandardDlg::kIdScale, "2");
         },
         "NormalizeRow('L', 'L', RowMedian('L', 'Complete set', 75.0), Const(2.0))"},
        {"one column as offset, one as scale, truncated", Make<StandardRowDlg>(),
         [](StatLayerDlg& d) {
             // Item 3 takes one column, whose number comes from a field that accepts fractions.
             // The fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2, where rounding
             // would give 3 and -3.
             Choose(&d, StandardDlg::kIdOffsetList, 3);
             Type(&d, StandardDlg::kIdOffset, "2.9");
             Choose(&d, StandardDlg::kIdScaleList, 3);
             Type(&d, StandardDlg::kIdScale, "-2.9");
         },
         "NormalizeRow('L', 'L', Column('L', 2), Column('L', -2))"},
        {"one row in the column variant", Make<StandardColDlg>(),
         [](StatLayerDlg& d) {
             // In the column variant item 3 means a single row, so the call holds Row and not
             // Column. The scale list is left alone and keeps its first item, the deviation.
             Choose(&d, StandardDlg::kIdOffsetList, 3);
             Type(&d, StandardDlg::kIdOffset, "3");
         },
         "NormalizeColumn('L', 'L', Row('L', 3), ColDev('L', 'Complete set'))"},
        {"set minimum switches to set maximum", Make<StandardRowDlg>(),
         [](StatLayerDlg& d) {
             // Only the offset list is set, yet the scale must come out as SetMax, because item 5
             // in one list selects item 5 in the other. Both functions get both bounds, so -1 and
             // 1 appear twice in the call.
             Choose(&d, StandardDlg::kIdOffsetList, 5);
             Type(&d, StandardDlg::kIdOffset, "-1");
             Type(&d, StandardDlg::kIdScale, "1");
         },
         "NormalizeRow('L', 'L', SetMin('L', 'Complete set', -1.0, 1.0), SetMax('L', 'Complete set', -1.0, "
         "1.0))"},
        {"impute k nearest neighbours at once", Make<ImputeMissingDlg>(), none,
         "ImputeKnnEuclid('L', 'L', 20)"},
        {"impute by Pearson neighbours", Make<ImputeMissingDlg>(),
         [](StatLayerDlg& d) {
             // The search starts at the child page because ids repeat between the pages and the
             // dialog: 1061 is the Pearson button here but the fixed value field on the dialog
             // itself. The cast holds because this row's maker builds an ImputeMissingDlg.
             auto& i = static_cast<ImputeMissingDlg&>(d);
             Type(i.NeighbourPage(), 1008, "5");
             Click(i.NeighbourPage(), 1061);
         },
         "ImputeKnnPearson('L', 'L', 5)"},
        {"impute a fixed value", Make<ImputeMissingDlg>(),
         [](StatLayerDlg& d) {
             // The fixed value goes straight in as the third argument of ImputeMeas, the function
             // that also takes the overall mean and median below.
             Click(&d, ImputeMissingDlg::kIdFixed);
             Type(&d, ImputeMissingDlg::kIdValue, "0.5");
         },
         "ImputeMeas('L', 'L', 0.5)"},
        {"impute row means", Make<ImputeMissingDlg>(),
         [](StatLayerDlg& d) { Click(&d, ImputeMissingDlg::kIdMean); },
         "ImputeCol('L', 'L', AverageCol('L', 'Complete set'))"},
        {"impute column means", Make<ImputeMissingDlg>(),
         [](StatLayerDlg& d) {
             // The mean has to be chosen before the direction is clicked, since the direction page
             // is hidden until then. Button 1061 selects columns, and the call then uses ImputeRow
             // with AverageRow; the default, rows, uses ImputeCol with AverageCol.
             Click(&d, ImputeMissingDlg::kIdMean);
             Click(static_cast<ImputeMissingDlg&>(d).DirectionPage(), 1061);
         },
         "ImputeRow('L', 'L', AverageRow('L', 'Complete set'))"},
        {"impute the overall mean", Make<ImputeMissingDlg>(),
         [](StatLayerDlg& d) {
             // Button 1062 stands for both directions. The statistic is then one number for the
             // whole layer, so the call is ImputeMeas with Mean.
             Click(&d, ImputeMissingDlg::kIdMean);
             Click(static_cast<ImputeMissingDlg&>(d).DirectionPage(), 1062);
         },
         "ImputeMeas('L', 'L', Mean('L', 'Complete set'))"},
        {"impute row medians", Make<ImputeMissingDlg>(),
         [](StatLayerDlg& d) { Click(&d, ImputeMissingDlg::kIdMedian); },
         "ImputeCol('L', 'L', RowMedian('L', 'Complete set', 50.0))"},
        {"impute column medians", Make<ImputeMissingDlg>(),
         [](StatLayerDlg& d) {
             // The outer function is ImputeRow, as for column means, but the statistic is named
             // the other way round: ColMedian here against AverageRow there. The two name patterns
             // can't be swapped for one another.
             Click(&d, ImputeMissingDlg::kIdMedian);
             Click(static_cast<ImputeMissingDlg&>(d).DirectionPage(), 1061);
         },
         "ImputeRow('L', 'L', ColMedian('L', 'Complete set', 50.0))"},
        {"impute the overall median", Make<ImputeMissingDlg>(),
         [](StatLayerDlg& d) {
             // As with the overall mean, one number fills the layer. Median takes no percentage,
             // unlike RowMedian and ColMedian.
             Click(&d, ImputeMissingDlg::kIdMedian);
             Click(static_cast<ImputeMissingDlg&>(d).DirectionPage(), 1062);
         },
         "ImputeMeas('L', 'L', Median('L', 'Complete set'))"},
        {"rank per row", Make<RankDlg>(), none, "TransformToRowRank('L', 'L')"},
        {"rank per column", Make<RankDlg>(), [](StatLayerDlg& d) { Click(&d, RankDlg::kIdColumns); },
         "TransformToColRank('L', 'L')"},
        {"rank over the layer", Make<RankDlg>(), [](StatLayerDlg& d) { Click(&d, RankDlg::kIdBoth); },
         "TransformToRank('L', 'L')"},
        {"lowess at once", Make<LowessDlg>(), none,
         "Lowess('L', 'L', 'L', 'Complete set', 0.4, -1000.0, 0, 1)"},
        {"lowess per print tip, degree 0", Make<LowessDlg>(),
         [](StatLayerDlg& d) {
             // Ticking the box is not enough: without a field OK is refused with "Select a field."
             // Item 1 is the field Tip, which replaces the 0 of the default call with
             // RowGetFieldNr("Tip"). Degree 0 and smoothing 0.3 likewise replace the defaults 1
             // and 0.4, and M becomes the third argument.
             FindControl<QCheckBox>(&d, LowessDlg::kIdPrintTip)->setChecked(true);
             Choose(&d, LowessDlg::kIdField, 1);
             Choose(&d, LowessDlg::kIdDegree, 0);
             Choose(&d, LowessDlg::kIdIntensity,
                    FindControl<QComboBox>(&d, LowessDlg::kIdIntensity)->findText("M"));
             Type(&d, LowessDlg::kIdSmoothing, "0.3");
         },
         "Lowess('L', 'L', 'M', 'Complete set', 0.3, -1000.0, RowGetFieldNr(\"Tip\"), 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = MakeSession();
        // Records the message boxes so that an unexpected one is reported with its text below. It
        // is declared between the session and the dialog, so the dialog is destroyed first and the
        // session last.
        ScopedBoxAnswers boxes;
        std::unique_ptr<StatLayerDlg> dlg = c.make(*session);
        // The name proposed for a new layer. No row selects "New layer", so this name must not
        // turn up in any expected call.
        dlg->targetName = "Layer_1";
        dlg->show();
        c.fill(*dlg);
        ClickOk(dlg.get());
        // A QDialog's result stays at Rejected until it is accepted, so this also fails when OK
        // was refused and the dialog is still open.
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        for (const auto& box : boxes.Asked())
            ADD_FAILURE() << "unexpected box: " << box.text;
        EXPECT_EQ(Text(dlg->program), c.text);
        // The program compiles back from its text to the same text.
        script::KProgram again = session->NewProgram();
        again.SetSource(Text(dlg->program));
        EXPECT_EQ(Text(again), c.text);
    }
}

// Each row makes one entry invalid and names the message OK must answer with. The message is
// compared in full, so a reworded text has to be changed here too.
TEST(LayerDialogs, RefuseEntriesWithTheirOwnMessageAndStayOpen) {
    struct Refusal {
        const char* name;
        Maker make;
        Filler fill;
        const char* message;
    } const cases[] = {
        {"clip values above 100 %", ClipValue(1.0f, 0.0f), [](StatLayerDlg& d) { Type(&d, 1066, "100.5"); },
         "The percentage should be between 0 and 100"},
        {"clip values below 0 %", ClipValue(1.0f, 0.0f), [](StatLayerDlg& d) { Type(&d, 1066, "-1"); },
         "The percentage should be between 0 and 100"},
        {"clip values, bounds crossed", ClipValue(1.0f, 0.0f),
         [](StatLayerDlg& d) {
             // A lower bound of 3 against an upper bound of 2. Both are valid numbers, so it is
             // the comparison between them that refuses.
             Click(&d, KClipValueDlg::kIdFixedMode);
             Type(&d, KClipValueDlg::kIdLower, "3");
             Type(&d, KClipValueDlg::kIdUpper, "2");
         },
         "The lower threshold should be less than the upper threshold."},
        {"clip errors above 100 %", ClipError(1.0f, 0.0f), [](StatLayerDlg& d) { Type(&d, 1066, "100.5"); },
         "The percentage should be between 1 and 100"},
        {"negative error bound", ClipError(1.0f, 0.0f),
         [](StatLayerDlg& d) {
             Click(&d, ClipErrorDlg::kIdFixedMode);
             Type(&d, ClipErrorDlg::kIdValue, "-0.1");
         },
         "Errors are positive."},
        {"percentile above 100", Make<StandardRowDlg>(),
         [](StatLayerDlg& d) {
             // Item 2 reads the offset field as a percentage, and 100.01 lies just above the
             // limit. Other offset items read the same field as a column number or a minimum,
             // without this message.
             Choose(&d, StandardDlg::kIdOffsetList, 2);
             Type(&d, StandardDlg::kIdOffset, "100.01");
         },
         "The percentage in the subtraction-function must be between 0 and 100!"},
        // Choosing the maximum also chooses the minimum; taking the offset back leaves the maximum alone.
        {"only a maximum", Make<StandardRowDlg>(),
         [](StatLayerDlg& d) {
             // The order matters. Setting the offset first and the maximum second would pull the
             // offset to the minimum again, leaving a complete pair that is not refused.
             Choose(&d, StandardDlg::kIdScaleList, 5);
             Choose(&d, StandardDlg::kIdOffsetList, 0);
         },
         "Setting the range requires a minimum and maximum value!"},
        {"not a number", ClipValue(1.0f, 0.0f), [](StatLayerDlg& d) { Type(&d, 1066, "ninety"); },
         "Please enter a number."},
        {"print tip without a field", Make<LowessDlg>(),
         [](StatLayerDlg& d) { FindControl<QCheckBox>(&d, LowessDlg::kIdPrintTip)->setChecked(true); },
         "Select a field."},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = MakeSession();
        ScopedBoxAnswers boxes;
        std::unique_ptr<StatLayerDlg> dlg = c.make(*session);
        dlg->show();
        c.fill(*dlg);
        ClickOk(dlg.get());
        EXPECT_TRUE(dlg->isVisible());
        // Guards the index below, which needs a first box. More than one box is wrong as well: a
        // refusal shows a single message. A failure here leaves the whole test, so the rows after
        // it do not run.
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, c.message);
        // The check has to come before anything is written, so a refused OK leaves the program
        // undefined.
        EXPECT_FALSE(dlg->program.IsDefined());
    }
}

// The counterpart of the refusals: 0 and 100 themselves belong to the range in both clipping
// dialogs. Control 1066 is the percentage field in each.
TEST(LayerDialogs, AcceptTheEdgesOfTheirRanges) {
    const std::pair<Maker, const char*> edges[] = {{ClipValue(1.0f, 0.0f), "0"},
                                                   {ClipValue(1.0f, 0.0f), "100"},
                                                   {ClipError(1.0f, 0.0f), "0"},
                                                   {ClipError(1.0f, 0.0f), "100"}};
    for (const auto& [make, percent] : edges) {
        SCOPED_TRACE(percent);
        auto session = MakeSession();
        ScopedBoxAnswers boxes;
        auto dlg = make(*session);
        dlg->show();
        Type(dlg.get(), 1066, percent);
        ClickOk(dlg.get());
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(boxes.Count(), 0u);
    }
}

TEST(KClipValueDlg, ShowsTheHistogramRangeOrThatThereIsNone) {
    // Both bounds are shown with two decimals, so 0.1 reads 0.10 and 2 reads 2.00.
    EXPECT_EQ(HistogramRangeText(true, 0.1f, 2.0f), "Use range in histogram [0.10,2.00]");
    auto session = MakeSession();
    // A lower bound above the upper one means that no range exists. The histogram choice is then
    // disabled with a text saying so, and the percentage mode is selected in its place.
    KClipValueDlg menu(*session, 1.0f, 0.0f);
    menu.show();
    auto* radio = FindControl<QRadioButton>(&menu, KClipValueDlg::kIdHistogram);
    EXPECT_EQ(radio->text(), "Range in histogram not defined");
    EXPECT_FALSE(radio->isEnabled());
    EXPECT_TRUE(FindControl<QRadioButton>(&menu, KClipValueDlg::kIdPercentMode)->isChecked());
    // Equal bounds: no range for values, a range for errors.
    KClipValueDlg equalValues(*session, 0.5f, 0.5f);
    // The two dialogs differ at equality: 0.5 to 0.5 disables the histogram choice for values but
    // keeps it enabled for errors. Control 1060 is that choice in both.
    equalValues.show();
    EXPECT_FALSE(FindControl<QRadioButton>(&equalValues, 1060)->isEnabled());
    ClipErrorDlg equalErrors(*session, 0.5f, 0.5f);
    equalErrors.show();
    EXPECT_TRUE(FindControl<QRadioButton>(&equalErrors, 1060)->isEnabled());
    EXPECT_EQ(FindControl<QRadioButton>(&equalErrors, 1060)->text(), "Use range in histogram [0.50,0.50]");
    ClipErrorDlg menuErrors(*session, 1.0f, 0.0f);
    menuErrors.show();
    EXPECT_FALSE(FindControl<QRadioButton>(&menuErrors, 1060)->isEnabled());
    EXPECT_EQ(FindControl<QRadioButton>(&menuErrors, 1060)->text(), "Range in histogram not defined");
}

TEST(KClipValueDlg, ANewSourceLayerOverwritesTheFixedBoundsWithItsRange) {
    auto session = MakeSession();
    KClipValueDlg dlg(*session, 1.0f, 0.0f);
    dlg.show();
    EXPECT_EQ(FindControl<QLineEdit>(&dlg, KClipValueDlg::kIdLower)->text(), "-3");
    EXPECT_EQ(FindControl<QLineEdit>(&dlg, KClipValueDlg::kIdUpper)->text(), "4");
    // This edit is there to be lost: the new layer's range replaces a typed bound too, so the
    // field ends at 1 and not at -100.
    Type(&dlg, KClipValueDlg::kIdLower, "-100");
    auto* source = FindControl<QComboBox>(&dlg, 1145);
    // The index is set without the activated signal that Choose sends, so the bounds must follow
    // the index change itself.
    source->setCurrentIndex(source->findText("M"));
    EXPECT_EQ(FindControl<QLineEdit>(&dlg, KClipValueDlg::kIdLower)->text(), "1");
    EXPECT_EQ(FindControl<QLineEdit>(&dlg, KClipValueDlg::kIdUpper)->text(), "15");
}

TEST(StandardDlg, SetMinimumSwitchesTheScaleAndTheCaptionsNameTheAxis) {
    auto session = MakeSession();
    StandardColDlg dlg(*session);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Normalize Arrays");
    // The first offset item computes its own values and needs no number, so its field starts
    // disabled. Item 5 enables both fields, since it needs a minimum and a maximum.
    EXPECT_FALSE(FindControl<QLineEdit>(&dlg, StandardDlg::kIdOffset)->isEnabled());
    Choose(&dlg, StandardDlg::kIdOffsetList, 5);
    EXPECT_EQ(FindControl<QComboBox>(&dlg, StandardDlg::kIdScaleList)->currentIndex(), 5);
    EXPECT_TRUE(FindControl<QLineEdit>(&dlg, StandardDlg::kIdOffset)->isEnabled());
    EXPECT_TRUE(FindControl<QLineEdit>(&dlg, StandardDlg::kIdScale)->isEnabled());
    EXPECT_EQ(dlg.Description(), "Normalize Arrays of L");
    StandardRowDlg rows(*session);
    rows.show();
    EXPECT_EQ(rows.windowTitle(), "Normalize Genes");
}

TEST(ImputeMissingDlg, ShowsThePageOfItsMethod) {
    auto session = MakeSession();
    ImputeMissingDlg dlg(*session);
    dlg.show();
    // Method 3, the neighbours, is the initial one, so its page shows before anything is clicked.
    // One of three parts is visible at a time: the neighbour page, the direction page, or the
    // value field.
    EXPECT_TRUE(dlg.NeighbourPage()->isVisible());
    EXPECT_FALSE(dlg.DirectionPage()->isVisible());
    EXPECT_FALSE(FindControl<QLineEdit>(&dlg, ImputeMissingDlg::kIdValue)->isVisible());
    Click(&dlg, ImputeMissingDlg::kIdMedian);
    EXPECT_TRUE(dlg.DirectionPage()->isVisible());
    EXPECT_FALSE(dlg.NeighbourPage()->isVisible());
    Click(&dlg, ImputeMissingDlg::kIdFixed);
    EXPECT_FALSE(dlg.DirectionPage()->isVisible());
    EXPECT_TRUE(FindControl<QLineEdit>(&dlg, ImputeMissingDlg::kIdValue)->isVisible());
    // The direction page's row word is the person's.
    EXPECT_EQ(FindControl<QRadioButton>(dlg.DirectionPage(), 1060)->text(), "Gene");
}

TEST(ImputeMissingDlg, AsksAboutMemoryAboveTwoThousandRowsWithA64BitEstimate) {
    // The division drops the remainder: 2001 squared is 4,004,001, which gives 16.016 and so 16,
    // the same as for 2000. The estimate therefore can't tell the two sizes apart; the question
    // depends on the row count.
    EXPECT_EQ(KnnMemoryEstimate(2001), 16);
    EXPECT_EQ(KnnMemoryEstimate(2000), 16);
    // 46,341 squared no longer fits in 32 bits.
    EXPECT_EQ(KnnMemoryEstimate(46341), 8589);
    EXPECT_EQ(KnnMemoryEstimate(100000), 40000);
    // The last size without a question and the first with one.
    for (int rows : {2000, 2001}) {
        SCOPED_TRACE(rows);
        script::InstallBuiltinFunctions();
        Session session;
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram p = session.NewProgram();
        p.SetSource("CreateSession(" + std::to_string(rows) +
                    ", 2, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
                    "CreateLayer(\"L\");");
        // The run creates the layer and the subset, so it has to come before the two lookups
        // below, which make them current for the dialog.
        p.Run(ProgressLink());
        session.SetCurrentLayer(session.FindVariable("L"));
        session.SetCurrentSubset(session.FindVariable("Complete set"));
        // Answers the memory question with No. At 2000 rows no question comes, and the answer
        // stays unused.
        ScopedBoxAnswers boxes({message_box::IdNo});
        ImputeMissingDlg dlg(session);
        dlg.show();
        ClickOk(&dlg);
        if (rows == 2000) {
            EXPECT_EQ(boxes.Count(), 0u);
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        } else {
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_NE(boxes.Asked()[0].text.find("aproximately 16 Mb"), std::string::npos);
            EXPECT_TRUE(dlg.isVisible()) << "No keeps the dialog open";
        }
    }
}

TEST(DiscardDlg, WithoutALayerAsksForOneAndStaysOpen) {
    script::InstallBuiltinFunctions();
    // This session is named but has no layer, so OK has nothing to discard and must ask for one.
    Session session;
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    ScopedBoxAnswers boxes;
    DiscardDlg dlg("", session);
    dlg.show();
    ClickOk(&dlg);
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Please select a layer.");
    auto full = MakeSession();
    DiscardDlg chosen("M", *full);
    chosen.show();
    ClickOk(&chosen);
    EXPECT_EQ(chosen.result(), QDialog::Accepted);
    EXPECT_EQ(chosen.layer, "M");
}

TEST(KClipValueDlg, FocusInAFieldChoosesItsRangeModeAndKeepsTheOtherTexts) {
    auto session = MakeSession();
    KClipValueDlg dlg(*session, 0.1f, 2.0f);
    dlg.show();
    // Sends the focus event straight to the control, so the test does not depend on the window
    // being active. sendEvent delivers before it returns, which is why the event can live on the
    // stack.
    const auto focus = [&](int id) {
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(FindControl<QWidget>(&dlg, id), &in);
    };
    Type(&dlg, KClipValueDlg::kIdPercent, "70");
    focus(KClipValueDlg::kIdLower);
    EXPECT_TRUE(FindControl<QRadioButton>(&dlg, KClipValueDlg::kIdFixedMode)->isChecked());
    // The button for the bottom side belongs to the percentage mode, so focus on it has to switch
    // the mode back. The 70 typed earlier must survive both switches.
    focus(KClipValueDlg::kIdBottom);
    EXPECT_TRUE(FindControl<QRadioButton>(&dlg, KClipValueDlg::kIdPercentMode)->isChecked());
    EXPECT_EQ(FindControl<QLineEdit>(&dlg, KClipValueDlg::kIdPercent)->text(), "70");
    // The subset list serves the percentage only.
    Click(&dlg, KClipValueDlg::kIdHistogram);
    // The percentage calls take a subset as an argument and ClipValue does not, so the list is
    // disabled outside that mode.
    EXPECT_FALSE(FindControl<QComboBox>(&dlg, 1071)->isEnabled());
    Click(&dlg, KClipValueDlg::kIdPercentMode);
    EXPECT_TRUE(FindControl<QComboBox>(&dlg, 1071)->isEnabled());
}
