// The matrix view page, the new-palette dialog and the palette editor.
#include "dialogs/matrix_settings_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "foundation/axis_ticks.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "session/matrix_repr.h"

using session::KPalette;
using session::PaletteContainer;

using platform::qt::SetControlId;

namespace palette_colour {

// Walks round the colour circle in six parts of 60 degrees. In each part one channel stays at 255,
// one at 0, and the third rises (a) or falls (na). For h = 90, k is 30 and a is 1530 * 30 / 360 =
// 127, so the result is {128, 255, 0}.
Rgb HueColour(int h) {
    // The remainder of a negative number is negative in C++, so 360 is added and the remainder
    // taken again: -30 becomes 330. After this h is in 0..359.
    h = ((h % 360) + 360) % 360;
    const int k = h % 60;
    // k is at most 59, which gives 250, so the value fits into eight bits.
    const auto a = static_cast<std::uint8_t>(1530 * k / 360);
    const auto na = static_cast<std::uint8_t>(255 - a);
    switch (h / 60) {
    case 0:
        return {255, a, 0};
    case 1:
        return {na, 255, 0};
    case 2:
        return {0, 255, a};
    case 3:
        return {0, na, 255};
    case 4:
        return {a, 0, 255};
    // Only the part from 300 to 359 is left here; h = 359 gives {255, 0, 5}.
    default:
        return {255, 0, na};
    }
}

// The inner term mixes white with the hue by y, and the outer factor darkens the mixture by x. At
// x = 0, y = 0 the pixel is white, at x = 0, y = 255 the pure hue, and x = 255 is black for every
// y. Both coordinates must lie in 0..255, or a channel would leave its eight bits.
Rgb SquarePixel(int x, int y, Rgb hue) {
    auto channel = [&](int c) {
        return static_cast<std::uint8_t>((255 - x) * (((255 - y) * 255 + y * c) / 255) / 255);
    };
    return {channel(hue.r), channel(hue.g), channel(hue.b)};
}

// The way back from SquarePixel: the brightest channel gives the darkness x, the smallest one the
// share of white and so y, and what remains is compared with all 360 hues. Pure green {0, 255, 0}
// has d = 0 and w = 0, so x = 0, y = 255 and the hue is 120. The hue is also an input, since some
// colours leave it as it was.
void SquareFromColour(Rgb c, int& hue, int& x, int& y) {
    if (c == Rgb{255, 255, 255}) {
        hue = 0, x = 0, y = 0;
        return;
    }
    // Black is handled apart because its brightness e would be 0 and the divisions below would
    // fail.
    if (c == Rgb{0, 0, 0}) {
        hue = 0, x = 255, y = 255;
        return;
    }
    const int M = std::max({c.r, c.g, c.b}), m = std::min({c.r, c.g, c.b});
    // d is the darkness and e the brightness left over. Dividing by e undoes the darkening and
    // brings the brightest channel back to 255.
    const double d = (255.0 - M) / 255.0, e = 1.0 - d;
    const double r1 = std::floor(c.r / e + 0.5), g1 = std::floor(c.g / e + 0.5),
                 b1 = std::floor(c.b / e + 0.5);
    // After the darkening is undone, the smallest channel is what the white adds to each channel;
    // w is that amount as a share of 255.
    const double w = std::floor(m / e + 0.5) / 255.0;
    y = static_cast<int>(255.0 - 255.0 * w);
    x = static_cast<int>(255.0 * d);
    // A grey has no hue of its own: the hue stays.
    if (w >= 1.0) return;
    // Takes the white out again and stretches the rest to the full range, which gives a colour
    // that HueColour could have made. The return above also keeps 1 - w from being zero here.
    const double r2 = std::floor((r1 - 255.0 * w) / (1.0 - w) + 0.5);
    const double g2 = std::floor((g1 - 255.0 * w) / (1.0 - w) + 0.5);
    const double b2 = std::floor((b1 - 255.0 * w) / (1.0 - w) + 0.5);
    // This is a limit as well as a start value: a hue whose three differences add up to more than
    // 10 is not taken, and the caller's hue then stays. Of equally good hues the last one wins.
    double best = 10.0;
    for (int h = 0; h < 360; ++h) {
        const Rgb s = HueColour(h);
        const double sum = std::abs(s.r - r2) + std::abs(s.g - g2) + std::abs(s.b - b2);
        if (sum <= best) {
            best = sum;
            hue = h;
        }
    }
}

// The position in this table is also the row in the editor's list, so AbsentDelegate,
// NearestAbsent and EditPaletteDlg::accept all depend on the same order. The array lives as long
// as the program, so the reference stays valid.
const std::array<Rgb, 15>& AbsentColours() {
    static const std::array<Rgb, 15> colours{{{255, 255, 255},
                                              {192, 192, 192},
                                              {128, 128, 128},
                                              {64, 64, 64},
                                              {0, 0, 0},
                                              {240, 150, 150},
                                              {150, 240, 150},
                                              {180, 180, 240},
                                              {220, 220, 140},
                                              {220, 140, 220},
                                              {140, 220, 220},
                                              {200, 40, 40},
                                              {40, 180, 40},
                                              {40, 40, 220},
                                              {192, 192, 192}}};
    return colours;
}

// Adds up the three channel differences and keeps the smallest sum. {200, 200, 200} is 24 away
// from {192, 192, 192} and 165 from white, so it gives row 1. Of equal rows the first one wins:
// {192, 192, 192} stands in the table twice and is always found at row 1, not 14.
int NearestAbsent(Rgb c) {
    int best = -1, bestSum = 1 << 30;
    for (int i = 0; i < 15; ++i) {
        const Rgb a = AbsentColours()[static_cast<std::size_t>(i)];
        const int sum = std::abs(a.r - c.r) + std::abs(a.g - c.g) + std::abs(a.b - c.b);
        if (sum < bestSum) bestSum = sum, best = i;
    }
    return best;
}

} // namespace palette_colour

namespace {
QColor Q(ColorRef c) {
    return QColor(c.Red(), c.Green(), c.Blue());
}
QColor Q(Rgb c) {
    return QColor(c.r, c.g, c.b);
}
Rgb FromRef(ColorRef c) {
    return {c.Red(), c.Green(), c.Blue()};
}
ColorRef ToRef(Rgb c) {
    return ColorRef(c.r, c.g, c.b);
}

// The index is held to the 1000 entries that are read from each channel table. The callers here
// stay inside by themselves: the preview asks for at most 995 and the editor's bar for at most
// 999.
QColor TableColour(const KPalette& p, int index) {
    const auto i = static_cast<std::size_t>(std::clamp(index, 0, 999));
    return QColor(p.Red()[i], p.Green()[i], p.Blue()[i]);
}

// The dark lines run one pixel outside r at the left and top, the light ones on the last column
// and row of r itself. The frame must therefore be drawn after the contents, or they would cover
// its light side.
void SunkenFrame(QPainter& p, const QRect& r, const QPalette& pal) {
    const QRect o = r.adjusted(-1, -1, 0, 0);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(o.topLeft(), QPoint(o.right(), o.top()));
    p.drawLine(o.topLeft(), QPoint(o.left(), o.bottom()));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(QPoint(o.left(), o.bottom()), o.bottomRight());
    p.drawLine(QPoint(o.right(), o.top()), o.bottomRight());
}

// A control-point pin whose tip stands on `top` at x.
void Pin(QPainter& p, int x, int top, bool current) {
    // The body is 3 pixels wide and goes from top - 4 to top + 3, so it straddles the edge it
    // marks; a single point below it forms the tip at top + 4.
    const QRect body(x - 1, top - 4, 3, 8);
    p.fillRect(body, current ? QColor(210, 140, 140) : QColor(192, 192, 192));
    p.setPen(Qt::white);
    p.drawLine(body.topLeft(), body.bottomLeft());
    p.drawLine(body.topLeft(), body.topRight());
    p.setPen(QColor(128, 128, 128));
    p.drawLine(body.topRight(), body.bottomRight());
    p.drawLine(body.bottomLeft(), body.bottomRight());
    p.setPen(QColor(210, 210, 210));
    p.drawPoint(body.topRight());
    p.setPen(QColor(128, 128, 128));
    p.drawPoint(x, top + 4);
}

// Keeps no palette of its own but asks the page at each painting. After a change of selection or
// palette the page only has to call update().
class PreviewWidget : public QWidget {
public:
    PreviewWidget(MatrixSettingsDlg* page) : QWidget(page), page_(page) {
        SetControlId(this, MatrixSettingsDlg::kPreviewId);
        setMinimumSize(380, 48);
        setEnabled(false);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        // selectedPalette is -1 while no row is current, and the conversion to an unsigned index
        // would make that a huge number; the first palette is shown instead. An index without a
        // palette draws nothing but the background.
        const auto palette =
            page_->Graph().GetPalette(static_cast<std::size_t>(std::max(page_->selectedPalette, 0)));
        if (palette) PaintPalettePreview(p, rect().adjusted(0, 4, 0, 0), *palette);
    }

private:
    MatrixSettingsDlg* page_;
};

// Paints each item from its row number alone, which is why the editor can fill its list with empty
// items. There must not be more items than colours in the table.
class AbsentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        const Rgb c = palette_colour::AbsentColours()[static_cast<std::size_t>(index.row())];
        // drawRect puts its right and bottom lines one pixel outside the rectangle. Taking off 5
        // there and 4 at the left and top leaves the same margin all round.
        const QRect inner = option.rect.adjusted(4, 4, -5, -5);
        p->fillRect(inner, Q(c));
        p->setPen(option.palette.color(QPalette::Text));
        p->drawRect(inner);
    }
    // The editor reckons with this 20 when it fixes the height of the list to three rows.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {20, 20}; }
};

QPixmap DropperPicture(const QPalette& pal) {
    QPixmap pm(25, 25);
    pm.fill(pal.color(QPalette::Button));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal.color(QPalette::Shadow), 1.2));
    p.setBrush(pal.color(QPalette::Light));
    // A pipette: a bulb at the top right and a glass tube down to the tip at the bottom left.
    p.drawEllipse(QRectF(14.5, 3.5, 7, 7));
    QPolygonF tube;
    tube << QPointF(15, 9) << QPointF(17, 11) << QPointF(7, 21) << QPointF(4.5, 21.5) << QPointF(5, 19);
    p.drawPolygon(tube);
    p.setPen(QPen(pal.color(QPalette::Dark), 2));
    p.drawLine(QPointF(12, 7), QPointF(19, 14));
    return pm;
}
} // namespace

// Lays out 15 pixels of margin, the gradient of W - 70, a field of 40 for the absent colour and 15
// pixels of margin again. At a width of 380 the gradient is 310 wide. A width below 70 would make
// it negative, which the preview's minimum size prevents.
void PaintPalettePreview(QPainter& p, const QRect& rc, const KPalette& palette) {
    const int W = rc.width();
    const int left0 = rc.left() + 15;
    const int span = W - 70;
    // Both ends of a strip come from the same integer formula, so neighbours meet without gaps
    // whatever the width. With a span of 310, strip 100 shows table entry 500 and runs from 155 to
    // 156.
    for (int i = 0; i < 200; ++i) {
        const double v = 0.005 * i;
        const int index = static_cast<int>(std::lround(v * 1000.0));
        const int x0 = i * span / 200, x1 = (i + 1) * span / 200;
        p.fillRect(QRect(left0 + x0, rc.top(), x1 - x0 + 1, 20), TableColour(palette, index));
    }
    p.fillRect(QRect(left0 + W - 70, rc.top(), 40, 20), Q(palette.AbsentColour()));
    p.fillRect(QRect(left0, rc.top(), W - 29, 1), Qt::black);
    p.fillRect(QRect(left0, rc.top() + 20, W - 29, 1), Qt::black);
    QFont font("Arial");
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(Qt::black);
    // The range reaches slightly past 0 and 1, so the ticks at both ends of the gradient lie
    // inside it and not on its limit.
    AxisTicks ticks(-0.001, 1.001);
    ticks.SetTickCount(5);
    double position = 0;
    int kind = 0;
    std::string label;
    while (ticks.NextTick(position, kind, label)) {
        const int x = left0 + static_cast<int>(position * span);
        // Ticks of kind 2 get the longer line and a number, centred in a box of 60 pixels around
        // the tick; the others get just a short line.
        if (kind == 2) {
            p.fillRect(QRect(x, rc.top() + 20, 1, 4), Qt::black);
            p.drawText(QRect(x - 30, rc.top() + 25, 60, 12), Qt::AlignHCenter | Qt::AlignTop,
                       QString::fromStdString(label));
        } else {
            p.fillRect(QRect(x, rc.top() + 20, 1, 2), Qt::black);
        }
    }
    // drawText with a point takes the baseline, not the top, so the ascent is added to put the
    // word on the same line as the numbers.
    p.drawText(QPoint(left0 + W - 62, rc.top() + 25 + QFontMetrics(font).ascent()), QObject::tr("Absent"));
}

// Builds the page in three steps: create the controls, load them from graph_, then connect them.
// Loading comes before connecting, so setting the first row does not run the handlers.
void MatrixSettingsDlg::Build() {
    auto* layout = new QGridLayout(this);
    preview_ = new PreviewWidget(this);
    layout->addWidget(preview_, 0, 0, 1, 2);

    auto* paletteGroup = new QGroupBox(tr("Palette"), this);
    auto* pl = new QHBoxLayout(paletteGroup);
    list_ = new QListWidget(paletteGroup);
    SetControlId(list_, kListId);
    list_->setMinimumHeight(110);
    pl->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    auto* add = new QPushButton(tr("A&dd"), paletteGroup);
    auto* del = new QPushButton(tr("De&lete"), paletteGroup);
    auto* edit = new QPushButton(tr("&Edit..."), paletteGroup);
    SetControlId(add, kAddId);
    SetControlId(del, kDeleteId);
    SetControlId(edit, kEditId);
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter could then add
    // or delete a palette instead of confirming.
    for (auto* b : {add, del, edit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    pl->addLayout(buttons);
    layout->addWidget(paletteGroup, 1, 0, 3, 1);

    auto* setup = new QGroupBox(tr("Setup View"), this);
    auto* sl = new QVBoxLayout(setup);
    values_ = new QRadioButton(tr("&Values"), setup);
    errors_ = new QRadioButton(tr("E&rrors"), setup);
    SetControlId(values_, kValuesId);
    SetControlId(errors_, kErrorsId);
    sl->addWidget(values_);
    sl->addWidget(errors_);
    layout->addWidget(setup, 1, 1);

    auto* numbers = new QGroupBox(tr("Numerical Values"), this);
    auto* nl = new QGridLayout(numbers);
    visible_ = new QCheckBox(tr("V&isible"), numbers);
    SetControlId(visible_, kVisibleId);
    precision_ = new QSpinBox(numbers);
    SetControlId(precision_, kUpDownId);
    // The editor inside the spin box is a child widget that Qt makes, so it is looked up to get an
    // id of its own, apart from that of the box.
    if (auto* line = precision_->findChild<QLineEdit*>()) SetControlId(line, kPrecisionId);
    // Held to 0..6 whatever is typed: more decimals only stall the painting of every cell.
    precision_->setRange(0, kMaxPrecision);
    auto* places = new QLabel(tr("Decimal &places: "), numbers);
    places->setBuddy(precision_);
    nl->addWidget(visible_, 0, 0, 1, 2);
    nl->addWidget(places, 1, 0);
    nl->addWidget(precision_, 1, 1);
    layout->addWidget(numbers, 2, 1);

    auto* range = new QGroupBox(tr("Range view"), this);
    auto* rl = new QVBoxLayout(range);
    shades_ = new QRadioButton(tr("&Shades"), range);
    triangles_ = new QRadioButton(tr("&Triangles"), range);
    SetControlId(shades_, kShadesId);
    SetControlId(triangles_, kTrianglesId);
    rl->addWidget(shades_);
    rl->addWidget(triangles_);
    layout->addWidget(range, 3, 1);

    (graph_.errorAsTriangle ? triangles_ : shades_)->setChecked(true);
    // The range has been set above, before the value. The stored number is also clamped, so a
    // graph that carries 9 decimals opens with 6.
    precision_->setValue(std::clamp(static_cast<int>(graph_.precision), 0, kMaxPrecision));
    visible_->setChecked(graph_.showNumbers != 0);
    FillList();
    const int count = static_cast<int>(graph_.GetPaletteCount());
    // A stored index beyond the list falls back to the last palette, and with no palettes at all
    // the result is 0, not -1. The page opens on the palette for the values.
    selectedPalette = std::clamp(static_cast<int>(graph_.valuePalette), 0, std::max(0, count - 1));
    list_->setCurrentRow(selectedPalette);
    values_->setChecked(true);

    // The row is the palette's index in graph_. Methods that move the row themselves block this
    // signal and set selectedPalette on their own.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        selectedPalette = row;
        preview_->update();
    });
    // clicked comes from the user only and not from setChecked, so checking a button in code never
    // swaps the palettes.
    connect(values_, &QRadioButton::clicked, this, [this] { ChooseTarget(0); });
    connect(errors_, &QRadioButton::clicked, this, [this] { ChooseTarget(1); });
    connect(add, &QPushButton::clicked, this, &MatrixSettingsDlg::AddPalette);
    connect(del, &QPushButton::clicked, this, &MatrixSettingsDlg::DeletePalette);
    connect(edit, &QPushButton::clicked, this, &MatrixSettingsDlg::EditPalette);
}

// Rows are added in the order of the palettes, so a row number can serve as a palette index
// everywhere on the page. The signals are blocked because clearing would report row -1 and
// overwrite selectedPalette. No row is current afterwards; the caller sets one.
void MatrixSettingsDlg::FillList() {
    const QSignalBlocker block(list_);
    list_->clear();
    for (const auto& p : graph_.Palettes())
        list_->addItem(QString::fromStdString(p->Name()));
}

// One list serves both views: selectedPalette belongs to the view on show and otherPalette to the
// hidden one. With values on 2 and errors on 5, the first switch shows 5 and keeps 2, and the next
// one shows 2 and keeps 5. The indices in graph_ are not written before OnOK.
void MatrixSettingsDlg::ChooseTarget(int newTarget) {
    if (newTarget == target) return;
    target = newTarget;
    // A negative otherPalette means that the other view has not been shown yet, so its palette
    // still has to come from graph_. Without this early return above, a second click on the same
    // button would swap the two.
    const int shown =
        otherPalette >= 0 ? otherPalette : (target == 0 ? graph_.valuePalette : graph_.errorPalette);
    otherPalette = selectedPalette;
    selectedPalette = shown;
    const QSignalBlocker block(list_);
    list_->setCurrentRow(selectedPalette);
    preview_->update();
}

// The palette is added to graph_ as soon as the small dialog is accepted, while the selection of
// it waits for OnOK. The proposed name must be set before exec, because the dialog copies it into
// its field when it is shown.
void MatrixSettingsDlg::AddPalette() {
    NewPaletteDlg dialog(this);
    dialog.name = "Palette" + std::to_string(graph_.GetPaletteCount());
    if (dialog.exec() != QDialog::Accepted) return;
    auto palette = graph_.AddPalette();
    palette->SetName(dialog.name);
    list_->addItem(QString::fromStdString(dialog.name));
    // The new palette is the last in graph_ and its row the last in the list, so both still share
    // one index.
    selectedPalette = static_cast<int>(graph_.GetPaletteCount()) - 1;
    const QSignalBlocker block(list_);
    list_->setCurrentRow(selectedPalette);
    preview_->update();
}

// The predefined palettes take the first kBuiltInCount indices, so one comparison refuses them
// all. It also catches -1, when no row is current. Deleting acts on graph_ at once and has to put
// right all three other indices the page knows.
void MatrixSettingsDlg::DeletePalette() {
    if (selectedPalette < static_cast<int>(PaletteContainer::kBuiltInCount)) {
        platform::qt::ShowBox(this, "You cannot edit a predefined palette.",
                              message_box::Ok | message_box::IconWarning);
        return;
    }
    // The index is kept apart because the renumbering and the list below both need the old
    // position. With palette 5 removed, an index of 7 becomes 6, 5 becomes 0 and 3 stays.
    const auto removed = static_cast<std::size_t>(selectedPalette);
    if (!graph_.RemovePalette(removed)) return;
    // Indices that pointed at later palettes move down with them; one that pointed at the removed palette
    // falls back to the first, so no view looks past the end of the list.
    graph_.valuePalette = PaletteContainer::RenumberAfterRemoval(graph_.valuePalette, removed, 0);
    graph_.errorPalette = PaletteContainer::RenumberAfterRemoval(graph_.errorPalette, removed, 0);
    otherPalette = PaletteContainer::RenumberAfterRemoval(otherPalette, removed, 0);
    {
        const QSignalBlocker block(list_);
        // takeItem hands the item over to the caller, so it must be deleted here. It can also move
        // the current row, which is why the signals are blocked first.
        delete list_->takeItem(static_cast<int>(removed));
        list_->setCurrentRow(-1);
        list_->clearSelection();
    }
    // No row is marked in the list now, while the preview and OnOK go by the first palette until
    // another row is chosen.
    selectedPalette = 0;
    preview_->update();
}

// The editor writes each change straight into the palette it is given, so it gets a copy. Only OK
// copies the result back, into the same palette object, and Cancel simply drops the copy.
void MatrixSettingsDlg::EditPalette() {
    if (selectedPalette < static_cast<int>(PaletteContainer::kBuiltInCount)) {
        platform::qt::ShowBox(this, "You cannot edit a predefined palette.",
                              message_box::Ok | message_box::IconWarning);
        return;
    }
    auto palette = graph_.GetPalette(static_cast<std::size_t>(selectedPalette));
    if (!palette) return;
    KPalette copy(*palette);
    EditPaletteDlg dialog(copy, this);
    if (dialog.exec() == QDialog::Accepted) {
        *palette = copy;
        if (auto* item = list_->item(selectedPalette)) item->setText(QString::fromStdString(palette->Name()));
    }
    preview_->update();
}

// Writes the page into graph_. Without a list Build has not run and there are no controls to read,
// so nothing is stored.
void MatrixSettingsDlg::OnOK() {
    if (!list_) return;
    // selectedPalette goes to the view on show and otherPalette to the hidden one. If the target
    // was never switched, otherPalette is -1 and the stored index of the hidden view stays as it
    // was.
    if (target == 1) {
        if (otherPalette != -1) graph_.valuePalette = otherPalette;
        graph_.errorPalette = selectedPalette;
    } else {
        if (otherPalette != -1) graph_.errorPalette = otherPalette;
        graph_.valuePalette = selectedPalette;
    }
    graph_.precision = std::clamp(precision_->value(), 0, kMaxPrecision);
    graph_.showNumbers = visible_->isChecked() ? 1 : 0;
    graph_.errorAsTriangle = triangles_->isChecked();
}

NewPaletteDlg::NewPaletteDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("New Palette"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("&Name"), this);
    auto* gl = new QVBoxLayout(group);
    edit_ = new QLineEdit(group);
    SetControlId(edit_, 1007);
    gl->addWidget(edit_);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK has the id 1 and Cancel 2, as in the palette editor, so both dialogs can be worked
    // through the same ids.
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &NewPaletteDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NewPaletteDlg::reject);
    layout->addWidget(buttons);
    resize(300, sizeHint().height());
}

// The field is filled when the dialog is shown, not in the constructor, so a caller can set name
// between the two. The text is selected, so typing replaces the proposal.
void NewPaletteDlg::showEvent(QShowEvent* event) {
    edit_->setText(QString::fromStdString(name));
    edit_->selectAll();
    edit_->setFocus();
    QDialog::showEvent(event);
}

// name changes only here; after Cancel it still holds what the caller put in.
void NewPaletteDlg::accept() {
    name = edit_->text().toStdString();
    QDialog::accept();
}

// Holds a reference to the caller's palette, which must outlive the dialog and is changed while
// the user works. The buttons and lists are real widgets in a column at the right; the bar, the
// pins, the dropper, the hue strip and the square are painted and handled by the dialog itself.
EditPaletteDlg::EditPaletteDlg(KPalette& palette, QWidget* parent) : QDialog(parent), palette_(palette) {
    setWindowTitle(tr("Edit Palette"));
    buttonColumn_ = new QWidget(this);
    auto* col = new QVBoxLayout(buttonColumn_);
    col->setContentsMargins(0, 0, 0, 0);
    auto* ok = new QPushButton(tr("OK"), buttonColumn_);
    auto* cancel = new QPushButton(tr("Cancel"), buttonColumn_);
    auto* add = new QPushButton(tr("&Add color"), buttonColumn_);
    auto* del = new QPushButton(tr("&Delete color"), buttonColumn_);
    SetControlId(ok, 1);
    SetControlId(cancel, 2);
    SetControlId(add, kAddColourId);
    SetControlId(del, kDeleteColourId);
    ok->setDefault(true);
    for (auto* b : {add, del})
        b->setAutoDefault(false);
    col->addWidget(ok);
    col->addWidget(cancel);
    col->addSpacing(8);
    col->addWidget(add);
    col->addWidget(del);
    col->addSpacing(8);
    auto* absentLabel = new QLabel(tr("Ab&sent:"), buttonColumn_);
    SetControlId(absentLabel, kAbsentLabelId);
    absent_ = new QListWidget(buttonColumn_);
    SetControlId(absent_, kAbsentListId);
    absent_->setFlow(QListView::LeftToRight);
    absent_->setWrapping(true);
    absent_->setResizeMode(QListView::Adjust);
    absent_->setUniformItemSizes(true);
    absent_->setItemDelegate(new AbsentDelegate(absent_));
    // In a column 140 pixels wide, six or seven squares of 20 fit side by side, so the fifteen
    // colours take three rows either way.
    absent_->setFixedHeight(3 * 20 + 2 * absent_->frameWidth() + 2);
    absentLabel->setBuddy(absent_);
    for (int i = 0; i < 15; ++i)
        absent_->addItem(QString());
    col->addWidget(absentLabel);
    col->addWidget(absent_);
    auto* nameGroup = new QGroupBox(tr("&Name"), buttonColumn_);
    auto* nl = new QVBoxLayout(nameGroup);
    name_ = new QLineEdit(nameGroup);
    SetControlId(name_, kNameId);
    nl->addWidget(name_);
    col->addWidget(nameGroup);
    col->addStretch();
    connect(ok, &QPushButton::clicked, this, &EditPaletteDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &EditPaletteDlg::reject);
    connect(add, &QPushButton::clicked, this, &EditPaletteDlg::AddColour);
    connect(del, &QPushButton::clicked, this, &EditPaletteDlg::DeleteColour);

    // One pixel for each degree; painting stretches this single row over the whole strip.
    hueStrip_ = QImage(360, 1, QImage::Format_RGB32);
    for (int h = 0; h < 360; ++h)
        hueStrip_.setPixelColor(h, 0, Q(palette_colour::HueColour(h)));
    name_->setText(QString::fromStdString(palette_.Name()));
    // SquareFromColour leaves the hue alone for a grey, so it needs a value before the first
    // control point is read.
    hue = 0;
    BuildSquare();
    SquareFromPoint();
    absent_->setCurrentRow(palette_colour::NearestAbsent(FromRef(palette_.AbsentColour())));
    resize(560, 360);
    setMinimumSize(520, 340);
    // A hidden window gets its resize event only when it is shown, so the rectangles are worked
    // out here once without waiting for it.
    Layout();
}

void EditPaletteDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Layout();
}

// Each rectangle hangs on the one before it, so moving one moves all below it. At 560 by 360 the
// column starts at x = 410 and the bar is 360 wide at (25, 31); the swatch follows at y = 66, the
// hue strip at 131 and the square at 176. The + 1 is needed because QRect's right() and bottom()
// name the last pixel inside.
void EditPaletteDlg::Layout() {
    const int margin = 10, colWidth = 140;
    buttonColumn_->setGeometry(width() - margin - colWidth, margin, colWidth, height() - 2 * margin);
    // The drawing area lies left of the button column, inset by the column's distance from the edge.
    area_ = QRect(0, 0, buttonColumn_->x(), height()).adjusted(margin, margin, -margin, -margin);
    bar_ = QRect(area_.left() + 15, area_.top() + 10 + 11, area_.width() - 30, 25);
    swatch_ = QRect(bar_.left(), bar_.bottom() + 1 + 10, 50, 25);
    dropper_ = QRect(swatch_.right() + 1 + 15, swatch_.top(), 25, 25);
    hueRect_ = QRect(bar_.left(), swatch_.bottom() + 1 + 40, bar_.width(), 25);
    square_ = QRect(bar_.left(), hueRect_.bottom() + 1 + 20, 140, 140);
    update();
}

// The picture depends on the hue alone, so it is rebuilt when the hue may have changed and kept
// while x and y move. Darkness grows to the right and saturation downwards.
void EditPaletteDlg::BuildSquare() {
    squareImage_ = QImage(256, 256, QImage::Format_RGB32);
    const Rgb h = palette_colour::HueColour(hue);
    for (int row = 0; row < 256; ++row)
        for (int colm = 0; colm < 256; ++colm) {
            const Rgb c = palette_colour::SquarePixel(colm, row, h);
            squareImage_.setPixel(colm, row, qRgb(c.r, c.g, c.b));
        }
}

// Carries hue, x and y into the current control point. The colour is not turned back into a place
// in the square, so rounding cannot move the marker during a drag.
void EditPaletteDlg::ColourFromSquare() {
    const Rgb c = palette_colour::SquarePixel(x, y, palette_colour::HueColour(hue));
    palette_.SetPointColour(currentPoint, c.r, c.g, c.b);
}

// The opposite direction, for when another point or a new colour sets the square. For a grey the
// earlier hue remains, and the square is rebuilt in any case.
void EditPaletteDlg::SquareFromPoint() {
    palette_colour::SquareFromColour(FromRef(palette_.PointColour(currentPoint)), hue, x, y);
    BuildSquare();
}

// Splits the stretch to the right of the current point and moves on to the new point. The last
// point has no stretch to its right, so nothing is added there.
void EditPaletteDlg::AddColour() {
    const int n = static_cast<int>(palette_.PointCount());
    if (currentPoint + 1 < n) {
        palette_.SplitSegment(currentPoint);
        ++currentPoint;
        SquareFromPoint();
    }
    update();
}

void EditPaletteDlg::DeleteColour() {
    palette_.RemovePoint(currentPoint);
    const int n = static_cast<int>(palette_.PointCount());
    // When the last point has been removed, the index would lie one past the end and is moved to
    // the new last one.
    if (currentPoint >= n) currentPoint = n - 1;
    SquareFromPoint();
    update();
}

// Reads one pixel of the screen. It returns false and leaves the colour untouched over this dialog
// or its children, outside all screens, or when the screen gives no picture.
bool EditPaletteDlg::PickScreenColour(QPoint global, Rgb& colour) {
    QWidget* under = QApplication::widgetAt(global);
    if (under && (under == this || isAncestorOf(under))) return false;
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen) return false;
    // The position is global, but grabWindow counts from the corner of its own screen, so the
    // origin of that screen is taken off. On a second screen that starts at x = 1920, global 2000
    // becomes 80.
    const QImage pixel =
        screen->grabWindow(0, global.x() - screen->geometry().x(), global.y() - screen->geometry().y(), 1, 1)
            .toImage();
    if (pixel.isNull()) return false;
    const QColor c = pixel.pixelColor(0, 0);
    colour = {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
              static_cast<std::uint8_t>(c.blue())};
    return true;
}

// Decides from the place of the press which drag begins: 1 is the dropper, 2 a control point, 3
// the hue strip and 4 the square. DragTo then does the work for each move until the release sets
// the mode back to 0.
void EditPaletteDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    // The pins stand on the top edge of the bar, so only a band of 10 pixels above and below it
    // counts. The nearest pin within 6 pixels is taken; with none so close, the tests below go on.
    if (std::abs(p.y() - bar_.top()) <= 10) {
        int best = -1, bestDistance = 7;
        for (int i = 0; i < static_cast<int>(palette_.PointCount()); ++i) {
            const int px = bar_.left() + static_cast<int>(palette_.PointPosition(i) * bar_.width());
            const int d = std::abs(px - p.x());
            if (d < bestDistance) bestDistance = d, best = i;
        }
        if (best >= 0) {
            currentPoint = best;
            SquareFromPoint();
            dragMode = 2;
            update();
            return;
        }
    }
    if (dropper_.contains(p)) {
        dragMode = 1;
        // The colour before the picking is kept, so that DragTo can go back to it when the pointer
        // is over the dialog. Qt keeps sending moves here while the button is held, even outside
        // the window.
        pickedFrom_ = FromRef(palette_.PointColour(currentPoint));
        setCursor(Qt::CrossCursor);
        return;
    }
    if (hueRect_.adjusted(-10, -10, 10, 10).contains(p) || square_.adjusted(-5, -5, 5, 5).contains(p)) {
        dragMode = hueRect_.adjusted(-10, -10, 10, 10).contains(p) ? 3 : 4;
        // Applied at once, so a plain click without a move sets the colour too.
        DragTo(p, event->globalPosition().toPoint());
        return;
    }
    QDialog::mousePressEvent(event);
}

// Applies the current drag for a pointer given in both dialog and screen coordinates; only the
// dropper needs the latter.
void EditPaletteDlg::DragTo(QPoint p, QPoint global) {
    switch (dragMode) {
    case 1: {
        Rgb c = pickedFrom_;
        if (!PickScreenColour(global, c)) c = pickedFrom_;
        palette_.SetPointColour(currentPoint, c.r, c.g, c.b);
        SquareFromPoint();
        break;
    }
    case 2:
        // The place along the bar as a share of its width: 90 pixels into a bar of 360 gives 0.25.
        palette_.SetPointPosition(currentPoint,
                                  static_cast<float>(p.x() - bar_.left()) / static_cast<float>(bar_.width()));
        break;
    case 3:
        // The right end of the strip works out to 360, one more than the last hue, so it is held
        // to 359.
        hue = std::clamp(static_cast<int>(std::lround(360.0 * (p.x() - hueRect_.left()) / hueRect_.width())),
                         0, 359);
        // x and y are kept, so the point takes the new hue with its old darkness and saturation.
        BuildSquare();
        ColourFromSquare();
        break;
    case 4:
        // The square is drawn smaller than its 256 steps: at a width of 140, 70 pixels in gives
        // 128. The far edge would give 256, which SquarePixel cannot take, so 255 is the limit.
        x = std::clamp(static_cast<int>(std::lround(256.0 * (p.x() - square_.left()) / square_.width())), 0,
                       255);
        y = std::clamp(static_cast<int>(std::lround(256.0 * (p.y() - square_.top()) / square_.height())), 0,
                       255);
        ColourFromSquare();
        break;
    default:
        return;
    }
    // repaint draws before it returns, so the picture keeps up with the pointer during the drag,
    // where update would wait for the event loop.
    repaint();
}

void EditPaletteDlg::mouseMoveEvent(QMouseEvent* event) {
    if (dragMode == 0) return QDialog::mouseMoveEvent(event);
    DragTo(event->position().toPoint(), event->globalPosition().toPoint());
}

void EditPaletteDlg::mouseReleaseEvent(QMouseEvent* event) {
    // Only the dropper changed the cursor, so only its mode has to give it back.
    if (dragMode == 1) unsetCursor();
    dragMode = 0;
    QDialog::mouseReleaseEvent(event);
}

// Draws from the back to the front with the same rectangles that the mouse handling tests, and
// changes no state.
void EditPaletteDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.window());
    // 1. The gradient bar.
    for (int t = 0; t < 400; ++t) {
        // Each of the 400 strips takes the colour at its middle: the first one entry 1, from 1.25,
        // and the last one entry 999, from 998.75, so the table is never read at 1000.
        const int index = static_cast<int>(std::lround(1000.0 * 0.0025 * (t + 0.5)));
        const int x0 = bar_.left() + static_cast<int>(bar_.width() * 0.0025 * t);
        const int x1 = bar_.left() + static_cast<int>(bar_.width() * 0.0025 * (t + 1));
        p.fillRect(QRect(x0, bar_.top(), std::max(1, x1 - x0 + 1), bar_.height()),
                   TableColour(palette_, index));
    }
    // The strips are drawn one pixel wider to close gaps, so the last one runs past the bar; this
    // wipes the spill before the frame is drawn.
    p.fillRect(bar_.right() + 1, bar_.top(), 2, bar_.height(), pal.window());
    SunkenFrame(p, bar_, pal);
    // 2. The control points.
    for (int i = 0; i < static_cast<int>(palette_.PointCount()); ++i)
        Pin(p, bar_.left() + static_cast<int>(palette_.PointPosition(i) * bar_.width()), bar_.top(),
            i == currentPoint);
    // 3, 4. The swatch and the eyedropper.
    p.fillRect(swatch_, Q(palette_.PointColour(currentPoint)));
    SunkenFrame(p, swatch_, pal);
    p.drawPixmap(dropper_.topLeft(), DropperPicture(pal));
    SunkenFrame(p, dropper_, pal);
    // 5. The etched line between the palette and the colour chooser.
    const int lineY = (swatch_.bottom() + hueRect_.top()) / 2;
    // A dark line directly above a light one looks engraved. The pair lies halfway between swatch
    // and hue strip, at y = 110 when the swatch ends at 90 and the strip starts at 131.
    p.fillRect(QRect(area_.left() + 15, lineY, area_.width() - 30, 1), pal.dark());
    p.fillRect(QRect(area_.left() + 15, lineY + 1, area_.width() - 30, 1), pal.light());
    // 6. The hue strip with its pin.
    p.drawImage(hueRect_, hueStrip_);
    SunkenFrame(p, hueRect_, pal);
    // The inverse of the reckoning in DragTo: on a strip of 360 pixels, hue 120 stands 120 pixels
    // from the left.
    Pin(p, hueRect_.left() + hueRect_.width() * hue / 360, hueRect_.top(), true);
    // 7. The square and its marker.
    p.drawImage(square_, squareImage_);
    SunkenFrame(p, square_, pal);
    // Scales the 256 steps down to the square as drawn: x = 128 lies 70 pixels in at a width of
    // 140.
    const QPoint m(square_.left() + square_.width() * x / 256, square_.top() + square_.height() * y / 256);
    // Three nested frames in white and two greys keep the marker visible on both bright and dark
    // colours.
    p.setPen(Qt::white);
    p.drawRect(m.x() - 4, m.y() - 4, 8, 8);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(m.x() - 3, m.y() - 3, 6, 6);
    p.setPen(QColor(192, 192, 192));
    p.drawRect(m.x() - 2, m.y() - 2, 4, 4);
    // 8. The texts.
    p.setPen(pal.color(QPalette::WindowText));
    const QFontMetrics fm(font());
    const Rgb c = FromRef(palette_.PointColour(currentPoint));
    const int tx = dropper_.right() + 1 + 10;
    p.drawText(QPoint(tx, dropper_.top() + fm.ascent()),
               QString::asprintf("Position: %0.0lf%%",
                                 static_cast<double>(palette_.PointPosition(currentPoint)) * 100.0));
    p.drawText(QPoint(tx + 10, dropper_.top() + 13 + fm.ascent()),
               QString::asprintf("(%d , %d , %d)", c.r, c.g, c.b));
    const int sx = square_.right() + 1 + 10;
    p.drawText(QPoint(sx, square_.top() + fm.ascent()), QString::asprintf("Hue: %d", hue) + QChar(0xB0));
    // 0.390625 is 100 / 256. The largest y, 255, gives 99.6 and is shown as 100%; in the line
    // below, x = 255 leaves 0.4 and is shown as 0%.
    p.drawText(QPoint(sx, square_.top() + 20 + fm.ascent()),
               QString::asprintf("Saturation: %0.0lf%%", y * 0.390625));
    p.drawText(QPoint(sx, square_.top() + 40 + fm.ascent()),
               QString::asprintf("Brightness: %0.0lf%%", 100.0 - x * 0.390625));
}

// The control points are already in the palette, so only the absent colour and the name are still
// to be stored. With no row selected, the absent colour stays as it was.
void EditPaletteDlg::accept() {
    const int row = absent_->currentRow();
    if (row >= 0)
        palette_.SetAbsentColour(ToRef(palette_colour::AbsentColours()[static_cast<std::size_t>(row)]));
    palette_.SetName(name_->text().toStdString());
    QDialog::accept();
}
