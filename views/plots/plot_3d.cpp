// The window keeps the camera's angles and zoom itself and hands them to the renderer, which projects
// and picks with its own matrices, so that rotating, picking and band selection behave the same whether
// or not this display can draw with OpenGL.
#include "views/plots/plot_3d.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "foundation/debug_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"
#include "session/curve_list.h"
#include "session/popup_text.h"
#include "session/selection.h"
#include "session/session.h"
#include "views/plots/caption_dlg.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_settings.h"

namespace views {

Plot3DWnd::Plot3DWnd(PlotFrame& frame) : Scene3DWnd(frame, kControlId, true), frame_(frame) {
    canvas_ = new TSX3DCanvas(10.0, false, this);
    // Fog is handed over at each paint, so a change of fog_ takes effect with a plain Redraw.
    canvas_->SetPaint([this](TSX3DDrawContext& dc) {
        dc.SetFog(fog_);
        scene_.Draw(dc);
    });
    canvas_->SetOverlay([this](QPainter& painter) { PaintBand(painter); });
    band_.SetWindow(canvas_->Overlay());
    // Made after the scroll bars: kept below them.
    canvas_->lower();
    // Raised while the bars are set from the angles, to tell these changes from the user's own
    // scrolling.
    settingBars_ = true;
    // Rounds to whole degrees, with the step just above the half: 30.5 gives 30 and 30.7 gives 31.
    hBar_->setValue(static_cast<int>(std::floor(azimuth_ + 0.4)));
    // The vertical bar runs against the elevation: 90 degrees is the value 0, and 30 degrees is
    // 60.
    vBar_->setValue(static_cast<int>(std::floor(90 - elevation_ + 0.4)));
    settingBars_ = false;
    setGeometry(60, 60, 460, 410);
    ApplyCamera();
}

void Plot3DWnd::ApplyCamera() {
    // A window not yet shown has had no resize: its surface takes the size it has now.
    if (!canvas_->Renderer().IsCreated()) canvas_->Renderer().Resize(SceneWidth(), SceneHeight());
    // The last argument falls as the zoom rises: zoom_ = 1 gives 3 and zoom_ = 2 gives 1.5. A
    // zoom_ of 0 must not get here.
    canvas_->Renderer().SetCamera(azimuth_, elevation_, 0, 0, 3.0 / zoom_);
}

void Plot3DWnd::ShowView() {
    ApplyCamera();
    Redraw();
}

bool Plot3DWnd::ShowsErrors() const {
    return frame_.Settings().errorBars;
}

void Plot3DWnd::Redraw() {
    canvas_->Redraw();
}

// Makes the scene anew from the settings. Scene points and index_ are filled in step, so index_[i]
// holds the profile and entry of point i; picking, band selection and tool tips all rely on that.
void Plot3DWnd::BuildScene() {
    scene_.Clear();
    index_.clear();
    PlotSettings& settings = frame_.Settings();
    session::CurveItem* xAxis = settings.xAxisProfile;
    session::CurveItem* yAxis = settings.yAxisProfile;
    ApplyCamera();
    if (!settings.profiles || !xAxis || !yAxis) {
        scene_.Prepare(true, settings.errorBars);
        Redraw();
        return;
    }
    session::Session& session = frame_.GetSession();
    // The plotted entries lie on the other side of the table from the profiles: row profiles are
    // plotted over columns. So the selection is the opposite one too, matching the choice of
    // entries below.
    const session::KSelection* selection = session.GetSelectionConst(!settings.rows);
    scene_.xTitle = settings.xCaption.empty() ? ProgramText(*xAxis) : settings.xCaption;
    scene_.yTitle = settings.yCaption.empty() ? ProgramText(*yAxis) : settings.yCaption;
    // Static, so that entries can refer to an empty list that outlives the expression, with no
    // copy of the real one.
    static const std::vector<std::uint32_t> none;
    const session::KSubsetAccess& subset = frame_.Subset();
    const std::vector<std::uint32_t>& entries =
        subset.IsEmpty() ? none
                         : (settings.rows ? subset.GetSubsetUnchecked().Columns().Entries()
                                          : subset.GetSubsetUnchecked().Rows().Entries());
    // Counts profiles times entries before axis profiles and missing values are left out, so it is
    // an upper bound. Past the limit the points get a colour but no error extents, highlight or
    // selection mark.
    const bool dense = settings.profiles->Size() * entries.size() > static_cast<std::size_t>(kDenseLimit);
    std::vector<session::CurveItem*> zProfiles;
    scene_.Reserve(settings.profiles->Size() * entries.size());
    try {
        const RefTable& X = xAxis->GetValue();
        const RefTable& Y = yAxis->GetValue();
        for (session::CurveItem& p : settings.profiles->Items()) {
            // The two axis profiles may be in the list as well, but are not plotted against
            // themselves.
            if (&p == xAxis || &p == yAxis) continue;
            zProfiles.push_back(&p);
            const RefTable& Z = p.GetValue();
            for (std::uint32_t e : entries) {
                const KElement vx = X.At(e), vy = Y.At(e), vz = Z.At(e);
                // A point needs all three coordinates; one missing value drops the entry for this
                // profile alone.
                if (!vx.IsPresent() || !vy.IsPresent() || !vz.IsPresent()) continue;
                const int i = scene_.AddPoint(vx.value, vy.value, vz.value);
                // Must follow AddPoint directly, with no way to skip it, or the numbers from Pick
                // would lead to the wrong entries.
                index_.emplace_back(&p, e);
                const ColorRef c =
                    settings.yLabel ? settings.yLabel->CurveColour(p, static_cast<int>(e)) : ColorRef{};
                scene_.SetColour(i, c.Red() / 255.0, c.Green() / 255.0, c.Blue() / 255.0);
                if (dense) continue;
                if (settings.errorBars) scene_.SetExtent(i, vx.error, vy.error, vz.error);
                // Being current goes before being selected: an entry that is both is highlighted
                // and not marked.
                if (static_cast<std::int32_t>(e) == settings.currentEntry)
                    scene_.SetHighlighted(i, true);
                else if (selection && selection->IsSelected(e))
                    scene_.SetMarked(i, true);
            }
        }
    } catch (const std::exception& e) {
        // A profile without a value leaves the scene with the points made so far, as the 2-D plots do.
        DebugStream() << "3-D plot: " << e.what() << '\n';
    }
    if (!settings.zCaption.empty()) {
        scene_.zTitle = settings.zCaption;
    } else {
        // Without a caption of its own the axis is named after the profiles reached above. From
        // five on, the first four are named and dots stand for the rest.
        std::string z;
        for (std::size_t i = 0; i < zProfiles.size(); ++i) {
            if (i == 4) {
                z += ", ,...";
                break;
            }
            if (i) z += ", ";
            z += ProgramText(*zProfiles[i]);
        }
        scene_.zTitle = z;
    }
    // The box follows the proportions of the data with a diagonal of 2, so the whole of it is in view.
    scene_.Prepare(true, settings.errorBars && !dense);
    Redraw();
}

// Draws through a separate picture with the present camera, so the window's own surface is not
// used. On failure the target is left as it was and the reason goes to the debug stream.
void Plot3DWnd::RenderTo(QPainter& target, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // Qt stacks override cursors, so this needs its restore at the end; a return added in between
    // would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string error;
    // Printing and copying draw on the light background with larger labels.
    const QImage picture = TSX3DCanvas::RenderPicture(
        width, height, 30.0, false, Camera(), [this](TSX3DDrawContext& dc) { scene_.Draw(dc); }, &error);
    if (!picture.isNull())
        target.drawImage(QPoint(0, 0), picture);
    else
        DebugStream() << "3-D plot picture: " << error << '\n';
    QApplication::restoreOverrideCursor();
}

// On a point, Control toggles the entry, a click on the current entry toggles its profile, and
// another click makes the entry current. Beside the points a drag turns the scene. Shift starts a
// band in either case, also on top of what a hit has done.
void Plot3DWnd::mousePressEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const int hit = scene_.Pick(Renderer(), x, y);
    if (hit >= 0 && static_cast<std::size_t>(hit) < index_.size()) {
        // Copied out of index_, so both stay usable if a call into the frame rebuilds the scene.
        const auto [profile, entry] = index_[static_cast<std::size_t>(hit)];
        if (control)
            frame_.ToggleEntries({entry});
        else if (static_cast<std::int32_t>(entry) == frame_.Settings().currentEntry)
            frame_.ToggleCurrentProfile(profile);
        else
            frame_.SetCurrentEntry(static_cast<std::int32_t>(entry));
    } else if (!shift) {
        BeginTurn(x, y);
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
    }
    if (rotating_) {
        SetCursorKind(580);
        Turn(x, y);
    } else if (!band_.IsActive()) {
        // Whether the mouse is over a point is not worked out here, which would mean a pick for
        // each move; overPoint_ holds the answer of the last tool tip request.
        SetCursorKind(overPoint_ ? 582 : 581);
    }
}

void Plot3DWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (band_.IsActive()) {
        const platform::qt::Rect r = band_.End();
        // Shift must still be down at release. Letting go of it first ends the band without
        // touching the selection, and so does a band of no size.
        if (!r.IsEmpty() && (event->modifiers() & Qt::ShiftModifier)) {
            std::vector<std::uint32_t> entries;
            for (int i : PointsIn(r, static_cast<int>(index_.size())))
                entries.push_back(index_[static_cast<std::size_t>(i)].second);
            if (!entries.empty()) frame_.ToggleEntries(entries);
        }
    }
    EndTurn();
}

void Plot3DWnd::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(event->key())) QWidget::keyPressEvent(event);
}

// Besides showing the tip, this is where overPoint_ is set for the cursor: cleared at each request
// and set again on a hit.
bool Plot3DWnd::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    overPoint_ = false;
    const session::KTableInfo* table = frame_.Settings().xLabel ? frame_.Settings().xLabel->Table() : nullptr;
    int hit = -1;
    // The pick is skipped while a band is being drawn or when the table has no entries to name.
    if (!band_.IsActive() && table && table->Count() > 0) hit = scene_.Pick(Renderer(), help->x(), help->y());
    if (hit < 0 || static_cast<std::size_t>(hit) >= index_.size()) {
        QToolTip::hideText();
        // Returns true although the event is ignored, so the base class does not handle it a
        // second time.
        event->ignore();
        return true;
    }
    overPoint_ = true;
    try {
        popup::EntryPopup* popup = popup_.For(table);
        const std::string text =
            popup ? popup->EntryText(static_cast<int>(index_[static_cast<std::size_t>(hit)].second))
                  : std::string();
        ShowTip(*help, text);
    } catch (const std::exception&) {
        QToolTip::hideText();
    }
    return true;
}

// ---------------------------------------------------------------- commands and state

bool Plot3DWnd::OnCommand(int id) {
    // Returns true for a command that was carried out. Cases that break need just a new drawing;
    // those that return have seen to the update themselves.
    switch (id) {
    case 33100:
        ZoomIn();
        return true;
    case 33101:
        ZoomOut();
        return true;
    case 33094:
        EnlargeObjects();
        return true;
    case 33102:
        ShrinkObjects();
        return true;
    case 33106:
        IncreaseOpacity();
        return true;
    case 33107:
        DecreaseOpacity();
        return true;
    case 33096:
    case 33097:
    case 33098:
    case 33099:
        // The four ids follow one another, so 33096 gives mode 1 and 33099 gives mode 4.
        scene_.SetMode(id - 33095);
        BuildScene();
        return true;
    case 483:
        fog_ = !fog_;
        break;
    case 569:
        scene_.SetGrid(!scene_.Grid());
        break;
    case 576:
        canvas_->Renderer().SetDarkBackground(!Dark());
        BuildScene();
        return true;
    case 33521: {
        CaptionDlg dialog(frame_.Settings().zCaption, this);
        // Cancelling gives false, the same answer as for an unknown command.
        if (dialog.exec() != QDialog::Accepted) return false;
        // An empty caption is allowed and brings back the title made from the profile names in
        // BuildScene.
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

void Plot3DWnd::WriteState(XmlWriter& writer) const {
    WriteView(writer, fog_);
}

void Plot3DWnd::ReadState(XmlReader& reader) {
    // Starts from the present background, so that stays in force if ReadView leaves the value
    // alone.
    bool black = Dark();
    if (!ReadView(reader, fog_, black)) return;
    // Set before ApplyView, so the restored view is shown on the right background.
    canvas_->Renderer().SetDarkBackground(black);
    ApplyView();
}

} // namespace views
