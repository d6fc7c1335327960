/*
 * Scroll bars, arrow keys, drags and the wheel all change the same azimuth, elevation and zoom,
 * and then go through ApplyView. It normalises the angles, copies them to the bars and calls
 * ShowView, where the derived window takes up the camera. Object size and opacity live in the
 * scene instead and need only Redraw. ReadView and WriteView carry the same numbers and the scene
 * through XML.
 */
#include "views/plots/scene_3d_wnd.h"

#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/program.h"
#include "session/curve_list.h"

namespace views {

Scene3DWnd::Scene3DWnd(QWidget& parent, int controlId, bool belowZeroIsFullTurn)
    : QWidget(&parent), belowZeroIsFullTurn_(belowZeroIsFullTurn) {
    setObjectName(QString::number(controlId));
    setWindowTitle("test2");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    hBar_ = new QScrollBar(Qt::Horizontal, this);
    vBar_ = new QScrollBar(Qt::Vertical, this);
    // The horizontal bar holds the azimuth in degrees. The vertical one holds 90 minus the
    // elevation, so its top is +90 and its bottom, 180, is -90.
    hBar_->setRange(0, 359);
    vBar_->setRange(0, 180);
    hBar_->setSingleStep(4);
    vBar_->setSingleStep(2);
    hBar_->setPageStep(4);
    vBar_->setPageStep(4);
    // Connected after the bars are configured, so that nothing in the setup can reach OnScroll and
    // through it ShowView, which is still pure virtual during construction.
    connect(hBar_, &QScrollBar::valueChanged, this, [this](int v) { OnScroll(false, v); });
    connect(vBar_, &QScrollBar::valueChanged, this, [this](int v) { OnScroll(true, v); });
    SetCursorKind(581);
}

int Scene3DWnd::SceneWidth() const {
    return std::max(1, width() - vBar_->sizeHint().width());
}

int Scene3DWnd::SceneHeight() const {
    return std::max(1, height() - hBar_->sizeHint().height());
}

void Scene3DWnd::ApplyView() {
    while (azimuth_ >= 360) azimuth_ -= 360;
    // An azimuth of 365 has already become 5. One of -5 becomes 360 in the full-turn mode and 355
    // otherwise.
    if (belowZeroIsFullTurn_) {
        if (azimuth_ < 0) azimuth_ = 360;
    } else {
        while (azimuth_ < 0) azimuth_ += 360;
    }
    elevation_ = std::clamp(elevation_, -90.0, 90.0);
    // setValue emits valueChanged at once. Without this flag OnScroll would overwrite the exact
    // angles with the bars' whole degrees and call ApplyView again from within itself.
    settingBars_ = true;
    // Rounds to the nearest degree, with an exact half going down: 30.5 gives 30. The bar itself
    // limits 360 to its maximum of 359.
    hBar_->setValue(static_cast<int>(std::floor(azimuth_ + 0.49)));
    vBar_->setValue(static_cast<int>(std::floor(90 - elevation_ + 0.49)));
    settingBars_ = false;
    ShowView();
}

void Scene3DWnd::OnScroll(bool vertical, int position) {
    if (settingBars_ || position < -1999) return;
    const int p = std::max(position, 0);
    if (vertical)
        elevation_ = 90 - p;
    else
        azimuth_ = p;
    ApplyView();
}

void Scene3DWnd::ZoomIn() {
    // The limit is tested before the step, so the zoom can end a little above 10: from 1, the 25th
    // step takes 9.85 to about 10.83.
    if (zoom_ < 10) zoom_ *= 1.1;
    ApplyView();
}

void Scene3DWnd::ZoomOut() {
    zoom_ /= 1.1;
    ApplyView();
}

void Scene3DWnd::EnlargeObjects() {
    scene_.GrowObjects();
    Redraw();
}

void Scene3DWnd::ShrinkObjects() {
    scene_.ShrinkObjects();
    Redraw();
}

void Scene3DWnd::IncreaseOpacity() {
    // HandleKey still reports Home and End as used when this returns early.
    if (!ShowsErrors()) return;
    scene_.IncreaseOpacity();
    Redraw();
}

void Scene3DWnd::DecreaseOpacity() {
    if (!ShowsErrors()) return;
    scene_.DecreaseOpacity();
    Redraw();
}

bool Scene3DWnd::HandleKey(int key) {
    if (TurnByArrowKey(key, azimuth_, elevation_)) {
        ApplyView();
        return true;
    }
    switch (key) {
    case Qt::Key_PageUp:
        ZoomIn();
        return true;
    case Qt::Key_PageDown:
        ZoomOut();
        return true;
    case Qt::Key_Home:
        IncreaseOpacity();
        return true;
    case Qt::Key_End:
        DecreaseOpacity();
        return true;
    case Qt::Key_Insert:
        EnlargeObjects();
        return true;
    case Qt::Key_Delete:
        ShrinkObjects();
        return true;
    default:
        return false;
    }
}

TSX3DCamera Scene3DWnd::Camera() const {
    TSX3DCamera camera;
    camera.yaw = azimuth_;
    camera.pitch = elevation_;
    // Zoom works by moving the camera: zoom 1 is distance 3, zoom 2 is 1.5. The zoom must
    // therefore never be 0.
    camera.distance = 3.0 / zoom_;
    return camera;
}

void Scene3DWnd::LayOutBars() {
    const int bw = vBar_->sizeHint().width(), bh = hBar_->sizeHint().height();
    // The canvas may be null. Its size comes from the same functions that scale a drag in Turn, so
    // both agree on the scene's extent.
    if (TSX3DCanvas* canvas = SceneCanvas()) canvas->setGeometry(0, 0, SceneWidth(), SceneHeight());
    hBar_->setGeometry(0, height() - bh, std::max(0, width() - bw), bh);
    vBar_->setGeometry(width() - bw, 0, bw, std::max(0, height() - bh));
}

void Scene3DWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutBars();
}

void Scene3DWnd::SetCursorKind(int id) {
    switch (id) {
    case 580:
        setCursor(Qt::ClosedHandCursor);
        break;
    case 582:
        setCursor(Qt::PointingHandCursor);
        break;
    default:
        setCursor(Qt::OpenHandCursor);
        break;
    }
}

void Scene3DWnd::PaintBand(QPainter& painter) const {
    if (!band_.IsActive()) return;
    const platform::qt::Rect& r = band_.Band();
    painter.setPen(QPen(DarkBackground() ? Qt::white : Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A band may be dragged in any direction, while QRect expects its top left corner first.
    painter.drawRect(QRect(QPoint(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                           QPoint(std::max(r.left, r.right), std::max(r.top, r.bottom))));
}

void Scene3DWnd::BeginTurn(int x, int y) {
    grabMouse();
    rotating_ = true;
    lastX_ = x;
    lastY_ = y;
    SetCursorKind(580);
}

void Scene3DWnd::Turn(int x, int y) {
    // A drag across the whole scene is a full turn, or 180 degrees vertically: 100 pixels to the
    // right in a 400-pixel scene take 90 off the azimuth.
    azimuth_ -= static_cast<double>(x - lastX_) * 360.0 / SceneWidth();
    elevation_ += static_cast<double>(y - lastY_) * 180.0 / SceneHeight();
    // Each move adds only its own step, so the reference point has to follow the mouse.
    lastX_ = x;
    lastY_ = y;
    ApplyView();
}

void Scene3DWnd::EndTurn() {
    // Releases the mouse only if BeginTurn grabbed it.
    if (!rotating_) return;
    releaseMouse();
    rotating_ = false;
    lastX_ = lastY_ = -1;
}

std::vector<int> Scene3DWnd::PointsIn(const platform::qt::Rect& r, int count) const {
    std::vector<int> inside;
    // Edges count as inside, and the indices come out ascending. The rectangle needs left <= right
    // and top <= bottom, or no point matches.
    for (int i = 0; i < count && i < scene_.Size(); ++i) {
        const auto [px, py] = scene_.ScreenPosition(Renderer(), i);
        if (px >= r.left && px <= r.right && py >= r.top && py <= r.bottom) inside.push_back(i);
    }
    return inside;
}

void Scene3DWnd::ShowTip(const QHelpEvent& help, const std::string& text) {
    if (text.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(help.globalPos(), QString::fromStdString(text), this,
                           QRect(help.x() - 10, help.y() - 10, 20, 20));
}

void Scene3DWnd::wheelEvent(QWheelEvent* event) {
    if (event->angleDelta().y() > 0)
        ZoomIn();
    else if (event->angleDelta().y() < 0)
        ZoomOut();
    event->accept();
}

std::string Scene3DWnd::ProgramText(const session::CurveItem& profile) {
    std::ostringstream os;
    profile.GetProgram().Print(os);
    return script::KProgram::StripCommandEnd(os.str());
}

void Scene3DWnd::WriteView(XmlWriter& writer, bool fog) const {
    XmlWriteNode node(writer, "ThreeDimensional");
    node.WriteAttribute("Alpha", azimuth_);
    node.WriteAttribute("Beta", elevation_);
    node.WriteAttribute("Zoom", zoom_);
    node.WriteAttribute("Fog", fog);
    node.WriteAttribute("Black", DarkBackground());
    scene_.WriteXml(writer);
}

bool Scene3DWnd::ReadView(XmlReader& reader, bool& fog, bool& black) {
    XmlReadNode node(reader, "ThreeDimensional");
    if (!node.Found()) return false;
    // The values are checked before they are stored: ApplyView's wrapping loop would not end on an
    // infinite azimuth, and Camera divides by the zoom.
    double alpha = azimuth_, beta = elevation_, zoom = zoom_;
    node.ReadAttribute("Alpha", alpha);
    node.ReadAttribute("Beta", beta);
    node.ReadAttribute("Zoom", zoom);
    node.ReadAttribute("Fog", fog);
    node.ReadAttribute("Black", black);
    // A damaged state still shows the scene.
    azimuth_ = std::isfinite(alpha) ? alpha : 30.0;
    elevation_ = std::isfinite(beta) ? beta : 30.0;
    zoom_ = std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        if (reader.PendingName() == "ScatterPlot")
            scene_.ReadXml(reader);
        else
            reader.SkipElement();
    }
    // Only the fields have changed so far; the bars and the camera follow at the next ApplyView.
    return true;
}

} // namespace views
