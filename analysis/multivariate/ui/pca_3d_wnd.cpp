// The camera's angles and zoom live in the window and go to the renderer, which projects and picks with
// its own matrices: rotating, picking and band selection work the same where OpenGL cannot draw.
#include "analysis/multivariate/ui/pca_3d_wnd.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/ui/pca_frame.h"
#include "foundation/debug_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "session/groups.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/table_info.h"

// Shows the PCA scores of the entries as points along the three components chosen in the frame.
// Rebuild fills scene_ with the entries first and the projected profiles after them, so a point
// index below entryCount_ is an entry and a higher one, less entryCount_, is a projection.
// Picking, band selection and tooltips rely on that order. Until CreateWnd makes the canvas,
// placeholder_ carries the size and camera, so Renderer() can serve picking at any time.
Pca3DWnd::Pca3DWnd(PCAFrame& frame) : Scene3DWnd(frame, kControlId, false), frame_(frame) {
    hide();
    setGeometry(60, 60, 460, 410);
}

void Pca3DWnd::CreateWnd() {
    if (canvas_) return;
    aspect_ = frame_.PreserveAspect();
    // The flag is up while the bars take their values from the angles, which marks these changes
    // as made here.
    settingBars_ = true;
    hBar_->setValue(static_cast<int>(std::floor(azimuth_ + 0.4)));
    // The vertical bar runs against the elevation: 20 degrees gives floor(70.4) = 70. Adding 0.4
    // rounds to the nearest whole degree, with an exact half going down.
    vBar_->setValue(static_cast<int>(std::floor(90 - elevation_ + 0.4)));
    settingBars_ = false;
    canvas_ = new TSX3DCanvas(10.0, blackAtCreation_, this);
    canvas_->SetPaint([this](TSX3DDrawContext& dc) {
        // The fade flag is read at each paint, so changing it needs a redraw but no rebuild.
        dc.SetFog(fade_);
        scene_.Draw(dc);
    });
    canvas_->SetOverlay([this](QPainter& painter) { PaintBand(painter); });
    // The band draws on the canvas's overlay, so this has to follow the canvas's creation.
    band_.SetWindow(canvas_->Overlay());
    canvas_->setGeometry(0, 0, SceneWidth(), SceneHeight());
    canvas_->Renderer().Resize(SceneWidth(), SceneHeight());
    canvas_->show();
    ApplyView();
}

const TSX3DRender& Pca3DWnd::Renderer() const {
    return canvas_ ? canvas_->Renderer() : placeholder_;
}

bool Pca3DWnd::IsBlackBackground() const {
    // Before the canvas exists the choice lives in blackAtCreation_, which is handed to the
    // canvas's constructor; afterwards the renderer holds it.
    return canvas_ ? canvas_->Renderer().DarkBackground() : blackAtCreation_;
}

bool Pca3DWnd::ResultValid() const {
    return frame_.HasValidResult();
}

void Pca3DWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutBars();
    placeholder_.Resize(SceneWidth(), SceneHeight());
}

bool Pca3DWnd::ShowsErrors() const {
    return frame_.ShowErrors();
}

void Pca3DWnd::ShowView() {
    // A window not yet shown has had no resize: the camera takes the size it has now.
    placeholder_.Resize(SceneWidth(), SceneHeight());
    placeholder_.SetCamera(azimuth_, elevation_, 0, 0, 3.0 / zoom_);
    // Both renderers get the same camera, so picks agree whichever one is in use. The last value
    // shrinks as the zoom grows: zoom 2 gives 1.5.
    if (canvas_) canvas_->Renderer().SetCamera(azimuth_, elevation_, 0, 0, 3.0 / zoom_);
    Draw();
}

void Pca3DWnd::Draw() {
    if (canvas_) canvas_->Redraw();
}

bool Pca3DWnd::EntryOf(int point, std::uint32_t& entry) {
    const auto lock = frame_.Hold();
    const Pca* pca = frame_.Result();
    // entryCount_ dates from the last Rebuild, while the result may have been replaced since, so
    // the index is checked against both. On false, entry is left unchanged.
    if (!pca || point < 0 || point >= entryCount_ || static_cast<std::size_t>(point) >= pca->entryIndices.size())
        return false;
    entry = pca->entryIndices[static_cast<std::size_t>(point)];
    return true;
}

void Pca3DWnd::Rebuild() {
    // Held until the method ends, because scores below is a reference into the result.
    const auto lock = frame_.Hold();
    Pca* pca = frame_.Result();
    // Leaving before Clear keeps the previous scene and its entryCount_ together.
    if (!pca || !pca->IsValid()) return;
    scene_.Clear();
    const session::KTableInfo* table = frame_.AxisTable(true);
    const bool rows = frame_.AxisIsRows(true);
    const session::KSelection* selection = frame_.GetSession().GetSelectionConst(rows);
    const session::Groups* groups = table ? &session::CurrentGroupsOf(*table) : nullptr;
    const bool groupFlag = (rows ? frame_.Graphics().rowLayout : frame_.Graphics().columnLayout).group != 0;
    const bool black = IsBlackBackground();
    const double base[3] = {black ? 192.0 : 70.0, black ? 192.0 : 70.0, black ? 230.0 : 42.0};
    const bool errors = frame_.ShowErrors();
    const int components[3] = {frame_.X(), frame_.Y(), frame_.Z()};
    const MeasurementMatrix& scores = pca->entryScores;
    // A component outside the scores leaves its coordinate and error at 0, so the points lie flat
    // on that axis.
    const auto valid = [&](int c) { return c >= 0 && static_cast<std::size_t>(c) < scores.Columns(); };
    for (std::size_t i = 0; i < scores.Rows(); ++i) {
        double v[3] = {0, 0, 0}, e[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
            if (valid(components[k])) {
                const KElement& m = scores[i][static_cast<std::size_t>(components[k])];
                v[k] = m.value;
                e[k] = m.error;
            }
        // Each row adds a point, even with no valid component, because EntryOf uses the point's
        // index as the row's index into entryIndices.
        const int p = scene_.AddPoint(v[0], v[1], v[2]);
        if (errors) scene_.SetExtent(p, e[0], e[1], e[2]);
        const std::uint32_t entry = i < pca->entryIndices.size() ? pca->entryIndices[i] : 0;
        const std::vector<session::Group*>* of =
            groups && entry < groups->EntryCount() ? &groups->GroupsOf(entry) : nullptr;
        // Group colours apply only while the layout's group value is 0. An entry in several groups
        // takes the first one's colour; one in none takes the base colour.
        if (!groupFlag && of && !of->empty()) {
            const ColorRef c = ColorRef::FromValue(of->front()->colour);
            scene_.SetColour(p, c.Red() / 255.0, c.Green() / 255.0, c.Blue() / 255.0);
        } else {
            scene_.SetColour(p, base[0] / 255.0, base[1] / 255.0, base[2] / 255.0);
        }
        if (selection && selection->IsSelected(entry)) scene_.SetMarked(p, true);
    }
    // Must be taken before the projections are added. With 100 entries and 2 profiles, points 100
    // and 101 are the profiles.
    entryCount_ = scene_.Size();
    if (!canvas_) placeholder_.Resize(SceneWidth(), SceneHeight());
    if (frame_.ShowProfiles()) {
        for (const PCAFrame::Projection& proj : frame_.Projections()) {
            double v[3] = {0, 0, 0}, e[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k)
                if (components[k] >= 0 && static_cast<std::size_t>(components[k]) < proj.values.size()) {
                    v[k] = proj.values[static_cast<std::size_t>(components[k])].value;
                    e[k] = proj.values[static_cast<std::size_t>(components[k])].error;
                }
            const int p = scene_.AddPoint(v[0], v[1], v[2]);
            if (errors) scene_.SetExtent(p, e[0], e[1], e[2]);
            const ColorRef c = ColorRef::FromValue(static_cast<std::uint32_t>(proj.profile->Colour()));
            scene_.SetColour(p, c.Red() / 255.0, c.Green() / 255.0, c.Blue() / 255.0);
            scene_.SetHighlighted(p, true);
        }
    }
    scene_.Prepare(aspect_, errors);
    Draw();
}

void Pca3DWnd::SetAspect(bool on) {
    // The aspect enters through Prepare, so a redraw alone would not show the change.
    aspect_ = on;
    Rebuild();
}

void Pca3DWnd::SetSymbolMode(int mode) {
    scene_.SetMode(mode);
    Rebuild();
}

void Pca3DWnd::ToggleBlackBackground() {
    if (canvas_)
        canvas_->Renderer().SetDarkBackground(!canvas_->Renderer().DarkBackground());
    else
        blackAtCreation_ = !blackAtCreation_;
    // The base colours depend on the background and are stored per point, so they have to be
    // assigned again.
    Rebuild();
}

void Pca3DWnd::ToggleFade() {
    fade_ = !fade_;
    Draw();
}

void Pca3DWnd::ToggleGrid() {
    scene_.SetGrid(!scene_.Grid());
    Draw();
}

QImage Pca3DWnd::RenderPicture(int width, int height, std::string* error) const {
    if (!ResultValid() || width <= 0 || height <= 0) return {};
    // The scene keeps the colours made for the window's own background; no fog.
    auto& scene = const_cast<TSX3DScatterplot&>(scene_);
    return TSX3DCanvas::RenderPicture(width, height, 30.0, false, Camera(),
                                      [&scene](TSX3DDrawContext& dc) { scene.Draw(dc); }, error);
}

void Pca3DWnd::RenderTo(QPainter& target, int width, int height) const {
    // Qt stacks override cursors, so each call must be matched by the restore at the end; a return
    // added in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string error;
    const QImage picture = RenderPicture(width, height, &error);
    if (!picture.isNull())
        target.drawImage(QPoint(0, 0), picture);
    else if (!error.empty())
        DebugStream() << "PCA 3-D picture: " << error << '\n';
    QApplication::restoreOverrideCursor();
}

void Pca3DWnd::mousePressEvent(QMouseEvent* event) {
    if (!ResultValid()) return;
    setFocus();
    const int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const int hit = scene_.Pick(Renderer(), x, y);
    std::uint32_t entry = 0;
    const bool onEntry = hit >= 0 && EntryOf(hit, entry);
    // Control on an entry toggles it, but not in zoom mode. Otherwise Shift starts a band without
    // turning, and a plain press starts a turn.
    if (onEntry && control && !frame_.ZoomMode()) {
        frame_.ToggleEntry(frame_.AxisIsRows(true), entry);
    } else if (shift) {
        band_.SetBounds(0, 0, SceneWidth(), SceneHeight());
        band_.Begin(x, y);
        return;
    } else {
        BeginTurn(x, y);
    }
    // Reached with Shift only after a toggle. In zoom mode the band starts on top of the turn
    // begun above, so both are active until release.
    if (shift || frame_.ZoomMode()) {
        band_.SetBounds(0, 0, SceneWidth(), SceneHeight());
        band_.Begin(x, y);
    }
}

void Pca3DWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!ResultValid()) return;
    const int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
    // The band is tested first, so a drag in zoom mode draws the band and does not turn the scene.
    if (band_.IsActive()) {
        band_.Track(x, y);
        setCursor(Qt::ArrowCursor);
    } else if (rotating_) {
        Turn(x, y);
    } else {
        // overPoint_ comes from the last tooltip query, which spares a pick on every move.
        SetCursorKind(overPoint_ ? 582 : 581);
    }
}

void Pca3DWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (!ResultValid()) return;
    if (band_.IsActive()) {
        const platform::qt::Rect r = band_.End();
        // Shift is tested at release, not at the press: a band let go without it ends and selects
        // nothing.
        if (!r.IsEmpty() && (event->modifiers() & Qt::ShiftModifier)) {
            std::vector<std::uint32_t> chosen;
            std::uint32_t entry = 0;
            for (int i : PointsIn(r, entryCount_))
                if (EntryOf(i, entry)) chosen.push_back(entry);
            frame_.ToggleEntries(true, chosen);
        }
    }
    // A drag that began a band in zoom mode also turned the scene: its capture ends here too.
    EndTurn();
}

void Pca3DWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!ResultValid()) return;
    const int hit = scene_.Pick(Renderer(), static_cast<int>(event->position().x()),
                                static_cast<int>(event->position().y()));
    std::uint32_t entry = 0;
    // Only entries open; a hit on a profile fails in EntryOf.
    if (hit >= 0 && EntryOf(hit, entry) && !frame_.ZoomMode()) frame_.OpenEntry(true, entry);
}

void Pca3DWnd::keyPressEvent(QKeyEvent* event) {
    if (HandleKey(event->key())) return;
    // F3 and F4 are the frame's.
    QApplication::sendEvent(&frame_, event);
}

std::string Pca3DWnd::TooltipAt(int x, int y) {
    // Cleared first, so that each early return below also resets the cursor that mouseMoveEvent
    // chooses.
    overPoint_ = false;
    if (!ResultValid() || band_.IsActive()) return {};
    const session::KTableInfo* table = frame_.AxisTable(true);
    if (!table || table->PopupTemplate().empty()) return {};
    const int hit = scene_.Pick(Renderer(), x, y);
    if (hit < 0) return {};
    overPoint_ = true;
    if (hit < entryCount_) {
        std::uint32_t entry = 0;
        popup::EntryPopup* popup = popup_.For(table);
        return popup && EntryOf(hit, entry) ? popup->EntryText(static_cast<int>(entry)) : std::string();
    }
    const std::size_t k = static_cast<std::size_t>(hit - entryCount_);
    // With 100 entries, hit 101 is projection 1. The size check covers a list that has become
    // shorter since the scene was built.
    if (k < frame_.Projections().size()) return "Profile\r\n" + ProgramText(*frame_.Projections()[k].profile);
    return {};
}

bool Pca3DWnd::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    std::string text;
    try {
        text = TooltipAt(help->x(), help->y());
    } catch (const std::exception&) {
        text.clear();
    }
    ShowTip(*help, text);
    if (text.empty()) event->ignore();
    return true;
}

void Pca3DWnd::WriteState(XmlWriter& writer) const {
    WriteView(writer, fade_);
}

void Pca3DWnd::ReadState(XmlReader& reader) {
    // The background goes into blackAtCreation_, which CreateWnd passes on, so a state read before
    // the canvas exists still sets its background.
    if (ReadView(reader, fade_, blackAtCreation_)) ApplyView();
}
