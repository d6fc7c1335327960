// The builder window: every action becomes a model operation followed by a repaint; the boxes a drag
// changes are shown at once and the band and the input ring are drawn with the inverting pen.
#include "query/ui/query_builder_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/font_map.h"
#include "platform/qt/image_list.h"
#include "query/query_builder_model.h"
#include "query/ui/query_builder_drawing.h"
#include "query/ui/select_value_dialogs.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/table_info.h"

namespace quon {

using platform::qt::Brush;
using platform::qt::DC;
using platform::qt::GetSysColor;
using platform::qt::Pen;
using platform::qt::Point;
using platform::qt::Rect;
using platform::qt::SetControlId;
namespace gdi = platform::qt::gdi;

namespace {

// OnOperatorButton shows this when more boxes are selected than the operator's MaxOperands allows,
// and the next text when fewer are selected than its MinOperands.
constexpr const char* kTooMany = "Exactly one query should be selected!";
constexpr const char* kTooFew = "At least two queries should be selected!";
constexpr const char* kSelectOne = "You should select one component";
constexpr const char* kDeleteConfirm = "Are you sure you want to delete the selected component(s)?\nWARNING: "
                                       "this will also delete all descendant "
                                       "compontens!";
constexpr const char* kSaveFirst =
    "This stored query has been modified.\nDo you want to save the changes first?";
constexpr const char* kResetConfirm = "Are you sure you want to reset the contents of the current query?";
constexpr const char* kDeleteStoredConfirm = "Are you sure you want to permanently delete this stored query?";
constexpr const char* kLoadConfirm =
    "Loading a stored query will cause the changes in the current query to be "
    "lost.\nAre you sure you want to proceed?";
constexpr const char* kSaveFailed = "Unable to save query!";
constexpr const char* kLoadFailed = "Unable to load query";
constexpr const char* kDeleteFailed = "Unable to delete the stored query!";

void DrawLine(DC& dc, ColorRef c, int x0, int y0, int x1, int y1) {
    dc.SelectPen(Pen::Solid(c));
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

// An empty reason adds no line break, so the message then ends with the fixed text.
std::string WithReason(const char* text, const std::string& reason) {
    return reason.empty() ? std::string(text) : std::string(text) + "\n" + reason;
}

} // namespace

// One shared set of hooks, built on the first call and handed out by reference, so that code
// elsewhere can install its editors in it. A hook left empty is legal: RunHook then tells the user
// that the editor is not available.
LeafEditorHooks& QueryLeafEditors() {
    static LeafEditorHooks hooks;
    return hooks;
}

// ---- Tquerybutton

Tquerybutton::Tquerybutton(const QString& text, const GraphicComposable* prototype, int id, QWidget* parent)
    : QAbstractButton(parent), prototype_(prototype) {
    // The prototype is kept as a pointer and read again at every paint, so it must outlive the
    // button. The command buttons pass null and show text alone.
    setText(text);
    SetControlId(this, id);
}

// Paints the whole button itself: face, icon, text, then a two-pixel bevel. While the button is
// down, icon and text move by two pixels and the bevel colours change sides, which makes it look
// sunken.
void Tquerybutton::paintEvent(QPaintEvent*) {
    DC dc(this);
    const int w = width(), h = height();
    const bool pressed = isDown();
    const int off = pressed ? 2 : 0;
    const ColorRef face = GetSysColor(gdi::COLOR_BTNFACE);
    const ColorRef light = GetSysColor(gdi::COLOR_BTNHIGHLIGHT);
    const ColorRef shadow = GetSysColor(gdi::COLOR_BTNSHADOW);
    const ColorRef dark = GetSysColor(gdi::COLOR_3DDKSHADOW);
    dc.FillSolidRect(Rect{0, 0, w, h}, face);
    if (prototype_ && prototype_->IconId() != 0) {
        const QIcon icon = platform::qt::ResourceIcon(prototype_->IconId());
        if (!icon.isNull())
            dc.DrawImage(Rect::XYWH(32 + off, 4 + off, 32, 32), icon.pixmap(32, 32).toImage());
    }
    dc.SelectFont(BoxFont(400));
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(GetSysColor(isEnabled() ? gdi::COLOR_BTNTEXT : gdi::COLOR_GRAYTEXT));
    // The text is placed from the middle of the button: a height of 22 gives y = 10 - 7 = 3, a
    // height of 29 gives 14 - 7 = 7, and a pressed button adds 2 to either.
    dc.TextOut(6 + off, (h - 1) / 2 - 7 + off, text().toStdString());
    const ColorRef outerTL = pressed ? dark : light, innerTL = pressed ? shadow : face;
    const ColorRef outerBR = pressed ? face : dark, innerBR = pressed ? light : shadow;
    // The order of the eight lines matters at the corners. The bottom and right lines come after
    // the top and left ones of the same ring and so own the corner pixels they share.
    DrawLine(dc, outerTL, 0, 0, w - 1, 0);
    DrawLine(dc, outerTL, 0, 0, 0, h - 1);
    DrawLine(dc, innerTL, 1, 1, w - 2, 1);
    DrawLine(dc, innerTL, 1, 1, 1, h - 2);
    DrawLine(dc, outerBR, 0, h - 1, w, h - 1);
    DrawLine(dc, outerBR, w - 1, 0, w - 1, h);
    DrawLine(dc, innerBR, 1, h - 2, w - 1, h - 2);
    DrawLine(dc, innerBR, w - 2, 1, w - 2, h - 1);
}

// ---- Tquerybuildersubwin

Tquerybuildersubwin::Tquerybuildersubwin(Tquerybuilderwin& owner)
    : QAbstractScrollArea(&owner), owner_(owner), overlay_(viewport()) {
    SetControlId(this, kControlId);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, Qt reports moves only while a button is held, and the cursor could not
    // change when the mouse merely passes over an input.
    viewport()->setMouseTracking(true);
    const QIcon cursor = platform::qt::ResourceIcon(24505);
    // The hot spot is the middle of the picture. If the icon is missing, inputCursor_ keeps its
    // default without a pixmap, which mouseMoveEvent takes as the sign to stay with the arrow.
    if (!cursor.isNull()) inputCursor_ = QCursor(cursor.pixmap(32, 32), 16, 16);
    // A provisional place; the owner's resizeEvent sets the real one beside the buttons.
    setGeometry(20, 40, 600, 430);
}

// The scroll position counts units, not pixels. A point of the viewport becomes a point of the
// drawing by adding kUnit times this value, and all hit tests and box positions are in drawing
// pixels.
int Tquerybuildersubwin::ScrollX() const {
    return horizontalScrollBar()->value();
}

int Tquerybuildersubwin::ScrollY() const {
    return verticalScrollBar()->value();
}

// Lays the model out first, because the extents read below depend on the widths of the texts on
// this device. Must run after any change to the boxes and after a resize, before anything sets a
// scroll position.
void Tquerybuildersubwin::UpdateScrollBars() {
    QueryBuilderModel& model = owner_.Model();
    model.Layout(BoxTextMetrics(viewport()));
    // The bar's range ends at the extent in units, its page is the client in units less one; a position
    // already beyond the new end widens the range, so the view never jumps.
    auto set = [](QScrollBar* bar, int extent, int client, bool pageAtLeastOne) {
        int end = extent / kUnit;
        int page = client / kUnit - 1;
        if (pageAtLeastOne) page = std::max(page, 1);
        page = std::max(0, std::min(page, end + 1));
        const int pos = bar->value();
        // For example, an extent of 50 units and a client of 21 give a page of 20 and a range of 0
        // to 31. At position 40 the page would end at 59, so the end becomes 59 and the range 0 to
        // 40, which keeps the position legal; setRange would otherwise pull it back to 31.
        if (pos + page - 1 > end) end = pos + page - 1;
        bar->setSingleStep(1);
        bar->setPageStep(page);
        bar->setRange(0, std::max(0, end - page + 1));
    };
    set(verticalScrollBar(), model.ExtentHeight(), viewport()->height(), true);
    set(horizontalScrollBar(), model.ExtentWidth(), viewport()->width(), false);
}

// Relies on a finished layout and on current bar ranges, since setValue clamps to the range;
// Refresh therefore calls UpdateScrollBars first.
void Tquerybuildersubwin::EnsureVisible(const GraphicComposable& node) {
    // A box beyond the far edge is scrolled until that edge just shows (not to the box's far edge, which
    // would scroll the box out of view wherever the drawing goes on beyond it).
    auto bring = [](QScrollBar* bar, int position, int low, int high, int client) {
        // The far edge rounds up to a whole unit and the near edge rounds down, so neither is cut.
        // If a unit were 10 pixels, a far edge at 405 in a client of 200 would give (205 + 9) / 10
        // = 21, and the view would then end at 410.
        if (high > position + client)
            bar->setValue((high - client + kUnit - 1) / kUnit);
        else if (low < position)
            bar->setValue(low / kUnit);
    };
    bring(horizontalScrollBar(), kUnit * ScrollX(), node.x, node.x + node.Width(), viewport()->width());
    bring(verticalScrollBar(), kUnit * ScrollY(), node.y, node.y + node.Height(), viewport()->height());
}

void Tquerybuildersubwin::paintEvent(QPaintEvent*) {
    DC dc(viewport());
    dc.FillSolidRect(Rect{0, 0, viewport()->width(), viewport()->height()}, ColorRef(210, 210, 210));
    QueryBuilderModel& model = owner_.Model();
    // Layout is repeated here so that the boxes stand where this device's text widths put them,
    // whatever caused the paint. The overlay comes last, as its inverting lines must fall on the
    // finished picture.
    model.Layout(BoxTextMetrics(viewport()));
    DrawBuilderModel(dc, model, kUnit * ScrollX(), kUnit * ScrollY());
    overlay_.Paint(dc);
}

void Tquerybuildersubwin::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// The distances are ignored because they count units. paintEvent reads the bars afresh, so a full
// repaint is enough.
void Tquerybuildersubwin::scrollContentsBy(int, int) {
    viewport()->update();
}

// Takes drawing coordinates and returns the index of the box, or -1. The search runs from the last
// component back, so the one with the highest index wins where boxes overlap. leftMargin widens
// the box on its left side alone, where the input dots stick out.
int Tquerybuildersubwin::HitComponent(int X, int Y, int leftMargin) const {
    const QueryBuilderModel& model = owner_.Model();
    for (std::size_t k = model.ComponentCount(); k-- > 0;) {
        const GraphicComposable& c = model.Component(k);
        if (c.x - leftMargin <= X && X < c.x + c.Width() && c.y <= Y && Y < c.y + c.Height())
            return static_cast<int>(k);
    }
    return -1;
}

// Compares heights only; the callers check the horizontal distance themselves. The comparison is
// strict, so a tolerance of 4 accepts up to 3 pixels above or below the input.
int Tquerybuildersubwin::HitInput(const GraphicComposable& node, int Y, int tolerance) const {
    for (std::size_t i = 0; i < node.ChildCount(); ++i)
        if (std::abs(InputHeight(node, i) - Y) < tolerance) return static_cast<int>(i);
    return -1;
}

// Inverts the ring around an input, so a second call with the same node, input and scroll position
// takes it away again. Each call that shows a ring needs its matching call before the input, the
// children or the layout change.
void Tquerybuildersubwin::ToggleRing(const GraphicComposable& node, int input) {
    // The ellipse from (x - 7, y - 7) to (x + 8, y + 8) around the input, two pixels wide: two one-pixel
    // circles side by side, as thin not-xor lines never paint a pixel twice.
    const double cx = node.x - kUnit * ScrollX() + 0.5;
    const double cy = InputHeight(node, static_cast<std::size_t>(input)) - kUnit * ScrollY() + 0.5;
    constexpr int kSteps = 32;
    for (const double radius : {7.0, 8.0}) {
        std::vector<Point> ring;
        // Steps 0 and 32 round to the same pixel, which closes the polyline.
        for (int k = 0; k <= kSteps; ++k) {
            const double a = 2 * M_PI * k / kSteps;
            ring.push_back({static_cast<int>(std::lround(cx + radius * std::cos(a) - 0.5)),
                            static_cast<int>(std::lround(cy + radius * std::sin(a) - 0.5))});
        }
        overlay_.TogglePolyline(std::move(ring), Pen::Solid(ColorRef(255, 0, 0)));
    }
}

// Inverts the band between its start and its current end, both in viewport pixels. The corners are
// sorted because the drag may go up or to the left. To move the band, call this with the old end,
// change the end, then call it again.
void Tquerybuildersubwin::ToggleBand() {
    overlay_.ToggleRect(Rect{std::min(bandStartX_, bandEndX_), std::min(bandStartY_, bandEndY_),
                             std::max(bandStartX_, bandEndX_), std::max(bandStartY_, bandEndY_)});
}

// Sets the selection and decides what the drag will do: dragMode_ is 0 for nothing, 1 for the
// selection band and 2 for moving an input. A plain press selects the box hit and clears the
// others; with Control it flips that box and leaves the rest alone. A press on empty ground starts
// the band.
void Tquerybuildersubwin::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || dragMode_ != 0) return;
    QueryBuilderModel& model = owner_.Model();
    const int mx = event->position().toPoint().x(), my = event->position().toPoint().y();
    const int X = mx + kUnit * ScrollX(), Y = my + kUnit * ScrollY();
    const bool control = event->modifiers() & Qt::ControlModifier;
    // The margin of 3 lets a press on the outer half of an input dot count as a press on its box.
    const int hit = HitComponent(X, Y, 3);
    if (hit >= 0) {
        GraphicComposable& c = model.Component(static_cast<std::size_t>(hit));
        c.selected = control ? !c.selected : true;
    }
    if (!control)
        for (std::size_t k = 0; k < model.ComponentCount(); ++k)
            if (static_cast<int>(k) != hit) model.Component(k).selected = false;
    viewport()->update();
    if (hit < 0) {
        dragMode_ = 1;
        bandStartX_ = bandEndX_ = mx;
        bandStartY_ = bandEndY_ = my;
        // Shows the band while it still has no size, because each move begins by toggling the
        // previous band away.
        ToggleBand();
        return;
    }
    const GraphicComposable& c = model.Component(static_cast<std::size_t>(hit));
    // With the box at x = 100 this accepts 97 to 103, and the tolerance of 4 gives the same 3
    // pixels either way in height, so an input is caught in a square of 7 by 7 pixels.
    if (c.x - 3 <= X && X < c.x + 4) {
        const int input = HitInput(c, Y, 4);
        if (input >= 0) {
            dragMode_ = 2;
            dragged_ = hit;
            startInput_ = currentInput_ = input;
            ToggleRing(c, input);
        }
    }
}

void Tquerybuildersubwin::mouseMoveEvent(QMouseEvent* event) {
    QueryBuilderModel& model = owner_.Model();
    const int mx = event->position().toPoint().x(), my = event->position().toPoint().y();
    const int X = mx + kUnit * ScrollX(), Y = my + kUnit * ScrollY();
    bool overInput = false;
    if (dragMode_ == 0) {
        // Not done through HitComponent, because the square around a dot may reach 3 pixels above
        // or below its box.
        for (std::size_t k = 0; k < model.ComponentCount() && !overInput; ++k) {
            const GraphicComposable& c = model.Component(k);
            overInput = c.x - 3 <= X && X < c.x + 4 && c.y - 3 <= Y && Y < c.y + c.Height() + 3 &&
                        HitInput(c, Y, 4) >= 0;
        }
    } else if (dragMode_ == 2) {
        overInput = true;
        const GraphicComposable& node = model.Component(static_cast<std::size_t>(dragged_));
        // Once a ring is being dragged the reach is wider than for the press, 9 pixels sideways
        // and 7 in height, so the hand need not follow the edge exactly. Outside it the ring stays
        // on the last input, and a release there still uses that input.
        if (node.x - 9 <= X && X < node.x + 10) {
            int current = currentInput_;
            // If several inputs are within reach, the last of them ends up chosen.
            for (std::size_t j = 0; j < node.ChildCount(); ++j)
                if (std::abs(InputHeight(node, j) - Y) < 8 && static_cast<int>(j) != current)
                    current = static_cast<int>(j);
            if (current != currentInput_) {
                // The old ring is inverted away while currentInput_ still names it; only then does
                // the index change and the new ring appear.
                ToggleRing(node, currentInput_);
                currentInput_ = current;
                ToggleRing(node, currentInput_);
            }
        }
    } else if (dragMode_ == 1) {
        // Must come before the end point changes, or the old band would stay on the screen.
        ToggleBand();
        bandEndX_ = mx;
        bandEndY_ = my;
        // The band is kept in viewport pixels but the boxes in drawing pixels, so the scroll
        // offset is added before they are compared.
        const int left = std::min(bandStartX_, bandEndX_) + kUnit * ScrollX();
        const int right = std::max(bandStartX_, bandEndX_) + kUnit * ScrollX();
        const int top = std::min(bandStartY_, bandEndY_) + kUnit * ScrollY();
        const int bottom = std::max(bandStartY_, bandEndY_) + kUnit * ScrollY();
        bool changed = false;
        for (std::size_t k = 0; k < model.ComponentCount(); ++k) {
            GraphicComposable& c = model.Component(k);
            // Touching is enough, edges included; the box need not lie inside the band. Each move
            // sets every box afresh, so a box the band has left is deselected again, even one that
            // was selected before the drag.
            const bool touches =
                c.x <= right && left <= c.x + c.Width() && c.y <= bottom && top <= c.y + c.Height();
            if (touches != c.selected) {
                c.selected = touches;
                changed = true;
            }
        }
        if (changed) viewport()->update();
        ToggleBand();
    }
    if (overInput && !inputCursor_.pixmap().isNull())
        viewport()->setCursor(inputCursor_);
    else
        viewport()->setCursor(Qt::ArrowCursor);
}

// Ends the drag. A band leaves the selection as the last move set it; an input drag is carried out
// here, and only if the ring ended on another input than it started from.
void Tquerybuildersubwin::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    QueryBuilderModel& model = owner_.Model();
    if (dragMode_ == 2) {
        GraphicComposable& node = model.Component(static_cast<std::size_t>(dragged_));
        // The ring goes before MoveChild, while the heights of the inputs are still those it was
        // drawn with.
        ToggleRing(node, currentInput_);
        if (currentInput_ != startInput_) {
            node.MoveChild(static_cast<std::size_t>(startInput_), static_cast<std::size_t>(currentInput_));
            model.MarkChanged();
            model.FindTopLevel();
            owner_.Refresh();
        }
    } else if (dragMode_ == 1) {
        ToggleBand();
    }
    // dragged_ is an index into the components and has a meaning only in mode 2, so both are reset
    // together.
    dragMode_ = 0;
    dragged_ = -1;
}

void Tquerybuildersubwin::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int X = event->position().toPoint().x() + kUnit * ScrollX();
    const int Y = event->position().toPoint().y() + kUnit * ScrollY();
    // No margin here, so a double click on the part of a dot outside the box does not open the
    // editor. The first press has already selected the box.
    const int hit = HitComponent(X, Y, 0);
    if (hit < 0) return;
    if (owner_.EditComponent(owner_.Model().Component(static_cast<std::size_t>(hit)))) owner_.Refresh();
}

// ---- Tquerybuildersavedialog

Tquerybuildersavedialog::Tquerybuildersavedialog(const std::string& initial, QWidget* parent)
    : QDialog(parent), name(initial) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Save Query");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Enter a name for this query:", this));
    edit_ = new QLineEdit(QString::fromStdString(initial), this);
    SetControlId(edit_, kNameId);
    layout->addWidget(edit_);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    SetControlId(cancel, 2);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// OK and the Enter key both end here. An empty name beeps and keeps the dialog open, so a caller
// that sees Accepted can count on a name that is not empty; after Cancel, name still holds the
// initial text.
void Tquerybuildersavedialog::accept() {
    const std::string entered = edit_->text().toStdString();
    if (entered.empty()) {
        QApplication::beep();
        return;
    }
    name = entered;
    QDialog::accept();
}

// ---- Tquerybuilderwin

Tquerybuilderwin::Tquerybuilderwin(QueryBuilderModel& model, session::Session& session, QWidget* parent)
    : QWidget(parent), model_(model), session_(session) {
    setWindowTitle("qbuilder");
    setAutoFillBackground(false);
    model_.FindTopLevel();
    CreateControls();
}

Tquerybuilderwin::~Tquerybuilderwin() = default;

// setParent hides a widget, so show has to come after it. The size given here leads to a
// resizeEvent, which places the pane.
void Tquerybuilderwin::Create(QWidget* parent, int id) {
    setParent(parent);
    SetControlId(this, id);
    setGeometry(0, 10, 470, 460);
    show();
}

// Stacks the controls from top to bottom, each section starting where the one before ended.
// headingTops_ must receive its entries in the order and under the conditions that Headings uses
// for its texts, as the two are matched by index.
void Tquerybuilderwin::CreateControls() {
    pane_ = new Tquerybuildersubwin(*this);
    auto add = [this](const QString& text, const GraphicComposable* prototype, int id, QRect r) {
        auto* b = new Tquerybutton(text, prototype, id, this);
        b->setGeometry(r);
        buttons_.push_back(b);
        return b;
    };
    // A title takes the height of its font over its controls, and at least the room the window keeps for it
    // with small fonts.
    const QFontMetrics titles(platform::qt::ToQFont(BoxFont(700), this));
    // With room 18, a title font 13 pixels high gives 18 and one 20 pixels high gives 23.
    const auto below = [&](int room) { return std::max(room, titles.height() + 3); };
    headingTops_.clear();
    headingTops_.push_back(0);
    const int commands = below(18);
    connect(add("Edit...", nullptr, kEditId, QRect(10, commands, 68, 22)), &QAbstractButton::clicked, this,
            &Tquerybuilderwin::OnEdit);
    connect(add("Delete...", nullptr, kDeleteId, QRect(85, commands, 68, 22)), &QAbstractButton::clicked, this,
            &Tquerybuilderwin::OnDelete);
    const auto& palette = model_.Palette();
    // Two command buttons and the four under the list leave room for this many kinds.
    const std::size_t room = kMaxButtons - 6;
    // The count runs on through both loops, so the kinds without operands are served first and the
    // operators get the places that remain.
    std::size_t kinds = 0;
    const int leafTitle = commands + 29;
    int t = leafTitle + below(16);
    for (std::size_t i = 0; i < palette.size() && kinds < room; ++i) {
        if (palette[i]->MaxOperands() != 0) continue;
        ++kinds;
        // The palette index goes into both the control id and the click handler, so the order of
        // the palette must not change while the window exists.
        Tquerybutton* b = add(QString::fromStdString(palette[i]->KindName()), palette[i],
                              kLeafBase + static_cast<int>(i), QRect(10, t, 143, 22));
        connect(b, &QAbstractButton::clicked, this, [this, i] { OnLeafButton(i); });
        t += 22;
    }
    leafButtons_ = static_cast<int>(kinds);
    // A section without buttons takes no room and shows no title.
    if (leafButtons_) headingTops_.push_back(leafTitle);
    // With small fonts and three leaf kinds, the buttons stand at 63, 85 and 107 and t ends at
    // 129, which puts this title at 147 and the first operator row at 164. Without leaf kinds t is
    // still 63 and the operators begin there.
    const int derivedTitle = t + 18;
    derivedTop_ = leafButtons_ ? derivedTitle + below(17) : t;
    int lastRow = -1, k = 0;
    for (std::size_t i = 0; i < palette.size() && kinds < room; ++i) {
        if (palette[i]->MaxOperands() == 0) continue;
        ++kinds;
        // Two operators to a row, 35 pixels apart: with the first row at 164, the third button
        // goes to x = 10, y = 199.
        const int top = derivedTop_ + (k / 2) * 35;
        const int left = 10 + (k % 2) * 75;
        Tquerybutton* b = add(QString::fromStdString(palette[i]->KindName()), palette[i],
                              kOperatorBase + static_cast<int>(i), QRect(left, top, 68, 29));
        connect(b, &QAbstractButton::clicked, this, [this, i] { OnOperatorButton(i); });
        lastRow = top;
        ++k;
    }
    operatorButtons_ = k;
    if (operatorButtons_) headingTops_.push_back(derivedTop_ - below(17));
    // Over the list of stored queries, whatever came before it.
    const int storedTitle = lastRow < 0 ? derivedTop_ - below(17) : lastRow + 38;
    headingTops_.push_back(storedTitle);
    const int c = storedTitle + below(17);
    stored_ = new QComboBox(this);
    SetControlId(stored_, kStoredListId);
    stored_->setGeometry(10, c, 143, 22);
    stored_->setFont(platform::qt::ToQFont(BoxFont(400), this));
    // activated is sent for a choice by the user and not for setCurrentIndex, so setting the entry
    // from code does not load a query.
    connect(stored_, &QComboBox::activated, this, &Tquerybuilderwin::OnStoredQueryChosen);
    connect(add("Save", nullptr, kSaveId, QRect(10, c + 27, 68, 23)), &QAbstractButton::clicked, this,
            [this] { Save(); });
    connect(add("Save as...", nullptr, kSaveAsId, QRect(85, c + 27, 68, 23)), &QAbstractButton::clicked, this,
            [this] { SaveAs(); });
    connect(add("New...", nullptr, kNewId, QRect(10, c + 52, 68, 23)), &QAbstractButton::clicked, this,
            &Tquerybuilderwin::OnNew);
    connect(add("Delete...", nullptr, kDeleteStoredId, QRect(85, c + 52, 68, 23)), &QAbstractButton::clicked,
            this, &Tquerybuilderwin::OnDeleteStored);
    RefreshStoredList();
}

void Tquerybuilderwin::paintEvent(QPaintEvent*) {
    DC dc(this);
    const ColorRef face = GetSysColor(gdi::COLOR_BTNFACE);
    dc.FillSolidRect(Rect{0, 0, width(), height()}, face);
    // A sunken frame of two lines around the pane.
    const QRect p = pane_->geometry();
    // QRect::right() and bottom() name the last pixel inside, so the edges just past the pane are
    // worked out from its size.
    const int L = p.left(), T = p.top(), R = p.left() + p.width(), B = p.top() + p.height();
    const ColorRef dark = GetSysColor(gdi::COLOR_3DDKSHADOW);
    const ColorRef shadow = GetSysColor(gdi::COLOR_BTNSHADOW);
    const ColorRef light = GetSysColor(gdi::COLOR_BTNHIGHLIGHT);
    DrawLine(dc, shadow, L - 2, T - 2, R + 1, T - 2);
    DrawLine(dc, shadow, L - 2, T - 2, L - 2, B + 1);
    DrawLine(dc, dark, L - 1, T - 1, R, T - 1);
    DrawLine(dc, dark, L - 1, T - 1, L - 1, B);
    DrawLine(dc, light, L - 2, B + 1, R + 2, B + 1);
    DrawLine(dc, light, R + 1, T - 2, R + 1, B + 2);
    dc.SelectFont(BoxFont(700));
    dc.SetBkColor(face);
    dc.SetTextColor(GetSysColor(gdi::COLOR_BTNTEXT));
    for (const Heading& h : Headings())
        dc.TextOut(h.place.left(), h.place.top(), h.text.toStdString());
}

// Both the paint and PaneLeft take the titles from here, so the width that pushes the pane aside
// is that of the titles actually drawn.
std::vector<Tquerybuilderwin::Heading> Tquerybuilderwin::Headings() const {
    const QFontMetrics metrics(platform::qt::ToQFont(BoxFont(700), this));
    static const char* const kTitles[] = {"Query components:", "New query component:", "New derived component:",
                                          "Stored queries:"};
    // The sections without buttons have no title: the last title is always the stored queries'.
    std::vector<const char*> texts{kTitles[0]};
    if (leafButtons_) texts.push_back(kTitles[1]);
    if (operatorButtons_) texts.push_back(kTitles[2]);
    texts.push_back(kTitles[3]);
    std::vector<Heading> out;
    for (std::size_t i = 0; i < texts.size() && i < headingTops_.size(); ++i) {
        const QString text = texts[i];
        out.push_back({text, QRect(12, headingTops_[i], metrics.horizontalAdvance(text), metrics.height())});
    }
    return out;
}

int Tquerybuilderwin::PaneLeft() const {
    // The pane stands right of the widest title and of the buttons, as far as the font makes them.
    int right = 153;
    for (const Heading& h : Headings())
        right = std::max(right, h.place.right());
    // The buttons end at 10 + 143 = 153, which gives the minimum of 165. A title 170 pixels wide
    // starts at 12 and ends at 181, and moves the pane to 185.
    return std::max(165, right + 4);
}

void Tquerybuilderwin::resizeEvent(QResizeEvent*) {
    const int left = PaneLeft();
    // The margins of 3 leave space for the sunken frame, which paintEvent draws outside the pane.
    // The lower limit of 1 keeps the size positive in a very small window.
    pane_->setGeometry(left, 3, std::max(1, width() - left - 3), std::max(1, height() - 6));
    update();
}

int Tquerybuilderwin::Box(const std::string& text, std::uint32_t style) {
    // The mask picks out the icon part of the style, and the icon alone decides the caption.
    const bool question = (style & 0xF0) == message_box::IconQuestion;
    return platform::qt::ShowBox(this, text, style, question ? "Confirmation" : "Error");
}

// To be called after each change to the model. The order is fixed: the layout gives a new box its
// position and the bars their range, and only then can the box be scrolled into view.
void Tquerybuilderwin::Refresh(const GraphicComposable* show) {
    pane_->UpdateScrollBars();
    if (show) pane_->EnsureVisible(*show);
    pane_->viewport()->update();
}

// Fills the list again and selects the current name without regard to case. Nothing is selected if
// there is no name or the list does not contain it.
void Tquerybuilderwin::RefreshStoredList() {
    const QSignalBlocker block(stored_);
    stored_->clear();
    for (const std::string& name : model_.StoredNames())
        stored_->addItem(QString::fromStdString(name));
    stored_->setCurrentIndex(-1);
    const QString current = QString::fromStdString(model_.CurrentName());
    for (int i = 0; i < stored_->count(); ++i)
        if (!current.isEmpty() && stored_->itemText(i).compare(current, Qt::CaseInsensitive) == 0)
            stored_->setCurrentIndex(i);
}

// Returns true only if the edit was completed, and only then is the model marked as changed. An
// exception is shown to the user and counts as no edit.
bool Tquerybuilderwin::EditComponent(GraphicComposable& node) {
    try {
        if (!node.EditProperties(*this)) return false;
    } catch (const std::exception& e) {
        Box(e.what(), message_box::Ok | message_box::IconWarning);
        return false;
    }
    model_.MarkChanged();
    return true;
}

// Makes a new node from the palette's prototype and edits it before it joins the model, so an edit
// that is given up or fails leaves the model as it was and the node is simply freed.
void Tquerybuilderwin::OnLeafButton(std::size_t paletteIndex) {
    if (paletteIndex >= model_.Palette().size()) return;
    std::unique_ptr<GraphicComposable> node = model_.Palette()[paletteIndex]->NewInstance();
    try {
        if (!node->EditProperties(*this)) return;
    } catch (const std::exception& e) {
        Box(e.what(), message_box::Ok | message_box::IconWarning);
        return;
    }
    // The address is taken before ownership passes to the model, because node is null after the
    // move and Refresh needs the box to scroll to.
    const GraphicComposable* added = node.get();
    model_.AddComponent(std::move(node));
    model_.FindTopLevel();
    Refresh(added);
}

void Tquerybuilderwin::OnOperatorButton(std::size_t paletteIndex) {
    if (paletteIndex >= model_.Palette().size()) return;
    const int k = static_cast<int>(model_.SelectedCount());
    std::unique_ptr<GraphicComposable> op = model_.Palette()[paletteIndex]->NewInstance();
    // A maximum of -1 means no upper limit. With a maximum of 1 and two boxes selected the
    // operator is refused here; with a minimum of 2 and one box it is refused below.
    if (op->MaxOperands() != -1 && op->MaxOperands() < k) {
        Box(kTooMany, message_box::Ok | message_box::IconWarning);
        return;
    }
    if (k < op->MinOperands()) {
        Box(kTooFew, message_box::Ok | message_box::IconWarning);
        return;
    }
    const GraphicComposable* added = op.get();
    try {
        model_.AddOperator(std::move(op));
    } catch (const std::exception& e) {
        Box(e.what(), message_box::Ok | message_box::IconWarning);
        return;
    }
    Refresh(added);
}

void Tquerybuilderwin::OnDelete() {
    if (model_.SelectedCount() == 0) {
        QApplication::beep();
        return;
    }
    if (Box(kDeleteConfirm, message_box::OkCancel | message_box::IconQuestion) != message_box::IdOk) return;
    model_.DeleteSelected();
    // The top level is worked out again before the repaint, since the outline of the boxes depends
    // on it.
    model_.FindTopLevel();
    Refresh();
}

void Tquerybuilderwin::OnEdit() {
    if (model_.SelectedCount() != 1) {
        Box(kSelectOne, message_box::Ok | message_box::IconWarning);
        return;
    }
    for (std::size_t i = 0; i < model_.ComponentCount(); ++i)
        if (model_.Component(i).selected) {
            if (EditComponent(model_.Component(i))) Refresh();
            return;
        }
}

// Save and SaveAs call each other, but only once round: the dialog does not accept an empty name,
// so when SaveAs comes back here there is one to save under.
bool Tquerybuilderwin::Save() {
    if (model_.CurrentName().empty()) return SaveAs();
    std::string error;
    if (!model_.SaveFile(model_.CurrentName(), &error)) {
        Box(WithReason(kSaveFailed, error), message_box::Ok | message_box::IconWarning);
        return false;
    }
    RefreshStoredList();
    return true;
}

bool Tquerybuilderwin::SaveAs() {
    Tquerybuildersavedialog dialog(model_.CurrentName(), this);
    if (dialog.exec() != QDialog::Accepted) return false;
    model_.SetCurrentName(dialog.name);
    return Save();
}

// Asks whether the current query may be given up; true means go on. A named query with changes
// offers saving: Yes goes on only if the save succeeds, No goes on without it, Cancel stays. An
// unnamed query with boxes gets a plain warning. In the remaining cases nothing is asked.
bool Tquerybuilderwin::MaySwitch(bool loading) {
    if (!model_.CurrentName().empty() && model_.modified) {
        const int answer = Box(kSaveFirst, message_box::YesNoCancel | message_box::IconQuestion);
        if (answer == message_box::IdCancel) return false;
        return answer != message_box::IdYes || Save();
    }
    if (model_.CurrentName().empty() && model_.ComponentCount() > 0)
        return Box(loading ? kLoadConfirm : kResetConfirm,
                   message_box::OkCancel | message_box::IconQuestion) == message_box::IdOk;
    return true;
}

void Tquerybuilderwin::OnNew() {
    if (!MaySwitch(false)) return;
    model_.Clear();
    model_.FindTopLevel();
    Refresh();
    stored_->setCurrentIndex(-1);
}

void Tquerybuilderwin::OnDeleteStored() {
    // Without a name there is no stored query to remove, so the button then acts like New, with
    // its question.
    if (model_.CurrentName().empty()) {
        OnNew();
        return;
    }
    if (Box(kDeleteStoredConfirm, message_box::OkCancel | message_box::IconQuestion) != message_box::IdOk)
        return;
    // A stored query that could not be removed is reported and the query stays on the pane.
    std::string error;
    if (!model_.DeleteStored(model_.CurrentName(), &error)) {
        Box(WithReason(kDeleteFailed, error), message_box::Ok | message_box::IconWarning);
        RefreshStoredList();
        return;
    }
    model_.Clear();
    model_.FindTopLevel();
    Refresh();
    RefreshStoredList();
}

void Tquerybuilderwin::OnStoredQueryChosen(int index) {
    if (index < 0 || index >= stored_->count()) return;
    // The text is copied now because MaySwitch may save, which refills the list, and the index
    // might then point to another entry.
    const std::string entry = stored_->itemText(index).toStdString();
    // Choosing the current query again does nothing, so its unsaved changes are not replaced by
    // the stored state.
    if (QString::fromStdString(entry).compare(QString::fromStdString(model_.CurrentName()),
                                              Qt::CaseInsensitive) == 0)
        return;
    if (!MaySwitch(true)) return;
    session::SessionQueryView view(session_);
    std::string error;
    if (!model_.LoadFile(entry, view, &error)) {
        Box(WithReason(kLoadFailed, error), message_box::Ok | message_box::IconWarning);
        return;
    }
    RefreshStoredList();
    model_.FindTopLevel();
    Refresh();
}

// Null if the session has no such table; callers must check.
script::VariableRecord* Tquerybuilderwin::TableVariable(bool rows) const {
    const session::KTableInfo* table = session_.GetTableInfo(rows);
    return table ? table->GetVariable() : nullptr;
}

// An empty complete set is treated like a missing one, and both give null.
script::VariableRecord* Tquerybuilderwin::CompleteSet() const {
    const session::KSubsetAccess* complete = session_.CompleteSet();
    return complete && !complete->IsEmpty() ? complete->GetVariable() : nullptr;
}

void Tquerybuilderwin::ShowMessage(const std::string& text) {
    Box(text, message_box::Ok | message_box::IconWarning);
}

// Works on copies in the dialog and writes them back only after OK, so a cancelled dialog or a
// failing Init leaves choice untouched. The fields are filled before Init runs.
bool Tquerybuilderwin::EditRange(bool errors, RangeChoice& choice) {
    KSelectValueDialog dialog(session_, errors, this);
    dialog.minimum = choice.min;
    dialog.maximum = choice.max;
    dialog.mismatches = static_cast<std::int32_t>(choice.mismatches);
    dialog.layer = choice.layer;
    dialog.subset = choice.subset;
    try {
        dialog.Init();
    } catch (const std::exception& e) {
        Box(e.what(), message_box::Ok | message_box::IconWarning);
        return false;
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    choice.min = dialog.minimum;
    choice.max = dialog.maximum;
    choice.mismatches = static_cast<std::uint32_t>(dialog.mismatches);
    choice.layer = dialog.layer;
    choice.subset = dialog.subset;
    return true;
}

// Follows the same pattern as EditRange. The dialog holds its two check marks as integers, so they
// are turned into 1 or 0 on the way in and any value other than 0 counts as set on the way out.
bool Tquerybuilderwin::EditString(StringChoice& choice) {
    KSelectStringDialog dialog(choice.table, this);
    dialog.text = choice.pattern;
    dialog.fieldIndex = choice.fieldNumber;
    dialog.caseSensitive = choice.caseSensitive ? 1 : 0;
    dialog.regularExpressions = choice.useRegex ? 1 : 0;
    try {
        dialog.Init();
    } catch (const std::exception& e) {
        Box(e.what(), message_box::Ok | message_box::IconWarning);
        return false;
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    choice.pattern = dialog.text;
    choice.fieldNumber = dialog.fieldIndex;
    choice.caseSensitive = dialog.caseSensitive != 0;
    choice.useRegex = dialog.regularExpressions != 0;
    return true;
}

void Tquerybuilderwin::Unavailable() {
    Box("The editor of this query kind is not available here.", message_box::Ok | message_box::IconWarning);
}

// The common path of the three editors below: an empty hook gives a message and false, as if the
// user had cancelled. The hooks are looked up at each call, so one installed after the window was
// created is still used.
template <class Choice, class Hook> bool Tquerybuilderwin::RunHook(const Hook& hook, Choice& choice) {
    if (!hook) {
        Unavailable();
        return false;
    }
    return hook(this, session_, *this, choice);
}

bool Tquerybuilderwin::EditCustom(script::KProgram& program) {
    return RunHook(QueryLeafEditors().custom, program);
}

bool Tquerybuilderwin::EditPattern(PatternChoice& choice) {
    return RunHook(QueryLeafEditors().pattern, choice);
}

bool Tquerybuilderwin::EditFoldChange(FoldChangeChoice& choice) {
    return RunHook(QueryLeafEditors().foldChange, choice);
}

// ---- SubsetQueryBuilderWnd

SubsetQueryBuilderWnd::SubsetQueryBuilderWnd(QueryBuilderModel& model, session::Session& session,
                                             QWidget* parent)
    : Tquerybuilderwin(model, session, parent) {}

// Only stores the context and repaints nothing. The records are kept as pointers, so they must
// stay alive as long as this window may use them.
void SubsetQueryBuilderWnd::SetViewContext(script::VariableRecord* layer, script::VariableRecord* subset,
                                           bool rows) {
    layer_ = layer;
    subset_ = subset;
    rows_ = rows;
}

} // namespace quon
