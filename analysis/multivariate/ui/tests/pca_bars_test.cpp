// The PCA window's Components and Histogram bars, its selection dialog, and its printed and copied
// pictures, on the six genes of the window tests.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>
#include <numeric>
#include <sstream>

#include "analysis/multivariate/ui/pca_component_dlg.h"
#include "analysis/multivariate/ui/pca_select_dlg.h"
#include "analysis/multivariate/ui/tests/pca_window_test_support.h"
#include "dialogs/combo_fillers.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dc.h"
#include "platform/qt/questions.h"
#include "platform/qt/testing/gui_testing.h"
#include "session/curve_list.h"

namespace pca_bars_test {

using platform::qt::FindControl;
using testing_support::OnNextModal;
using testing_support::PcaWindowTest;

// What a drawing routine of the bars paints on a white picture.
template <typename Draw>
QImage Drawn(int width, int height, Draw draw) {
    // The fill has to come before the painter: a new QImage holds uninitialised pixels, and the
    // tests tell paint from background by its being white.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    platform::qt::DC dc(painter);
    draw(dc);
    // Ends painting before the image is returned, so the picture is complete and no painter is
    // still active on it.
    painter.end();
    return image;
}

// Tells whether at least one pixel of the area has exactly this colour. The area is clipped to the
// image, so pixel() is never asked for a point outside, and an area wholly outside gives false.
// The alpha byte is masked off on both sides. A blended edge pixel doesn't match, which is why the
// callers probe the inside of a shape. QRect's bottom() and right() are inclusive, so a 1 by 1
// area tests a single pixel.
bool Holds(const QImage& image, QRgb colour, QRect area) {
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) return true;
    return false;
}

// One dialog goes through the whole test, and each stage relies on the selection the one before it
// left: the first component by default, then the clicked third, then none, then no frame at all.
TEST_F(PcaWindowTest, TheComponentListShowsTheSharesMarksTheAxesAndKeepsItsSelection) {
    PCAFrame& f = Window();
    ComponentDlg bar;
    bar.SetFrame(&f);
    PcaComponentModel& m = bar.List()->Model();
    const Pca& part = *f.Result();
    // The rows are asserted rather than expected because the loop below indexes the components by
    // row.
    ASSERT_EQ(m.rowCount(), static_cast<int>(part.components.size()));
    ASSERT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Component");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Relative");
    EXPECT_EQ(m.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Cumulative");
    for (int i = 0; i < m.rowCount(); ++i) {
        SCOPED_TRACE(i);
        const PcaComponent& c = part.components[static_cast<std::size_t>(i)];
        EXPECT_EQ(m.Text(i, 0), QString::number(i + 1));
        // A relative share of 0.1 or less in magnitude is shown as a bare "0%", without a decimal:
        // 0.04 gives "0%", while 12.34 gives "12.3%". The cumulative column has no such cut and
        // keeps its decimal.
        EXPECT_EQ(m.Text(i, 1), std::fabs(c.Relative) > 0.1 ? QString::number(c.Relative, 'f', 1) + "%" : "0%");
        EXPECT_EQ(m.Text(i, 2), QString::number(c.Cumulative, 'f', 1) + "%");
    }
    EXPECT_EQ(m.Text(m.rowCount() - 1, 2), "100.0%");
    // The x, y and z marks stand at the frame's axes, and nowhere else.
    f.SetComponents(2, 0, 1);
    // The same frame is set again to make the list take up the new axes. They are components 2, 0
    // and 1, so rows 0 to 2 carry a mark in whatever order the axes stand, and the rows from 3 on
    // have a null decoration.
    bar.SetFrame(&f);
    for (int i = 0; i < m.rowCount(); ++i)
        EXPECT_EQ(m.data(m.index(i, 0), Qt::DecorationRole).isNull(), i > 2) << i;

    // A new result selects its first component; a refresh of the same keeps the person's choice.
    EXPECT_EQ(bar.List()->GetSelectedComponent(), 0);
    // The list and the frame each report a selection, and both are checked, since a choice in one
    // has to arrive in the other.
    EXPECT_EQ(f.SelectedComponent(), 0);
    const QRect third = bar.List()->visualRect(m.index(2, 1));
    bar.resize(300, 300);
    bar.show();
    // The cell's rectangle is asked for after the resize and show, because the click must hit the
    // cell where it is now laid out. The click falls in the Relative column, yet it has to select
    // the component of the whole row.
    QTest::mouseClick(bar.List()->viewport(), Qt::LeftButton, {}, bar.List()->visualRect(m.index(2, 1)).center());
    (void)third;
    EXPECT_EQ(f.SelectedComponent(), 2);
    // The frame still holds the same result, so this counts as a refresh and must not fall back to
    // the first component.
    bar.SetFrame(&f);
    EXPECT_EQ(bar.List()->GetSelectedComponent(), 2);
    bar.List()->clearSelection();
    bar.SetFrame(&f);
    EXPECT_EQ(bar.List()->GetSelectedComponent(), -1) << "nothing chosen stays nothing chosen";
    EXPECT_EQ(f.SelectedComponent(), -1);
    // Without a frame the list and the chart are empty.
    bar.SetFrame(nullptr);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_TRUE(m.Text(0, 0).isEmpty());
}

TEST_F(PcaWindowTest, ProfileColumnsFollowTheWilksAndPValueColumnsAndStopAtTwenty) {
    PCAFrame& f = Window();
    f.SetSelectedComponent(0);
    // With the three fixed columns, 18 profiles would need 21 columns. The limit of 20 leaves room
    // for 17, at columns 3 to 19, so the last profile added gets none.
    for (int i = 0; i < 18; ++i) ASSERT_NE(f.AddProfile(f.ComponentProfile(true), true), nullptr) << i;
    ComponentDlg bar;
    bar.SetFrame(&f);
    const PcaComponentModel& m = bar.List()->Model();
    ASSERT_EQ(m.columnCount(), 20);
    // A plain analysis' first profile column is the column's index less one.
    EXPECT_EQ(m.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Profile 2");
    EXPECT_EQ(m.headerData(19, Qt::Horizontal, Qt::DisplayRole).toString(), "Profile 18");
    // The expected text comes from the projection's own Print, so the cell must have the same
    // formatting. Row 1 stands for the second component and column 3 for the first projection.
    std::ostringstream first;
    f.Projections().front().values[1].Print(first);
    EXPECT_EQ(m.Text(1, 3).toStdString(), first.str());

    // A discriminant analysis puts its statistics first.
    ASSERT_EQ(s.Run("GroupAdd(\"low\", SetQuery(1, 2, 3)); GroupAdd(\"high\", SetQuery(4, 5, 6)); 0"), "0");
    ASSERT_EQ(s.Run("CalculateDiscrAna('Complete set', LayerByName(\"expr\"), pcaQuantFunc_1, pcaMeanRowFunc_0, "
                    "pcaStddevRowFunc_0, pcaMeanColFunc_1, pcaStddevColFunc_0, Gene_group, pcaDiscrUsevariance_1, "
                    "pcaDiscrUsecovariance_1); 0"),
              "0");
    // The frame takes up the new analysis here. The dialog is given the frame again only
    // afterwards, so that its columns are built from the discriminant result.
    f.Refresh();
    ASSERT_TRUE(f.HasValidResult());
    ASSERT_FALSE(f.Result()->wilksLambdas.empty());
    bar.SetFrame(&f);
    std::vector<QString> titles;
    for (int c = 0; c < m.columnCount(); ++c) titles.push_back(m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    ASSERT_GE(titles.size(), 4u);
    EXPECT_EQ(titles[3], "Wilk's Lambda");
    // The p-value column is there only if the result has p-values. With it the profiles start at
    // column 5 as "Profile 4", without it at column 4 as "Profile 3".
    const std::size_t firstProfile = f.Result()->discrPValues.empty() ? 4 : 5;
    if (firstProfile == 5) EXPECT_EQ(titles[4], "p-Value");
    if (titles.size() > firstProfile)
        EXPECT_EQ(titles[firstProfile], "Profile " + QString::number(static_cast<int>(firstProfile) - 1));
    EXPECT_EQ(m.Text(0, 3), QString::number(f.Result()->wilksLambdas[0], 'f', 2));
    // There is at least one lambda, so this row lies past the last one of the list: with 6 rows
    // and 2 lambdas it is row 7. Such a row must give an empty text.
    EXPECT_TRUE(m.Text(m.rowCount() - 1 + static_cast<int>(f.Result()->wilksLambdas.size()), 3).isEmpty());
}

TEST_F(PcaWindowTest, TheEigenvalueChartScalesToTheFirstComponentAndMarksTheChosenOne) {
    PCAFrame& f = Window();
    const Pca& part = *f.Result();
    ASSERT_GE(part.components.size(), 2u);
    PcaEigenvalueChart chart;
    // The second argument is the chosen component, counted from 0, so the triangle is looked for
    // in the second slot.
    chart.SetFrame(&f, 1);
    const int w = 216, h = 100;
    const QImage image = Drawn(w, h, [&](platform::qt::DC& dc) { chart.Draw(dc, w, h); });
    // Rows 5 to 95 hold the chart; the first bar is (95 - 5) - 5 = 85 pixels high, from x 16 on.
    const int k = static_cast<int>(part.components.size());
    // The width right of the 16 pixel margin is shared out in whole pixels. Six components, for
    // example, give 200 / 6 = 33, which puts the probes at x 32 for the first bar and x 65 for the
    // second.
    const int slot = (w - 16) / k;
    const QRgb blue = qRgb(0, 0, 150);
    // An 85 pixel bar standing on row 95 has its top at row 10. Row 12 is therefore just inside it
    // and row 8 just above.
    EXPECT_TRUE(Holds(image, blue, QRect(16 + slot / 2, 12, 1, 1))) << "the first bar reaches the top";
    EXPECT_FALSE(Holds(image, blue, QRect(16 + slot / 2, 8, 1, 1)));
    EXPECT_FALSE(Holds(image, blue, QRect(16 + slot + slot / 2, 12, 1, 1))) << "the second bar is lower";
    // The cumulative share's mark of the last component stands at the top of the scale.
    EXPECT_TRUE(Holds(image, qRgb(0, 200, 0), QRect(16 + (k - 1) * slot, 10, slot, 1)));
    // The chosen component's triangle.
    EXPECT_TRUE(Holds(image, qRgb(160, 0, 150), QRect(16 + slot, 5, slot, 1)));
    EXPECT_FALSE(Holds(image, qRgb(160, 0, 150), QRect(16, 5, slot, 1)));
    // Without a frame nothing is drawn.
    chart.SetFrame(nullptr, -1);
    EXPECT_FALSE(Holds(Drawn(w, h, [&](platform::qt::DC& dc) { chart.Draw(dc, w, h); }), blue, QRect(0, 0, w, h)));
}

TEST_F(PcaWindowTest, TheHistogramCountsEveryItemOnceInEachOfItsGroups) {
    // Overlap is switched on before the groups are made, since gene 3 is to belong to both. The
    // three table rows then add up to 2 + 3 + 2 = 7 counts for six genes.
    ASSERT_EQ(s.Run("GroupSetOverlap(true); GroupAdd(\"a\", SetQuery(1, 2, 3)); GroupAdd(\"b\", SetQuery(3, 4)); 0"),
              "0");
    PCAFrame& f = Window();
    PcaHistogram histogram;
    histogram.Update(&f);
    // Six items get the least number of bins.
    EXPECT_EQ(histogram.BinCount(), 9);
    const auto& table = histogram.Table();
    ASSERT_EQ(table.size(), 3u);
    const auto total = [](const std::vector<int>& row) { return std::accumulate(row.begin(), row.end(), 0); };
    EXPECT_EQ(total(table[0]), 2) << "genes 5 and 6 are in no group";
    EXPECT_EQ(total(table[1]), 3);
    EXPECT_EQ(total(table[2]), 2) << "gene 3 counts in both of its groups";
    int largest = 0;
    // The largest total is that of a whole stack, so the rows are added bin by bin before the
    // maximum is taken.
    for (int b = 0; b < histogram.BinCount(); ++b)
        largest = std::max(largest, table[0][static_cast<std::size_t>(b)] + table[1][static_cast<std::size_t>(b)] +
                                        table[2][static_cast<std::size_t>(b)]);
    EXPECT_EQ(histogram.LargestTotal(), largest);
    // The extreme scores land in the end bins of the x component's range.
    const Pca& part = *f.Result();
    const PcaComponent& x = part.components[static_cast<std::size_t>(f.X())];
    EXPECT_DOUBLE_EQ(histogram.Low(), x.EntryMin);
    EXPECT_DOUBLE_EQ(histogram.High(), x.EntryMax);
    // The tallest stack reaches the chart's top, 6 pixels below the bar's edge.
    const int w = 190, h = 80;
    const QImage image = Drawn(w, h, [&](platform::qt::DC& dc) { histogram.Draw(dc, w, h); });
    QRgb top = 0;
    bool reached = false;
    // Which bin is tallest depends on the scores, so the full width is searched at one height: y 8
    // for the three table rows. One painted pixel is enough.
    for (int px = 5; px < w - 5 && !reached; ++px)
        // Each stacked part is cut to whole pixels: up to one short per group row.
        if ((image.pixel(px, 6 + static_cast<int>(table.size()) - 1) & 0xffffff) != 0xffffff) {
            reached = true;
            top = image.pixel(px, 6);
        }
    EXPECT_TRUE(reached);
    (void)top;
    // A window without a result, or none, empties the bins.
    histogram.Update(nullptr);
    EXPECT_EQ(histogram.BinCount(), 0);
    EXPECT_TRUE(histogram.Table().empty());
}

TEST_F(PcaWindowTest, TheSelectionDialogBuildsTheQueryOfItsChoices) {
    PCAFrame& f = Window();
    // Defaults: half of the entries by a large x component, replacing the selection.
    {
        PCASelectDlg d(true);
        EXPECT_EQ(d.windowTitle(), "Gene Selection");
        EXPECT_EQ(PCASelectDlg(false).windowTitle(), "Array Selection");
        // Compared as a number, so the way the field formats its 50 doesn't matter.
        EXPECT_EQ(FindControl<QLineEdit>(&d, PCASelectDlg::kPercentageId)->text().toDouble(), 50.0);
        EXPECT_TRUE(FindControl<QRadioButton>(&d, PCASelectDlg::kFirstWhatId)->isChecked());
        EXPECT_TRUE(FindControl<QRadioButton>(&d, PCASelectDlg::kFirstLogicId)->isChecked());
    }
    // The fields what and logic are offsets from the first radio button of their set. The call is
    // only the beginning of the expected query, so it has no closing bracket. The component
    // queries name a component before the percentage, the radius query has the percentage alone.
    const struct {
        int command, what, logic;
        const char* percentage;
        bool rows;
        std::string call;
    } cases[] = {
        {33032, 0, 0, "50", true, "PCARowLargeComp('Complete set', 'expr', 1, 50"},
        {33032, 3, 2, "25", true, "PCARowLargeRadius('Complete set', 'expr', 25"},
        {33033, 1, 1, "10", false, "PCAColSmallComp('Complete set', 'expr', 1, 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The answer has to be set up before the command is sent, because the modal dialog holds
        // OnCommand until it is closed.
        OnNextModal answer([&](QWidget* d) {
            auto* edit = FindControl<QLineEdit>(d, PCASelectDlg::kPercentageId);
            edit->setText(c.percentage);
            FindControl<QRadioButton>(d, PCASelectDlg::kFirstWhatId + c.what)->setChecked(true);
            FindControl<QRadioButton>(d, PCASelectDlg::kFirstLogicId + c.logic)->setChecked(true);
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
        ASSERT_TRUE(f.OnCommand(c.command));
        ASSERT_TRUE(answer.Seen());
        // Asserted because back() on an empty vector is undefined.
        ASSERT_FALSE(host->queries.empty());
        EXPECT_EQ(host->queries.back(), std::make_pair(c.rows, c.logic));
        // rfind from position 0 can match only at the start, so 0 means that the text begins with
        // the call.
        EXPECT_EQ(host->queryTexts.back().rfind(c.call, 0), 0u) << host->queryTexts.back();
    }
    // Cancel asks for nothing.
    const std::size_t asked = host->queries.size();
    OnNextModal cancel([](QWidget* d) { QTest::mouseClick(FindControl<QPushButton>(d, 2), Qt::LeftButton); });
    ASSERT_TRUE(f.OnCommand(33032));
    EXPECT_TRUE(cancel.Seen());
    EXPECT_EQ(host->queries.size(), asked);
}

TEST_F(PcaWindowTest, CopyGivesThePictureAtTheChosenSizeAndPrintWithoutPrintersSaysSo) {
    PCAFrame& f = Window();
    platform::qt::ScopedQtClipboard clipboard;
    // Emptied first, so that what is found later can only come from the copy command.
    QApplication::clipboard()->clear();
    // The handler checks the proposed 1500 by 1500 before it types its own size. Width and height
    // differ, so a swap of the two would show in the picture's size.
    OnNextModal size([](QWidget* d) {
        EXPECT_EQ(FindControl<QLineEdit>(d, ResolutionDlg::kWidthId)->text(), "1500");
        EXPECT_EQ(FindControl<QLineEdit>(d, ResolutionDlg::kHeightId)->text(), "1500");
        FindControl<QLineEdit>(d, ResolutionDlg::kWidthId)->setText("320");
        FindControl<QLineEdit>(d, ResolutionDlg::kHeightId)->setText("240");
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
    });
    ASSERT_TRUE(f.OnCommand(33039));
    ASSERT_TRUE(size.Seen());
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat("image/svg+xml"));
    const QImage picture = qvariant_cast<QImage>(data->imageData());
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(320, 240));
    // The scatter is in it: more than one colour.
    const QRgb corner = picture.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < picture.height() && !drawn; y += 2)
        for (int x = 0; x < picture.width() && !drawn; x += 2) drawn = picture.pixel(x, y) != corner;
    EXPECT_TRUE(drawn);
    // The characters' picture waits in 3-D, the genes' one is the scene.
    ASSERT_TRUE(f.OnCommand(560));
    EXPECT_FALSE(f.UpdateCommand(104).enabled);
    EXPECT_FALSE(f.UpdateCommand(110).enabled);
    // The same command switches 3-D off again, so the printing below starts from the flat picture.
    ASSERT_TRUE(f.OnCommand(560));

    // Runs only on a machine without printers; elsewhere the message can't be provoked and this
    // part is passed over.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        platform::qt::ScopedQtQuestions questions(&f);
        // Both scopes must be in place before the print command, so that its message is caught and
        // answered here instead of waiting for a person.
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(f.OnCommand(33031));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked().front().text, "No installed printers were found");
    }
}

} // namespace pca_bars_test
