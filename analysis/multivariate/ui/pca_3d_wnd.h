// The 3-D face of the PCA window: the scores of the result's entries on the frame's x, y and z components
// as a rotatable OpenGL scatter, with the projected profiles as small boxes, picking, band selection,
// tooltips, and a picture of it for printing and copying.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

#include "foundation/ui/tsx_3d_canvas.h"
#include "foundation/ui/tsx_3d_scatterplot.h"
#include "views/matrix/field_texts.h"
#include "views/plots/plot_view.h"
#include "views/plots/scene_3d_wnd.h"

class PCAFrame;
class QPainter;
class QScrollBar;
class XmlReader;
class XmlWriter;

class Pca3DWnd : public views::Scene3DWnd {
public:
    static constexpr int kControlId = 8;

    explicit Pca3DWnd(PCAFrame& frame);

    // The window proper, made on the first switch to 3-D: the renderer on its surface.
    void CreateWnd();
    bool IsCreated() const { return canvas_ != nullptr; }
    // The scatter made again from the frame's result, components, options, selection and profiles.
    void Rebuild();
    void Draw();
    void SetAspect(bool on);
    void SetSymbolMode(int mode);
    void ToggleBlackBackground();
    void ToggleFade();
    void ToggleGrid();
    bool IsFading() const { return fade_; }
    bool HasGrid() const { return scene_.Grid(); }
    bool IsBlackBackground() const;
    int SymbolMode() const { return scene_.Mode(); }
    // A picture of width x height on a light background, for printing and copying; null when it cannot
    // be drawn (the reason in `error`).
    QImage RenderPicture(int width, int height, std::string* error = nullptr) const;
    void RenderTo(QPainter& target, int width, int height) const;
    void WriteState(XmlWriter& writer) const;
    void ReadState(XmlReader& reader);

    // The renderer of the window (its camera and viewport); the one of a window not yet made has the
    // window's size and camera too.
    const TSX3DRender& Renderer() const override;
    TSX3DCanvas* Canvas() const { return canvas_; }
    // The tooltip at a window position; empty where there is none.
    std::string TooltipAt(int x, int y);
    // The number of result entries in the scene; the profile points follow them.
    int EntryCount() const { return entryCount_; }

protected:
    void ShowView() override;
    void Redraw() override { Draw(); }
    bool DarkBackground() const override { return IsBlackBackground(); }
    bool ShowsErrors() const override;
    TSX3DCanvas* SceneCanvas() const override { return canvas_; }
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The session index of a picked point that stands for an entry of the result in place.
    bool EntryOf(int point, std::uint32_t& entry);
    bool ResultValid() const;

    PCAFrame& frame_;
    bool fade_ = false;
    bool aspect_ = true;
    bool blackAtCreation_ = true;
    int entryCount_ = 0;
    TSX3DCanvas* canvas_ = nullptr;
    // Camera and viewport before the window is made.
    TSX3DRender placeholder_;
    views::FieldPopup popup_;
};
