// The right-top view: the histogram of the shown layer over the subset, its absent share, and the range
// chosen with two arrows that the clip commands take as their proposal.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class KDragArrow;
class QLabel;
class QSpinBox;

namespace views {

class KDendrFrame;

// trunc(1.5^((p mod 4) + 1)), times 10, 100 and 10000 by bits 2, 3 and 4 of p: 1, 2, 3, 5, 10, ...
double HistogramZoom(int position);

// What the histogram shows of the pairing: the bins of the shown quantity (values or errors), the range
// they map to and the usable bins.
struct HistogramShown {
    std::vector<std::uint32_t> bins; // 500 bins; the count of absent pairs after them
    std::uint32_t absent = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    int first = 0;
    int last = 499;
    std::int64_t cells = 0; // rows x columns of the subset
    bool valid = false;     // a non-internal layer over a subset with rows and columns
};

// The range model with its arrow geometry (pixels in the view), free of any widget.
class HistogramRange {
public:
    HistogramShown shown;
    int histLeft = 10;
    int histTop = 11;
    int paneWidth = 200;
    int modeBin = 0;
    int lowerBin = 0;
    int upperBin = 0;
    int minArrowX = 0; // left edges of the arrows
    int maxArrowX = 0;

    // The tallest of bins 0..498 becomes the range (when the subset has entries); both arrows placed.
    void Reset();
    void PlaceMinArrow();
    void PlaceMaxArrow();
    // An arrow's left edge dragged to `left`; the other arrow is pushed along when they cross.
    void DragMin(int left);
    void DragMax(int left);
    // A double click puts the arrow on the tallest bin.
    void DoubleClickMin();
    void DoubleClickMax();

    float Value(int bin) const;
    float Lower() const { return Value(lowerBin); }
    float Upper() const { return Value(upperBin); }
    double PercentInRange() const;
    double PercentAbsent() const;
    // "Percentage absent: x.xx %." and "Range [a,b]: p%." / "Only absent values." / "Empty Subset.".
    std::string AbsentText() const;
    std::string RangeText() const;

private:
    int Span() const { return shown.last - shown.first == 0 ? 1 : shown.last - shown.first; }
    int Width() const { return paneWidth - 2 * histLeft - 31; }
};

class KRightTopView : public QWidget {
public:
    static constexpr int kHistogramId = 1006;
    static constexpr int kSpinId = 1049;
    static constexpr int kAbsentLabelId = 1050;
    static constexpr int kRangeLabelId = 1052;

    KRightTopView(KDendrFrame& frame, QWidget* parent);
    // Reads the histogram again (the layer, the subset, the values or the data view changed) and resets
    // the range to the tallest bin.
    void ResetHistogram();
    // Reads the histogram again but keeps the chosen range.
    void RefreshRange();
    float HistogramLower() const { return range_.Lower(); }
    float HistogramUpper() const { return range_.Upper(); }
    HistogramRange& Range() { return range_; }
    KDragArrow* MinArrow() const { return minArrow_; }
    KDragArrow* MaxArrow() const { return maxArrow_; }
    QSpinBox* Zoom() const { return spin_; }
    QString AbsentLabel() const;
    QString RangeLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ReadHistogram();
    void Layout();
    void MoveArrows();
    void UpdateLabels();

    KDendrFrame& frame_;
    HistogramRange range_;
    KDragArrow* minArrow_;
    KDragArrow* maxArrow_;
    QSpinBox* spin_;
    QLabel* absentLabel_;
    QLabel* rangeLabel_;
    int histHeight_ = 78;
};

} // namespace views
