// The 3-D scatter of a plot window: the window that builds the renderer's scatter plot from the frame's
// profiles, rotates, zooms, picks and selects, and draws through OpenGL on screen and into pictures for
// printing and copying.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ui/tsx_3d_canvas.h"
#include "foundation/ui/tsx_3d_scatterplot.h"
#include "views/plots/plot_view.h"
#include "views/plots/scene_3d_wnd.h"

class QAction;
class QPainter;
class QScrollBar;
class XmlReader;
class XmlWriter;

namespace session {
class CurveItem;
}

namespace views {

class PlotFrame;

class Plot3DWnd : public Scene3DWnd {
public:
    static constexpr int kControlId = 8;
    static constexpr int kDenseLimit = 5000;

    explicit Plot3DWnd(PlotFrame& frame);

    void BuildScene();
    void Redraw() override;
    // Draws the scene into a target of width x height at (0, 0) for printing and copying; nothing when
    // the picture's renderer cannot be made.
    void RenderTo(QPainter& target, int width, int height);
    void WriteState(XmlWriter& writer) const;
    void ReadState(XmlReader& reader);

    // The frame's commands that act on this window.
    bool OnCommand(int id);

    bool Fog() const { return fog_; }
    bool Dark() const { return canvas_->Renderer().DarkBackground(); }
    const TSX3DRender& Renderer() const override { return canvas_->Renderer(); }
    TSX3DCanvas& Canvas() const { return *canvas_; }
    // For scene point i: the profile and the x entry it came from.
    const std::vector<std::pair<session::CurveItem*, std::uint32_t>>& PointIndex() const { return index_; }

protected:
    void ShowView() override;
    bool DarkBackground() const override { return Dark(); }
    bool ShowsErrors() const override;
    TSX3DCanvas* SceneCanvas() const override { return canvas_; }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void ApplyCamera();

    PlotFrame& frame_;
    bool fog_ = false;
    std::vector<std::pair<session::CurveItem*, std::uint32_t>> index_;
    TSX3DCanvas* canvas_ = nullptr;
    FieldPopup popup_;
};

} // namespace views
