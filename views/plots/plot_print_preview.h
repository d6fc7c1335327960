// File > Print Preview of a plot window: the page that Print Image prints, drawn as the printer will get it
// (the plot square on the shorter side of the page), with Print... and Close.
#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

namespace views {

class PlotFrame;

class PlotPrintPreview : public QDialog {
    Q_OBJECT
public:
    enum : int { kPageId = 153, kPrintId = 112, kCloseId = 2 };
    // The page at most `longSide` pixels along its longer side; without a printer the box of the print
    // command is shown instead and the dialog does not open (Exec returns Rejected).
    PlotPrintPreview(PlotFrame& plot, QWidget* parent, int longSide = 640);
    // The page as drawn: white paper, the plot in its square at the top left.
    const QImage& Page() const { return page_; }
    bool HasPrinter() const { return hasPrinter_; }
    // Shows the dialog modally when there is a printer; the box otherwise.
    int Exec();

private:
    void DrawPage(int longSide);
    PlotFrame& plot_;
    QImage page_;
    QLabel* picture_ = nullptr;
    bool hasPrinter_ = false;
};

} // namespace views
