// The matrix view page of the settings tree (palettes, numbers, range view), the new-palette dialog and
// the palette editor with its hue strip, saturation/brightness square and eyedropper.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QDialog>
#include <QImage>

#include "dialogs/settings_tree_dlg.h"
#include "session/palette.h"

namespace session {
class MatrixRepr;
} // namespace session
class QListWidget;
class QLineEdit;
class QRadioButton;
class QCheckBox;
class QSpinBox;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The editor's colour model.
namespace palette_colour {
// Entry h (0-359) of the hue strip.
Rgb HueColour(int hue);
// The square's pixel at column x, row y for a hue colour: white at the top, the hue at the bottom, black
// at the right.
Rgb SquarePixel(int x, int y, Rgb hue);
// The square coordinates of a colour; the hue changes only when a strip entry lies within 10 of it.
void SquareFromColour(Rgb colour, int& hue, int& x, int& y);
// The 15 colours offered for absent values.
const std::array<Rgb, 15>& AbsentColours();
// The absent colour nearest to `c` (the first on ties).
int NearestAbsent(Rgb c);
} // namespace palette_colour

// The palette strip with its scale and the absent box, as the page's preview draws it in `rect`.
void PaintPalettePreview(QPainter& painter, const QRect& rect, const session::KPalette& palette);

class MatrixSettingsDlg : public SettingsDialog {
    Q_OBJECT
public:
    enum : int {
        kPreviewId = 101,
        kListId = 1034,
        kAddId = 1112,
        kDeleteId = 902,
        kEditId = 1051,
        kValuesId = 1061,
        kErrorsId = 1060,
        kVisibleId = 1074,
        kPrecisionId = 1007,
        kUpDownId = 1049,
        kShadesId = 1032,
        kTrianglesId = 1033
    };
    // The precision the page takes: more decimals only slow the painting of every cell.
    static constexpr int kMaxPrecision = 6;
    explicit MatrixSettingsDlg(session::MatrixRepr& graph) : graph_(graph) {}
    void OnOK() override;
    QString PageTitle() const override { return tr("Matrix view"); }

    int selectedPalette = 0;
    int otherPalette = -1;
    int target = 0;
    session::MatrixRepr& Graph() const { return graph_; }
    void ChooseTarget(int newTarget);
    void AddPalette();
    void DeletePalette();
    void EditPalette();

protected:
    void Build() override;

private:
    void FillList();
    session::MatrixRepr& graph_;
    QWidget* preview_ = nullptr;
    QListWidget* list_ = nullptr;
    QRadioButton* values_ = nullptr;
    QRadioButton* errors_ = nullptr;
    QCheckBox* visible_ = nullptr;
    QSpinBox* precision_ = nullptr;
    QRadioButton* shades_ = nullptr;
    QRadioButton* triangles_ = nullptr;
};

class NewPaletteDlg : public QDialog {
    Q_OBJECT
public:
    explicit NewPaletteDlg(QWidget* parent = nullptr);
    std::string name;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    QLineEdit* edit_;
};

class EditPaletteDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        kAddColourId = 213,
        kDeleteColourId = 214,
        kAbsentLabelId = 788,
        kAbsentListId = 1034,
        kNameId = 1007
    };
    // Edits `palette` in place; the caller passes a copy and takes it back after OK.
    EditPaletteDlg(session::KPalette& palette, QWidget* parent = nullptr);

    int currentPoint = 0;
    int hue = 0;
    int x = 0;
    int y = 0;
    int dragMode = 0;
    session::KPalette& Palette() const { return palette_; }
    QRect BarRect() const { return bar_; }
    QRect SwatchRect() const { return swatch_; }
    QRect DropperRect() const { return dropper_; }
    QRect HueRect() const { return hueRect_; }
    QRect SquareRect() const { return square_; }
    const QImage& SquareImage() const { return squareImage_; }
    void AddColour();
    void DeleteColour();
    // The square-from-colour step for the current point.
    void SquareFromPoint();
    // The colour under a screen point while picking; null when the pointer is over the editor.
    virtual bool PickScreenColour(QPoint global, Rgb& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void accept() override;

private:
    void Layout();
    void BuildSquare();
    void ColourFromSquare();
    void DragTo(QPoint p, QPoint global);
    session::KPalette& palette_;
    QImage hueStrip_;
    QImage squareImage_;
    Rgb pickedFrom_;
    QRect area_, bar_, swatch_, dropper_, hueRect_, square_;
    QListWidget* absent_;
    QLineEdit* name_;
    QWidget* buttonColumn_ = nullptr;
};
