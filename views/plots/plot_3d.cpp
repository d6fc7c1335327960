#include "views/plots/plot_3d.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "session/curve_list.h"
#include "session/popup_text.h"
#include "session/selection.h"
#include "session/session.h"
#include "views/plots/caption_dlg.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_settings.h"

namespace views {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPickReach = 7;
constexpr double kFogDensity = 0.225;
// Half the edge of the cube the data fills, so that the whole cube stays in view while it turns.
constexpr double kCube = 0.6;

double Radians(double degrees) {
    return degrees * kPi / 180.0;
}

std::string ProgramReport(const session::CurveItem& c) {
    std::ostringstream os;
    c.GetProgram().Print(os);
    return script::KProgram::StripCommandEnd(os.str());
}

double Finite(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

} // namespace

// ---------------------------------------------------------------- projection

Projected ProjectUnit(const Camera3D& camera, double x, double y, double z) {
    const double a = Radians(camera.azimuth), b = Radians(camera.elevation);
    // Turn about the vertical axis, then tilt the camera up by the elevation.
    const double x1 = x * std::cos(a) - y * std::sin(a);
    const double y1 = x * std::sin(a) + y * std::cos(a);
    const double up = z * std::cos(b) + y1 * std::sin(b);
    const double forward = y1 * std::cos(b) - z * std::sin(b);
    const double depth = camera.distance + forward;
    const double f = camera.height / 2.0 / std::tan(Radians(Camera3D::kFieldOfView / 2));
    const double d = depth > 1e-6 ? depth : 1e-6;
    return {camera.width / 2.0 + f * x1 / d, camera.height / 2.0 - f * up / d, depth};
}

// ---------------------------------------------------------------- scene

int Scatter3DScene::AddPoint(double x, double y, double z) {
    Point p;
    p.x = x;
    p.y = y;
    p.z = z;
    points_.push_back(p);
    return Size() - 1;
}

void Scatter3DScene::SetPointColour(int index, double r, double g, double b) {
    if (!Valid(index)) return;
    Point& p = points_[static_cast<std::size_t>(index)];
    p.r = r;
    p.g = g;
    p.b = b;
}

void Scatter3DScene::SetPointErrors(int index, double ex, double ey, double ez) {
    if (!Valid(index)) return;
    Point& p = points_[static_cast<std::size_t>(index)];
    p.ex = ex;
    p.ey = ey;
    p.ez = ez;
}

void Scatter3DScene::MarkCurrent(int index, bool on) {
    if (Valid(index)) points_[static_cast<std::size_t>(index)].current = on;
}

void Scatter3DScene::MarkSelected(int index, bool on) {
    if (Valid(index)) points_[static_cast<std::size_t>(index)].selected = on;
}

void Scatter3DScene::Finish(bool errorBars) {
    errorBars_ = errorBars;
    if (points_.empty()) {
        std::fill(std::begin(min_), std::end(min_), -1.0);
        std::fill(std::begin(max_), std::end(max_), 1.0);
        return;
    }
    std::fill(std::begin(min_), std::end(min_), HUGE_VAL);
    std::fill(std::begin(max_), std::end(max_), -HUGE_VAL);
    for (const Point& p : points_) {
        const double v[3] = {p.x, p.y, p.z};
        const double e[3] = {errorBars ? std::fabs(p.ex) : 0, errorBars ? std::fabs(p.ey) : 0,
                             errorBars ? std::fabs(p.ez) : 0};
        for (int k = 0; k < 3; ++k) {
            min_[k] = std::min(min_[k], v[k] - e[k]);
            max_[k] = std::max(max_[k], v[k] + e[k]);
        }
    }
}

void Scatter3DScene::Normalised(const Point& p, double& x, double& y, double& z) const {
    const auto unit = [this](int k, double v) {
        const double span = max_[k] - min_[k];
        return span > 0 ? 2 * (v - min_[k]) / span - 1 : 0.0;
    };
    x = unit(0, p.x);
    y = unit(1, p.y);
    z = unit(2, p.z);
}

Projected Scatter3DScene::Project(const Camera3D& camera, int index) const {
    double x, y, z;
    Normalised(At(index), x, y, z);
    return ProjectUnit(camera, kCube * x, kCube * y, kCube * z);
}

std::pair<int, int> Scatter3DScene::ScreenPosition(const Camera3D& camera, int index) const {
    if (!Valid(index)) return {-1, -1};
    const Projected p = Project(camera, index);
    return {static_cast<int>(std::floor(p.x + 0.5)), static_cast<int>(std::floor(p.y + 0.5))};
}

int Scatter3DScene::Pick(const Camera3D& camera, int x, int y) const {
    int best = -1;
    double bestDistance = 0, bestDepth = 0;
    for (int i = 0; i < Size(); ++i) {
        const Projected p = Project(camera, i);
        if (p.depth <= 0) continue;
        double d = std::fabs(p.x - x) + std::fabs(p.y - y);
        if (d >= kPickReach) continue;
        d = std::max(d, 3.0);
        if (best < 0 || d < bestDistance || (d == bestDistance && p.depth < bestDepth)) {
            best = i;
            bestDistance = d;
            bestDepth = p.depth;
        }
    }
    return best;
}

void Scatter3DScene::GrowObjects() {
    opacity_ = std::min(opacity_ * 1.1, 1.0);
}

void Scatter3DScene::Draw(QPainter& painter, const Camera3D& camera, bool fog, bool dark,
                          double labelHeight) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = dark ? QColor(220, 220, 220) : QColor(40, 40, 40);
    const QColor gridColour = dark ? QColor(90, 90, 90) : QColor(200, 200, 200);
    const auto fogged = [&](QColor c, double depth) {
        if (!fog) return c;
        const double f = std::exp(-(kFogDensity * depth) * (kFogDensity * depth));
        return QColor::fromRgbF(static_cast<float>(c.redF() * f), static_cast<float>(c.greenF() * f),
                                static_cast<float>(c.blueF() * f), c.alphaF());
    };
    const auto at = [&](double x, double y, double z) {
        const Projected p = ProjectUnit(camera, kCube * x, kCube * y, kCube * z);
        return QPointF(p.x, p.y);
    };

    // Grid on the three back faces: the faces whose outward side looks away from the camera.
    const double a = Radians(camera.azimuth), b = Radians(camera.elevation);
    const double eye[3] = {-camera.distance * std::cos(b) * std::sin(a),
                           -camera.distance * std::cos(b) * std::cos(a), camera.distance * std::sin(b)};
    const double backX = eye[0] > 0 ? -1 : 1, backY = eye[1] > 0 ? -1 : 1, backZ = eye[2] > 0 ? -1 : 1;
    if (grid_) {
        painter.setPen(QPen(gridColour, 1));
        for (int i = 0; i <= 4; ++i) {
            const double t = -1 + i * 0.5;
            painter.drawLine(at(t, -1, backZ), at(t, 1, backZ));
            painter.drawLine(at(-1, t, backZ), at(1, t, backZ));
            painter.drawLine(at(backX, t, -1), at(backX, t, 1));
            painter.drawLine(at(backX, -1, t), at(backX, 1, t));
            painter.drawLine(at(t, backY, -1), at(t, backY, 1));
            painter.drawLine(at(-1, backY, t), at(1, backY, t));
        }
    }
    // The three axes from the corner where the back faces meet the front bottom.
    painter.setPen(QPen(ink, 1.5));
    const QPointF origin = at(-1, -1, -1);
    painter.drawLine(origin, at(1, -1, -1));
    painter.drawLine(origin, at(-1, 1, -1));
    painter.drawLine(origin, at(-1, -1, 1));
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(labelHeight)));
    painter.setFont(font);
    painter.setPen(ink);
    const auto title = [&](QPointF p, const std::string& text) {
        painter.drawText(p + QPointF(4, -4), QString::fromStdString(text));
    };
    title(at(1.1, -1, -1), titleX);
    title(at(-1, 1.1, -1), titleY);
    title(at(-1, -1, 1.1), titleZ);

    // Points far to near, so nearer ones cover farther ones.
    std::vector<Projected> screen(points_.size());
    for (int i = 0; i < Size(); ++i)
        screen[static_cast<std::size_t>(i)] = Project(camera, i);
    std::vector<int> order(points_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int l, int r) {
        return screen[static_cast<std::size_t>(l)].depth > screen[static_cast<std::size_t>(r)].depth;
    });
    // Large scenes draw plain squares so that turning them stays smooth.
    const bool dense = Size() > 5000;
    if (dense) painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i : order) {
        const Point& p = points_[static_cast<std::size_t>(i)];
        const Projected& s = screen[static_cast<std::size_t>(i)];
        if (s.depth <= 0.03 || s.depth >= 20) continue;
        QColor colour = fogged(QColor::fromRgbF(static_cast<float>(std::clamp(p.r, 0.0, 1.0)),
                                                static_cast<float>(std::clamp(p.g, 0.0, 1.0)),
                                                static_cast<float>(std::clamp(p.b, 0.0, 1.0))),
                               s.depth);
        if (errorBars_ && (p.ex != 0 || p.ey != 0 || p.ez != 0)) {
            QColor e = colour;
            e.setAlphaF(static_cast<float>(std::clamp(opacity_, 0.0, 1.0)));
            painter.setPen(QPen(e, 1));
            double x, y, z;
            Normalised(p, x, y, z);
            const auto unitError = [this](int k, double err) {
                const double span = max_[k] - min_[k];
                return span > 0 ? 2 * std::fabs(err) / span : 0.0;
            };
            const double dx = unitError(0, p.ex), dy = unitError(1, p.ey), dz = unitError(2, p.ez);
            painter.drawLine(at(x - dx, y, z), at(x + dx, y, z));
            painter.drawLine(at(x, y - dy, z), at(x, y + dy, z));
            painter.drawLine(at(x, y, z - dz), at(x, y, z + dz));
        }
        // Object size 1 is 3 pixels at the standard distance on a 400-pixel view, smaller when farther.
        const double radius = std::max(0.5, 3.0 * objectSize_ * camera.height / 400.0 * 3.0 / s.depth);
        const QPointF c(s.x, s.y);
        painter.setPen(Qt::NoPen);
        if (dense && mode_ != 1) {
            const double side = std::max(1.0, std::floor(radius * 1.6));
            painter.fillRect(QRectF(std::floor(s.x - side / 2), std::floor(s.y - side / 2), side, side), colour);
            continue;
        }
        switch (mode_) {
        case 1:
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillRect(QRectF(std::floor(s.x), std::floor(s.y), 1, 1), colour);
            painter.setRenderHint(QPainter::Antialiasing, !dense);
            break;
        case 3: {
            QPainterPath diamond;
            diamond.moveTo(s.x, s.y - radius);
            diamond.lineTo(s.x + radius, s.y);
            diamond.lineTo(s.x, s.y + radius);
            diamond.lineTo(s.x - radius, s.y);
            diamond.closeSubpath();
            painter.fillPath(diamond, colour);
            break;
        }
        case 4: {
            QRadialGradient shade(c + QPointF(-radius / 3, -radius / 3), radius * 1.3);
            shade.setColorAt(0, colour.lighter(170));
            shade.setColorAt(1, colour.darker(160));
            painter.setBrush(shade);
            painter.drawEllipse(c, radius, radius);
            break;
        }
        default:
            painter.setBrush(colour);
            painter.drawEllipse(c, radius, radius);
            break;
        }
        if (p.current || p.selected) {
            const QColor mark = p.current ? QColor(255, 128, 0) : QColor(92, 92, 255);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(mark, p.current ? 2 : 1.5));
            painter.drawEllipse(c, radius + 3, radius + 3);
        }
    }
    painter.restore();
}

void Scatter3DScene::WriteState(XmlWriter& writer) const {
    XmlWriteNode node(writer, "ScatterPlot");
    node.WriteAttribute("Mode", mode_);
    node.WriteAttribute("ObjectSize", static_cast<float>(objectSize_));
    node.WriteAttribute("Opacity", static_cast<float>(opacity_));
    node.WriteAttribute("Grid", grid_);
}

void Scatter3DScene::ReadState(XmlReader& reader) {
    XmlReadNode node(reader, "ScatterPlot");
    if (!node.Found()) return;
    int mode = mode_;
    float size = static_cast<float>(objectSize_), opacity = static_cast<float>(opacity_);
    node.ReadAttribute("Mode", mode);
    node.ReadAttribute("ObjectSize", size);
    node.ReadAttribute("Opacity", opacity);
    node.ReadAttribute("Grid", grid_);
    // A damaged file still gives a visible scene.
    SetMode(mode);
    if (std::isfinite(size) && size > 0) objectSize_ = size;
    if (std::isfinite(opacity) && opacity > 0) opacity_ = std::min(static_cast<double>(opacity), 1.0);
}

// ---------------------------------------------------------------- window

Plot3DWnd::Plot3DWnd(PlotFrame& frame) : QWidget(&frame), frame_(frame) {
    setObjectName(QString::number(kControlId));
    setWindowTitle("test2");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    band_.SetWindow(this);
    hBar_ = new QScrollBar(Qt::Horizontal, this);
    vBar_ = new QScrollBar(Qt::Vertical, this);
    hBar_->setRange(0, 359);
    vBar_->setRange(0, 180);
    hBar_->setSingleStep(4);
    vBar_->setSingleStep(2);
    hBar_->setPageStep(4);
    vBar_->setPageStep(4);
    hBar_->setValue(static_cast<int>(std::floor(azimuth_ + 0.4)));
    vBar_->setValue(static_cast<int>(std::floor(90 - elevation_ + 0.4)));
    connect(hBar_, &QScrollBar::valueChanged, this, [this](int v) { ScrollTo(false, v); });
    connect(vBar_, &QScrollBar::valueChanged, this, [this](int v) { ScrollTo(true, v); });
    SetCursorKind(581);
    setGeometry(60, 60, 460, 410);
}

int Plot3DWnd::SceneWidth() const {
    return std::max(1, width() - vBar_->sizeHint().width());
}

int Plot3DWnd::SceneHeight() const {
    return std::max(1, height() - hBar_->sizeHint().height());
}

Camera3D Plot3DWnd::CurrentCamera() const {
    Camera3D c;
    c.azimuth = azimuth_;
    c.elevation = elevation_;
    c.distance = 3.0 / zoom_;
    c.width = SceneWidth();
    c.height = SceneHeight();
    return c;
}

void Plot3DWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int bw = vBar_->sizeHint().width(), bh = hBar_->sizeHint().height();
    hBar_->setGeometry(0, height() - bh, std::max(0, width() - bw), bh);
    vBar_->setGeometry(width() - bw, 0, bw, std::max(0, height() - bh));
}

void Plot3DWnd::SetCursorKind(int id) {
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

void Plot3DWnd::ScrollTo(bool vertical, int position) {
    if (settingBars_ || position < -1999) return;
    if (vertical)
        elevation_ = 90 - std::max(position, 0);
    else
        azimuth_ = std::max(position, 0);
    UpdateCamera();
}

void Plot3DWnd::UpdateCamera() {
    while (azimuth_ >= 360) azimuth_ -= 360;
    // Below 0 the angle becomes 360 rather than wrapping by a full turn.
    if (azimuth_ < 0) azimuth_ = 360;
    elevation_ = std::clamp(elevation_, -90.0, 90.0);
    settingBars_ = true;
    hBar_->setValue(static_cast<int>(std::floor(azimuth_ + 0.49)));
    vBar_->setValue(static_cast<int>(std::floor(90 - elevation_ + 0.49)));
    settingBars_ = false;
    Redraw();
}

void Plot3DWnd::ZoomIn() {
    if (zoom_ < 10) zoom_ *= 1.1;
    UpdateCamera();
}

void Plot3DWnd::ZoomOut() {
    zoom_ /= 1.1;
    UpdateCamera();
}

void Plot3DWnd::BuildScene() {
    scene_.Clear();
    index_.clear();
    PlotSettings& settings = frame_.Settings();
    session::CurveItem* xAxis = settings.xAxisProfile;
    session::CurveItem* yAxis = settings.yAxisProfile;
    if (!settings.profiles || !xAxis || !yAxis) {
        scene_.Finish(settings.errorBars);
        Redraw();
        return;
    }
    session::Session& session = frame_.GetSession();
    const session::KSelection* selection = session.GetSelectionConst(!settings.rows);
    scene_.titleX = settings.xCaption.empty() ? ProgramReport(*xAxis) : settings.xCaption;
    scene_.titleY = settings.yCaption.empty() ? ProgramReport(*yAxis) : settings.yCaption;
    static const std::vector<std::uint32_t> none;
    const session::KSubsetAccess& subset = frame_.Subset();
    const std::vector<std::uint32_t>& entries =
        subset.IsEmpty() ? none
                         : (settings.rows ? subset.GetSubsetUnchecked().Columns().Entries()
                                          : subset.GetSubsetUnchecked().Rows().Entries());
    const bool dense = settings.profiles->Size() * entries.size() > static_cast<std::size_t>(kDenseLimit);
    std::vector<session::CurveItem*> zProfiles;
    try {
        const RefTable& X = xAxis->GetValue();
        const RefTable& Y = yAxis->GetValue();
        for (session::CurveItem& p : settings.profiles->Items()) {
            if (&p == xAxis || &p == yAxis) continue;
            zProfiles.push_back(&p);
            const RefTable& Z = p.GetValue();
            for (std::uint32_t e : entries) {
                const KElement vx = X.At(e), vy = Y.At(e), vz = Z.At(e);
                if (!vx.IsPresent() || !vy.IsPresent() || !vz.IsPresent()) continue;
                const int i = scene_.AddPoint(vx.value, vy.value, vz.value);
                index_.emplace_back(&p, e);
                const ColorRef c =
                    settings.yLabel ? settings.yLabel->CurveColour(p, static_cast<int>(e)) : ColorRef{};
                scene_.SetPointColour(i, c.Red() / 255.0, c.Green() / 255.0, c.Blue() / 255.0);
                if (dense) continue;
                if (settings.errorBars) scene_.SetPointErrors(i, vx.error, vy.error, vz.error);
                if (static_cast<std::int32_t>(e) == settings.currentEntry)
                    scene_.MarkCurrent(i, true);
                else if (selection && selection->IsSelected(e))
                    scene_.MarkSelected(i, true);
            }
        }
    } catch (const std::exception&) {
        // A profile without a value leaves the scene with the points made so far, as the 2-D plots do.
    }
    if (!settings.zCaption.empty()) {
        scene_.titleZ = settings.zCaption;
    } else {
        std::string z;
        for (std::size_t i = 0; i < zProfiles.size(); ++i) {
            if (i == 4) {
                z += ", ,...";
                break;
            }
            if (i) z += ", ";
            z += ProgramReport(*zProfiles[i]);
        }
        scene_.titleZ = z;
    }
    scene_.Finish(settings.errorBars);
    Redraw();
}

void Plot3DWnd::Paint(QPainter& painter, const Camera3D& camera, double labelHeight) const {
    scene_.Draw(painter, camera, fog_, dark_, labelHeight);
}

void Plot3DWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Camera3D camera = CurrentCamera();
    painter.fillRect(QRect(camera.width, camera.height, width() - camera.width, height() - camera.height),
                     palette().window());
    painter.fillRect(QRect(0, 0, camera.width, camera.height), dark_ ? Qt::black : Qt::white);
    painter.setClipRect(QRect(0, 0, camera.width, camera.height));
    Paint(painter, camera, 10.0);
    if (band_.IsActive()) {
        const platform::qt::Rect& r = band_.Band();
        painter.setPen(QPen(dark_ ? Qt::white : Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                               QPoint(std::max(r.left, r.right), std::max(r.top, r.bottom))));
    }
}

void Plot3DWnd::RenderTo(QPainter& target, int width, int height) {
    if (width <= 0 || height <= 0) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QImage image(width, height, QImage::Format_RGB32);
    if (!image.isNull()) {
        // Printing and copying use the light background and larger labels.
        image.fill(Qt::white);
        Camera3D camera;
        camera.azimuth = azimuth_;
        camera.elevation = elevation_;
        camera.distance = 3.0 / zoom_;
        camera.width = width;
        camera.height = height;
        {
            QPainter painter(&image);
            scene_.Draw(painter, camera, fog_, false, 30.0);
        }
        target.drawImage(QPoint(0, 0), image);
    }
    QApplication::restoreOverrideCursor();
}

void Plot3DWnd::mousePressEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const int hit = scene_.Pick(CurrentCamera(), x, y);
    if (hit >= 0 && static_cast<std::size_t>(hit) < index_.size()) {
        const auto [profile, entry] = index_[static_cast<std::size_t>(hit)];
        if (control)
            frame_.ToggleEntries({entry});
        else if (static_cast<std::int32_t>(entry) == frame_.Settings().currentEntry)
            frame_.ToggleCurrentProfile(profile);
        else
            frame_.SetCurrentEntry(static_cast<std::int32_t>(entry));
    } else if (!shift) {
        grabMouse();
        rotating_ = true;
        lastX_ = x;
        lastY_ = y;
        SetCursorKind(580);
    }
    // Keys reach this window while the frame shows it.
    setFocus();
    if (shift) {
        band_.SetBounds(0, 0, SceneWidth(), SceneHeight());
        band_.Begin(x, y);
    }
}

void Plot3DWnd::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
    if (band_.IsActive()) {
        band_.Track(x, y);
        setCursor(Qt::ArrowCursor);
        update();
    }
    if (rotating_) {
        SetCursorKind(580);
        azimuth_ -= static_cast<double>(x - lastX_) * 360.0 / SceneWidth();
        elevation_ += static_cast<double>(y - lastY_) * 180.0 / SceneHeight();
        lastX_ = x;
        lastY_ = y;
        UpdateCamera();
    } else if (!band_.IsActive()) {
        SetCursorKind(overPoint_ ? 582 : 581);
    }
}

void Plot3DWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (band_.IsActive()) {
        const platform::qt::Rect r = band_.End();
        if (!r.IsEmpty() && (event->modifiers() & Qt::ShiftModifier)) {
            const Camera3D camera = CurrentCamera();
            std::vector<std::uint32_t> entries;
            for (int i = 0; i < scene_.Size() && static_cast<std::size_t>(i) < index_.size(); ++i) {
                const auto [px, py] = scene_.ScreenPosition(camera, i);
                if (px >= r.left && px <= r.right && py >= r.top && py <= r.bottom)
                    entries.push_back(index_[static_cast<std::size_t>(i)].second);
            }
            if (!entries.empty()) frame_.ToggleEntries(entries);
        }
        update();
    }
    if (rotating_) {
        releaseMouse();
        rotating_ = false;
        lastX_ = lastY_ = -1;
    }
}

bool Plot3DWnd::HandleKey(int key) {
    switch (key) {
    case Qt::Key_PageUp:
        ZoomIn();
        return true;
    case Qt::Key_PageDown:
        ZoomOut();
        return true;
    case Qt::Key_Home:
        if (frame_.Settings().errorBars) {
            scene_.GrowObjects();
            Redraw();
        }
        return true;
    case Qt::Key_End:
        if (frame_.Settings().errorBars) {
            scene_.ShrinkObjects();
            Redraw();
        }
        return true;
    case Qt::Key_Left:
        azimuth_ -= 4;
        UpdateCamera();
        return true;
    case Qt::Key_Right:
        azimuth_ += 4;
        UpdateCamera();
        return true;
    case Qt::Key_Up:
        elevation_ += 4;
        UpdateCamera();
        return true;
    case Qt::Key_Down:
        elevation_ -= 4;
        UpdateCamera();
        return true;
    case Qt::Key_Insert:
        scene_.ZoomIn();
        Redraw();
        return true;
    case Qt::Key_Delete:
        scene_.ZoomOut();
        Redraw();
        return true;
    default:
        return false;
    }
}

void Plot3DWnd::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(event->key())) QWidget::keyPressEvent(event);
}

void Plot3DWnd::wheelEvent(QWheelEvent* event) {
    if (event->angleDelta().y() > 0)
        ZoomIn();
    else if (event->angleDelta().y() < 0)
        ZoomOut();
    event->accept();
}

bool Plot3DWnd::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    overPoint_ = false;
    const session::KTableInfo* table = frame_.Settings().xLabel ? frame_.Settings().xLabel->Table() : nullptr;
    int hit = -1;
    if (!band_.IsActive() && table && table->Count() > 0)
        hit = scene_.Pick(CurrentCamera(), help->x(), help->y());
    if (hit < 0 || static_cast<std::size_t>(hit) >= index_.size()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    overPoint_ = true;
    try {
        popup::EntryPopup* popup = popup_.For(table);
        const std::string text =
            popup ? popup->EntryText(static_cast<int>(index_[static_cast<std::size_t>(hit)].second))
                  : std::string();
        if (text.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdString(text), this,
                               QRect(help->x() - 10, help->y() - 10, 20, 20));
    } catch (const std::exception&) {
        QToolTip::hideText();
    }
    return true;
}

// ---------------------------------------------------------------- commands and state

bool Plot3DWnd::OnCommand(int id) {
    switch (id) {
    case 33100:
        ZoomIn();
        return true;
    case 33101:
        ZoomOut();
        return true;
    case 33094:
        scene_.ZoomIn();
        break;
    case 33102:
        scene_.ZoomOut();
        break;
    case 33106:
        scene_.GrowObjects();
        break;
    case 33107:
        scene_.ShrinkObjects();
        break;
    case 33096:
    case 33097:
    case 33098:
    case 33099:
        scene_.SetMode(id - 33095);
        break;
    case 483:
        fog_ = !fog_;
        break;
    case 569:
        scene_.SetGrid(!scene_.Grid());
        break;
    case 576:
        dark_ = !dark_;
        break;
    case 33521: {
        CaptionDlg dialog(frame_.Settings().zCaption, this);
        if (dialog.exec() != QDialog::Accepted) return false;
        frame_.Settings().zCaption = dialog.caption;
        BuildScene();
        return true;
    }
    default:
        return false;
    }
    Redraw();
    return true;
}

bool Plot3DWnd::UpdateCommand(int id, QAction& action) const {
    bool checkable = true, checked = false;
    if (id >= 33096 && id <= 33099)
        checked = scene_.Mode() == id - 33095;
    else if (id == 483)
        checked = fog_;
    else if (id == 569)
        checked = scene_.Grid();
    else if (id == 576)
        checked = dark_;
    else if (id == 33100 || id == 33101 || id == 33094 || id == 33102 || id == 33106 || id == 33107 ||
             id == 33521)
        checkable = false;
    else
        return false;
    action.setCheckable(checkable);
    action.setChecked(checked);
    action.setEnabled(true);
    return true;
}

void Plot3DWnd::WriteState(XmlWriter& writer) const {
    XmlWriteNode node(writer, "ThreeDimensional");
    node.WriteAttribute("Alpha", azimuth_);
    node.WriteAttribute("Beta", elevation_);
    node.WriteAttribute("Zoom", zoom_);
    node.WriteAttribute("Fog", fog_);
    node.WriteAttribute("Black", dark_);
    scene_.WriteState(writer);
}

void Plot3DWnd::ReadState(XmlReader& reader) {
    XmlReadNode node(reader, "ThreeDimensional");
    if (!node.Found()) return;
    double alpha = azimuth_, beta = elevation_, zoom = zoom_;
    node.ReadAttribute("Alpha", alpha);
    node.ReadAttribute("Beta", beta);
    node.ReadAttribute("Zoom", zoom);
    node.ReadAttribute("Fog", fog_);
    node.ReadAttribute("Black", dark_);
    // A damaged state still shows the cube.
    azimuth_ = Finite(alpha, 30.0);
    elevation_ = Finite(beta, 30.0);
    zoom_ = std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        if (reader.PendingName() == "ScatterPlot")
            scene_.ReadState(reader);
        else
            reader.SkipElement();
    }
    UpdateCamera();
}

} // namespace views
